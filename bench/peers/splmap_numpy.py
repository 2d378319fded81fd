"""Peer of bench_splmap: the band level of a sound-pressure map with numpy.

Reads the scene the benchmark writes (each piston's affine placement, radius, speaker and complex response per
angular frequency; the band's angular frequencies, the input signal's magnitudes, the coherence threshold, the width
the band integral is divided by, the points) and computes, per point, the speakers' fields as sums of their pistons'
response * 2 J1(x)/x / r * exp(i (pi/2 - k r)), x = k a sin(theta), added as complex pressures up to the threshold and
as powers above it, then the band level 20 log10(sqrt(trapezoid of |p|^2 * 0.5 / width) / 20 uPa). Prints the best
time of the runs in ms and the levels as JSON.
"""

import json
import sys
import time

import numpy as np
from scipy.special import j1

SPEED_OF_SOUND = 343.0
CHUNK = 2000


def band_levels(scene):
    omegas = np.array(scene["omegas"])
    k = omegas / SPEED_OF_SOUND
    input_mag = np.array(scene["input"])
    coherent = omegas <= scene["threshold"]
    width = scene["width"]
    points = np.array(scene["points"]).reshape(-1, 3)
    speakers = [[] for _ in range(scene["speakers"])]
    for s in scene["sources"]:
        speakers[s["speaker"]].append((np.array(s["matrix"]).reshape(3, 3), np.array(s["offset"]), s["radius"],
                                       np.array(s["re"]) + 1j * np.array(s["im"])))
    levels = np.empty(len(points))
    d_omega = np.diff(omegas)
    for start in range(0, len(points), CHUNK):
        p = points[start:start + CHUNK]
        coherent_sum = np.zeros((len(p), len(omegas)), dtype=complex)
        power = np.zeros((len(p), len(omegas)))
        for sources in speakers:
            field = np.zeros((len(p), len(omegas)), dtype=complex)
            for matrix, offset, radius, response in sources:
                local = p @ matrix.T + offset
                r = np.sqrt(np.sum(local * local, axis=1))
                sin_theta = np.where(r > 1e-7, np.sqrt(local[:, 1] ** 2 + local[:, 2] ** 2) / np.where(r > 0, r, 1), 0)
                x = np.outer(radius * sin_theta, k)
                with np.errstate(divide="ignore", invalid="ignore"):
                    directivity = np.where(x > 0, 2 * j1(x) / np.where(x > 0, x, 1), 1.0)
                    propagation = np.exp(1j * (np.pi / 2 - np.outer(r, k))) / r[:, None]
                field += np.where(r[:, None] > 0, response[None, :] * directivity * propagation, 0)
            coherent_sum += field
            power += np.abs(field) ** 2
        magnitude = np.where(coherent[None, :], np.abs(coherent_sum), np.sqrt(power)) * input_mag[None, :]
        a2 = magnitude ** 2
        s = np.sum((a2[:, :-1] + a2[:, 1:]) * d_omega[None, :], axis=1)
        with np.errstate(divide="ignore", invalid="ignore"):
            levels[start:start + CHUNK] = 20 * np.log10(np.sqrt(s * (0.5 / width)) / 2e-5)
    return levels


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        scene = json.load(f)
    best = None
    levels = None
    for _ in range(max(1, iterations)):
        start = time.perf_counter()
        levels = band_levels(scene)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    out = [float(v) if np.isfinite(v) else None for v in levels]
    print(json.dumps({"ms": best * 1e3, "levels": out}))


if __name__ == "__main__":
    main()
