"""Notification service: notification tokens and the websocket that pushes
library events to subscribers."""
import asyncio
import base64
import hashlib
import hmac
import json
import secrets
import time

from aiohttp import WSCloseCode, WSMsgType, web

# The one websocket sub-protocol the daemon offers and this server accepts.
SUBPROTOCOL = "com.zelvora.notification"
JWT_LIFETIME = 3 * 24 * 3600
# Events a subscriber may have waiting before it is dropped as too slow.
QUEUE_LIMIT = 64
# Seconds a closing websocket waits for the peer's close frame.
CLOSE_WAIT = 0.5


def _b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def _unb64(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


class Subscriber:
    """One websocket: its subscriptions and the queue of events waiting to
    be written. The queue is bounded: a subscriber that stops reading is
    dropped rather than holding up the pushes to everyone else."""

    def __init__(self, ws, transport):
        self.ws = ws
        self.transport = transport
        self.repos = set()
        self.queue = asyncio.Queue(QUEUE_LIMIT)
        self.writer = asyncio.create_task(self._write())

    async def _write(self):
        try:
            while True:
                await self.ws.send_str(await self.queue.get())
        except (ConnectionError, RuntimeError):
            pass  # the socket is gone; its handler ends the subscription

    def send(self, text):
        """Queue a message; False when the queue is full."""
        try:
            self.queue.put_nowait(text)
        except asyncio.QueueFull:
            return False
        return True

    def drop(self):
        self.writer.cancel()
        if self.transport is not None:
            self.transport.abort()

    async def close(self):
        """Close with "going away"; a peer that does not answer is cut off."""
        self.writer.cancel()
        try:
            await asyncio.wait_for(self.ws.close(code=WSCloseCode.GOING_AWAY), CLOSE_WAIT)
        except (asyncio.TimeoutError, ConnectionError, RuntimeError):
            pass
        self.drop()


class Hub:
    """Issues notification tokens and keeps the subscriptions of every socket."""

    def __init__(self):
        self.secret = secrets.token_bytes(32)
        self.subscribers = set()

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
        except (ValueError, AttributeError, TypeError):
            return False
        return claims.get("repo_id") == repo_id and claims.get("exp", 0) > time.time()

    # ---- pushing --------------------------------------------------------------

    def push(self, msg_type, content):
        """Queue an event for every socket subscribed to content["repo_id"];
        returns how many took it. Never waits for a socket."""
        text = json.dumps({"type": msg_type, "content": content})
        sent = 0
        for sub in list(self.subscribers):
            if content.get("repo_id") not in sub.repos:
                continue
            if sub.send(text):
                sent += 1
            else:
                self._drop(sub)
        return sent

    def _drop(self, sub):
        self.subscribers.discard(sub)
        sub.drop()

    async def handle(self, request):
        ws = web.WebSocketResponse(protocols=(SUBPROTOCOL,), autoping=True,
                                   timeout=CLOSE_WAIT)
        await ws.prepare(request)
        sub = Subscriber(ws, request.transport)
        self.subscribers.add(sub)
        try:
            async for msg in ws:
                if msg.type == WSMsgType.TEXT:
                    self._on_message(sub, msg.data)
        finally:
            self.subscribers.discard(sub)
            sub.writer.cancel()
        return ws

    def _on_message(self, sub, text):
        try:
            msg = json.loads(text)
            repos = msg["content"]["repos"]
        except (ValueError, KeyError, TypeError):
            return
        for item in repos if isinstance(repos, list) else []:
            repo_id = item.get("id") if isinstance(item, dict) else None
            if msg.get("type") == "subscribe":
                if self.verify(item.get("jwt_token", ""), repo_id):
                    sub.repos.add(repo_id)
                elif not sub.send(json.dumps({"type": "jwt-expired",
                                              "content": {"repo_id": repo_id}})):
                    self._drop(sub)
                    return
            elif msg.get("type") == "unsubscribe":
                sub.repos.discard(repo_id)

    async def close_all(self):
        """Close every websocket, for the server's stop."""
        subs, self.subscribers = list(self.subscribers), set()
        await asyncio.gather(*(sub.close() for sub in subs))


async def ping(request):
    return web.json_response({"ret": "pong"})


def add_routes(app, hub):
    # "/ping" is the form used when the notification server is addressed
    # directly on its own port.
    app.router.add_get("/notification/ping", ping)
    app.router.add_get("/ping", ping)
    app.router.add_get("/notification", hub.handle)

    async def close_sockets(app):
        await hub.close_all()
    app.on_shutdown.append(close_sockets)
