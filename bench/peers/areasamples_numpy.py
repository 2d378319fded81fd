#!/usr/bin/env python3
"""Peer of bench_listenerareas: the listener sample grid of a rectangular audience area, with numpy.

Usage: areasamples_numpy.py ITERATIONS INPUT_JSON
INPUT_JSON holds the front-edge centre x, y, its height z0, the direction phi in degrees, the length L, the width W,
the rise dz and the density. One run builds the cell centres of ceil(W d) x ceil(L d) cells with numpy.meshgrid and
their heights, as single-precision (x, y, z) points. Prints the CPU microseconds of one run ("us"), the number of
points and the first point, the best of five runs of ITERATIONS.
"""
import json
import sys

import numpy as np
from presetxml_etree import per_call_us


def samples(x, y, z0, phi, length, width, dz, d):
    s, c = np.sin(np.radians(phi)), np.cos(np.radians(phi))
    p0 = np.array([x + width / 2 * s, y - width / 2 * c])
    p1 = np.array([x - width / 2 * s, y + width / 2 * c])
    p2 = np.array([x + length * c - width / 2 * s, y + length * s + width / 2 * c])
    n = int(np.ceil(np.linalg.norm(p0 - p1) * d))
    m = int(np.ceil(np.linalg.norm(p2 - p1) * d))
    v, u = np.meshgrid((np.arange(n) + 0.5) / n, (np.arange(m) + 0.5) / m, indexing="ij")
    points = np.empty((n, m, 3), dtype=np.float32)
    points[..., 0] = p1[0] + v * (p0[0] - p1[0]) + u * (p2[0] - p1[0])
    points[..., 1] = p1[1] + v * (p0[1] - p1[1]) + u * (p2[1] - p1[1])
    points[..., 2] = z0 + u * dz
    return points.reshape(-1, 3)


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        p = json.load(f)
    args = [float(p[k]) for k in ("x", "y", "z0", "phi", "length", "width", "dz", "density")]
    points = samples(*args)
    us = per_call_us(lambda: samples(*args), iterations)
    json.dump({"us": us, "count": int(points.shape[0]), "first": [float(v) for v in points[0]]}, sys.stdout)


if __name__ == "__main__":
    main()
