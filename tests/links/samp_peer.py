#!/usr/bin/python3
# The other side of the SAMP tests: astropy's hub and an astropy client,
# driven by lines on standard input, reporting on standard output (one JSON
# object per line). The hub's lockfile is the one SAMP_HUB names.
import http.server
import json
import os
import sys
import threading
import urllib.parse

from astropy.samp import SAMPHubServer, SAMPIntegratedClient

lock = threading.Lock()


def say(**event):
    with lock:
        sys.stdout.write(json.dumps(event) + "\n")
        sys.stdout.flush()


hub = None
client = None
received = []


def on_message(private_key, sender_id, msg_id, mtype, params, extra):
    say(event="received", mtype=mtype, params=params, sender=sender_id)
    if msg_id is not None:
        client.reply(msg_id, {"samp.status": "samp.ok", "samp.result": {}})


def viewer_id():
    for cid in client.get_registered_clients():
        if client.get_metadata(cid).get("samp.name") == "VESKAVUE":
            return cid
    return None


class Files(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve_files(folder):
    handler = lambda *a, **k: Files(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


lockfile = urllib.parse.urlparse(os.environ["SAMP_HUB"][len("std-lockurl:"):]).path
for line in sys.stdin:
    words = line.split(None, 1)
    if not words:
        continue
    command, rest = words[0], (words[1].strip() if len(words) > 1 else "")
    try:
        if command == "hub-start":
            hub = SAMPHubServer(lockfile=lockfile, web_profile=False, pool_size=4)
            hub.start()
            say(event="hub-started")
        elif command == "hub-stop":
            if client is not None and client.is_connected:
                client.disconnect()
            hub.stop()
            say(event="hub-stopped")
        elif command == "client":
            client = SAMPIntegratedClient(
                name="peer", callable=True,
                metadata={"home.page": "https://peer.example/", "doc.url": "https://peer.example/doc"})
            client.connect()
            for mtype in ("coord.pointAt.sky", "image.load.fits", "table.highlight.row"):
                client.bind_receive_notification(mtype, on_message)
                client.bind_receive_call(mtype, on_message)
            say(event="client")
        elif command == "viewer":
            cid = viewer_id()
            say(event="viewer", id=cid, metadata=client.get_metadata(cid) if cid else None,
                subscriptions=client.get_subscriptions(cid) if cid else None)
        elif command == "call":
            # call MTYPE JSON-PARAMS: a synchronous call to the viewer
            mtype, params = rest.split(None, 1)
            response = client.call_and_wait(viewer_id(), {"samp.mtype": mtype, "samp.params": json.loads(params)}, "10")
            say(event="response", response=response)
        elif command == "notify":
            mtype, params = rest.split(None, 1)
            client.notify(viewer_id(), {"samp.mtype": mtype, "samp.params": json.loads(params)})
            say(event="notified")
        elif command == "field":
            # field PATH: 200 x 160 pixels of 2"/pixel centred (pixel 100.5,
            # 80.5) on (10.6847, +41.2687) deg
            import numpy
            from astropy.io import fits
            header = fits.Header()
            for key, value in (("CTYPE1", "RA---TAN"), ("CTYPE2", "DEC--TAN"),
                               ("CRVAL1", 10.6847), ("CRVAL2", 41.2687),
                               ("CRPIX1", 100.5), ("CRPIX2", 80.5),
                               ("CDELT1", -0.000555555556), ("CDELT2", 0.000555555556)):
                header[key] = value
            fits.PrimaryHDU(numpy.full((160, 200), 1000, dtype=numpy.int16), header).writeto(
                rest, overwrite=True)
            say(event="field")
        elif command == "votable":
            # votable PATH: three sources written by astropy as a VOTable
            from astropy.table import Table
            Table({"name": ["A", "B", "C"], "ra": [10.6847, 10.6921, 100.0],
                   "dec": [41.2687, 41.2687, 41.0], "mag": [8.0, 14.0, 5.0]}).write(
                rest, format="votable", overwrite=True)
            say(event="votable")
        elif command == "serve":
            say(event="serving", port=serve_files(rest))
        else:
            say(event="error", error="unknown command " + command)
    except Exception as e:  # reported, so the test sees what went wrong
        say(event="error", error=repr(e))
