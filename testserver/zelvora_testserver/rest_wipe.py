"""Remote wipe: the admin marks a user's device (its API token) for wiping;
from then on every REST call with that token is refused with 401 and the
"X-Drovik-Wiped" header, except the client's report of the finished wipe
(`api2/device-wiped/`), which the account routes take."""
import json

from aiohttp import web

HEADER = "X-Drovik-Wiped"
REPORT_PATH = "/api2/device-wiped/"


class Wipe:
    def __init__(self, st):
        self.st = st
        self.marked = {}  # api token -> header value

    @web.middleware
    async def middleware(self, request, handler):
        auth = request.headers.get("Authorization", "")
        value = self.marked.get(auth[6:]) if auth.startswith("Token ") else None
        if value is None or request.path == REPORT_PATH or request.path.startswith("/_admin/"):
            return await handler(request)
        return web.Response(status=401, headers={HEADER: value}, content_type="application/json",
                            text=json.dumps({"detail": "Invalid token"}))

    async def admin_wipe(self, request):
        """{"email", "value"?}: the user's token answers with the header
        (value "true" unless given); {"email", "value": null} lifts it."""
        body = await request.json()
        user = self.st.user(body.get("email", ""))
        if user is None:
            raise web.HTTPBadRequest(text="unknown user")
        value = body.get("value", "true")
        if value is None:
            self.marked.pop(user["api_token"], None)
        else:
            self.marked[user["api_token"]] = str(value)
        return web.json_response({})


def install(app, st):
    wipe = Wipe(st)
    app.middlewares.append(wipe.middleware)
    app.router.add_route("POST", "/_admin/wipe", wipe.admin_wipe)
    return wipe
