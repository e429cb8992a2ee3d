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
"""
import argparse
import socket
import socketserver
import threading
import urllib.parse

log_lock = threading.Lock()
ALLOWED = ("127.0.0.1", "localhost")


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

    def read_head(self):
        data = b""
        while b"\r\n\r\n" not in data and b"\n\n" not in data:
            chunk = self.request.recv(1)
            if not chunk:
                return None
            data += chunk
        return data

    def handle(self):
        head = self.read_head()
        if head is None:
            return
        self.log(head)
        first = head.split(b"\n", 1)[0].decode("latin-1").split()
        if len(first) < 2:
            return
        if first[0] == "CONNECT":
            self.tunnel(first[1])
        else:
            self.forward(first[1], head)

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
