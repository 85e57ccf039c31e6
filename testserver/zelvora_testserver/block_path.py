"""Block downloads and uploads answered before aiohttp's router and
middlewares.

A sync of small files makes one request per block, thousands of them. On
the general path most of each one's cost is routing, the middleware chain
and a reply written to the socket in two pieces (head, then body). A plain
block request, a GET or a PUT whose body fits one piece, that nothing
switched on concerns (no fault rule matches it, its token is not marked for
wiping) is answered here instead: same log entry, checks, replies and
errors, in the same order. Everything else takes the general path.

Two stages. A connection answers a block request that arrives whole in one
read, while the connection is idle, straight from the bytes it read: no
request object, task or event-loop turn, one write; only a request that
succeeds is answered there, anything else (a refusal included) is handed
on unchanged. What is handed on reaches the request handler below, before
the router."""
import collections
import hashlib
import re

from aiohttp import web
from aiohttp.helpers import rfc822_formatted_time
from aiohttp.http import SERVER_SOFTWARE
from aiohttp.web_protocol import RequestHandler
from multidict import CIMultiDict

from .bodies import PIECE
from .errors import HttpError, fail
from .ids import OBJECT_ID_PATTERN, UUID_PATTERN

# Exactly the block routes with well-formed ids and no query: anything else
# (a malformed id included) gets its answer from the general path.
_BLOCK = re.compile(r"(?:/drovhttp)?/repo/(%s)/block/(%s)" % (UUID_PATTERN, OBJECT_ID_PATTERN))


# Header names as HTTP allows them.
_TOKEN = re.compile(r"[!#$%&'*+.^_`|~0-9A-Za-z-]+")
# Requests with these are left to aiohttp: it answers "Expect" and
# "Connection" itself.
_NOT_PLAIN = ("Expect", "Connection")
_GET_HEAD = ("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
             "Content-Length: %d\r\nDate: %s\r\nServer: " + SERVER_SOFTWARE + "\r\n\r\n")
_PUT_HEAD = ("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: application/octet-stream"
             "\r\nDate: %s\r\nServer: " + SERVER_SOFTWARE + "\r\n\r\n")
_Seen = collections.namedtuple("_Seen", "method headers")


def read_head(data):
    """(method, path, headers, body so far, Content-Length) when data starts
    with a whole plain ASCII HTTP/1.1 head framed by at most one
    Content-Length; None otherwise."""
    end = data.find(b"\r\n\r\n")
    if end < 0 or not data[:end].isascii():
        return None
    lines = data[:end].decode("ascii").split("\r\n")
    start = lines[0].split(" ")
    if len(start) != 3 or start[2] != "HTTP/1.1":
        return None
    pairs = []
    for line in lines[1:]:
        name, colon, value = line.partition(":")
        if not colon or not line.isprintable() or _TOKEN.fullmatch(name) is None:
            return None
        pairs.append((name, value.strip(" ")))
    headers = CIMultiDict(pairs)
    if "Transfer-Encoding" in headers or "Upgrade" in headers:
        return None
    lengths = headers.getall("Content-Length", ())
    if len(lengths) > 1 or (lengths and not lengths[0].isdigit()):
        return None
    return (start[0], start[1], headers, memoryview(data)[end + 4:],
            int(lengths[0]) if lengths else 0)


# What _Connection reads or sets of aiohttp's RequestHandler.
_HANDLER_PARTS = ("_waiter", "_messages", "_payload_parser", "_upgrade", "_close",
                  "_force_close", "_keepalive", "_keepalive_time", "_keepalive_handle",
                  "_keepalive_timeout", "_process_keepalive", "transport", "_loop")


class BlockPath:
    def __init__(self, st, access, log, faults, wipe):
        self.st, self.access, self.log = st, access, log
        self.faults, self.wipe = faults, wipe

    def install(self, server):
        """Puts both stages in front of an aiohttp server's application; the
        connection stage only where aiohttp's connection has the parts it
        reads (it leans on the request handler's internals). Returns whether
        the connection stage is in."""
        server.request_handler = self.front(server.request_handler)
        if not all(hasattr(RequestHandler, name) for name in _HANDLER_PARTS):
            return False
        server.__class__ = _Server
        server.block_path = self
        return True

    def answer(self, method, path, headers, body):
        """The whole reply to a block request that succeeds, its log entry
        recorded; None for anything else, which is left untouched for the
        general path to answer (and log)."""
        if self.faults.rules or self.wipe.marked:
            return None
        match = _BLOCK.fullmatch(path)
        if match is None:
            return None
        repo_id, block_id = match.groups()
        try:
            if method == "GET" and not body:
                self.access.check_headers(repo_id, headers)
                data = self.st.read_small(repo_id, "blocks", block_id, PIECE)
                if data is None or data is False:
                    return None
                reply = (_GET_HEAD % (len(data), rfc822_formatted_time())).encode() + data
            elif method == "PUT" and len(body) <= PIECE:
                self.access.check_headers(repo_id, headers, write=True)
                if hashlib.sha1(body).hexdigest() != block_id:
                    return None
                self.st.put(repo_id, "blocks", block_id, body)
                reply = (_PUT_HEAD % rfc822_formatted_time()).encode()
            else:
                return None
        except (HttpError, OSError):
            return None  # the general path refuses it, or fails it with 500
        self.log.add(self.log.entry(_Seen(method, headers), path, {}))
        return reply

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
        self.log.add(self.log.entry(request, request.raw_path, {}))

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


class _Server(web.Server):
    """The application's server, with block connections; gate.py gives it
    connections of another class, which take extra arguments."""

    connection_class = None

    def __call__(self, **extra):
        return (self.connection_class or _Connection)(self, loop=self._loop, **extra,
                                                      **self._kwargs)


class _Connection(RequestHandler):
    """A connection that answers a block request arriving whole in one read
    itself, while aiohttp's side of it is idle. It stays "in step" while it
    can tell where each request handed on to aiohttp ends (a read that
    starts with a whole head, then the body that head announced, no more):
    aiohttp's parser then holds nothing unfinished between requests. Once it
    cannot, everything takes aiohttp's path for the rest of the connection."""

    def __init__(self, manager, **kwargs):
        super().__init__(manager, **kwargs)
        self._blocks = manager.block_path
        self._in_step = True
        self._owed = 0  # body bytes of the request handed on still to come

    def data_received(self, data):
        if self._owed:
            self._owed -= len(data)
            self._in_step = self._owed >= 0
            self._owed = max(self._owed, 0)
        elif self._in_step:
            head = read_head(data)
            if head is None:
                self._in_step = False
            else:
                method, path, headers, body, length = head
                if len(body) == length and self._idle() and \
                        not any(name in headers for name in _NOT_PLAIN):
                    reply = self._blocks.answer(method, path, headers, body)
                    if reply is not None:
                        self._sent(reply)
                        return
                self._owed = length - len(body)
                self._in_step = self._owed >= 0
                self._owed = max(self._owed, 0)
        super().data_received(data)

    def _idle(self):
        """Whether aiohttp waits for the next request, with no reply due."""
        waiter = self._waiter
        return (waiter is not None and not waiter.done() and not self._messages
                and self._payload_parser is None and not self._upgrade
                and not self._close and not self._force_close and self.transport is not None)

    def _sent(self, reply):
        self.transport.write(reply)
        # Kept alive and timed out when idle, as aiohttp does after a reply.
        self._keepalive = True
        now = self._loop.time()
        self._keepalive_time = now
        if self._keepalive_handle is None and self._keepalive_timeout is not None:
            self._keepalive_handle = self._loop.call_at(now + self._keepalive_timeout,
                                                        self._process_keepalive)
