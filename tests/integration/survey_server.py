#!/usr/bin/env python3
"""A stand-in survey service on a free loopback port for the online tests.

Usage: survey_server.py ANSWER_FILE [CERT_FILE KEY_FILE]
With a certificate and key it speaks https. Prints the port on the first line of standard output, then serves until
standard input closes (the test ends) or it is terminated:
  /good...      200, ANSWER_FILE with its Content-Length
  /status500    500 with a short HTML page
  /html         200, an HTML page where a FITS file should be
  /cut          200, Content-Length of the whole file, half of it, then close
  /empty        200, no body
  /hang         accepts, reads the request and never answers
  /endless      200 without a length, then 1 MB blocks until the client leaves (at most 2 GB)
  /longheader   200 with a 1 MB header line
  /manyheaders  200 with 100 header lines of 1 kB
  /redirect?URL 302 to URL (percent-encoded in the query)
  /loop         302 to itself
  /sesame?NAME  a name resolver's text answer; "unknown" has no position
  /hits?PATH    how many requests PATH (without its query) has had
  /cone...      a cone search's VOTable answer of two sources
  /query?PATH   the query string of PATH's last request
"""
import http.server
import ssl
import sys
import threading
import urllib.parse

ANSWER = open(sys.argv[1], "rb").read()
hits = {}
queries = {}
CONE_ANSWER = b"""<?xml version="1.0" encoding="UTF-8"?>
<!-- a cone search's answer -->
<VOTABLE version="1.4" xmlns="http://www.ivoa.net/xml/VOTable/v1.3">
<RESOURCE type="results"><TABLE>
<FIELD name="Source" datatype="char" arraysize="*" ucd="meta.id;meta.main"/>
<FIELD name="RA_ICRS" datatype="double" unit="deg" ucd="pos.eq.ra;meta.main"/>
<FIELD name="DE_ICRS" datatype="double" unit="deg" ucd="pos.eq.dec;meta.main"/>
<FIELD name="Gmag" datatype="float" unit="mag" ucd="phot.mag;em.opt"/>
<DATA><TABLEDATA>
<TR><TD>A</TD><TD>10.6847</TD><TD>41.2687</TD><TD>8.5</TD></TR>
<TR><TD>B</TD><TD>10.6900</TD><TD>41.2700</TD><TD>12.25</TD></TR>
</TABLEDATA></DATA></TABLE></RESOURCE></VOTABLE>
"""
lock = threading.Lock()
stop = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, ctype, length=None):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/hits":
            with lock:
                n = hits.get(urllib.parse.unquote(url.query), 0)
            self.send(200, str(n).encode(), "text/plain")
            return
        if url.path == "/query":
            with lock:
                q = queries.get(urllib.parse.unquote(url.query), "")
            self.send(200, q.encode(), "text/plain")
            return
        with lock:
            hits[url.path] = hits.get(url.path, 0) + 1
            queries[url.path] = url.query
        if url.path.startswith("/cone"):
            self.send(200, CONE_ANSWER, "text/xml;content=x-votable")
        elif url.path.startswith("/good"):
            self.send(200, ANSWER, "application/x-fits")
        elif url.path == "/status500":
            self.send(500, b"<html><body>Internal error</body></html>", "text/html")
        elif url.path == "/html":
            self.send(200, b"<html><body>No plate covers this field.</body></html>", "text/html")
        elif url.path == "/cut":
            self.send(200, ANSWER[: len(ANSWER) // 2], "application/x-fits", len(ANSWER))
            self.close_connection = True
        elif url.path == "/empty":
            self.send(200, b"", "application/x-fits")
        elif url.path == "/endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/x-fits")
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"\0" * (1 << 20)
            try:
                for _ in range(2048):
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True
        elif url.path in ("/longheader", "/manyheaders"):
            self.send_response(200)
            if url.path == "/longheader":
                self.send_header("X-Long", "a" * (1 << 20))
            else:
                for i in range(100):
                    self.send_header("X-Line-%d" % i, "b" * 1024)
            self.send_header("Content-Type", "application/x-fits")
            self.send_header("Content-Length", str(len(ANSWER)))
            self.end_headers()
            self.wfile.write(ANSWER)
        elif url.path == "/hang":
            stop.wait(600)
            self.close_connection = True
        elif url.path in ("/redirect", "/loop"):
            self.send_response(302)
            self.send_header("Location", urllib.parse.unquote(url.query) if url.path == "/redirect"
                             else "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/sesame":
            name = urllib.parse.unquote(url.query)
            if name == "unknown":
                body = "# unknown\n#! *** Nothing found *** \n"
            else:
                body = ("# %s\n#=S=Simbad: 1\n%%J 10.68470833 +41.26875000 = 00:42:44.33 +41:16:07.5\n"
                        % name)
            self.send(200, body.encode(), "text/plain")
        else:
            self.send(404, b"not here", "text/plain")


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that leaves early (a refused answer) is no fault here


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    stop.set()


if __name__ == "__main__":
    main()
