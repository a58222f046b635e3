"""The zoomed-out picture shown against a numpy box filter of the rendered one.

box_filter_check.py PICTURE.pgm SHOWN.pgm
Each shown pixel must be the mean of the picture pixels its box covers
(columns floor(i W / w) .. floor((i + 1) W / w) - 1, rows alike), within one
grey level where rounding decides. Prints the largest difference and how far
plain decimation would be; exits 1 on a mismatch.
"""
import sys

import numpy as np


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    # "P5\nW H\n255\n": three line feeds, then the pixels (any byte values).
    end = 0
    for _ in range(3):
        end = data.index(b"\n", end) + 1
    magic, width, height, top = data[:end].split()
    assert magic == b"P5" and top == b"255", path
    width, height = int(width), int(height)
    pixels = np.frombuffer(data[end : end + width * height], dtype=np.uint8)
    return pixels.reshape(height, width).astype(np.float64)


def box_filter(picture, width, height):
    rows_at = (np.arange(height + 1) * picture.shape[0]) // height
    cols_at = (np.arange(width + 1) * picture.shape[1]) // width
    # Sums over each box from the summed-area table.
    table = np.zeros((picture.shape[0] + 1, picture.shape[1] + 1))
    table[1:, 1:] = picture.cumsum(0).cumsum(1)
    r0, r1 = rows_at[:-1, None], rows_at[1:, None]
    c0, c1 = cols_at[None, :-1], cols_at[None, 1:]
    sums = table[r1, c1] - table[r0, c1] - table[r1, c0] + table[r0, c0]
    return sums / ((r1 - r0) * (c1 - c0))


def main():
    picture, shown = read_pgm(sys.argv[1]), read_pgm(sys.argv[2])
    height, width = shown.shape
    expected = np.round(box_filter(picture, width, height))
    worst = np.abs(shown - expected).max()
    rows = ((2 * np.arange(height) + 1) * picture.shape[0]) // (2 * height)
    cols = ((2 * np.arange(width) + 1) * picture.shape[1]) // (2 * width)
    decimated = np.abs(picture[np.ix_(rows, cols)] - expected).max()
    print(f"box filter: largest difference {worst:g}; decimation would be {decimated:g} off")
    return 0 if worst <= 1 else 1


if __name__ == "__main__":
    sys.exit(main())
