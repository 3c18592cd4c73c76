#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Where one LocateSquareCrop call spends its instructions: runs bench_once
# under callgrind and prints a Markdown table of the library's functions with
# inclusive and self instruction counts as percentages of LocateSquareCrop.
#
#   bench/profile.sh [BENCH_ONCE] [bench_once arguments...]
#
# With FINDRECT_PROFILER=perf it samples time instead (perf record -e
# cpu-clock with DWARF call chains, bench_once --repeat 10), which shows cache
# misses and page faults that instruction counts do not.
#
# Defaults: build-perf/bench/bench_once on tests/data/coffee.png resized to
# 4000x3000 (working picture 500 x 375, the heaviest photo case). Instruction
# counts are exact and repeatable; they do not show cache misses, so read them
# beside the benchmark times.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build-perf/bench/bench_once}"
shift || true
args=("$@")
[[ ${#args[@]} -gt 0 ]] || args=("$root/tests/data/coffee.png" 4000 3000)
rows="${FINDRECT_PROFILE_ROWS:-30}"
[[ -x "$exe" ]] || { echo "profile.sh: no $exe (build target bench_once with -DFINDRECT_BUILD_BENCH=ON)" >&2; exit 1; }

out="$(mktemp)"
trap 'rm -f "$out" "$out".*' EXIT

if [[ "${FINDRECT_PROFILER:-callgrind}" == perf ]]; then
  command -v perf >/dev/null || { echo "profile.sh: perf is missing" >&2; exit 1; }
  perf record -q -e cpu-clock -F 1000 --call-graph dwarf,16384 -o "$out.data" -- \
    "$exe" --repeat 10 "${args[@]}" >&2
  perf report -i "$out.data" --children --stdio --sort symbol -g none 2>/dev/null |
    awk -v rows="$rows" '
      $1 ~ /%$/ && $2 ~ /%$/ {
        incl = $1 + 0; self = $2 + 0
        # The trailing columns of "-" are empty source fields.
        name = substr($0, index($0, "] ") + 2); sub(/([ \t]+-)*[ \t]*$/, "", name)
        if (name ~ /\(inlined\)$/ || name ~ /^findrect::(pictures|bench)::/) next
        gsub(/\(anonymous namespace\)::/, "", name)
        if (name ~ /^findrect::LocateSquareCrop$/) total = incl
        if (index(name, "findrect::") == 1) { n++; names[n] = name; inc[n] = incl; own[n] = self }
        else if (self > 0) { m++; other[m] = name; otherSelf[m] = self }
      }
      END {
        if (total == 0) { print "profile.sh: LocateSquareCrop not found in the profile" > "/dev/stderr"; exit 1 }
        print "| function | inclusive | self |"
        print "|---|---:|---:|"
        for (i = 1; i <= n && i <= rows; i++) {
          name = names[i]; sub(/^findrect::/, "", name)
          printf "| `%s` | %.1f %% | %.1f %% |\n", name, 100 * inc[i] / total, 100 * own[i] / total
        }
        # Time outside the library (C library, kernel) of at least 1 %, by self time.
        for (i = 1; i <= m; i++)
          if (otherSelf[i] >= total / 100) printf "| `%s` (outside the library) | | %.1f %% |\n", other[i], 100 * otherSelf[i] / total
      }'
  exit
fi

command -v valgrind >/dev/null || { echo "profile.sh: valgrind is missing" >&2; exit 1; }
valgrind --tool=callgrind --callgrind-out-file="$out" "$exe" "${args[@]}" 2>/dev/null

# One annotate line: "  1,234 (5.67%)  file:function [object]". A function may
# appear once per source file its code came from (inlining), and callgrind
# counts the passages between those parts as calls: keep the largest
# inclusive count (never below the summed self count) and add up the self counts.
parse() {
  awk '
    $1 ~ /^[0-9,]+$/ && index($0, "findrect::") {
      ir = $1; gsub(",", "", ir)
      line = $0; sub(/^[^)]*\)[ \t]+/, "", line); sub(/ \[[^]]*\]$/, "", line)
      sub(/^[^:]*:/, "", line)
      print ir "\t" line
    }'
}
callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$out" 2>/dev/null | parse >"$out.incl"
callgrind_annotate --auto=no --inclusive=no --threshold=100 "$out" 2>/dev/null | parse >"$out.self"

awk -F'\t' -v rows="$rows" '
  FNR == NR { self[$2] += $1; next }
  { if ($1 > incl[$2]) incl[$2] = $1 }
  END {
    for (f in incl) if (self[f] > incl[f]) incl[f] = self[f]
    for (f in incl) if (f ~ /^findrect::LocateSquareCrop\(/) total = incl[f]
    if (total == 0) { print "profile.sh: LocateSquareCrop not found in the profile" > "/dev/stderr"; exit 1 }
    n = 0
    for (f in incl) if (f !~ /^findrect::pictures::/ && f !~ /^findrect::bench::/) order[++n] = f
    for (i = 2; i <= n; i++) { f = order[i]; j = i - 1
      while (j > 0 && incl[order[j]] < incl[f]) { order[j + 1] = order[j]; j-- }
      order[j + 1] = f }
    printf "LocateSquareCrop: %.0f million instructions\n\n", total / 1e6
    print "| function | inclusive | self |"
    print "|---|---:|---:|"
    for (i = 1; i <= n && i <= rows; i++) {
      f = order[i]; name = ""; depth = 0
      shown = f; gsub(/\(anonymous namespace\)::/, "", shown)
      # Argument lists are dropped for the table: foo(int, int) -> foo().
      for (c = 1; c <= length(shown); c++) {
        ch = substr(shown, c, 1)
        if (ch == "(") { if (depth++ == 0) name = name "(" }
        else if (ch == ")") { if (--depth == 0) name = name ")" }
        else if (depth == 0) name = name ch
      }
      sub(/^(void )?findrect::/, "", name)
      printf "| `%s` | %.1f %% | %.1f %% |\n", name, 100 * incl[f] / total, 100 * self[f] / total
    }
  }' "$out.self" "$out.incl"
