"""The sync protocol under "drovhttp/" (and, as on the file server's own
port, without that segment)."""
import json
import os

from aiohttp import web

from . import objects, trees
from .merge import merge_commit
from .objects import is_object_id

PROTOCOL_VERSION = 2


def _text(status, text=""):
    return web.Response(status=status, text=text)


class HttpError(web.HTTPException):
    """An error reply with any status, including the protocol's own 44x."""

    def __init__(self, status, text=""):
        self.status_code = status
        super().__init__(text=text)


def _raise(status, text=""):
    raise HttpError(status, text)


def repo_token_of(request):
    token = request.headers.get("Drovik-Repo-Token")
    auth = request.headers.get("Authorization", "")
    if not token and auth.startswith("Token "):
        token = auth[len("Token "):]
    return token


async def _json_list(request):
    try:
        value = json.loads(await request.read())
    except ValueError:
        _raise(400, "Invalid JSON")
    if not isinstance(value, list):
        _raise(400, "Expected a JSON array")
    return value


class SyncRoutes:
    def __init__(self, st, hub):
        self.st = st
        self.hub = hub

    # ---- access ------------------------------------------------------------

    def _auth(self, request, write=False, allow_corrupt=False):
        """(library id, e-mail) of a request, or the refusal the client maps."""
        repo_id = request.match_info["repo_id"]
        lib = self.st.library(repo_id)
        if lib is None:
            _raise(404, "Library not found")
        if lib["state"] == "deleted":
            _raise(444, "Library deleted")
        owner = self.st.token_owner(repo_token_of(request) or "")
        if owner is None or owner[0] != repo_id:
            _raise(403, "Invalid token")
        email = owner[1]
        permission = self.st.permission(repo_id, email)
        if permission is None or (write and permission != "rw"):
            _raise(403, "Access denied")
        if lib["state"] == "corrupt" and not allow_corrupt:
            _raise(445, "Library corrupted")
        return repo_id, email

    # ---- queries -----------------------------------------------------------

    async def protocol_version(self, request):
        return web.json_response({"version": PROTOCOL_VERSION})

    async def permission_check(self, request):
        repo_id, email = self._auth(request)
        if request.query.get("op") == "upload" and \
                self.st.permission(repo_id, email) != "rw":
            return web.json_response({"reason": "no write permission"}, status=403)
        return _text(200)

    async def quota_check(self, request):
        repo_id, email = self._auth(request, write=True)
        try:
            delta = int(request.query.get("delta", "0"))
        except ValueError:
            _raise(400, "Invalid delta")
        quota = self.st.user(self.st.library(repo_id)["owner"])["quota"]
        if quota >= 0 and self._usage(self.st.library(repo_id)["owner"]) + delta > quota:
            return _text(443, "Out of quota")
        return _text(200)

    def _usage(self, owner):
        total = 0
        for lib in self.st.libraries_of(owner):
            if lib["owner"] == owner:
                head = self.st.commit(lib["id"], lib["head"])
                total += trees.tree_size(self.st, lib["id"], head["root_id"])
        return total

    async def get_head(self, request):
        repo_id, _ = self._auth(request, allow_corrupt=True)
        lib = self.st.library(repo_id)
        if lib["state"] == "corrupt":
            return web.json_response({"is_corrupted": 1})
        return web.json_response({"is_corrupted": 0, "head_commit_id": lib["head"]})

    async def head_commits_multi(self, request):
        heads = {}
        for repo_id in await _json_list(request):
            lib = self.st.library(repo_id) if isinstance(repo_id, str) else None
            if lib is not None and lib["state"] == "ok":
                heads[repo_id] = lib["head"]
        return web.json_response(heads)

    def _polled(self, items):
        """(library, e-mail, item) of every poll item whose token is good."""
        for item in items:
            if not isinstance(item, dict):
                continue
            owner = self.st.token_owner(str(item.get("token", "")))
            lib = self.st.library(item.get("repo_id", ""))
            if owner and lib and owner[0] == lib["id"] and lib["state"] == "ok":
                yield lib, owner[1]

    async def folder_perm(self, request):
        reply = []
        for lib, _ in self._polled(await _json_list(request)):
            reply.append({"repo_id": lib["id"], "ts": lib["perm_ts"],
                          "user_perms": self._perm_list(lib["id"], "user"),
                          "group_perms": self._perm_list(lib["id"], "group")})
        return web.json_response(reply)

    def _perm_list(self, repo_id, kind):
        return [{"path": p, "permission": perm}
                for p, perm in self.st.folder_perms(repo_id, kind)]

    async def locked_files(self, request):
        reply = []
        for lib, email in self._polled(await _json_list(request)):
            locks = self.st.locks(lib["id"])
            reply.append({"repo_id": lib["id"], "ts": lib["lock_ts"],
                          "locked_files": [{"path": p, "by_me": int(owner == email)}
                                           for p, owner in sorted(locks.items())]})
        return web.json_response(reply)

    async def jwt_token(self, request):
        repo_id, email = self._auth(request)
        return web.json_response({"jwt_token": self.hub.issue(repo_id, email)})

    # ---- commits -------------------------------------------------------------

    async def get_commit(self, request):
        repo_id, _ = self._auth(request)
        data = self.st.get(repo_id, "commits", request.match_info["id"])
        if data is None:
            _raise(404, "Commit not found")
        return web.Response(body=data, content_type="application/json")

    async def put_commit(self, request):
        repo_id, _ = self._auth(request, write=True)
        commit_id = request.match_info["id"]
        data = await request.read()
        try:
            commit = objects.parse_commit(commit_id, data)
        except ValueError as exc:
            _raise(400, str(exc))
        if commit.get("repo_id") != repo_id:
            _raise(400, "Commit belongs to another library")
        self.st.put_commit(repo_id, commit_id, data)
        return _text(200)

    async def put_head(self, request):
        repo_id, email = self._auth(request, write=True)
        new_id = request.query.get("head", "")
        new = self.st.commit(repo_id, new_id) if is_object_id(new_id) else None
        if new is None:
            _raise(400, "Commit %s not found" % new_id)
        missing = trees.first_missing(self.st, repo_id, new["root_id"])
        if missing:
            _raise(446, "Object or block %s is missing" % missing)
        head = self.st.commit(repo_id, self.st.library(repo_id)["head"])
        result = self._advance(repo_id, head, new, email)
        refusal = self._refusal(repo_id, email, head["root_id"], result["root_id"])
        if refusal:
            _raise(403, refusal)
        if result["commit_id"] != head["commit_id"]:
            await self.move_head(repo_id, result["commit_id"])
        return _text(200)

    def _advance(self, repo_id, head, new, email):
        """The commit the head moves to: the upload itself, the head when it
        already holds the upload, or a merge of the two."""
        if head["commit_id"] in trees.ancestors(self.st, repo_id, new["commit_id"]):
            return new
        if new["commit_id"] in trees.ancestors(self.st, repo_id, head["commit_id"]):
            return head
        return merge_commit(self.st, repo_id, head, new, email)

    def _refusal(self, repo_id, email, old_root, new_root):
        """The 403 text for a change the folder permissions or locks forbid."""
        read_only = [p.rstrip("/") for p, perm in self.st.folder_perms(repo_id, "user")
                     if perm == "r"]
        locks = self.st.locks(repo_id)
        for path in trees.changed_paths(self.st, repo_id, old_root, new_root):
            if locks.get(path, email) != email:
                return "File %s is locked" % path
            full = "/" + path
            if any(full == f or full.startswith(f + "/") for f in read_only):
                return "Update to path %s is not allowed by folder permission settings" % full
        return None

    async def move_head(self, repo_id, commit_id):
        self.st.set_head(repo_id, commit_id)
        await self.hub.push("repo-update", {"repo_id": repo_id, "commit_id": commit_id})

    # ---- fs objects ----------------------------------------------------------

    async def fs_id_list(self, request):
        repo_id, _ = self._auth(request)
        server = self.st.commit(repo_id, request.query.get("server-head", ""))
        if server is None:
            _raise(400, "Invalid server head")
        known = ()
        client = self.st.commit(repo_id, request.query.get("client-head", "")) \
            if "client-head" in request.query else None
        if client is not None:
            known = trees.fs_ids(self.st, repo_id, client["root_id"])
        return web.json_response(trees.fs_ids(self.st, repo_id, server["root_id"], known))

    async def pack_fs(self, request):
        repo_id, _ = self._auth(request)
        records = []
        for obj_id in await _json_list(request):
            data = self.st.get(repo_id, "fs", obj_id) if is_object_id(obj_id) else None
            if data is not None:
                records.append((obj_id, data))
        return web.Response(body=objects.pack(records),
                            content_type="application/octet-stream")

    async def check_fs(self, request):
        repo_id, _ = self._auth(request, write=True)
        return web.json_response([i for i in await _json_list(request)
                                  if is_object_id(i) and not self.st.has_fs(repo_id, i)])

    async def recv_fs(self, request):
        repo_id, _ = self._auth(request, write=True)
        try:
            records = objects.unpack(await request.read())
            for obj_id, data in records:
                if not is_object_id(obj_id):
                    raise ValueError("invalid object id")
                objects.parse_fs(obj_id, data)
        except ValueError as exc:
            _raise(400, str(exc))
        for obj_id, data in records:
            self.st.put(repo_id, "fs", obj_id, data)
        return _text(200)

    # ---- blocks --------------------------------------------------------------

    async def check_blocks(self, request):
        repo_id, _ = self._auth(request, write=True)
        return web.json_response([i for i in await _json_list(request) if is_object_id(i)
                                  and not self.st.has(repo_id, "blocks", i)])

    async def get_block(self, request):
        repo_id, _ = self._auth(request)
        block_id = request.match_info["id"]
        data = self.st.get(repo_id, "blocks", block_id) if is_object_id(block_id) else None
        if data is None:
            _raise(404, "Block not found")
        return web.Response(body=data, content_type="application/octet-stream")

    async def put_block(self, request):
        repo_id, _ = self._auth(request, write=True)
        block_id = request.match_info["id"]
        data = await request.read()
        if not is_object_id(block_id) or objects.sha1_hex(data) != block_id:
            _raise(400, "Block content does not match its id")
        self.st.put(repo_id, "blocks", block_id, data)
        return _text(200)

    async def block_map(self, request):
        repo_id, _ = self._auth(request)
        file_id = request.match_info["id"]
        obj = self.st.fs(repo_id, file_id) if is_object_id(file_id) else None
        if obj is None or obj.get("type") != objects.TYPE_FILE:
            _raise(404, "File not found")
        sizes = [os.path.getsize(self.st._path(repo_id, "blocks", b))
                 if self.st.has(repo_id, "blocks", b) else 0 for b in obj["block_ids"]]
        return web.json_response(sizes)

    # ---- locks -----------------------------------------------------------------

    async def lock_file(self, request):
        return await self._set_lock(request, True)

    async def unlock_file(self, request):
        return await self._set_lock(request, False)

    async def _set_lock(self, request, lock):
        repo_id, email = self._auth(request, write=True)
        path = request.query.get("p", "").strip("/")
        if not path:
            _raise(400, "Invalid path")
        holder = self.st.locks(repo_id).get(path)
        if holder not in (None, email):
            _raise(403, "File %s is locked" % path)
        await set_lock(self.st, self.hub, repo_id, path, email if lock else None)
        return _text(200)


async def set_lock(st, hub, repo_id, path, email):
    """Lock (email given) or unlock a path and tell the subscribers."""
    st.set_lock(repo_id, path, email)
    content = {"repo_id": repo_id, "path": path,
               "change_event": "locked" if email else "unlocked"}
    if email:
        content["lock_user"] = email
    await hub.push("file-lock-changed", content)


def add_routes(app, st, hub):
    r = SyncRoutes(st, hub)
    for seg in ("/drovhttp", ""):
        repo = seg + "/repo/{repo_id:[0-9a-f-]{36}}"
        app.router.add_get(seg + "/protocol-version", r.protocol_version)
        app.router.add_post(seg + "/repo/head-commits-multi/", r.head_commits_multi)
        app.router.add_post(seg + "/repo/folder-perm", r.folder_perm)
        app.router.add_post(seg + "/repo/locked-files", r.locked_files)
        app.router.add_get(repo + "/permission-check/", r.permission_check)
        app.router.add_get(repo + "/quota-check/", r.quota_check)
        app.router.add_get(repo + "/commit/HEAD", r.get_head)
        app.router.add_put(repo + "/commit/HEAD/", r.put_head)
        app.router.add_get(repo + "/commit/{id}", r.get_commit)
        app.router.add_put(repo + "/commit/{id}", r.put_commit)
        app.router.add_get(repo + "/fs-id-list/", r.fs_id_list)
        app.router.add_post(repo + "/pack-fs/", r.pack_fs)
        app.router.add_post(repo + "/check-fs/", r.check_fs)
        app.router.add_post(repo + "/recv-fs/", r.recv_fs)
        app.router.add_post(repo + "/check-blocks/", r.check_blocks)
        app.router.add_get(repo + "/block/{id}", r.get_block)
        app.router.add_put(repo + "/block/{id}", r.put_block)
        app.router.add_get(repo + "/block-map/{id}", r.block_map)
        app.router.add_get(repo + "/jwt-token", r.jwt_token)
        app.router.add_put(repo + "/lock-file", r.lock_file)
        app.router.add_put(repo + "/unlock-file", r.unlock_file)
    return r
