#!/usr/bin/env python3
"""Peer of bench_eqgui: the summed magnitude response in dB of second-order sections, with scipy.

Usage: eqcurve.py ITERATIONS SECTIONS.json
The file holds {"fs": rate, "frequencies": [Hz...], "sections": [[b0, b1, b2, a0, a1, a2], ...]}. Each section's
response is evaluated with scipy.signal.freqz at the given frequencies and 20 log10 |H| is summed over the sections.
Prints one JSON object: "us", the microseconds of one such curve (best of five runs of ITERATIONS), and "db", the
curve, so that the caller can check that both computed the same thing.
"""
import json
import sys
import time

import numpy as np
from scipy import signal


def curve(sections, frequencies, fs):
    db = np.zeros(len(frequencies))
    for s in sections:
        _, h = signal.freqz(s[:3], s[3:], worN=frequencies, fs=fs)
        db += 20.0 * np.log10(np.abs(h))
    return db


def main(curve=curve):
    """Times curve(sections, frequencies, fs) on the file named by the arguments and prints the result."""
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        data = json.load(f)
    sections = np.asarray(data["sections"], dtype=float)
    frequencies = np.asarray(data["frequencies"], dtype=float)
    fs = float(data["fs"])
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(iterations):
            db = curve(sections, frequencies, fs)
        best = min(best, (time.perf_counter() - start) / iterations)
    json.dump({"us": best * 1e6, "db": db.tolist()}, sys.stdout)


if __name__ == "__main__":
    main()
