#!/usr/bin/env python3
"""Reads spectrum files (".spk") with numpy, independently of the application's reader.

Usage: readspk.py FILE...
A file is a 256-byte header (bins as little-endian uint32 at 0, the sampling rate as a little-endian double at 4,
the channel count as one byte at 14) followed by the channels, each all real parts then all imaginary parts as
little-endian float32. Prints one JSON object per file name: "rate", "bins", "channels" and per channel "values",
the complex values at the bins listed in PROBES as [re, im] pairs, and "magnitude_sum".
"""
import json
import os
import sys

import numpy as np

PROBES = [0, 1, 100, 1000, 4096, 8192]


def read(path):
    raw = np.fromfile(path, dtype=np.uint8)
    bins = int(raw[0:4].view("<u4")[0])
    rate = float(raw[4:12].view("<f8")[0])
    channels = int(raw[14])
    data = raw[256:].view("<f4")
    if data.size != channels * 2 * bins:
        raise ValueError("%s: %d floats for %d channels of %d bins" % (path, data.size, channels, bins))
    result = {"rate": rate, "bins": bins, "channels": []}
    for c in range(channels):
        block = data[c * 2 * bins:(c + 1) * 2 * bins]
        values = block[:bins].astype(np.float64) + 1j * block[bins:].astype(np.float64)
        result["channels"].append({
            "values": [[values[k].real, values[k].imag] for k in PROBES if k < bins],
            "magnitude_sum": float(np.sum(np.abs(values))),
        })
    return result


def main():
    json.dump({os.path.basename(p): read(p) for p in sys.argv[1:]}, sys.stdout)


if __name__ == "__main__":
    main()
