#!/usr/bin/env bash
# The viewer as a user meets a large plate, measured side by side in one run
# (median of N rounds, each round one run of every command in turn):
#   - the floor: the file's bytes read from the page cache (dd to /dev/null);
#   - the viewer started on a SIDE x SIDE 16-bit star field (default 20000)
#     until the image window has painted the picture (bench/viewer_shown),
#     minus its start without a file until the main window has painted; its
#     peak resident size with the file;
#   - Debian's saods9 started on the same file until the file is loaded and
#     the display updated (a script given with -source runs "update
#     idletasks" and prints the clock), minus its start without a file;
#   both on the same Xvfb screen under openbox ("skipped: REASON" when either
#   cannot be had or saods9 cannot start);
#   - the resident size of the windows after a 512 x 512 file is opened next
#     (File menu, offscreen: build/bench/picture_memory), against a fresh
#     start with that file alone.
# Usage: bench/viewer_start.sh [BUILD_DIR] [N] [SIDE]    (BUILD_DIR default: build)
set -euo pipefail
export LC_ALL=C
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
side=${3:-20000}
tools=$build/bench
for t in "$tools/viewer_shown" "$tools/fits_star_field" "$tools/picture_memory"; do
  [ -x "$t" ] || { echo "missing $t: build with -DVESKAVUE_BENCH=ON first" >&2; exit 2; }
done
work=$(mktemp -d)
xvfb= openbox=
cleanup() {
  # Either may have ended already; the files go whatever happened.
  if [ -n "$openbox" ]; then kill "$openbox" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# Neither program reads the user's settings; the viewer's runtime folder is
# private.
mkdir -m 700 home runtime
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/runtime

big=$work/field$side.fits
small=$work/field512.fits
"$tools/fits_star_field" "$big" "$side" "$side" 16
"$tools/fits_star_field" "$small" 512 512 16
cat "$big" "$small" >/dev/null  # into the page cache

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }'; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
ms_of() { printf '%s\n' "$@" | median | awk '{ printf "%d", $1 / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# The floor: microseconds to read the file's bytes from the page cache.
read_us() {
  local t0
  t0=$(now_us)
  dd if="$big" of=/dev/null bs=1M status=none
  echo $(( $(now_us) - t0 ))
}

skip=
command -v Xvfb >/dev/null || skip="no Xvfb (xvfb)"
[ -z "$skip" ] && ! command -v openbox >/dev/null && skip="no openbox"
[ -z "$skip" ] && ! command -v dbus-run-session >/dev/null && skip="no dbus-run-session (dbus)"
if [ -z "$skip" ]; then
  number=$((90 + RANDOM % 100))
  while [ -e /tmp/.X11-unix/X$number ] || [ -e /tmp/.X$number-lock ]; do number=$((number + 1)); done
  export DISPLAY=:$number
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for ((i = 0; i < 200; i++)); do [ -S /tmp/.X11-unix/X$number ] && break; sleep 0.05; done
  [ -S /tmp/.X11-unix/X$number ] || skip="the Xvfb screen did not start"
fi
if [ -z "$skip" ]; then
  openbox >/dev/null 2>&1 &
  openbox=$!
  # Up once it names itself on the root window (or after 2 s).
  for ((i = 0; i < 40; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

# One start of the viewer on a session bus of its own: "microseconds_until_shown peak_kib".
viewer_once() {
  local t0 line
  t0=$(now_us)
  line=$(dbus-run-session -- timeout 120 "$tools/viewer_shown" "$@" 2>/dev/null | tail -1) || true
  [[ $line =~ ^[0-9]+\ [0-9]+$ ]] || return 1
  echo "$(( ${line% *} - t0 )) ${line#* }"
}
# One start of saods9 until its display is updated: microseconds.
printf 'update idletasks\nputs [clock microseconds]\nexit\n' >shown.tcl
ds9_once() {
  local t0 line
  t0=$(now_us)
  line=$(timeout 120 ds9 "$@" -source shown.tcl 2>ds9.err | tail -1) || true
  [[ $line =~ ^[0-9]+$ ]] || return 1
  echo $(( line - t0 ))
}

ds9_skip=$skip
if [ -z "$ds9_skip" ]; then
  if ! command -v ds9 >/dev/null; then
    ds9_skip="no ds9 (saods9)"
  elif ! ds9_once >/dev/null; then
    ds9_skip="saods9 did not start: $(head -c 200 ds9.err | tr '\n' ' ')"
  fi
fi

floor=() bare=() with=() peaks=() ds9_bare=() ds9_with=()
for ((i = 0; i < runs; i++)); do
  floor+=("$(read_us)")
  [ -n "$skip" ] && continue
  read -r us _ < <(viewer_once) || { skip="the viewer did not show its window"; continue; }
  bare+=("$us")
  read -r us peak < <(viewer_once "$big") || { skip="the viewer did not show the picture"; continue; }
  with+=("$us") peaks+=("$peak")
  [ -n "$ds9_skip" ] && continue
  us=$(ds9_once) || { ds9_skip="saods9 did not start: $(head -c 200 ds9.err | tr '\n' ' ')"; continue; }
  ds9_bare+=("$us")
  us=$(ds9_once "$big") || { ds9_skip="saods9 did not show the file: $(head -c 200 ds9.err | tr '\n' ' ')"; continue; }
  ds9_with+=("$us")
done
[ -n "$skip" ] && ds9_skip=$skip

floor_ms=$(ms_of "${floor[@]}")
printf 'median of %s, a %s x %s 16-bit star field (%s MB) in the page cache%s\n' \
  "$runs" "$side" "$side" "$(( $(stat -c %s "$big") / 1000000 ))" \
  "$([ -n "$skip" ] || echo ', on one Xvfb screen with openbox')"
printf '%-62s %8s ms\n' "floor: reading the file's bytes from the page cache" "$floor_ms"
if [ -n "$skip" ]; then
  printf '%-62s %s\n' "viewer: picture shown, minus its start" "skipped: $skip"
else
  bare_ms=$(ms_of "${bare[@]}") with_ms=$(ms_of "${with[@]}")
  ours=$((with_ms - bare_ms))
  peak_kib=$(printf '%s\n' "${peaks[@]}" | median)
  printf '%-62s %8s ms  x%s the floor\n' "viewer: picture shown, minus its start" "$ours" "$(ratio "$ours" "$floor_ms")"
  printf '%-62s %8s\n' "  (with the file / bare start, ms)" "$with_ms / $bare_ms"
fi
if [ -n "$ds9_skip" ]; then
  printf '%-62s %s\n' "saods9: file shown, minus its start" "skipped: $ds9_skip"
else
  ds9_bare_ms=$(ms_of "${ds9_bare[@]}") ds9_with_ms=$(ms_of "${ds9_with[@]}")
  theirs=$((ds9_with_ms - ds9_bare_ms))
  printf '%-62s %8s ms  ours/theirs x%s\n' "saods9: file shown, minus its start" "$theirs" "$(ratio "$ours" "$theirs")"
  printf '%-62s %8s\n' "  (with the file / bare start, ms)" "$ds9_with_ms / $ds9_bare_ms"
fi
if [ -z "$skip" ]; then
  printf '%-62s %8s MB\n' "viewer: peak resident size with the file" "$((peak_kib / 1024))"
fi

read -r _ _ after_kib < <(QT_QPA_PLATFORM=offscreen "$tools/picture_memory" "$big" "$small" | tail -1)
read -r _ _ fresh_kib < <(QT_QPA_PLATFORM=offscreen "$tools/picture_memory" "$small")
printf '%-62s %8s MB\n' "windows: resident after a 512^2 file next" "$((after_kib / 1024))"
printf '%-62s %8s MB\n' "windows: resident, a fresh start with the 512^2 file" "$((fresh_kib / 1024))"
