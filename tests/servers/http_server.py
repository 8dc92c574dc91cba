#!/usr/bin/python3
"""Scripted HTTP server for the integration tests; logs every raw request.

Usage:
    /usr/bin/python3 http_server.py --config replies.json --log requests.log
                                    [--closed closed.log]
                                    [--tls-cert cert.pem --tls-key key.pem]

It listens on 127.0.0.1 on a port the system chooses, and prints that port
(decimal, one line) on stdout once it accepts connections. Stop it with
SIGTERM to its PID. Connections are served each on its own thread and kept
alive until the client closes them (or a reply says otherwise).

Request log (--log): one line per request, appended and flushed before the
reply goes out: the client's port (decimal; requests over one kept-alive
connection share it), a space, and the raw request head (request line,
header lines and the empty line, byte for byte) in lower-case hex. Request
bodies are not read.

Closed log (--closed): one line per connection once it has ended, whichever
side ended it: the client's port (decimal), flushed at once. A connection
held by "hang" or "stall" ends only when the client closes it.

Reply config (--config): a JSON object whose keys select requests by their
raw target (the bytes between "GET " and " HTTP/", read as Latin-1):
    "/exact/target?q=1"   that target exactly;
    "/some/path"          any query on that path (target up to "?");
    "/prefix/*"           any target beginning with "/prefix/" (longest wins);
    "*"                   anything else.
Without a match the reply is 404. Each value is one reply:
    "status": 200               status code (default 200)
    "reason": "OK"              reason phrase (default from the code)
    "headers": [["Set-Cookie", "a=1; Path=/"], ...]   extra header lines
    "body": "text"              body; code points 0-255 give the bytes
    "body_hex": "48656c6c6f"    body as hex (instead of "body")
    "body_size": 1048576        body of that many "x" bytes (instead of "body")
    "declared_length": 100      Content-Length to announce (default: the
                                body's); with a shorter body the connection
                                is closed after the body, cutting it short
    "header_bytes": 70000       one extra header "X-Filler" this long
    "hang": true                read the request, log it, never answer (the
                                connection stays open until the client goes)
    "stall": true               send the reply (cut short by
                                "declared_length"), then neither send more nor
                                close until the client goes
    "close": true               close the connection after the reply
    "drip": 0.2                 send the body one byte at a time, this many
                                seconds apart
Texts inside values (reason, headers) are also Latin-1 code points.
"""
import argparse
import json
import socket
import socketserver
import ssl
import sys
import threading
import time

REASONS = {200: "OK", 204: "No Content", 301: "Moved Permanently", 302: "Found",
           400: "Bad Request", 403: "Forbidden", 404: "Not Found",
           500: "Internal Server Error", 503: "Service Unavailable"}
MAX_HEAD = 1024 * 1024


class Handler(socketserver.BaseRequestHandler):
    def finish(self):
        self.server.log_closed(self.client_address[1])

    def handle(self):
        buffered = b""
        while True:
            head, buffered = self.read_head(buffered)
            if head is None:
                return
            self.server.log_request(self.client_address[1], head)
            reply = self.server.reply_for(head)
            if reply.get("hang"):
                self.wait_for_close()
                return
            keep = self.send_reply(reply)
            if reply.get("stall"):
                self.wait_for_close()
                return
            if not keep:
                return

    def read_head(self, buffered):
        while b"\r\n\r\n" not in buffered:
            if len(buffered) > MAX_HEAD:
                return None, b""
            try:
                chunk = self.request.recv(65536)
            except OSError:
                return None, b""
            if not chunk:
                return None, b""
            buffered += chunk
        end = buffered.index(b"\r\n\r\n") + 4
        return buffered[:end], buffered[end:]

    def wait_for_close(self):
        try:
            while self.request.recv(65536):
                pass
        except OSError:
            pass

    def send_reply(self, reply):
        status = int(reply.get("status", 200))
        reason = reply.get("reason", REASONS.get(status, "Status"))
        if "body_hex" in reply:
            body = bytes.fromhex(reply["body_hex"])
        elif "body_size" in reply:
            body = b"x" * int(reply["body_size"])
        else:
            body = reply.get("body", "").encode("latin-1")
        declared = int(reply.get("declared_length", len(body)))
        lines = ["HTTP/1.1 %d %s" % (status, reason), "Content-Length: %d" % declared]
        lines += ["%s: %s" % (name, value) for name, value in reply.get("headers", [])]
        if "header_bytes" in reply:
            lines.append("X-Filler: " + "f" * int(reply["header_bytes"]))
        close = reply.get("close", False) or declared != len(body)
        if close:
            lines.append("Connection: close")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        try:
            if "drip" in reply:
                self.request.sendall(head)
                for i in range(len(body)):
                    time.sleep(float(reply["drip"]))
                    self.request.sendall(body[i:i + 1])
            else:
                self.request.sendall(head + body)
        except OSError:
            return False
        return not close


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, config, log_path, tls, closed_path=None):
        self.config = config
        self.log_file = open(log_path, "a")
        self.closed_file = open(closed_path, "a") if closed_path else None
        self.log_lock = threading.Lock()
        self.tls = tls
        super().__init__(("127.0.0.1", 0), Handler)

    def get_request(self):
        conn, addr = super().get_request()
        if self.tls is not None:
            conn.settimeout(10)
            try:
                conn = self.tls.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                raise OSError("TLS handshake failed")
            conn.settimeout(None)
        return conn, addr

    def log_request(self, client_port, head):
        with self.log_lock:
            self.log_file.write("%d %s\n" % (client_port, head.hex()))
            self.log_file.flush()

    def log_closed(self, client_port):
        if self.closed_file is None:
            return
        with self.log_lock:
            self.closed_file.write("%d\n" % client_port)
            self.closed_file.flush()

    def reply_for(self, head):
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        first = line.find(" ")
        last = line.rfind(" HTTP/")
        target = line[first + 1:last] if 0 <= first < last else ""
        if target in self.config:
            return self.config[target]
        path = target.split("?", 1)[0]
        if path in self.config:
            return self.config[path]
        prefixes = [k for k in self.config if k.endswith("*") and target.startswith(k[:-1])]
        if prefixes:
            return self.config[max(prefixes, key=len)]
        return {"status": 404, "body": "not found"}


def main():
    parser = argparse.ArgumentParser(description="Scripted HTTP server for tests")
    parser.add_argument("--config", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--closed")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    with open(args.config, encoding="utf-8") as f:
        config = json.load(f)
    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)
    server = Server(config, args.log, tls, args.closed)
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
