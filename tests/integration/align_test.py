#!/usr/bin/python3
"""veskavue-cli align against astropy's reproject on real headers.

The Parkes map headers of tests/data/wcs (TAN, ZPN, SIN: WCSLIB projections
with LONPOLE/LATPOLE and PV parameters) and a plain TAN header made here about
the TAN map's middle, rotated by 25 degrees with 0.7 times its pixel size, hold a smooth field
of sources computed at each pixel's own sky position. Each is aligned onto the
TAN map's grid by `veskavue-cli align`; reproject_interp does the same with
the same interpolation (bilinear; nearest-neighbour for --interpolation
nearest). Where both give a value they must agree within 1e-4 relative (of the
field's range), and they must agree on most pixels being defined. The output
must carry the reference's world coordinates (astropy reads the same sky at
its pixels), BITPIX -32, and pass fitsverify. `--interpolation flux` from a grid four times
finer must keep the field's sum over the interior. A file with a real DSS
plate solution aligned onto itself must give itself back, and onto a TAN
grid agree with astropy's TPD reading of it and scipy's bilinear interpolation. Bad usage ends with 2.

Usage: align_test.py CLI WORKDIR DATADIR
"""
import math
import os
import subprocess
import sys
import warnings

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, FITSFixedWarning
from reproject import reproject_interp
from scipy import ndimage

CLI, WORK, DATA = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(WORK, exist_ok=True)
warnings.simplefilter("ignore", FITSFixedWarning)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([CLI, *args], cwd=WORK, capture_output=True, text=True, timeout=120)


def header_of(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return fits.Header.fromstring(f.read().decode("ascii"))


# Sources of the field: (ra, dec, peak, sigma) [deg], near the maps' middle.
rng = np.random.default_rng(29)
SOURCES = [(rng.uniform(0, 360), rng.uniform(-80, -68), rng.uniform(1, 5), rng.uniform(0.6, 1.5))
           for _ in range(40)]


def field(header):
    """The field at each pixel's sky position; NaN where the map has none."""
    w = WCS(header)
    ny, nx = header["NAXIS2"], header["NAXIS1"]
    y, x = np.mgrid[0:ny, 0:nx]
    ra, dec = w.all_pix2world(x, y, 0)
    ra, dec = np.radians(ra), np.radians(dec)
    v = np.full(ra.shape, 0.5)
    for sra, sdec, peak, sigma in SOURCES:
        sra, sdec = math.radians(sra), math.radians(sdec)
        c = np.sin(dec) * math.sin(sdec) + np.cos(dec) * math.cos(sdec) * np.cos(ra - sra)
        d = np.degrees(np.arccos(np.clip(c, -1, 1)))
        v = v + peak * np.exp(-0.5 * (d / sigma) ** 2)
    return v.astype(np.float32)


def write(name, header, data=None):
    h = header.copy()
    h["BITPIX"] = -32
    for k in ("BSCALE", "BZERO", "BLANK"):
        h.remove(k, ignore_missing=True)
    fits.PrimaryHDU(field(h) if data is None else data, h).writeto(
        os.path.join(WORK, name), overwrite=True)
    return name


tan = header_of("1904-66_TAN.hdr")
# About the map's middle, without LONPOLE/LATPOLE: the plain TAN solution.
rotated = tan.copy()
for k in ("CDELT1", "CDELT2", "LONPOLE", "LATPOLE"):
    rotated.remove(k)
middle = WCS(tan).all_pix2world([[95.5, 95.5]], 0)[0]
rotated["CRVAL1"], rotated["CRVAL2"] = float(middle[0]), float(middle[1])
rotated["CRPIX1"], rotated["CRPIX2"] = 96.5, 96.5
a, s = math.radians(25), 0.7 * 0.0666666666667
rotated["CD1_1"], rotated["CD1_2"] = -s * math.cos(a), s * math.sin(a)
rotated["CD2_1"], rotated["CD2_2"] = s * math.sin(a), s * math.cos(a)

reference = write("reference.fits", tan)
inputs = {
    "zpn": write("zpn.fits", header_of("1904-66_ZPN.hdr")),
    "sin": write("sin.fits", header_of("1904-66_SIN.hdr")),
    "rotated-tan": write("rotated.fits", rotated),
}
ref_header = fits.getheader(os.path.join(WORK, reference))
ref_wcs = WCS(ref_header)
shape = (ref_header["NAXIS2"], ref_header["NAXIS1"])

for name, path in inputs.items():
    for method, order in (("bilinear", "bilinear"), ("nearest", "nearest-neighbor")):
        out = f"{name}-{method}.fits"
        r = run("align", "--interpolation", method, reference, path, out)
        check(r.returncode == 0, f"{name} {method}: exit {r.returncode} {r.stderr.strip()}")
        if r.returncode != 0:
            continue
        with fits.open(os.path.join(WORK, out)) as f:
            ours, h = f[0].data.astype(np.float64), f[0].header
        check(h["BITPIX"] == -32 and ours.shape == shape, f"{name} {method}: BITPIX/shape")
        v = subprocess.run(["fitsverify", "-q", out], cwd=WORK, capture_output=True, text=True)
        check(v.returncode == 0, f"{name} {method}: fitsverify: {v.stdout.strip()}")
        # The output's world coordinates are the reference's.
        ow = WCS(h)
        probe = np.array([[10.0, 20.0], [95.5, 96.0], [180.0, 150.0]])
        check(np.allclose(ow.all_pix2world(probe, 0), ref_wcs.all_pix2world(probe, 0),
                          atol=1e-9, equal_nan=True), f"{name} {method}: world cards")
        with fits.open(os.path.join(WORK, path)) as f:
            theirs, _ = reproject_interp(f[0], ref_header, order=order)
        both = np.isfinite(ours) & np.isfinite(theirs)
        either = np.isfinite(ours) | np.isfinite(theirs)
        check(both.sum() > 0.95 * either.sum() and both.sum() > 1000,
              f"{name} {method}: defined on {both.sum()} of {either.sum()} pixels")
        span = np.nanmax(theirs) - np.nanmin(theirs)
        diff = np.abs(ours - theirs)[both]
        if method == "bilinear":
            worst = diff.max() / span
            print(f"{name} {method}: {both.sum()} pixels, worst {worst:.2e} relative")
            check(worst < 1e-4, f"{name} {method}: differs by {worst:.2e} relative")
        else:
            # A position on a pixel's edge may round either way: allow a few.
            off = int((diff > 1e-4 * span).sum())
            print(f"{name} {method}: {both.sum()} pixels, {off} on another pixel")
            check(off <= 0.001 * both.sum(), f"{name} {method}: {off} pixels differ")

# Binning down: a grid four times finer over the same sky, back onto the map.
fine = tan.copy()
fine["NAXIS1"], fine["NAXIS2"] = 4 * tan["NAXIS1"], 4 * tan["NAXIS2"]
fine["CDELT1"], fine["CDELT2"] = tan["CDELT1"] / 4, tan["CDELT2"] / 4
fine["CRPIX1"] = 4 * (tan["CRPIX1"] - 0.5) + 0.5
fine["CRPIX2"] = 4 * (tan["CRPIX2"] - 0.5) + 0.5
fine_data = field(fine)
write("fine.fits", fine, fine_data)
r = run("align", "--interpolation", "flux", reference, "fine.fits", "binned.fits")
check(r.returncode == 0, f"flux: exit {r.returncode} {r.stderr.strip()}")
if r.returncode == 0:
    binned = fits.getdata(os.path.join(WORK, "binned.fits")).astype(np.float64)
    # Every map pixel is the sum of its 4 x 4 fine pixels.
    sums = fine_data.astype(np.float64).reshape(shape[0], 4, shape[1], 4).sum(axis=(1, 3))
    inner = (slice(2, -2), slice(2, -2))
    worst = np.nanmax(np.abs(binned[inner] - sums[inner]) / np.nanmax(sums))
    total = np.nansum(binned[inner]) / np.nansum(sums[inner]) - 1
    print(f"flux: worst pixel {worst:.2e}, total {total:+.2e}")
    check(abs(total) < 1e-3 and worst < 0.01, f"flux: sum kept to {total:+.2e}, worst {worst:.2e}")

# The DSS plate polynomial (a real plate's solution, inverted by iteration)
# onto its own grid: the image itself back.
with open(os.path.join(DATA, "..", "poss1-xe198-plate-solution.hdr")) as f:
    plate = fits.Header.fromstring(f.read(), sep="\n")
plate_data = (100 + 50 * np.sin(np.arange(200)[:, None] / 7.0)
              * np.cos(np.arange(200)[None, :] / 5.0)).astype(np.float32)
plate_file = fits.PrimaryHDU(plate_data)
for card in plate.cards:
    if card.keyword not in ("SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND", "END", ""):
        plate_file.header.append(card)
plate_file.writeto(os.path.join(WORK, "plate.fits"), overwrite=True)
r = run("align", "plate.fits", "plate.fits", "plate-self.fits")
check(r.returncode == 0, f"plate: exit {r.returncode} {r.stderr.strip()}")
if r.returncode == 0:
    back = fits.getdata(os.path.join(WORK, "plate-self.fits")).astype(np.float64)
    worst = np.nanmax(np.abs(back - plate_data)) / 100
    print(f"plate onto itself: worst {worst:.2e} relative, {np.isnan(back).sum()} NaN")
    check(worst < 1e-4 and not np.isnan(back).any(), f"plate onto itself: {worst:.2e}")
# The plate onto a rotated TAN grid over its middle, beside astropy (which
# reads the plate cards as a TPD distortion) and scipy's bilinear
# interpolation at astropy's pixel positions. (reproject 0.10's
# reproject_interp differs from those by up to 2e-3 of the range for such a
# header, although astropy's all_world2pix gives the same pixels as the plate
# polynomial's inverse: it is not the reference here.)
plate_wcs = WCS(fits.getheader(os.path.join(WORK, "plate.fits")))
middle = plate_wcs.all_pix2world([[99.5, 99.5]], 0)[0]
over = fits.Header()
over["NAXIS"], over["NAXIS1"], over["NAXIS2"] = 2, 150, 150
over["CTYPE1"], over["CTYPE2"] = "RA---TAN", "DEC--TAN"
over["CRVAL1"], over["CRVAL2"] = float(middle[0]), float(middle[1])
over["CRPIX1"] = over["CRPIX2"] = 75.5
a, s = math.radians(40), 1.5 / 3600
over["CD1_1"], over["CD1_2"], over["CD2_1"], over["CD2_2"] = (
    -s * math.cos(a), s * math.sin(a), s * math.sin(a), s * math.cos(a))
fits.PrimaryHDU(np.zeros((150, 150), np.float32), over).writeto(
    os.path.join(WORK, "over-plate.fits"), overwrite=True)
r = run("align", "over-plate.fits", "plate.fits", "plate-over.fits")
check(r.returncode == 0, f"plate over: exit {r.returncode} {r.stderr.strip()}")
if r.returncode == 0:
    ours = fits.getdata(os.path.join(WORK, "plate-over.fits")).astype(np.float64)
    # Away from the plate's outer half pixel, where the two tools' edge rules differ.
    yy, xx = np.mgrid[0:150, 0:150]
    px, py = plate_wcs.all_world2pix(*WCS(over).all_pix2world(xx, yy, 0), 0)
    inner = (px >= 0) & (px <= 199) & (py >= 0) & (py <= 199)
    theirs = ndimage.map_coordinates(plate_data.astype(np.float64), [py, px], order=1)
    both = np.isfinite(ours) & np.isfinite(theirs) & inner
    worst = np.abs(ours - theirs)[both].max() / 100
    print(f"plate onto TAN: {both.sum()} pixels, worst {worst:.2e} relative")
    check(both.sum() > 10000 and worst < 1e-4, f"plate onto TAN: {worst:.2e} on {both.sum()}")

for args, what in (((reference, inputs["zpn"]), "two operands"),
                   (("--interpolation", "cubic", reference, inputs["zpn"], "x.fits"), "bad method"),
                   ((reference, "missing.fits", "x.fits"), "missing file")):
    r = run("align", *args)
    check(r.returncode == 2 and r.stderr.startswith("veskavue-cli align: "),
          f"{what}: exit {r.returncode}, {r.stderr.strip()!r}")
check(not os.path.exists(os.path.join(WORK, "x.fits")), "a refused align wrote its output")

print("align:", "FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
