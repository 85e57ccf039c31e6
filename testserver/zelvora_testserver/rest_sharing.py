"""REST calls of sharing: users and groups to share with, the shares of a
folder, leaving a library shared with the user, and upload links."""
import itertools
import secrets
import time

from aiohttp import web

from .rest_common import fail, library_of, origin, user_of

PERMISSIONS = ("r", "rw")


class SharingRoutes:
    def __init__(self, st):
        self.st = st
        self.groups = {}   # id -> {"id", "name", "creator", "members"}
        self.shares = {}   # (repo_id, path) -> {("user", email) | ("group", id): permission}
        self.upload_links = {}
        self._group_ids = itertools.count(1)

    def _emails(self):
        return [row["email"] for row in self.st.db.execute("SELECT email FROM users ORDER BY email")]

    def _groups_of(self, email):
        return [g for g in self.groups.values() if email == g["creator"] or email in g["members"]]

    @staticmethod
    def _group_json(g):
        return {"id": g["id"], "name": g["name"], "creator": g["creator"],
                "members": len(g["members"]) + 1}

    async def search_users(self, request):
        user = user_of(self.st, request)
        word = request.query.get("q", "").lower()
        return web.json_response({"users": [
            {"email": e, "name": e.split("@")[0], "contact_email": e,
             "avatar_url": "%s/media/avatars/default.png" % origin(request)}
            for e in self._emails() if word and word in e.lower() and e != user["email"]]})

    async def list_groups(self, request):
        user = user_of(self.st, request)
        return web.json_response([self._group_json(g) for g in self._groups_of(user["email"])])

    async def groups_and_contacts(self, request):
        user = user_of(self.st, request)
        return web.json_response({
            "groups": [self._group_json(g) for g in self._groups_of(user["email"])],
            "contacts": [{"email": e, "name": e.split("@")[0]}
                         for e in self._emails() if e != user["email"]]})

    async def admin_group(self, request):
        """{"name", "creator", "members"} -> {"id"}."""
        b = await request.json()
        group_id = next(self._group_ids)
        self.groups[group_id] = {"id": group_id, "name": b["name"], "creator": b["creator"],
                                 "members": list(b.get("members", []))}
        return web.json_response({"id": group_id})

    # ---- shares of a folder -------------------------------------------------

    def _target(self, params):
        kind = params.get("share_type")
        if kind == "user":
            email = params.get("username", "")
            if self.st.user(email) is None:
                fail(400, "User %s not found." % email)
            return ("user", email)
        if kind == "group":
            try:
                group_id = int(params.get("group_id", ""))
            except ValueError:
                fail(400, "group_id is a number")
            if group_id not in self.groups:
                fail(400, "Group not found.")
            return ("group", group_id)
        fail(400, "share_type is user or group")

    def _folder(self, request):
        user = user_of(self.st, request)
        lib = library_of(self.st, request.match_info["repo_id"], user["email"], write=True)
        path = request.query.get("p", "")
        if not path.startswith("/"):
            fail(400, "p is required")
        return lib, path

    def _grant(self, lib, path, target, permission):
        if permission not in PERMISSIONS:
            fail(400, "permission is r or rw")
        self.shares.setdefault((lib["id"], path), {})[target] = permission
        # A library shared with a user shows up in that user's list.
        if path == "/" and target[0] == "user":
            self.st.set_permission(lib["id"], target[1], permission)

    async def share(self, request):
        lib, path = self._folder(request)
        form = await request.post()
        target = self._target(form)
        self._grant(lib, path, target, form.get("permission", "rw"))
        return web.json_response({"success": [{"share_type": target[0]}], "failed": []})

    async def update_share(self, request):
        lib, path = self._folder(request)
        target = self._target(request.query)
        if target not in self.shares.get((lib["id"], path), {}):
            fail(404, "Share not found.")
        self._grant(lib, path, target, (await request.post()).get("permission", ""))
        return web.json_response({"success": True})

    async def remove_share(self, request):
        lib, path = self._folder(request)
        target = self._target(request.query)
        if self.shares.get((lib["id"], path), {}).pop(target, None) is None:
            fail(404, "Share not found.")
        if path == "/" and target[0] == "user":
            self._drop_permission(lib["id"], target[1])
        return web.json_response({"success": True})

    async def shared_items(self, request):
        lib, path = self._folder(request)
        items = []
        for (kind, who), permission in self.shares.get((lib["id"], path), {}).items():
            if kind == "user":
                items.append({"share_type": "user", "permission": permission,
                              "user_info": {"name": who, "nickname": who.split("@")[0]}})
            elif who in self.groups:
                items.append({"share_type": "group", "permission": permission,
                              "group_info": {"id": who, "name": self.groups[who]["name"]}})
        return web.json_response(items)

    def _drop_permission(self, repo_id, email):
        with self.st.db:
            self.st.db.execute("DELETE FROM repo_perms WHERE repo_id = ? AND email = ?",
                               (repo_id, email))

    async def leave_share(self, request):
        user = user_of(self.st, request)
        lib = library_of(self.st, request.match_info["repo_id"], user["email"])
        if request.query.get("share_type") != "personal" or lib["owner"] == user["email"]:
            fail(400, "Only a library shared with you can be left.")
        self._drop_permission(lib["id"], user["email"])
        self.shares.get((lib["id"], "/"), {}).pop(("user", user["email"]), None)
        return web.json_response({"success": True})

    # ---- upload links -------------------------------------------------------

    async def create_upload_link(self, request):
        user = user_of(self.st, request)
        form = await request.post()
        lib = library_of(self.st, form.get("repo_id", ""), user["email"], write=True)
        password = form.get("password")
        if password is not None and len(password) < 8:
            fail(400, "Password is too short.")
        token = secrets.token_hex(10)
        info = {"username": user["email"], "repo_id": lib["id"],
                "ctime": time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime()),
                "token": token, "link": "%s/u/d/%s/" % (origin(request), token),
                "path": form.get("path", "/")}
        self.upload_links[token] = info
        return web.json_response(info)

    async def log_upload_link(self, request):
        return web.json_response({"upload_link": "%s/upload-api/%s" % (origin(request),
                                                                        secrets.token_hex(10))})


def add_routes(app, st):
    r = SharingRoutes(st)
    add = app.router.add_route
    repo = "/{repo_id:[0-9a-f-]{36}}/"
    add("GET", "/api2/search-user/", r.search_users)
    add("GET", "/api2/groups/", r.list_groups)
    add("GET", "/api2/groupandcontacts/", r.groups_and_contacts)
    add("POST", "/_admin/groups", r.admin_group)
    shared = "/api2/repos" + repo + "dir/shared_items/"
    add("PUT", shared, r.share)
    add("POST", shared, r.update_share)
    add("DELETE", shared, r.remove_share)
    add("GET", shared, r.shared_items)
    add("DELETE", "/api2/beshared-repos" + repo, r.leave_share)
    add("POST", "/api/v2.1/upload-links/", r.create_upload_link)
    add("GET", "/api2/log-upload-link/", r.log_upload_link)
    return r
