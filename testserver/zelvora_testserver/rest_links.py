"""Share links, the smart link and the upload links of a path (listing and
deleting; rest_sharing creates upload links)."""
import json
import secrets
import uuid

from aiohttp import web

from . import fileserver_tree as tree
from .rest_common import fail, library_of, origin, user_of


class LinkRoutes:
    def __init__(self, st, sharing):
        self.st, self.sharing = st, sharing
        self.share_links = {}  # token -> link info

    @staticmethod
    def _permissions(text):
        try:
            p = json.loads(text) if text else {}
        except ValueError:
            fail(400, "permissions is a JSON object")
        if not isinstance(p, dict):
            fail(400, "permissions is a JSON object")
        return {k: p.get(k) is True for k in ("can_edit", "can_download", "can_upload")}

    async def list_share_links(self, request):
        user = user_of(self.st, request)
        repo_id, path = request.query.get("repo_id", ""), request.query.get("path", "")
        library_of(self.st, repo_id, user["email"])
        return web.json_response([
            {"link": i["link"], "token": i["token"], "path": i["path"], "repo_id": i["repo_id"],
             "permissions": i["permissions"]}
            for i in self.share_links.values()
            if i["repo_id"] == repo_id and i["path"] == path and i["username"] == user["email"]])

    async def create_share_link(self, request):
        user = user_of(self.st, request)
        form = await request.post()
        lib = library_of(self.st, form.get("repo_id", ""), user["email"])
        path = form.get("path", "")
        tree.split(path)
        password = form.get("password")
        if password is not None and len(password) < 8:
            fail(400, "Password is too short.")
        token = secrets.token_hex(10)
        info = {"token": token, "link": "%s/d/%s/" % (origin(request), token), "repo_id": lib["id"],
                "path": path, "username": user["email"], "is_expired": False,
                "expire_date": form.get("expiration_time", ""),
                "permissions": self._permissions(form.get("permissions", ""))}
        self.share_links[token] = info
        return web.json_response(info)

    def _own_link(self, request, table):
        user = user_of(self.st, request)
        info = table.get(request.match_info["token"])
        if info is None or info["username"] != user["email"]:
            fail(404, "Link not found.")
        return info

    async def update_share_link(self, request):
        info = self._own_link(request, self.share_links)
        info["permissions"] = self._permissions((await request.post()).get("permissions", ""))
        return web.json_response(info)

    async def delete_share_link(self, request):
        info = self._own_link(request, self.share_links)
        del self.share_links[info["token"]]
        return web.json_response({"success": True})

    async def smart_link(self, request):
        user = user_of(self.st, request)
        q = request.query
        library_of(self.st, q.get("repo_id", ""), user["email"])
        tree.split(q.get("path", ""))
        if q.get("is_dir") not in ("true", "false"):
            fail(400, "is_dir is true or false")
        return web.json_response({"smart_link": "%s/smart-link/%s/" % (origin(request), uuid.uuid4())})

    async def list_upload_links(self, request):
        user = user_of(self.st, request)
        repo_id, path = request.query.get("repo_id", ""), request.query.get("path", "")
        library_of(self.st, repo_id, user["email"])
        return web.json_response([
            {"link": i["link"], "token": i["token"], "path": i["path"], "repo_id": i["repo_id"]}
            for i in self.sharing.upload_links.values()
            if i["repo_id"] == repo_id and i["path"] == path and i["username"] == user["email"]])

    async def delete_upload_link(self, request):
        info = self._own_link(request, self.sharing.upload_links)
        del self.sharing.upload_links[info["token"]]
        return web.json_response({"success": True})


def add_routes(app, st, sharing):
    r = LinkRoutes(st, sharing)
    add = app.router.add_route
    add("GET", "/api/v2.1/share-links/", r.list_share_links)
    add("POST", "/api/v2.1/share-links/", r.create_share_link)
    add("PUT", "/api/v2.1/share-links/{token}/", r.update_share_link)
    add("DELETE", "/api/v2.1/share-links/{token}/", r.delete_share_link)
    add("GET", "/api/v2.1/smart-link/", r.smart_link)
    add("GET", "/api/v2.1/upload-links/", r.list_upload_links)
    add("DELETE", "/api/v2.1/upload-links/{token}/", r.delete_upload_link)
    return r
