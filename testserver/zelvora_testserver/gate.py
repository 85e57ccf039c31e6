"""Connections that move between the main process and the block workers.

With block workers, each request on a connection is answered by the
process that owns its route: the workers answer the block routes (those
TransferRoutes.ROUTES marks), the main process everything else. The main
process accepts the connections; a connection that receives a request of
the other side's is handed there whole, at the request's first byte: its
descriptor and the bytes read so far go over the worker's channel, and
the receiving process carries on as if it had read them itself. A client
sees one connection.

The gate reads each request's head before aiohttp does, so that it knows
where the request ends and the connection is between two requests when it
hands it on; it hands a connection on only once the request before has
been answered and its reply written out. A request it cannot frame (no
Content-Length, an upgrade, a head it cannot read) stays in the main
process, and so does the rest of its connection; a worker hands such a
request to the main process."""
import asyncio
import re
import socket

from aiohttp.web_protocol import RequestHandler

from .block_path import _NOT_PLAIN, _Connection, read_head
from .ids import OBJECT_ID_PATTERN, UUID_PATTERN
from .transfer_routes import TransferRoutes


def _moved_pattern():
    """Request lines ("METHOD target") of the routes the workers answer,
    with well-formed ids and no query."""
    library = r"(?:/drovhttp)?/repo/%s/" % UUID_PATTERN
    lines = ["%s %s%s" % (method, library,
                          re.escape(path).replace(re.escape("{id}"), OBJECT_ID_PATTERN))
             for method, path, _, moved in TransferRoutes.ROUTES if moved]
    return re.compile("|".join("(?:%s)" % line for line in lines))


_MOVED = _moved_pattern()
# A head longer than this is not waited for: aiohttp refuses far shorter.
HEAD_LIMIT = 64 * 1024
# Seconds between two looks at whether a connection may be handed on yet.
RETRY = 0.001


def install(blocks, server, gate):
    """Puts the block path (a BlockPath) in front of an aiohttp server with
    connections that the gate hands on. gate: theirs(method, target), whether
    a request is the other side's; keeps_odd, whether a request that cannot be
    framed stays here; hand(fd, data), which hands a connection over (fd is
    this process's descriptor, which hand duplicates); held(change), told
    of each connection this process gains (+1) or loses (-1)."""
    if not blocks.install(server):
        raise SystemExit("block workers need the parts of aiohttp's request handler "
                         "that the block path reads; this aiohttp lacks some")
    server.gate = gate
    server.connection_class = GateConnection


async def adopt(server, fd, data):
    """Serves a connection handed over from another process: fd, its
    descriptor, now this process's; data, what the other had read of it."""
    sock = socket.socket(fileno=fd)
    try:
        await asyncio.get_running_loop().connect_accepted_socket(
            lambda: server(prefix=data), sock)
    except OSError:
        sock.close()  # the peer went meanwhile


def is_moved(method, target):
    """Whether a request of this method and target (as sent, query and all)
    is a worker's. Ids of any other form, and any query, are the main
    process's, which answers them as it always did."""
    return _MOVED.fullmatch("%s %s" % (method, target)) is not None


class GateConnection(_Connection):
    """A block-path connection of a process that shares its connections
    with others, by the server's gate (see install)."""

    def __init__(self, manager, prefix=b"", **kwargs):
        super().__init__(manager, **kwargs)
        self._gate = manager.gate
        self._prefix = prefix
        self._pending = b""  # read, not yet given to aiohttp or answered
        self._left = 0  # body bytes of the request given to aiohttp still to come
        self._through = False  # everything goes to aiohttp from now on
        self._retry = None

    def connection_made(self, transport):
        super().connection_made(transport)
        self._gate.held(1)
        if self._prefix:
            prefix, self._prefix = self._prefix, b""
            self.data_received(prefix)

    def connection_lost(self, exc):
        if self._retry is not None:
            self._retry.cancel()
            self._retry = None
        self._gate.held(-1)
        super().connection_lost(exc)

    def data_received(self, data):
        if self._through:
            RequestHandler.data_received(self, data)
            return
        if self._left:
            body = data[:self._left]
            self._left -= len(body)
            RequestHandler.data_received(self, body)
            data = data[len(body):]
            if not data:
                return
        self._pending += data
        self._next()

    def _next(self):
        """Deals with the requests read, one after the other, until one is
        incomplete, handed on or waits for its turn."""
        while self._pending and not self._left and self._retry is None \
                and not self._through and self.transport is not None:
            pending = self._pending
            end = pending.find(b"\r\n\r\n")
            if end < 0 and len(pending) <= HEAD_LIMIT:
                return  # the head is still coming
            head = read_head(pending) if end >= 0 else None
            if head is None:
                if self._gate.keeps_odd:
                    self._through, self._pending = True, b""
                    RequestHandler.data_received(self, pending)
                else:
                    self._hand_on()
                return
            method, target, headers, body, length = head
            if self._gate.theirs(method, target):
                self._hand_on()
                return
            size = end + 4 + min(len(body), length)
            if len(body) >= length and self._idle() and \
                    not any(name in headers for name in _NOT_PLAIN):
                reply = self._blocks.answer(method, target, headers, body[:length])
                if reply is not None:
                    self._pending = pending[size:]
                    self._sent(reply)
                    continue
            self._pending = pending[size:]
            self._left = length - (size - end - 4)
            RequestHandler.data_received(self, pending[:size])

    def _hand_on(self):
        """Hands the connection over once the request before has been
        answered and its reply has left; until then reading waits."""
        transport = self.transport
        if not (self._idle() and transport.get_write_buffer_size() == 0):
            transport.pause_reading()
            self._retry = self._loop.call_later(RETRY, self._again)
            return
        transport.pause_reading()
        data, self._pending = self._pending, b""
        self._gate.hand(transport.get_extra_info("socket").fileno(), data)
        # Closing this process's descriptor leaves the connection to the
        # other side's.
        transport.abort()

    def _again(self):
        self._retry = None
        if self.transport is None:
            return
        self._next()
        if self.transport is not None and self._retry is None and not self._reading_paused:
            self.transport.resume_reading()
