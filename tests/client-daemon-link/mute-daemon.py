#!/usr/bin/python3
# A daemon that listens on the daemon's socket (MUTE_DAEMON_SOCKET), takes
# every connection and never answers. When MUTE_DAEMON_COUNT names a file,
# the number of connections taken so far is written there.
import ctypes
import os
import signal
import socket

# PR_SET_PDEATHSIG: end together with the process that started us.
ctypes.CDLL(None).prctl(1, signal.SIGKILL)
path = os.environ["MUTE_DAEMON_SOCKET"]
if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(16)
held = []
while True:
    held.append(server.accept()[0])
    if os.environ.get("MUTE_DAEMON_COUNT"):
        with open(os.environ["MUTE_DAEMON_COUNT"], "w") as f:
            f.write(str(len(held)))
