#!/usr/bin/env python3
"""Peer of bench_persistentobjectsmodel: difflib's matching blocks of two id lists.

Usage: matchingblocks.py ITERATIONS LISTS.json
LISTS.json holds the lists "old" and "new". Prints one JSON object: the microseconds of one search ("us", the best
of five runs of ITERATIONS) and the blocks found, as [old start, new start, length] without the closing block.
"""
import difflib
import json
import sys
import time


def main():
    iterations = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        lists = json.load(f)
    old, new = lists["old"], lists["new"]
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(iterations):
            blocks = difflib.SequenceMatcher(None, old, new, autojunk=False).get_matching_blocks()
        best = min(best, (time.perf_counter() - start) / iterations)
    print(json.dumps({"us": best * 1e6, "blocks": [list(b) for b in blocks[:-1]]}))


if __name__ == "__main__":
    main()
