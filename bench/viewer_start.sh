#!/usr/bin/env bash
# The viewer as a user meets a large plate, measured side by side in one run
# (median of N):
#   - the viewer started on a SIDE x SIDE 16-bit star field (default 20000)
#     until it answers on D-Bus (a Request of mouse_pos), minus its start
#     without a file, offscreen; its peak resident size with the file;
#   - Debian's saods9 showing the same file with "-zoom to fit" and leaving
#     ("-exit"), minus its own start and leave, on an Xvfb screen, when both
#     are installed ("not available" otherwise);
#   - the resident size of the windows after a 512 x 512 file is opened next
#     (File menu, offscreen: build/bench/picture_memory), against a fresh
#     start with that file alone.
# Usage: bench/viewer_start.sh [BUILD_DIR] [N] [SIDE]    (BUILD_DIR default: build)
set -euo pipefail
export LC_ALL=C
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
side=${3:-20000}
viewer=$build/bin/veskavue
tools=$build/bench
for t in "$viewer" "$tools/fits_star_field" "$tools/picture_memory"; do
  [ -x "$t" ] || { echo "missing $t: build with -DVESKAVUE_BENCH=ON first" >&2; exit 2; }
done
for t in dbus-run-session gdbus; do
  command -v "$t" >/dev/null || { echo "missing $t (dbus, libglib2.0-bin)" >&2; exit 2; }
done
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

big=$work/field$side.fits
small=$work/field512.fits
"$tools/fits_star_field" "$big" "$side" "$side" 16
"$tools/fits_star_field" "$small" 512 512 16
cat "$big" "$small" >/dev/null  # into the page cache

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# One start of the viewer (arguments: its command line) on a session bus of
# its own: "milliseconds_until_it_answers peak_kib".
viewer_once() {
  dbus-run-session -- bash -c '
    t0=$(date +%s%N)
    QT_QPA_PLATFORM=offscreen "$0" "$@" >/dev/null 2>&1 &
    pid=$!
    until gdbus call --session --dest dde.veskavue --object-path /output \
        --method dde.Conversation.Request mouse_pos >/dev/null 2>&1; do
      kill -0 $pid 2>/dev/null || { echo "the viewer ended early" >&2; exit 1; }
      sleep 0.005
    done
    t1=$(date +%s%N)
    peak=$(awk "/^VmHWM/ { print \$2 }" /proc/$pid/status)
    kill $pid
    wait $pid 2>/dev/null || true
    echo "$(( (t1 - t0) / 1000000 )) $peak"' "$viewer" "$@" 2>/dev/null
}

bare=() with=() peaks=()
for ((i = 0; i < runs; i++)); do
  read -r ms _ < <(viewer_once); bare+=("$ms")
  read -r ms peak < <(viewer_once "$big"); with+=("$ms"); peaks+=("$peak")
done
bare_ms=$(printf '%s\n' "${bare[@]}" | median)
with_ms=$(printf '%s\n' "${with[@]}" | median)
peak_kib=$(printf '%s\n' "${peaks[@]}" | median)
ours=$((with_ms - bare_ms))

theirs="not available"
if command -v ds9 >/dev/null && command -v Xvfb >/dev/null; then
  number=$((90 + RANDOM % 100))
  display=:$number
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for ((i = 0; i < 100; i++)); do [ -S /tmp/.X11-unix/X$number ] && break; sleep 0.05; done
  ds9_ms() {
    local t0
    t0=$(now_ms)
    DISPLAY=$display ds9 "$@" -exit >/dev/null 2>&1
    echo $(( $(now_ms) - t0 ))
  }
  ds9_bare=() ds9_with=()
  for ((i = 0; i < runs; i++)); do
    ds9_bare+=("$(ds9_ms)")
    ds9_with+=("$(ds9_ms "$big" -zoom to fit)")
  done
  theirs=$(( $(printf '%s\n' "${ds9_with[@]}" | median) - $(printf '%s\n' "${ds9_bare[@]}" | median) ))
fi

read -r _ _ after_kib < <("$tools/picture_memory" "$big" "$small" | tail -1)
read -r _ _ fresh_kib < <("$tools/picture_memory" "$small")

printf 'median of %s, a %s x %s 16-bit star field in the page cache\n' "$runs" "$side" "$side"
printf '%-58s %8s ms\n' "viewer: start with the file until it answers, minus bare start" "$ours"
printf '%-58s %8s\n' "  (with the file / bare start, ms)" "$with_ms / $bare_ms"
if [ "$theirs" = "not available" ]; then
  printf '%-58s %8s\n' "saods9 -zoom to fit, minus its start" "not available"
else
  printf '%-58s %8s ms  ours/theirs x%s\n' "saods9 -zoom to fit, minus its start" "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
fi
printf '%-58s %8s MB\n' "viewer: peak resident size with the file" "$((peak_kib / 1024))"
printf '%-58s %8s MB\n' "windows: resident after a 512^2 file next" "$((after_kib / 1024))"
printf '%-58s %8s MB\n' "windows: resident, a fresh start with the 512^2 file" "$((fresh_kib / 1024))"
