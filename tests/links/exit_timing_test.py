#!/usr/bin/python3
# The viewer's end with every link on: registered with astropy's SAMP hub, a
# client on the telescope port, KStars looked for, its DDE server holding a
# client's conversation and its DDE client in conversation with the
# planetarium's stand-in (veska). Ten starts end by closing the last window
# through the window manager (openbox, as a user's click on the frame's close
# button does), ten by SIGTERM and SIGINT in turn. Each start must end with
# status 0, unregistered from the hub, the telescope client let go and both
# of its bus names (the DDE service's and the application id) released; while
# it runs it holds both.
#
# Timing, from the close request or the signal to the process's end: the
# median of each ten at most BOUND_S, at least eight of each ten within it,
# and none over max(1 s, 2 x BOUND_S). Every check of the work done on the
# way out is made on every start; only the clock is read this way, because
# on a loaded two-core machine a start may lose the processor for a few
# hundred milliseconds to other work, while a fault of the way out (a wait on
# a timeout, a thread joined while blocked, a link closed after its peer's
# own timeout) shows in most starts or as a stall of a second or more.
#
# Run under openbox on Xvfb (under_openbox.sh) and dbus-run-session:
#   python3 exit_timing_test.py VESKAVUE VESKA APP_ID BOUND_S
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from astropy.samp import SAMPHubServer, SAMPIntegratedClient

viewer, veska, app_id, bound = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
ceiling = max(1.0, 2 * bound)
work = tempfile.mkdtemp(prefix="exit_timing_")
runtime = tempfile.mkdtemp(prefix="exit_timing_run_")
lock = os.path.join(work, "lock")
os.environ["SAMP_HUB"] = "std-lockurl:file://" + lock
hub = SAMPHubServer(lockfile=lock, web_profile=False, pool_size=4)
hub.start()
peer = SAMPIntegratedClient(name="peer")
peer.connect()
# The planetarium's stand-in, for the viewer's DDE client.
planetarium = subprocess.Popen([veska, "output"], stdout=subprocess.DEVNULL)


def viewer_ids():
    return [c for c in peer.get_registered_clients()
            if peer.get_metadata(c).get("samp.name") == "VESKAVUE"]


def gdbus(*args):
    return subprocess.run(["gdbus", "call", "--session"] + list(args), capture_output=True,
                          text=True, timeout=10)


def has_owner(name):
    r = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
              "--method", "org.freedesktop.DBus.NameHasOwner", name)
    return r.stdout.strip() == "(true,)"


def main_window_of(pid):
    """The id of pid's main window as openbox manages it (wmctrl -lp), or None."""
    r = subprocess.run(["wmctrl", "-lp"], capture_output=True, text=True)
    for line in r.stdout.splitlines():
        fields = line.split(None, 4)
        if len(fields) == 5 and fields[2] == str(pid) and "The VESKA DDE controlled" in fields[4]:
            return fields[0]
    return None


if subprocess.run(["gdbus", "wait", "--session", "--timeout", "20", "dde.veska"]).returncode:
    sys.exit("the planetarium's stand-in did not take dde.veska")

probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
os.makedirs(os.path.join(work, "cfg", "veskavue"))
with open(os.path.join(work, "cfg", "veskavue", "veskavue.conf"), "w") as f:
    f.write("[stellarium]\nenabled = true\nport = %d\n[samp]\nenabled = true\n"
            "[kstars]\nenabled = true\n" % port)
env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "cfg"),
           XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_RUNTIME_DIR=runtime,
           QT_QPA_PLATFORM="xcb")

failures = []
times = {"closing the last window": [], "a signal": []}
ways = ["close"] * 10 + [signal.SIGTERM, signal.SIGINT] * 5
for start, way in enumerate(ways):
    what = "the window closed" if way == "close" else way.name
    process = subprocess.Popen([viewer], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    telescope = None
    window = None
    while time.monotonic() < deadline:
        if telescope is None:
            try:
                telescope = socket.create_connection(("127.0.0.1", port), timeout=1)
            except OSError:
                pass
        window = window or main_window_of(process.pid)
        if telescope is not None and window and viewer_ids():
            break
        time.sleep(0.05)
    if telescope is None or not window or not viewer_ids():
        process.kill()
        sys.exit("start %d: the viewer did not come up with its window and links" % start)
    # A client's conversation with the viewer's DDE server, held to the end.
    opened = gdbus("--dest", "dde.veskavue", "--object-path", "/output",
                   "--method", "dde.Conversation.Connect")
    if opened.returncode != 0:
        failures.append("start %d: no DDE conversation: %s" % (start, opened.stderr))
    for name in ("dde.veskavue", app_id):
        if not has_owner(name):
            failures.append("start %d: %s is not owned while the viewer runs" % (start, name))
    time.sleep(0.2)  # the telescope client is taken in
    if way == "close":
        began = time.monotonic()
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)
    else:
        began = time.monotonic()
        process.send_signal(way)
    try:
        status = process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        sys.exit("start %d: still running 10 s after %s" % (start, what))
    took = time.monotonic() - began
    times["closing the last window" if way == "close" else "a signal"].append(took)
    if status != 0:
        failures.append("start %d: status %d after %s" % (start, status, what))
    if took > ceiling:
        failures.append("start %d: %.3f s after %s (at most %.1f s)" % (start, took, what, ceiling))
    if viewer_ids():
        failures.append("start %d: still registered after %s" % (start, what))
    for name in ("dde.veskavue", app_id):
        if has_owner(name):
            failures.append("start %d: %s still owned after %s" % (start, name, what))
    telescope.settimeout(2)
    try:
        while telescope.recv(4096):
            pass
    except OSError as e:
        failures.append("start %d: telescope client not let go: %s" % (start, e))
    telescope.close()

for way, taken in times.items():
    median = statistics.median(taken)
    within = sum(1 for t in taken if t <= bound)
    print("exit after %s: median %.3f s, worst %.3f s, %d of %d within %.1f s" %
          (way, median, max(taken), within, len(taken), bound))
    if median > bound:
        failures.append("exit after %s: median %.3f s over %.1f s" % (way, median, bound))
    if within < 8:
        failures.append("exit after %s: only %d of %d within %.1f s" %
                        (way, within, len(taken), bound))
planetarium.terminate()
planetarium.wait(10)
peer.disconnect()
hub.stop()
if failures:
    sys.exit("\n".join(failures))
