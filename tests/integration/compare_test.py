#!/usr/bin/python3
"""veskavue-cli compare on a synthetic pair of epochs made here.

Epoch A: a TAN header of 1"/px with 30 stars (Gaussian, 1.8" sigma), sky and
noise. Epoch B: the same sky rotated by 90 degrees at 1.3"/px with another sky
level, gain and noise; one star moved by a known proper motion (8" east,
3" north), one four times brighter. After `compare A B OUT`:
  - b.fits is B on A's grid: every unmoved star's centroid lies within 0.05 px
    of its centroid in a.fits;
  - difference.fits: its strongest dipole (a local maximum and a nearby local
    minimum, by the weaker of the two) is the moved star, positive at its new
    place and negative at its old; its strongest positive source is the
    brightened star. Both are found by looking, not by their known places.
  - --animation writes blink.png, an animated PNG of two frames of A's size
    shown 500 ms each, as Pillow reads it.
  - one field asked of two online surveys (a loopback HTTP server serving two
    cut-outs of the demo survey, the second dated 40 years on with a star
    added, each a survey of surveys.conf): a.fits, b.fits and difference.fits
    as compare makes them of the two files, each epoch with its DATE-OBS; a
    survey that cannot be reached ends with the library's error and leaves no
    difference.fits.
Usage: compare_test.py CLI WORKDIR DEMO_SURVEY_DIR
"""
import functools
import http.server
import math
import os
import socket
import subprocess
import threading
import sys
import warnings

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, FITSFixedWarning
from PIL import Image
from scipy import ndimage

CLI, WORK, DEMO = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(WORK, exist_ok=True)
warnings.simplefilter("ignore", FITSFixedWarning)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tan_header(size, scale, angle):
    """A TAN header about (150, 30) deg, scale ["/px], rotated by angle [deg]."""
    h = fits.Header()
    h["NAXIS"], h["NAXIS1"], h["NAXIS2"] = 2, size, size
    h["CTYPE1"], h["CTYPE2"] = "RA---TAN", "DEC--TAN"
    h["CRVAL1"], h["CRVAL2"] = 150.0, 30.0
    h["CRPIX1"] = h["CRPIX2"] = (size + 1) / 2
    a, s = math.radians(angle), scale / 3600
    h["CD1_1"], h["CD1_2"] = -s * math.cos(a), s * math.sin(a)
    h["CD2_1"], h["CD2_2"] = s * math.sin(a), s * math.cos(a)
    return h


def sky_image(header, stars, sigma=1.8):
    """Surface brightness of the stars (ra, dec [deg], peak) at every pixel."""
    w = WCS(header)
    n = header["NAXIS1"]
    y, x = np.mgrid[0:n, 0:n]
    ra, dec = w.all_pix2world(x, y, 0)
    v = np.zeros(ra.shape)
    for sra, sdec, peak in stars:
        dx = (ra - sra) * math.cos(math.radians(sdec)) * 3600
        dy = (dec - sdec) * 3600
        v += peak * np.exp(-0.5 * (dx * dx + dy * dy) / sigma ** 2)
    return v


rng = np.random.default_rng(2029)
ha, hb = tan_header(300, 1.0, 0.0), tan_header(260, 1.3, 90.0)
wa = WCS(ha)
places = []
while len(places) < 30:
    p = rng.uniform(30, 270, 2)
    if all(np.hypot(*(p - q)) > 20 for q in places):
        places.append(p)
places = np.array(places)
radec = wa.all_pix2world(places, 0)
peaks = rng.uniform(250, 1000, len(places))  # A's noise is 1
MOVED, BRIGHT = 0, 1
peaks[MOVED], peaks[BRIGHT] = 1500, 750
stars_a = [(r, d, p) for (r, d), p in zip(radec, peaks)]
stars_b = list(stars_a)
r, d, p = stars_b[MOVED]
moved_radec = (r + 8 / 3600 / math.cos(math.radians(d)), d + 3 / 3600)
stars_b[MOVED] = (*moved_radec, p)
r, d, p = stars_b[BRIGHT]
stars_b[BRIGHT] = (r, d, 4 * p)

a = 1000 + sky_image(ha, stars_a) + rng.normal(0, 1, (300, 300))
b = 400 + 0.8 * sky_image(hb, stars_b) + rng.normal(0, 0.8, (260, 260))
fits.PrimaryHDU(a.astype(np.float32), ha).writeto(os.path.join(WORK, "a-in.fits"), overwrite=True)
fits.PrimaryHDU(b.astype(np.float32), hb).writeto(os.path.join(WORK, "b-in.fits"), overwrite=True)

r = subprocess.run([CLI, "compare", "--animation", "a-in.fits", "b-in.fits", "out"], cwd=WORK,
                   capture_output=True, text=True, timeout=120)
check(r.returncode == 0, f"compare: exit {r.returncode} {r.stderr.strip()}")
if r.returncode != 0:
    sys.exit(1)
out = os.path.join(WORK, "out")
a_on, b_on = (fits.getdata(os.path.join(out, n)).astype(np.float64) for n in ("a.fits", "b.fits"))
diff = fits.getdata(os.path.join(out, "difference.fits")).astype(np.float64)
check(a_on.shape == b_on.shape == diff.shape == (300, 300), "outputs on A's grid")


def centroid(img, p, radius=8, width=2.0):
    """Gaussian-windowed centroid, iterated (unbiased for a symmetric star)."""
    sky = np.nanmedian(img)
    c = np.array(p, dtype=float)
    x0, y0 = int(round(p[0])), int(round(p[1]))
    cut = img[y0 - radius:y0 + radius + 1, x0 - radius:x0 + radius + 1] - sky
    yy, xx = np.mgrid[y0 - radius:y0 + radius + 1, x0 - radius:x0 + radius + 1]
    for _ in range(30):
        w = cut * np.exp(-0.5 * ((xx - c[0]) ** 2 + (yy - c[1]) ** 2) / width ** 2)
        c = np.array([(w * xx).sum() / w.sum(), (w * yy).sum() / w.sum()])
    return c


worst = 0.0
for k, p in enumerate(places):
    if k in (MOVED,):
        continue
    ca, cb = centroid(a_on, p), centroid(b_on, p)
    worst = max(worst, float(np.hypot(*(ca - cb))))
print(f"unmoved stars: worst centroid offset {worst:.4f} px")
check(worst < 0.05, f"an unmoved star moved {worst:.4f} px after align")

# Local extrema of the difference, in noise units.
finite = np.nan_to_num(diff, nan=0.0)
maxima = np.argwhere((finite == ndimage.maximum_filter(finite, 5)) & (finite > 10))
minima = np.argwhere((finite == ndimage.minimum_filter(finite, 5)) & (finite < -10))
best, pair = 0.0, None
for ymax, xmax in maxima:
    for ymin, xmin in minima:
        if math.hypot(xmax - xmin, ymax - ymin) < 15:
            score = min(finite[ymax, xmax], -finite[ymin, xmin])
            if score > best:
                best, pair = score, ((xmax, ymax), (xmin, ymin))
new_place = wa.all_world2pix([moved_radec], 0)[0]
old_place = places[MOVED]
check(pair is not None, "no dipole in the difference")
if pair:
    print(f"strongest dipole {best:.0f}: + at {pair[0]}, - at {pair[1]}")
    check(math.hypot(*(np.array(pair[0]) - new_place)) < 1.5
          and math.hypot(*(np.array(pair[1]) - old_place)) < 1.5,
          f"strongest dipole at {pair}, not the moved star ({new_place}, {old_place})")
ymax, xmax = np.unravel_index(np.argmax(finite), finite.shape)
print(f"strongest positive source {finite[ymax, xmax]:.0f} at ({xmax}, {ymax})")
check(math.hypot(xmax - places[BRIGHT][0], ymax - places[BRIGHT][1]) < 1.5,
      f"strongest positive source at ({xmax}, {ymax}), not the brightened star {places[BRIGHT]}")

with Image.open(os.path.join(out, "blink.png")) as im:
    check(getattr(im, "n_frames", 1) == 2, f"blink.png has {getattr(im, 'n_frames', 1)} frames")
    frames = []
    for k in range(getattr(im, "n_frames", 1)):
        im.seek(k)
        check(im.info.get("duration") == 500, f"frame {k} shown {im.info.get('duration')} ms")
        frames.append(np.asarray(im.convert("L"), dtype=np.int16))
    check(all(f.shape == (300, 300) for f in frames), "blink frames of A's size")
    if len(frames) == 2:
        check(np.abs(frames[0] - frames[1]).max() > 100, "the two frames are the same picture")
        # FITS row 1 at the bottom: the moved star's old place bright in frame 0.
        x, y = (int(round(v)) for v in old_place)
        check(frames[0][299 - y, x] > 200, "frame 0 is not epoch A, upright")

# One field from two online surveys: cut-outs of the demo survey served.
field = ["--ra", "0:42.7", "--dec", "+41:16", "--width", "8", "--height", "8"]
r = subprocess.run([CLI, "extract", *field, "--data", DEMO, "a-dss.fits"], cwd=WORK,
                   capture_output=True, text=True, timeout=120)
check(r.returncode == 0, f"extract from the demo survey: exit {r.returncode} {r.stderr.strip()}")
with fits.open(os.path.join(WORK, "a-dss.fits")) as hdul:
    header, data = hdul[0].header.copy(), hdul[0].data.astype(np.float64)
header["DATE-OBS"] = "1953-03-12"
fits.PrimaryHDU(data.astype(np.int16), header).writeto(os.path.join(WORK, "a-dss.fits"),
                                                       overwrite=True)
header["DATE-OBS"] = "1993-03-12"
yy, xx = np.mgrid[0:data.shape[0], 0:data.shape[1]]
data += 3000 * np.exp(-((xx - 40) ** 2 + (yy - 50) ** 2) / 8.0)
fits.PrimaryHDU(np.clip(data, -32768, 32767).astype(np.int16), header).writeto(
    os.path.join(WORK, "b-dss.fits"), overwrite=True)
r = subprocess.run([CLI, "compare", "a-dss.fits", "b-dss.fits", "files"], cwd=WORK,
                   capture_output=True, text=True, timeout=120)
check(r.returncode == 0, f"compare of the cut-outs: exit {r.returncode} {r.stderr.strip()}")

server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0),
    functools.partial(http.server.SimpleHTTPRequestHandler, directory=WORK))
server.RequestHandlerClass.log_message = lambda *args: None
threading.Thread(target=server.serve_forever, daemon=True).start()
closed = socket.socket()
closed.bind(("127.0.0.1", 0))
refused = closed.getsockname()[1]
closed.close()
config = os.path.join(WORK, "config")
os.makedirs(os.path.join(config, "veskavue"), exist_ok=True)
with open(os.path.join(config, "veskavue", "surveys.conf"), "w") as f:
    for name, port, file in (("epoch-a", server.server_address[1], "a-dss.fits"),
                             ("epoch-b", server.server_address[1], "b-dss.fits"),
                             ("gone", refused, "b-dss.fits")):
        f.write(f"[{name}]\ntitle = {name}\nurl = http://127.0.0.1:{port}/{file}"
                "?ra={ra_deg}&dec={dec_deg}&w={width_arcmin}&h={height_arcmin}\ntimeout = 20\n\n")
env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(WORK, "cache"))


def compare_surveys(b_survey, folder):
    return subprocess.run([CLI, "compare", "--survey-a", "epoch-a", "--survey-b", b_survey,
                           *field, folder],
                          cwd=WORK, env=env, capture_output=True, text=True, timeout=120)


r = compare_surveys("epoch-b", "surveys")
check(r.returncode == 0, f"compare from surveys: exit {r.returncode} {r.stderr.strip()}")
if r.returncode == 0:
    for name, date in (("a.fits", "1953-03-12"), ("b.fits", "1993-03-12"),
                       ("difference.fits", None)):
        with fits.open(os.path.join(WORK, "surveys", name)) as got, \
                fits.open(os.path.join(WORK, "files", name)) as made:
            check(got[0].header.get("DATE-OBS") == date,
                  f"{name} from the surveys dated {got[0].header.get('DATE-OBS')}, not {date}")
            check(np.array_equal(got[0].data, made[0].data, equal_nan=True),
                  f"{name} from the surveys differs from {name} of the files")
r = compare_surveys("gone", "gone")
check(r.returncode != 0 and r.stderr.startswith("Error: "),
      f"an unreachable survey: exit {r.returncode} {r.stderr.strip()}")
check(not os.path.exists(os.path.join(WORK, "gone", "difference.fits")),
      "difference.fits written without B")
server.shutdown()

print("compare:", "FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
