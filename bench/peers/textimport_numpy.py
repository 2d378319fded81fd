#!/usr/bin/env python3
"""Peer of bench_textfilecurveimporter: a measurement text table read with numpy.loadtxt.

Usage: textimport_numpy.py ITERATIONS SPEC.json
SPEC.json holds "path" (a comma-separated table: frequency, real and imaginary part per line) and "out" (where the
spectrum goes). Each iteration reads the file with numpy.loadtxt and makes the single-precision complex spectrum of
the second and third column, as the importer does. "us" is the microseconds of one read, the best of five runs of
ITERATIONS; the last spectrum is written to "out" as little-endian complex64, so that the caller can compare.
"""
import json
import sys
import time

import numpy as np


def read(path):
    table = np.loadtxt(path, delimiter=",")
    spectrum = np.empty(len(table), dtype=np.complex64)
    spectrum.real = table[:, 1]
    spectrum.imag = table[:, 2]
    return spectrum


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        spec = json.load(f)
    best = float("inf")
    spectrum = None
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(iterations):
            spectrum = read(spec["path"])
        best = min(best, (time.perf_counter() - start) / iterations)
    spectrum.astype("<c8").tofile(spec["out"])
    json.dump({"us": best * 1e6}, sys.stdout)


if __name__ == "__main__":
    main()
