#!/usr/bin/env python3
"""Peer of bench_presetxml: Python's xml.etree parsing preset XML documents, and parsing then writing them.

Usage: presetxml_etree.py ITERATIONS DOCUMENT...
Prints one JSON object: for each document (by file name) the CPU microseconds of one parse ("parse_us") and of one
parse followed by serialising the tree again ("roundtrip_us"), each the best of five runs of ITERATIONS.
"""
import json
import os
import sys
import time
import xml.etree.ElementTree as ElementTree


def per_call_us(work, iterations):
    best = float("inf")
    for _ in range(5):
        start = time.process_time()
        for _ in range(iterations):
            work()
        best = min(best, (time.process_time() - start) / iterations)
    return best * 1e6


def main():
    iterations = int(sys.argv[1])
    results = {}
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            document = f.read()
        results[os.path.basename(path)] = {
            "parse_us": per_call_us(lambda: ElementTree.fromstring(document), iterations),
            "roundtrip_us": per_call_us(
                lambda: ElementTree.tostring(ElementTree.fromstring(document), encoding="UTF-8"), iterations),
        }
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
