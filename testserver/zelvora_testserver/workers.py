"""The main process's side of the block workers (--block-workers N, N > 1):
the main process accepts the connections and answers every request but
those of the block routes; when one of those arrives on a connection, it
hands the connection to the worker (worker.py) that holds the fewest,
which answers it and hands the connection back at the next request of
another route.
The objects of upload packages, which the main process checks, are
written by the workers (object_writes.SpreadWrites).

What the workers need of the main process's state is shared or refused:
the storage's generation, the server's strictness and whether requests
are diverted live in a shared page (shared_state.py); while a fault rule
or a wipe mark is in force every request is diverted to the main process,
which alone applies them; each process keeps its own request log, merged
when read. TLS is refused: a TLS connection cannot move between processes.

The main process stops its workers when it stops; a worker whose main
process is gone stops by itself (its channel closes); the main process
stops, with exit status 1, when a worker ends before it is told to."""
import asyncio
import itertools
import os
import subprocess
import sys

from aiohttp import web

from . import gate, link, object_writes, request_log

LAUNCHER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "zelvora-testserver")
# Seconds a worker may take to start, to answer for its log, to stop.
START_WAIT = 60.0
LOG_WAIT = 30.0
STOP_WAIT = 5.0


class Workers:
    def __init__(self, count, data, shared, st):
        """st: the main process's storage, which writes what is not
        handed on."""
        self.count, self.data, self.shared = count, data, shared
        self.procs, self.links = [], []
        # The objects of upload packages, written by the workers.
        self.writes = object_writes.SpreadWrites(
            st, count, lambda n, header, data: self.links[n].send(header, data),
            self._least_held)
        self.failed = asyncio.Event()  # a worker ended unasked
        self._ready, self._log_replies = [], {}
        self._turn = itertools.cycle(range(count))
        self._log_lock = asyncio.Lock()
        self._stopping = False
        self._server = None
        self._adopting = set()

    async def start(self, server):
        """Starts the workers; `server` (the main process's aiohttp server)
        takes the connections they hand over."""
        self._server = server
        loop = asyncio.get_running_loop()
        for n in range(self.count):
            mine, theirs = link.pair()
            fds = (theirs.fileno(), self.shared.fd)
            self.procs.append(subprocess.Popen(
                [sys.executable, LAUNCHER, "--data", self.data,
                 "--block-worker", "%d,%d,%d" % (fds + (n,))],
                pass_fds=fds, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL))
            theirs.close()
            self._ready.append(loop.create_future())
            self.links.append(link.Link(mine, self._on_message(n), self._on_close(n)))
        try:
            await asyncio.wait_for(asyncio.gather(*self._ready), START_WAIT)
        except (asyncio.TimeoutError, RuntimeError) as exc:
            await self.stop()
            raise SystemExit("zelvora-testserver: the block workers did not start (%s)"
                             % (str(exc) or "timed out"))

    def hand(self, fd, data):
        """Hands a connection to the worker that holds the fewest."""
        self.links[self._least_held()].send({"op": "conn"}, data, os.dup(fd))

    def _least_held(self):
        """The worker that holds the fewest connections (the next in turn
        among those that hold as few)."""
        first = next(self._turn)
        order = [(first + i) % self.count for i in range(self.count)]
        return min(order, key=self.shared.load)

    def _on_message(self, n):
        def received(header, data, fd):
            op = header.get("op")
            if op == "conn" and fd is not None:
                task = asyncio.get_running_loop().create_task(
                    gate.adopt(self._server, fd, data))
                self._adopting.add(task)
                task.add_done_callback(self._adopting.discard)
                return
            if fd is not None:
                os.close(fd)
            if op == "ready" and not self._ready[n].done():
                self._ready[n].set_result(None)
            elif op == "log" and n in self._log_replies:
                self._log_replies.pop(n).set_result(data)
            elif op == "stored":
                self.writes.stored(header)
        return received

    def _on_close(self, n):
        def closed():
            self.writes.lost(n)
            reply = self._log_replies.pop(n, None)
            if reply is not None:
                reply.set_result(b"[]")
            if self._stopping:
                return
            status = self.procs[n].poll()
            if not self._ready[n].done():
                self._ready[n].set_exception(RuntimeError(
                    "worker %d ended with status %s" % (n + 1, status)))
                return
            print("zelvora-testserver: block worker %d (pid %d) ended unasked, status %s"
                  % (n + 1, self.procs[n].pid, status), file=sys.stderr, flush=True)
            self.failed.set()
        return closed

    async def logs(self):
        """The stamped request-log entries of every worker still running."""
        entries = []
        async with self._log_lock:
            loop = asyncio.get_running_loop()
            for n, channel in enumerate(self.links):
                reply = self._log_replies[n] = loop.create_future()
                channel.send({"op": "log"})
                try:
                    entries += request_log.load_stamped(await asyncio.wait_for(reply,
                                                                               LOG_WAIT))
                except asyncio.TimeoutError:
                    self._log_replies.pop(n, None)
                    raise web.HTTPServiceUnavailable(text="block worker %d did not answer"
                                                     % (n + 1)) from None
        return entries

    async def stop(self):
        """Stops every worker and waits for it (killed after STOP_WAIT)."""
        self._stopping = True
        for proc in self.procs:
            if proc.poll() is None:
                proc.terminate()
        for channel in self.links:
            channel.close()
        loop = asyncio.get_running_loop()
        await asyncio.gather(*(loop.run_in_executor(None, _reap, p) for p in self.procs))


def _reap(proc):
    try:
        proc.wait(STOP_WAIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class MainGate:
    """What the main process keeps: everything but the moved routes, and
    those too while requests are diverted."""

    keeps_odd = True

    def __init__(self, shared, workers):
        self.shared, self.workers = shared, workers

    def theirs(self, method, target):
        return not self.shared.divert and gate.is_moved(method, target)

    def hand(self, fd, data):
        self.workers.hand(fd, data)

    def held(self, change):
        pass


def divert_middleware(shared, faults, wipe):
    """Keeps the shared page's divert switch in step with the fault rules
    and wipe marks, after every request the main process answers (the
    admin calls that set them included), before its reply leaves."""
    @web.middleware
    async def mirror(request, handler):
        try:
            return await handler(request)
        finally:
            shared.divert = bool(faults.rules or wipe.marked)
    return mirror
