#!/usr/bin/python3
"""ftp_server.py under a limit of simultaneous logins, as many hosts set one.

Usage: ftp_limited.py --max-logins N [the options of ftp_server.py]
A connection beyond N from the same address is answered
"421 Too many connections from the same IP address." and closed
(pyftpdlib's max_cons_per_ip).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pyftpdlib.servers import FTPServer  # noqa: E402

import ftp_server  # noqa: E402


def main():
    argv = sys.argv[1:]
    if "--max-logins" in argv:
        at = argv.index("--max-logins")
        FTPServer.max_cons_per_ip = int(argv[at + 1])
        del argv[at:at + 2]
    sys.argv = [sys.argv[0]] + argv
    ftp_server.main()


if __name__ == "__main__":
    main()
