#!/usr/bin/env python3
"""HTTP/1.1 test server (HTTPS when given a certificate) for the network tests.

Binds 127.0.0.1 on a free port and prints the port on the first line of its output.
Behaviour is chosen by the request path (the query gives sizes):
  /counted?n=N      N body bytes with Content-Length
  /chunked?n=N      N body bytes in chunks with extensions, then a trailer
  /close?n=N        N body bytes without a length, then the connection closes
  /zero             "Content-Length: 0" and no body; the connection stays open
  /empty            status 200 without a body, then the connection closes
  /cut?n=N          announces N bytes, sends half of them, closes
  /cookie?a=1&b=2   one Set-Cookie line per parameter but n, counted body of n bytes (0)
  /redirect?to=URL  302 to URL (also .../redirect?to=URL below any folder)
  /stall            answers only once /release has been asked for
  /release          releases the stalled requests
  /stall?id=K       answers only once /release?id=K has been asked for
  /drop             closes the connection without a reply
  /dropfirst?id=K   the first request for K is dropped as /drop, later ones get 5 bytes
  /files/NAME       64 body bytes with Content-Length
  /sized/N/NAME     N body bytes with Content-Length
  /hops?n=K         302 to /hops?n=K-1 (with flip=1 on the other of 127.0.0.1 and
                    localhost); /hops?n=0 gives 7 body bytes
Body byte i is i % 251. A request may use the absolute form; empty lines before a request
are skipped. Requests are parsed as a real server does: the request line is exactly
"METHOD SP target SP HTTP/d.d", header lines are "name: value" without folding, and a head
holds at most MAX_LINES lines of MAX_LINE bytes; anything else gets "400 Bad Request" and the
connection closes. Raw request heads (and POST bodies) are appended to the --log file; one line
"<client port> <method> <target>" per request to the --access-log file.
"""
import argparse
import re
import socket
import socketserver
import ssl
import sys
import threading
import urllib.parse

MAX_LINE = 8 * 1024
MAX_LINES = 100
TOKEN = rb"[!#$%&'*+\-.^_`|~0-9A-Za-z]+"
REQUEST_LINE = re.compile(rb"(" + TOKEN + rb") ([\x21-\x7e]+) HTTP/[0-9]\.[0-9]\r\n")
HEADER_LINE = re.compile(TOKEN + rb":[ \t]*[\x20-\x7e\x80-\xff\t]*\r\n")
PATTERN = bytes(i % 251 for i in range(251 * 4096))
BLOCK = 1 << 20
released = threading.Event()
log_lock = threading.Lock()
events_lock = threading.Lock()
stall_events = {}
dropped_ids = set()


def stall_event(key):
    with events_lock:
        return stall_events.setdefault(key, threading.Event())


def body_bytes(start, count):
    """Yields the pattern from offset start in blocks of up to BLOCK bytes."""
    while count > 0:
        offset = start % 251
        n = min(count, BLOCK, len(PATTERN) - offset)
        yield PATTERN[offset:offset + n]
        start += n
        count -= n


class Handler(socketserver.StreamRequestHandler):
    rbufsize = 65536
    # A head and its body go out in separate writes; without this each reply would wait
    # for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_raw(self, data):
        if self.server.log_path:
            with log_lock, open(self.server.log_path, "ab") as f:
                f.write(data)

    def read_head(self):
        """The head's lines; None when the peer closed, False when it breaks the grammar."""
        lines = []
        skipped = 0
        while True:
            line = self.rfile.readline(MAX_LINE + 1)
            if not line:
                return None
            if not line.endswith(b"\r\n") or len(lines) + skipped >= MAX_LINES:
                return False
            if line == b"\r\n":
                if lines:
                    return lines
                skipped += 1  # empty lines before a request (a kept connection's probes)
                continue
            lines.append(line)

    def send(self, data):
        self.wfile.write(data)

    def handle(self):
        try:
            while self.handle_one():
                self.wfile.flush()
        except (ConnectionError, ssl.SSLError, OSError):
            pass

    def respond(self, status, headers, body=b""):
        head = "HTTP/1.1 %s\r\n" % status
        for name, value in headers:
            head += "%s: %s\r\n" % (name, value)
        self.send(head.encode() + b"\r\n" + body)

    def handle_one(self):
        lines = self.read_head()
        if lines is None:
            return False
        request = REQUEST_LINE.fullmatch(lines[0]) if lines else None
        if not request or not all(HEADER_LINE.fullmatch(line) for line in lines[1:]):
            self.respond("400 Bad Request", [("Content-Length", "0"), ("Connection", "close")])
            return False
        raw = b"".join(lines) + b"\r\n"
        method, target = request.group(1).decode(), request.group(2).decode("latin-1")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.decode("latin-1").partition(":")
            headers[name.strip().lower()] = value.strip()
        if method == "POST":
            length = int(headers.get("content-length", "0"))
            raw += self.rfile.read(length)
        self.log_raw(raw)
        if self.server.access_log_path:
            with log_lock, open(self.server.access_log_path, "a") as f:
                f.write("%d %s %s\n" % (self.client_address[1], method, target))
        url = urllib.parse.urlsplit(target)
        path = url.path
        query = urllib.parse.parse_qsl(url.query)
        n = int(dict(query).get("n", "0"))
        if method == "POST":
            self.respond("200 OK", [("Content-Length", "2")], b"ok")
            return False
        if path == "/counted":
            self.respond("200 OK", [("Content-Length", str(n))])
            for block in body_bytes(0, n):
                self.send(block)
            return True
        if path == "/chunked":
            self.respond("200 OK", [("Transfer-Encoding", "chunked")])
            sent = 0
            for block in body_bytes(0, n):
                self.send(b"%x;ext=1\r\n" % len(block) + block + b"\r\n")
                sent += len(block)
            self.send(b"0;last=1\r\nX-Trailer: t\r\n\r\n")
            return True
        if path == "/close":
            self.respond("200 OK", [("Connection", "close")])
            for block in body_bytes(0, n):
                self.send(block)
            return False
        if path == "/zero":
            self.respond("200 OK", [("Content-Length", "0")])
            return True
        if path == "/empty":
            self.respond("200 OK", [("Connection", "close")])
            return False
        if path == "/cut":
            self.respond("200 OK", [("Content-Length", str(n))])
            for block in body_bytes(0, n // 2):
                self.send(block)
            return False
        if path == "/cookie":
            self.respond("200 OK", [("Set-Cookie", "%s=%s; Path=/" % kv) for kv in query if kv[0] != "n"]
                         + [("Content-Length", str(n))], PATTERN[:n])
            return True
        if path == "/redirect" or path.endswith("/redirect"):
            self.respond("302 Found", [("Location", dict(query).get("to", "/")),
                                       ("Content-Length", "0")])
            return True
        key = dict(query).get("id")
        if path == "/stall" and key is not None:
            stall_event(key).wait()
            self.respond("200 OK", [("Content-Length", "1")], b"s")
            return True
        if path == "/release" and key is not None:
            stall_event(key).set()
            self.respond("200 OK", [("Content-Length", "1")], b"r")
            return True
        if path.startswith("/sized/"):
            size = int(path.split("/")[2])
            self.respond("200 OK", [("Content-Length", str(size))])
            for block in body_bytes(0, size):
                self.send(block)
            return True
        if path.startswith("/files/"):
            self.respond("200 OK", [("Content-Length", "64")], PATTERN[:64])
            return True
        if path == "/hops":
            if n == 0:
                self.respond("200 OK", [("Content-Length", "7")], PATTERN[:7])
                return True
            flip = dict(query).get("flip") == "1"
            location = "/hops?n=%d&flip=%d" % (n - 1, int(flip))
            if flip:
                host = headers.get("host", "").split(":")[0]
                other = "127.0.0.1" if host == "localhost" else "localhost"
                location = "http://%s:%d%s" % (other, self.server.server_address[1], location)
            self.respond("302 Found", [("Location", location), ("Content-Length", "0")])
            return True
        if path == "/dropfirst":
            with events_lock:
                first = key not in dropped_ids
                dropped_ids.add(key)
            if first:
                return False
            self.respond("200 OK", [("Content-Length", "5")], PATTERN[:5])
            return True
        if path == "/stall":
            released.wait()
            self.respond("200 OK", [("Content-Length", "1")], b"s")
            return True
        if path == "/release":
            released.set()
            self.respond("200 OK", [("Content-Length", "1")], b"r")
            return True
        if path == "/drop":
            return False
        self.respond("404 Not Found", [("Content-Length", "0")])
        return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context, log_path, access_log_path=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.log_path = log_path
        self.access_log_path = access_log_path

    def get_request(self):
        sock, address = super().get_request()
        if self.context:
            sock.settimeout(30)
            try:
                sock = self.context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                sock.close()
                raise OSError("handshake failed")
            sock.settimeout(None)
        return sock, address

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    parser.add_argument("--access-log")
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    server = Server(context, args.log, args.access_log)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
