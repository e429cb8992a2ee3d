#!/usr/bin/env python3
"""HTTPS test server that plays the community site for the network tests.

Binds 127.0.0.1 on a free port and prints the port on the first line of its output. Requests
may carry the absolute form ("GET http://host/path HTTP/1.1") over TLS. Paths:
  /skyrow/iferrox/remote_login.php?username=U&password=P&...
        U and P equal to --user and --password: Set-Cookie "skrsession=<--cookie>" and the body
        'cookie "<--cookie>"'; otherwise the body 'error "refused"' without a cookie
  /ferrox/GameFiles/user_lookup.php     with the log-in cookie: the body "userid <--userid>"
  /games/gamefiles/ferrox/alreadyonline.html   a small page
  /members                              with the log-in cookie: "members"; else 403
  /redirect?to=URL                      302 to URL
  any other path and query listed in the --replies JSON file (read at each request), as
        {"<path>?<query>": {"status": 200, "body": "text"} or {"status": 200, "file": "path"}};
        such replies go only to a logged-in client unless the entry says "open": true
  POST /games/gamefiles/ferrox/scripts/HMK_CDP_upload.php   with --upload-dir DIR: the
        multipart body is parsed and recorded in DIR/upload-<n>.txt (n counting from 1), one
        line per part in body order: "<name>\t<file name>\t<size>" for a file, whose bytes go
        to DIR/upload-<n>-<name>.bin, and "<name>\t\t<value>" for another field. The answer
        follows DIR/upload.json, read at each request: {"status": 200, "body": "text"} (the
        default is an empty 200 reply), {"delay": seconds} before answering, {"silent": true}
        (never answers; the connection stays open), {"oversize": bytes} (a 200 reply of that
        many bytes)
Every request line is appended to the --access-log file as "<client port> <request line>".
Requests are parsed as a real server does: the request line is exactly
"METHOD SP target SP HTTP/d.d CRLF", header lines are "name: value CRLF" without folding, and
a head holds at most MAX_LINES lines of MAX_LINE bytes; anything else gets "400 Bad Request"
and the connection closes.
"""
import os
import time
import argparse
import json
import re
import socketserver
import ssl
import threading
import urllib.parse

log_lock = threading.Lock()
MAX_LINE = 8 * 1024
MAX_LINES = 100
TOKEN = rb"[!#$%&'*+\-.^_`|~0-9A-Za-z]+"
REQUEST_LINE = re.compile(rb"(" + TOKEN + rb") ([\x21-\x7e]+) HTTP/[0-9]\.[0-9]\r\n")
HEADER_LINE = re.compile(TOKEN + rb":[ \t]*[\x20-\x7e\x80-\xff\t]*\r\n")


class Handler(socketserver.StreamRequestHandler):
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
                skipped += 1  # empty lines before a request
                continue
            lines.append(line)

    def respond(self, status, headers, body=b""):
        head = "HTTP/1.1 %s\r\n" % status
        for name, value in headers + [("Content-Length", str(len(body)))]:
            head += "%s: %s\r\n" % (name, value)
        self.wfile.write(head.encode() + b"\r\n" + body)
        self.wfile.flush()

    def handle(self):
        try:
            while self.handle_one():
                pass
        except (ConnectionError, ssl.SSLError, OSError):
            pass

    def handle_one(self):
        lines = self.read_head()
        if lines is None:
            return False
        request = REQUEST_LINE.fullmatch(lines[0]) if lines else None
        if not request or not all(HEADER_LINE.fullmatch(line) for line in lines[1:]):
            self.respond("400 Bad Request", [("Connection", "close")])
            return False
        request_line = lines[0].decode("latin-1").rstrip("\r\n")
        if self.server.access_log:
            with log_lock, open(self.server.access_log, "a") as f:
                f.write("%d %s\n" % (self.client_address[1], request_line))
        parts = request_line.split()
        if len(parts) < 2:
            return False
        headers = {}
        for line in lines[1:]:
            name, _, value = line.decode("latin-1").partition(":")
            headers[name.strip().lower()] = value.strip()
        url = urllib.parse.urlsplit(parts[1])
        query = dict(urllib.parse.parse_qsl(url.query))
        cookies = {}
        for piece in headers.get("cookie", "").split(";"):
            name, _, value = piece.strip().partition("=")
            cookies[name] = value
        logged_in = cookies.get("skrsession") == self.server.cookie
        args = self.server.args
        if url.path == UPLOAD_PATH and parts[0] == "POST" and args.upload_dir:
            return self.upload(headers)
        if url.path == "/skyrow/iferrox/remote_login.php":
            if query.get("username") == args.user and query.get("password") == args.password:
                self.respond("200 OK", [("Set-Cookie", "skrsession=%s; Path=/" % args.cookie)],
                             b'cookie "%s"\r\n' % args.cookie.encode())
            else:
                self.respond("200 OK", [], b'error "refused"\r\n')
        elif url.path == "/ferrox/GameFiles/user_lookup.php":
            if logged_in:
                self.respond("200 OK", [], b"userid %s\r\n" % args.userid.encode())
            else:
                self.respond("403 Forbidden", [])
        elif url.path == "/games/gamefiles/ferrox/alreadyonline.html":
            self.respond("200 OK", [], b"<html><body>online</body></html>")
        elif url.path == "/members":
            if logged_in:
                self.respond("200 OK", [], b"members")
            else:
                self.respond("403 Forbidden", [])
        elif url.path == "/redirect":
            self.respond("302 Found", [("Location", query.get("to", "/"))])
        elif self.listed_reply(url, logged_in):
            pass
        else:
            self.respond("404 Not Found", [])
        return True


    def upload(self, headers):
        length = int(headers.get("content-length", "0"))
        body = self.rfile.read(length)
        boundary = headers.get("content-type", "").partition("boundary=")[2].strip().encode("latin-1")
        directory = self.server.args.upload_dir
        with log_lock:
            self.server.uploads += 1
            number = self.server.uploads
        fields = []
        for part in body.split(b"--" + boundary)[1:]:
            if part.startswith(b"--"):
                break
            head, _, data = part.lstrip(b"\r\n").partition(b"\r\n\r\n")
            data = data[:-2] if data.endswith(b"\r\n") else data
            disposition = ""
            for line in head.decode("latin-1").split("\r\n"):
                if line.lower().startswith("content-disposition:"):
                    disposition = line
            name = quoted(disposition, "name")
            filename = quoted(disposition, "filename")
            if filename is not None:
                with open(os.path.join(directory, "upload-%d-%s.bin" % (number, name)), "wb") as f:
                    f.write(data)
                fields.append("%s\t%s\t%d" % (name, filename, len(data)))
            else:
                fields.append("%s\t\t%s" % (name, data.decode("latin-1")))
        record = os.path.join(directory, "upload-%d.txt" % number)
        with open(record + ".new", "w", encoding="latin-1") as f:
            f.write("".join(line + "\n" for line in fields))
        os.rename(record + ".new", record)
        try:
            with open(os.path.join(directory, "upload.json")) as f:
                behaviour = json.load(f)
        except (OSError, ValueError):
            behaviour = {}
        if behaviour.get("silent"):
            time.sleep(3600)
            return False
        time.sleep(behaviour.get("delay", 0))
        if "oversize" in behaviour:
            self.respond("200 OK", [], b"x" * int(behaviour["oversize"]))
            return False
        status = behaviour.get("status", 200)
        reason = {200: "OK", 500: "Internal Server Error"}.get(status, "Status")
        self.respond("%d %s" % (status, reason), [("Connection", "close")],
                     behaviour.get("body", "").encode("latin-1"))
        return False

    def listed_reply(self, url, logged_in):
        if not self.server.args.replies:
            return False
        try:
            with open(self.server.args.replies) as f:
                table = json.load(f)
        except (OSError, ValueError):
            return False
        key = url.path + ("?" + url.query if url.query else "")
        entry = table.get(key)
        if entry is None:
            return False
        if not logged_in and not entry.get("open"):
            self.respond("403 Forbidden", [])
            return True
        if "file" in entry:
            with open(entry["file"], "rb") as f:
                body = f.read()
        else:
            body = entry.get("body", "").encode("latin-1")
        status = entry.get("status", 200)
        reason = {200: "OK", 404: "Not Found", 500: "Internal Server Error"}.get(status, "Status")
        self.respond("%d %s" % (status, reason), [], body)
        return True


UPLOAD_PATH = "/games/gamefiles/ferrox/scripts/HMK_CDP_upload.php"


def quoted(disposition, key):
    """The quoted value of key="..." in a content-disposition line, or None."""
    marker = '; %s="' % key
    at = disposition.find(marker)
    if at < 0:
        return None
    start = at + len(marker)
    return disposition[start:disposition.find('"', start)]


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context, args):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.args = args
        self.cookie = args.cookie
        self.access_log = args.access_log
        self.uploads = 0

    def get_request(self):
        sock, address = super().get_request()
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
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cookie", default="c0ffee")
    parser.add_argument("--userid", default="12345")
    parser.add_argument("--access-log")
    parser.add_argument("--replies")
    parser.add_argument("--upload-dir")
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(context, args)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
