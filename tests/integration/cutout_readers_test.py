#!/usr/bin/python3
"""Binned cut-outs of libgetdss as readers that know no SUBSAMP place them.

For subsampling 2, 4 and 10 a cut-out is extracted from the demo survey and
every pixel of a grid over the whole field (edges and corners included) is
placed by astropy's all_pix2world, by WCSTools' xy2sky where it is installed,
and by the viewer's DSS readout (veskavue-cli xy2sky --dss). The worst
difference in arc seconds is printed and must stay below 0.1". A cut-out
written the old way (the solution in plate pixels, SUBSAMP S) must still read
in the viewer as the new one does.

Usage: cutout_readers_test.py CLI SURVEY WORKDIR
"""
import os
import shutil
import subprocess
import sys
import warnings

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS

CLI, SURVEY, WORK = sys.argv[1:4]
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
failures = []


def separation(ra1, dec1, ra2, dec2):
    """[arcsec] between positions given in radians."""
    a = np.sin((dec2 - dec1) / 2) ** 2 + np.cos(dec1) * np.cos(dec2) * np.sin((ra2 - ra1) / 2) ** 2
    return np.degrees(2 * np.arcsin(np.sqrt(a))) * 3600


def grid(n1, n2, points=60):
    xs = np.unique(np.concatenate([np.linspace(1, n1, points).round(), [1, n1]]))
    ys = np.unique(np.concatenate([np.linspace(1, n2, points).round(), [1, n2]]))
    x, y = np.meshgrid(xs, ys)
    return x.ravel(), y.ravel()


def viewer(name, x, y):
    args = [CLI, "xy2sky", "--dss", name] + [f"{v:.3f}" for p in zip(x, y) for v in p]
    r = subprocess.run(args, cwd=WORK, capture_output=True, text=True, check=True)
    rows = [line.split("\t") for line in r.stdout.splitlines()]
    return np.array([float(c[2]) for c in rows]), np.array([float(c[3]) for c in rows])


def wcstools(name, x, y):
    """WCSTools' positions [rad], or None where it is not installed."""
    tool = shutil.which("xy2sky", path="/usr/bin")
    if tool is None:
        return None
    args = [tool, "-d", "-n", "9", name] + [f"{v:.3f}" for p in zip(x, y) for v in p]
    r = subprocess.run(args, cwd=WORK, capture_output=True, text=True, check=True)
    rows = [line.split() for line in r.stdout.splitlines() if line.strip()]
    return np.radians([float(c[0]) for c in rows]), np.radians([float(c[1]) for c in rows])


for s in (2, 4, 10):
    name = f"cut{s}.fits"
    subprocess.run([CLI, "extract", "--ra", "0:42.7", "--dec", "41:16", "--width", "30", "--height", "30",
                    "--subsample", str(s), "--data", SURVEY, "--supplement", WORK, name],
                   cwd=WORK, check=True)
    header = fits.getheader(os.path.join(WORK, name))
    n1, n2 = header["NAXIS1"], header["NAXIS2"]
    x, y = grid(n1, n2)
    vra, vdec = viewer(name, x, y)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # astropy notes the DSS translation
        ra, dec = WCS(header).all_pix2world(x, y, 1)
    worst = separation(np.radians(ra), np.radians(dec), vra, vdec).max()
    line = f"subsample {s:2d}: {n1} x {n2} pixels, {x.size} positions; astropy worst {worst:.2e}\""
    if worst >= 0.1:
        failures.append(f"astropy at subsample {s}: {worst}\"")
    w = wcstools(name, x, y)
    if w is not None:
        worst_w = separation(w[0], w[1], vra, vdec).max()
        line += f", WCSTools worst {worst_w:.2e}\""
        if worst_w >= 0.1:
            failures.append(f"WCSTools at subsample {s}: {worst_w}\"")
    # The same cut-out written the old way: plate pixels, SUBSAMP s.
    with fits.open(os.path.join(WORK, name)) as old:
        h = old[0].header
        h["CNPIX1"] = h["CNPIX1"] * s
        h["CNPIX2"] = h["CNPIX2"] * s
        h["XPIXELSZ"] = h["XPIXELSZ"] / s
        h["YPIXELSZ"] = h["YPIXELSZ"] / s
        h["SUBSAMP"] = s
        old.writeto(os.path.join(WORK, "old_" + name), overwrite=True)
    ora, odec = viewer("old_" + name, x, y)
    worst_old = separation(ora, odec, vra, vdec).max()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ara, adec = WCS(fits.getheader(os.path.join(WORK, "old_" + name))).all_pix2world(x, y, 1)
    astropy_old = separation(np.radians(ara), np.radians(adec), vra, vdec).max()
    line += f"; old form: viewer worst {worst_old:.2e}\", astropy {astropy_old:.0f}\""
    if worst_old >= 1e-3:
        failures.append(f"old-style cut-out at subsample {s}: {worst_old}\"")
    print(line)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
