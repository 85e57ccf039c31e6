"""The spreading of an upload package's writes over the block workers, with
the workers' answers played by the test: the package waits for every batch,
bounds what it has in flight, and fails when a batch failed or its worker
ended."""
import asyncio
import os
import sys
import tempfile
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zelvora_testserver import object_writes  # noqa: E402
from zelvora_testserver.storage import Storage  # noqa: E402

REPO = str(uuid.uuid4())


def obj(i):
    return "%040x" % i, b"x" * 100


class SpreadWrites(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.st = Storage(tmp.name)
        self.sent = []  # (worker, header, data)

    def writes(self, count=3):
        turn = iter(range(10 ** 6))
        return object_writes.SpreadWrites(
            self.st, count, lambda n, header, data: self.sent.append((n, header, data)),
            lambda: next(turn) % count)

    def answer(self, writes, error=None):
        for n, header, data in self.sent:
            object_writes.write_batch(self.st, header, data)
            writes.stored({"op": "stored", "serial": header["serial"],
                           "error": error if n == 1 else None})

    def test_a_package_waits_for_each_batch_and_fails_with_any(self):
        for error in (None, "disk full"):
            with self.subTest(error=error):
                self.sent.clear()

                async def run():
                    writes = self.writes()
                    package = writes.package(REPO)
                    for i in range(3 * object_writes.BATCH_OBJECTS):
                        await package.add(*obj(i))
                    finishing = asyncio.ensure_future(package.finish())
                    await asyncio.sleep(0.01)
                    self.assertFalse(finishing.done())  # nothing answered yet
                    self.answer(writes, error)
                    await finishing
                if error:
                    with self.assertRaisesRegex(object_writes.WriteFailed, error):
                        asyncio.run(run())
                else:
                    asyncio.run(run())
                self.assertEqual([n for n, _, _ in self.sent], [0, 1, 2])
                self.assertTrue(self.st.has(REPO, "fs", obj(0)[0]))

    def test_in_flight_batches_are_bounded_and_a_lost_worker_fails_its_own(self):
        async def run():
            writes = self.writes(count=2)
            package = writes.package(REPO)
            limit = object_writes.IN_FLIGHT_PER_WORKER * 2
            adding = asyncio.ensure_future(
                self._add(package, (limit + 2) * object_writes.BATCH_OBJECTS))
            await asyncio.sleep(0.01)
            self.assertFalse(adding.done())  # held until a worker answers
            self.assertEqual(len(self.sent), limit + 1)
            writes.lost(1)  # its batches fail; the others' wait on
            await asyncio.sleep(0.01)
            self.assertTrue(adding.done())
            for n, header, _ in self.sent:
                if n == 0:
                    writes.stored({"op": "stored", "serial": header["serial"]})
            with self.assertRaisesRegex(object_writes.WriteFailed, "worker 2 ended"):
                await package.finish()
        asyncio.run(run())

    @staticmethod
    async def _add(package, count):
        for i in range(count):
            await package.add(*obj(i))

    def test_a_large_object_is_written_by_the_receiving_process(self):
        async def run():
            writes = self.writes()
            package = writes.package(REPO)
            await package.add("a" * 40, b"y" * (object_writes.BATCH_BYTES + 1))
            await package.finish()
        asyncio.run(run())
        self.assertEqual(self.sent, [])
        self.assertTrue(self.st.has(REPO, "fs", "a" * 40))


if __name__ == "__main__":
    unittest.main()
