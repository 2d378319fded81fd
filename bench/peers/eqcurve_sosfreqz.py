#!/usr/bin/env python3
"""Peer of bench_pceqgui: the magnitude response in dB of a cascade of second-order sections, with scipy's sosfreqz.

Usage: eqcurve_sosfreqz.py ITERATIONS SECTIONS.json
The file holds {"fs": rate, "frequencies": [Hz...], "sections": [[b0, b1, b2, a0, a1, a2], ...]}, as for eqcurve.py.
The cascade's response is evaluated with scipy.signal.sosfreqz at the given frequencies and turned into 20 log10 |H|.
Prints one JSON object: "us", the microseconds of one curve (best of five runs of ITERATIONS), and "db", the curve.
"""
import numpy as np
from scipy import signal

import eqcurve


def curve(sections, frequencies, fs):
    _, h = signal.sosfreqz(sections, worN=frequencies, fs=fs)
    return 20.0 * np.log10(np.abs(h))


if __name__ == "__main__":
    eqcurve.main(curve)
