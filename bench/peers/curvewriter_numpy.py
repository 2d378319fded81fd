#!/usr/bin/env python3
"""Peer of bench_curvewriter: the seven files of a curve export written with numpy's tofile.

Usage: curvewriter_numpy.py ITERATIONS SPEC.json
SPEC.json holds "header" (the 256-byte spectrum-file header of the grid, hex), "data" (a file of every channel in
export order, each all real parts then all imaginary parts as little-endian float32), "bins", "files" (a list of
[file name, channel count] in export order) and "folder" (where to write). Each iteration creates a new folder in
it and writes every file: the header with its channel count at byte 14, then each channel's two arrays with
tofile. Prints one JSON object: the microseconds of one export ("us", the best of five runs of ITERATIONS) and
"last", the folder of the last export, so that the caller can compare the bytes.
"""
import json
import os
import sys
import time

import numpy as np


def export(folder, header, files, channels):
    os.mkdir(folder)
    k = 0
    for name, count in files:
        header[14] = count
        with open(os.path.join(folder, name), "wb") as f:
            header.tofile(f)
            for _ in range(count):
                re, im = channels[k]
                re.tofile(f)
                im.tofile(f)
                k += 1


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        spec = json.load(f)
    header = np.frombuffer(bytes.fromhex(spec["header"]), dtype=np.uint8).copy()
    bins = spec["bins"]
    data = np.fromfile(spec["data"], dtype="<f4").reshape(-1, 2, bins)
    channels = [(c[0].copy(), c[1].copy()) for c in data]
    files = [(name, count) for name, count in spec["files"]]
    run = 0
    best = float("inf")
    last = None
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(iterations):
            last = os.path.join(spec["folder"], "peer%d" % run)
            run += 1
            export(last, header, files, channels)
        best = min(best, (time.perf_counter() - start) / iterations)
    json.dump({"us": best * 1e6, "last": last}, sys.stdout)


if __name__ == "__main__":
    main()
