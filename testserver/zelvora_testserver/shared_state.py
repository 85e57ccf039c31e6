"""The few values the main process and its block workers must agree on,
in one page of memory they all map: the storage's generation (workers
cache library states and token owners while it is unchanged), whether the
server is strict, and whether requests are diverted to the main process
(a fault rule or a wipe mark is in force: only the main process applies
them). Only the main process writes; a worker reads at each request."""
import mmap
import os
import struct

_GENERATION = struct.Struct("<Q")
_STRICT = 8
_DIVERT = 9
SIZE = 4096


class SharedState:
    def __init__(self, fd=None):
        """A new page (fd None, in the main process) or the main process's
        page, by the descriptor it handed on."""
        if fd is None:
            fd = os.memfd_create("zelvora-testserver-state", os.MFD_CLOEXEC)
            os.ftruncate(fd, SIZE)
        self.fd = fd
        self._map = mmap.mmap(fd, SIZE)

    # The storage's change counter (see Storage.generation).
    @property
    def value(self):
        return _GENERATION.unpack_from(self._map, 0)[0]

    def bump(self):
        _GENERATION.pack_into(self._map, 0, self.value + 1)

    @property
    def strict(self):
        return self._map[_STRICT] == 1

    @strict.setter
    def strict(self, on):
        self._map[_STRICT] = 1 if on else 0

    @property
    def divert(self):
        return self._map[_DIVERT] == 1

    @divert.setter
    def divert(self, on):
        self._map[_DIVERT] = 1 if on else 0
