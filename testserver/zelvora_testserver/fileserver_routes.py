"""The file server: download links (/files/TOKEN/NAME), upload links
(/upload-api/TOKEN, new files, chunked with Content-Range and resumable)
and update links (/update-api/TOKEN, a new version of a file, optionally
based on a head commit). Bodies stream to and from disk. The fault rule
"drop_at" cuts the connection at that byte: of the body sent by a
download, of the file (absolute offset) for an upload; "slow_body" sets
the rate (bytes/s) a download is sent or an upload's file part is read at.
Every upload is recorded for tests (GET /_admin/uploads)."""
import asyncio
import os
import re
import secrets
import time
import urllib.parse

from aiohttp import web

from . import fileserver_store as store
from . import fileserver_tree as tree
from .objects import MODE_FILE, dirent, is_dir_mode
from .errors import HttpError
from .rest_common import fail, origin

_RANGE = re.compile(r"bytes (\d+)-(\d+)/(\d+)$")
_FILENAME_ESCAPES = (("%22", '"'), ("%0D", "\r"), ("%0A", "\n"))


class Dropped(Exception):
    """The fault rule cut the connection."""


class FileServer:
    def __init__(self, st):
        self.st = st
        self.staging = store.Staging(st.root)
        self.links = {}     # token -> {"kind", "repo_id", "email", ...}
        self.uploads = []   # what each upload request carried

    # ---- links handed out by the REST calls --------------------------------

    def download_link(self, request, repo_id, email, file_id, name):
        token = secrets.token_hex(16)
        self.links[token] = {"kind": "files", "repo_id": repo_id, "email": email, "file_id": file_id}
        return "%s/files/%s/%s" % (origin(request), token, urllib.parse.quote(name, safe=""))

    def upload_link(self, request, repo_id, email, kind):
        token = secrets.token_hex(16)
        self.links[token] = {"kind": kind, "repo_id": repo_id, "email": email}
        return "%s/%s/%s" % (origin(request), kind, token)

    def _link(self, request, kind):
        link = self.links.get(request.match_info["token"])
        if link is None or link["kind"] != kind:
            fail(403, "Invalid token")
        return link

    # ---- downloads ---------------------------------------------------------

    async def download(self, request):
        link = self._link(request, "files")
        size = store.file_size(self.st, link["repo_id"], link["file_id"])
        response = web.StreamResponse(headers={"Content-Type": "application/octet-stream"})
        response.content_length = size
        await response.prepare(request)
        drop_at, rate = request.get("drop_at"), request.get("slow_body")
        sent = 0
        for piece in store.read_pieces(self.st, link["repo_id"], link["file_id"]):
            if drop_at is not None and sent + len(piece) >= drop_at:
                await response.write(piece[:max(0, drop_at - sent)])
                request.transport.abort()
                raise asyncio.CancelledError()
            await response.write(piece)
            sent += len(piece)
            if rate:
                await asyncio.sleep(len(piece) / float(rate))
        await response.write_eof()
        return response

    # ---- uploads -----------------------------------------------------------

    async def upload(self, request):
        return await self._receive(request, self._link(request, "upload-api"))

    async def update(self, request):
        return await self._receive(request, self._link(request, "update-api"))

    async def _receive(self, request, link):
        record = {"kind": link["kind"], "query": dict(request.query), "fields": {},
                  "headers": {h: request.headers[h] for h in
                              ("Content-Type", "Content-Range", "Content-Disposition")
                              if h in request.headers}}
        self.uploads.append(record)
        chunk = None
        if "Content-Range" in request.headers:
            m = _RANGE.match(request.headers["Content-Range"])
            if m is None:
                fail(400, "bad Content-Range")
            chunk = tuple(int(g) for g in m.groups())
        reader = await request.multipart()
        staged = None
        try:
            async for part in reader:
                if part.name == "file":
                    record["file"] = {"disposition": part.headers.get("Content-Disposition", ""),
                                      "content_type": part.headers.get("Content-Type", ""),
                                      "filename": part.filename}
                    staged = await self._stage(request, link, record, part, chunk)
                else:
                    record["fields"][part.name] = (await part.read()).decode("utf-8")
        except Dropped:
            request.transport.abort()
            raise asyncio.CancelledError()
        if staged is None:
            fail(400, "no file")
        return await self._finish(request, link, record, staged, chunk)

    def _target(self, link, record):
        """(folder parts, name) the upload goes to."""
        fields = record["fields"]
        if link["kind"] == "update-api":
            parts = tree.split(fields.get("target_file", ""))
            if not parts:
                fail(400, "target_file is required")
            return parts[:-1], parts[-1]
        folder = tree.split(fields.get("parent_dir", ""))
        folder += tree.split("/" + fields.get("relative_path", "")) if fields.get("relative_path") else []
        return folder, tree.check_name(self._file_name(record))

    @staticmethod
    def _file_name(record):
        if "Content-Disposition" in record["headers"]:
            m = re.search(r'filename="([^"]*)"', record["headers"]["Content-Disposition"])
            if m:
                return urllib.parse.unquote(m.group(1))
        name = record.get("file", {}).get("filename") or ""
        for escaped, plain in _FILENAME_ESCAPES:
            name = name.replace(escaped, plain)
        return name

    async def _stage(self, request, link, record, part, chunk):
        """Writes the file part to disk; returns the staged path."""
        drop_at, rate = request.get("drop_at"), request.get("slow_body")
        if chunk is None:
            path, offset = self.staging.temp_path(), 0
            mode = "wb"
        else:
            folder, name = self._target(link, record)
            path = self.staging.path(link["repo_id"], "/" + "/".join(folder), name)
            have = os.path.getsize(path) if os.path.exists(path) else 0
            if chunk[0] > have:
                fail(400, "chunk starts after the bytes received so far")
            offset = chunk[0]
            mode = "r+b" if os.path.exists(path) else "wb"
        with open(path, mode) as f:
            f.seek(offset)
            f.truncate(offset)
            while True:
                data = await part.read_chunk(store.READ_SIZE)
                if not data:
                    break
                if drop_at is not None and offset + len(data) >= drop_at:
                    f.write(data[:max(0, drop_at - offset)])
                    raise Dropped()
                f.write(data)
                offset += len(data)
                if rate:
                    await asyncio.sleep(len(data) / float(rate))
        record["file"]["bytes"] = offset - (chunk[0] if chunk else 0)
        return path

    def _discard(self, staged):
        """Removes a staged file. Freeing a large file's blocks takes the
        file system a while (about half a second per GiB): it happens on a
        worker thread, after a rename that frees the staged name at once
        for the next upload of the same target."""
        doomed = self.staging.temp_path()
        os.rename(staged, doomed)
        asyncio.get_running_loop().run_in_executor(None, os.unlink, doomed)

    async def _finish(self, request, link, record, staged, chunk):
        folder, name = self._target(link, record)
        if chunk is not None and os.path.getsize(staged) < chunk[2]:
            return web.json_response({"success": True})
        if chunk is not None and os.path.getsize(staged) != chunk[2]:
            os.unlink(staged)
            fail(400, "more bytes than the file has")
        try:
            file_id, size = await asyncio.to_thread(store.store_file, self.st, link["repo_id"], staged)
        finally:
            self._discard(staged)
        repo_id, email = link["repo_id"], link["email"]
        root = tree.head_root(self.st, repo_id)
        if link["kind"] == "update-api":
            current = tree.find(self.st, repo_id, root, folder + [name])
            if current is None or is_dir_mode(current["mode"]):
                fail(404, "File not found.")
            holder = self.st.locks(repo_id).get("/".join(folder + [name]))
            if holder not in (None, email):
                fail(403, "File is locked by %s." % holder)
            head = request.query.get("head")
            if head:
                base = self.st.commit(repo_id, head)
                if base is None:
                    fail(400, "unknown head commit")
                old = tree.find(self.st, repo_id, base["root_id"], folder + [name])
                if old is None or old["id"] != current["id"]:
                    raise HttpError(409, '{"error_msg": "The file was changed after that commit."}')
            description = 'Modified "%s"' % name
        else:
            name = tree.free_name(self.st, repo_id, root, folder, name)
            description = 'Added "%s"' % name
        entry = dirent(name, file_id, MODE_FILE, int(time.time()), email, size)
        new_root = tree.put(self.st, repo_id, root, folder, entry,
                            create_parents=bool(record["fields"].get("relative_path")))
        tree.commit(self.st, repo_id, new_root, description, email)
        return web.Response(text=file_id)

    # ---- admin -------------------------------------------------------------

    async def admin_uploads(self, request):
        return web.json_response({"uploads": self.uploads})

    async def admin_clear_uploads(self, request):
        self.uploads.clear()
        return web.json_response({})

    async def admin_put_file(self, request):
        """{"path": library path, "local": a file on this machine} -> {"id"}:
        puts the file's content at the path, creating folders."""
        b = await request.json()
        repo_id = request.match_info["repo_id"]
        parts = tree.split(b["path"])
        file_id, size = await asyncio.to_thread(store.store_file, self.st, repo_id, b["local"])
        root = tree.head_root(self.st, repo_id)
        owner = self.st.library(repo_id)["owner"]
        entry = dirent(parts[-1], file_id, MODE_FILE, int(os.path.getmtime(b["local"])), owner, size)
        new_root = tree.put(self.st, repo_id, root, parts[:-1], entry, create_parents=True)
        head = tree.commit(self.st, repo_id, new_root, 'Added "%s"' % parts[-1], owner)
        return web.json_response({"id": file_id, "head": head})


def add_routes(app, st):
    fs = FileServer(st)
    add = app.router.add_route
    add("GET", "/files/{token}/{name}", fs.download)
    add("POST", "/upload-api/{token}", fs.upload)
    add("POST", "/update-api/{token}", fs.update)
    add("GET", "/_admin/uploads", fs.admin_uploads)
    add("DELETE", "/_admin/uploads", fs.admin_clear_uploads)
    add("POST", "/_admin/libraries/{repo_id:[0-9a-f-]{36}}/files", fs.admin_put_file)
    return fs
