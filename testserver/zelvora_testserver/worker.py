"""A block worker: a process of the server that answers the block routes
(block uploads and downloads, block and object checks, object packages)
on connections the main process hands it, and writes batches of the
objects of upload packages that the main process received and checked
(object_writes). A request of any other route,
or any request while the main process diverts them (a fault rule or a
wipe mark is in force), hands its connection back to the main process.

Started by the main process (workers.py) with two descriptors, its
channel to the main process and the shared page, and its number. It
stops when told to (SIGTERM) or when its channel closes, which it does
when the main process ends, however it ends; SIGINT it leaves to the main
process."""
import asyncio
import os
import signal
import socket

from aiohttp import web

from . import errors, gate, link, object_writes, request_log
from .access import Access
from .block_path import BlockPath
from .faults import Faults
from .policy import SharedPolicy
from .rest_wipe import Wipe
from .shared_state import SharedState
from .storage import Storage
from .transfer_routes import TransferRoutes

# Seconds the stop waits for requests still running, as the main process.
SHUTDOWN_WAIT = 1.0
# Objects, blocks and their lists in a request body, as the main process.
MAX_BODY = 64 * 1024 * 1024


def build_app(st, pol):
    """The worker's application: the moved routes with the main process's
    checks, replies and log entries. (app, request log, block path)"""
    app = web.Application(client_max_size=MAX_BODY)
    log = request_log.RequestLog()
    app.middlewares.extend([log.middleware, errors.invalid_ids])
    access = Access(st, pol)
    transfer = TransferRoutes(st, access, pol, None)
    for seg in ("/drovhttp", ""):
        transfer.add_routes(app.router, seg + "/repo/{repo_id}", moved_only=True)
    # No fault rule or wipe mark ever reaches a worker: requests are diverted
    # to the main process while one is in force.
    blocks = BlockPath(st, access, log, Faults(), Wipe(st))
    return app, log, blocks


class _Gate:
    """What a worker keeps: the moved routes, unless diverted. It tells
    the main process how many connections it holds."""

    keeps_odd = False

    def __init__(self, shared, channel, number):
        self.shared, self.channel, self.number = shared, channel, number
        self.count = 0

    def theirs(self, method, target):
        return self.shared.divert or not gate.is_moved(method, target)

    def hand(self, fd, data):
        self.channel.send({"op": "conn"}, data, os.dup(fd))

    def held(self, change):
        self.count += change
        self.shared.set_load(self.number, self.count)


async def serve(data, link_fd, state_fd, number):
    shared = SharedState(state_fd)
    st = Storage(data, changes=shared)
    app, log, blocks = build_app(st, SharedPolicy(shared))
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    adopted = set()

    def on_message(header, body, fd):
        if header.get("op") == "conn" and fd is not None:
            task = loop.create_task(gate.adopt(runner.server, fd, body))
            adopted.add(task)
            task.add_done_callback(adopted.discard)
        elif header.get("op") == "log":
            channel.send({"op": "log"}, request_log.dump_stamped(log.entries))
        elif header.get("op") == "store":
            if fd is not None:
                os.close(fd)
            channel.send(object_writes.write_batch(st, header, body))
        elif fd is not None:
            os.close(fd)

    channel = link.Link(socket.socket(fileno=link_fd), on_message, stop.set)
    gate.install(blocks, runner.server, _Gate(shared, channel, number))
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    # A terminal's Ctrl-C reaches the whole process group: the main process
    # stops the workers then, in its own time.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    channel.send({"op": "ready"})
    await stop.wait()
    channel.close()
    await runner.shutdown()  # the connections it holds end within SHUTDOWN_WAIT
    await runner.server.shutdown(SHUTDOWN_WAIT)
    await runner.cleanup()


def main(args):
    """args: the data folder and "LINK,STATE,NUMBER": the descriptors and
    the worker's number (from 0)."""
    link_fd, state_fd, number = (int(n) for n in args.block_worker.split(","))
    asyncio.run(serve(args.data, link_fd, state_fd, number))
