"""The maker's log-collection server: an upload link (made through the admin
API) hands out one-time upload addresses, and a multipart POST of a file to
such an address stores it under "log-uploads" in the data folder, where
tests read what a client sent."""
import os
import secrets

from aiohttp import web

from .rest_common import fail, origin


class LogCollection:
    def __init__(self, st):
        self.folder = os.path.join(st.root, "log-uploads")
        self.links = set()     # upload-link tokens
        self.addresses = {}    # upload address id -> link token
        self.received = []     # {"name", "size", "parent_dir"}

    async def admin_link(self, request):
        token = secrets.token_hex(10)
        self.links.add(token)
        return web.json_response({"token": token,
                                  "link": "%s/api/v2.1/upload-links/%s/upload/" % (origin(request), token)})

    async def upload_address(self, request):
        token = request.match_info["token"]
        if token not in self.links:
            fail(404, "Link not found.")
        uid = secrets.token_hex(8)
        self.addresses[uid] = token
        return web.json_response({"upload_link": "%s/upload-api/%s" % (origin(request), uid)})

    async def upload(self, request):
        if self.addresses.pop(request.match_info["uid"], None) is None:
            fail(404, "Upload address not found.")
        reader = await request.multipart()
        parent_dir, name, size = None, None, 0
        async for part in reader:
            if part.name == "parent_dir":
                parent_dir = (await part.read()).decode("utf-8")
            elif part.name == "file":
                name = os.path.basename(part.filename or "")
                if not name or name in (".", ".."):
                    fail(400, "Invalid file name.")
                os.makedirs(self.folder, mode=0o700, exist_ok=True)
                with open(os.path.join(self.folder, name), "wb") as out:
                    while True:
                        chunk = await part.read_chunk()
                        if not chunk:
                            break
                        size += len(chunk)
                        out.write(chunk)
        if name is None:
            fail(400, "No file.")
        self.received.append({"name": name, "size": size, "parent_dir": parent_dir})
        return web.json_response({"success": True})

    async def admin_uploads(self, request):
        return web.json_response({"folder": self.folder, "files": self.received})


def install(app, st):
    logs = LogCollection(st)
    add = app.router.add_route
    add("POST", "/_admin/log-links", logs.admin_link)
    add("GET", "/_admin/log-uploads", logs.admin_uploads)
    add("GET", "/api/v2.1/upload-links/{token:[0-9a-f]+}/upload/", logs.upload_address)
    # Log addresses are 16 hex digits; the file server's upload tokens on the
    # same path are 32, and go to the file server.
    add("POST", "/upload-api/{uid:[0-9a-f]{16}}", logs.upload)
    return logs
