"""REST calls that read what the libraries hold: events, activities and
history (all made from the libraries' commits), the changes of one commit,
starred items, file search, thumbnails, avatars and the custom logo."""
import datetime
import posixpath
import time
import urllib.parse

from aiohttp import web

from . import trees
from .objects import EMPTY_ID, is_dir_mode
from .rest_common import fail, library_of, origin, png_response, user_of

ACTIVITIES_PER_PAGE = 25
AVATAR_MTIME = 1700000000


def _iso(ts):
    return datetime.datetime.fromtimestamp(ts, datetime.timezone.utc).isoformat()


def _page(query, default_size):
    try:
        page = max(1, int(query.get("page", "1")))
        size = max(1, int(query.get("per_page", default_size)))
    except ValueError:
        fail(400, "page and per_page are numbers")
    return page, size


def _tree(st, repo_id, root_id):
    """Map path -> entry of every file and every folder below root."""
    out, stack = {}, [("", root_id)]
    while stack:
        prefix, dir_id = stack.pop()
        if dir_id == EMPTY_ID:
            continue
        for e in trees.entries(st, repo_id, dir_id):
            out[prefix + e["name"]] = e
            if is_dir_mode(e["mode"]):
                stack.append((prefix + e["name"] + "/", e["id"]))
    return out


def _outermost(paths, folders):
    """The paths not inside one of the folders (a folder's own content goes
    with it, as the server folds it)."""
    return [p for p in paths if not any(p.startswith(f + "/") for f in folders)]


class ContentRoutes:
    def __init__(self, st, server_info, unlocked):
        self.st = st
        self.server_info = server_info  # its "features" switch the search service
        self.unlocked = unlocked        # (email, library id) whose password was given
        self.starred = {}        # email -> list of {"repo_id", "path", "is_dir", "mtime"}
        self.avatar_mtime = {}   # email -> avatar time

    # ---- commits as events ------------------------------------------------

    def _history(self, lib):
        """Commits of a library, newest first (first parents only)."""
        out, commit_id = [], lib["head"]
        while commit_id:
            c = self.st.commit(lib["id"], commit_id)
            if c is None:
                break
            out.append(c)
            commit_id = c.get("parent_id")
        return out

    def _changes(self, lib, commit):
        """What the commit changed against its first parent: folders added or
        deleted whole are listed once, a file whose content moved to a new
        path is a rename (old path, new path)."""
        parent = self.st.commit(lib["id"], commit["parent_id"]) if commit.get("parent_id") else None
        old = _tree(self.st, lib["id"], parent["root_id"] if parent else EMPTY_ID)
        new = _tree(self.st, lib["id"], commit["root_id"])
        added = sorted(set(new) - set(old))
        deleted = sorted(set(old) - set(new))
        added_dirs = _outermost([p for p in added if is_dir_mode(new[p]["mode"])], [])
        deleted_dirs = _outermost([p for p in deleted if is_dir_mode(old[p]["mode"])], [])
        added_dirs = _outermost(added_dirs, added_dirs)
        deleted_dirs = _outermost(deleted_dirs, deleted_dirs)
        added_files = _outermost([p for p in added if not is_dir_mode(new[p]["mode"])], added_dirs)
        deleted_files = _outermost([p for p in deleted if not is_dir_mode(old[p]["mode"])], deleted_dirs)
        renamed = []
        for gone in list(deleted_files):
            same = [p for p in added_files if old[gone]["id"] != EMPTY_ID and new[p]["id"] == old[gone]["id"]]
            if same:
                renamed += [gone, same[0]]
                deleted_files.remove(gone)
                added_files.remove(same[0])
        modified = [p for p in sorted(set(old) & set(new))
                    if not is_dir_mode(new[p]["mode"]) and old[p]["id"] != new[p]["id"]]
        return {"added_files": added_files, "deleted_files": deleted_files,
                "modified_files": modified, "added_dirs": added_dirs,
                "deleted_dirs": deleted_dirs, "renamed_files": renamed}

    def _activity(self, lib, commit):
        """The activity record fields of one commit: what it did to what."""
        if not commit.get("parent_id"):
            return {"op_type": "create", "obj_type": "repo", "path": "/", "name": lib["name"]}
        ch = self._changes(lib, commit)
        if ch["renamed_files"]:
            old, new = ch["renamed_files"][0], ch["renamed_files"][1]
            return {"op_type": "rename", "obj_type": "file", "path": "/" + new,
                    "name": posixpath.basename(new), "old_path": "/" + old,
                    "old_name": posixpath.basename(old)}
        for key, op, obj in (("added_files", "create", "file"), ("deleted_files", "delete", "file"),
                             ("modified_files", "edit", "file"), ("added_dirs", "create", "dir"),
                             ("deleted_dirs", "delete", "dir")):
            if ch[key]:
                path = ch[key][0]
                return {"op_type": op, "obj_type": obj, "path": "/" + path,
                        "name": posixpath.basename(path)}
        return {"op_type": "edit", "obj_type": "file", "path": "/", "name": commit["description"]}

    def _all_commits(self, email):
        items = [(lib, c) for lib in self.st.libraries_of(email) for c in self._history(lib)]
        items.sort(key=lambda item: item[1]["ctime"], reverse=True)
        return items

    async def events(self, request):
        user = user_of(self.st, request)
        q = request.query
        items = self._all_commits(user["email"])
        if q.get("repo_id"):
            items = [i for i in items if i[0]["id"] == q["repo_id"]]
        if "start" in q:
            start, size = int(q["start"]), 10
        else:
            page, size = _page(q, 10)
            start = (page - 1) * size
        chunk = items[start:start + size]
        more = start + size < len(items)
        return web.json_response({
            "events": [{"author": c["creator_name"], "nick": c["creator_name"].split("@")[0],
                        "repo_id": lib["id"], "repo_name": lib["name"],
                        "commit_id": c["commit_id"], "desc": c["description"], "time": c["ctime"],
                        "etype": "repo-update" if c.get("parent_id") else "repo-create"}
                       for lib, c in chunk],
            "more": more, "more_offset": start + size if more else 0})

    async def activities(self, request):
        user = user_of(self.st, request)
        page, _ = _page(request.query, ACTIVITIES_PER_PAGE)
        start = (page - 1) * ACTIVITIES_PER_PAGE
        chunk = self._all_commits(user["email"])[start:start + ACTIVITIES_PER_PAGE]
        events = []
        for lib, c in chunk:
            event = {"author_email": c["creator_name"],
                     "author_name": c["creator_name"].split("@")[0],
                     "avatar_url": "%s/media/avatars/default.png" % origin(request),
                     "repo_id": lib["id"], "repo_name": lib["name"],
                     "commit_id": c["commit_id"], "time": _iso(c["ctime"])}
            event.update(self._activity(lib, c))
            events.append(event)
        return web.json_response({"events": events})

    async def history(self, request):
        user = user_of(self.st, request)
        lib = library_of(self.st, request.match_info["repo_id"], user["email"])
        page, size = _page(request.query, 100)
        commits = self._history(lib)[(page - 1) * size:page * size]
        return web.json_response({"data": [
            {"commit_id": c["commit_id"], "time": _iso(c["ctime"]),
             "description": c["description"], "email": c["creator_name"],
             "name": c["creator_name"].split("@")[0]} for c in commits],
            "more": page * size < len(self._history(lib))})

    async def commit_changes(self, request):
        user = user_of(self.st, request)
        lib = library_of(self.st, request.match_info["repo_id"], user["email"])
        if self.st.enc_info(lib["id"]) and (user["email"], lib["id"]) not in self.unlocked:
            fail(400, "Library password is needed.")
        commit = self.st.commit(lib["id"], request.query.get("commit_id", ""))
        if commit is None:
            fail(404, "Commit not found.")
        return web.json_response(self._changes(lib, commit))

    # ---- starred items ----------------------------------------------------

    def _starred(self, email):
        """(library, item, file entry or None) of the user's starred items."""
        out = []
        for item in self.starred.get(email, []):
            lib = self.st.library(item["repo_id"])
            if lib is None or self.st.permission(lib["id"], email) is None:
                continue
            head = self.st.commit(lib["id"], lib["head"])
            entry = _tree(self.st, lib["id"], head["root_id"]).get(item["path"].strip("/"))
            out.append((lib, item, entry))
        return out

    async def starred_v1(self, request):
        """The older form: files only, with size and time in seconds."""
        user = user_of(self.st, request)
        return web.json_response([
            {"repo": lib["id"], "repo_id": lib["id"], "repo_name": lib["name"],
             "path": item["path"], "mtime": item["mtime"],
             "size": entry.get("size", 0) if entry else 0, "is_dir": False}
            for lib, item, entry in self._starred(user["email"]) if not item["is_dir"]])

    async def starred_v2(self, request):
        """The newer form: files, folders and library roots, ISO times."""
        user = user_of(self.st, request)
        return web.json_response({"starred_item_list": [
            {"repo_id": lib["id"], "repo_name": lib["name"], "path": item["path"],
             "obj_name": lib["name"] if item["path"] == "/" else item["path"].rstrip("/").split("/")[-1],
             "mtime": _iso(item["mtime"]), "is_dir": item["is_dir"]}
            for lib, item, _ in self._starred(user["email"])]})

    async def admin_star(self, request):
        """{"email", "repo_id", "path", "is_dir", "mtime"?}: mtime is when
        the item last changed (now when absent)."""
        b = await request.json()
        self.starred.setdefault(b["email"], []).append(
            {"repo_id": b["repo_id"], "path": b["path"], "is_dir": bool(b.get("is_dir")),
             "mtime": int(b.get("mtime") or time.time())})
        return web.json_response({})

    # ---- search and thumbnails ----------------------------------------------

    async def search(self, request):
        user = user_of(self.st, request)
        q = request.query
        word = q.get("q", "").lower()
        if not word:
            fail(400, "q is required")
        if "repo_id" not in q and "file-search" not in self.server_info["features"]:
            # A server without the search service knows no server-wide search.
            fail(404, "Search is not supported.")
        only = q.get("search_repo") or q.get("repo_id")
        hits = []
        for lib in self.st.libraries_of(user["email"]):
            if only and lib["id"] != only:
                continue
            head = self.st.commit(lib["id"], lib["head"])
            for path, e in sorted(_tree(self.st, lib["id"], head["root_id"]).items()):
                name = path.split("/")[-1]
                if word in name.lower():
                    is_dir = is_dir_mode(e["mode"])
                    hits.append({"repo_id": lib["id"], "name": name, "oid": e["id"],
                                 "fullpath": "/" + path + ("/" if is_dir else ""),
                                 "size": e.get("size", 0), "is_dir": is_dir,
                                 "last_modified": e["mtime"]})
        page, size = _page(q, 10)
        start = (page - 1) * size
        return web.json_response({"results": hits[start:start + size], "total": len(hits),
                                  "has_more": start + size < len(hits)})

    async def thumbnail(self, request):
        user = user_of(self.st, request)
        lib = library_of(self.st, request.match_info["repo_id"], user["email"])
        head = self.st.commit(lib["id"], lib["head"])
        path = request.query.get("p", "").strip("/")
        if path not in trees.files(self.st, lib["id"], head["root_id"]):
            fail(404, "File not found.")
        try:
            size = int(request.query.get("size", "48"))
        except ValueError:
            fail(400, "size is a number")
        return png_response(size)

    # ---- avatars and logo ---------------------------------------------------

    async def avatar(self, request):
        user_of(self.st, request)
        email = request.match_info["email"]
        size = int(request.match_info["size"])
        return web.json_response({
            "url": "%s/media/avatars/%s/%d.png" % (origin(request), urllib.parse.quote(email, safe=""), size),
            "is_default": email not in self.avatar_mtime,
            "mtime": self.avatar_mtime.get(email, AVATAR_MTIME)})

    async def avatar_image(self, request):
        return png_response(int(request.match_info["size"]))

    async def default_avatar(self, request):
        return png_response(36)

    async def logo(self, request):
        return png_response(64)

    async def admin_avatar(self, request):
        """{"email", "mtime"}: the user changed the avatar."""
        b = await request.json()
        self.avatar_mtime[b["email"]] = int(b["mtime"])
        return web.json_response({})


def add_routes(app, st, server_info, unlocked):
    r = ContentRoutes(st, server_info, unlocked)
    add = app.router.add_route
    repo = "/{repo_id:[0-9a-f-]{36}}/"
    add("GET", "/api2/events/", r.events)
    add("GET", "/api/v2.1/activities/", r.activities)
    add("GET", "/api/v2.1/repos" + repo + "history/", r.history)
    add("GET", "/api2/repo_history_changes" + repo, r.commit_changes)
    add("GET", "/api2/starredfiles/", r.starred_v1)
    add("GET", "/api/v2.1/starred-items/", r.starred_v2)
    add("POST", "/_admin/starred", r.admin_star)
    add("GET", "/api2/search/", r.search)
    add("GET", "/api2/repos" + repo + "thumbnail/", r.thumbnail)
    add("GET", "/api2/avatars/user/{email}/resized/{size:[0-9]+}/", r.avatar)
    add("GET", "/media/avatars/{email}/{size:[0-9]+}.png", r.avatar_image)
    add("GET", "/media/avatars/default.png", r.default_avatar)
    add("GET", "/media/custom/logo.png", r.logo)
    add("POST", "/_admin/avatars", r.admin_avatar)
    return r
