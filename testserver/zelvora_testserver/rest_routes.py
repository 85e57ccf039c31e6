"""The REST calls a client needs up to its first clone: ping, login with
two-factor flow, server and account information, libraries and tokens."""
import uuid

from aiohttp import web

from . import crypto, trees
from .storage import ENC_FIELDS
from .errors import HttpError

SERVER_VERSION = "11.0.0"


def _bad(text):
    return web.json_response({"error_msg": text}, status=400)


class RestRoutes:
    def __init__(self, st):
        self.st = st
        # What server-info/ reports; tests switch it to an older or a
        # community server through the admin API.
        self.info = {"version": SERVER_VERSION, "features": ["drovik-pro", "file-search"]}

    def _user(self, request):
        auth = request.headers.get("Authorization", "")
        user = self.st.user_by_api_token(auth[6:]) if auth.startswith("Token ") else None
        if user is None:
            raise HttpError(401, '{"detail": "Invalid token"}')
        return user

    def _library(self, request, user):
        repo_id = request.match_info["repo_id"]
        lib = self.st.library(repo_id)
        if lib is None or lib["state"] == "deleted" or \
                self.st.permission(repo_id, user["email"]) is None:
            raise HttpError(404, '{"error_msg": "Library not found."}')
        return lib

    async def ping(self, request):
        return web.json_response("pong")

    async def auth_token(self, request):
        form = await request.post()
        user = self.st.login(form.get("username", ""), form.get("password"))
        if user is None:
            return web.json_response(
                {"non_field_errors": ["Unable to login with provided credentials."]},
                status=400)
        headers = {}
        if user["otp"]:
            trusted = self.st.is_trusted_device(
                request.headers.get("X-DROVIK-S2FA", ""), user["email"])
            if not trusted and request.headers.get("X-DROVIK-OTP") != user["otp"]:
                return web.json_response(
                    {"non_field_errors": ["Two factor auth token is missing or invalid."]},
                    status=400, headers={"X-DROVIK-OTP": "required"})
            if request.headers.get("X-DROVIK-2FA-TRUST-DEVICE") == "1":
                headers["X-DROVIK-S2FA"] = self.st.add_trusted_device(user["email"])
        return web.json_response({"token": user["api_token"]}, headers=headers)

    async def server_info(self, request):
        return web.json_response({
            "version": self.info["version"], "encrypted_library_version": crypto.ENC_VERSION,
            "features": list(self.info["features"])})

    async def admin_server_info(self, request):
        """{"version"?, "features"?}; returns what server-info/ now reports."""
        b = await request.json()
        if "version" in b:
            if not isinstance(b["version"], str) or len(b["version"].split(".")) < 3:
                raise HttpError(400, "version is a text like 7.0.0")
            self.info["version"] = b["version"]
        if "features" in b:
            if not isinstance(b["features"], list):
                raise HttpError(400, "features is a list")
            self.info["features"] = [str(f) for f in b["features"]]
        return web.json_response(self.info)

    async def account_info(self, request):
        user = self._user(request)
        used = sum(self._size(lib) for lib in self.st.libraries_of(user["email"])
                   if lib["owner"] == user["email"])
        return web.json_response({
            "email": user["email"], "name": user["email"].split("@")[0],
            "contact_email": user["email"], "total": user["quota"], "usage": used})

    def _size(self, lib):
        head = self.st.commit(lib["id"], lib["head"])
        return trees.tree_size(self.st, lib["id"], head["root_id"])

    def _repo_json(self, lib, email):
        enc = self.st.enc_info(lib["id"]) or {}
        head = self.st.commit(lib["id"], lib["head"])
        return {"id": lib["id"], "name": lib["name"], "desc": lib["desc"],
                "mtime": head["ctime"], "size": self._size(lib),
                "root": head["root_id"], "head_commit_id": lib["head"],
                "encrypted": bool(enc), "enc_version": enc.get("enc_version", 0),
                "permission": self.st.permission(lib["id"], email),
                "type": "repo" if lib["owner"] == email else "srepo",
                "owner": lib["owner"], "owner_name": lib["owner"].split("@")[0],
                "virtual": False, "version": 1}

    async def list_repos(self, request):
        user = self._user(request)
        return web.json_response([self._repo_json(lib, user["email"])
                                  for lib in self.st.libraries_of(user["email"])])

    async def list_web_repos(self, request):
        user = self._user(request)
        return web.json_response({"repos": [
            {"repo_id": lib["id"], "is_folder": False}
            for lib in self.st.libraries_of(user["email"])]})

    async def get_repo(self, request):
        user = self._user(request)
        return web.json_response(self._repo_json(self._library(request, user), user["email"]))

    async def delete_repo(self, request):
        user = self._user(request)
        lib = self._library(request, user)
        if lib["owner"] != user["email"]:
            raise HttpError(403, '{"error_msg": "Permission denied."}')
        self.st.set_state(lib["id"], "deleted")
        return web.json_response("success")

    def download_info(self, lib, email):
        enc = self.st.enc_info(lib["id"]) or {}
        info = {"repo_id": lib["id"], "repo_name": lib["name"], "repo_desc": lib["desc"],
                "repo_version": 1, "email": email,
                "token": self.st.repo_token(lib["id"], email),
                "encrypted": 1 if enc else 0, "enc_version": enc.get("enc_version", 0),
                "permission": self.st.permission(lib["id"], email),
                "head_commit_id": lib["head"], "repo_creation_timestamp": lib["ctime"]}
        for key in ENC_FIELDS[1:]:
            info[key] = enc.get(key) or ""
        return info

    async def get_download_info(self, request):
        user = self._user(request)
        lib = self._library(request, user)
        return web.json_response(self.download_info(lib, user["email"]))

    async def create_repo(self, request):
        user = self._user(request)
        form = await request.post()
        name = form.get("name", "").strip()
        if not name:
            return _bad("Library name is required.")
        try:
            repo_id, enc = _enc_from_form(form)
        except ValueError as exc:
            return _bad(str(exc))
        if self.st.library(repo_id) is not None:
            return _bad("Library id already in use.")
        self.st.create_library(user["email"], name, form.get("desc", ""), enc, repo_id)
        return web.json_response(self.download_info(self.st.library(repo_id), user["email"]))

    async def repo_tokens(self, request):
        user = self._user(request)
        tokens = {}
        for repo_id in filter(None, request.query.get("repos", "").split(",")):
            lib = self.st.library(repo_id)
            if lib and lib["state"] != "deleted" and \
                    self.st.permission(repo_id, user["email"]):
                tokens[repo_id] = self.st.repo_token(repo_id, user["email"])
        return web.json_response(tokens)

    async def logout_device(self, request):
        self._user(request)
        return web.json_response({})

    async def unseen_messages(self, request):
        self._user(request)
        return web.json_response({"count": 0})


def _enc_from_form(form):
    """(library id, key material or None) of a create-library form: a
    password makes the server build the key material; otherwise the client's
    fields are kept as given."""
    if form.get("passwd") is not None and "enc_version" not in form:
        repo_id = str(uuid.uuid4())
        return repo_id, crypto.make_enc_info(repo_id, form["passwd"])
    if "enc_version" not in form:
        return str(uuid.uuid4()), None
    try:
        repo_id = str(uuid.UUID(form.get("repo_id", "")))
        version = int(form["enc_version"])
    except ValueError:
        raise ValueError("Invalid library id or encryption version.") from None
    if version not in (1, 2, 3, 4) or not (form.get("magic") or form.get("pwd_hash")):
        raise ValueError("Invalid encryption parameters.")
    enc = {key: form.get(key, "") for key in ENC_FIELDS[1:]}
    enc["enc_version"] = version
    return repo_id, enc


def add_routes(app, st):
    r = RestRoutes(st)
    add = app.router.add_route
    add("GET", "/api2/ping/", r.ping)
    add("POST", "/api2/auth-token/", r.auth_token)
    add("GET", "/api2/server-info/", r.server_info)
    add("GET", "/api2/account/info/", r.account_info)
    add("GET", "/api2/repos/", r.list_repos)
    add("POST", "/api2/repos/", r.create_repo)
    repo = "/api2/repos/{repo_id:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}}/"
    add("GET", repo, r.get_repo)
    add("DELETE", repo, r.delete_repo)
    add("GET", repo + "download-info/", r.get_download_info)
    add("GET", "/api2/repo-tokens/", r.repo_tokens)
    add("POST", "/api2/logout-device/", r.logout_device)
    add("GET", "/api2/unseen_messages/", r.unseen_messages)
    add("GET", "/api/v2.1/repos/", r.list_web_repos)
    add("POST", "/_admin/server-info", r.admin_server_info)
    return r
