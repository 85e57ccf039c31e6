"""Where the fs objects of an upload's package are written. The process
that receives a package reads, checks and keeps each object parsed (for
the head update that follows); writing each as a file of its own is most
of a small object's cost, mostly the kernel's (creating, writing and
renaming the file), and a package of a tree of small files holds
thousands. With block workers those writes are spread over them in
batches, so that the receiving process is left the checks; the reply
waits until every batch is written, so an object is stored before its
package is answered, as with one process."""
import asyncio
import itertools

from . import objects

# A batch goes to a worker once it holds this many bytes of records or
# this many objects; a larger object is written by the receiving process
# itself.
BATCH_BYTES = 128 * 1024
BATCH_OBJECTS = 256
# Batches of one package in flight at once: enough for every worker to
# have one, few enough that a large package waits for the workers instead
# of gathering in memory.
IN_FLIGHT_PER_WORKER = 2


class WriteFailed(Exception):
    """A worker could not write a batch (or is gone); the text says why."""


class LocalWrites:
    """Writes each object at once, in this process (no workers)."""

    def __init__(self, st):
        self.st = st

    def package(self, repo_id):
        return _Local(self.st, repo_id)


class _Local:
    def __init__(self, st, repo_id):
        self.st, self.repo_id = st, repo_id

    async def add(self, obj_id, data):
        self.st.put(self.repo_id, "fs", obj_id, data)

    async def finish(self):
        pass


class SpreadWrites:
    """Hands batches of checked objects to the block workers. send(n,
    header, data) sends a message to worker n; choose() gives the worker
    for the next batch."""

    def __init__(self, st, count, send, choose):
        self.st, self.count, self._send, self.choose = st, count, send, choose
        self._serial = itertools.count(1)
        self._waiting = {}  # serial -> (worker, future)
        self._gone = set()  # workers that ended

    def package(self, repo_id):
        return _Spread(self, repo_id)

    def submit(self, repo_id, records):
        """Sends a batch (package record bytes) to a worker; a future that
        is done once it is written."""
        serial, n = next(self._serial), self.choose()
        done = asyncio.get_running_loop().create_future()
        if n in self._gone:  # nobody would answer
            done.set_exception(WriteFailed("block worker %d ended" % (n + 1)))
            return done
        self._waiting[serial] = (n, done)
        self._send(n, {"op": "store", "serial": serial, "repo": repo_id}, records)
        return done

    def stored(self, header):
        """A worker's answer to a batch."""
        hit = self._waiting.pop(header.get("serial"), None)
        if hit is None or hit[1].done():
            return
        if header.get("error") is None:
            hit[1].set_result(None)
        else:
            hit[1].set_exception(WriteFailed(str(header["error"])))

    def lost(self, n):
        """Worker n is gone: its batches are not written."""
        self._gone.add(n)
        for serial, (worker, done) in list(self._waiting.items()):
            if worker == n:
                del self._waiting[serial]
                if not done.done():
                    done.set_exception(WriteFailed("block worker %d ended" % (n + 1)))


class _Spread:
    def __init__(self, writes, repo_id):
        self.writes, self.repo_id = writes, repo_id
        self.records, self.size, self.objects = [], 0, 0
        self.flying = []

    async def add(self, obj_id, data):
        if len(data) > BATCH_BYTES:
            self.writes.st.put(self.repo_id, "fs", obj_id, data)
            return
        self.records.append(objects.pack([(obj_id, data)]))
        self.size += len(self.records[-1])
        self.objects += 1
        if self.size >= BATCH_BYTES or self.objects >= BATCH_OBJECTS:
            await self._send()

    async def _send(self):
        if self.records:
            self.flying.append(self.writes.submit(self.repo_id, b"".join(self.records)))
            self.records, self.size, self.objects = [], 0, 0
        # Only waited for here: finish() sees what failed.
        while sum(not f.done() for f in self.flying) > IN_FLIGHT_PER_WORKER * self.writes.count:
            await asyncio.wait([f for f in self.flying if not f.done()],
                               return_when=asyncio.FIRST_COMPLETED)

    async def finish(self):
        """Waits until every object added is written; WriteFailed when one
        batch was not (the others are still waited for)."""
        await self._send()
        flying, self.flying = self.flying, []
        results = await asyncio.gather(*flying, return_exceptions=True)
        failed = [r for r in results if isinstance(r, BaseException)]
        if failed:
            raise failed[0]


def write_batch(st, header, data):
    """A worker's writing of a batch: the answer's header."""
    answer = {"op": "stored", "serial": header.get("serial")}
    try:
        for obj_id, stored in objects.unpack(data):
            st.put(header.get("repo", ""), "fs", obj_id, stored)
    except (OSError, ValueError) as exc:
        answer["error"] = str(exc)
    return answer
