"""What the REST families share: the caller's user, access to a library,
absolute links and small images."""
import json
import struct
import zlib

from aiohttp import web

_ERRORS = {400: web.HTTPBadRequest, 401: web.HTTPUnauthorized,
           403: web.HTTPForbidden, 404: web.HTTPNotFound}


def fail(status, text):
    """Ends the handler with {"error_msg": text} and the status."""
    raise _ERRORS[status](text=json.dumps({"error_msg": text}),
                          content_type="application/json")


def user_of(st, request):
    """The user row of the request's "Authorization: Token ..." header."""
    auth = request.headers.get("Authorization", "")
    user = st.user_by_api_token(auth[6:]) if auth.startswith("Token ") else None
    if user is None:
        fail(401, "Invalid token")
    return user


def library_of(st, repo_id, email, write=False):
    """The library row when the user may read it (and write, when asked)."""
    lib = st.library(repo_id)
    permission = st.permission(repo_id, email) if lib is not None else None
    if lib is None or lib["state"] == "deleted" or permission is None:
        fail(404, "Library not found.")
    if write and permission != "rw":
        fail(403, "Permission denied.")
    return lib


def origin(request):
    """scheme://host:port the client reached this server at."""
    return "%s://%s" % (request.scheme, request.host)


def png(width, height, rgb=(70, 130, 180)):
    """A PNG image of one colour."""
    width, height = max(1, min(width, 2048)), max(1, min(height, 2048))
    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw)
            + chunk(b"IEND", b""))


def png_response(size):
    return web.Response(body=png(size, size), content_type="image/png")
