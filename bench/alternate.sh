#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two builds of bench_pipeline side by side on a shared machine: runs the
# benchmarks FILTER selects ROUNDS times, old and new build alternated, and
# prints per benchmark the median and the minimum CPU time of each and their
# ratio (old / new). Run one benchmark family per call (the CSV output takes
# its counters from the first benchmark).
#
#   bench/alternate.sh OLD_BENCH_PIPELINE NEW_BENCH_PIPELINE FILTER [ROUNDS]
set -euo pipefail
[[ $# -ge 3 ]] || { echo "usage: bench/alternate.sh OLD NEW FILTER [ROUNDS]" >&2; exit 2; }
old="$1" new="$2" filter="$3" rounds="${4:-9}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "alternate.sh: ROUNDS must be a positive number" >&2; exit 2; }
for exe in "$old" "$new"; do [[ -x "$exe" ]] || { echo "alternate.sh: no $exe" >&2; exit 1; }; done
raw="$(mktemp)"
trap 'rm -f "$raw"' EXIT
for ((i = 0; i < rounds; i++)); do
  for side in old new; do
    exe="$old"; [[ "$side" == new ]] && exe="$new"
    "$exe" --benchmark_filter="$filter" --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null |
      awk -F, -v side="$side" '/^"/ { gsub(/"/, "", $1); print side, $1, $4 }' >>"$raw"
  done
done
/usr/bin/python3 - "$raw" <<'PY'
import collections, statistics, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    side, name, cpu = line.split()
    times[(name, side)].append(float(cpu))
print("| benchmark | old median (min) | new median (min) | old / new |")
print("|---|---:|---:|---:|")
for name in sorted({n for n, _ in times}):
    a, b = times[(name, "old")], times[(name, "new")]
    if not a or not b:
        continue
    ma, mb = statistics.median(a), statistics.median(b)
    print(f"| {name} | {ma:.1f} ({min(a):.1f}) | {mb:.1f} ({min(b):.1f}) | {ma / mb:.2f} ({min(a) / min(b):.2f}) |")
PY
