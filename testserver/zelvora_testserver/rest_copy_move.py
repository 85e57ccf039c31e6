"""Copy and move for the file browser: within one library in one call
(sync-batch-*), between libraries as a task (async-batch-*, or
copy-move-task/ one entry at a time) whose progress is polled. Tasks do
their work at once; POST /_admin/copy-move {"pending_polls": n, "fail":
bool} makes the next tasks answer "still running" n times, or fail."""
import json
import secrets

from aiohttp import web

from . import fileserver_tree as tree
from .objects import is_dir_mode
from .rest_common import fail, library_of, user_of


class CopyMoveRoutes:
    def __init__(self, st):
        self.st = st
        self.tasks = {}  # id -> {"pending": n, "failed": bool}
        self.options = {"pending_polls": 0, "fail": False}

    def _batch(self, body):
        if not isinstance(body, dict) or not isinstance(body.get("src_dirents"), list) \
                or not body["src_dirents"]:
            fail(400, "src_dirents is a list of names")
        return (str(body.get("src_repo_id", "")), tree.split(body.get("src_parent_dir", "")),
                [tree.check_name(n) for n in body["src_dirents"]],
                str(body.get("dst_repo_id", "")), tree.split(body.get("dst_parent_dir", "")))

    async def _json(self, request):
        try:
            return json.loads(await request.read())
        except ValueError:
            fail(400, "invalid JSON")

    def run(self, email, src_repo, src_folder, names, dst_repo, dst_folder, move):
        library_of(self.st, src_repo, email, write=move)
        library_of(self.st, dst_repo, email, write=True)
        src_root = tree.head_root(self.st, src_repo)
        moved = []
        for name in names:
            entry = tree.find(self.st, src_repo, src_root, src_folder + [name])
            if entry is None:
                fail(404, "%s not found." % name)
            if is_dir_mode(entry["mode"]) and src_repo == dst_repo and \
                    dst_folder[:len(src_folder) + 1] == src_folder + [name]:
                fail(400, "Cannot move a folder into itself.")
            moved.append(entry)
        dst_root = tree.head_root(self.st, dst_repo)
        if move and src_repo == dst_repo:
            dst_root = tree.remove(self.st, src_repo, dst_root, src_folder, names)
        for entry in moved:
            tree.copy_objects(self.st, src_repo, dst_repo, entry)
            name = tree.free_name(self.st, dst_repo, dst_root, dst_folder, entry["name"])
            dst_root = tree.put(self.st, dst_repo, dst_root, dst_folder, dict(entry, name=name))
        verb = "Moved" if move else "Copied"
        tree.commit(self.st, dst_repo, dst_root, "%s %d items" % (verb, len(names)), email)
        if move and src_repo != dst_repo:
            src_root = tree.remove(self.st, src_repo, tree.head_root(self.st, src_repo), src_folder, names)
            tree.commit(self.st, src_repo, src_root, "Moved %d items" % len(names), email)

    async def sync_batch(self, request, move):
        user = user_of(self.st, request)
        src_repo, src_folder, names, dst_repo, dst_folder = self._batch(await self._json(request))
        self.run(user["email"], src_repo, src_folder, names, dst_repo, dst_folder, move)
        return web.json_response({"success": True})

    def _task(self):
        task_id = secrets.token_hex(8)
        self.tasks[task_id] = {"pending": self.options["pending_polls"], "failed": self.options["fail"]}
        return web.json_response({"task_id": task_id})

    async def async_batch(self, request, move):
        user = user_of(self.st, request)
        src_repo, src_folder, names, dst_repo, dst_folder = self._batch(await self._json(request))
        if not self.options["fail"]:
            self.run(user["email"], src_repo, src_folder, names, dst_repo, dst_folder, move)
        return self._task()

    async def one_item(self, request):
        user = user_of(self.st, request)
        f = await request.post()
        if f.get("operation") not in ("copy", "move") or f.get("dirent_type") not in ("file", "dir", "FILE", "DIR"):
            fail(400, "operation is copy or move, dirent_type file or dir")
        if not self.options["fail"]:
            self.run(user["email"], f.get("src_repo_id", ""), tree.split(f.get("src_parent_dir", "")),
                     [tree.check_name(f.get("src_dirent_name", ""))], f.get("dst_repo_id", ""),
                     tree.split(f.get("dst_parent_dir", "")), f["operation"] == "move")
        return self._task()

    async def progress(self, request):
        user_of(self.st, request)
        task = self.tasks.get(request.query.get("task_id", ""))
        if task is None:
            fail(404, "Task not found.")
        if task["pending"] > 0:
            task["pending"] -= 1
            return web.json_response({"done": 0, "total": 1, "successful": False, "failed": False,
                                      "canceled": False})
        return web.json_response({"done": 1, "total": 1, "successful": not task["failed"],
                                  "failed": task["failed"], "canceled": False})

    async def admin_options(self, request):
        b = await request.json()
        self.options.update({k: b[k] for k in ("pending_polls", "fail") if k in b})
        return web.json_response(self.options)


def add_routes(app, st):
    r = CopyMoveRoutes(st)
    add = app.router.add_route
    add("POST", "/api/v2.1/repos/sync-batch-copy-item/", lambda q: r.sync_batch(q, False))
    add("POST", "/api/v2.1/repos/sync-batch-move-item/", lambda q: r.sync_batch(q, True))
    add("POST", "/api/v2.1/repos/async-batch-copy-item/", lambda q: r.async_batch(q, False))
    add("POST", "/api/v2.1/repos/async-batch-move-item/", lambda q: r.async_batch(q, True))
    add("POST", "/api/v2.1/copy-move-task/", r.one_item)
    add("GET", "/api/v2.1/query-copy-move-progress/", r.progress)
    add("POST", "/_admin/copy-move", r.admin_options)
    return r
