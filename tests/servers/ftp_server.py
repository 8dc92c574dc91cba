#!/usr/bin/python3
"""A local FTP server for tests and the demo (pyftpdlib).

Usage: ftp_server.py --user U --password P --home DIR [--port 0] [--host 127.0.0.1]
                     [--refuse-backslash] [--read-only DIR]...
                     [--tls CERT_AND_KEY.pem] [--refuse-port] [--no-epsv]
                     [--masquerade ADDR] [--log FILE] [--stores FILE] [--sessions FILE]
                     [--read-limit BYTES]
Prints "PORT <n>" on stdout once it listens; runs until killed.

  --refuse-backslash  CWD and MKD of a path holding a backslash are answered
                 "553 Prohibited file name", as Pure-FTPd answers them
  --read-only DIR  the folder DIR (relative to the home; it must exist) and all
                 under it may be listed and entered but not written: STOR is
                 answered 550, as a folder the server's user cannot write is
  --tls          explicit FTPS (AUTH TLS, PBSZ, PROT) with that certificate
  --refuse-port  PORT and EPRT answered 502, as behind a firewall that blocks
                 active mode
  --no-epsv      EPSV answered 500, as an old server that knows only PASV
  --masquerade   the address PASV names instead of the server's own
  --log          every command line received, one per line (flushed), and
                 for each TLS data connection "DATA-TLS reused=0|1" (whether
                 it resumed the control connection's TLS session)
  --sessions     with --tls, which TLS sessions the connections use, by a
                 digest of each session's secret (flushed): "CONTROL <port>
                 <digest>[,<digest>...]" once the control connection's
                 handshake is over (the sessions of the tickets it issued),
                 "DATA <port> <digest>|none" for each data connection (the
                 session it resumed), <port> being the control connection's
                 client port
  --read-limit   (without --tls) each data connection is read at most BYTES a
                 second (pyftpdlib's ThrottledDTPHandler): a slow server or link,
                 so that a store stays under way for as long as a test needs
  --stores       each store's start and end, one line each (flushed):
                 "STOR <name>" when the command arrives, "END <name>" when the
                 file is closed, whole or not (a STOR refused at once has no END)
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class TlsSessions:
    """Which TLS session each connection uses (--sessions), told apart by a
    digest of the session's secret: the same for every connection that
    resumes one ticket, another for each ticket. OpenSSL replaces a
    connection's session when it issues a ticket, so the sessions are taken
    as the handshake goes, from its state callback: on the control connection
    every session it passes through (those of the tickets it issues), on a
    data connection the first it resumed."""

    def __init__(self, log):
        self.log = log

    def watch(self, handler, control_port, data):
        if self.log is None or not hasattr(handler.socket, "set_app_data"):
            return
        handler._tls_watch = {"port": control_port, "data": data, "seen": []}
        handler.socket.set_app_data(handler)

    def on_state(self, connection, where, ret):
        from OpenSSL._util import lib as ssl_lib
        handler = connection.get_app_data()
        watch = getattr(handler, "_tls_watch", None)
        if watch is None:
            return
        if watch["data"] and (watch["seen"] or not ssl_lib.SSL_session_reused(connection._ssl)):
            return
        digest = self.digest(connection)
        if digest is not None and digest not in watch["seen"]:
            watch["seen"].append(digest)

    def established(self, handler):
        watch = getattr(handler, "_tls_watch", None)
        if watch is None:
            return
        if watch["data"]:
            self.log.write("DATA %d %s\n" % (watch["port"], (watch["seen"] or ["none"])[0]))
            return
        digest = self.digest(handler.socket)
        if digest is not None and digest not in watch["seen"]:
            watch["seen"].append(digest)
        self.log.write("CONTROL %d %s\n" % (watch["port"], ",".join(watch["seen"])))

    @staticmethod
    def digest(connection):
        import hashlib
        from OpenSSL._util import ffi, lib as ssl_lib
        session = ssl_lib.SSL_get_session(connection._ssl)
        if session == ffi.NULL:
            return None
        size = ssl_lib.SSL_SESSION_get_master_key(session, ffi.NULL, 0)
        if size == 0:
            return None
        key = ffi.new("unsigned char[]", size)
        ssl_lib.SSL_SESSION_get_master_key(session, key, size)
        return hashlib.sha256(bytes(ffi.buffer(key, size))).hexdigest()[:16]


def make_handler(args):
    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        from OpenSSL._util import lib as ssl_lib

        base = TLS_FTPHandler
        log_file = open(args.log, "a", buffering=1, encoding="latin-1") if args.log else None
        sessions_file = open(args.sessions, "a", buffering=1) if args.sessions else None
        tls_sessions = TlsSessions(sessions_file)

        class LoggingDTPHandler(TLS_DTPHandler):
            def secure_connection(self, ssl_context):
                super().secure_connection(ssl_context)
                tls_sessions.watch(self, self.cmd_channel.remote_port, data=True)

            def handle_ssl_established(self):
                if log_file is not None:
                    reused = ssl_lib.SSL_session_reused(self.socket._ssl)
                    log_file.write("DATA-TLS reused=%d\n" % (1 if reused else 0))
                tls_sessions.established(self)
                super().handle_ssl_established()

        dtp = LoggingDTPHandler
    elif args.read_limit:
        from pyftpdlib.handlers import ThrottledDTPHandler

        class SlowDTPHandler(ThrottledDTPHandler):
            read_limit = args.read_limit

        dtp = SlowDTPHandler
        log_file = open(args.log, "a", buffering=1, encoding="latin-1") if args.log else None
    else:
        dtp = None
        log_file = open(args.log, "a", buffering=1, encoding="latin-1") if args.log else None

    stores_file = open(args.stores, "a", buffering=1, encoding="latin-1") if args.stores else None

    def note_store(what, path):
        if stores_file is not None:
            stores_file.write("%s %s\n" % (what, os.path.basename(path)))

    class Handler(base):
        if args.tls:
            @classmethod
            def get_ssl_context(cls):
                context = super().get_ssl_context()
                if tls_sessions.log is not None:
                    context.set_info_callback(tls_sessions.on_state)
                return context

            def secure_connection(self, ssl_context):
                super().secure_connection(ssl_context)
                tls_sessions.watch(self, self.remote_port, data=False)

            def handle_ssl_established(self):
                tls_sessions.established(self)
                super().handle_ssl_established()

        def on_file_received(self, file):
            note_store("END", file)

        def on_incomplete_file_received(self, file):
            note_store("END", file)

        def _on_dtp_connection(self):
            # pyftpdlib 1.5.7 keeps the ActiveDTP that made an active data
            # connection, and the next PORT (or the end of the session) closes
            # it: that unregisters its descriptor's number from the IO loop,
            # by then perhaps another session's data connection or connect in
            # progress, whose bytes the server then never reads (or whose
            # connect it never sees: "421 Active data channel timed out.").
            # The connection belongs to the data channel now.
            self._dtp_connector = None
            super()._on_dtp_connection()

        def pre_process_command(self, line, cmd, arg):
            if log_file is not None:
                log_file.write(line + "\n")
            if cmd == "STOR":
                note_store("STOR", arg or "")
            if args.refuse_port and cmd in ("PORT", "EPRT"):
                self.respond("502 Active mode is disabled on this server.")
                return
            if args.refuse_backslash and cmd in ("CWD", "XCWD", "MKD", "XMKD") and "\\" in (arg or ""):
                self.respond("553 Prohibited file name")
                return
            if args.no_epsv and cmd == "EPSV":
                self.respond("500 Command not understood.")
                return
            super().pre_process_command(line, cmd, arg)

    if dtp is not None:
        Handler.dtp_handler = dtp
    if args.tls:
        Handler.certfile = args.tls
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--refuse-backslash", action="store_true")
    parser.add_argument("--read-only", action="append", default=[])
    parser.add_argument("--tls")
    parser.add_argument("--refuse-port", action="store_true")
    parser.add_argument("--no-epsv", action="store_true")
    parser.add_argument("--masquerade")
    parser.add_argument("--log")
    parser.add_argument("--stores")
    parser.add_argument("--sessions")
    parser.add_argument("--read-limit", type=int, default=0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    for folder in args.read_only:
        authorizer.override_perm(args.user, os.path.join(args.home, folder), "elr", recursive=True)
    handler = make_handler(args)
    handler.authorizer = authorizer
    server = FTPServer((args.host, args.port), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
