#!/usr/bin/env bash
# Checks that every fuzz target (FUZZ_FOLDER/fuzz_*.cpp) has seed inputs in FUZZ_FOLDER/corpus/<target>, the only
# folder scripts/fuzz starts it from.
# Usage: fuzzseeds_test.sh FUZZ_FOLDER
set -uo pipefail
folder=$1
status=0
found=0
for source in "$folder"/fuzz_*.cpp; do
    [ -f "$source" ] || continue
    found=1
    target=$(basename "$source" .cpp)
    seeds="$folder/corpus/$target"
    if [ -z "$(find "$seeds" -type f 2>/dev/null | head -n 1)" ]; then
        echo "FAIL: $target has no seed inputs in $seeds" >&2
        status=1
    fi
done
if [ "$found" -eq 0 ]; then
    echo "FAIL: no fuzz targets in $folder" >&2
    status=1
fi
exit "$status"
