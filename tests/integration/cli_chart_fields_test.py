#!/usr/bin/python3
"""veskavue-cli chart's instrument fields and proper motions against astropy.

Each case writes a FITS file with a TAN world coordinate system (CD matrix
turned, and mirrored in one case) and draws a field of view and a slit on
it. A field's corner is a point of the tangent plane at its centre, so
astropy finds it through a TAN system about the target (intermediate x to
the east, y to the north, in degrees), and puts it on the file's pixels
through the file's own header (all_world2pix). The command's report of the
corners it drew must agree within 0.5 picture pixels: at a celestial pole,
across 0 h and at a position angle of 37 degrees; and through WCSLIB for a
SIN projection and a SIP distortion, which the title block names.

The proper motion case takes Barnard's star from a plate of 1950 to J2027.0
and compares the chart's moved target with SkyCoord.apply_space_motion
within 0.05 arcsec.

Usage: cli_chart_fields_test.py CLI WORKDIR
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
from astropy.time import Time
from astropy.wcs import WCS

CLI, WORK = sys.argv[1], sys.argv[2]
os.makedirs(WORK, exist_ok=True)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(WORK, "config"),
               XDG_CACHE_HOME=os.path.join(WORK, "cache"))
    return subprocess.run([CLI, *args], cwd=WORK, capture_output=True, text=True, timeout=60,
                          env=env)


def fixture(name, crval, scale_arcsec, rotation_deg, mirrored, size=(500, 400),
            date="1990-01-02", projection="TAN", sip=None):
    """A file of that projection (with SIP terms {"A_2_0": ...} when given):
    north turned by rotation_deg from up, east left unless mirrored."""
    s = scale_arcsec / 3600
    r = math.radians(rotation_deg)
    east = 1 if mirrored else -1
    h = fits.Header()
    suffix = "-SIP" if sip else ""
    h["CTYPE1"], h["CTYPE2"] = f"RA---{projection}{suffix}", f"DEC--{projection}{suffix}"
    h["CRVAL1"], h["CRVAL2"] = crval
    h["CRPIX1"], h["CRPIX2"] = size[0] / 2 + 0.5, size[1] / 2 + 0.5
    h["CD1_1"] = east * s * math.cos(r)
    h["CD1_2"] = s * math.sin(r)
    h["CD2_1"] = -east * s * math.sin(r)
    h["CD2_2"] = s * math.cos(r)
    h["RADESYS"], h["EQUINOX"] = "ICRS", 2000.0
    if sip:
        h["A_ORDER"] = h["B_ORDER"] = 2
        for k, v in sip.items():
            h[k] = v
    h["DATE-OBS"] = date
    h["DATAMIN"], h["DATAMAX"] = 0, 1000
    data = (np.arange(size[0] * size[1]).reshape(size[1], size[0]) % 997).astype(np.int16)
    fits.PrimaryHDU(data, h).writeto(os.path.join(WORK, name), overwrite=True)
    return os.path.join(WORK, name)


def corners_expected(target, width, height, pa_deg, file_wcs):
    """FITS pixels of the corners: (across, along) = (+w/2, +h/2), (-w/2, +h/2), ..."""
    tan = WCS(naxis=2)
    tan.wcs.ctype = ["RA---TAN", "DEC--TAN"]
    tan.wcs.crval = [target.ra.deg, target.dec.deg]
    tan.wcs.crpix = [0, 0]
    tan.wcs.cdelt = [1, 1]
    tan.wcs.radesys = "ICRS"
    pa = math.radians(pa_deg)
    out = []
    for across, along in [(1, 1), (-1, 1), (-1, -1), (1, -1)]:
        a, b = across * width / 2, along * height / 2  # [deg]
        xi = b * math.sin(pa) + a * math.cos(pa)
        eta = b * math.cos(pa) - a * math.sin(pa)
        ra, dec = tan.all_pix2world([[xi, eta]], 1)[0]  # 1-based: crpix 0 is the origin
        px, py = file_wcs.all_world2pix([[ra, dec]], 1)[0]
        out.append((px, py))
    return out


def reported_corners(out):
    fields = []
    for line in out.splitlines():
        m = re.search(r"corners at FITS pixels (.*)$", line)
        if m:
            fields.append([tuple(map(float, p.split(","))) for p in m.group(1).split()])
    return fields


# name, (crval), scale ["/px], north rotation, mirrored, target (deg), fov arcmin, slit
# arcsec, and for files beyond the linear solution (read by WCSLIB) the
# projection and SIP distortion terms
CASES = [
    ("north pole", (40.0, 89.9), 2.0, 15, False, (200.0, 89.97), (4, 3, 37), (60, 2, 37)),
    ("south pole", (300.0, -89.95), 2.0, -60, False, (10.0, -89.99), (5, 2, 110), (40, 1.5, 0)),
    ("across 0 h", (0.01, 10.0), 1.7, 0, False, (359.995, 10.02), (6, 4, 0), (30, 1, 90)),
    ("PA 37 on a turned plate", (10.68, 41.27), 1.7, 25, False, (10.69, 41.28), (4, 3, 37),
     (20, 1, 37)),
    ("PA 37 mirrored", (150.0, -30.0), 1.0, 0, True, (150.0, -30.0), (3, 2, 37), (15, 1, 37)),
    ("SIN projection, PA 37", (83.8, -5.4), 1.0, 10, False, (83.81, -5.39), (5, 4, 37),
     (30, 1, 37), "SIN", None),
    ("SIP distortion near the north pole", (120.0, 89.8), 1.5, 30, False, (100.0, 89.81),
     (6, 3, 37), (30, 1, 37), "TAN", {"A_2_0": 2e-4, "A_0_2": -1.5e-4, "B_1_1": 3e-4,
                                      "B_2_0": 1e-4}),
]

for name, crval, scale, rotation, mirrored, target, fov, slit, *beyond in CASES:
    projection, sip = beyond if beyond else ("TAN", None)
    path = fixture("field.fits", crval, scale, rotation, mirrored, projection=projection, sip=sip)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        file_wcs = WCS(fits.getheader(path))
    t = SkyCoord(target[0] * u.deg, target[1] * u.deg, frame="icrs")
    pdf = os.path.join(WORK, "field.pdf")
    r = run("chart", "--no-auto", "--target", f"{target[0]} {target[1]:+}",
            "--fov", f"{fov[0]}x{fov[1]}@{fov[2]}", "--slit", f"{slit[0]}\u00D7{slit[1]}@{slit[2]}",
            path, pdf)
    check(r.returncode == 0, f"{name}: status {r.returncode}: {r.stderr}")
    if beyond:
        text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True,
                              text=True).stdout
        want_name = f"Solution WCSLIB {projection}{'-SIP' if sip else ''}"
        check(want_name in text, f"{name}: {want_name} in {text!r}")
    got = reported_corners(r.stdout)
    check(len(got) == 2, f"{name}: two fields reported in {r.stdout!r}")
    if len(got) != 2:
        continue
    before = len(failures)
    want = [corners_expected(t, fov[0] / 60, fov[1] / 60, fov[2], file_wcs),
            corners_expected(t, slit[1] / 3600, slit[0] / 3600, slit[2], file_wcs)]
    for kind, g, w in zip(("fov", "slit"), got, want):
        for i, (gp, wp) in enumerate(zip(g, w)):
            d = math.hypot(gp[0] - wp[0], gp[1] - wp[1])
            check(d < 0.5, f"{name}: {kind} corner {i + 1} at {gp}, astropy {wp}: {d:.3f} px")
    if len(failures) == before:
        print(f"{name}: corners agree")

# Barnard's star (Gaia DR3 proper motion) on a plate of 1950-04-25, moved to
# J2027.0; astropy takes the same motion without a distance.
pm_ra, pm_dec = -801.551, 10362.394
plate_date = "1950-04-25"
ra0, dec0 = 269.4520, 4.4050
path = fixture("barnard.fits", (ra0, dec0), 1.7, 0, False, size=(800, 800), date=plate_date)
r = run("chart", "--no-auto", "--target", f"{ra0} {dec0:+}", "--pm", f"{pm_ra},{pm_dec}",
        "--epoch", "2027", path, os.path.join(WORK, "barnard.png"))
check(r.returncode == 0, f"Barnard's star: status {r.returncode}: {r.stderr}")
m = re.search(r"target at ([0-9.]+): ([0-9.]+) ([-+0-9.]+) deg, at ([0-9.]+): ([0-9.]+) ([-+0-9.]+) deg",
              r.stdout)
check(m is not None, f"Barnard's star: no moved target in {r.stdout!r}")
if m:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # ERFA's warning about the distance it assumes
        start = SkyCoord(ra0 * u.deg, dec0 * u.deg, pm_ra_cosdec=pm_ra * u.mas / u.yr,
                         pm_dec=pm_dec * u.mas / u.yr, frame="icrs",
                         obstime=Time(plate_date, scale="tt"))
        moved = start.apply_space_motion(new_obstime=Time(2027.0, format="jyear", scale="tt"))
    got = SkyCoord(float(m.group(5)) * u.deg, float(m.group(6)) * u.deg, frame="icrs")
    sep = got.separation(moved).arcsec
    check(sep < 0.05, f"Barnard's star: {sep:.4f} arcsec from astropy's {moved.to_string('hmsdms')}")
    travelled = got.separation(SkyCoord(ra0 * u.deg, dec0 * u.deg)).arcsec
    check(abs(travelled - 798.4) < 5, f"Barnard's star moved {travelled:.1f} arcsec")
    check(abs(float(m.group(1)) - Time(plate_date, scale="tt").jyear) < 1e-4,
          f"plate epoch {m.group(1)}")
    print(f"Barnard's star: {sep:.4f} arcsec from astropy, moved {travelled:.1f} arcsec")

# Without a plate date there is nothing to move from.
path = fixture("undated.fits", (ra0, dec0), 1.7, 0, False, date="")
r = run("chart", "--no-auto", "--pm", "10,10", path, os.path.join(WORK, "undated.png"))
check(r.returncode == 1 and "no plate date (DATE-OBS)" in r.stderr, f"undated: {r.stderr}")
check(not os.path.exists(os.path.join(WORK, "undated.png")), "undated: no chart written")

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("all agree")
