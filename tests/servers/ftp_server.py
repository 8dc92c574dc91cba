#!/usr/bin/python3
"""A local FTP server for tests and the demo (pyftpdlib).

Usage: ftp_server.py --user U --password P --home DIR [--port 0] [--host 127.0.0.1]
                     [--refuse-backslash]
Prints "PORT <n>" on stdout once it listens; runs until killed.
--refuse-backslash: CWD and MKD of a path holding a backslash are answered
"553 Prohibited file name", as Pure-FTPd answers them.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class RefusingBackslash(FTPHandler):
    """Refuses a backslash in the names of CWD and MKD, as Pure-FTPd does."""

    def pre_process_command(self, line, cmd, arg):
        if cmd in ("CWD", "XCWD", "MKD", "XMKD") and "\\" in (arg or ""):
            self.respond("553 Prohibited file name")
            return
        FTPHandler.pre_process_command(self, line, cmd, arg)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--refuse-backslash", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    handler = RefusingBackslash if args.refuse_backslash else FTPHandler
    handler.authorizer = authorizer
    server = FTPServer((args.host, args.port), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
