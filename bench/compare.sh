#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times whole processes of the findrect tool against `vips smartcrop
# --interesting attention` and against decoding alone (`djpeg`), on JPEGs made
# from one sample photo at its own size and at 1920x1080, 4000x3000, 4032x3024
# and 3024x4032, and prints a Markdown table of medians and ratios.
#
#   bench/compare.sh [PHOTO] [RUNS]
#
# PHOTO defaults to tests/data/coffee.png, RUNS (per tool and size) to 7. The
# runs alternate tool by tool and size by size, so a slow spell of the machine
# hits every column alike. The tool comes from FINDRECT_CLI if set, else it is
# built (target findrect_cli) in FINDRECT_BUILD_DIR (default build/compare).
# An upscaled photo is smoother than a camera's and decodes faster; set
# FINDRECT_COMPARE_GRAIN to a noise sigma (e.g. 2) to add fixed-seed grain to
# every JPEG the script encodes, for camera-like file sizes and decode times.
# Needs netpbm, libvips-tools and libjpeg-turbo-progs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
photo="${1:-$root/tests/data/coffee.png}"
runs="${2:-7}"
quality=92
grain="${FINDRECT_COMPARE_GRAIN:-0}"

for tool in vips djpeg pngtopnm jpegtopnm pamfile pamscale pamaddnoise pnmflip pnmtojpeg perl; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (netpbm, libvips-tools, libjpeg-turbo-progs)" >&2; exit 1; }
done
[[ -r "$photo" ]] || { echo "compare.sh: cannot read $photo" >&2; exit 1; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: RUNS must be a positive number" >&2; exit 1; }

cli="${FINDRECT_CLI:-}"
if [[ -z "$cli" ]]; then
  build="${FINDRECT_BUILD_DIR:-$root/build/compare}"
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFINDRECT_BUILD_TESTS=OFF \
      -DFINDRECT_BUILD_JAVA=OFF >/dev/null
  fi
  cmake --build "$build" --target findrect_cli -j 6 >/dev/null  # a shared machine: at most 6 jobs
  cli="$(find "$build" -name findrect -type f -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)"
  [[ -n "$cli" ]] || { echo "compare.sh: no findrect binary under $build" >&2; exit 1; }
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

encode() {  # PPM on stdin, JPEG on stdout
  if [[ "$grain" != 0 ]]; then
    pamaddnoise -type gaussian -sigma1 "$grain" -sigma2 0 -seed 1 2>/dev/null | pnmtojpeg --quality=$quality
  else
    pnmtojpeg --quality=$quality
  fi
}

# The sample as PPM, then one JPEG per size; portrait sizes turn the photo first.
case "$photo" in
  *.png | *.PNG) pngtopnm "$photo" >"$work/src.ppm" ;;
  *) jpegtopnm "$photo" >"$work/src.ppm" 2>/dev/null ;;
esac
read -r sw sh < <(pamfile "$work/src.ppm" | awk '{for (i = 1; i < NF; i++) if ($(i + 1) == "by") {print $i, $(i + 2); exit}}')
pnmflip -cw "$work/src.ppm" >"$work/src-turned.ppm"

names=()
case "$photo" in
  *.jpg | *.jpeg | *.JPG | *.JPEG) cp "$photo" "$work/sample.jpg" ;;
  *) encode <"$work/src.ppm" >"$work/sample.jpg" ;;
esac
names+=("sample")
declare -A dims=([sample]="${sw}x${sh}")
for size in 1920x1080 4000x3000 4032x3024 3024x4032; do
  w="${size%x*}" h="${size#*x}" src="$work/src.ppm"
  if (( (h > w) != (sh > sw) )); then src="$work/src-turned.ppm"; fi
  pamscale -width "$w" -height "$h" "$src" | encode >"$work/$size.jpg"
  names+=("$size")
  dims[$size]="$size"
done

# Milliseconds of one whole process, on the monotonic clock; the timer's own
# start-up is outside the measured span.
elapsed_ms() {
  perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC -e '
    my $t0 = clock_gettime(CLOCK_MONOTONIC);
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
      open(STDOUT, ">", "/dev/null"); open(STDERR, ">", "/dev/null");
      exec(@ARGV) or exit 127;
    }
    waitpid($pid, 0);
    my $t1 = clock_gettime(CLOCK_MONOTONIC);
    exit 1 if $? != 0;
    printf "%.3f\n", ($t1 - $t0) * 1000;' -- "$@"
}

run_tool() {  # tool name, size name
  local jpg="$work/$2.jpg" side
  case "$1" in
    findrect) elapsed_ms "$cli" "$jpg" ;;
    vips)
      side="${dims[$2]}"; side=$(( ${side%x*} < ${side#*x} ? ${side%x*} : ${side#*x} ))
      elapsed_ms vips smartcrop "$jpg" "$work/vips-$2.jpg" "$side" "$side" --interesting attention ;;
    djpeg) elapsed_ms djpeg -outfile /dev/null "$jpg" ;;
  esac
}

tools=(findrect vips djpeg)
# One untimed round first: checks that every command works and warms the page cache.
for n in "${names[@]}"; do
  for t in "${tools[@]}"; do
    run_tool "$t" "$n" >/dev/null || { echo "compare.sh: $t failed on $n.jpg" >&2; exit 1; }
  done
done
for ((r = 0; r < runs; r++)); do
  for n in "${names[@]}"; do
    for t in "${tools[@]}"; do
      run_tool "$t" "$n" >>"$work/times-$t-$n" || { echo "compare.sh: $t failed on $n.jpg" >&2; exit 1; }
    done
  done
done

median() { sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "Whole processes, median of $runs runs each, milliseconds ($(basename "$photo"), JPEG quality $quality, grain $grain;"
echo "findrect at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(vips --version), djpeg $(djpeg -version 2>&1 | awk '{print $3; exit}'))."
echo
echo "| picture | JPEG MB | findrect | vips smartcrop | djpeg | findrect / vips | findrect / djpeg |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for n in "${names[@]}"; do
  f=$(median "$work/times-findrect-$n") v=$(median "$work/times-vips-$n") d=$(median "$work/times-djpeg-$n")
  bytes=$(stat -c %s "$work/$n.jpg")
  awk -v n="${dims[$n]}" -v b="$bytes" -v f="$f" -v v="$v" -v d="$d" \
    'BEGIN {printf "| %s | %.2f | %.1f | %.1f | %.1f | %.2f | %.2f |\n", n, b / 1e6, f, v, d, f / v, f / d}'
done
