#!/usr/bin/python3
"""DS9 region files through the viewer's reader and writer, against astropy-regions.

A table of every shape (circle, ellipse, box, polygon, line, point of each
symbol, text) in every coordinate kind (image, fk5, icrs, galactic) with
colours, widths, texts and tags is written by astropy-regions, read and saved
by region_file_copy, and read back by astropy-regions: the same shapes in the
same frames, sky positions within 0.001", sizes within 1e-6 relative, pixel
positions within 1e-9 px, the same properties. A hand-written file adds what
astropy does not write (comments, a global line, sexagesimal positions, units
on sizes, several regions on one line, DS9's "# text(...)") and must keep its
comments. A file with a shape outside the supported set is refused with the
line named, and no output appears.

Usage: region_files_test.py REGION_FILE_COPY WORKDIR
"""
import os
import subprocess
import sys
import warnings

import astropy.units as u
from astropy.coordinates import Angle, SkyCoord
from astropy.units import Quantity
from regions import (CirclePixelRegion, CircleSkyRegion, EllipsePixelRegion, EllipseSkyRegion,
                     LinePixelRegion, LineSkyRegion, PixCoord, PointPixelRegion, PointSkyRegion,
                     PolygonPixelRegion, PolygonSkyRegion, RectanglePixelRegion,
                     RectangleSkyRegion, Regions, TextPixelRegion, TextSkyRegion)

COPY, WORK = sys.argv[1], sys.argv[2]
os.makedirs(WORK, exist_ok=True)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def copy(name):
    src, dst = os.path.join(WORK, name), os.path.join(WORK, "saved-" + name)
    if os.path.exists(dst):
        os.remove(dst)
    return subprocess.run([COPY, src, dst], capture_output=True, text=True, timeout=30), dst


def sky_regions(frame):
    def at(lon, lat):
        return SkyCoord(lon, lat, unit="deg", frame=frame)
    # Near 0 h, near the pole, and far south; sizes from 0.1" to a degree.
    c = at(359.9876543210, -20.2512345678)
    return [
        CircleSkyRegion(c, 3.25 * u.arcsec, visual={"color": "red", "linewidth": 2},
                        meta={"text": "Target star", "tag": ["science", "v1"]}),
        EllipseSkyRegion(at(0.0012345, 89.91234567), 0.1234 * u.arcsec, 5.5 * u.arcmin, 33.3 * u.deg),
        RectangleSkyRegion(at(123.456789012, 45.6789012), 1.5 * u.deg, 2.25 * u.arcmin, -12.5 * u.deg,
                           visual={"color": "cyan"}),
        PolygonSkyRegion(SkyCoord([359.99, 0.01, 0.005], [-0.01, -0.01, 0.02], unit="deg", frame=frame),
                         meta={"tag": ["field"]}),
        LineSkyRegion(c, at(10.5, -19.75), visual={"color": "yellow"}),
        TextSkyRegion(at(200.25, -60.125), "Comparison A", visual={"color": "magenta"}),
    ] + [PointSkyRegion(at(45.0 + k, 30.0 - k), visual={"marker": m, "markersize": 7 + k})
         for k, m in enumerate(["o", "s", "+", "x", "D"])]


def pixel_regions():
    c = PixCoord(100.25, 200.75)
    return [
        CirclePixelRegion(c, 12.5, visual={"color": "blue"}, meta={"text": "core", "tag": ["a"]}),
        EllipsePixelRegion(c, 30.5, 10.25, Angle(45.5, "deg")),
        RectanglePixelRegion(PixCoord(-5.5, 3000.125), 40, 20.5, Angle(-30, "deg"),
                             visual={"linewidth": 3}),
        PolygonPixelRegion(PixCoord([1, 50.5, 25], [1, 1, 40.75])),
        LinePixelRegion(PixCoord(0, 0), PixCoord(4095.5, 4095.5)),
        TextPixelRegion(PixCoord(10, 20), "pixel label"),
    ] + [PointPixelRegion(PixCoord(10.0 * k, 5.0), visual={"marker": m})
         for k, m in enumerate(["o", "s", "+", "x", "D"])]


def same_value(a, b):
    if isinstance(a, SkyCoord):
        if a.frame.name != b.frame.name or a.shape != b.shape:
            return False
        return bool((a.separation(b) < 0.001 * u.arcsec).all())
    if isinstance(a, PixCoord):
        import numpy as np
        return bool(np.all(abs(np.asarray(a.x) - np.asarray(b.x)) < 1e-9) and
                    np.all(abs(np.asarray(a.y) - np.asarray(b.y)) < 1e-9))
    if isinstance(a, Quantity):
        a, b = a.to_value(u.deg) if a.unit.physical_type == "angle" else a.value, \
            b.to_value(u.deg) if b.unit.physical_type == "angle" else b.value
    if isinstance(a, float) or isinstance(b, float):
        return abs(a - b) <= 1e-6 * max(abs(a), abs(b), 1e-300) or abs(a - b) < 1e-12
    return a == b


def compare(name, first, again):
    check(len(first) == len(again), f"{name}: {len(first)} regions, {len(again)} read back")
    for k, (a, b) in enumerate(zip(first, again)):
        what = f"{name} row {k} ({type(a).__name__})"
        check(type(a) is type(b), f"{what}: read back as {type(b).__name__}")
        if type(a) is not type(b):
            continue
        for p in a._params:
            check(same_value(getattr(a, p), getattr(b, p)),
                  f"{what}: {p} {getattr(a, p)!r} became {getattr(b, p)!r}")
        check(dict(a.meta) == dict(b.meta), f"{what}: meta {dict(a.meta)} became {dict(b.meta)}")
        check(dict(a.visual) == dict(b.visual), f"{what}: visual {dict(a.visual)} became {dict(b.visual)}")


def round_trip(name):
    first = Regions.read(os.path.join(WORK, name), format="ds9")
    run, saved = copy(name)
    check(run.returncode == 0, f"{name}: exit {run.returncode}: {run.stderr.strip()}")
    if run.returncode != 0:
        return None
    compare(name, first, Regions.read(saved, format="ds9"))
    with open(saved) as f:
        return f.read()


warnings.simplefilter("ignore")
cases = {f"{frame}.reg": sky_regions(frame) for frame in ("fk5", "icrs", "galactic")}
cases["image.reg"] = pixel_regions()
cases["mixed.reg"] = sky_regions("fk5")[:3] + pixel_regions()[:3] + sky_regions("galactic")[3:6]
for name, regions in cases.items():
    Regions(regions).write(os.path.join(WORK, name), format="ds9", precision=12, overwrite=True)
    round_trip(name)

# What DS9 itself writes: comments, global, sexagesimal, units, ";" between regions.
with open(os.path.join(WORK, "ds9.reg"), "w") as f:
    f.write("# Region file format: DS9 version 4.1\n"
            "# observers' notes: keep this line\n"
            'global color=green dashlist=8 3 width=1 font="helvetica 10 normal roman" select=1\n'
            "fk5\n"
            'circle(0:00:01.234,-20:15:04.44,12.5") # color=red text={SN 2027a} tag={new}\n'
            "box(23h59m59.5s,+89d54m44.4s,1.5',30\",45) # width=2\n"
            "ellipse(10.5,-20.25,0.01d,0.002,0) ; point(10.6,-20.3) # point=diamond 9\n"
            "# text(10.7,-20.35) text={Label in a comment} color=white\n"
            "galactic; point(120.5,30.25) # point=cross\n"
            "image\n"
            "polygon(1,1,10,1,5,8) # color=#ff8000 dash=1\n"
            "# the end\n")
text = round_trip("ds9.reg")
if text is not None:
    for line in ("# observers' notes: keep this line", "# the end", "global color=green"):
        check(line in text, f"ds9.reg: saved file lacks {line!r}:\n{text}")

with open(os.path.join(WORK, "bad.reg"), "w") as f:
    f.write("fk5\ncircle(1,2,3\")\nannulus(1,2,3\",4\")\n")
run, saved = copy("bad.reg")
check(run.returncode == 1 and 'line 3: unknown shape "annulus"' in run.stderr,
      f"bad.reg: exit {run.returncode}, {run.stderr.strip()!r}")
check(not os.path.exists(saved), "bad.reg: an output file appeared")

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
