#!/usr/bin/env python3
"""A hostile peer for the network tests: it speaks just enough HTTP or FTP to be taken for a
server, then breaks the protocol in the way --mode names.

Binds 127.0.0.1 on a free port and prints the port on the first line of its output.
  endless-head      (HTTP) after the request head: a 200 status line, then short header lines
                    that never reach the empty line
  endless-greeting  (FTP) on connecting: "220-" greeting lines that never reach "220 "
  bad-chunk         (HTTP) after the request head: a chunked 200 reply whose first chunk is
                    whole and whose next chunk-size line is --line (default "zz"), then the
                    connection closes
Every peer sends at most LINES lines before it closes, so a client without caps ends too
(after reading all of them). One line "<client port> <method> <target>" per HTTP request is appended
to the --access-log file. Request heads are read with the caps of the other test servers.
"""
import argparse
import socket
import socketserver
import threading

LINES = 100000
MAX_LINE = 8 * 1024
MAX_LINES = 100
log_lock = threading.Lock()


class Handler(socketserver.StreamRequestHandler):
    def read_head(self):
        lines = []
        while len(lines) < MAX_LINES:
            line = self.rfile.readline(MAX_LINE)
            if not line or not line.endswith(b"\n"):
                return None
            if line in (b"\r\n", b"\n"):
                if lines:
                    return lines
                continue
            lines.append(line)
        return None

    def endless(self, first, line):
        self.wfile.write(first)
        block = line * 1000
        for _ in range(LINES // 1000):
            self.wfile.write(block)
        # An orderly end: what the client sent is read, so it sees the close, not a reset.
        self.request.shutdown(socket.SHUT_WR)
        self.request.settimeout(10)
        while self.request.recv(65536):
            pass

    def handle(self):
        mode = self.server.mode
        try:
            if mode == "endless-greeting":
                self.endless(b"220-Welcome\r\n", b"220-This greeting goes on\r\n")
                return
            lines = self.read_head()
            if lines is None:
                return
            if self.server.access_log:
                request = lines[0].decode("latin-1").split(" ")
                with log_lock, open(self.server.access_log, "a") as f:
                    f.write("%d %s %s\n" % (self.client_address[1], request[0],
                                             request[1] if len(request) > 1 else ""))
            if mode == "endless-head":
                self.endless(b"HTTP/1.1 200 OK\r\n", b"X-Filler: 1\r\n")
            elif mode == "bad-chunk":
                self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 b"5\r\nhello\r\n" + self.server.line.encode("latin-1") +
                                 b"\r\nworld\r\n")
        except OSError:
            pass  # the client gave up: what the caps are for


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True,
                        choices=["endless-head", "endless-greeting", "bad-chunk"])
    parser.add_argument("--line", default="zz")
    parser.add_argument("--access-log")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.mode = args.mode
    server.line = args.line
    server.access_log = args.access_log
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
