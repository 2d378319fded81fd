#!/usr/bin/env python3
"""Peer of bench_presetxml: Python's xml.etree parsing preset XML documents, writing them, and both.

Usage: presetxml_etree.py ITERATIONS DOCUMENT...
Prints one JSON object: for each document (by file name) the CPU microseconds of one parse ("parse_us"), of one
parse followed by serialising the tree again ("roundtrip_us"), and of one write ("write_us"): every FIR's coefficients
formatted from their float values as the application writes them ("%.9e", each followed by a space) into the parsed
tree, which is then serialised. Each is the best of five runs of ITERATIONS.
"""
import json
import os
import sys
import xml.etree.ElementTree as ElementTree

from peertiming import per_call_us


def fir_elements(root):
    """The elements holding FIR coefficients, with their values as floats."""
    firs = []
    for element in root.iter():
        words = (element.text or "").split()
        if element.tag == "fir" and words:
            firs.append((element, [float(w) for w in words]))
    return firs


def write(root, firs):
    for element, values in firs:
        element.text = "".join(["%.9e " % v for v in values])
    return ElementTree.tostring(root, encoding="UTF-8")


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
        root = ElementTree.fromstring(document)
        firs = fir_elements(root)
        results[os.path.basename(path)]["write_us"] = per_call_us(lambda: write(root, firs), iterations)
        results[os.path.basename(path)]["fir_values"] = sum(len(values) for _, values in firs)
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
