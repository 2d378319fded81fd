#!/usr/bin/env python3
"""Peer of the database benchmarks: SQLite through Python's sqlite3 module, serving requests without a process start.

Reads one JSON request per line on standard input and answers each with one JSON line on standard output: "ms", the
wall-clock milliseconds of the operation from opening the database to closing it, or "error".
  {"op": "backup", "database": PATH, "file": PATH}     the online backup of the database into the file
  {"op": "script", "database": PATH, "script": SQL}    the statements run in autocommit mode (the script brings its
                                                       own transaction), stopping at the first error
"""
import json
import sqlite3
import sys
import time


def run(request):
    if request["op"] == "backup":
        source = sqlite3.connect(request["database"])
        target = sqlite3.connect(request["file"])
        source.backup(target)
        target.close()
        source.close()
    elif request["op"] == "script":
        database = sqlite3.connect(request["database"], isolation_level=None)
        database.executescript(request["script"])
        database.close()
    else:
        raise ValueError("unknown operation " + str(request["op"]))


def main():
    for line in sys.stdin:
        try:
            start = time.perf_counter()
            run(json.loads(line))
            answer = {"ms": (time.perf_counter() - start) * 1e3}
        except Exception as error:  # the benchmark reports it as a failed peer
            answer = {"error": str(error)}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
