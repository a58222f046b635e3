#!/usr/bin/python3
"""veskavue-cli chart --catalog and --regions against astropy.

Each case writes a FITS file and a catalogue of 60 sources spread over its
field (and a few outside it), as a VOTable in BINARY2 or TABLEDATA (written
by astropy.io.votable) or as CSV. The chart's report of each source it drew
("source ROW at FITS pixels X,Y") must lie within 0.5 picture pixel of
astropy's all_world2pix of the same row through the file's own header: on a
DSS plate (the plate polynomial, which astropy's WCSLIB reads as TPD), on
TAN with the north celestial pole in the picture and across 0 h, and on SIN and ZEA
projections (WCSLIB). Rows outside the picture are not drawn; --mag-limit
leaves out the fainter ones; a table with proper motions (Gaia-like, epoch
J2016.0) is moved to the plate's DATE-OBS as astropy's apply_space_motion
moves it. A region file of every shape is drawn (its count reported), and a
bad catalogue or region file is refused with exit 2 and the file's fault.

With --viewer PROGRAM (tests/gui/viewer_markers) the same fields and tables
are placed by the viewer's image window instead (its magnitude limit set
through the menu), and only the placement is checked.

Usage: chart_catalogue_test.py CLI WORKDIR DATADIR
       chart_catalogue_test.py --viewer PROGRAM WORKDIR DATADIR
"""
import math
import os
import re
import subprocess
import sys
import warnings

import numpy as np
from astropy import units as u
from astropy.coordinates import SkyCoord
from astropy.io import fits
from astropy.io.votable.tree import Field, Resource, Table, VOTableFile, CooSys
from astropy.table import Table as ATable
from astropy.time import Time
from astropy.wcs import WCS

VIEWER = None
if sys.argv[1] == "--viewer":
    VIEWER = sys.argv.pop(2)
    sys.argv[1] = None
CLI, WORK, DATA = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(WORK, exist_ok=True)
warnings.simplefilter("ignore")
failures = []
rng = np.random.default_rng(20270103)


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(WORK, "config"),
               XDG_CACHE_HOME=os.path.join(WORK, "cache"))
    return subprocess.run([CLI, *args], cwd=WORK, capture_output=True, text=True, timeout=120,
                          env=env)


def picture(name, header, size):
    h = header.copy()
    h["DATAMIN"], h["DATAMAX"] = 0, 1000
    data = (np.arange(size[0] * size[1]).reshape(size[1], size[0]) % 997).astype(np.int16)
    fits.PrimaryHDU(data, h).writeto(os.path.join(WORK, name), overwrite=True)
    return name


def projected(name, crval, projection, size=(400, 300), scale=2.0, date=None):
    h = fits.Header()
    h["CTYPE1"], h["CTYPE2"] = f"RA---{projection}", f"DEC--{projection}"
    h["CRVAL1"], h["CRVAL2"] = crval
    h["CRPIX1"], h["CRPIX2"] = size[0] / 2 + 0.5, size[1] / 2 + 0.5
    r = math.radians(23)
    s = scale / 3600
    h["CD1_1"], h["CD1_2"] = -s * math.cos(r), s * math.sin(r)
    h["CD2_1"], h["CD2_2"] = s * math.sin(r), s * math.cos(r)
    h["RADESYS"], h["EQUINOX"] = "ICRS", 2000.0
    if date:
        h["DATE-OBS"] = date
    return picture(name, h, size), size


def dss(name, size=(352, 352)):
    """The plate cards of XE198 alone round a cut-out: astropy reads them as TPD."""
    with open(os.path.join(DATA, "poss1-xe198-plate-solution.hdr")) as f:
        plate = fits.Header.fromstring(f.read(), sep="\n")
    h = fits.Header()
    for card in plate.cards:
        if card.keyword not in ("SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "END", ""):
            h.append(card)
    return picture(name, h, size), size


def sources(path, size, n=60, outside=4):
    """n positions inside the picture and `outside` beyond its edge, by astropy."""
    w = WCS(fits.getheader(os.path.join(WORK, path)))
    x = np.concatenate([rng.uniform(3, size[0] - 2, n), rng.uniform(size[0] + 20, size[0] + 60, outside)])
    y = np.concatenate([rng.uniform(3, size[1] - 2, n), rng.uniform(-40, size[1], outside)])
    ra, dec = w.all_pix2world(x, y, 1)
    mag = np.round(rng.uniform(8, 18, n + outside), 3)
    return ra, dec, mag


def write_votable(name, columns, fmt, epoch=None):
    vot = VOTableFile()
    res = Resource()
    vot.resources.append(res)
    if epoch:
        res.coordinate_systems.append(CooSys(ID="sys", system="ICRS", epoch=epoch))
    t = Table(vot)
    res.tables.append(t)
    for cname, ucd, dtype, unit, _ in columns:
        kw = dict(name=cname, datatype=dtype, ucd=ucd, unit=unit)
        if dtype == "char":
            kw["arraysize"] = "*"
        t.fields.append(Field(vot, **kw))
    n = len(columns[0][4])
    t.create_arrays(n)
    for i in range(n):
        t.array[i] = tuple(c[4][i] for c in columns)
    vot.to_xml(os.path.join(WORK, name), tabledata_format=fmt)
    return name


def drawn(out):
    return {int(m.group(1)): (float(m.group(2)), float(m.group(3)))
            for m in re.finditer(r"source (\d+) at FITS pixels (-?[\d.]+),(-?[\d.]+)", out)}


def place(case, fitsname, catalog, extra=()):
    """The markers drawn: by the chart, or by the viewer's image window."""
    if VIEWER:
        return subprocess.run([VIEWER, fitsname, catalog, *extra], cwd=WORK, capture_output=True,
                              text=True, timeout=120)
    return run("chart", "--catalog", catalog, *extra, fitsname, case + ".png")


def compare(case, fitsname, catalog, ra, dec, expected_rows, extra=()):
    w = WCS(fits.getheader(os.path.join(WORK, fitsname)))
    r = place(case, fitsname, catalog, extra)
    check(r.returncode == 0, f"{case}: exit {r.returncode}: {r.stderr.strip()}")
    got = drawn(r.stdout)
    check(set(got) == set(expected_rows), f"{case}: rows drawn {sorted(set(got) ^ set(expected_rows))} differ")
    worst = 0
    for row in expected_rows:
        if row not in got:
            continue
        ex, ey = w.all_world2pix(ra[row - 1], dec[row - 1], 1)
        d = math.hypot(got[row][0] - ex, got[row][1] - ey)
        worst = max(worst, d)
        check(d <= 0.5, f"{case}: row {row} at {got[row]}, astropy {ex:.3f},{ey:.3f} ({d:.3f} px)")
    print(f"{case}: {len(got)} sources, worst {worst:.4f} px")
    return r


# Placement by each kind of solution, each table format.
cases = [
    ("dss-plate", dss("dss.fits"), "binary2"),
    ("tan-pole", projected("pole.fits", (120.0, 89.99), "TAN"), "tabledata"),
    ("tan-0h", projected("zero.fits", (0.01, 20.0), "TAN", scale=3.0), "csv"),
    ("sin", projected("sin.fits", (150.0, -60.0), "SIN"), "binary2"),
    ("zea-0h-south", projected("zea.fits", (359.99, -89.5), "ZEA", scale=5.0), "tabledata"),
]
for case, (fitsname, size), fmt in cases:
    ra, dec, mag = sources(fitsname, size)
    names = [f"S{i + 1}" for i in range(len(ra))]
    if fmt == "csv":
        catalog = case + ".csv"
        ATable({"name": names, "RAJ2000": ra, "DEJ2000": dec, "Vmag": mag}).write(
            os.path.join(WORK, catalog), format="csv", overwrite=True)
    else:
        catalog = write_votable(case + ".vot", [
            ("Source", "meta.id;meta.main", "char", None, names),
            ("RA_ICRS", "pos.eq.ra;meta.main", "double", "deg", ra),
            ("DE_ICRS", "pos.eq.dec;meta.main", "double", "deg", dec),
            ("Gmag", "phot.mag;em.opt.G", "float", "mag", mag.astype(np.float32)),
        ], fmt)
    inside = [i + 1 for i in range(60)]
    compare(case, fitsname, catalog, ra, dec, inside)
    if case == "sin":
        bright = [i + 1 for i in range(60) if np.float32(mag[i]) <= 12.5]
        compare(case + "-mag-limit", fitsname, catalog, ra, dec, bright, ("--mag-limit", "12.5"))

# Proper motions from J2016.0 to a plate of 1955.
fitsname, size = projected("pm.fits", (269.45, 4.69), "TAN", size=(300, 300), scale=1.0, date="1955-06-15")
ra, dec, mag = sources(fitsname, size, n=20, outside=0)
pmra = rng.uniform(-3000, 3000, 20)
pmra[0], pmdec = -801.551, rng.uniform(-3000, 3000, 20)
pmdec[0] = 10362.394  # Barnard's star
then = Time(2016.0, format="jyear", scale="tt")
plate = Time("1955-06-15T00:00:00", scale="utc")
moving = SkyCoord(ra * u.deg, dec * u.deg, pm_ra_cosdec=pmra * u.mas / u.yr, pm_dec=pmdec * u.mas / u.yr,
                  obstime=then, frame="icrs")
# The catalogue holds positions at J2016.0 that land on the picture in 1955.
back = SkyCoord(ra * u.deg, dec * u.deg, pm_ra_cosdec=pmra * u.mas / u.yr, pm_dec=pmdec * u.mas / u.yr,
                obstime=plate, frame="icrs").apply_space_motion(new_obstime=then)
catalog = write_votable("pm.vot", [
    ("RA_ICRS", "pos.eq.ra;meta.main", "double", "deg", back.ra.deg),
    ("DE_ICRS", "pos.eq.dec;meta.main", "double", "deg", back.dec.deg),
    ("pmRA", "pos.pm;pos.eq.ra", "double", "mas/yr", pmra),
    ("pmDE", "pos.pm;pos.eq.dec", "double", "mas/yr", pmdec),
], "binary2", epoch="J2016.0")
at_plate = SkyCoord(back.ra, back.dec, pm_ra_cosdec=pmra * u.mas / u.yr, pm_dec=pmdec * u.mas / u.yr,
                    obstime=then, frame="icrs").apply_space_motion(new_obstime=plate)
compare("proper-motion", fitsname, catalog, at_plate.ra.deg, at_plate.dec.deg, list(range(1, 21)))
r = place("pm-check", fitsname, catalog)
got = drawn(r.stdout)
w = WCS(fits.getheader(os.path.join(WORK, fitsname)))
sx, sy = w.all_world2pix(back.ra.deg[0], back.dec.deg[0], 1)
check(1 in got and math.hypot(got[1][0] - sx, got[1][1] - sy) > 100,
      "proper-motion: Barnard's star drawn where it stood in 2016")

if VIEWER:
    print(f"{len(failures)} failures")
    sys.exit(1 if failures else 0)

# Regions of every shape and frame on the chart.
with open(os.path.join(WORK, "shapes.reg"), "w") as f:
    f.write("# Region file format: DS9 version 4.1\nfk5\n"
            'circle(269.45,4.69,20") # color=red text={target}\n'
            "ellipse(269.45,4.69,30\",10\",30)\nbox(269.45,4.69,60\",40\",10)\n"
            "polygon(269.44,4.68,269.46,4.68,269.45,4.70)\nline(269.44,4.68,269.46,4.70)\n"
            "point(269.45,4.69) # point=diamond\n"
            "galactic; point(31.0,14.0) # point=x\nicrs; text(269.45,4.695) # text={label}\n"
            "image; box(150,150,20,10,0)\n")
r = run("chart", "--regions", "shapes.reg", fitsname, "regions.pdf")
check(r.returncode == 0 and "regions shapes.reg: 9 drawn" in r.stdout,
      f"regions: exit {r.returncode}, {r.stdout.strip()!r} {r.stderr.strip()!r}")

# Faults named, nothing written.
with open(os.path.join(WORK, "bad.csv"), "w") as f:
    f.write("ra,dec\n1,2\n3\n")
with open(os.path.join(WORK, "nocols.csv"), "w") as f:
    f.write("x,y\n1,2\n")
with open(os.path.join(WORK, "bad.reg"), "w") as f:
    f.write("fk5\nannulus(1,2,3,4)\n")
for args, message in [
    (("--catalog", "bad.csv"), "--catalog: bad.csv: line 3: 1 fields, the header has 2"),
    (("--catalog", "nocols.csv"), "--catalog: nocols.csv: no right ascension and declination columns"),
    (("--catalog", "missing.vot"), "--catalog: cannot open 'missing.vot': No such file or directory"),
    (("--regions", "bad.reg"), '--regions: bad.reg: line 2: unknown shape "annulus"'),
    (("--mag-limit", "12"), "--mag-limit needs --catalog FILE"),
]:
    if os.path.exists(os.path.join(WORK, "refused.png")):
        os.remove(os.path.join(WORK, "refused.png"))
    r = run("chart", *args, fitsname, "refused.png")
    check(r.returncode == 2 and message in r.stderr, f"{args}: exit {r.returncode}, {r.stderr.strip()!r}")
    check(not os.path.exists(os.path.join(WORK, "refused.png")), f"{args}: a chart was written")

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
