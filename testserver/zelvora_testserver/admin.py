"""Loopback-only admin API under "/_admin/" for tests: users, libraries,
permissions, locks, quota, states, refusals, server options, faults and
pushed events. Every call needs the admin token in the "X-Admin-Token"
header."""
import hmac
import ipaddress
import json
import os
import string
import uuid

from aiohttp import web

from . import crypto, ids, objects, seed, trees
from .errors import HttpError
from .sync_routes import set_lock

ADMIN_HEADER = "X-Admin-Token"
STATES = ("ok", "deleted", "corrupt")


def is_loopback(remote):
    try:
        return ipaddress.ip_address(remote or "").is_loopback
    except ValueError:
        return False


class Admin:
    def __init__(self, st, hub, faults, sync, policy, token):
        self.st, self.hub, self.faults, self.sync = st, hub, faults, sync
        self.policy = policy
        self.token = token

    @web.middleware
    async def middleware(self, request, handler):
        if request.path.startswith("/_admin/"):
            if not is_loopback(request.remote):
                return web.Response(status=403, text="loopback only")
            given = request.headers.get(ADMIN_HEADER, "")
            if not hmac.compare_digest(given.encode(), self.token.encode()):
                return web.Response(status=403, text="bad admin token")
        return await handler(request)

    async def _body(self, request):
        try:
            body = json.loads(await request.read() or b"{}")
        except ValueError:
            raise HttpError(400, "invalid JSON") from None
        if not isinstance(body, dict):
            raise HttpError(400, "expected a JSON object")
        return body

    def _lib(self, request):
        repo_id = ids.library_id(request.match_info["repo_id"])
        if self.st.library(repo_id) is None:
            raise HttpError(404, "no such library")
        return repo_id

    async def add_user(self, request):
        b = await self._body(request)
        token = self.st.add_user(b["email"], b["password"], b.get("otp"), b.get("quota", -1))
        return web.json_response({"api_token": token})

    async def set_quota(self, request):
        b = await self._body(request)
        self.st.set_quota(request.match_info["email"], int(b["quota"]))
        return web.json_response({})

    async def add_library(self, request):
        b = await self._body(request)
        if self.st.user(b.get("owner", "")) is None:
            raise HttpError(400, "unknown owner")
        if b.get("password"):
            # Encrypted, with key material the server makes from the password
            # (and the library's key bytes, when a test gives them).
            repo_id = str(uuid.uuid4())
            file_key = b.get("file_key")
            if file_key is not None and (not isinstance(file_key, str) or len(file_key) != 64
                                         or not all(c in string.hexdigits for c in file_key)):
                raise HttpError(400, "file_key: 64 hex digits")
            enc = crypto.make_enc_info(repo_id, b["password"],
                                       bytes.fromhex(file_key) if file_key else None)
            self.st.create_library(b["owner"], b["name"], b.get("desc", ""), enc, repo_id)
        else:
            repo_id = self.st.create_library(b["owner"], b["name"], b.get("desc", ""),
                                             b.get("enc"))
        return web.json_response(self.library_info(repo_id, b["owner"]))

    def library_info(self, repo_id, email=None):
        lib = self.st.library(repo_id)
        info = {"repo_id": repo_id, "head": lib["head"], "state": lib["state"]}
        if email:
            info["token"] = self.st.repo_token(repo_id, email)
        return info

    async def get_library(self, request):
        return web.json_response(self.library_info(self._lib(request)))

    async def set_state(self, request):
        repo_id = self._lib(request)
        state = (await self._body(request)).get("state")
        if state not in STATES:
            raise HttpError(400, "state is one of %s" % ", ".join(STATES))
        self.st.set_state(repo_id, state)
        return web.json_response({})

    async def set_permission(self, request):
        repo_id = self._lib(request)
        b = await self._body(request)
        if b.get("permission") not in ("r", "rw"):
            raise HttpError(400, "permission is r or rw")
        self.st.set_permission(repo_id, b["email"], b["permission"])
        return web.json_response({"token": self.st.repo_token(repo_id, b["email"])})

    async def folder_perm(self, request):
        """{"path", "permission" ("r", "rw" or null to delete), "type"}."""
        repo_id = self._lib(request)
        b = await self._body(request)
        kind = b.get("type", "user")
        path = "/" + b["path"].strip("/")
        existed = dict(self.st.folder_perms(repo_id, kind)).get(path)
        self.st.set_folder_perm(repo_id, kind, path, b.get("permission"))
        event = "del" if not b.get("permission") else ("modify" if existed else "add")
        self.hub.push("folder-perm-changed", {
            "repo_id": repo_id, "path": path, "type": kind, "change_event": event,
            "perm": b.get("permission") or existed or ""})
        return web.json_response({})

    async def lock(self, request):
        """{"path", "email"}: email null unlocks."""
        repo_id = self._lib(request)
        b = await self._body(request)
        set_lock(self.st, self.hub, repo_id, b["path"].strip("/"), b.get("email"))
        return web.json_response({})

    async def seed(self, request):
        """{"folder", "block_size"?, "desc"?, "ctime"?, "modifier"?, "forge"?}:
        block_size as the client's setting; the others make the commit's
        description, time and author; forge: file objects of a broken server
        (seed.seed_folder)."""
        repo_id = self._lib(request)
        b = await self._body(request)
        if not os.path.isdir(str(b.get("folder", ""))):
            raise HttpError(400, "folder is not a directory")
        if self.st.enc_info(repo_id):
            raise HttpError(400, "an encrypted library cannot be seeded")
        commit = seed.seed_folder(self.st, repo_id, b["folder"],
                                  b.get("modifier") or self.st.library(repo_id)["owner"],
                                  b.get("block_size"), b.get("desc"), b.get("ctime"),
                                  b.get("forge"))
        self.sync.move_head(repo_id, commit)
        return web.json_response({"head": commit})

    async def set_head(self, request):
        repo_id = self._lib(request)
        commit = (await self._body(request)).get("head", "")
        if not ids.is_object_id(commit) or self.st.commit(repo_id, commit) is None:
            raise HttpError(400, "no such commit")
        self.sync.move_head(repo_id, commit)
        return web.json_response({})

    async def collect_blocks(self, request):
        """Removes the stored blocks that the head's tree does not name, as
        the collection of a library whose history is not kept does;
        returns how many went."""
        repo_id = self._lib(request)
        head = self.st.commit(repo_id, self.st.library(repo_id)["head"])
        named = set()
        for e in trees.files(self.st, repo_id, head["root_id"]).values():
            if not objects.is_dir_mode(e["mode"]) and e["id"] != objects.EMPTY_ID:
                named.update(self.st.fs(repo_id, e["id"])["block_ids"])
        folder = os.path.join(self.st.root, "objects", repo_id, "blocks")
        removed = 0
        for sub in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            for name in os.listdir(os.path.join(folder, sub)):
                if sub + name not in named:
                    os.remove(os.path.join(folder, sub, name))
                    removed += 1
        return web.json_response({"removed": removed})

    async def library_options(self, request):
        """Refusals of one library (policy.LIBRARY_OPTIONS); returns the
        options now in force."""
        repo_id = self._lib(request)
        try:
            return web.json_response(self.policy.set_library(repo_id,
                                                             await self._body(request)))
        except ValueError as exc:
            raise HttpError(400, str(exc)) from None

    async def server_options(self, request):
        """{"strict"?, "stale_head"?}; returns the options now in force."""
        try:
            self.policy.set(await self._body(request))
        except ValueError as exc:
            raise HttpError(400, str(exc)) from None
        return web.json_response(self.policy.describe())

    async def add_fault(self, request):
        try:
            return web.json_response({"id": self.faults.add(await self._body(request))})
        except (KeyError, ValueError) as exc:
            raise HttpError(400, "bad fault: %s" % exc) from None

    async def clear_faults(self, request):
        self.faults.clear()
        return web.json_response({})

    async def notify(self, request):
        b = await self._body(request)
        sent = self.hub.push(b["type"], b.get("content", {}))
        return web.json_response({"sent": sent})

    async def close_sockets(self, request):
        closed = len(self.hub.subscribers)
        await self.hub.close_all()
        return web.json_response({"closed": closed})


def add_routes(app, admin):
    add = app.router.add_route
    lib = "/_admin/libraries/{repo_id}"
    add("POST", "/_admin/users", admin.add_user)
    add("POST", "/_admin/users/{email}/quota", admin.set_quota)
    add("POST", "/_admin/libraries", admin.add_library)
    add("GET", lib, admin.get_library)
    add("POST", lib + "/state", admin.set_state)
    add("POST", lib + "/permission", admin.set_permission)
    add("POST", lib + "/folder-perm", admin.folder_perm)
    add("POST", lib + "/lock", admin.lock)
    add("POST", lib + "/seed", admin.seed)
    add("POST", lib + "/head", admin.set_head)
    add("POST", lib + "/options", admin.library_options)
    add("POST", lib + "/collect-blocks", admin.collect_blocks)
    add("POST", "/_admin/options", admin.server_options)
    add("POST", "/_admin/faults", admin.add_fault)
    add("DELETE", "/_admin/faults", admin.clear_faults)
    add("POST", "/_admin/notify", admin.notify)
    add("POST", "/_admin/notify/close", admin.close_sockets)
