#!/usr/bin/env bash
# ESO finder charts against what they are made of, measured side by side in
# one run (median of N rounds):
#   veskavue-cli chart --eso of a list of 50 demo-survey fields, 10' x 10'
#   each, as JPEG (one process: 50 cuts and 50 charts with their fields,
#   marks and size limit) against
#   50 veskavue-cli extract cuts of the same fields and one veskavue-cli
#   render of the 50 to BMP (the plain viewer's work on them), and against
#   dd writing as many bytes as the BMPs with an fsync (the disk's own time).
# The figure to watch is the first ratio: at most 2.
# Usage: bench/finder_charts.sh [BUILD_DIR] [N]      (BUILD_DIR default: build)
set -euo pipefail
export LC_ALL=C
build=${1:-build}
runs=${2:-3}
cli=$build/bin/veskavue-cli
survey=$build/share/veskavue/survey
[ -x "$cli" ] || { echo "missing $cli: build the project first" >&2; exit 2; }
[ -d "$survey" ] || { echo "missing $survey: build the project first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache

# 25 fields round M31 and 25 round Polaris, 6' apart, on the demo plates.
list=$work/fields.csv
echo "position,fov,slit" >"$list"
for i in 0 1 2 3 4; do
  for j in 0 1 2 3 4; do
    awk -v i="$i" -v j="$j" 'BEGIN {
      printf "\"%.5f %+.5f\",4x4@37,11x1@37\n", 10.6847 + (i - 2) * 0.1 / cos(41.27 * 3.14159265 / 180), 41.2687 + (j - 2) * 0.1
      printf "\"%.5f %+.5f\",4x4@37,11x1@37\n", 37.9546 + (i - 2) * 0.1 / cos(89.2641 * 3.14159265 / 180), 89.2641 + (j - 2) * 0.1 - 0.05
    }' >>"$list"
  done
done
positions=$(tail -n +2 "$list" | cut -d'"' -f2)

out=$work/out
run_ms() {
  rm -rf "$out"
  mkdir "$out"
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

charts() {
  "$cli" chart --eso --run-id 110.2345.001 --pi "A. Observer" --list "$list" --out-dir "$out" \
    --width 10 --height 10 --format jpg --data "$survey"
}
cuts_renders() {
  local n=0
  while read -r p; do
    n=$((n + 1))
    # The R.A. box text is in hours.
    "$cli" extract --ra "$(awk -v d="${p% *}" 'BEGIN { printf "%.7f", d / 15 }')" --dec "${p#* }" \
      --width 10 --height 10 --data "$survey" "$out/$n.fits"
  done <<<"$positions"
  "$cli" render --out-dir "$out" "$out"/*.fits
}
# As many bytes as the 50 BMPs: 54 + rows of 353 x 3 bytes padded to 4, 353 rows.
bmp_bytes=$((50 * (54 + 353 * 1060)))
dd_bmp() {
  dd if=/dev/zero of="$out/disk.out" bs=1M iflag=count_bytes count="$bmp_bytes" conv=fsync status=none
}

# The BMPs' real size, from one run of the plain work.
run_ms cuts_renders >/dev/null
n_bmp=$(ls "$out"/*.bmp | wc -l)
real_bmp=$(cat "$out"/*.bmp | wc -c)
[ "$n_bmp" -eq 50 ] || { echo "only $n_bmp of 50 renders" >&2; exit 1; }
bmp_bytes=$real_bmp

declare -A times
for ((r = 0; r < runs; r++)); do
  for name in charts cuts_renders dd_bmp; do
    times[$name]+="$(run_ms "$name") "
  done
done
run_ms charts >/dev/null
n_jpg=$(ls "$out"/*.jpg | wc -l)
largest=$(ls -l "$out"/*.jpg | awk '{ if ($5 > m) m = $5 } END { print m }')
figure() { printf '%s\n' ${times[$1]} | median; }
round_ratio() {
  paste <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[$2]}) |
    awk '{ print ($2 > 0 ? $1 / $2 : 0) }' | median | awk '{ printf "%.2f", $1 }'
}
line() { printf '%-52s %7s ms %7s ms  x%s\n' "$1" "$(figure "$2")" "$(figure "$3")" "$(round_ratio "$2" "$3")"; }
printf '%-52s %10s %10s  %s\n' "median of $runs rounds" "ours" "against" "ratio"
line "50 --eso JPEG charts vs 50 cuts + renders to BMP" charts cuts_renders
line "50 cuts + renders to BMP vs dd of the BMPs' bytes" cuts_renders dd_bmp
line "50 --eso JPEG charts vs dd of the BMPs' bytes" charts dd_bmp
echo "($n_jpg JPEG charts, the largest $largest bytes; $n_bmp BMPs, $bmp_bytes bytes)"
