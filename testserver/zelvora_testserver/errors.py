"""Error replies with any status, including the protocol's own 44x."""
from aiohttp import web

from .ids import InvalidId


class HttpError(web.HTTPException):
    def __init__(self, status, text=""):
        self.status_code = status
        super().__init__(text=text)


def fail(status, text=""):
    raise HttpError(status, text)


@web.middleware
async def invalid_ids(request, handler):
    """A malformed id anywhere in a request is a bad request."""
    try:
        return await handler(request)
    except InvalidId as exc:
        raise HttpError(400, str(exc)) from None
