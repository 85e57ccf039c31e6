"""The few values the main process and its block workers must agree on,
in one page of memory they all map: the storage's generation (workers
cache library states and token owners while it is unchanged), whether the
server is strict, whether requests are diverted to the main process (a
fault rule or a wipe mark is in force: only the main process applies
them), and how many connections each worker holds. The main process
writes the first three and a worker reads them at each request; each
worker writes its own count, which the main process reads when it hands a
connection on."""
import mmap
import os
import struct

_GENERATION = struct.Struct("<Q")
_STRICT = 8
_DIVERT = 9
_LOADS = 16
_LOAD = struct.Struct("<I")
SIZE = 4096
MAX_WORKERS = (SIZE - _LOADS) // _LOAD.size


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

    def load(self, n):
        """Connections worker n holds."""
        return _LOAD.unpack_from(self._map, _LOADS + n * _LOAD.size)[0]

    def set_load(self, n, count):
        _LOAD.pack_into(self._map, _LOADS + n * _LOAD.size, count)
