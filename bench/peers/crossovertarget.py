#!/usr/bin/env python3
"""Peer of bench_crossovertarget: a channel's compensated crossover target with scipy's second-order sections.

Usage: crossovertarget.py ITERATIONS CHAINS.json
CHAINS.json holds the sample rate, the number of bins of the grid, the sections of the five chains ("channel",
"lower_neighbour", "lower_band", "higher_neighbour", "higher_band"; each a list of [b0, b1, b2, a1, a2]) and the
two weights. Prints one JSON object: the microseconds of one evaluation over the whole grid ("us", the best of five
runs of ITERATIONS) and the sum of the target's magnitudes ("magnitude_sum") to compare results.
"""
import json
import sys
import time

import numpy as np
from scipy import signal


def sos(sections):
    return np.array([[b0, b1, b2, 1.0, a1, a2] for b0, b1, b2, a1, a2 in sections], dtype=float)


def target(chains, w):
    def response(name):
        return signal.sosfreqz(chains[name], worN=w)[1]

    v = response("channel")
    for side in ("lower", "higher"):
        n = np.abs(response(side + "_neighbour"))
        b = np.abs(response(side + "_band"))
        m = (b - (np.abs(v) + n)) * chains[side + "_weight"]
        v = v + m * np.exp(1j * np.angle(v))
    v[np.isnan(v.real)] = 0
    return v


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        spec = json.load(f)
    chains = {name: sos(spec[name]) for name in
              ("channel", "lower_neighbour", "lower_band", "higher_neighbour", "higher_band")}
    chains["lower_weight"] = spec["lower_weight"]
    chains["higher_weight"] = spec["higher_weight"]
    # Angular frequency of each bin in rad/sample.
    w = np.linspace(0.0, np.pi, int(spec["bins"]))
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(iterations):
            v = target(chains, w)
        best = min(best, (time.perf_counter() - start) / iterations)
    json.dump({"us": best * 1e6, "magnitude_sum": float(np.sum(np.abs(v)))}, sys.stdout)


if __name__ == "__main__":
    main()
