#!/bin/sh
# One Stellarium session for all its checks: Stellarium under its own Xvfb,
# its configuration made from its own default_cfg.ini with the Telescope
# Control and Remote Control plug-ins on, one telescope ("external software
# or a remote computer") at the viewer's port; then the test program, given
# the Remote Control's URL and the telescope port.
#   stellarium_session.sh TEST-PROGRAM [ARGS...]
set -eu
test_program=$1
shift

default_cfg=/usr/share/stellarium/data/default_cfg.ini
command -v stellarium >/dev/null || { echo "stellarium is not installed (Debian: stellarium)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian: xvfb)" >&2; exit 1; }
[ -r "$default_cfg" ] || { echo "no $default_cfg" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid= stellarium_pid=
cleanup() {
  if [ -n "$stellarium_pid" ]; then kill "$stellarium_pid" 2>/dev/null || :; wait "$stellarium_pid" 2>/dev/null || :; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || :; wait "$xvfb_pid" 2>/dev/null || :; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
http_port=$(free_port)
telescope_port=$(free_port)

mkdir -p "$work/user/modules/TelescopeControl"
python3 - "$default_cfg" "$work/user/config.ini" "$http_port" <<'PY'
import sys
source, target, port = sys.argv[1:]
text = open(source).read()
text = text.replace("[plugins_load_at_startup]\n",
                    "[plugins_load_at_startup]\nTelescopeControl = true\nRemoteControl = true\n", 1)
text = text.replace("fullscreen                          = true", "fullscreen                          = false")
text += ("\n[RemoteControl]\nautostart = true\nenabled = true\nport = %s\nusePassword = false\n" % port)
open(target, "w").write(text)
PY
cat > "$work/user/modules/TelescopeControl/telescopes.json" <<JSON
{
  "1": {"name": "VESKAVUE", "connection": "remote", "equinox": "J2000", "host_name": "127.0.0.1",
        "tcp_port": $telescope_port, "delay": 500000, "connect_at_startup": true, "circles": []},
  "version": "0.4.1"
}
JSON

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
  stellarium --user-dir "$work/user" >"$work/stellarium.log" 2>&1 &
stellarium_pid=$!

# Stellarium's start takes seconds; its Remote Control answers once it is up.
i=0
until python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$http_port/api/main/status', timeout=1)" 2>/dev/null; do
  kill -0 "$stellarium_pid" 2>/dev/null || { tail -20 "$work/stellarium.log" >&2; echo "Stellarium stopped" >&2; exit 1; }
  i=$((i + 1))
  [ $i -lt 240 ] || { tail -20 "$work/stellarium.log" >&2; echo "Stellarium's Remote Control did not answer" >&2; exit 1; }
  sleep 0.5
done

status=0
STELLARIUM_HTTP=http://127.0.0.1:$http_port STELLARIUM_TELESCOPE_PORT=$telescope_port \
  "$test_program" "$@" || status=$?
[ $status -eq 0 ] || tail -20 "$work/stellarium.log" >&2
cleanup
trap - EXIT INT TERM
exit $status
