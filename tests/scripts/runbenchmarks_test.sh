#!/usr/bin/env bash
# Checks scripts/run-benchmarks on a folder laid out like a build's bench folder.
# Usage: runbenchmarks_test.sh RUNNER [BENCH_FOLDER PROGRAM...]
# With a bench folder and the names of the programs built there, it also lists the benchmarks of every one of them.
set -uo pipefail
runner=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A benchmark program that records its name and arguments; exits with the given status.
fake_bench() {
    local path=$1 status=${2:-0}
    printf '#!/bin/sh\necho "$(basename "$0") $*" >> "%s/ran"\nexit %s\n' "$work" "$status" > "$path"
    chmod +x "$path"
}

# What a clean build leaves next to the programs: autogen and CMake folders (executable like every folder),
# CMake files, and a non-benchmark program.
layout() {
    local dir=$1
    mkdir -p "$dir/bench_aescrypt_autogen/include" "$dir/CMakeFiles/bench_aescrypt.dir" "$dir/bench_zzz_autogen"
    touch "$dir/cmake_install.cmake" "$dir/bench_notes.txt"
    fake_bench "$dir/helper"
}

expect() {
    local name=$1 want_status=$2 want_ran=$3 status=$4
    local ran
    ran=$(sort "$work/ran" 2>/dev/null | tr '\n' ';')
    [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, expected $want_status"
    [ "$ran" = "$want_ran" ] || fail "$name: ran '$ran', expected '$want_ran'"
    rm -f "$work/ran"
}

# Every program runs with the arguments, folders and other files are skipped.
d=$work/all; mkdir -p "$d"; layout "$d"
fake_bench "$d/bench_aescrypt"; fake_bench "$d/bench_slip"; fake_bench "$d/bench_zzz"
"$runner" "$d" --benchmark_filter=x >/dev/null 2>&1
expect "all programs" 0 "bench_aescrypt --benchmark_filter=x;bench_slip --benchmark_filter=x;bench_zzz --benchmark_filter=x;" $?

# A failing program does not stop the others, and the run reports the failure.
d=$work/failing; mkdir -p "$d"; layout "$d"
fake_bench "$d/bench_aescrypt" 3; fake_bench "$d/bench_slip"
out=$("$runner" "$d" 2>&1)
expect "failing program" 1 "bench_aescrypt ;bench_slip ;" $?
[[ "$out" == *"failed: bench_aescrypt"* ]] || fail "failing program: not named in '$out'"

# A folder without programs (only what a build leaves around them) is an error, not an empty success.
d=$work/empty; mkdir -p "$d"; layout "$d"
"$runner" "$d" >/dev/null 2>&1
expect "no programs" 1 "" $?

# A missing folder is a usage error.
"$runner" "$work/missing" >/dev/null 2>&1
expect "missing folder" 2 "" $?

# The programs of this build: every one is listed, none is left out.
if [ $# -ge 1 ]; then
    dir=$1
    shift
    out=$("$runner" "$dir" --benchmark_list_tests=true 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "build: exit status $status: $out"
    for program in "$@"; do
        grep -qx "== $program" <<<"$out" || fail "build: $program did not run"
    done
    count=$(grep -c '^== ' <<<"$out")
    [ "$count" -eq $# ] || fail "build: $count programs ran, $# were built"
fi

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
