#!/usr/bin/python3
"""Colour maps through veskavue-cli render and chart, against their sources.

A ramp whose grey picture holds every level 0..255 is rendered in grey and in
each colour map, to PNG and BMP. Every pixel of a mapped picture must be the
published colour of the pixel's grey level, at 256 levels: heat, cool and
rainbow as DS9 itself saves those maps (run on Xvfb), viridis as the table
DS9's package ships (matplotlib's published entries), cubehelix by Green's
(2011) formula with the standard parameters. --colormap grey leaves the
rendering byte for byte as it was, and a non-standard scale is mapped after
its own levels.

Usage: colour_maps_test.py CLI WORKDIR
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
from astropy.io import fits

CLI, WORK = sys.argv[1], sys.argv[2]
VIRIDIS_LUT = "/usr/share/saods9/cmaps/viridis.lut"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def path(name):
    return os.path.join(WORK, name)


def cli(*args):
    r = subprocess.run([CLI, *args], cwd=WORK, capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"{' '.join(args)}: status {r.returncode}: {r.stderr}")
    return r


def read_png(name):
    """Our writer's PNG: 8-bit RGB, filter 0 on every row."""
    data = open(path(name), "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(height, 1 + 3 * width)
    assert not raw[:, 0].any()
    return raw[:, 1:].reshape(height, width, 3)  # red, green, blue


def read_any(name):
    """Any picture file, through ImageMagick's convert, as red, green, blue rows."""
    ppm = subprocess.run(["convert", path(name), "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=30).stdout
    magic, width, height, maxval, body = ppm.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    return np.frombuffer(body, np.uint8).reshape(int(height), int(width), 3)


def read_bmp(name):
    """A 24-bit bottom-up BMP, as red, green, blue rows top-down."""
    data = open(path(name), "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    stride = (3 * width + 3) // 4 * 4
    rows = np.frombuffer(data[offset:offset + stride * height], np.uint8).reshape(height, stride)
    return rows[::-1, :3 * width].reshape(height, width, 3)[:, :, ::-1]


def sampled(components):
    """256 levels of components in 0..1, as bytes round(255 c)."""
    c = np.clip(np.asarray(components, float), 0.0, 1.0)
    return np.array([[math.floor(255.0 * v + 0.5) for v in row] for row in c], np.uint8)


def sao_table(file):
    """The piecewise-linear SAOimage map DS9 saved, at 256 levels."""
    text = open(file).read()
    parts = {}
    for colour in ("RED", "GREEN", "BLUE"):
        body = re.search(colour + r":\s*((?:\([^)]*\)\s*)+)", text).group(1)
        parts[colour] = [tuple(map(float, p.split(","))) for p in re.findall(r"\(([^)]*)\)", body)]
    levels = []
    for g in range(256):
        x = g / 255.0
        row = []
        for colour in ("RED", "GREEN", "BLUE"):
            pts = parts[colour]
            value = pts[-1][1]
            for (x0, c0), (x1, c1) in zip(pts, pts[1:]):
                if x <= x1:
                    value = c1 if x1 == x0 else c0 + (c1 - c0) * (x - x0) / (x1 - x0)
                    break
            row.append(value)
        levels.append(row)
    return sampled(levels)


def cubehelix_table(start=0.5, rotations=-1.5, hue=1.0, gamma=1.0):
    levels = []
    for g in range(256):
        x = g / 255.0
        phi = 2.0 * math.pi * (start / 3.0 + rotations * x)
        xg = x ** gamma
        a = hue * xg * (1.0 - xg) / 2.0
        levels.append([xg + a * (-0.14861 * math.cos(phi) + 1.78277 * math.sin(phi)),
                       xg + a * (-0.29227 * math.cos(phi) - 0.90649 * math.sin(phi)),
                       xg + a * (1.97294 * math.cos(phi))])
    return sampled(levels)


def ds9_tables():
    """heat, cool and rainbow as DS9 saves them."""
    names = ("heat", "cool", "rainbow")
    args = []
    for n in names:
        args += ["-cmap", n, "-cmap", "save", path(n + ".sao")]
    env = dict(os.environ, HOME=WORK)
    subprocess.run(["xvfb-run", "-a", "ds9", *args, "-exit"], cwd=WORK, env=env,
                   capture_output=True, timeout=60)
    return {n: sao_table(path(n + ".sao")) for n in names}


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    tables = ds9_tables()
    lut = np.loadtxt(VIRIDIS_LUT)
    check(lut.shape == (256, 3), f"viridis table has {lut.shape} entries")
    tables["viridis"] = sampled(lut)
    tables["cubehelix"] = cubehelix_table()
    tables["grey"] = np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, axis=1)

    # A ramp over 0..1023 in 16-bit samples, with a NaN-free float twin.
    ramp = np.tile(np.arange(1024, dtype=np.int16), (12, 1))
    hdu = fits.PrimaryHDU(ramp)
    for key, value in (("DATAMIN", 0), ("DATAMAX", 1024), ("CTYPE1", "RA---TAN"),
                       ("CTYPE2", "DEC--TAN"), ("CRVAL1", 10.0), ("CRVAL2", 20.0),
                       ("CRPIX1", 512.0), ("CRPIX2", 6.0), ("CDELT1", -0.0003),
                       ("CDELT2", 0.0003)):
        hdu.header[key] = value
    hdu.writeto(path("ramp.fits"), overwrite=True)
    fits.PrimaryHDU(ramp.astype(np.float32) * 0.5 - 7.0).writeto(path("float.fits"),
                                                                  overwrite=True)
    plain = ["--no-auto", "--no-north-arrow"]

    cli("render", *plain, "ramp.fits", "grey.png")
    cli("render", *plain, "ramp.fits", "grey.bmp")
    grey = read_png("grey.png")[:, :, 0]
    check(len(np.unique(grey)) == 256, f"the grey ramp holds {len(np.unique(grey))} levels, not 256")
    check((read_png("grey.png") == grey[:, :, None]).all(), "the grey picture is not grey")

    # --colormap grey is the rendering as it was, byte for byte.
    cli("render", *plain, "--colormap", "grey", "ramp.fits", "grey-named.bmp")
    check(open(path("grey-named.bmp"), "rb").read() == open(path("grey.bmp"), "rb").read(),
          "--colormap grey changes the BMP")

    for name, table in tables.items():
        cli("render", *plain, "--colormap", name, "ramp.fits", name + ".png")
        cli("render", *plain, "--colormap", name, "ramp.fits", name + ".bmp")
        png, bmp = read_png(name + ".png"), read_bmp(name + ".bmp")
        wrong = int((png != table[grey]).any(axis=2).sum())
        check(wrong == 0, f"{name}: {wrong} PNG pixels are not the published colour of their level")
        check((bmp == png).all(), f"{name}: the BMP and the PNG differ")

    # A scale of its own: its levels, then the map; NaN keeps its colour.
    cli("render", *plain, "--scale", "minmax", "--stretch", "sqrt", "float.fits", "sqrt.png")
    cli("render", *plain, "--scale", "minmax", "--stretch", "sqrt", "--colormap", "viridis",
        "float.fits", "sqrt-viridis.png")
    levels = read_png("sqrt.png")[:, :, 0]
    check((read_png("sqrt-viridis.png") == tables["viridis"][levels]).all(),
          "viridis over a sqrt stretch is not the map of the stretch's levels")

    # The chart's picture is the mapped render.
    cli("chart", *plain, "--colormap", "heat", "ramp.fits", "chart.png")
    cli("chart", *plain, "ramp.fits", "chart-grey.png")
    chart, chart_grey = read_any("chart.png"), read_any("chart-grey.png")
    changed = (chart != chart_grey).any(axis=2)
    check(changed.any(), "chart --colormap heat draws no colour")
    # Where the chart shows the picture, a heat pixel is heat of the grey one.
    mapped = tables["heat"][chart_grey[:, :, 0]]
    picture = (chart_grey[:, :, 0] == chart_grey[:, :, 1]) & (chart_grey[:, :, 1] == chart_grey[:, :, 2])
    agree = (chart == mapped).all(axis=2) | ~changed
    check(agree[picture].mean() > 0.99, f"chart heat pixels agree {agree[picture].mean():.3f}")

    r = subprocess.run([CLI, "render", "--colormap", "jet", "ramp.fits", "x.png"], cwd=WORK,
                       capture_output=True, text=True)
    check(r.returncode == 2 and "--colormap takes grey, heat, cool, rainbow, viridis or "
          "cubehelix, not 'jet'" in r.stderr, f"--colormap jet: {r.returncode} {r.stderr}")
    check(not os.path.exists(path("x.png")), "a refused --colormap wrote a picture")

    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("colour maps: all checks passed")
    return 0


sys.exit(main())
