#!/usr/bin/env python3
"""An FTP server on loopback for tests and benchmarks (pyftpdlib).

    ftpserver.py ROOT [USER PASSWORD]

Serves the folder ROOT on 127.0.0.1 on a port the system chooses, writes that
port as one line on standard output, and runs until it is killed or its
standard input closes (so it never outlives the test that started it). The
user (when given) and anonymous log-ins may read and write everything in ROOT.
The server keeps pyftpdlib's defaults otherwise: ASCII type until the client
asks for binary, passive and active data connections.
"""
import logging
import warnings
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    if len(sys.argv) not in (2, 4):
        sys.stderr.write(__doc__)
        return 2
    root = sys.argv[1]
    warnings.simplefilter("ignore")
    authorizer = DummyAuthorizer()
    if len(sys.argv) == 4:
        authorizer.add_user(sys.argv[2], sys.argv[3], root, perm="elradfmwMT")
    authorizer.add_anonymous(root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "test server ready"
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    sys.stdout.write("%d\n" % server.socket.getsockname()[1])
    sys.stdout.flush()

    def end_with_input():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=end_with_input, daemon=True).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
