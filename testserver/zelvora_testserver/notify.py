"""Notification service: notification tokens and the websocket that pushes
library events to subscribers."""
import base64
import hashlib
import hmac
import json
import secrets
import time

from aiohttp import WSMsgType, web

# The one websocket sub-protocol the daemon offers and this server accepts.
SUBPROTOCOL = "com.zelvora.notification"
JWT_LIFETIME = 3 * 24 * 3600


def _b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def _unb64(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


class Hub:
    """Issues notification tokens and keeps the subscriptions of every socket."""

    def __init__(self):
        self.secret = secrets.token_bytes(32)
        self.sockets = {}  # websocket -> set of library ids

    # ---- tokens (HS256 JWT) -------------------------------------------------

    def issue(self, repo_id, email, lifetime=JWT_LIFETIME):
        header = _b64(b'{"alg":"HS256","typ":"JWT"}')
        payload = _b64(json.dumps({"repo_id": repo_id, "username": email,
                                   "exp": int(time.time()) + lifetime}).encode())
        return "%s.%s.%s" % (header, payload, self._sign(header, payload))

    def _sign(self, header, payload):
        mac = hmac.new(self.secret, ("%s.%s" % (header, payload)).encode(), hashlib.sha256)
        return _b64(mac.digest())

    def verify(self, token, repo_id):
        try:
            header, payload, sig = token.split(".")
            if not hmac.compare_digest(sig, self._sign(header, payload)):
                return False
            claims = json.loads(_unb64(payload))
        except (ValueError, AttributeError):
            return False
        return claims.get("repo_id") == repo_id and claims.get("exp", 0) > time.time()

    # ---- pushing --------------------------------------------------------------

    async def push(self, msg_type, content):
        """Send an event to every socket subscribed to content["repo_id"]."""
        text = json.dumps({"type": msg_type, "content": content})
        sent = 0
        for ws, repos in list(self.sockets.items()):
            if content.get("repo_id") in repos and not ws.closed:
                await ws.send_str(text)
                sent += 1
        return sent

    async def handle(self, request):
        ws = web.WebSocketResponse(protocols=(SUBPROTOCOL,), autoping=True)
        await ws.prepare(request)
        self.sockets[ws] = set()
        try:
            async for msg in ws:
                if msg.type == WSMsgType.TEXT:
                    await self._on_message(ws, msg.data)
        finally:
            self.sockets.pop(ws, None)
        return ws

    async def _on_message(self, ws, text):
        try:
            msg = json.loads(text)
            repos = msg["content"]["repos"]
        except (ValueError, KeyError, TypeError):
            return
        for item in repos if isinstance(repos, list) else []:
            repo_id = item.get("id") if isinstance(item, dict) else None
            if msg.get("type") == "subscribe":
                if self.verify(item.get("jwt_token", ""), repo_id):
                    self.sockets[ws].add(repo_id)
                else:
                    await ws.send_str(json.dumps({"type": "jwt-expired",
                                                  "content": {"repo_id": repo_id}}))
            elif msg.get("type") == "unsubscribe":
                self.sockets[ws].discard(repo_id)


async def ping(request):
    return web.json_response({"ret": "pong"})


def add_routes(app, hub):
    app.router.add_get("/notification/ping", ping)
    app.router.add_get("/notification", hub.handle)
