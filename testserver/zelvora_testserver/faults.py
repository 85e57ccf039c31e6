"""Fault injection per route: a status, a delay, a slow body or a closed
connection, switched on by tests through the admin API."""
import asyncio
import itertools
import re
import urllib.parse

from aiohttp import web


class Faults:
    def __init__(self):
        self.rules = {}
        self._ids = itertools.count(1)

    def add(self, spec):
        """spec: {"path": regex searched in the request path, "query": regex
        searched in the decoded query string (optional), "method": optional,
        "status", "body", "headers" (with a status), "location" (a redirect
        target), "delay" (s), "slow_body" (bytes/s), "truncate" (bytes cut
        from the end of the handler's body), "drop_at" (bytes: streaming
        handlers cut the connection there), "pad" (bytes of JSON white space
        sent, streamed, in front of a held reply's body, at the "slow_body"
        rate when one is given), "pad_body" (streaming handlers send that many
        zero bytes after their body, with no length given; -1: the body never
        ends), "lose": bool (answered 200 with "body" or nothing while the
        handler never runs: a server that loses what it was sent, such as a
        block it never stores), "close": bool, "skip": matching requests let
        through first,
        "times": number of requests it hits (all when absent)}."""
        re.compile(spec["path"])
        re.compile(spec.get("query") or "")
        rule_id = next(self._ids)
        self.rules[rule_id] = dict(spec)
        return rule_id

    def clear(self):
        self.rules.clear()

    def concerns(self, request):
        """Whether a rule matches the request (nothing is counted)."""
        return any(_matches(rule, request) for rule in self.rules.values())

    def _take(self, request):
        for rule_id, rule in list(self.rules.items()):
            if not _matches(rule, request):
                continue
            if rule.get("skip"):
                rule["skip"] -= 1
                continue
            if rule.get("times") is not None:
                rule["times"] -= 1
                if rule["times"] <= 0:
                    del self.rules[rule_id]
            return rule
        return None

    @web.middleware
    async def middleware(self, request, handler):
        rule = None if request.path.startswith("/_admin/") else self._take(request)
        if rule is None:
            return await handler(request)
        if rule.get("delay"):
            await asyncio.sleep(rule["delay"])
        if rule.get("close"):
            request.transport.abort()
            raise asyncio.CancelledError()
        if rule.get("lose"):
            await request.read()
            return web.Response(status=200, text=rule.get("body", ""))
        if rule.get("status"):
            headers = dict(rule.get("headers") or {})
            if rule.get("location"):
                headers["Location"] = rule["location"]
            return web.Response(status=rule["status"], text=rule.get("body", ""),
                                headers=headers or None)
        if rule.get("drop_at") is not None:
            request["drop_at"] = int(rule["drop_at"])
        if rule.get("truncate"):
            # Handlers that stream their reply cut it themselves.
            request["truncate"] = int(rule["truncate"])
        if rule.get("slow_body"):
            # Handlers that stream their reply throttle it themselves.
            request["slow_body"] = rule["slow_body"]
        if rule.get("pad_body"):
            request["pad_body"] = int(rule["pad_body"])
        response = await handler(request)
        if not _held(response):
            return response  # streamed and sent by its handler, rules applied there
        if rule.get("pad"):
            return await _padded(request, response, int(rule["pad"]), rule.get("slow_body"))
        if rule.get("slow_body"):
            return await _slow(request, response, rule["slow_body"])
        if rule.get("truncate"):
            body = response.body or b""
            return web.Response(status=response.status, content_type=response.content_type,
                                body=body[:max(0, len(body) - int(rule["truncate"]))])
        return response


def _held(response):
    """Whether a handler's reply is still held whole, not yet sent. (A
    streamed reply that has ended does not count as prepared in every
    aiohttp version, so that flag cannot tell.)"""
    return isinstance(response, web.Response) and not response.prepared


def _matches(rule, request):
    if rule.get("method") and rule["method"].upper() != request.method:
        return False
    if not re.search(rule["path"], request.path):
        return False
    return not rule.get("query") or \
        re.search(rule["query"], urllib.parse.unquote_plus(request.query_string)) is not None


async def _slow(request, response, rate):
    """Send a handler's whole reply at about `rate` bytes per second."""
    body = response.body or b""
    slow = web.StreamResponse(status=response.status, headers=response.headers)
    slow.content_length = len(body)
    await slow.prepare(request)
    step = max(1, int(rate) // 10)
    for start in range(0, len(body), step):
        await slow.write(body[start:start + step])
        await asyncio.sleep(0.1)
    await slow.write_eof()
    return slow


async def _padded(request, response, pad, rate):
    """Send `pad` bytes of white space and then a handler's whole reply; the
    padding is made as it goes, so a huge one costs the server no memory."""
    body = response.body or b""
    padded = web.StreamResponse(status=response.status, headers=response.headers)
    padded.content_length = pad + len(body)
    await padded.prepare(request)
    step = max(1, int(rate) // 10) if rate else 1 << 20
    filler = b" " * step
    left = pad
    while left > 0:
        await padded.write(filler[:min(step, left)])
        left -= step
        if rate:
            await asyncio.sleep(0.1)
    await padded.write(body)
    await padded.write_eof()
    return padded
