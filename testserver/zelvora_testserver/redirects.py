"""Redirect chains for client tests: /redirect/{hops}/?to=TARGET answers
302 with a relative Location one hop shorter, and at 0 hops the Location
TARGET (relative or absolute). Any method."""
import urllib.parse

from aiohttp import web


async def redirect(request):
    hops = int(request.match_info["hops"])
    target = request.query.get("to", "/api2/ping/")
    if hops > 0:
        location = "../%d/?%s" % (hops - 1, urllib.parse.urlencode({"to": target}))
    else:
        location = target
    return web.Response(status=302, headers={"Location": location})


def add_routes(app):
    app.router.add_route("*", "/redirect/{hops:[0-9]+}/", redirect)
