#!/usr/bin/env python3
"""Peer of bench_speakerlibrary: a directivity balloon read from a definition archive with zipfile and numpy.

Usage: balloon_numpy.py ITERATIONS INPUT_JSON
INPUT_JSON holds the archive's path ("archive"), the folder of the per-angle SPK entries ("folder"), the angle step
in degrees ("step"), the measurement voltage ("voltage"), and the .dat entry ("dat") with its frequency grid
("dat_points", "dat_index_start", "dat_per_octave") and "delay_offset". A load of the spectra reads the entry of
every angle pair of a full balloon (vertical 0 ... 360, the 360-degree row from the 0-degree entries; horizontal
0 ... 180), takes the first channel of each, and makes the magnitude (divided by the voltage) and the phase
(unwrapped along the horizontal angle) tables. A load of the .dat table reads the entry, divides the magnitudes by
the voltage, takes the delay out of the phases and repeats the 0-degree row as the 360-degree one. Prints one JSON
object: the CPU milliseconds of one load of each ("spectra_ms", "dat_ms"), the best of five runs of ITERATIONS.
"""
import json
import struct
import sys
import zipfile

import numpy as np
from presetxml_etree import per_call_us


def best_ms(work, iterations):
    return per_call_us(work, iterations) / 1e3


def load_spectra(archive, folder, step, voltage):
    with zipfile.ZipFile(archive) as zf:
        magnitudes = []
        phases = []
        for v in range(0, 361, step):
            row_magnitudes = []
            row_phases = []
            for h in range(0, 181, step):
                data = zf.read("%s/V%03dH%03d.spk" % (folder, v % 360, h))
                (bins,) = struct.unpack_from("<I", data, 0)
                re = np.frombuffer(data, dtype="<f4", count=bins, offset=256)
                im = np.frombuffer(data, dtype="<f4", count=bins, offset=256 + 4 * bins)
                spectrum = re + 1j * im
                row_magnitudes.append(np.abs(spectrum) / voltage)
                row_phases.append(np.angle(spectrum))
            magnitudes.append(np.array(row_magnitudes, dtype=np.float32))
            phases.append(np.unwrap(np.array(row_phases, dtype=np.float32), axis=0))
        return np.array(magnitudes), np.array(phases)


def load_dat(archive, entry, step, voltage, points, index_start, per_octave, delay_offset):
    with zipfile.ZipFile(archive) as zf:
        data = zf.read(entry)
    rows, columns = 360 // step, 180 // step + 1
    values = np.frombuffer(data, dtype="<f4").reshape(2, rows, columns, points)
    k = np.arange(index_start, index_start + points, dtype=float)
    if per_octave % 2:
        k -= 0.5
    omegas = 2 * np.pi * 1000.0 * 10 ** (0.3 * k / per_octave)
    magnitudes = (values[0] / voltage).astype(np.float32)
    phases = (values[1] - omegas * delay_offset).astype(np.float32)
    return (np.concatenate([magnitudes, magnitudes[:1]]), np.concatenate([phases, phases[:1]]))


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        p = json.load(f)
    results = {
        "spectra_ms": best_ms(lambda: load_spectra(p["archive"], p["folder"], p["step"], p["voltage"]), iterations),
        "dat_ms": best_ms(lambda: load_dat(p["archive"], p["dat"], p["step"], p["voltage"], p["dat_points"],
                                           p["dat_index_start"], p["dat_per_octave"], p["delay_offset"]), iterations),
    }
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
