#!/usr/bin/python3
"""veskavue-cli render --limits LOW,HIGH: black and white at physical values.

A 16-bit ramp with BSCALE and BZERO (read back through astropy) and a float
ramp with NaN are rendered between typed limits: each pixel must be the grey
of its physical value, round(256 t) with t = (value - LOW) / (HIGH - LOW)
limited to 0..1 (within one level where the quantised fraction decides); the
bars move the limits inside their width, and "Auto" puts them inside the
typed limits. Bad limits are refused before anything is written.

Usage: typed_limits_test.py CLI WORKDIR
"""
import os
import shutil
import struct
import subprocess
import sys

import numpy as np
from astropy.io import fits

CLI, WORK = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([CLI, *args], cwd=WORK, capture_output=True, text=True, timeout=60)


def bmp_grey(name):
    data = open(os.path.join(WORK, name), "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    stride = (3 * width + 3) // 4 * 4
    rows = np.frombuffer(data[offset:offset + stride * height], np.uint8).reshape(height, stride)
    return rows[::-1, 0:3 * width:3]  # blue bytes, rows top-down


def printed_limits(out):
    for line in out.splitlines():
        if line.startswith("limits "):
            return tuple(float(v) for v in line.split()[1:])
    return None


def expected_grey(physical, low, high):
    t = np.clip((physical - low) / (high - low), 0.0, 1.0)
    return np.clip(np.floor(256.0 * t + 0.5), 0, 255)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    stored = np.tile(np.arange(-2000, 2000, 4, dtype=np.int16), (8, 1))
    hdu = fits.PrimaryHDU(stored)
    hdu.header["BSCALE"] = 0.5
    hdu.header["BZERO"] = 300.0
    hdu.writeto(os.path.join(WORK, "scaled.fits"), overwrite=True)
    physical = fits.getdata(os.path.join(WORK, "scaled.fits")).astype(float)[::-1]
    floats = np.tile(np.linspace(-3.0, 5.0, 500, dtype=np.float32), (6, 1))
    floats[:, 7] = np.nan
    fits.PrimaryHDU(floats).writeto(os.path.join(WORK, "float.fits"), overwrite=True)
    float_values = fits.getdata(os.path.join(WORK, "float.fits")).astype(float)[::-1]

    plain = ["--no-north-arrow", "--no-auto"]
    for name, values, low, high, extra in (
            ("scaled", physical, -200.0, 650.0, []),
            ("scaled", physical, 650.0, -200.0, []),  # the picture runs the other way
            ("float", float_values, -1.0, 2.5, []),
            ("scaled", physical, -200.0, 650.0, ["--stretch", "linear", "--colormap", "grey"])):
        r = run("render", *plain, *extra, "--limits", f"{low},{high}", name + ".fits", "out.bmp")
        check(r.returncode == 0, f"{name} {low},{high}: {r.stderr}")
        check(printed_limits(r.stdout) == (low, high), f"{name}: printed {r.stdout!r}")
        grey = bmp_grey("out.bmp").astype(int)
        want = expected_grey(np.nan_to_num(values, nan=low), low, high)
        finite = np.isfinite(values)
        off = np.abs(grey - want)[finite]
        check(off.max() <= 1, f"{name} {low},{high}: {int((off > 1).sum())} pixels beyond one level")
        check((grey[~finite] == 0).all(), f"{name}: NaN is not black")

    # The bars move inside the typed width: low up 10 %, high down 20 %.
    r = run("render", *plain, "--background", "10", "--brightness", "20", "--limits", "0,1000",
            "scaled.fits", "bars.bmp")
    check(printed_limits(r.stdout) == (100.0, 800.0), f"bars: {r.stdout!r}")
    off = np.abs(bmp_grey("bars.bmp").astype(int) - expected_grey(physical, 100.0, 800.0))
    check(off.max() <= 1, "bars: pixels beyond one level")
    # Auto sets them from the levels between the typed limits.
    # Auto sets them from the levels between the typed limits: a sky of 100
    # with noise of 10 between 0 and 1000 starts near 75, inside the limits.
    sky = np.random.default_rng(7).normal(100.0, 10.0, (200, 200)).astype(np.float32)
    fits.PrimaryHDU(sky).writeto(os.path.join(WORK, "sky.fits"), overwrite=True)
    r = run("render", "--no-north-arrow", "--auto", "--limits", "0,1000", "sky.fits", "a.bmp")
    got = printed_limits(r.stdout)
    check(got is not None and 50.0 < got[0] < 100.0 < got[1] <= 1000.0, f"auto: {r.stdout!r}")

    for args, message in (
            (["--limits", "5,5"], "--limits takes two different numbers LOW,HIGH, not '5,5'"),
            (["--limits", "1"], "--limits takes two different numbers LOW,HIGH, not '1'"),
            (["--limits", "1,inf"], "not '1,inf'"),
            (["--limits", "1, 2"], "not '1, 2'"),
            (["--scale", "typed"], "--scale takes default, minmax, zscale, p99.5 or p99.9, not "
                                   "'typed'")):
        r = run("render", *args, "scaled.fits", "refused.bmp")
        check(r.returncode == 2 and message in r.stderr, f"{args}: {r.returncode} {r.stderr}")
    check(not os.path.exists(os.path.join(WORK, "refused.bmp")), "a refusal wrote a picture")

    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("typed limits: all checks passed")
    return 0


sys.exit(main())
