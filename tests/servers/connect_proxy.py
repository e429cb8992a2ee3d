#!/usr/bin/env python3
"""HTTP proxy for the network tests: tunnels CONNECT requests and forwards requests in the
absolute form, to 127.0.0.1 only.

Binds 127.0.0.1 on a free port and prints the port on the first line of its output.
--mode chooses how a CONNECT is answered:
  tunnel       "HTTP/1.0 200 Connection established", an empty line, then the tunnel
  header-line  as tunnel, with a header line before the empty line
  lf-only      as tunnel, lines ended by LF alone
  refuse       "HTTP/1.0 403 Forbidden" and an empty line, then the connection closes
  close-early  the status line only, then the connection closes
  long         header lines beyond 8 KiB, never an empty line
Everything the proxy reads from its clients is appended to the --log file.

Requests are parsed as strictly as a real proxy does: the request line is exactly
"METHOD SP target SP HTTP/d.d CRLF" (a CONNECT target is "host:port", any other target an
absolute "http://" address), header lines are "name: value CRLF" without folding, and the head
holds at most MAX_LINES lines of MAX_LINE bytes, MAX_HEAD bytes in all. Anything else is
answered "400 Bad Request" and the connection closes.
"""
import argparse
import re
import socket
import socketserver
import threading
import urllib.parse

log_lock = threading.Lock()
ALLOWED = ("127.0.0.1", "localhost")
MAX_LINE = 8 * 1024
MAX_LINES = 100
MAX_HEAD = 32 * 1024
TOKEN = rb"[!#$%&'*+\-.^_`|~0-9A-Za-z]+"
REQUEST_LINE = re.compile(rb"(" + TOKEN + rb") ([\x21-\x7e]+) HTTP/[0-9]\.[0-9]\r\n")
HEADER_LINE = re.compile(TOKEN + rb":[ \t]*[\x20-\x7e\x80-\xff\t]*\r\n")
AUTHORITY = re.compile(r"([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\]):([0-9]{1,5})")
BAD_REQUEST = b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"


def pipe(source, target, log):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if log:
                log(data)
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Handler(socketserver.BaseRequestHandler):
    def log(self, data):
        if self.server.log_path:
            with log_lock, open(self.server.log_path, "ab") as f:
                f.write(data)

    def read_line(self, limit):
        """One line up to its LF (at most limit bytes); None when the peer closed first,
        b"" when the line is longer than the limit."""
        data = b""
        while not data.endswith(b"\n"):
            if len(data) >= limit:
                return b""
            chunk = self.request.recv(1)
            if not chunk:
                return None
            data += chunk
        return data

    def read_head(self):
        """The head's lines, None when the peer closed, False when it breaks the grammar."""
        lines = []
        total = 0
        while True:
            line = self.read_line(MAX_LINE)
            if line is None:
                return None
            total += len(line)
            if not line.endswith(b"\r\n") or total > MAX_HEAD or len(lines) >= MAX_LINES:
                return False
            if line == b"\r\n":
                return lines
            lines.append(line)

    def handle(self):
        lines = self.read_head()
        if lines is None:
            return
        if lines:
            self.log(b"".join(lines) + b"\r\n")
        request = REQUEST_LINE.fullmatch(lines[0]) if lines else None
        if not request or not all(HEADER_LINE.fullmatch(line) for line in lines[1:]):
            self.request.sendall(BAD_REQUEST)
            return
        method, target = request.group(1).decode(), request.group(2).decode("latin-1")
        if method == "CONNECT":
            authority = AUTHORITY.fullmatch(target)
            if not authority or not 0 < int(authority.group(2)) < 65536:
                self.request.sendall(BAD_REQUEST)
                return
            self.tunnel(target)
        elif target.startswith("http://"):
            self.forward(target, b"".join(lines) + b"\r\n")
        else:
            self.request.sendall(BAD_REQUEST)

    def tunnel(self, target):
        host, _, port = target.rpartition(":")
        mode = self.server.mode
        if mode == "refuse":
            self.request.sendall(b"HTTP/1.0 403 Forbidden\r\n\r\n")
            return
        if mode == "close-early":
            self.request.sendall(b"HTTP/1.0 200 Connection established\r\n")
            return
        if mode == "long":
            for i in range(200):
                self.request.sendall(b"X-Filler-%03d: %s\r\n" % (i, b"x" * 60))
            return
        if host not in ALLOWED:
            self.request.sendall(b"HTTP/1.0 403 Forbidden\r\n\r\n")
            return
        upstream = socket.create_connection(("127.0.0.1", int(port)))
        if mode == "header-line":
            self.request.sendall(b"HTTP/1.0 200 Connection established\r\nProxy-Agent: test\r\n\r\n")
        elif mode == "lf-only":
            self.request.sendall(b"HTTP/1.0 200 Connection established\n\n")
        else:
            self.request.sendall(b"HTTP/1.0 200 Connection established\r\n\r\n")
        self.relay(upstream, log_client=False)

    def forward(self, target, head):
        url = urllib.parse.urlsplit(target)
        if url.hostname not in ALLOWED:
            self.request.sendall(b"HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection(("127.0.0.1", url.port or 80))
        upstream.sendall(head)
        self.relay(upstream, log_client=True)

    def relay(self, upstream, log_client):
        back = threading.Thread(target=pipe, args=(upstream, self.request, None), daemon=True)
        back.start()
        pipe(self.request, upstream, self.log if log_client else None)
        back.join()
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="tunnel")
    parser.add_argument("--log")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.mode = args.mode
    server.log_path = args.log
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
