#!/usr/bin/env python3
"""Peer of bench_woxscan: the entries of speaker definition archives read with zipfile, json and numpy.

Usage: woxscan_python.py ITERATIONS INPUT_JSON
INPUT_JSON holds the archives' paths ("archives"), the paths of their definition documents in plain text
("documents", one per archive, since the standard library cannot decrypt the archive's own entry), the names of the
SPK entries ("curves"), of the cabinet drawing ("drawing") and of the .dat table ("dat") with its shape ("dat_shape":
tables, rows, columns, points). One scan reads, for every archive: the encrypted document entry, json.loads of the
plain document, the drawing as JSON, every SPK entry as a complex spectrum (numpy.frombuffer of its first channel)
and the .dat table as a float32 array of its shape. Prints one JSON object: the CPU milliseconds of one scan
("scan_ms"), the best of five runs of ITERATIONS.
"""
import json
import struct
import sys
import zipfile

import numpy as np
from presetxml_etree import per_call_us


def scan(archives, documents, curves, drawing, dat, dat_shape):
    library = []
    for archive, plain in zip(archives, documents):
        with zipfile.ZipFile(archive) as zf:
            zf.read("speaker_library")
            document = json.loads(plain)
            json.loads(zf.read(drawing))
            spectra = {}
            for name in curves:
                data = zf.read(name)
                (bins,) = struct.unpack_from("<I", data, 0)
                re = np.frombuffer(data, dtype="<f4", count=bins, offset=256)
                im = np.frombuffer(data, dtype="<f4", count=bins, offset=256 + 4 * bins)
                spectra[name] = re + 1j * im
            table = np.frombuffer(zf.read(dat), dtype="<f4").reshape(dat_shape)
            library.append((document, spectra, table))
    return library


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        p = json.load(f)
    documents = []
    for path in p["documents"]:
        with open(path) as f:
            documents.append(f.read())
    work = lambda: scan(p["archives"], documents, p["curves"], p["drawing"], p["dat"], p["dat_shape"])
    json.dump({"scan_ms": per_call_us(work, iterations) / 1e3}, sys.stdout)


if __name__ == "__main__":
    main()
