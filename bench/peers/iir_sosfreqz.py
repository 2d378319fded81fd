#!/usr/bin/env python3
"""Peer of bench_iirfilter: scipy's sosfreqz computing the response of a cascade of second-order sections.

Usage: iir_sosfreqz.py ITERATIONS NBINS SECTION...
Each SECTION is "b0,b1,b2,a1,a2" (a0 = 1). Prints one JSON object: "us", the CPU microseconds of one response at NBINS
frequencies from 0 to the Nyquist frequency, the best of five runs of ITERATIONS. Exits with 2 without scipy.
"""
import json
import sys
import time

try:
    import numpy
    from scipy import signal
except ImportError:
    sys.exit(2)


def main():
    iterations = int(sys.argv[1])
    n_bins = int(sys.argv[2])
    sos = numpy.array([[float(x) for x in (s.split(",")[:3] + ["1"] + s.split(",")[3:])] for s in sys.argv[3:]])
    worn = numpy.linspace(0.0, numpy.pi, n_bins)
    best = float("inf")
    for _ in range(5):
        start = time.process_time()
        for _ in range(iterations):
            signal.sosfreqz(sos, worN=worn)
        best = min(best, (time.process_time() - start) / iterations)
    json.dump({"us": best * 1e6}, sys.stdout)


if __name__ == "__main__":
    main()
