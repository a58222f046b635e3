#!/bin/sh
# Runs a test program on a private X server (Xvfb, 1280 x 800) under the
# openbox window manager, with Qt's xcb platform:
#   under_openbox.sh TEST-PROGRAM [ARGS...]
# VESKAVUE_SCREENSHOTS=DIR makes the program leave screenshots there.
set -eu
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian: xvfb)" >&2; exit 1; }
command -v openbox >/dev/null || { echo "openbox is not installed (Debian: openbox)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid= openbox_pid=
cleanup() {
  if [ -n "$openbox_pid" ]; then kill "$openbox_pid" 2>/dev/null || :; wait "$openbox_pid" 2>/dev/null || :; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || :; wait "$xvfb_pid" 2>/dev/null || :; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb writes its display number once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r number <"$work/display" || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
# openbox with its own empty configuration folder, so no user's settings count.
XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
# The test waits until openbox frames a window before it measures anything.
status=0
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= DBUS_SESSION_BUS_ADDRESS= \
  "$@" || status=$?
[ $status -eq 0 ] || cat "$work/openbox.log" >&2
exit $status
