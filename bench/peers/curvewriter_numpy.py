#!/usr/bin/env python3
"""Peer of bench_curvewriter: the seven files of a curve export written with numpy's tofile.

Usage: curvewriter_numpy.py ITERATIONS SPEC.json
SPEC.json holds "header" (the 256-byte spectrum-file header of the grid, hex), "data" (a file of every channel in
export order, each all real parts then all imaginary parts as little-endian float32), "bins", "files" (a list of
[file name, channel count] in export order) and "folder" (where to write). Each iteration creates a new folder in
it and writes every file: the header with its channel count at byte 14, then each channel's two arrays with
tofile. Timed twice: plainly ("plain_us"), and as the application saves every file ("us"): into a temporary file
in the same folder, flushed to the disk (os.fsync) and renamed over the name, so that a file is either complete or
absent. Each time is the microseconds of one export, the best of five runs of ITERATIONS. "last" is the folder of
the last export, so that the caller can compare the bytes.
"""
import json
import os
import sys
import time

import numpy as np


def export(folder, header, files, channels, durable):
    os.mkdir(folder)
    k = 0
    for name, count in files:
        header[14] = count
        path = os.path.join(folder, name)
        with open(path + ".tmp" if durable else path, "wb") as f:
            header.tofile(f)
            for _ in range(count):
                re, im = channels[k]
                re.tofile(f)
                im.tofile(f)
                k += 1
            if durable:
                f.flush()
                os.fsync(f.fileno())
        if durable:
            os.replace(path + ".tmp", path)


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
    best = {}
    last = None
    for durable in (False, True):
        best[durable] = float("inf")
        for _ in range(5):
            start = time.perf_counter()
            for _ in range(iterations):
                last = os.path.join(spec["folder"], "peer%d" % run)
                run += 1
                export(last, header, files, channels, durable)
            best[durable] = min(best[durable], (time.perf_counter() - start) / iterations)
    json.dump({"us": best[True] * 1e6, "plain_us": best[False] * 1e6, "last": last}, sys.stdout)


if __name__ == "__main__":
    main()
