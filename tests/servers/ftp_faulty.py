#!/usr/bin/python3
"""An FTP server that plays the upload run's exchange and breaks it once.

Usage: ftp_faulty.py POINT ACTION LOG
Listens on 127.0.0.1, an ephemeral port, prints "PORT <n>" on stdout and
serves control connections one after another (a client that reconnects finds
it again) until it is killed or no client comes for 60 s.

Normal behaviour: greeting 220; USER 331; PASS 230; TYPE 200; SYST 215;
CWD 250 for "/", "/fotos" and every directory made by MKD, 550 otherwise;
MKD 257; PORT 200; STOR 150, then the data connection to the PORT address is
read to its end and 226 follows; QUIT 221; anything else 502.

The first time the exchange reaches POINT, ACTION happens instead of the
normal step; later times are normal.
POINT: greeting USER PASS TYPE SYST CWD MKD PORT STOR (the reply to STOR)
       150 (after the 150 of STOR) data (after some bytes of the data)
       226 (after all the data, before the final reply)
ACTION:
  close      close the connections without a reply
  421        reply 421 and close
  long       a reply line of 1 MiB
  endless    a multi-line reply whose continuation lines never end
  drip       the same, one continuation line every 0.3 s
  nul        a reply of NUL bytes instead of a code
  garbage    a reply of text instead of a code
  silent     no reply; the connection stays open until the client closes it
  552        (STOR) reply 552 and go on
  425        (150) reply 425 without a data connection and go on
  nodata     (150) no data connection and no reply
  otheraddr  (150) the data connection comes from 127.0.0.2, then silence
  stall      (150) the data connection is made but never read; no reply
  extra      the normal reply and, in the same write, an unsolicited
             "200" that no command asked for
  twice      the normal reply twice in one write (two 226 after STOR)
An ACTION with "+down" after it (close+down) also stops the server when the
broken connection ends, so that the client cannot connect again.
LOG gets one line per event: CONNECT, "> command", FAULT, STORED name size.
"""
import socket
import sys
import time

NORMAL = {"greeting": "220 Faulty FTP ready.", "USER": "331 Password required.",
          "PASS": "230 Logged in.", "TYPE": "200 Type set to I.", "SYST": "215 UNIX Type: L8",
          "PORT": "200 PORT command successful.", "STOR": "150 Opening data connection.",
          "226": "226 Transfer complete."}


class Closed(Exception):
    """The connection ends here (by the client or by the fault)."""


class Server:
    def __init__(self, point, action, log):
        self.point, self.action, self.log = point, action, log
        self.fired = False
        self.dirs = {"/", "/fotos"}

    def note(self, text):
        self.log.write(text + "\n")
        self.log.flush()

    def hit(self, point):
        if self.fired or point != self.point:
            return False
        self.fired = True
        self.note("FAULT %s %s" % (point, self.action))
        return True

    # --- one connection -------------------------------------------------
    def serve(self, control):
        self.control, self.pending, self.port = control, b"", None
        self.note("CONNECT")
        try:
            self.reply("greeting", NORMAL["greeting"])
            while True:
                self.command(self.read_line())
        except (Closed, OSError):
            pass
        finally:
            control.close()

    def read_line(self):
        while b"\n" not in self.pending:
            chunk = self.control.recv(65536)
            if not chunk:
                raise Closed()
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        line = line.rstrip(b"\r").decode("latin-1")
        self.note("> " + line)
        return line

    def send(self, text):
        self.control.sendall(text.encode("latin-1") + b"\r\n")

    def reply(self, point, normal):
        """Sends the normal reply at `point`, or plays the fault there."""
        if not self.hit(point):
            self.send(normal)
            return
        if self.action == "extra":
            self.control.sendall((normal + "\r\n200 Nobody asked for this.\r\n").encode("latin-1"))
        elif self.action == "twice":
            self.control.sendall(((normal + "\r\n") * 2).encode("latin-1"))
        else:
            self.fault(normal[:3])

    def fault(self, code):
        action = self.action
        if action == "close":
            raise Closed()
        if action == "421":
            self.send("421 Service not available, closing control connection.")
            raise Closed()
        if action == "long":
            self.send(code + " " + "x" * (1 << 20))
        elif action == "endless":
            self.send(code + "-Here comes a long story.")
            line = (" and then some more\r\n" * 512).encode("latin-1")
            while True:
                self.control.sendall(line)
        elif action == "drip":
            self.send(code + "-Here comes a slow story.")
            while True:
                time.sleep(0.3)
                self.send(" and then some more")
        elif action == "nul":
            self.control.sendall(b"\0\0\0 nothing\r\n")
        elif action == "garbage":
            self.send("hello, this is not a reply")
        elif action == "silent":
            self.drain()
        elif action in ("552", "425"):
            self.send(action + " Requested action not taken.")
        else:
            raise RuntimeError("action %s does not fit here" % action)

    def drain(self):
        while True:
            self.read_line()

    def command(self, line):
        verb, _, arg = line.partition(" ")
        verb = verb.upper()
        if verb in ("USER", "PASS", "TYPE", "SYST"):
            self.reply(verb, NORMAL[verb])
        elif verb == "CWD":
            self.reply("CWD", "250 OK." if arg in self.dirs else "550 No such directory.")
        elif verb == "MKD":
            self.reply("MKD", '257 "%s" created.' % arg)
            self.dirs.add(arg)
        elif verb == "PORT":
            parts = [int(p) for p in arg.split(",")]
            self.port = (".".join(str(p) for p in parts[:4]), parts[4] * 256 + parts[5])
            self.reply("PORT", NORMAL["PORT"])
        elif verb == "STOR":
            self.store(arg)
        elif verb == "QUIT":
            self.send("221 Bye.")
            raise Closed()
        else:
            self.send("502 Command not implemented.")

    # --- STOR and its data connection --------------------------------------
    def store(self, name):
        if self.hit("STOR"):
            self.fault("150")
            return
        self.send(NORMAL["STOR"])
        if self.hit("150"):
            if self.action == "nodata":
                self.drain()
            elif self.action == "otheraddr":
                self.connect_data("127.0.0.2").close()
                self.drain()
            elif self.action == "stall":
                data = self.connect_data(None)
                try:
                    self.drain()
                finally:
                    data.close()
            elif self.action == "425":
                self.send("425 Can't open data connection.")
                return
            self.fault("150")
            return
        data = self.connect_data(None)
        try:
            got = self.receive_data(data)
        finally:
            data.close()
        if got is None:
            return
        self.note("STORED %s %d" % (name, got))
        self.reply("226", NORMAL["226"])

    def connect_data(self, source):
        data = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        data.settimeout(30)
        if source:
            data.bind((source, 0))
        data.connect(self.port)
        return data

    def receive_data(self, data):
        """Bytes read to the end, or None when the fault cut the transfer."""
        got = 0
        while True:
            chunk = data.recv(4096)
            if not chunk:
                return got
            got += len(chunk)
            if got >= 1024 and self.hit("data"):
                data.close()
                if self.action == "421":
                    self.send("421 Service not available, closing control connection.")
                    raise Closed()
                if self.action == "close":
                    raise Closed()
                self.fault("226")
                return None


def main():
    point, action, log_path = sys.argv[1], sys.argv[2], sys.argv[3]
    action, _, down = action.partition("+")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    listener.settimeout(60)
    with open(log_path, "w", encoding="latin-1") as log:
        server = Server(point, action, log)
        while True:
            try:
                control, _ = listener.accept()
            except socket.timeout:
                return
            control.settimeout(30)
            server.serve(control)
            if down and server.fired:
                return


if __name__ == "__main__":
    main()
