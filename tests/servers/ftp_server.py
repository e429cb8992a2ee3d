#!/usr/bin/env python3
"""FTP test server (pyftpdlib) for the network tests.

Binds 127.0.0.1 on a free port and prints the port on the first line of its output. One
user (--user, --password) reads the files of --folder. Its greeting spans several lines.
  --no-size      SIZE is refused
  --cut-after N  the first download's data channel closes after N bytes
  --log FILE     every command is appended as a line (a password as "***")
"""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

cut_after = [None]
command_log = [None]


class LoggingMixin:
    def pre_process_command(self, line, cmd, arg):
        if command_log[0]:
            text = "PASS ***" if cmd == "PASS" else line
            with open(command_log[0], "a") as f:
                f.write(text + "\n")
        return super().pre_process_command(line, cmd, arg)


class CuttingDTPHandler(DTPHandler):
    def send(self, data):
        if cut_after[0] is None:
            return super().send(data)
        left = cut_after[0]
        result = super().send(data[:left]) if left > 0 else 0
        cut_after[0] = left - result
        if cut_after[0] <= 0:
            cut_after[0] = None
            self.close()
        return result


class LoggingHandler(LoggingMixin, FTPHandler):
    pass


class NoSizeHandler(LoggingMixin, FTPHandler):
    def ftp_SIZE(self, path):
        self.respond("502 SIZE is not offered here.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--no-size", action="store_true")
    parser.add_argument("--cut-after", type=int)
    parser.add_argument("--log")
    args = parser.parse_args()
    logging.basicConfig(level=logging.ERROR)
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.folder, perm="elr")
    command_log[0] = args.log
    handler = NoSizeHandler if args.no_size else LoggingHandler
    handler.authorizer = authorizer
    # Longer than one line holds, so the greeting goes out as a multi-line reply.
    handler.banner = "test server ready " + "-" * 70
    handler.passive_ports = None
    if args.cut_after is not None:
        cut_after[0] = args.cut_after
        handler.dtp_handler = CuttingDTPHandler
        handler.use_sendfile = False
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
