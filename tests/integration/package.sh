#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from the build tree,
# checked by lintian (no E: tags), unpacked into a fresh root without a
# package manager (dpkg -x: the programs find their library and the demo
# survey beside themselves), and run from there:
#   package.sh BUILD_DIR SOURCE_DIR VERSION
# The desktop files of that root (the installed tree) pass appstreamcli's
# tree validation, desktop-file-validate and man's warnings.
set -u
build=$1 source=$2 version=$3
work=$(mktemp -d)
viewer_pid=
cleanup() {
  if [ -n "$viewer_pid" ]; then kill "$viewer_pid" 2>/dev/null; wait "$viewer_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$work/package/veskavue_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work/package"; echo "FAIL: no $deb"; exit 1; }

# One version: the package's and the installed metainfo's release (below)
# are the project's, as the programs' --version are.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libcfitsio10 libcurl4 libc6; do
  case "$depends" in *"$library "*) ;; *) fail "Depends has no $library: $depends" ;; esac
done
lintian --no-cfg "$deb" >"$work/lintian.log" 2>&1
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian errors:"; grep '^E: ' "$work/lintian.log"; fi
grep '^W: ' "$work/lintian.log"

root=$work/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
usr=$root/usr
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$work/run"
cd "$work/run" || exit 1

# The desktop files of the installed tree.
appstreamcli validate-tree --pedantic --no-net "$root" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate-tree"; }
grep -q "<release version=\"$version\" " "$usr/share/metainfo/org.veskavue.veskavue.metainfo.xml" ||
  fail "the metainfo's release is not $version"
# The metainfo as a build with a homepage makes it (its URL and screenshots).
appstreamcli validate --pedantic --no-net "$build/tools/desktop/published.metainfo.xml" \
  >"$work/appstream-published.log" 2>&1 ||
  { cat "$work/appstream-published.log"; fail "appstreamcli validate of the published metainfo"; }
grep -q '<image>https://example.org/veskavue/docs/viewer.png</image>' \
  "$build/tools/desktop/published.metainfo.xml" || fail "the published metainfo has no screenshot"
desktop-file-validate "$usr/share/applications/org.veskavue.veskavue.desktop" ||
  fail "desktop-file-validate"
for page in veskavue veskavue-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  LC_ALL=C.UTF-8 man -l "$usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^SYNOPSIS" ||
    fail "man $page has no synopsis"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/org.veskavue.veskavue.png
  # The PNG's IHDR: width and height as 32-bit big-endian numbers at bytes 16..23.
  dims=$(od -An --endian=big -tu4 -j16 -N8 "$png" 2>/dev/null | tr -s ' ' | sed 's/^ //; s/ $//')
  [ "$dims" = "$size $size" ] || fail "icon ${size}x$size: $dims"
done

# The command-line companion from the package.
out=$("$usr/bin/veskavue-cli" --version)
[ "$out" = "veskavue-cli $version" ] || fail "veskavue-cli --version: '$out'"
out=$("$usr/bin/veskavue" --version)
[ "$out" = "veskavue $version" ] || fail "veskavue --version: '$out'"
"$usr/bin/veskavue-cli" extract --ra 0:42.7 --dec +41:16 --width 10 --height 10 \
  --data "$usr/share/veskavue/survey" m31.fit >"$work/extract.log" 2>&1 ||
  { cat "$work/extract.log"; fail "extract from the installed demo survey"; }
"$usr/bin/veskavue-cli" render m31.fit m31.png >"$work/render.log" 2>&1 ||
  { cat "$work/render.log"; fail "render of the cut"; }
[ "$(head -c 8 m31.png 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "m31.png is not a PNG"
"$usr/bin/veskavue-cli" chart m31.fit m31-chart.png >"$work/chart.log" 2>&1 ||
  { cat "$work/chart.log"; fail "chart of the cut (the chart program in lib/veskavue)"; }

# The viewer's batch in a folder without VESKAVUE.CFG: its data location is
# the demo survey of the package.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
  "$usr/bin/veskavue" 00:42.7 +41:16 batch.fit 10 10 1 >"$work/batch.log" 2>&1 ||
  { cat "$work/batch.log"; fail "the viewer's batch on the installed demo survey"; }
[ -s batch.fit ] || fail "the viewer's batch wrote no batch.fit"

# The viewer's start under Xvfb: its main window is mapped, and it keeps
# running until it is ended.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r number <"$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=:$number QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS= "$usr/bin/veskavue" \
  >"$work/viewer.log" 2>&1 &
viewer_pid=$!
shown=
for _ in $(seq 200); do
  if DISPLAY=:$number xwininfo -root -tree 2>/dev/null | grep -q '"The VESKA DDE controlled'; then
    shown=yes; break
  fi
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { cat "$work/viewer.log"; fail "the installed viewer showed no main window"; }
kill -0 "$viewer_pid" 2>/dev/null || fail "the installed viewer ended by itself"
kill "$viewer_pid"; wait "$viewer_pid" 2>/dev/null; viewer_pid=
kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "package: lintian without errors, installed and run from a fresh root"
