#!/usr/bin/python3
"""An FTP server for the upload tests that misbehaves on purpose.

Modes:
  drop   close the data and the control connection once 8 KiB of an upload
         have arrived (the connection drops in the middle of a larger file)
  stall  never answer STOR (the server hangs; the client must give up)
  stallfiles  never answer STOR of the files whose names match --hold
  nlst550  answer a name list of an empty directory with "550 No files
         found." instead of an empty list, as some servers do
  nomlsd   know no MLSD/MLST (as vsftpd): sizes only by SIZE
  hold   once a file whose name matches --hold has been received, print
         "received NAME" and stop answering, so that a test can stop the
         server by its process id at exactly that point

Listens on 127.0.0.1 on a free port and prints "listening on 127.0.0.1:PORT".
"""
import argparse
import os
import re
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

DROP_AFTER = 8192


class DroppingDTPHandler(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.receive and self.tot_bytes_received >= DROP_AFTER:
            cmd = self.cmd_channel
            self.close()
            cmd.close()

    # The base class binds handle_read_event to its own handle_read.
    handle_read_event = handle_read


class StallingHandler(FTPHandler):
    only = None  # stallfiles: the names whose STOR is never answered

    def ftp_STOR(self, file, mode='w'):
        if self.only is not None and not self.only.search(os.path.basename(file)):
            return super().ftp_STOR(file, mode)
        # No reply at all: the client waits for "150" that never comes.
        print("stalled %s" % os.path.basename(file), flush=True)
        return None


class StrictNlstHandler(FTPHandler):
    def ftp_NLST(self, path):
        if self.fs.isdir(path) and not self.fs.listdir(path):
            self.respond("550 No files found.")
            return None
        return super().ftp_NLST(path)


class NoMlsdHandler(FTPHandler):
    proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}


class HoldingHandler(FTPHandler):
    hold = None

    def on_file_received(self, file):
        name = os.path.basename(file)
        print("received %s" % name, flush=True)
        if self.hold.search(name):
            while True:  # the whole server stands still until it is killed
                time.sleep(60)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--mode", choices=["drop", "stall", "stallfiles", "nlst550", "nomlsd", "hold"], required=True)
    ap.add_argument("--user", default="user")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--hold", default="$^")
    args = ap.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.dir, perm="elradfmwMT")
    if args.mode in ("stall", "stallfiles"):
        handler = StallingHandler
        handler.only = re.compile(args.hold) if args.mode == "stallfiles" else None
    elif args.mode == "nlst550":
        handler = StrictNlstHandler
    elif args.mode == "nomlsd":
        handler = NoMlsdHandler
    elif args.mode == "hold":
        handler = HoldingHandler
        handler.hold = re.compile(args.hold)
    else:
        handler = FTPHandler
        handler.dtp_handler = DroppingDTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    print("listening on 127.0.0.1:%d" % server.address[1], flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
