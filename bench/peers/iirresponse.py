#!/usr/bin/env python3
"""Peer of bench_iirfilter: the response of a cascade of second-order sections on a uniform grid, twice.

Usage: iirresponse.py ITERATIONS INPUT.json
The file holds {"bins": N, "sections": [[b0, b1, b2, a1, a2], ...]} (a0 = 1). The response is computed at N
frequencies from 0 to the Nyquist frequency with scipy's sosfreqz and with plain numpy (z = exp(-i w), each section's
quotient of two quadratics in z multiplied in). Prints one JSON object: "sosfreqz_us" and "numpy_us", the CPU
microseconds of one response (best of five runs of ITERATIONS each), and "max_diff", the largest difference of the two
responses' magnitudes, which shows that both did the same work.
"""
import json
import sys

import numpy as np
from scipy import signal

from peertiming import per_call_us


def with_numpy(sections, w):
    z = np.exp(-1j * w)
    z2 = z * z
    h = np.ones(len(w), dtype=complex)
    for b0, b1, b2, a1, a2 in sections:
        h *= (b0 + b1 * z + b2 * z2) / (1.0 + a1 * z + a2 * z2)
    return h


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        data = json.load(f)
    sections = [tuple(s) for s in data["sections"]]
    sos = np.array([[b0, b1, b2, 1.0, a1, a2] for b0, b1, b2, a1, a2 in sections])
    w = np.linspace(0.0, np.pi, int(data["bins"]))
    diff = np.max(np.abs(np.abs(signal.sosfreqz(sos, worN=w)[1]) - np.abs(with_numpy(sections, w))))
    json.dump({"sosfreqz_us": per_call_us(lambda: signal.sosfreqz(sos, worN=w), iterations),
               "numpy_us": per_call_us(lambda: with_numpy(sections, w), iterations),
               "max_diff": float(diff)}, sys.stdout)


if __name__ == "__main__":
    main()
