"""The zscale limits of the display scales against astropy's ZScaleInterval.

Both are given the same sample (astropy's own sampling takes every n-th pixel,
the viewer spreads rows and columns; the algorithms are compared on one
sample): noise with stars, a gradient, heavy outliers, few distinct values,
samples too small or too flat for the fit. Where no value is rejected beside
the outliers themselves the limits must agree to 1e-9 of the sample's range.
Where rejected values are grown (stars, a long tail), the two differ in
convention and agree to 5 % of the limits' span: the viewer grows each
rejected value by 1 % of the sample on both sides, rounded, and takes the
residuals' sample standard deviation (IRAF's zscale); astropy dilates the
whole mask by a box of 1 % (floored) each round, takes the population
deviation, and lays its limits one slope step further out.
"""
import subprocess
import sys

import numpy as np
from astropy.visualization import ZScaleInterval

helper = sys.argv[1]
rng = np.random.default_rng(2027)


def samples():
    noise = rng.normal(1000, 50, 1000)
    yield "noise", noise, 1e-9
    stars = noise.copy()
    stars[rng.integers(0, 1000, 60)] += rng.uniform(1e3, 3e4, 60)
    yield "noise and stars", stars, 0.05
    yield "gradient", np.linspace(0, 500, 997) + rng.normal(0, 5, 997), 1e-9
    yield "few levels", rng.integers(0, 4, 1000).astype(float), 1e-9
    yield "half outliers", np.concatenate([rng.normal(0, 1, 500), rng.normal(1e6, 1, 500)]), 1e-9
    yield "exponential", rng.exponential(100, 1200), 0.05
    yield "too small for the fit", np.array([3.0, 1.0, 2.0, 10.0]), 1e-9
    yield "flat", np.full(800, 7.25), 1e-9


failures = []
for name, values, tolerance in samples():
    r = subprocess.run([helper], input=" ".join(repr(float(v)) for v in values),
                       capture_output=True, text=True, check=True)
    low, high = (float(x) for x in r.stdout.split())
    a_low, a_high = ZScaleInterval(n_samples=len(values)).get_limits(values)
    # Of the limits' span where they differ in convention, else of the
    # sample's range (and of the values themselves for a flat sample).
    span = abs(a_high - a_low) if tolerance > 1e-9 else float(np.ptp(values))
    if span == 0:
        span = max(abs(float(np.median(values))), 1e-300)
    ok = abs(low - a_low) <= tolerance * span and abs(high - a_high) <= tolerance * span
    print(f"{'ok' if ok else 'FAIL'} {name}: {low!r} {high!r} / astropy {a_low!r} {a_high!r}")
    if not ok:
        failures.append(name)
sys.exit(1 if failures else 0)
