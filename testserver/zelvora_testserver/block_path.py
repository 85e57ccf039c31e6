"""Block downloads and uploads answered before aiohttp's router and
middlewares.

A sync of small files makes one request per block, thousands of them. On
the general path most of each one's cost is routing, the middleware chain
and a reply written to the socket in two pieces (head, then body). A plain
block request, a GET or a PUT whose body fits one piece, that nothing
switched on concerns (no fault rule matches it, its token is not marked for
wiping) is answered here instead: same log entry, checks, replies and
errors, in the same order. Everything else takes the general path."""
import hashlib
import re

from aiohttp import web

from .bodies import PIECE
from .errors import fail
from .ids import OBJECT_ID_PATTERN, UUID_PATTERN

# Exactly the block routes with well-formed ids and no query: anything else
# (a malformed id included) gets its answer from the general path.
_BLOCK = re.compile(r"(?:/drovhttp)?/repo/(%s)/block/(%s)" % (UUID_PATTERN, OBJECT_ID_PATTERN))


class BlockPath:
    def __init__(self, st, access, log, faults, wipe):
        self.st, self.access, self.log = st, access, log
        self.faults, self.wipe = faults, wipe

    def front(self, general):
        """A request handler for the server: block requests here, the rest
        to `general` (the application's own handler)."""
        async def handle(request):
            match = _BLOCK.fullmatch(request.raw_path)
            if match is None or not self._plain(request):
                return await general(request)
            if request.method == "GET":
                return await self._get(request, general, *match.groups())
            return await self._put(request, general, *match.groups())
        return handle

    def _plain(self, request):
        headers = request.headers
        if request.method not in ("GET", "PUT") or "Expect" in headers:
            return False  # aiohttp answers "Expect: 100-continue" on its own path
        if self.faults.rules and self.faults.concerns(request):
            return False
        if self.wipe.marked:
            auth = headers.get("Authorization", "")
            return not (auth.startswith("Token ") and auth[6:] in self.wipe.marked)
        return True

    def _record(self, request):
        self.log.entries.append(self.log.entry(request, request.raw_path, {}))

    async def _get(self, request, general, repo_id, block_id):
        data = self.st.read_small(repo_id, "blocks", block_id, PIECE)
        if data is False:
            return await general(request)  # large blocks are streamed there
        self._record(request)
        self.access.check_headers(repo_id, request.headers)
        if data is None:
            fail(404, "Block not found")
        return OnePiece(body=data, content_type="application/octet-stream")

    async def _put(self, request, general, repo_id, block_id):
        length = request.content_length
        if length is None or length > PIECE:
            return await general(request)  # streamed there
        self._record(request)
        self.access.check_headers(repo_id, request.headers, write=True)
        data = await request.read()
        if hashlib.sha1(data).hexdigest() != block_id:
            fail(400, "Block content does not match its id")
        self.st.put(repo_id, "blocks", block_id, data)
        return web.Response(status=200)


class OnePiece(web.Response):
    """A reply whose head and body leave in one write: over loopback each
    write is a packet and a wake-up of the reader, the larger part of a
    small block's cost."""

    async def _write_headers(self):
        version = self._req.version
        lines = ["HTTP/%d.%d %d %s" % (version[0], version[1], self.status, self.reason)]
        lines += ["%s: %s" % item for item in self.headers.items()]
        self._held = ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")

    async def write_eof(self, data=b""):
        if self._eof_sent:
            return
        await self._payload_writer.write_eof(self._held + self.body)
        self._eof_sent = True
        self._req = None
