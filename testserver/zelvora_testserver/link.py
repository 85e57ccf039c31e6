"""The channel between the main process and one block worker: a Unix
socket pair of ordered packets that carries messages (a JSON header and
bytes) and, with a connection handed over, the connection's descriptor.

A message whose bytes do not fit one packet goes in several, one after the
other; one sender per side keeps messages from mixing."""
import asyncio
import json
import os
import socket
import struct
import sys

# Bytes of a message in one packet: well below a socket buffer's size.
CHUNK = 48 * 1024
_HEAD = struct.Struct(">I")
_PACKET = CHUNK + 16 * 1024
# A message may carry this many bytes at most (a request log of 50,000
# entries fits).
MAX_MESSAGE = 256 * 1024 * 1024


def pair():
    """(one end, other end) of a new channel; the descriptors are not
    inherited unless handed on."""
    return socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)


class Link:
    """One end of a channel on the running event loop. on_message(header,
    data, fd) is called for each whole message (fd: a descriptor the
    receiver now owns, or None); on_close() once the other end is gone."""

    def __init__(self, sock, on_message, on_close):
        self.sock = sock
        sock.setblocking(False)
        self.on_message, self.on_close = on_message, on_close
        self.loop = asyncio.get_running_loop()
        self._queue = asyncio.Queue()
        self._partial = None  # [header, fd, parts, bytes still to come]
        self._closed = False
        self._sender = self.loop.create_task(self._send_all())
        self.loop.add_reader(sock.fileno(), self._readable)

    def send(self, header, data=b"", fd=None):
        """Queues a message; the descriptor, when given, is closed here once
        it is sent (the receiver has its own then)."""
        if self._closed:
            if fd is not None:
                os.close(fd)
            return
        self._queue.put_nowait((header, data, fd))

    def close(self):
        if self._closed:
            return
        self._closed = True
        self.loop.remove_reader(self.sock.fileno())
        self._sender.cancel()
        while not self._queue.empty():
            fd = self._queue.get_nowait()[2]
            if fd is not None:
                os.close(fd)
        if self._partial and self._partial[1] is not None:
            os.close(self._partial[1])
        self.sock.close()

    # ---- sending --------------------------------------------------------

    async def _send_all(self):
        while True:
            header, data, fd = await self._queue.get()
            try:
                first = json.dumps(dict(header, size=len(data))).encode()
                view = memoryview(data)
                await self._packet(_HEAD.pack(len(first)) + first + view[:CHUNK], fd)
                for start in range(CHUNK, len(view), CHUNK):
                    await self._packet(_HEAD.pack(0) + view[start:start + CHUNK], None)
            except OSError:
                self._lost()
                return
            finally:
                if fd is not None:
                    os.close(fd)

    async def _packet(self, packet, fd):
        fds = [fd] if fd is not None else []
        while True:
            try:
                socket.send_fds(self.sock, [packet], fds)
                return
            except BlockingIOError:
                ready = self.loop.create_future()
                self.loop.add_writer(self.sock.fileno(), ready.set_result, None)
                try:
                    await ready
                finally:
                    self.loop.remove_writer(self.sock.fileno())

    # ---- receiving --------------------------------------------------------

    def _readable(self):
        while not self._closed:
            try:
                packet, fds, flags, _ = socket.recv_fds(self.sock, _PACKET, 1)
            except BlockingIOError:
                return
            except OSError:
                packet, fds, flags = b"", [], 0
            if not packet:
                self._lost()
                return
            try:
                if flags & (socket.MSG_TRUNC | socket.MSG_CTRUNC) or len(fds) > 1:
                    raise ValueError("a packet was cut")
                whole = self._packet_in(packet, fds[0] if fds else None)
            except (ValueError, KeyError, TypeError) as exc:
                for fd in fds:
                    os.close(fd)
                print("block worker channel: %s" % exc, file=sys.stderr, flush=True)
                self._lost()
                return
            if whole is not None:
                self.on_message(*whole)

    def _packet_in(self, packet, fd):
        """(header, data, fd) once a message is whole, else None."""
        (size,) = _HEAD.unpack_from(packet)
        if size:  # the first packet of a message
            if self._partial is not None:
                raise ValueError("a message began inside another")
            header = json.loads(packet[_HEAD.size:_HEAD.size + size])
            if not 0 <= header["size"] <= MAX_MESSAGE:
                raise ValueError("a message is too large")
            self._partial = [header, fd, [], header["size"]]
        elif self._partial is None or fd is not None:
            raise ValueError("a stray packet")
        data = packet[_HEAD.size + size:]
        partial = self._partial
        partial[2].append(data)
        partial[3] -= len(data)
        if partial[3] > 0:
            return None
        self._partial = None
        return partial[0], b"".join(partial[2]), partial[1]

    def _lost(self):
        if not self._closed:
            self.close()
            self.on_close()
