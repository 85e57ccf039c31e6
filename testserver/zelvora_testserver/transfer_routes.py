"""Directory and file objects and blocks: id lists, packages, checks,
uploads and downloads. Blocks are streamed between the network and their
files, so a transfer holds one piece in memory whatever its size."""
import asyncio
import functools

from aiohttp import web

from . import bodies, object_writes, objects, trees
from .errors import fail
from .ids import is_object_id, object_id

MAX_BLOCK = 256 * 1024 * 1024
MAX_FS_OBJECT = 64 * 1024 * 1024
# Objects stored in at most this many bytes are parsed on the event loop:
# handing one to a thread and back cost more than its parse, ten thousand
# times over for a tree of small files. It inflates to 4 MiB at most.
INLINE_FS_OBJECT = 4096


def _shown(value):
    text = repr(value)
    return text if len(text) <= 60 else text[:57] + "..."


class TransferRoutes:
    def __init__(self, st, access, policy, received, writes=None):
        """writes: where received objects are written (object_writes),
        this process by default."""
        self.st = st
        self.access = access
        self.policy = policy
        self.received = received
        self.writes = writes or object_writes.LocalWrites(st)

    def _ids(self, values, what):
        """The ids of a request's list. Strict: a malformed one is a bad
        request; lenient: it is dropped."""
        if not self.policy.strict:
            return [v for v in values if is_object_id(v)]
        for value in values:
            if not is_object_id(value):
                fail(400, "Invalid %s %s" % (what, _shown(value)))
        return values

    # ---- fs objects ----------------------------------------------------------

    async def fs_id_list(self, request):
        repo_id, _ = self.access.check(request)
        if self.policy.library(repo_id, "fs_id_list_timeout"):
            fail(408, "Request timeout")
        server_id = request.query.get("server-head", "")
        server = self.st.commit(repo_id, server_id) if is_object_id(server_id) else None
        if server is None:
            fail(400, "Invalid server head")
        known = ()
        client_id = request.query.get("client-head")
        if client_id is not None and not is_object_id(client_id) and self.policy.strict:
            fail(400, "Invalid client head")
        client = self.st.commit(repo_id, client_id) if is_object_id(client_id) else None
        if client is not None:
            known = trees.fs_ids(self.st, repo_id, client["root_id"])
        limit = self.policy.library(repo_id, "sync_file_limit")
        if limit is not None and trees.count_files(self.st, repo_id, server["root_id"]) > limit:
            fail(447, "Too many files in library")
        return web.json_response(trees.fs_ids(self.st, repo_id, server["root_id"], known))

    async def pack_fs(self, request):
        repo_id, _ = self.access.check(request)
        wanted = self._ids(await bodies.json_list(request), "object id")
        return await bodies.send_files(request, bodies.package_records(self.st, repo_id, wanted))

    async def check_fs(self, request):
        repo_id, _ = self.access.check(request, write=True)
        asked = self._ids(await bodies.json_list(request), "object id")
        return web.json_response([i for i in asked if not self.st.has_fs(repo_id, i)])

    async def recv_fs(self, request):
        """Each object is checked as its record arrives; a bad record ends
        the request with 400 and is never stored. The objects before it
        are, and every object is stored before the reply."""
        repo_id, _ = self.access.check(request, write=True)
        package = self.writes.package(repo_id)
        try:
            async for obj_id, data in bodies.read_package(request.content, MAX_FS_OBJECT):
                if not is_object_id(obj_id):
                    raise ValueError("Invalid object id %s" % _shown(obj_id))
                strict = self.policy.strict
                if len(data) <= INLINE_FS_OBJECT:
                    obj = objects.parse_fs(obj_id, data, strict)
                else:  # off the event loop: other requests go on meanwhile
                    obj = await asyncio.get_running_loop().run_in_executor(
                        None, objects.parse_fs, obj_id, data, strict)
                await package.add(obj_id, data)
                self.received.add(repo_id, obj_id, obj, strict)
        except ValueError as exc:
            await self._stored(package)
            fail(400, str(exc))
        await self._stored(package)
        return web.Response(status=200)

    @staticmethod
    async def _stored(package):
        try:
            await package.finish()
        except object_writes.WriteFailed as exc:
            fail(500, "Objects could not be stored: %s" % exc)

    # ---- blocks --------------------------------------------------------------

    async def check_blocks(self, request):
        repo_id, _ = self.access.check(request, write=True)
        asked = self._ids(await bodies.json_list(request), "block id")
        return web.json_response([i for i in asked if not self.st.has(repo_id, "blocks", i)])

    async def get_block(self, request):
        repo_id, _ = self.access.check(request)
        block_id = object_id(request.match_info["id"], "block id")
        size = self.st.size(repo_id, "blocks", block_id)  # one stat per block
        if size is None:
            fail(404, "Block not found")
        return await bodies.send_files(request, [(b"", self.st.path(repo_id, "blocks", block_id),
                                                  size)])

    async def put_block(self, request):
        repo_id, _ = self.access.check(request, write=True)
        block_id = object_id(request.match_info["id"], "block id")
        with self.st.writer(repo_id, "blocks", block_id) as w:
            if await bodies.receive_to(request, w, MAX_BLOCK) != block_id:
                fail(400, "Block content does not match its id")
            w.commit()
        return web.Response(status=200)

    async def block_map(self, request):
        """Sizes of a file's blocks; a block the server lacks is an error,
        not a size."""
        repo_id, _ = self.access.check(request)
        file_id = object_id(request.match_info["id"], "file id")
        if file_id == objects.EMPTY_ID:
            return web.json_response([])
        obj = self.st.fs(repo_id, file_id)
        if obj is None or obj.get("type") != objects.TYPE_FILE:
            fail(404, "File not found")
        sizes = []
        for block_id in obj["block_ids"]:
            size = self.st.size(repo_id, "blocks", block_id)
            if size is None:
                fail(404, "Block %s is missing" % block_id)
            sizes.append(size)
        return web.json_response(sizes)

    # (method, path below the library, handler, whether block workers
    # answer it): the routes a sync calls once per block or per batch of
    # objects, which need nothing but the stored files and the library's
    # access, are the workers'.
    ROUTES = (("GET", "fs-id-list/", "fs_id_list", False),
              ("POST", "pack-fs/", "pack_fs", True),
              ("POST", "check-fs/", "check_fs", True),
              ("POST", "recv-fs/", "recv_fs", False),
              ("POST", "check-blocks/", "check_blocks", True),
              ("GET", "block/{id}", "get_block", True),
              ("PUT", "block/{id}", "put_block", True),
              ("GET", "block-map/{id}", "block_map", False))

    def add_routes(self, router, repo, moved_only=False):
        """The routes under repo (a library's path); moved_only: the block
        workers' alone."""
        for method, path, handler, moved in self.ROUTES:
            if moved or not moved_only:  # a GET route answers HEAD too
                add = router.add_get if method == "GET" else \
                    functools.partial(router.add_route, method)
                add(repo + "/" + path, getattr(self, handler))
