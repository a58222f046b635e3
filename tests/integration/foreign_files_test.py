#!/usr/bin/python3
"""FITS files as other software writes them, through veskavue-cli.

Real-shaped headers (long free-format values, comments or none, BSCALE,
CHECKSUM, BLANK, cubes, an empty primary HDU with the image in an extension)
go through `header`, `render` and `to8bit`; every 8-bit copy is checked with
fitsverify (nothing the source did not have) and astropy's checksum
verification. Compressed and extension files (fpack, gzip) must render pixel
for pixel like the plain file and convert to the same 8-bit data.

A damaged tile-compressed plate, whose decoding crashes CFITSIO, costs the
load ("Error loading FITS file !"), never the process.

Usage: foreign_files_test.py CLI WORKDIR [SURVEY]
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import warnings

import numpy as np
from astropy.io import fits

CLI, WORK = sys.argv[1], sys.argv[2]
SURVEY = sys.argv[3] if len(sys.argv) > 3 else None
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args, timeout=20):
    return subprocess.run([CLI, *args], cwd=WORK, capture_output=True, text=True, timeout=timeout)


def path(name):
    return os.path.join(WORK, name)


def card(text):
    return text.ljust(80)[:80]


def raw_fits(name, cards, data):
    """A file written byte by byte: the cards as given, END, big-endian data."""
    header = "".join(card(c) for c in cards) + card("END")
    header += " " * (-len(header) % 2880)
    body = data.astype(data.dtype.newbyteorder(">")).tobytes()
    body += b"\0" * (-len(body) % 2880)
    with open(path(name), "wb") as f:
        f.write(header.encode("ascii") + body)
    return name


def pixels(bmp):
    with open(path(bmp), "rb") as f:
        return f.read()


def verify_lines(name):
    """fitsverify's warning and error lines of a file, HDU numbers left out."""
    out = subprocess.run(["fitsverify", name], cwd=WORK, capture_output=True, text=True).stdout
    return {l.strip() for l in out.splitlines() if l.lstrip().startswith("***") and "Verification" not in l}


def eight_bit_copy_is_sound(source, copy, what):
    new = verify_lines(copy) - verify_lines(source)
    check(not new, f"{what}: fitsverify finds in the copy what the source did not have: {sorted(new)}")
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a failed checksum is a warning in astropy
        try:
            with fits.open(path(copy), checksum=True) as h:
                h[0].data
                hdr = h[0].header
        except Exception as e:  # noqa: BLE001 - any complaint fails the case
            check(False, f"{what}: astropy: {e}")
            return None
    check(hdr["BITPIX"] == 8 and hdr["NAXIS"] == 2, f"{what}: BITPIX {hdr['BITPIX']} NAXIS {hdr['NAXIS']}")
    for gone in ("CHECKSUM", "DATASUM", "BLANK", "NAXIS3"):
        check(gone not in hdr, f"{what}: {gone} kept")
    if "BSCALE" in hdr:
        check(hdr["BSCALE"] == 1.0, f"{what}: BSCALE {hdr['BSCALE']}")
    with fits.open(path(copy), do_not_scale_image_data=True) as h:
        return np.asarray(h[0].data)


def eight_bit_data(name):
    with fits.open(path(name), do_not_scale_image_data=True) as h:
        return np.asarray(h[0].data)


rng = np.random.default_rng(13)
image = rng.integers(-20000, 30000, size=(40, 60)).astype(np.int16)
cube = rng.integers(0, 3000, size=(7, 40, 60)).astype(np.int16)
minimal = ["SIMPLE  =                    T", "BITPIX  =                   16",
           "NAXIS   =                    2", "NAXIS1  =                   60",
           "NAXIS2  =                   40"]


def reference(name, datamin, datamax, data=image, bzero=0):
    extra = [f"BZERO   = {bzero:20d}"] if bzero else []
    return raw_fits(name, minimal + extra + [f"DATAMIN = {datamin:20d}", f"DATAMAX = {datamax:20d}"], data)


# ---------------------------------------------------------------- the table
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

# An archive cut-out: 22-character free-format values, comments or none, a
# DATAMAX whose value ends in column 31, BSCALE, CHECKSUM and DATASUM.
# (The mandatory cards stay in the fixed format, as the standard wants.)
archive = ["SIMPLE  =                    T / conforms", "BITPIX  =                   16",
           "NAXIS   =                    2 / two axes", "NAXIS1  =                   60",
           "NAXIS2  =                   40", "BSCALE  = 1.0E+00 / real = raw x BSCALE + BZERO",
           "BZERO   = 0.000000000000000E+00", "DATAMIN = -2.000000000000000E+04 / lowest",
           "DATAMAX =                     30000", "EQUINOX = 2.0E+03 / Epoch",
           "CTYPE1  = 'RA---TAN'", "CTYPE2  = 'DEC--TAN'",
           "CRPIX1  = -5.356200000000000E+03", "CRPIX2  = 1.5 / the reference pixel",
           "CRVAL1  = 1.000000000000000E+01", "CRVAL2  = -1.5 / deg",
           "CDELT1  = -2.777777777777778E-04", "CDELT2  = 2.777777777777778E-04"]
raw_fits("archive_raw.fits", archive, image)
with fits.open(path("archive_raw.fits")) as h:  # astropy computes CHECKSUM/DATASUM
    h.writeto(path("archive.fits"), checksum=True, output_verify="ignore", overwrite=True)

# A header whose BSCALE is not 1: the grey levels must not be scaled again.
raw_fits("scaled.fits", minimal + ["BSCALE  = 0.0458 / archive scale", "BZERO   = 32768",
                                   "DATAMIN = 0", "DATAMAX = 60000 / brightest", "BLANK   = -32768"],
         image)

# A cube of 7 planes as astropy writes it, with world coordinates on all three
# axes (the copy keeps those of the first two).
cube_hdu = fits.PrimaryHDU(cube)
cube_hdu.header["DATAMIN"] = 100
cube_hdu.header["DATAMAX"] = 2900
for key, value in dict(CTYPE1="RA---TAN", CTYPE2="DEC--TAN", CTYPE3="FREQ", CRPIX1=30.0, CRPIX2=20.0,
                       CRPIX3=1.0, CRVAL1=10.0, CRVAL2=20.0, CRVAL3=1.4e9, CDELT1=-1e-4, CDELT2=1e-4,
                       CDELT3=1e6, CUNIT3="Hz", PC1_3=0.0, PC3_3=1.0).items():
    cube_hdu.header[key] = value
cube_hdu.writeto(path("cube.fits"), overwrite=True)
# The same with WCSAXES = 3: the 8-bit copy of two axes must say 2.
cube_hdu.header.insert("CTYPE1", ("WCSAXES", 3))
cube_hdu.writeto(path("cube_wcsaxes.fits"), overwrite=True)

# No image in the primary HDU; the image in the first extension.
ext = fits.ImageHDU(image)
ext.header["DATAMIN"] = -20000
ext.header["DATAMAX"] = 30000
fits.HDUList([fits.PrimaryHDU(), ext]).writeto(path("extension.fits"), overwrite=True)

cases = [
    # name, file, reference (same picture, plain header), header fields
    ("archive cut-out", "archive.fits", reference("archive_ref.fits", -20000, 30000),
     {"crpix1": -5356.2, "crpix2": 1.5, "crval2": np.radians(-1.5), "equinox": 2000.0,
      "displayRange": [-20000, 30000]}),
    ("BSCALE and BLANK", "scaled.fits", reference("scaled_ref.fits", 0, 60000, bzero=32768),
     {"displayRange": [0, 60000]}),
    ("cube", "cube.fits", reference("cube_ref.fits", 100, 2900, data=cube[0]),
     {"naxis1": 60, "naxis2": 40, "displayRange": [100, 2900], "crpix1": 30.0, "cdelt2": 1e-4}),
    ("cube with WCSAXES", "cube_wcsaxes.fits", reference("cube_ref.fits", 100, 2900, data=cube[0]),
     {"naxis1": 60, "naxis2": 40, "displayRange": [100, 2900], "crpix1": 30.0, "cdelt2": 1e-4}),
    ("image in an extension", "extension.fits", reference("extension_ref.fits", -20000, 30000),
     {"naxis1": 60, "naxis2": 40, "displayRange": [-20000, 30000]}),
]
for what, name, ref, fields in cases:
    r = run("header", name)
    check(r.returncode == 0, f"{what}: header status {r.returncode} {r.stderr}")
    summary = json.loads(r.stdout) if r.returncode == 0 else {}
    for key, want in fields.items():
        got = summary.get(key)
        ok = got == want if isinstance(want, list) else got is not None and abs(got - want) <= 1e-9 * max(1, abs(want))
        check(ok, f"{what}: header {key} {got}, expected {want}")
    for f in (name, ref):
        r = run("render", "--no-auto", f, f + ".bmp")
        check(r.returncode == 0 and not r.stderr, f"{what}: render {f}: {r.returncode} {r.stderr}")
    check(pixels(name + ".bmp") == pixels(ref + ".bmp"), f"{what}: picture differs from the plain file's")
    for f in (name, ref):
        r = run("to8bit", f, f + "8")
        check(r.returncode == 0, f"{what}: to8bit {f}: {r.returncode} {r.stderr}")
    data = eight_bit_copy_is_sound(name, name + "8", what)
    if data is not None:
        check(np.array_equal(data, eight_bit_data(ref + "8")), f"{what}: 8-bit data differ from the plain file's")
    print(f"ok {what}" if not any(f.startswith(what) for f in failures) else f"FAILED {what}")

with fits.open(path("cube_wcsaxes.fits8")) as h:
    check(h[0].header.get("WCSAXES") == 2, f"cube with WCSAXES: the copy says WCSAXES = {h[0].header.get('WCSAXES')}")

# A one-dimensional image is one row: header, picture and 8-bit copy.
row = rng.integers(0, 3000, size=77).astype(np.int16)
fits.PrimaryHDU(row).writeto(path("row.fits"), overwrite=True)
what = "one-dimensional image"
summary = json.loads(run("header", "row.fits").stdout)
check((summary["naxis1"], summary["naxis2"]) == (77, 1), f"{what}: header {summary['naxis1']} x {summary['naxis2']}")
r = run("render", "--no-auto", "row.fits", "row.bmp")
check(r.returncode == 0 and not r.stderr, f"{what}: render {r.returncode} {r.stderr}")
ref = raw_fits("row_ref.fits", ["SIMPLE  =                    T", "BITPIX  =                   16",
                                 "NAXIS   =                    2", "NAXIS1  =                   77",
                                 "NAXIS2  =                    1"], row.reshape(1, 77))
run("render", "--no-auto", ref, "row_ref.bmp")
check(pixels("row.bmp") == pixels("row_ref.bmp"), f"{what}: picture differs from the 77 x 1 file's")
r = run("to8bit", "row.fits", "row.fits8")
check(r.returncode == 0, f"{what}: to8bit {r.returncode} {r.stderr}")
new = verify_lines("row.fits8") - verify_lines("row.fits")
check(not new, f"{what}: fitsverify finds in the copy what the source did not have: {sorted(new)}")
run("to8bit", ref, "row_ref.fits8")
data = eight_bit_data("row.fits8")
check(data.shape == (77,) and np.array_equal(data, eight_bit_data("row_ref.fits8").reshape(77)),
      f"{what}: 8-bit data {data.shape} differ from the 77 x 1 file's")
print(f"ok {what}" if not any(f.startswith(what) for f in failures) else f"FAILED {what}")

# Files without a picture to read: random groups, an image axis of length 0,
# 64-bit integer samples. Every command that reads pixels refuses them with
# the same text; no 8-bit copy is written (render saves the picture of the
# message, as for any file it cannot load).
groups = fits.GroupData(np.zeros((3, 1, 1, 2), dtype=np.float32), parnames=["UU", "VV"],
                        pardata=[np.zeros(3), np.zeros(3)], bitpix=-32)
fits.GroupsHDU(groups).writeto(path("groups.fits"), overwrite=True)
fits.PrimaryHDU(np.zeros((0, 5), dtype=np.int16)).writeto(path("naxis2_zero.fits"), overwrite=True)
fits.PrimaryHDU(np.zeros((0, 4, 5), dtype=np.int16)).writeto(path("naxis3_zero.fits"),
                                                              overwrite=True)
int64 = fits.PrimaryHDU(np.arange(20, dtype=np.int64).reshape(4, 5))
int64.writeto(path("int64.fits"), overwrite=True)
with fits.open(path("naxis2_zero.fits")) as h:
    check(h[0].header["NAXIS2"] == 0, "astropy wrote no NAXIS2 = 0")
with fits.open(path("int64.fits")) as h:
    check(h[0].header["BITPIX"] == 64, "astropy wrote no BITPIX 64")
for name, text in (("groups.fits", "Random groups (GROUPS = T) are no image"),
                   ("naxis2_zero.fits", "An image axis of length 0 (NAXISn = 0)"),
                   ("naxis3_zero.fits", "An image axis of length 0 (NAXISn = 0)"),
                   ("int64.fits", "64-bit integer samples (BITPIX = 64) are not read")):
    what = f"no picture in {name}"
    for command in (["render", name, "refused.bmp"], ["to8bit", name, "refused.fits8"],
                    ["histogram", name], ["compare", name, name, "refused"]):
        r = run(*command)
        check(r.returncode == 1 and text in r.stderr, f"{what}: {command[0]} {r.returncode} {r.stderr}")
    check(not os.path.exists(path("refused.fits8")), f"{what}: an 8-bit copy was written")
    print(f"ok {what}" if not any(f.startswith(what) for f in failures) else f"FAILED {what}")

# The readout of the archive cut-out (22-character CRPIX1) where astropy
# places it; a file without a solution of its own gives no sky position.
from astropy.wcs import WCS  # noqa: E402

points = [(1, 1), (60, 40), (30.5, 20.25)]
r = run("xy2sky", "--linear", "archive.fits", *[str(v) for p in points for v in p])
check(r.returncode == 0, f"readout: xy2sky {r.returncode} {r.stderr}")
if r.returncode == 0:
    with fits.open(path("archive.fits")) as h:
        sky = WCS(h[0].header).all_pix2world(np.array(points, dtype=float), 1)
    for line, (ra, dec) in zip(r.stdout.splitlines(), sky):
        got = [float(v) for v in line.split("\t")[2:4]]
        worst = max(abs(np.degrees(got[0]) - ra) * np.cos(np.radians(dec)), abs(np.degrees(got[1]) - dec)) * 3600
        check(worst < 1e-6, f"readout: {line.split(chr(9))[:2]} {worst}\" from astropy's position")
r = run("xy2sky", "cube_ref.fits", "1", "1")
check(r.returncode != 0 and "holds no plate solution" in r.stderr, f"readout without solution: {r.returncode} {r.stderr}")
print("ok readout" if not any(f.startswith("readout") for f in failures) else "FAILED readout")

# ---------------------------------------------------- compressed and extensions
plain = reference("plain.fits", -20000, 30000)
run("render", "--no-auto", plain, "plain.bmp")
run("to8bit", plain, "plain.fits8")
shutil.copy(path(plain), path("plain copy.fits"))
subprocess.run(["gzip", "-kf", "plain copy.fits"], cwd=WORK, check=True)
foreign = {"gzip": "plain copy.fits.gz"}
for method in ("r", "g", "h"):
    out = f"plain_{method}.fits.fz"
    subprocess.run(["fpack", f"-{method}", "-O", out, plain], cwd=WORK, check=True)
    foreign[f"fpack -{method}"] = out
foreign["image extension"] = "extension.fits"
for what, name in foreign.items():
    r = run("render", "--no-auto", name, "foreign.bmp")
    check(r.returncode == 0, f"{what}: render {r.returncode} {r.stderr}")
    check(pixels("foreign.bmp") == pixels("plain.bmp"), f"{what}: picture differs from the plain file's")
    r = run("to8bit", name, "foreign.fits8")
    check(r.returncode == 0, f"{what}: to8bit {r.returncode} {r.stderr}")
    check(np.array_equal(eight_bit_data("foreign.fits8"), eight_bit_data("plain.fits8")),
          f"{what}: 8-bit data differ")
    eight_bit_copy_is_sound(name, "foreign.fits8", what)
    print(f"ok {what}" if not any(f.startswith(what) for f in failures) else f"FAILED {what}")

# PLIO holds non-negative integers only: an image of those below 4096 (the
# PLIO compressor of Debian's CFITSIO, in fpack -p as in astropy, corrupts
# its heap on larger ones), as astropy compresses it, renders and converts
# as its plain file does.
what = "PLIO_1 tiles"
positive = (np.abs(image.astype(np.int32)) % 4096).astype(np.int16)
plio_plain = reference("plio plain.fits", 0, 4095, positive)
run("render", "--no-auto", plio_plain, "plio plain.bmp")
run("to8bit", plio_plain, "plio plain.fits8")
with fits.open(path(plio_plain)) as h:
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(h[0].data, h[0].header, compression_type="PLIO_1")]
                 ).writeto(path("plio.fits.fz"), overwrite=True)
with fits.open(path("plio.fits.fz"), disable_image_compression=True) as h:
    check(h[1].header.get("ZCMPTYPE") == "PLIO_1", f"{what}: written as {h[1].header.get('ZCMPTYPE')}")
r = run("render", "--no-auto", "plio.fits.fz", "plio.bmp")
check(r.returncode == 0, f"{what}: render {r.returncode} {r.stderr}")
check(pixels("plio.bmp") == pixels("plio plain.bmp"), f"{what}: picture differs from the plain file's")
r = run("to8bit", "plio.fits.fz", "plio.fits8")
check(r.returncode == 0, f"{what}: to8bit {r.returncode} {r.stderr}")
check(np.array_equal(eight_bit_data("plio.fits8"), eight_bit_data("plio plain.fits8")),
      f"{what}: 8-bit data differ")
print(f"ok {what}" if not any(f.startswith(what) for f in failures) else f"FAILED {what}")

# fpack of a multi-extension file: the image is a compressed extension
# (ZTENSION = 'IMAGE') after an empty primary HDU and a table; CFITSIO's imcopy
# gives the plain image it stands for.
with fits.open(path(plain)) as h:
    table = fits.BinTableHDU.from_columns([fits.Column(name="a", format="J", array=[1, 2])])
    fits.HDUList([fits.PrimaryHDU(), table, fits.ImageHDU(h[0].data, h[0].header)]).writeto(
        path("mef.fits"), overwrite=True)
for method in ("r", "g"):
    what = f"fpack -{method} of a multi-extension file"
    packed = f"mef_{method}.fits.fz"
    subprocess.run(["fpack", f"-{method}", "-O", packed, "mef.fits"], cwd=WORK, check=True)
    copied = f"mef_{method}_imcopy.fits"
    if os.path.exists(path(copied)):
        os.remove(path(copied))
    subprocess.run(["imcopy", f"{packed}[2]", copied], cwd=WORK, check=True, capture_output=True)
    run("render", "--no-auto", copied, "imcopy.bmp")
    r = run("render", "--no-auto", packed, "foreign.bmp")
    check(r.returncode == 0 and not r.stderr, f"{what}: render {r.returncode} {r.stderr}")
    check(pixels("foreign.bmp") == pixels("imcopy.bmp"), f"{what}: picture differs from imcopy's")
    check(pixels("foreign.bmp") == pixels("plain.bmp"), f"{what}: picture differs from the plain file's")
    header = json.loads(run("header", packed).stdout)
    check((header["naxis1"], header["naxis2"]) == (image.shape[1], image.shape[0]),
          f"{what}: header {header['naxis1']} x {header['naxis2']}")
    r = run("to8bit", packed, "foreign.fits8")
    check(r.returncode == 0, f"{what}: to8bit {r.returncode} {r.stderr}")
    check(np.array_equal(eight_bit_data("foreign.fits8"), eight_bit_data("plain.fits8")),
          f"{what}: 8-bit data differ")
    eight_bit_copy_is_sound(copied, "foreign.fits8", what)
    print(f"ok {what}" if not any(f.startswith(what) for f in failures) else f"FAILED {what}")

# ------------------------------------------------------------------ refusals
table = fits.BinTableHDU.from_columns([fits.Column(name="a", format="J", array=[1, 2])])
fits.HDUList([fits.PrimaryHDU(), table]).writeto(path("table.fits"), overwrite=True)
r = run("render", "table.fits", "table.bmp")
check(r.returncode == 1 and "No image in the FITS file !" in r.stderr, f"table only: render {r.returncode} {r.stderr}")
r = run("to8bit", "table.fits", "table.fits8")
check(r.returncode == 1 and "No image in the FITS file !" in r.stderr and not os.path.exists(path("table.fits8")),
      f"table only: to8bit {r.returncode} {r.stderr}")

with open(path(plain), "rb") as f:
    whole = f.read()
with open(path("short.fits"), "wb") as f:
    f.write(whole[: 2880 + 60 * 2 * 25])  # 25 of 40 rows
r = run("render", "--no-auto", "short.fits", "short.bmp")
check(r.returncode == 0 and "shorter than its header says" in r.stderr, f"short: render {r.returncode} {r.stderr}")
r = run("to8bit", "short.fits", "short.fits8")
check(r.returncode == 1 and "shorter than its header says" in r.stderr and not os.path.exists(path("short.fits8")),
      f"short: to8bit {r.returncode} {r.stderr}")

fifo = path("fifo.fits")
if os.path.exists(fifo):
    os.remove(fifo)
os.mkfifo(fifo)
for command in (["render", "fifo.fits", "fifo.bmp"], ["to8bit", "fifo.fits", "fifo.fits8"], ["header", "fifo.fits"]):
    try:
        r = run(*command, timeout=5)
        check(r.returncode != 0 and "Not a regular file !" in (r.stderr + r.stdout), f"FIFO: {command[0]} {r.stderr}")
    except subprocess.TimeoutExpired:
        check(False, f"FIFO: {command[0]} blocks")
if SURVEY:
    damaged = path("damaged pole.fits.fz")
    shutil.copy(os.path.join(SURVEY, "north", "demo-pole-a.fits.fz"), damaged)
    with open(damaged, "r+b") as f:
        f.seek(2000000)
        f.write(b"\0" * 100)
    for command in (["render", "damaged pole.fits.fz", "damaged.bmp"], ["to8bit", "damaged pole.fits.fz", "damaged.fits8"],
                    ["header", "damaged pole.fits.fz"]):
        r = run(*command, timeout=60)
        said = "cannot open" if command[0] == "to8bit" else "Error loading FITS file !"
        check(r.returncode in (1, 2) and said in (r.stderr + r.stdout),
              f"damaged plate: {command[0]} status {r.returncode} {r.stderr}")
    check(not os.path.exists(path("damaged.fits8")), "damaged plate: to8bit left a file")
print("ok refusals" if not any(f.startswith(("table", "short", "FIFO", "damaged")) for f in failures) else "FAILED refusals")

if failures:
    sys.exit(1)
