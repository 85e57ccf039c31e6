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
    """Reply with the contents of files. records: (prefix bytes, path, size)
    in reply order; each file follows its prefix. A "slow_body" rate set on
    the request by the fault switches throttles the reply; a "truncate"
    count cuts that many bytes off its end."""
    rate = request.get("slow_body")
    step = max(1, int(rate) // 10) if rate else PIECE
    left = max(0, sum(len(prefix) + size for prefix, _, size in records) -
               request.get("truncate", 0))
    if left <= PIECE and not rate:
        # A small reply goes out in one piece, headers and all: most blocks
        # of a tree of small files are small.
        return web.Response(body=_read_small(records)[:left], content_type=content_type)
    reply = web.StreamResponse(headers={"Content-Type": content_type})
    reply.content_length = left
    await reply.prepare(request)
    for prefix, path, _ in records:
        if prefix and left > 0:
            await reply.write(prefix[:left])
            left -= min(left, len(prefix))
        with open(path, "rb") as f:
            while left > 0 and (data := f.read(min(step, left))):
                await reply.write(data)
                left -= len(data)
                if rate:
                    await asyncio.sleep(0.1)
    await reply.write_eof()
    return reply


def _read_small(records):
    parts = []
    for prefix, path, _ in records:
        parts.append(prefix)
        with open(path, "rb") as f:
            parts.append(f.read())
    return b"".join(parts)


async def send_file(request, path):
    return await send_files(request, [(b"", path, os.path.getsize(path))])


async def read_package(stream, max_object):
    """Yield (id text, stored bytes) of each record of an object package as
    it arrives; ValueError for a cut or oversized record."""
    while True:
        try:
            header = await stream.readexactly(RECORD_HEADER)
        except asyncio.IncompleteReadError as exc:
            if exc.partial:
                raise ValueError("incomplete package header") from None
            return
        obj_id = header[:40].decode("ascii", "replace")
        (size,) = struct.unpack(">I", header[40:])
        if size > max_object:
            raise ValueError("object %s is larger than %d bytes" % (obj_id, max_object))
        try:
            data = await stream.readexactly(size)
        except asyncio.IncompleteReadError:
            raise ValueError("incomplete package record") from None
        yield obj_id, data


def package_records(st, repo_id, obj_ids):
    """send_files records of the stored objects among obj_ids."""
    records = []
    for obj_id in obj_ids:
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
