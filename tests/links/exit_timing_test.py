#!/usr/bin/python3
# The viewer's end by SIGTERM and SIGINT, every link on (registered with
# astropy's SAMP hub, a client on the telescope port, KStars looked for):
# ten starts, each must be over within the bound after the signal, with
# status 0, unregistered from the hub and the telescope client let go.
# Run under dbus-run-session: python3 exit_timing_test.py VESKAVUE BOUND_S
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

from astropy.samp import SAMPHubServer, SAMPIntegratedClient

viewer, bound = sys.argv[1], float(sys.argv[2])
work = tempfile.mkdtemp(prefix="exit_timing_")
runtime = tempfile.mkdtemp(prefix="exit_timing_run_")
lock = os.path.join(work, "lock")
os.environ["SAMP_HUB"] = "std-lockurl:file://" + lock
hub = SAMPHubServer(lockfile=lock, web_profile=False, pool_size=4)
hub.start()
peer = SAMPIntegratedClient(name="peer")
peer.connect()


def viewer_ids():
    return [c for c in peer.get_registered_clients()
            if peer.get_metadata(c).get("samp.name") == "VESKAVUE"]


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
           QT_QPA_PLATFORM="offscreen")

failures = []
times = []
for start in range(10):
    sig = signal.SIGTERM if start % 2 == 0 else signal.SIGINT
    process = subprocess.Popen([viewer], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    telescope = None
    while time.monotonic() < deadline and (telescope is None or not viewer_ids()):
        if telescope is None:
            try:
                telescope = socket.create_connection(("127.0.0.1", port), timeout=1)
            except OSError:
                pass
        time.sleep(0.05)
    if telescope is None or not viewer_ids():
        process.kill()
        sys.exit("start %d: the viewer did not come up with its links" % start)
    time.sleep(0.2)  # the telescope client is taken in
    began = time.monotonic()
    process.send_signal(sig)
    try:
        status = process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        sys.exit("start %d: still running 10 s after %s" % (start, sig.name))
    took = time.monotonic() - began
    times.append(took)
    if status != 0:
        failures.append("start %d: status %d after %s" % (start, status, sig.name))
    if took > bound:
        failures.append("start %d: %.3f s after %s" % (start, took, sig.name))
    if viewer_ids():
        failures.append("start %d: still registered after %s" % (start, sig.name))
    telescope.settimeout(2)
    try:
        while telescope.recv(4096):
            pass
    except OSError as e:
        failures.append("start %d: telescope client not let go: %s" % (start, e))
    telescope.close()

print("exit after the signal: worst %.3f s, median %.3f s" %
      (max(times), sorted(times)[len(times) // 2]))
peer.disconnect()
hub.stop()
if failures:
    sys.exit("\n".join(failures))
