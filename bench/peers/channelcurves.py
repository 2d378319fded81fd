#!/usr/bin/env python3
"""Peer of bench_channelcurves: the curves of one output channel and its input with numpy and scipy.

Usage: channelcurves.py ITERATIONS CHANNEL.json
CHANNEL.json holds the measurement on the default grid ("measurement": [re...], [im...]), the source gain, the
second-order sections of the output's EQ rows ("eq") and filter rows ("filters"; each a list of
[b0, b1, b2, a1, a2]), the FIR coefficients ("fir"), the output gain ("gain") and the 1000 frequencies ("grid").
Each iteration computes the FIR source, the FIR on its 65536-point spectrum and on the grid, the output, crossover,
IIR and net-filter curves, the Net, Sum and Total curves on the default grid and the level, phase and group delay of
the Net curve. Prints one JSON object: the microseconds of one iteration ("us", the best of five runs of
ITERATIONS) and the sum of the Total curve's magnitudes ("magnitude_sum") to compare results.
"""
import json
import sys
import time

import numpy as np
from scipy import signal

RATE = 48000.0
DBL_MIN = 2.2250738585072014e-308


def sos(sections):
    return np.array([[b0, b1, b2, 1.0, a1, a2] for b0, b1, b2, a1, a2 in sections], dtype=float)


def rows(sections, f):
    if len(sections) == 0:
        return np.ones(len(f), dtype=complex)
    return signal.sosfreqz(sections, worN=2 * np.pi * f / RATE)[1]


def interpolate_fir(spectrum, f):
    """The FIR's response between its bins: magnitude geometrically, phase linearly the short way round."""
    x = f / (RATE / 2) * (len(spectrum) - 1)
    i = np.floor(x).astype(int)
    t = x - i
    a = spectrum[i]
    b = spectrum[np.minimum(i + 1, len(spectrum) - 1)]
    pa = np.angle(a)
    pb = np.angle(b)
    pb = np.where(pb - pa > np.pi, pb - 2 * np.pi, np.where(pb - pa < -np.pi, pb + 2 * np.pi, pb))
    return np.exp(np.log(np.abs(b)) * t + np.log(np.abs(a)) * (1 - t)) * np.exp(1j * (pb * t + pa * (1 - t)))


def iteration(c):
    bins = c["bins"]
    grid = c["grid"]
    # FIR source.
    source = c["measurement"] * rows(c["eq"], bins) * c["source_gain"]
    # FIR on the design grid and on the simulation's grid.
    spectrum = np.fft.rfft(c["fir"], 65536)
    fir_grid = interpolate_fir(spectrum, grid)
    # Output: source, filter rows, the FIR at its nearest bin, gain.
    fir_bins = spectrum[np.rint(bins / (RATE / 2) * (len(spectrum) - 1)).astype(int)]
    output = source * rows(c["filters"], bins) * fir_bins * c["gain"]
    crossover = fir_grid * rows(c["filters"], grid)
    iir = rows(c["eq"], grid) * rows(c["filters"], grid)
    net_filter = fir_grid * rows(c["filters"], grid) * rows(c["eq"], grid) * c["gain"]
    # Net on the default grid: the source evaluated again, then the output's filters.
    net = c["measurement"] * rows(c["eq"], bins) * c["source_gain"]
    net = net * rows(c["filters"], bins) * fir_bins * c["gain"]
    # Sum: the stored output interpolated onto the grid (positions strictly inside the summand's bins).
    q = bins / (bins[1] - bins[0])
    k = np.minimum(q.astype(int), len(bins) - 1)
    k2 = np.minimum(k + 1, len(bins) - 1)
    r = q - k
    total_sum = np.where((q > 0) & (q < len(bins)), (1 - r) * output[k] + r * output[k2], 0)
    # Total: the input's gain, delay and polarity (no active EQ row).
    total = total_sum * np.exp(-2j * np.pi * bins * 0.0)
    # Plot data of the Net curve.
    level = 20 * np.log10((np.abs(net) + DBL_MIN) / 2e-5)
    phase = np.angle(net, deg=True)
    step = np.diff(phase)
    step = np.where(step > 90, step - 360, np.where(step < -270, step + 360, step))
    delay = step * -1000 / (np.diff(bins) * 360)
    return crossover, iir, net_filter, level, delay, total


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        spec = json.load(f)
    n = len(spec["measurement"][0])
    c = {
        "bins": np.arange(n) * (RATE / 2) / (n - 1),
        "grid": np.array(spec["grid"], dtype=float),
        "measurement": np.array(spec["measurement"][0]) + 1j * np.array(spec["measurement"][1]),
        "source_gain": spec["source_gain"],
        "eq": sos(spec["eq"]),
        "filters": sos(spec["filters"]),
        "fir": np.array(spec["fir"], dtype=np.float32),
        "gain": spec["gain"],
    }
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(iterations):
            result = iteration(c)
        best = min(best, (time.perf_counter() - start) / iterations)
    json.dump({"us": best * 1e6, "magnitude_sum": float(np.sum(np.abs(result[-1])))}, sys.stdout)


if __name__ == "__main__":
    main()
