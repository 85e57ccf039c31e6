"""A record of every request the server received (admin calls left out),
read and cleared through the admin API: tests check what a client sent."""
import collections
import json
import time
import urllib.parse

from aiohttp import web

# Header values a test may want to see; everything else is left out.
HEADERS = ("Authorization", "Drovik-Repo-Token", "X-Drovik-Client-Version",
           "Content-Type", "Accept", "X-DROVIK-OTP", "X-DROVIK-2FA-TRUST-DEVICE",
           "X-DROVIK-S2FA")
JSON_TYPE = "application/json"
FORM_TYPE = "application/x-www-form-urlencoded"
FORM_LIMIT = 64 * 1024
# Form bodies are kept for the REST calls only: sync-protocol bodies are
# streamed by their handlers and must stay unread.
FORM_PATHS = ("/api2/", "/api/", "/redirect/")


class RequestLog:
    """Entries stamped with the system's monotonic clock, which all
    processes share: with block workers each process keeps its own log,
    and a read merges them in the order of the stamps."""

    def __init__(self, size=50000):
        self.entries = collections.deque(maxlen=size)  # (stamp, entry)
        # Async: the stamped entries of the other processes (the workers').
        self.others = None
        self.cleared = 0  # the stamp of the last clear

    def add(self, entry):
        self.entries.append((time.monotonic_ns(), entry))

    @web.middleware
    async def middleware(self, request, handler):
        if not request.path.startswith("/_admin/"):
            entry = self.entry(request, request.path, dict(request.query))
            if request.path.startswith(FORM_PATHS) and request.content_type == FORM_TYPE \
                    and (request.content_length or 0) <= FORM_LIMIT:
                entry["form"] = _form(await request.read())  # the body stays readable
            elif request.path.startswith(FORM_PATHS) and request.content_type == JSON_TYPE \
                    and (request.content_length or 0) <= FORM_LIMIT:
                entry["json"] = _json(await request.read())
            self.add(entry)
        return await handler(request)

    @staticmethod
    def entry(request, path, query):
        """The record of a request without its body."""
        headers = request.headers
        return {"method": request.method, "path": path, "query": query,
                "headers": {h: headers[h] for h in HEADERS if h in headers}}

    async def get(self, request):
        stamped = list(self.entries)
        if self.others is not None:
            stamped += [e for e in await self.others() if e[0] > self.cleared]
            stamped.sort(key=lambda e: e[0])  # stable: ties keep their process's order
        return web.json_response({"requests": [e for _, e in stamped[-self.entries.maxlen:]]})

    async def clear(self, request):
        self.entries.clear()
        self.cleared = time.monotonic_ns()
        return web.json_response({})


def dump_stamped(entries):
    """The stamped entries of a worker's log, for the main process."""
    return json.dumps(list(entries)).encode()


def load_stamped(data):
    return [(stamp, entry) for stamp, entry in json.loads(data)]


def _form(body):
    """The fields of a form body, or None when it is not one (clients of
    the sync protocol send binary bodies under the form type)."""
    try:
        return dict(urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True))
    except (UnicodeDecodeError, ValueError):
        return None


def _json(body):
    try:
        return json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None


def install(app):
    """Adds the log's middleware (first, so faulted requests are logged too)
    and its admin routes."""
    log = RequestLog()
    app.middlewares.insert(0, log.middleware)
    app.router.add_route("GET", "/_admin/requests", log.get)
    app.router.add_route("DELETE", "/_admin/requests", log.clear)
    return log
