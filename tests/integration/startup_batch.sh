#!/usr/bin/env bash
# Batch mode from a shell without a display, as a script would run it:
#   startup_batch.sh build BUILD_DIR   the viewer of the build tree
#   startup_batch.sh install BUILD_DIR  installed into a fresh prefix, which is
#                                       then moved, so nothing points back
# Each run starts in an empty folder without VESKAVUE.CFG, so the data
# location is the demo survey that the viewer finds beside itself.
set -u
mode=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$mode" = install ]; then
  cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
  mv "$work/staged" "$work/prefix"
  for f in bin/veskavue bin/veskavue-cli lib/veskavue/libgetdss.so lib/veskavue/getdss-cut \
           share/veskavue/survey/north share/applications/org.veskavue.veskavue.desktop \
           share/icons/hicolor/scalable/apps/org.veskavue.veskavue.svg; do
    [ -e "$work/prefix/$f" ] || fail "not installed: $f"
  done
  viewer=$work/prefix/bin/veskavue
else
  viewer=$build/bin/veskavue
fi

run() {  # folder, arguments...
  local folder=$1; shift
  mkdir -p "$folder"
  (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
     XDG_CACHE_HOME="$work/cache" timeout 60 "$viewer" "$@" >"$folder.out" 2>"$folder.err")
}
has_card() { head -c 2880 "$1" | grep -q "$2"; }

run "$work/polaris" 02:32 +89:16 polaris.fit8 20 20 1
status=$?
[ $status -eq 0 ] || fail "polaris: exit status $status, stderr: $(cat "$work/polaris.err")"
[ -s "$work/polaris.err" ] && fail "polaris: unexpected stderr: $(cat "$work/polaris.err")"
has_card "$work/polaris/polaris.fit" "BITPIX  =                   16" || fail "polaris.fit is not the 16-bit cut"
has_card "$work/polaris/polaris.fit8" "BITPIX  =                    8" || fail "polaris.fit8 is not the 8-bit copy"

run "$work/bad" 02:3x +89:16 bad.fit8 20 20 1
status=$?
[ $status -eq 65 ] || fail "parse error: exit status $status, expected 65"
grep -qx "veskavue: 3x contains illegal character(s)!" "$work/bad.err" ||
  fail "parse error: stderr was: $(cat "$work/bad.err")"
[ -e "$work/bad/bad.fit" ] && fail "parse error: a file was written"

run "$work/nowhere" 12:00 -30:00 south.fit 20 20 1
status=$?
[ $status -eq 3 ] ||
  fail "no plate there: exit status $status, expected the library's 3; stderr: $(tail -40 "$work/nowhere.err")"
grep -qx "veskavue: Error: 3" "$work/nowhere.err" ||
  fail "no plate there: stderr was: $(cat "$work/nowhere.err")"

if [ "$mode" = install ]; then
  # The installed copy's pole plate damaged: its compressed tiles declare
  # 4096 x 4096 pixels, which crashes the decoder. The viewer ends with the
  # library's 4 and leaves nothing behind.
  perl -0777 -pi -e 's/\xdd\x99\x00\x00\x01\x00\x00\x00\x01\x00/\xdd\x99\x00\x00\x10\x00\x00\x00\x10\x00/g' \
    "$work/prefix/share/veskavue/survey/north/demo-pole-b.fits.fz"
  rm -rf "$work/cache"
  run "$work/damaged" 02:32 +89:16 polaris.fit8 20 20 1
  status=$?
  [ $status -eq 4 ] || fail "damaged plate: exit status $status, expected the library's 4"
  grep -qx "veskavue: Error: 4" "$work/damaged.err" ||
    fail "damaged plate: stderr was: $(cat "$work/damaged.err")"
  [ -z "$(ls -A "$work/damaged")" ] || fail "damaged plate: left $(ls -A "$work/damaged")"
fi

if [ $failures -eq 0 ]; then echo "batch ($mode): all checks passed"; fi
exit $((failures > 0))
