"""The image window's readouts against astropy.

readout_check.py FITS REPORT
REPORT holds one record a line: "bar<TAB><the readout bar's lines joined by
' | '>" or "table<TAB>px<TAB>py<TAB><the pixel table's cells, row by row from
the top, joined by ' '>". For each, the values must be astropy's physical
values of FITS (BSCALE and BZERO applied, BLANK and NaN as such) and the sky
positions astropy's: the J2000 position at the pixel by astropy's WCS (to
0.01"), galactic (to 0.05": astropy's is FK5-based), ecliptic (barycentric
mean ecliptic of J2000, IAU 2006, to 0.01") and FK4 B1950 of that position (the
texts to their 0.1" and 0.01 s, and 0.03" more). Prints what it checked; exits 1 at the first mismatch.
"""
import math
import re
import sys

import numpy as np
from astropy import units as u
from astropy.coordinates import FK4, BarycentricMeanEcliptic, SkyCoord
from astropy.io import fits
from astropy.wcs import WCS

ARCSEC = 1 / 3600


def fail(message):
    print("MISMATCH: " + message)
    sys.exit(1)


def value_text(data, raw, blank, x, y):
    """The value the viewer must show at FITS pixel (x, y), 1-based."""
    if not (1 <= x <= data.shape[1] and 1 <= y <= data.shape[0]):
        return "-"
    if blank is not None and raw[y - 1, x - 1] == blank:
        return "BLANK"
    v = data[y - 1, x - 1]
    return "NaN" if math.isnan(v) else v


def same_value(shown, expected, where):
    if isinstance(expected, str) or shown in ("BLANK", "NaN", "-"):
        if shown != expected:
            fail(f"{where}: shown {shown}, astropy {expected}")
        return
    if not math.isclose(float(shown), float(expected), rel_tol=1e-6, abs_tol=1e-9):
        fail(f"{where}: shown {shown}, astropy {expected}")


def ra_text(text):
    h, m, s = re.fullmatch(r"\s*(\d+):\s*(\d+)\s+([\d.]+)\s*", text).groups()
    return (int(h) + int(m) / 60 + float(s) / 3600) * 15


def dec_text(text):
    sign, d, m, s = re.fullmatch(r"\s*([+-])\s*(\d+)d\s+(\d+)\s+([\d.]+)\s*", text).groups()
    return (-1 if sign == "-" else 1) * (int(d) + int(m) / 60 + float(s) / 3600)


def near(a, b, tolerance, where, wrap=False):
    d = abs(a - b)
    if wrap:
        d = min(d, 360 - d)
    if d > tolerance:
        fail(f"{where}: {a} against astropy's {b} ({d * 3600:.4f} arcsec)")


RA = r"(\s*\d+:\s*\d+\s+[\d.]+)"
DEC = r"([+-]\s*\d+d\s+\d+\s+[\d.]+)"


def check_bar(record, data, raw, blank, wcs):
    lines = record.split(" | ")
    m = re.fullmatch(r"x (\S+)  y (\S+)  value (\S+)", lines[0])
    if not m:
        fail("first line: " + lines[0])
    x, y = float(m.group(1)), float(m.group(2))
    same_value(m.group(3), value_text(data, raw, blank, round(x), round(y)), f"bar at {x},{y}")
    j = re.fullmatch(r"J2000 " + RA + "  " + DEC + r"   (\S+) (\S+)", lines[1])
    if not j:
        fail("second line: " + lines[1])
    sky = wcs.pixel_to_world(x - 1, y - 1)
    ra, dec = float(j.group(3)), float(j.group(4))
    where = f"bar at {x},{y}"
    near(ra, sky.ra.deg, 0.01 * ARCSEC, where + " J2000 ra", wrap=True)
    near(dec, sky.dec.deg, 0.01 * ARCSEC, where + " J2000 dec")
    near(ra_text(j.group(1)), ra, 0.0051 * 15 * ARCSEC, where + " J2000 ra text", wrap=True)
    near(dec_text(j.group(2)), dec, 0.051 * ARCSEC, where + " J2000 dec text")
    g = re.fullmatch(r"Gal (\S+) (\S+)   Ecl (\S+) (\S+)", lines[2])
    if not g:
        fail("third line: " + lines[2])
    position = SkyCoord(ra * u.deg, dec * u.deg, frame="icrs")
    gal = position.galactic
    ecl = position.transform_to(BarycentricMeanEcliptic(equinox="J2000"))
    # astropy's galactic frame is FK5-based, ERFA's ICRS-based: they differ by
    # the frame bias (about 0.02").
    near(float(g.group(1)), gal.l.deg, 0.05 * ARCSEC, where + " l", wrap=True)
    near(float(g.group(2)), gal.b.deg, 0.05 * ARCSEC, where + " b")
    near(float(g.group(3)), ecl.lon.deg, 0.01 * ARCSEC, where + " ecliptic longitude", wrap=True)
    near(float(g.group(4)), ecl.lat.deg, 0.01 * ARCSEC, where + " ecliptic latitude")
    b = re.fullmatch(r"B1950 " + RA + "  " + DEC, lines[3])
    if not b:
        fail("fourth line: " + lines[3])
    fk4 = position.transform_to(FK4(equinox="B1950", obstime="B1950"))
    near(ra_text(b.group(1)), fk4.ra.deg, (0.0051 * 15 + 0.03) * ARCSEC, where + " B1950 ra", wrap=True)
    near(dec_text(b.group(2)), fk4.dec.deg, 0.1 * ARCSEC, where + " B1950 dec")


def check_table(fields, data, raw, blank):
    x, y = int(fields[0]), int(fields[1])
    cells = fields[2].split(" ")
    n = int(round(math.sqrt(len(cells))))
    if n * n != len(cells):
        fail(f"table at {x},{y}: {len(cells)} cells")
    half = n // 2
    for row in range(n):
        for column in range(n):
            px, py = x - half + column, y + half - row  # top row first: the highest y
            same_value(cells[row * n + column], value_text(data, raw, blank, px, py),
                       f"table at {x},{y}, cell {column},{row} (pixel {px},{py})")


def main():
    # The header as written: astropy drops BSCALE, BZERO and BLANK from the
    # header of the data it scales.
    with fits.open(sys.argv[1], do_not_scale_image_data=True) as hdus:
        header = hdus[0].header.copy()
        raw = hdus[0].data.copy()
    with fits.open(sys.argv[1]) as hdus:
        data = hdus[0].data.astype(np.float64)  # scaled, BLANK as NaN
    blank = header.get("BLANK") if header["BITPIX"] > 0 else None
    wcs = WCS(header)
    counts = {"bar": 0, "table": 0}
    with open(sys.argv[2]) as report:
        for line in report:
            kind, *fields = line.rstrip("\n").split("\t")
            if kind == "bar":
                check_bar(fields[0], data, raw, blank, wcs)
            else:
                check_table(fields, data, raw, blank)
            counts[kind] += 1
    print(f"checked {counts['bar']} readout bars and {counts['table']} pixel tables")
    return 0 if sum(counts.values()) > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
