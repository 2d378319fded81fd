#!/usr/bin/env python3
"""Peer of bench_geomjsonrenderer: json.loads of a cabinet drawing and numpy.asarray(edges, dtype=float32).

Usage: geomjson_numpy.py ITERATIONS INPUT_JSON
INPUT_JSON holds {"documents": {name: text}}. Prints one JSON object: per document name the CPU microseconds of one
read, the best of five runs of ITERATIONS.
"""
import json
import sys

import numpy
from presetxml_etree import per_call_us


def read(document):
    edges = numpy.asarray(json.loads(document)["edges"], dtype=numpy.float32)
    assert edges.shape[1:] == (2, 3)
    return edges


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        documents = json.load(f)["documents"]
    results = {name: per_call_us(lambda: read(text.encode()), iterations) for name, text in documents.items()}
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
