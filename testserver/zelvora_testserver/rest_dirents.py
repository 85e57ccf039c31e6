"""REST calls of the cloud file browser on a library's entries: list a
folder, create and rename folders, get download, upload and update links,
rename, move, lock, delete and star files, delete entries in a batch or a
whole library, and the byte count of an interrupted upload. Every change
is a commit on the library's head."""
import json
import time

from aiohttp import web

from . import fileserver_tree as tree
from .errors import HttpError
from .objects import EMPTY_ID, MODE_DIR, dirent, is_dir_mode
from .rest_common import fail, library_of, user_of


def _success():
    return web.json_response({"success": True})


def _lock_key(path):
    return path.strip("/")


class DirentRoutes:
    def __init__(self, st, files, content):
        self.st, self.files, self.content = st, files, content

    def _access(self, request, write=False, repo_id=None):
        user = user_of(self.st, request)
        lib = library_of(self.st, repo_id or request.match_info["repo_id"], user["email"], write)
        return user["email"], lib["id"]

    def _starred(self, email, repo_id):
        return {i["path"] for i in self.content.starred.get(email, []) if i["repo_id"] == repo_id}

    def _entry_json(self, email, repo_id, folder, e, locks, starred, permission):
        path = "/" + "/".join(folder + [e["name"]])
        out = {"id": e["id"], "name": e["name"], "mtime": e["mtime"], "permission": permission,
               "starred": path in starred}
        if is_dir_mode(e["mode"]):
            out["type"] = "dir"
            return out
        holder = locks.get(_lock_key(path))
        modifier = e.get("modifier", "")
        out.update({"type": "file", "size": e.get("size", 0), "modifier_email": modifier,
                    "modifier_name": modifier.split("@")[0], "is_locked": holder is not None,
                    "lock_owner": holder or "", "lock_owner_name": (holder or "").split("@")[0],
                    "lock_time": 0, "locked_by_me": holder == email})
        return out

    # ---- folders -----------------------------------------------------------

    async def list_dir(self, request):
        email, repo_id = self._access(request)
        folder = tree.split(request.query.get("p", "/"))
        entry = tree.find_dir(self.st, repo_id, folder)
        permission = self.st.permission(repo_id, email)
        locks, starred = self.st.locks(repo_id), self._starred(email, repo_id)
        items = tree.entries(self.st, repo_id, entry["id"])
        items.sort(key=lambda e: (not is_dir_mode(e["mode"]), e["name"]))
        body = [self._entry_json(email, repo_id, folder, e, locks, starred, permission) for e in items]
        return web.json_response(body, headers={"oid": entry["id"], "dir_perm": permission})

    async def dir_post(self, request):
        email, repo_id = self._access(request, write=True)
        parts = tree.split(request.query.get("p", ""))
        form = await request.post()
        operation = form.get("operation")
        if not parts:
            fail(400, "invalid path")
        root = tree.head_root(self.st, repo_id)
        if operation == "mkdir":
            if tree.find(self.st, repo_id, root, parts) is not None:
                fail(400, "Folder already exists.")
            entry = dirent(tree.check_name(parts[-1]), EMPTY_ID, MODE_DIR, int(time.time()))
            new_root = tree.put(self.st, repo_id, root, parts[:-1], entry,
                                create_parents=form.get("create_parents") == "true")
            tree.commit(self.st, repo_id, new_root, 'Added directory "%s"' % parts[-1], email)
            return web.json_response("success")
        if operation == "rename":
            self._rename(email, repo_id, root, parts, form.get("newname", ""), want_dir=True)
            return web.json_response("success")
        fail(400, "operation is mkdir or rename")

    def _rename(self, email, repo_id, root, parts, new_name, want_dir):
        entry = tree.find(self.st, repo_id, root, parts)
        if entry is None or is_dir_mode(entry["mode"]) != want_dir:
            fail(404, "Entry not found.")
        tree.check_name(new_name)
        if new_name == parts[-1]:
            return
        if tree.find(self.st, repo_id, root, parts[:-1] + [new_name]) is not None:
            fail(400, "The name is already taken.")

        def change(items):
            return [e for e in items if e["name"] != parts[-1]] + [dict(entry, name=new_name)]
        new_root = tree.edit(self.st, repo_id, root, parts[:-1], change)
        tree.commit(self.st, repo_id, new_root, 'Renamed "%s"' % parts[-1], email)

    # ---- files -------------------------------------------------------------

    def _file(self, repo_id, parts):
        entry = tree.find(self.st, repo_id, tree.head_root(self.st, repo_id), parts)
        if not parts or entry is None or is_dir_mode(entry["mode"]):
            fail(404, "File not found.")
        return entry

    async def file_get(self, request):
        email, repo_id = self._access(request)
        parts = tree.split(request.query.get("p", ""))
        entry = self._file(repo_id, parts)
        link = self.files.download_link(request, repo_id, email, entry["id"], parts[-1])
        return web.json_response(link, headers={"oid": entry["id"]})

    async def file_detail(self, request):
        _, repo_id = self._access(request)
        parts = tree.split(request.query.get("p", ""))
        entry = self._file(repo_id, parts)
        return web.json_response({"id": entry["id"], "type": "file", "name": entry["name"],
                                  "size": entry.get("size", 0), "mtime": entry["mtime"]})

    async def file_post(self, request):
        email, repo_id = self._access(request, write=True)
        parts = tree.split(request.query.get("p", ""))
        form = await request.post()
        root = tree.head_root(self.st, repo_id)
        if form.get("operation") == "rename":
            self._rename(email, repo_id, root, parts, form.get("newname", ""), want_dir=False)
            return web.json_response("success")
        if form.get("operation") == "move":
            entry = self._file(repo_id, parts)
            dst_email, dst_repo = self._access(request, write=True, repo_id=form.get("dst_repo", ""))
            dst_folder = tree.split(form.get("dst_dir", ""))
            self._move(email, repo_id, parts, entry, dst_repo, dst_folder)
            return web.json_response("success")
        fail(400, "operation is rename or move")

    def _move(self, email, repo_id, parts, entry, dst_repo, dst_folder):
        tree.copy_objects(self.st, repo_id, dst_repo, entry)
        dst_root = tree.head_root(self.st, dst_repo)
        name = tree.free_name(self.st, dst_repo, dst_root, dst_folder, entry["name"])
        if dst_repo == repo_id:
            dst_root = tree.remove(self.st, repo_id, dst_root, parts[:-1], [parts[-1]])
        new_root = tree.put(self.st, dst_repo, dst_root, dst_folder, dict(entry, name=name))
        tree.commit(self.st, dst_repo, new_root, 'Moved "%s"' % entry["name"], email)
        if dst_repo != repo_id:
            src_root = tree.remove(self.st, repo_id, tree.head_root(self.st, repo_id), parts[:-1], [parts[-1]])
            tree.commit(self.st, repo_id, src_root, 'Moved "%s"' % entry["name"], email)

    async def file_lock(self, request):
        email, repo_id = self._access(request, write=True)
        form = await request.post()
        parts = tree.split(form.get("p", ""))
        self._file(repo_id, parts)
        key = _lock_key("/".join(parts))
        holder = self.st.locks(repo_id).get(key)
        if holder not in (None, email):
            fail(403, "File is locked by %s." % holder)
        operation = form.get("operation")
        if operation not in ("lock", "unlock"):
            fail(400, "operation is lock or unlock")
        self.st.set_lock(repo_id, key, email if operation == "lock" else None)
        return web.json_response({"is_locked": operation == "lock"})

    async def file_delete(self, request):
        email, repo_id = self._access(request, write=True)
        parts = tree.split(request.query.get("p", ""))
        self._file(repo_id, parts)
        root = tree.remove(self.st, repo_id, tree.head_root(self.st, repo_id), parts[:-1], [parts[-1]])
        tree.commit(self.st, repo_id, root, 'Deleted "%s"' % parts[-1], email)
        return _success()

    async def batch_delete(self, request):
        try:
            body = json.loads(await request.read())
        except ValueError:
            fail(400, "invalid JSON")
        if not isinstance(body, dict) or not isinstance(body.get("dirents"), list) or not body["dirents"]:
            fail(400, "dirents is a list of names")
        email, repo_id = self._access(request, write=True, repo_id=str(body.get("repo_id", "")))
        folder = tree.split(body.get("parent_dir", ""))
        names = [tree.check_name(n) for n in body["dirents"]]
        root = tree.remove(self.st, repo_id, tree.head_root(self.st, repo_id), folder, names)
        tree.commit(self.st, repo_id, root, "Deleted %d items" % len(names), email)
        return _success()

    async def delete_repo(self, request):
        user = user_of(self.st, request)
        lib = library_of(self.st, request.match_info["repo_id"], user["email"])
        if lib["owner"] != user["email"]:
            fail(403, "Permission denied.")
        self.st.set_state(lib["id"], "deleted")
        return _success()

    # ---- transfer links ------------------------------------------------------

    async def upload_link(self, request):
        email, repo_id = self._access(request, write=True)
        tree.find_dir(self.st, repo_id, tree.split(request.query.get("p", "/")))
        return web.json_response(self.files.upload_link(request, repo_id, email, "upload-api"))

    async def update_link(self, request):
        email, repo_id = self._access(request, write=True)
        tree.split(request.query.get("p", "/"))
        return web.json_response(self.files.upload_link(request, repo_id, email, "update-api"))

    async def uploaded_bytes(self, request):
        _, repo_id = self._access(request, write=True)
        folder = "/" + "/".join(tree.split(request.query.get("parent_dir", "/")))
        name = tree.check_name(request.query.get("file_name", ""))
        size = self.files.staging.size(repo_id, folder, name)
        return web.json_response({"uploadedBytes": size}, headers={"Accept-Ranges": "bytes"})

    # ---- stars -------------------------------------------------------------

    async def star(self, request):
        user = user_of(self.st, request)
        form = await request.post()
        library_of(self.st, form.get("repo_id", ""), user["email"])
        path = "/" + "/".join(tree.split(form.get("p", "")))
        items = self.content.starred.setdefault(user["email"], [])
        if not any(i["repo_id"] == form["repo_id"] and i["path"] == path for i in items):
            items.append({"repo_id": form["repo_id"], "path": path, "is_dir": False,
                          "mtime": int(time.time())})
        return web.json_response("success", status=201)

    async def unstar(self, request):
        user = user_of(self.st, request)
        repo_id, path = request.query.get("repo_id", ""), request.query.get("p", "")
        items = self.content.starred.get(user["email"], [])
        self.content.starred[user["email"]] = [i for i in items
                                               if not (i["repo_id"] == repo_id and i["path"] == path)]
        return web.json_response("success")


async def rename_library(st, request):
    """POST api2/repos/{id}/?op=rename with "repo_name": the owner renames."""
    user = user_of(st, request)
    lib = library_of(st, request.match_info["repo_id"], user["email"], write=True)
    if lib["owner"] != user["email"]:
        fail(403, "Permission denied.")
    name = (await request.post()).get("repo_name", "").strip()
    if not name or "/" in name:
        raise HttpError(400, '{"error_msg": "Invalid library name."}')
    with st.db:
        st.db.execute("UPDATE libraries SET name = ? WHERE id = ?", (name, lib["id"]))
    return web.json_response("success")


def add_routes(app, st, files, content):
    r = DirentRoutes(st, files, content)
    add = app.router.add_route
    repo2 = "/api2/repos/{repo_id:[0-9a-f-]{36}}/"
    repo21 = "/api/v2.1/repos/{repo_id:[0-9a-f-]{36}}/"
    add("GET", repo2 + "dir/", r.list_dir)
    add("POST", repo2 + "dir/", r.dir_post)
    add("GET", repo2 + "file/", r.file_get)
    add("POST", repo2 + "file/", r.file_post)
    add("PUT", repo2 + "file/", r.file_lock)
    add("GET", repo2 + "file/detail/", r.file_detail)
    add("GET", repo2 + "upload-link/", r.upload_link)
    add("GET", repo2 + "update-link/", r.update_link)
    add("DELETE", repo21 + "file/", r.file_delete)
    add("GET", repo21 + "file-uploaded-bytes/", r.uploaded_bytes)
    add("DELETE", repo21, r.delete_repo)
    add("DELETE", "/api/v2.1/repos/batch-delete-item/", r.batch_delete)
    add("POST", "/api2/starredfiles/", r.star)
    add("DELETE", "/api2/starredfiles/", r.unstar)
    return r
