#!/usr/bin/env bash
# Checks that the layering check passes a tree whose includes run only downward and fails, naming the file and line,
# on an include that runs upward or on a file in a folder without a layer: on small trees, and on a copy of the
# repository's own source tree with an upward include planted into it.
# Usage: layering_test.sh CHECKER REPOSITORY
set -uo pipefail
checker=$1
repo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Runs the checker on TREE; expects exit status WANT and, when given, the output to contain TEXT.
expect() {
    local name=$1 tree=$2 want=$3 text=${4:-}
    local out rc
    out=$("${PYTHON:-python3}" "$checker" --src "$tree/src" --readme "$tree/README.md" 2>&1)
    rc=$?
    if [ "$rc" -ne "$want" ]; then
        echo "FAIL: $name: exit status $rc, expected $want; output:" >&2
        echo "$out" >&2
        status=1
    elif [ -n "$text" ] && [[ "$out" != *"$text"* ]]; then
        echo "FAIL: $name: output does not name '$text'; output:" >&2
        echo "$out" >&2
        status=1
    fi
}

# A tree of three layers: low; mid, side; high/part (high itself is only divided into subfolders). mid and side, of
# one layer, include each other.
small() {
    local tree=$work/$1
    mkdir -p "$tree/src/low" "$tree/src/mid" "$tree/src/side" "$tree/src/high/part"
    printf '# Tree\n\n- Layer order, bottom to top (a folder\n  includes only from below): `low`; `mid`,\n  `side`; `high/part`; `main`.\n- Next item: `high`.\n' \
        >"$tree/README.md"
    printf '#pragma once\n' >"$tree/src/low/a.h"
    printf '#pragma once\n#include "low/a.h"\n#include "side/d.h"\n' >"$tree/src/mid/b.h"
    printf '#pragma once\n#include "mid/b.h"\n' >"$tree/src/side/d.h"
    printf '#include "a.h"\n#include <QString>\n' >"$tree/src/low/a.cpp"
    printf '#pragma once\n#include "mid/b.h"\n#include "unknown/generated.h"\n' >"$tree/src/high/part/c.h"
    printf '#include "high/part/c.h"\nint main() {}\n' >"$tree/src/main.cpp"
    echo "$tree"
}

# Each case: name | expected exit status | text the output must name | file of the small tree | text appended to it.
while IFS='|' read -r name want text file append; do
    tree=$(small "$name")
    if [ -n "$file" ]; then
        mkdir -p "$(dirname "$tree/$file")"
        printf '%b' "$append" >>"$tree/$file"
    fi
    expect "$name" "$tree" "$want" "$text"
done <<'CASES'
downward and same-layer includes|0|||
planted upward include|1|low/a.h:3: includes high/part/c.h: high/part is above low|src/low/a.h|\n#include "high/part/c.h"\n
upward include relative to its folder|1|low/e.cpp:1: includes mid/b.h|src/low/e.cpp|#include "../mid/b.h"\n
include of the top level|1|low/f.cpp:1: includes main.cpp|src/low/f.cpp|#include "main.cpp"\n
file left in a folder that only has subfolders|1|high: folder has no place in the layer order: high/stray.h|src/high/stray.h|#pragma once\n
folder without a layer|1|extra: folder has no place in the layer order: extra/g.h|src/extra/g.h|#pragma once\n
CASES

# The repository's own tree passes, and fails once a device-layer header includes the designer window.
copy=$work/repository
mkdir -p "$copy"
cp -r "$repo/src" "$copy/src"
cp "$repo/README.md" "$copy/README.md"
expect "the repository's tree" "$copy" 0
printf '#include "system/window/zubsystemwindow.h"\n' >>"$copy/src/comm/device.h"
expect "the repository's tree with a planted upward include" "$copy" 1 \
    "comm/device.h:$(wc -l <"$copy/src/comm/device.h"): includes system/window/zubsystemwindow.h: system/window is above comm"

exit "$status"
