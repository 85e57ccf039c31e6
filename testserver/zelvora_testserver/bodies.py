"""Request and reply bodies streamed between the network and object files,
so that a transfer holds one piece in memory whatever its size, and the
event loop serves other requests between pieces."""
import asyncio
import hashlib
import json
import os
import struct

from aiohttp import web

from .errors import fail

PIECE = 256 * 1024
RECORD_HEADER = 44
# Objects up to this size are sent from memory, larger ones from their file.
SMALL_OBJECT = 64 * 1024


async def receive_to(request, writer, limit):
    """Copy the request body into writer, hashing it on the way; returns the
    SHA-1 (hex) of the body. A body above limit bytes is refused with 413."""
    sha1, total = hashlib.sha1(), 0
    async for data in request.content.iter_chunked(PIECE):
        total += len(data)
        if total > limit:
            fail(413, "Body larger than %d bytes" % limit)
        sha1.update(data)
        writer.write(data)
    return sha1.hexdigest()


async def send_files(request, records, content_type="application/octet-stream"):
    """Reply with the contents of files. records: (prefix bytes, source, size)
    in reply order; each source follows its prefix and is a file's path or,
    for what was already read, its bytes. A "slow_body" rate set on the
    request by the fault switches throttles the reply; a "truncate" count
    cuts that many bytes off its end; a "pad_body" count adds that many zero
    bytes after it (-1: without end), with no length given."""
    rate = request.get("slow_body")
    pad = request.get("pad_body", 0)
    step = max(1, int(rate) // 10) if rate else PIECE
    left = max(0, sum(len(prefix) + size for prefix, _, size in records) -
               request.get("truncate", 0))
    if left <= PIECE and not rate and not pad:
        # A small reply goes out in one piece, headers and all: most blocks
        # of a tree of small files are small.
        return web.Response(body=_read_small(records)[:left], content_type=content_type)
    reply = web.StreamResponse(headers={"Content-Type": content_type})
    if pad:
        reply.enable_chunked_encoding()
    else:
        reply.content_length = left
    await reply.prepare(request)
    for prefix, source, _ in records:
        if prefix and left > 0:
            await reply.write(prefix[:left])
            left -= min(left, len(prefix))
        for data in _pieces(source, step):
            if left <= 0:
                break
            data = data[:left]
            await reply.write(data)
            left -= len(data)
            if rate:
                await asyncio.sleep(0.1)
    if await _pad(reply, pad):
        await reply.write_eof()
    return reply


async def _pad(reply, count):
    """count zero bytes (-1: until the peer goes); False once it went."""
    zeros = bytes(PIECE)
    try:
        while count != 0:
            n = PIECE if count < 0 else min(count, PIECE)
            await reply.write(zeros[:n])
            count -= 0 if count < 0 else n
    except ConnectionResetError:
        return False
    return True


def _pieces(source, step):
    """A record's source in pieces of at most step bytes."""
    if isinstance(source, bytes):
        view = memoryview(source)
        for offset in range(0, len(view), step):
            yield view[offset:offset + step]
        return
    with open(source, "rb") as f:
        while data := f.read(step):
            yield data


def _read_small(records):
    parts = []
    for prefix, source, _ in records:
        parts.append(prefix)
        parts.extend(_pieces(source, PIECE))
    return b"".join(parts)


async def send_file(request, path):
    return await send_files(request, [(b"", path, os.path.getsize(path))])


async def read_package(stream, max_object):
    """Yield (id text, stored bytes) of each record of an object package as
    it arrives; ValueError for a cut or oversized record."""
    reader = _BufferedReader(stream)
    while True:
        header = await reader.take(RECORD_HEADER)
        if len(header) < RECORD_HEADER:
            if header:
                raise ValueError("incomplete package header")
            return
        obj_id = header[:40].decode("ascii", "replace")
        (size,) = struct.unpack(">I", header[40:])
        if size > max_object:
            raise ValueError("object %s is larger than %d bytes" % (obj_id, max_object))
        data = await reader.take(size)
        if len(data) < size:
            raise ValueError("incomplete package record")
        yield obj_id, data


class _BufferedReader:
    """Pieces of a request body cut out of what has already arrived, so
    that a package of thousands of small records does not wait on the
    stream twice per record."""

    def __init__(self, stream):
        self.stream = stream
        self.buf, self.pos = b"", 0

    async def take(self, n):
        """The next n bytes of the body; fewer only where it ends."""
        end = self.pos + n
        if end > len(self.buf):
            self.buf, self.pos = self.buf[self.pos:] + self.stream.read_nowait(), 0
            end = n
            if end > len(self.buf):
                try:
                    rest = await self.stream.readexactly(n - len(self.buf))
                except asyncio.IncompleteReadError as exc:
                    rest = exc.partial
                data, self.buf = self.buf + rest, b""
                return data
        data = self.buf[self.pos:end]
        self.pos = end
        return data


def package_records(st, repo_id, obj_ids):
    """send_files records of the stored objects among obj_ids. Objects are
    read whole with a single read each unless large: a clone of small files
    asks for ten thousand of them, a hundred per request."""
    records = []
    for obj_id in obj_ids:
        data = st.read_small(repo_id, "fs", obj_id, SMALL_OBJECT)
        if data is None:
            continue
        if data is not False:
            records.append((obj_id.encode() + struct.pack(">I", len(data)), data, len(data)))
            continue
        size = st.size(repo_id, "fs", obj_id)
        if size is not None:
            records.append((obj_id.encode() + struct.pack(">I", size),
                            st.path(repo_id, "fs", obj_id), size))
    return records


async def json_list(request):
    """The request body as a JSON array, or 400."""
    try:
        value = json.loads(await request.read())
    except ValueError:
        fail(400, "Invalid JSON")
    if not isinstance(value, list):
        fail(400, "Expected a JSON array")
    return value
