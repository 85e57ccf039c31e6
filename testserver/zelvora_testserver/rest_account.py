"""REST calls about the login itself: web login tokens, the remote-wipe
report, single sign-on through the browser, the default library, sub-folder
libraries and library passwords."""
import secrets

from aiohttp import web

from . import crypto, rest_dirents
from .rest_common import fail, library_of, origin, user_of


class AccountRoutes:
    def __init__(self, st):
        self.st = st
        self.sso = {}           # sign-on token -> {"status", "email"}
        self.default_repo = {}  # email -> library id
        self.wiped = []         # api tokens reported wiped
        self.unlocked = set()   # (email, library id) whose password was given

    async def client_login(self, request):
        user_of(self.st, request)
        return web.json_response({"token": secrets.token_hex(16)})

    async def device_wiped(self, request):
        form = await request.post()
        if self.st.user_by_api_token(form.get("token", "")) is None:
            fail(400, "Invalid token")
        self.wiped.append(form["token"])
        return web.json_response({})

    async def sso_link(self, request):
        token = secrets.token_hex(16)
        self.sso[token] = {"status": "waiting", "email": None,
                           "device": request.query.get("shib_device_name", "")}
        return web.json_response({"link": "%s/client-sso/%s/" % (origin(request), token)})

    async def sso_status(self, request):
        entry = self.sso.get(request.match_info["token"])
        if entry is None:
            fail(404, "Invalid token")
        if entry["status"] != "success":
            return web.json_response({"status": entry["status"]})
        user = self.st.user(entry["email"])
        return web.json_response({"status": "success", "username": user["email"],
                                  "apiToken": user["api_token"]})

    async def sso_page(self, request):
        return web.Response(text="<html><body>Sign in</body></html>", content_type="text/html")

    async def admin_sso(self, request):
        """{"email"} completes the sign-on; {"status"} sets another state."""
        entry = self.sso.get(request.match_info["token"])
        if entry is None:
            fail(404, "no such sign-on")
        body = await request.json()
        if body.get("email") and self.st.user(body["email"]) is None:
            fail(400, "unknown user")
        entry["email"] = body.get("email")
        entry["status"] = body.get("status", "success" if body.get("email") else "waiting")
        return web.json_response({})

    async def get_default_repo(self, request):
        user = user_of(self.st, request)
        repo_id = self.default_repo.get(user["email"])
        lib = self.st.library(repo_id) if repo_id else None
        if lib is None or lib["state"] == "deleted":
            return web.json_response({"exists": False})
        return web.json_response({"exists": True, "repo_id": repo_id})

    async def create_default_repo(self, request):
        user = user_of(self.st, request)
        repo_id = self.st.create_library(user["email"], "My Library")
        self.default_repo[user["email"]] = repo_id
        return web.json_response({"repo_id": repo_id})

    async def sub_repo(self, request):
        user = user_of(self.st, request)
        parent = library_of(self.st, request.match_info["repo_id"], user["email"])
        name = request.query.get("name", "").strip()
        path = request.query.get("p", "")
        if not name or not path.startswith("/"):
            fail(400, "name and p are required")
        if self.st.enc_info(parent["id"]) and \
                (user["email"], parent["id"]) not in self.unlocked:
            fail(400, "password is required")
        repo_id = self.st.create_library(user["email"], name, "sub-folder %s of %s" % (path, parent["id"]))
        return web.json_response({"sub_repo_id": repo_id})

    async def set_password(self, request):
        if request.query.get("op") == "rename":
            return await rest_dirents.rename_library(self.st, request)
        user = user_of(self.st, request)
        lib = library_of(self.st, request.match_info["repo_id"], user["email"])
        enc = self.st.enc_info(lib["id"])
        password = (await request.post()).get("password", "")
        if not enc:
            fail(400, "Library is not encrypted.")
        if enc.get("magic") != crypto.magic(lib["id"], password):
            fail(400, "Wrong password")
        self.unlocked.add((user["email"], lib["id"]))
        return web.json_response("success")


def add_routes(app, st):
    r = AccountRoutes(st)
    add = app.router.add_route
    add("POST", "/api2/client-login/", r.client_login)
    add("POST", "/api2/device-wiped/", r.device_wiped)
    add("POST", "/api2/client-sso-link/", r.sso_link)
    add("GET", "/api2/client-sso-link/{token}/", r.sso_status)
    add("GET", "/client-sso/{token}/", r.sso_page)
    add("POST", "/_admin/sso/{token}", r.admin_sso)
    add("GET", "/api2/default-repo/", r.get_default_repo)
    add("POST", "/api2/default-repo/", r.create_default_repo)
    repo = "/api2/repos/{repo_id:[0-9a-f-]{36}}/"
    add("GET", repo + "dir/sub_repo/", r.sub_repo)
    add("POST", repo, r.set_password)
    return r


