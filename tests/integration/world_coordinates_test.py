#!/usr/bin/python3
"""World coordinates of real FITS headers through veskavue-cli, against astropy.

Every header in tests/data/wcs (see the README there for their origin) and a
few made from them here (other frames, axes that are not sky, an alternate
description) becomes a FITS file of its header alone. For each celestial one,
100 pixels spread over the image go through `xy2sky --linear`; astropy's
all_pix2world (its own WCSLIB, distortions included) gives the position in
the header's frame, and ERFA (the pyerfa that astropy uses) rotates it to
J2000 equatorial. Positions must agree within 0.001" (0.01" with a
distortion), pixels outside the projection must have none on both sides, and
`xy2sky --inverse` must give the pixels back within 0.001 px. Headers whose axes are no
celestial pair must be refused: exit 2, "no celestial axes".

The same positions are compared with WCSTools' xy2sky (Debian's wcstools, its
own WCS code), within the same limits, on every celestial case it reads
(WCSTOOLS_CANNOT names the others and why); its positions in the header's
frame go to J2000 by the same ERFA rotation.

Usage: world_coordinates_test.py CLI WORKDIR DATADIR
"""
import math
import os
import subprocess
import sys
import warnings

import erfa
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, FITSFixedWarning

CLI, WORK, DATA = sys.argv[1], sys.argv[2], sys.argv[3]


def wcstools_program(name):
    """A program of Debian's wcstools by the path the package installed (the
    CLI has an xy2sky command of its own, which PATH may find first)."""
    listed = subprocess.run(["dpkg-query", "-L", "wcstools"], capture_output=True, text=True)
    for line in listed.stdout.splitlines():
        if line.endswith("/bin/" + name) and os.access(line, os.X_OK):
            return line
    sys.exit(f"WCSTools' {name} is not installed (Debian's wcstools, scripts/deps.sh)")


WCSTOOLS_XY2SKY = wcstools_program("xy2sky")
ARCSEC = math.pi / 180 / 3600
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([CLI, *args], cwd=WORK, capture_output=True, text=True, timeout=60)


def header_of(name):
    with open(os.path.join(DATA, name), "rb") as f:
        text = f.read().decode("ascii")
    return fits.Header.fromstring(text)


def write(name, header):
    """The header alone (no data) as a FITS file; the CLI reads headers only."""
    text = header.tostring(sep="", endcard=True, padding=True)
    with open(os.path.join(WORK, name), "wb") as f:
        f.write(text.encode("ascii"))
    return name


def with_cards(header, **cards):
    h = header.copy()
    for key, value in cards.items():
        h[key.replace("__", "-")] = value
    return h


def separation(ra1, dec1, ra2, dec2):
    s = (math.sin((dec2 - dec1) / 2) ** 2
         + math.cos(dec1) * math.cos(dec2) * math.sin((ra2 - ra1) / 2) ** 2)
    return 2 * math.asin(math.sqrt(min(1.0, s)))


def to_j2000(w, lng, lat):
    """astropy's world coordinates [deg] in the header's frame to J2000 [rad]."""
    lng, lat = np.radians(lng), np.radians(lat)
    ctype = w.wcs.lngtyp
    if ctype == "RA":
        radesys = w.wcs.radesys or ("FK4" if 0 < w.wcs.equinox < 1984 else "FK5")
        if radesys == "FK4":
            return erfa.fk45z(lng, lat, 1950.0)
        if radesys == "FK5" and w.wcs.equinox not in (0, 2000):
            d1, d2 = erfa.epj2jd(w.wcs.equinox)
            v = erfa.rxp(erfa.tr(erfa.pmat76(d1, d2)), erfa.s2c(lng, lat))
            lng, lat = erfa.c2s(v)
            return erfa.anp(lng), lat
        return lng, lat
    if ctype == "GLON":
        return erfa.g2icrs(lng, lat)
    if ctype == "ELON":
        d1, d2 = erfa.epj2jd(w.wcs.equinox if w.wcs.equinox > 0 else 2000.0)
        return erfa.eceq06(d1, d2, lng, lat)
    if ctype == "SLON":
        from astropy.coordinates import SkyCoord
        import astropy.units as u
        g = SkyCoord(sgl=lng * u.rad, sgb=lat * u.rad, frame="supergalactic").galactic
        return erfa.g2icrs(g.l.rad, g.b.rad)
    raise ValueError(ctype)


def celestial_case(name, header, solution, tolerance):
    path = write(name + ".fits", header)
    out = run("header", path)
    check(out.returncode == 0 and f'"solution": "{solution}"' in out.stdout,
          f"{name}: header names the solution {solution}: {out.stdout[-120:]} {out.stderr}")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FITSFixedWarning)
        w = WCS(header, key=" ")
    n1, n2 = header["NAXIS1"], header["NAXIS2"]
    xs = np.linspace(1, n1, 10)
    ys = np.linspace(1, n2, 10)
    pixels = [(x, y) for y in ys for x in xs]
    coords = np.ones((len(pixels), w.naxis))
    coords[:, 0] = [p[0] for p in pixels]
    coords[:, 1] = [p[1] for p in pixels]
    world = w.all_pix2world(coords, 1)
    lng, lat = world[:, w.wcs.lng], world[:, w.wcs.lat]
    ra, dec = to_j2000(w, lng, lat)

    args = [f"{v!r}" for p in pixels for v in p]
    out = run("xy2sky", "--linear", path, *args)
    check(out.returncode == 0, f"{name}: xy2sky exits 0: {out.stderr}")
    lines = out.stdout.splitlines()
    check(len(lines) == len(pixels), f"{name}: one line a pixel ({len(lines)})")
    worst, outside, back = 0.0, 0, []
    for k, line in enumerate(lines[:len(pixels)]):
        fields = line.split("\t")
        if not math.isfinite(ra[k]) or not math.isfinite(dec[k]):
            outside += 1
            check(fields[2] == "no sky position",
                  f"{name}: pixel {pixels[k]} outside the projection has no position: {line}")
            continue
        if fields[2] == "no sky position":
            check(False, f"{name}: pixel {pixels[k]} has a position by astropy, none here")
            continue
        got_ra, got_dec = float(fields[2]), float(fields[3])
        worst = max(worst, separation(got_ra, got_dec, ra[k], dec[k]) / ARCSEC)
        back.append((k, got_ra, got_dec))
    check(worst <= tolerance, f"{name}: largest difference to astropy {worst:.2e}\" > {tolerance}\"")
    if name in WCSTOOLS_CANNOT:
        print(f"{name}: not compared with WCSTools: {WCSTOOLS_CANNOT[name]}")
    else:
        # WCSTools gives the position in the header's own frame; the same ERFA
        # rotation as astropy's takes it to J2000.
        theirs = wcstools_positions(path, pixels)
        check(len(theirs) == len(pixels), f"{name}: WCSTools gives {len(theirs)} positions")
        worst_wt = 0.0
        for k, line in enumerate(lines[:min(len(pixels), len(theirs))]):
            fields = line.split("\t")
            ours_none, theirs_none = fields[2] == "no sky position", theirs[k] is None
            check(ours_none == theirs_none,
                  f"{name}: pixel {pixels[k]} off the map here {ours_none}, by WCSTools {theirs_none}")
            if ours_none or theirs_none:
                continue
            r, d = to_j2000(w, np.array([theirs[k][0]]), np.array([theirs[k][1]]))
            worst_wt = max(worst_wt, separation(float(fields[2]), float(fields[3]), float(r[0]),
                                                float(d[0])) / ARCSEC)
        check(worst_wt <= tolerance,
              f"{name}: largest difference to WCSTools {worst_wt:.2e}\" > {tolerance}\"")
        print(f"{name}: largest difference to WCSTools {worst_wt:.1e}\"")
    print(f"{name}: {len(pixels) - outside} positions, {outside} outside, "
          f"largest difference {worst:.1e}\"")

    args = [f"{math.degrees(v)!r}" for _, r, d in back for v in (r, d)]
    out = run("xy2sky", "--inverse", "--linear", path, *args)
    check(out.returncode == 0, f"{name}: xy2sky --inverse exits 0: {out.stderr}")
    worst_px = 0.0
    for (k, _, _), line in zip(back, out.stdout.splitlines()):
        fields = line.split("\t")
        if fields[2] == "no pixel position":
            check(False, f"{name}: no pixel back for {pixels[k]}")
            continue
        worst_px = max(worst_px, abs(float(fields[2]) - pixels[k][0]),
                       abs(float(fields[3]) - pixels[k][1]))
    check(worst_px <= 0.001, f"{name}: inverse off by {worst_px:.2e} px")


def wcstools_positions(path, pixels):
    """WCSTools' xy2sky (its own WCS code) on the pixels: (longitude, latitude)
    [deg] in the file's own frame and equinox, None off the map."""
    out = subprocess.run([WCSTOOLS_XY2SKY, "-d", "-n", "10", path,
                          *[f"{v!r}" for p in pixels for v in p]],
                         cwd=WORK, capture_output=True, text=True, timeout=60)
    positions = []
    for line in out.stdout.splitlines():
        fields = line.split()
        positions.append(None if fields[:2] == ["Off", "map"]
                         else (float(fields[0]), float(fields[1])))
    return positions


# The cases WCSTools (Debian's 3.9) does not read as astropy and WCSLIB do,
# with what it gives instead (measured): these are compared with astropy only.
WCSTOOLS_CANNOT = {
    "HPX": "it has no HEALPix projection and reads the axes as linear",
    "COE": "its conic equal-area projection gives positions up to 86 degrees from astropy's "
           "and WCSLIB's",
    "FK5 J1975": "it takes an EQUINOX before 1980 as FK4 B1950 whatever RADESYS says",
}


def refused_case(name, header):
    path = write(name + ".fits", header)
    out = run("xy2sky", path, "10", "20")
    check(out.returncode == 2 and "no celestial axes" in out.stderr and not out.stdout,
          f"{name}: xy2sky refuses with 'no celestial axes': {out.returncode} {out.stderr}")
    out = run("header", path)
    check('"solution": "no plate solution: no celestial axes"' in out.stdout,
          f"{name}: header names no solution: {out.stdout[-80:]}")


os.makedirs(WORK, exist_ok=True)
tan = header_of("1904-66_TAN.hdr")
for name in ("ZPN", "AIT", "NCP", "SIN", "CAR", "TAN", "COE", "HPX"):
    h = header_of(f"1904-66_{name}.hdr")
    celestial_case(name, h, "WCSLIB " + h["CTYPE1"][5:8], 0.001)
# The old north celestial pole projection, which WCSLIB reads as SIN.
celestial_case("NCP code", with_cards(tan, CTYPE1="RA---NCP", CTYPE2="DEC--NCP", CRVAL2=-60.0,
                                      CRPIX2=96.0, CRPIX1=96.0), "WCSLIB NCP", 0.001)
# Slant orthographic over 170 degrees: the corners lie outside the sphere.
celestial_case("outside the sky", header_of("outside_sky.hdr"), "WCSLIB SIN", 0.001)
celestial_case("SIP", header_of("irac_sip.hdr"), "WCSLIB TAN-SIP", 0.01)
celestial_case("TPV", header_of("tpvonly.hdr"), "WCSLIB TPV", 0.01)

# The same map in other frames: read out in J2000, own frame beside.
celestial_case("galactic", with_cards(tan, CTYPE1="GLON-TAN", CTYPE2="GLAT-TAN"),
               "WCSLIB TAN", 0.001)
celestial_case("ecliptic", with_cards(tan, CTYPE1="ELON-TAN", CTYPE2="ELAT-TAN"),
               "WCSLIB TAN", 0.001)
celestial_case("supergalactic", with_cards(tan, CTYPE1="SLON-TAN", CTYPE2="SLAT-TAN"),
               "WCSLIB TAN", 0.001)
celestial_case("FK5 J1975", with_cards(tan, RADESYS="FK5", EQUINOX=1975.0), "WCSLIB TAN", 0.001)
celestial_case("FK4 B1950", with_cards(tan, RADESYS="FK4", EQUINOX=1950.0), "WCSLIB TAN", 0.001)
# Latitude first, then longitude.
swapped = with_cards(tan, CTYPE1="DEC--ZEA", CTYPE2="RA---ZEA", CRPIX1=tan["CRPIX2"],
                     CRPIX2=tan["CRPIX1"], CDELT1=tan["CDELT2"], CDELT2=tan["CDELT1"],
                     CRVAL1=tan["CRVAL2"], CRVAL2=tan["CRVAL1"])
celestial_case("axes swapped", swapped, "WCSLIB ZEA", 0.001)
# A plain TAN header as PC + CDELT: the same sky as its CD form.
pc = with_cards(tan, CRVAL2=-60.0, PC1_1=0.9, PC1_2=0.1, PC2_1=-0.1, PC2_2=0.9, LONPOLE=180.0)
celestial_case("PC matrix", pc, "WCSLIB TAN", 0.001)
# An alternate description never changes the primary one.
alternate = with_cards(tan, CTYPE1A="GLON-CAR", CTYPE2A="GLAT-CAR", CRPIX1A=1.0, CRPIX2A=1.0,
                       CRVAL1A=100.0, CRVAL2A=10.0, CDELT1A=1.0, CDELT2A=1.0)
celestial_case("alternate description", alternate, "WCSLIB TAN", 0.001)

refused_case("frequency and right ascension", header_of("orion-freq-1.hdr"))
refused_case("solar", with_cards(tan, CTYPE1="HPLN-TAN", CTYPE2="HPLT-TAN", CRVAL2=0.0))
refused_case("planetary", with_cards(tan, CTYPE1="MOLN-TAN", CTYPE2="MOLT-TAN"))
refused_case("wavelength", with_cards(tan, CTYPE1="LAMBDA", CTYPE2="UNITLESS"))

# A WCSLIB error is named, never a position.
broken = with_cards(tan, CTYPE1="RA---ZPN", CTYPE2="DEC--ZPN", PV2_1=0.0, PV2_2=0.0)
out = run("xy2sky", write("broken.fits", broken), "10", "20")
check(out.returncode == 2 and "WCSLIB" in out.stderr and not out.stdout,
      f"a header WCSLIB rejects is named: {out.returncode} {out.stderr!r} {out.stdout!r}")
print(out.stderr.strip())

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("all world coordinate cases pass")
