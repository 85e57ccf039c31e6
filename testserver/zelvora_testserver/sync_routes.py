"""The sync protocol under "drovhttp/" (and, as on the file server's own
port, without that segment): queries, commits, the head update and locks.
Objects and blocks are in transfer_routes."""
from aiohttp import web

from . import bodies, fs_rules, objects, trees
from .access import Access
from .errors import fail
from .ids import is_object_id, object_id
from .merge import merge_commit
from .received import Received
from .transfer_routes import TransferRoutes

PROTOCOL_VERSION = 2
UNSYNCABLE = "unsyncable share permission"


def _text(status, text=""):
    return web.Response(status=status, text=text)


class SyncRoutes:
    def __init__(self, st, hub, policy, writes=None):
        self.st = st
        self.hub = hub
        self.policy = policy
        self.access = Access(st, policy)
        self.received = Received(st)
        self.transfer = TransferRoutes(st, self.access, policy, self.received, writes)

    # ---- queries -----------------------------------------------------------

    async def protocol_version(self, request):
        return web.json_response({"version": PROTOCOL_VERSION})

    async def permission_check(self, request):
        repo_id, email = self.access.check(request)
        unsyncable = self.policy.library(repo_id, "unsyncable_path")
        if unsyncable is not None:
            return web.json_response({"reason": UNSYNCABLE, "unsyncable_path": unsyncable},
                                     status=403)
        if request.query.get("op") == "upload" and \
                self.st.permission(repo_id, email) != "rw":
            return web.json_response({"reason": "no write permission"}, status=403)
        return _text(200)

    async def quota_check(self, request):
        repo_id, email = self.access.check(request, write=True)
        try:
            delta = int(request.query.get("delta", "0"))
        except ValueError:
            fail(400, "Invalid delta")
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
        repo_id, _ = self.access.check(request, allow_corrupt=True)
        lib = self.st.library(repo_id)
        if lib["state"] == "corrupt":
            return web.json_response({"is_corrupted": 1})
        return web.json_response({"is_corrupted": 0, "head_commit_id": lib["head"]})

    async def head_commits_multi(self, request):
        heads = {}
        for repo_id in await bodies.json_list(request):
            lib = self.st.library(repo_id) if isinstance(repo_id, str) else None
            if lib is not None and lib["state"] == "ok":
                heads[repo_id] = lib["head"]
        return web.json_response(heads)

    def _polled(self, items):
        """(library, e-mail) of every poll item whose token is good."""
        for item in items:
            if not isinstance(item, dict):
                continue
            owner = self.st.token_owner(str(item.get("token", "")))
            lib = self.st.library(str(item.get("repo_id", "")))
            if owner and lib and owner[0] == lib["id"] and lib["state"] == "ok":
                yield lib, owner[1]

    async def folder_perm(self, request):
        reply = []
        for lib, _ in self._polled(await bodies.json_list(request)):
            reply.append({"repo_id": lib["id"], "ts": lib["perm_ts"],
                          "user_perms": self._perm_list(lib["id"], "user"),
                          "group_perms": self._perm_list(lib["id"], "group")})
        return web.json_response(reply)

    def _perm_list(self, repo_id, kind):
        return [{"path": p, "permission": perm}
                for p, perm in self.st.folder_perms(repo_id, kind)]

    async def locked_files(self, request):
        reply = []
        for lib, email in self._polled(await bodies.json_list(request)):
            locks = self.st.locks(lib["id"])
            reply.append({"repo_id": lib["id"], "ts": lib["lock_ts"],
                          "locked_files": [{"path": p, "by_me": int(owner == email)}
                                           for p, owner in sorted(locks.items())]})
        return web.json_response(reply)

    async def jwt_token(self, request):
        repo_id, email = self.access.check(request)
        return web.json_response({"jwt_token": self.hub.issue(repo_id, email)})

    # ---- commits -------------------------------------------------------------

    async def get_commit(self, request):
        repo_id, _ = self.access.check(request)
        commit_id = object_id(request.match_info["id"], "commit id")
        if not self.st.has(repo_id, "commits", commit_id):
            fail(404, "Commit not found")
        return await bodies.send_file(request, self.st.path(repo_id, "commits", commit_id))

    async def put_commit(self, request):
        repo_id, _ = self.access.check(request, write=True)
        commit_id = object_id(request.match_info["id"], "commit id")
        data = await request.read()
        try:
            commit = objects.parse_commit(commit_id, data)
        except ValueError as exc:
            fail(400, str(exc))
        if commit.get("repo_id") != repo_id:
            fail(400, "Commit belongs to another library")
        self.st.put_commit(repo_id, commit_id, data)
        return _text(200)

    async def put_head(self, request):
        repo_id, email = self.access.check(request, write=True)
        new_id = request.query.get("head", "")
        new = self.st.commit(repo_id, new_id) if is_object_id(new_id) else None
        if new is None:
            fail(400, "Commit %s not found" % new_id[:40])
        self._check_tree(repo_id, new["root_id"])
        head = self.st.commit(repo_id, self.st.library(repo_id)["head"])
        result = self._advance(repo_id, head, new, email)
        refusal = self._refusal(repo_id, email, head["root_id"], result["root_id"])
        if refusal:
            fail(403, refusal)
        if result["commit_id"] != head["commit_id"]:
            self.move_head(repo_id, result["commit_id"])
        return _text(200)

    def _check_tree(self, repo_id, root_id):
        """Everything below the new root must be stored and, on a strict
        server, be what a client reads."""
        strict = self.policy.strict
        check = (lambda obj_id, obj: fs_rules.check(obj_id, obj)) if strict else None
        try:
            missing = trees.first_missing(self.st, repo_id, root_id, check,
                                          self.received.lookup(repo_id, strict))
        except fs_rules.Refused as exc:
            fail(400, str(exc))
        if missing:
            fail(446, "Object or block %s is missing" % missing)

    def _advance(self, repo_id, head, new, email):
        """The commit the head moves to: the upload itself, the head when it
        already holds the upload, or (when stale heads are merged) a merge
        of the two."""
        if trees.is_ancestor(self.st, repo_id, head["commit_id"], new["commit_id"]):
            return new
        if trees.is_ancestor(self.st, repo_id, new["commit_id"], head["commit_id"]):
            return head
        if self.policy.stale_head == "refuse":
            fail(409, "Commit %s is not based on the server head %s"
                 % (new["commit_id"], head["commit_id"]))
        return merge_commit(self.st, repo_id, head, new, email)

    def _refusal(self, repo_id, email, old_root, new_root):
        """The 403 text for a change the library's limits, folder
        permissions or locks forbid."""
        limit = self.policy.library(repo_id, "upload_file_limit")
        if limit is not None and trees.count_files(self.st, repo_id, new_root) > limit:
            return "Too many files in library"
        read_only = [p.rstrip("/") for p, perm in self.st.folder_perms(repo_id, "user")
                     if perm == "r"]
        locks = self.st.locks(repo_id)
        # The objects just received are parsed already, whatever the rules.
        known = self.received.lookup(repo_id, False)
        for path in trees.changed_paths(self.st, repo_id, old_root, new_root, known):
            if locks.get(path, email) != email:
                return "File %s is locked" % path
            full = "/" + path
            if any(full == f or full.startswith(f + "/") for f in read_only):
                return "Update to path %s is not allowed by folder permission settings" % full
        return None

    def move_head(self, repo_id, commit_id):
        self.st.set_head(repo_id, commit_id)
        self.hub.push("repo-update", {"repo_id": repo_id, "commit_id": commit_id})

    # ---- locks -----------------------------------------------------------------

    async def lock_file(self, request):
        return await self._set_lock(request, True)

    async def unlock_file(self, request):
        return await self._set_lock(request, False)

    async def _set_lock(self, request, lock):
        repo_id, email = self.access.check(request, write=True)
        path = request.query.get("p", "").strip("/")
        if not path:
            fail(400, "Invalid path")
        holder = self.st.locks(repo_id).get(path)
        if holder not in (None, email):
            fail(403, "File %s is locked" % path)
        set_lock(self.st, self.hub, repo_id, path, email if lock else None)
        return _text(200)


def set_lock(st, hub, repo_id, path, email):
    """Lock (email given) or unlock a path and tell the subscribers."""
    st.set_lock(repo_id, path, email)
    content = {"repo_id": repo_id, "path": path,
               "change_event": "locked" if email else "unlocked"}
    if email:
        content["lock_user"] = email
    hub.push("file-lock-changed", content)


def add_routes(app, st, hub, policy, writes=None):
    """writes: where received objects are written (object_writes), this
    process by default."""
    r = SyncRoutes(st, hub, policy, writes)
    # Routes are matched in the order they were added: the block and object
    # routes, which a sync of many small files calls once per file, go first.
    for seg in ("/drovhttp", ""):
        r.transfer.add_routes(app.router, seg + "/repo/{repo_id}")
    for seg in ("/drovhttp", ""):
        # The library id is checked by Access, so that a malformed one gets
        # 400 like any other malformed id.
        repo = seg + "/repo/{repo_id}"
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
        app.router.add_get(repo + "/jwt-token", r.jwt_token)
        app.router.add_put(repo + "/lock-file", r.lock_file)
        app.router.add_put(repo + "/unlock-file", r.unlock_file)
    return r
