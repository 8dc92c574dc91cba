#!/usr/bin/python3
"""An FTP server that plays a script, for replies a real server will not give.

Usage: ftp_scripted.py SCRIPT LOG
Listens on 127.0.0.1, an ephemeral port, prints "PORT <n>" on stdout, serves
one control connection, writes every line the client sent to LOG (one per
line, flushed at once) and exits when the script ends.

Script lines (Python escapes such as \\r\\n allowed in TEXT):
  send TEXT     send TEXT and CR LF
  raw TEXT      send TEXT as it is
  expect WORD   read one command line; it must start with WORD
  connect       open the data connection to the last PORT address
  connect-from ADDR   the same, from the local address ADDR
  pasv ADDR     listen on 127.0.0.1 for a data connection and send a 227
                reply that names ADDR (a.b.c.d) and the listener's port
  epsv          the same with a 229 reply, which names only the port
  accept        take the data connection from the last pasv or epsv
  recv          read the data connection to its end
  recv N        read N bytes of data (or to the end), then close it
  data TEXT     send TEXT (no CR LF added) on the data connection
  closedata     close the data connection
  close         close the control connection
  drain         read (and log) commands until the client closes the connection
  sleep SECONDS
"""
import socket
import sys
import time


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


class Session:
    def __init__(self, control, log):
        self.control = control
        self.log = log
        self.pending = b""
        self.port = None
        self.data = None
        self.listener = None

    def listen(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(10)
        return self.listener.getsockname()[1]

    def read_line(self):
        while b"\n" not in self.pending:
            chunk = self.control.recv(65536)
            if not chunk:
                raise EOFError("client closed")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        line = line.rstrip(b"\r")
        self.log.write(line.decode("latin-1") + "\n")
        self.log.flush()
        return line

    def step(self, verb, arg):
        if verb == "send":
            self.control.sendall(unescape(arg) + b"\r\n")
        elif verb == "raw":
            self.control.sendall(unescape(arg))
        elif verb == "expect":
            line = self.read_line()
            if not line.upper().startswith(arg.encode("latin-1")):
                raise RuntimeError("expected %s, got %r" % (arg, line))
            if line.upper().startswith(b"PORT "):
                parts = [int(p) for p in line[5:].split(b",")]
                self.port = (".".join(str(p) for p in parts[:4]), parts[4] * 256 + parts[5])
        elif verb in ("connect", "connect-from"):
            self.data = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            if verb == "connect-from":
                self.data.bind((arg, 0))
            self.data.settimeout(10)
            self.data.connect(self.port)
        elif verb == "pasv":
            port = self.listen()
            numbers = arg.split(".") + [str(port >> 8), str(port & 0xFF)]
            self.control.sendall(b"227 Entering Passive Mode (" + ",".join(numbers).encode() + b")\r\n")
        elif verb == "epsv":
            port = self.listen()
            self.control.sendall(b"229 Entering Extended Passive Mode (|||%d|)\r\n" % port)
        elif verb == "accept":
            self.data, _ = self.listener.accept()
            self.data.settimeout(10)
            self.listener.close()
        elif verb == "recv":
            limit = int(arg) if arg else None
            got = 0
            while limit is None or got < limit:
                chunk = self.data.recv(65536 if limit is None else min(65536, limit - got))
                if not chunk:
                    break
                got += len(chunk)
            self.log.write("DATA %d\n" % got)
            self.log.flush()
            if limit is not None:
                self.data.close()
        elif verb == "data":
            self.data.sendall(unescape(arg))
        elif verb == "closedata":
            self.data.close()
        elif verb == "close":
            self.control.close()
        elif verb == "drain":
            try:
                while True:
                    self.read_line()
            except EOFError:
                pass
        elif verb == "sleep":
            time.sleep(float(arg))
        else:
            raise RuntimeError("unknown step " + verb)


def main():
    script_path, log_path = sys.argv[1], sys.argv[2]
    with open(script_path, encoding="latin-1") as f:
        steps = [line.rstrip("\n").partition(" ")[::2] for line in f if line.strip()]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    listener.settimeout(30)
    control, _ = listener.accept()
    control.settimeout(30)
    with open(log_path, "w", encoding="latin-1") as log:
        session = Session(control, log)
        try:
            for verb, arg in steps:
                session.step(verb, arg)
        except (EOFError, OSError, RuntimeError) as e:
            log.write("END %s\n" % e)
        # Hold the connections until the client is done with them.
        try:
            control.settimeout(10)
            while control.recv(65536):
                pass
        except OSError:
            pass


if __name__ == "__main__":
    main()
