#!/usr/bin/env bash
# Whole-process timings, measured side by side in one run (median of N):
#   veskavue-cli render of a 16-bit 8192 x 8192 star field to BMP (with the
#   default auto-range, and with --no-auto) against a program that only writes
#   a BMP of the same size from memory; veskavue-cli to8bit against a program
#   that only writes a file of the 8-bit output's size; all of them against dd
#   writing as many bytes with an fsync (the disk's own time); and ImageMagick's
#   convert of the same FITS file to BMP at 2048 and 4096 pixels square.
# Usage: bench/whole_process.sh [BUILD_DIR] [N]      (BUILD_DIR default: build)
set -euo pipefail
export LC_ALL=C
build=${1:-build}
runs=${2:-5}
cli=$build/bin/veskavue-cli
tools=$build/bench
for t in "$cli" "$tools/fits_star_field" "$tools/write_bmp_floor" "$tools/write_file_floor"; do
  [ -x "$t" ] || { echo "missing $t: build the project first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

out=$work/out  # what the timed commands write
mkdir "$out"

# Wall time in milliseconds of one run of a command. Each run writes a new
# file: what the run before wrote is removed first, outside the timing, so no
# run pays for freeing the last one's 200 MB.
run_ms() {
  rm -f "$out"/*
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
# The median of the numbers on standard input (the machine may be shared: the
# median is steadier than the mean and fairer than the best).
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
# Median wall time of N runs of a command.
median_ms() {
  for ((i = 0; i < runs; i++)); do run_ms "$@"; done | median
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

big=$work/field8192.fits
"$tools/fits_star_field" "$big" 8192 8192 16
cat "$big" >/dev/null  # into the page cache
out8_bytes=$(( 2880 + (8192 * 8192 + 2879) / 2880 * 2880 ))
bmp_bytes=$(( 54 + 8192 * 3 * 8192 ))

# The commands compared. dd writes as many bytes from memory with one fsync
# at the end: the disk's own time for them.
floor() { "$tools/write_bmp_floor" 8192 8192 "$out/floor.bmp"; }
auto() { "$cli" render "$big" "$out/a.bmp"; }
noauto() { "$cli" render --no-auto "$big" "$out/b.bmp"; }
dd_bmp() { dd if=/dev/zero of="$out/disk.out" bs=1M iflag=count_bytes count="$bmp_bytes" conv=fsync status=none; }
floor8() { "$tools/write_file_floor" "$out8_bytes" "$out/floor.fits8"; }
to8() { "$cli" to8bit "$big" "$out/c.fits8"; }
dd_8() { dd if=/dev/zero of="$out/disk.out" bs=1M iflag=count_bytes count="$out8_bytes" conv=fsync status=none; }
order=(floor auto noauto dd_bmp floor8 to8 dd_8)
# Rounds of one run of each command in turn, so a drift of the machine's speed
# reaches all of them alike: a figure is the median over the rounds, a ratio
# the median of the rounds' own ratios.
declare -A times
for ((r = 0; r < runs; r++)); do
  for name in "${order[@]}"; do
    times[$name]+="$(run_ms "$name") "
  done
done
figure() { printf '%s\n' ${times[$1]} | median; }
round_ratio() {
  paste <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[$2]}) |
    awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | median | awk '{ printf "%.2f", $1 }'
}
line() { printf '%-44s %7s ms %7s ms  x%s\n' "$1" "$(figure "$2")" "$(figure "$3")" "$(round_ratio "$2" "$3")"; }

printf '%-44s %10s %10s  %s\n' "median of $runs rounds" "ours" "floor" "ratio"
line "render 8192^2 16-bit -> BMP (auto)" auto floor
line "render 8192^2 16-bit -> BMP (--no-auto)" noauto floor
line "to8bit 8192^2 16-bit" to8 floor8
printf '\n%-44s %10s %10s  %s\n' "against dd writing as many bytes, fsync" "ours" "dd" "ratio"
line "the BMP floor program" floor dd_bmp
line "render (auto)" auto dd_bmp
line "render (--no-auto)" noauto dd_bmp
line "to8bit" to8 dd_8

if command -v convert >/dev/null 2>&1; then
  printf '\n%-44s %10s %10s  %s\n' "median of $runs, against ImageMagick" "ours" "convert" "convert/ours"
  for n in 2048 4096; do
    f=$work/field$n.fits
    "$tools/fits_star_field" "$f" "$n" "$n" 16
    cat "$f" >/dev/null
    ours=$(median_ms "$cli" render --no-auto "$f" "$out/ours$n.bmp")
    theirs=$(median_ms convert "$f" "$out/im$n.bmp")
    printf '%-44s %7s ms %7s ms  x%s\n' "FITS $n^2 16-bit -> BMP" "$ours" "$theirs" "$(ratio "$theirs" "$ours")"
  done
fi
