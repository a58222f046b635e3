#!/usr/bin/env bash
# Every top-level window of the viewer as the desktop sees it, under openbox
# (run by under_openbox.sh): the main window, the image window of a file
# named at start, and an error box (a garbage DDE poke) each carry the
# application's icon (_NET_WM_ICON) and its desktop file name (the
# properties X11 desktops read it from, and WM_CLASS as the menu entry's
# StartupWMClass names it).
#   window_identity.sh VESKAVUE VESKAVUE-CLI DEMO-SURVEY DESKTOP-FILE
set -u
viewer=$1 cli=$2 survey=$3 desktop=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
"$cli" extract --ra 0:42.7 --dec +41:16 --width 10 --height 10 --data "$survey" m31.fit >/dev/null ||
  { echo "FAIL: no cut to open"; exit 1; }
id=$(basename "$desktop" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")

clients() { xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr -d ','; }
wait_clients() {  # count: waits until openbox manages that many windows
  for _ in $(seq 200); do
    [ "$(clients | wc -w)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

export -f clients wait_clients
dbus-run-session -- bash -c '
  viewer=$1 id=$2 wm_class=$3
  # Two files as the menu entry'"'"'s Exec=veskavue %F passes them: the first shown.
  cp m31.fit m33.fit
  "$viewer" "$PWD/m31.fit" "$PWD/m33.fit" >viewer.log 2>&1 &
  pid=$!
  failures=0
  fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
  wait_clients 2 || fail "the main and the image window were not shown: $(cat viewer.log)"
  gdbus wait --session --timeout 20 dde.veskavue
  timeout 20 gdbus call --session --dest dde.veskavue --object-path /output \
    --method dde.Conversation.Poke target "no position" >poke.log 2>&1 &
  poke=$!
  wait_clients 3 || fail "the error box of a garbage poke was not shown"
  names=
  for w in $(clients); do
    name=$(xprop -id "$w" WM_NAME | sed "s/^[^=]*= //")
    names="$names $name"
    xprop -id "$w" _NET_WM_ICON | grep -q "Icon (16 x 16)" || fail "$name: no 16 x 16 _NET_WM_ICON"
    # Qt hands X11 the sizes up to 128 pixels.
    xprop -id "$w" _NET_WM_ICON | grep -q "Icon (128 x 128)" || fail "$name: no 128 x 128 _NET_WM_ICON"
    for property in _KDE_NET_WM_DESKTOP_FILE _GTK_APPLICATION_ID; do
      value=$(xprop -id "$w" "$property")
      [ "$value" = "$property(UTF8_STRING) = \"$id\"" ] || fail "$name: $value"
    done
    value=$(xprop -id "$w" WM_CLASS)
    [ "$value" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] || fail "$name: $value"
  done
  case $names in *'"'"'"m31.fit'"'"'*) ;; *) fail "the first file is not the one shown:$names" ;; esac
  echo "windows:$names"
  kill "$pid" "$poke" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit $failures
' window_identity "$viewer" "$id" "$wm_class"
status=$?
[ $status -eq 0 ] && echo "window identity: every window has the icon and the desktop file name"
exit $status
