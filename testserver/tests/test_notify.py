"""The notification websocket: tokens, subscriptions and pushed events."""
import asyncio
import json
import os
import sys
import unittest

import aiohttp

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from support import USER, SharedServer, raw_websocket, ws_text_frame  # noqa: E402
from zelvora_testserver.notify import SUBPROTOCOL  # noqa: E402


class Notifications(SharedServer, unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.session = aiohttp.ClientSession()
        self.info, self.client = self.server.new_library()
        self.repo_id = self.info["repo_id"]

    async def asyncTearDown(self):
        await self.session.close()

    async def connect_and_subscribe(self, jwt):
        ws = await self.session.ws_connect(self.server.url + "/notification",
                                           protocols=(SUBPROTOCOL,))
        self.assertEqual(ws.protocol, SUBPROTOCOL)
        await ws.send_str(json.dumps({"type": "subscribe", "content": {
            "repos": [{"id": self.repo_id, "jwt_token": jwt}]}}))
        return ws

    async def next_event(self, ws):
        msg = await asyncio.wait_for(ws.receive(), 5)
        return json.loads(msg.data)

    def jwt(self):
        return json.loads(self.client.ok("GET", "jwt-token"))["jwt_token"]

    async def test_ping(self):
        for path in ("/notification/ping", "/ping"):  # through the server, direct
            async with self.session.get(self.server.url + path) as resp:
                self.assertEqual(resp.status, 200)
        ws = await self.session.ws_connect(self.server.url + "/notification",
                                           protocols=(SUBPROTOCOL,), autoping=False)
        await ws.ping(b"hi")
        self.assertEqual((await asyncio.wait_for(ws.receive(), 5)).type,
                         aiohttp.WSMsgType.PONG)
        await ws.close()

    async def test_head_move_lock_and_perm_are_pushed(self):
        ws = await self.connect_and_subscribe(self.jwt())
        await asyncio.sleep(0.1)
        commit, _ = await asyncio.to_thread(self.client.upload, {"a": b"1"},
                                            self.client.head(), 5)
        self.assertEqual(await self.next_event(ws), {
            "type": "repo-update", "content": {"repo_id": self.repo_id, "commit_id": commit}})
        await asyncio.to_thread(self.client.ok, "PUT", "lock-file?p=a", b"")
        event = await self.next_event(ws)
        self.assertEqual((event["type"], event["content"]["change_event"],
                          event["content"]["lock_user"]),
                         ("file-lock-changed", "locked", USER))
        await asyncio.to_thread(self.server.admin, "POST", "libraries/%s/folder-perm"
                                % self.repo_id, {"path": "docs/", "permission": "r"})
        event = await self.next_event(ws)
        self.assertEqual(event["content"], {"repo_id": self.repo_id, "path": "/docs",
                                            "type": "user", "change_event": "add",
                                            "perm": "r"})
        sent = await asyncio.to_thread(self.server.admin, "POST", "notify", {
            "type": "jwt-expired", "content": {"repo_id": self.repo_id}})
        self.assertEqual(sent["sent"], 1)
        self.assertEqual((await self.next_event(ws))["type"], "jwt-expired")
        await ws.close()

    async def test_bad_token_is_not_subscribed_and_unsubscribe_stops_events(self):
        ws = await self.connect_and_subscribe(self.jwt()[:-2] + "xx")
        self.assertEqual(await self.next_event(ws), {
            "type": "jwt-expired", "content": {"repo_id": self.repo_id}})
        good = await self.connect_and_subscribe(self.jwt())
        await good.send_str(json.dumps({"type": "unsubscribe", "content": {
            "repos": [{"id": self.repo_id}]}}))
        await asyncio.sleep(0.1)
        sent = await asyncio.to_thread(self.server.admin, "POST", "notify", {
            "type": "repo-update", "content": {"repo_id": self.repo_id, "commit_id": "x"}})
        self.assertEqual(sent["sent"], 0)
        await ws.close()
        await good.close()

    async def test_a_subscriber_that_stops_reading_is_dropped(self):
        jwt = self.jwt()
        slow = raw_websocket(self.server.url, rcvbuf=4096)
        slow.sendall(ws_text_frame(json.dumps({"type": "subscribe", "content": {
            "repos": [{"id": self.repo_id, "jwt_token": jwt}]}})))
        fast = await self.connect_and_subscribe(jwt)

        def push(mark, pad=""):
            return self.server.admin("POST", "notify", {"type": "repo-update", "content": {
                "repo_id": self.repo_id, "commit_id": mark, "pad": pad}})["sent"]
        while await asyncio.to_thread(push, "probe") != 2:  # until both subscribed
            pass
        reader = asyncio.ensure_future(self.marks_until(fast, "end"))
        # Every push returns at once; once the slow socket's buffers and
        # queue are full it is dropped and pushes reach only the reader.
        pushed = []
        while len(pushed) < 2000:
            pushed.append(str(len(pushed)))
            if await asyncio.to_thread(push, pushed[-1], "x" * 65536) == 1:
                break
        self.assertLess(len(pushed), 2000)
        await asyncio.to_thread(push, "end")
        self.assertEqual(await asyncio.wait_for(reader, 20), pushed)
        slow.settimeout(5)
        try:
            while slow.recv(65536):
                pass
        except ConnectionResetError:
            pass
        slow.close()
        await fast.close()

    async def marks_until(self, ws, last):
        """The commit ids of the events on ws up to the one named last,
        probes left out."""
        marks = []
        while not marks or marks[-1] != last:
            mark = (await self.next_event(ws))["content"]["commit_id"]
            if mark != "probe":
                marks.append(mark)
        return marks[:-1]


if __name__ == "__main__":
    unittest.main()
