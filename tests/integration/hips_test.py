#!/usr/bin/python3
"""HiPS cut-outs of libgetdss against a tree made here.

A synthetic sky (a flat background and Gaussian stars of known positions and
fluxes) is written as a HiPS tree of 16-bit FITS tiles (BZERO, BSCALE, BLANK)
at orders 0 to 4, only around the fields asked for. The tree is read as a
local folder and through an HTTP server on the loopback that logs every
request. For each field (several centres, sizes and subsamplings, across tile
edges, across a HEALPix base-pixel boundary, at the pole) veskavue-cli extract
--survey writes a cut-out; astropy places the catalogue through the cut-out's
header and each star's centroid must lie within 0.1 pixel of it and its flux
within 1 % of the catalogue's. The server must see exactly the tiles whose
cells astropy-healpix's bilinear interpolation touches for the field's pixels,
each once; the same request again must send nothing. A field without tiles
says "the survey has no data here"; a refused first tree moves on to its
mirror. The same sky as JPEG tiles reads as its grey luminance. Then
Aladin's HipsGen (Debian's aladin) makes a tree of a TAN image
with stars, and the cut-out of that tree places them where the image's own
header does. Last, an ESO finder chart of a cut-out over HTTP names the
survey and its wavelength range from the tree's properties (pdftotext).

Usage: hips_test.py CLI WORKDIR
"""
import http.server
import os
import shutil
import socket
import subprocess
import sys
import threading
import warnings

import numpy as np
import astropy.units as u
from astropy.coordinates import SkyCoord
from astropy.io import fits
from astropy.wcs import WCS, FITSFixedWarning
from astropy_healpix import HEALPix

warnings.simplefilter("ignore", FITSFixedWarning)

CLI, WORK = sys.argv[1:3]
shutil.rmtree(WORK, ignore_errors=True)
TREE = os.path.join(WORK, "tree")
os.makedirs(TREE)

ORDER, BITS = 4, 6  # deepest tile order; tiles of 2^6 = 64 pixels a side
WIDTH = 1 << BITS
NATIVE = np.sqrt(np.pi / 3) / 2 ** (ORDER + BITS)  # [rad] a pixel at the deepest order
OMEGA = 4 * np.pi / (12 * 4 ** (ORDER + BITS))  # [sr] a pixel at the deepest order
SIGMA = np.radians(12 / 60)  # stars' Gaussian width
BACKGROUND = 100.0
BZERO, BSCALE, BLANK = 1000.0, 0.25, -32768

# Fields: name, centre [deg], width, height [arcmin], subsample, and the
# stars placed in it as offsets [deg] (east, north) with their fluxes.
FIELDS = [
    ("tile-edges", 45.0, 20.0, 360, 300, 1, [(0, 0, 4000), (1.6, 0.9, 2500), (-1.5, -1.0, 3000)]),
    ("base-pixels", 45.0, 0.0, 360, 300, 1, [(0.3, 0.2, 3500), (-1.6, 1.0, 2000), (1.6, -1.1, 3000)]),
    ("binned-2", 120.0, -35.0, 420, 360, 2, [(0, 0, 6000), (1.9, 1.2, 5000), (-1.8, -1.2, 4500)]),
    ("pole", 0.0, 90.0, 360, 300, 1, [(0.5, 0.3, 3000), (-1.4, 1.0, 2500), (1.6, -1.0, 3500)]),
]
NO_DATA = (200.0, -60.0)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def offset(ra, dec, east, north):
    """The position east, north [deg] off (ra, dec) on the tangent plane."""
    c = SkyCoord(ra * u.deg, dec * u.deg)
    return c.spherical_offsets_by(east * u.deg, north * u.deg)


STARS = []
for name, ra, dec, w, h, s, stars in FIELDS:
    for east, north, flux in stars:
        p = offset(ra, dec, east, north)
        STARS.append((name, p.ra.rad, p.dec.rad, flux))


def sky(lon, lat):
    """The sky at (lon, lat) [rad] in units of a deepest-order pixel."""
    value = np.full(lon.shape, BACKGROUND)
    for _, ra, dec, flux in STARS:
        cosd = np.sin(lat) * np.sin(dec) + np.cos(lat) * np.cos(dec) * np.cos(lon - ra)
        d = np.arccos(np.clip(cosd, -1, 1))
        value += flux * OMEGA / (2 * np.pi * SIGMA**2) * np.exp(-(d**2) / (2 * SIGMA**2))
    return value


def in_tile_cells(bits):
    """[row][column] of a tile (FITS rows from the bottom): the nested index
    within the tile of each pixel, as Aladin's HipsGen writes tiles: a
    column's bits at the odd places, the row's counted from the top at the
    even ones."""
    width = 1 << bits
    cells = np.zeros((width, width), dtype=np.int64)
    for r in range(width):
        for c in range(width):
            v, down = 0, width - 1 - r
            for b in range(bits):
                v |= ((down >> b) & 1) << (2 * b) | ((c >> b) & 1) << (2 * b + 1)
            cells[r, c] = v
    return cells


CELLS = in_tile_cells(BITS)


def write_tile(order, tile, data):
    folder = os.path.join(TREE, "Norder%d" % order, "Dir%d" % (tile // 10000 * 10000))
    os.makedirs(folder, exist_ok=True)
    stored = np.round((data - BZERO) / BSCALE).astype(">i2")
    cards = ["SIMPLE  =                    T", "BITPIX  =                   16",
             "NAXIS   =                    2", "NAXIS1  = %20d" % WIDTH, "NAXIS2  = %20d" % WIDTH,
             "BZERO   = %20.1f" % BZERO, "BSCALE  = %20.2f" % BSCALE, "BLANK   = %20d" % BLANK,
             "END"]
    header = "".join(c.ljust(80) for c in cards)
    header = header.ljust((len(header) + 2879) // 2880 * 2880)
    body = stored.tobytes()
    with open(os.path.join(folder, "Npix%d.fits" % tile), "wb") as f:
        f.write(header.encode() + body + b"\0" * (-len(body) % 2880))


# The tree around each field only: tiles within the field's reach.
for order in range(ORDER + 1):
    tiles = HEALPix(nside=2**order, order="nested")
    pixels = HEALPix(nside=2 ** (order + BITS), order="nested")
    wanted = set()
    for _, ra, dec, w, h, s, _ in FIELDS:
        reach = np.hypot(w, h) / 120 + 2 * np.degrees(np.sqrt(np.pi / 3) / 2**order)
        wanted |= set(tiles.cone_search_lonlat(ra * u.deg, dec * u.deg, reach * u.deg).tolist())
    for tile in sorted(wanted):
        lon, lat = pixels.healpix_to_lonlat(tile * 4**BITS + CELLS)
        write_tile(order, tile, sky(lon.rad, lat.rad))
with open(os.path.join(TREE, "properties"), "w") as f:
    f.write("# a synthetic sky for the tests\ncreator_did = ivo://test/synthetic\n"
            "hips_order = %d\nhips_order_min = 0\nhips_tile_width = %d\n"
            "hips_tile_format = fits\nhips_frame = equatorial\ndataproduct_type = image\n"
            "obs_title = Synthetic sky (test's own)\nem_min = 6.0e-7\nem_max = 7.0e-7\n"
            "t_min = 50000.25\nt_max = 58000\n"
            % (ORDER, WIDTH))

# The server, logging every request's path.
log = []
log_lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=WORK, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock:
            log.append(self.path)
        super().do_GET()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
PORT = server.server_address[1]
closed = socket.socket()
closed.bind(("127.0.0.1", 0))
REFUSED = closed.getsockname()[1]
closed.close()

CONFIG = os.path.join(WORK, "config")
os.makedirs(os.path.join(CONFIG, "veskavue"))
with open(os.path.join(CONFIG, "veskavue", "surveys.conf"), "w") as f:
    f.write("[tree-folder]\ntitle = Tree folder\nhips = %s\n\n" % TREE)
    f.write("[tree-http]\ntitle = Tree over HTTP\nhips = http://127.0.0.1:%d/tree\n\n" % PORT)
    f.write("[tree-mirror]\ntitle = Tree behind a refused one\nhips = http://127.0.0.1:%d/tree\n"
            "mirror = http://127.0.0.1:%d/tree\n" % (REFUSED, PORT))
ENV = dict(os.environ, XDG_CONFIG_HOME=CONFIG, XDG_CACHE_HOME=os.path.join(WORK, "cache"))


def extract(survey, ra, dec, w, h, s, out):
    args = [CLI, "extract", "--survey", survey, "--ra", "%.10f" % (ra / 15),
            "--dec", "%.10f" % dec, "--width", str(w), "--height", str(h),
            "--subsample", str(s), out]
    return subprocess.run(args, env=ENV, capture_output=True, text=True)


def expected_tiles(wcs, n1, n2, order):
    """The tiles of the cells astropy-healpix interpolates between."""
    y, x = np.mgrid[0:n2, 0:n1]
    world = wcs.pixel_to_world(x.ravel(), y.ravel())
    cells, weights = HEALPix(nside=2 ** (order + BITS), order="nested").bilinear_interpolation_weights(
        world.ra, world.dec)
    return set((cells[weights > 0] >> (2 * BITS)).tolist())


def measure(data, wcs, star_ra, star_dec, scale):
    """Centroid offset [pixel] from astropy's place and flux ratio of a star."""
    x0, y0 = wcs.world_to_pixel(SkyCoord(star_ra * u.rad, star_dec * u.rad))
    half = int(np.ceil(4 * SIGMA / scale))
    xs = np.arange(int(round(float(x0))) - half, int(round(float(x0))) + half + 1)
    ys = np.arange(int(round(float(y0))) - half, int(round(float(y0))) + half + 1)
    if xs[0] < 0 or ys[0] < 0 or xs[-1] >= data.shape[1] or ys[-1] >= data.shape[0]:
        return None
    cut = data[ys[0]:ys[-1] + 1, xs[0]:xs[-1] + 1] - BACKGROUND
    gx, gy = np.meshgrid(xs, ys)
    # The pixels' solid angles: a TAN pixel shrinks as cos^3 of its distance
    # from the tangent point.
    world = wcs.pixel_to_world(gx, gy)
    centre = wcs.pixel_to_world(wcs.wcs.crpix[0] - 1, wcs.wcs.crpix[1] - 1)
    area = scale**2 * np.cos(world.separation(centre).rad) ** 3
    flux = float((cut * area).sum() / OMEGA)
    total = cut.sum()
    return (float((cut * gx).sum() / total - x0), float((cut * gy).sum() / total - y0), flux)


OUT = os.path.join(WORK, "out")
os.makedirs(OUT)
worst_centroid, worst_flux = 0.0, 0.0
for name, ra, dec, w, h, s, stars in FIELDS:
    start = len(log)
    http_out = os.path.join(OUT, name + "-http.fits")
    r = extract("tree-http", ra, dec, w, h, s, http_out)
    check(r.returncode == 0 and r.stderr == "", "%s over HTTP: %d %s" % (name, r.returncode, r.stderr))
    if r.returncode != 0:
        continue
    asked = log[start:]
    with fits.open(http_out) as f:
        header, data = f[0].header, f[0].data.astype(float)
    wcs = WCS(header)
    order = ORDER - int(np.floor(np.log2(s)))
    scale = s * NATIVE
    n1, n2 = round(np.radians(w / 60) / scale), round(np.radians(h / 60) / scale)
    check(header["HIPSORD"] == order, "%s: order %d, not %d" % (name, header["HIPSORD"], order))
    # What the survey says of itself, for the charts' title block.
    check(header.get("SURVEY") == "Synthetic sky (test's own)",
          "%s: SURVEY %r" % (name, header.get("SURVEY")))
    check(abs(header.get("WAVELMIN", 0) - 600) < 1e-9 and abs(header.get("WAVELMAX", 0) - 700) < 1e-9,
          "%s: WAVELMIN/MAX %r %r [nm]" % (name, header.get("WAVELMIN"), header.get("WAVELMAX")))
    # The time range of its observations as the standard's MJD-BEG and
    # MJD-END, as astropy's WCS reads them.
    check(header.get("MJD-BEG") == 50000.25 and header.get("MJD-END") == 58000,
          "%s: MJD-BEG/END %r %r" % (name, header.get("MJD-BEG"), header.get("MJD-END")))
    check(wcs.wcs.mjdbeg == 50000.25 and wcs.wcs.mjdend == 58000,
          "%s: astropy's WCS reads MJD-BEG/END as %r %r" % (name, wcs.wcs.mjdbeg, wcs.wcs.mjdend))
    check(data.shape == (n2, n1), "%s: %s pixels, not %s" % (name, data.shape, (n2, n1)))
    check(not np.isnan(data).any(), "%s: blank pixels" % name)
    # Tiles: exactly those the field's interpolation touches, each once.
    tiles = [p for p in asked if p.startswith("/tree/Norder")]
    want = {"/tree/Norder%d/Dir%d/Npix%d.fits" % (order, t // 10000 * 10000, t)
            for t in expected_tiles(wcs, n1, n2, order)}
    check(sorted(tiles) == sorted(want),
          "%s: asked for %s, the field touches %s" % (name, sorted(tiles), sorted(want)))
    if name == "tile-edges":
        check(len(want) > 1, "%s: one tile only" % name)
    if name == "base-pixels":
        bases = {int(p.split("Npix")[1].split(".")[0]) >> (2 * order) for p in want}
        check(len(bases) > 1, "%s: one base pixel only (%s)" % (name, bases))
    # Stars where astropy places them, with their fluxes.
    for sname, sra, sdec, flux in STARS:
        if sname != name:
            continue
        m = measure(data, wcs, sra, sdec, scale)
        check(m is not None, "%s: a star off the field" % name)
        if m is None:
            continue
        dx, dy, measured = m
        worst_centroid = max(worst_centroid, abs(dx), abs(dy))
        worst_flux = max(worst_flux, abs(measured / flux - 1))
        check(abs(dx) < 0.1 and abs(dy) < 0.1, "%s: centroid off by %.3f, %.3f px" % (name, dx, dy))
        check(abs(measured / flux - 1) < 0.01, "%s: flux %.1f of %.1f" % (name, measured, flux))
    # The same request again is answered from the cache.
    again = len(log)
    r = extract("tree-http", ra, dec, w, h, s, os.path.join(OUT, name + "-again.fits"))
    check(r.returncode == 0 and len(log) == again,
          "%s again: %d, asked %s" % (name, r.returncode, log[again:]))
    # The folder gives the same picture.
    folder_out = os.path.join(OUT, name + "-folder.fits")
    r = extract("tree-folder", ra, dec, w, h, s, folder_out)
    check(r.returncode == 0, "%s from the folder: %s" % (name, r.stderr))
    if r.returncode == 0:
        with open(folder_out, "rb") as a, open(http_out, "rb") as b:
            check(a.read() == b.read(), "%s: the folder's cut-out differs" % name)

r = extract("tree-folder", NO_DATA[0], NO_DATA[1], 60, 60, 1, os.path.join(OUT, "none.fits"))
check(r.returncode == 3 and r.stderr == "Error: 3: the survey has no data here\n",
      "no data: %d %r" % (r.returncode, r.stderr))
check(not os.path.exists(os.path.join(OUT, "none.fits")), "no data: a file was written")

shutil.rmtree(os.path.join(WORK, "cache"), ignore_errors=True)
name, ra, dec, w, h, s, _ = FIELDS[0]
r = extract("tree-mirror", ra, dec, w, h, s, os.path.join(OUT, "mirror.fits"))
check(r.returncode == 0 and r.stderr == "", "mirror: %d %s" % (r.returncode, r.stderr))

# The same sky as JPEG tiles (grey, rows from the top, as HiPS JPEG tiles
# are), made with ImageMagick from PGM pictures, around the first field: read
# as grey luminance, the cut-out is the FITS one's picture within the JPEG
# coding's error, the stars where they were.
JPEG_TREE = os.path.join(WORK, "jpeg-tree")
GAIN, OFFSET = 0.5, 20.0
name, ra, dec, w, h, s, _ = FIELDS[0]
tiles = HEALPix(nside=2**ORDER, order="nested")
pixels = HEALPix(nside=2 ** (ORDER + BITS), order="nested")
reach = np.hypot(w, h) / 120 + 2 * np.degrees(np.sqrt(np.pi / 3) / 2**ORDER)
for tile in tiles.cone_search_lonlat(ra * u.deg, dec * u.deg, reach * u.deg).tolist():
    lon, lat = pixels.healpix_to_lonlat(tile * 4**BITS + CELLS)
    grey = np.clip(np.round((sky(lon.rad, lat.rad) - BACKGROUND) * GAIN + OFFSET), 0, 255)
    folder = os.path.join(JPEG_TREE, "Norder%d" % ORDER, "Dir%d" % (tile // 10000 * 10000))
    os.makedirs(folder, exist_ok=True)
    pgm = os.path.join(folder, "Npix%d.pgm" % tile)
    with open(pgm, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (WIDTH, WIDTH) + grey[::-1].astype(np.uint8).tobytes())
    subprocess.run(["convert", pgm, "-quality", "98", pgm[:-4] + ".jpg"], check=True)
    os.remove(pgm)
with open(os.path.join(JPEG_TREE, "properties"), "w") as f:
    f.write("hips_order = %d\nhips_tile_width = %d\nhips_tile_format = jpeg\n"
            "hips_frame = equatorial\n" % (ORDER, WIDTH))
with open(os.path.join(CONFIG, "veskavue", "surveys.conf"), "a") as f:
    f.write("\n[jpeg-tree]\ntitle = JPEG tiles\nhips = %s\n" % JPEG_TREE)
jpeg_cut = os.path.join(OUT, "jpeg.fits")
r = extract("jpeg-tree", ra, dec, w, h, s, jpeg_cut)
check(r.returncode == 0, "JPEG tree: %d %s" % (r.returncode, r.stderr))
if r.returncode == 0:
    with fits.open(jpeg_cut) as f, fits.open(os.path.join(OUT, name + "-http.fits")) as g:
        grey, want = f[0].data.astype(float), (g[0].data - BACKGROUND) * GAIN + OFFSET
        wcs = WCS(f[0].header)
    error = float(np.abs(grey - want).mean())
    print("JPEG tree: mean difference %.3f grey levels" % error)
    check(error < 0.2, "JPEG tree: the picture differs by %.2f levels on average" % error)
    for sname, sra, sdec, flux in STARS:
        if sname != name:
            continue
        x0, y0 = wcs.world_to_pixel(SkyCoord(sra * u.rad, sdec * u.rad))
        half = int(np.ceil(4 * SIGMA / (s * NATIVE)))
        xs = np.arange(int(round(float(x0))) - half, int(round(float(x0))) + half + 1)
        ys = np.arange(int(round(float(y0))) - half, int(round(float(y0))) + half + 1)
        cut = grey[ys[0]:ys[-1] + 1, xs[0]:xs[-1] + 1] - OFFSET
        mx, my = np.meshgrid(xs, ys)
        dx, dy = (cut * mx).sum() / cut.sum() - x0, (cut * my).sum() / cut.sum() - y0
        check(abs(dx) < 0.1 and abs(dy) < 0.1, "JPEG tree: a star off by %.3f, %.3f px" % (dx, dy))

# A tree that HipsGen made of an image with stars at known pixels.
HIPSGEN_JAR = "/usr/share/java/aladin.jar"
GEN_IN, GEN_OUT = os.path.join(WORK, "hipsgen-in"), os.path.join(WORK, "hipsgen-tree")
os.makedirs(GEN_IN)
n, sigma = 400, 3.0
gen_wcs = WCS(naxis=2)
gen_wcs.wcs.ctype = ["RA---TAN", "DEC--TAN"]
gen_wcs.wcs.crval = [150.0, 30.0]
gen_wcs.wcs.crpix = [200.5, 200.5]
gen_wcs.wcs.cdelt = [-2 / 3600, 2 / 3600]
gy, gx = np.mgrid[0:n, 0:n]
image = np.full((n, n), BACKGROUND)
gen_stars = [(200.0, 200.0, 5e4), (120.3, 290.6, 3e4), (300.7, 100.2, 4e4)]
for sx, sy, f in gen_stars:
    image += f / (2 * np.pi * sigma**2) * np.exp(-((gx - sx) ** 2 + (gy - sy) ** 2) / (2 * sigma**2))
fits.PrimaryHDU(image.astype(">f4"), header=gen_wcs.to_header()).writeto(
    os.path.join(GEN_IN, "stars.fits"))
gen = subprocess.run(["java", "-Xmx512m", "-cp", HIPSGEN_JAR, "cds.allsky.HipsGen",
                      "in=" + GEN_IN, "out=" + GEN_OUT, "id=test/P/stars",
                      "creator_did=ivo://test/P/stars"], capture_output=True, text=True)
check(gen.returncode == 0 and os.path.exists(os.path.join(GEN_OUT, "properties")),
      "HipsGen: %d %s" % (gen.returncode, gen.stderr[-500:]))
with open(os.path.join(CONFIG, "veskavue", "surveys.conf"), "a") as f:
    f.write("\n[hipsgen]\ntitle = HipsGen's tree\nhips = %s\n" % GEN_OUT)
gen_cut = os.path.join(OUT, "hipsgen.fits")
r = extract("hipsgen", 150.0, 30.0, 12, 12, 1, gen_cut)
check(r.returncode == 0, "HipsGen's tree: %d %s" % (r.returncode, r.stderr))
if r.returncode == 0:
    with fits.open(gen_cut) as f:
        data, wcs = f[0].data.astype(float), WCS(f[0].header)
    for sx, sy, flux in gen_stars:
        place = gen_wcs.pixel_to_world(sx, sy)
        x0, y0 = wcs.world_to_pixel(place)
        half = 12
        xs = np.arange(int(round(float(x0))) - half, int(round(float(x0))) + half + 1)
        ys = np.arange(int(round(float(y0))) - half, int(round(float(y0))) + half + 1)
        cut = data[ys[0]:ys[-1] + 1, xs[0]:xs[-1] + 1] - BACKGROUND
        mx, my = np.meshgrid(xs, ys)
        dx, dy = (cut * mx).sum() / cut.sum() - x0, (cut * my).sum() / cut.sum() - y0
        print("HipsGen star at %.1f, %.1f: off by %.3f, %.3f px" % (sx, sy, dx, dy))
        check(abs(dx) < 0.1 and abs(dy) < 0.1,
              "HipsGen's star at %.1f, %.1f: off by %.3f, %.3f px" % (sx, sy, dx, dy))

# An ESO finder chart of a cut-out over HTTP: the title block names what the
# tree's properties say (its title, with a quote inside, on both lines that
# name the survey, its wavelength range, and the time range of its
# observations, t_min and t_max as Julian epochs) and no band, which a HiPS
# tree does not state; the JPEG of the same chart is under ESO's 1,000,000 bytes.
CHARTS = os.path.join(WORK, "charts")
os.makedirs(CHARTS)
chart_list = os.path.join(WORK, "hips-targets.csv")
name, ra, dec, w, h, s, _ = FIELDS[0]
with open(chart_list, "w") as f:
    f.write("position,fov\n%.5f %+.5f,60x60@37\n" % (ra, dec))
r = subprocess.run([CLI, "chart", "--eso", "--run-id", "110.2345.001", "--pi", "A. Observer",
                    "--list", chart_list, "--out-dir", CHARTS, "--width", "300", "--height", "240",
                    "--format", "pdf,jpg", "--survey", "tree-http"],
                   env=ENV, capture_output=True, text=True)
check(r.returncode == 0 and "1 of 1 charts made" in r.stdout,
      "ESO chart of the tree: %d %s %s" % (r.returncode, r.stdout, r.stderr))
stem = os.path.join(CHARTS, "1-%.5f_%+.5f" % (ra, dec))
if r.returncode == 0:
    text = " ".join(subprocess.run(["pdftotext", "-enc", "UTF-8", stem + ".pdf", "-"],
                                   capture_output=True, text=True, check=True).stdout.split())
    for item in ["Run 110.2345.001", "PI A. Observer", "Target %.5f %+.5f" % (ra, dec),
                 "Survey Synthetic sky (test's own) Plate unknown",
                 "Survey Synthetic sky (test's own) Band not stated",
                 "Wavelength 600\u2013700 nm", "Plate epoch 1995.77\u20132017.67",
                 "FoV 60\u2032 \u00d7 60\u2032 PA 37\u00b0", " N ", " E "]:
        check(item in text, "ESO chart of the tree: no %r in %r" % (item, text))
    check("Survey unknown" not in text,
          "ESO chart of the tree: a survey unknown in %r" % text)
    size = os.path.getsize(stem + ".jpg")
    check(1000 < size <= 1000000, "ESO chart of the tree: the JPEG has %d bytes" % size)

server.shutdown()
print("worst centroid %.4f px, worst flux %.4f %%" % (worst_centroid, 100 * worst_flux))
sys.exit(1 if failures else 0)
