"""REST calls beyond the first clone, the request log and redirect chains."""
import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import request  # noqa: E402
from support import PASSWORD, USER, SharedServer  # noqa: E402


class RestFamilies(SharedServer, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        form = urllib.parse.urlencode({"username": USER, "password": PASSWORD}).encode()
        cls.token = json.loads(request(cls.server.url + "/api2/auth-token/", "POST", form)[1])["token"]
        cls.server.admin("POST", "users", {"email": "bob@x.org", "password": "pw"})
        cls.repo = cls.server.admin("POST", "libraries", {"owner": USER, "name": "Docs"})["repo_id"]

    def api(self, method, path, form=None, token=True):
        headers = {"Authorization": "Token " + self.token} if token else {}
        body = None
        if form is not None:
            body = urllib.parse.urlencode(form).encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        status, data, _ = request(self.server.url + "/" + path, method, body, headers)
        return status, json.loads(data) if data else None

    def test_request_log(self):
        self.server.admin("DELETE", "requests")
        self.api("POST", "api2/client-login/", {"a": "1"})
        log = self.server.admin("GET", "requests")["requests"]
        self.assertEqual(len(log), 1)
        self.assertEqual((log[0]["method"], log[0]["path"], log[0]["form"]),
                         ("POST", "/api2/client-login/", {"a": "1"}))
        self.assertEqual(log[0]["headers"]["Authorization"], "Token " + self.token)

    def test_sign_on(self):
        status, link = self.api("POST", "api2/client-sso-link/?shib_device_name=pc", token=False)
        sso = link["link"].rstrip("/").rsplit("/", 1)[1]
        self.assertEqual(self.api("GET", "api2/client-sso-link/%s/" % sso, token=False)[1],
                         {"status": "waiting"})
        self.server.admin("POST", "sso/" + sso, {"email": USER})
        status, done = self.api("GET", "api2/client-sso-link/%s/" % sso, token=False)
        self.assertEqual((done["status"], done["username"], done["apiToken"]),
                         ("success", USER, self.token))

    def test_shares(self):
        shared = "api2/repos/%s/dir/shared_items/?p=/" % self.repo
        self.assertEqual(self.api("PUT", shared, {"permission": "r", "share_type": "user",
                                                  "username": "bob@x.org"})[0], 200)
        self.assertEqual(self.api("PUT", shared, {"permission": "r", "share_type": "user",
                                                  "username": "nobody@x.org"})[0], 400)
        self.assertEqual(self.api("GET", shared)[1], [{
            "share_type": "user", "permission": "r",
            "user_info": {"name": "bob@x.org", "nickname": "bob"}}])
        self.assertEqual(self.api("DELETE", shared + "&share_type=user&username=bob@x.org")[0], 200)
        self.assertEqual(self.api("GET", shared)[1], [])

    def test_events_come_from_commits(self):
        status, events = self.api("GET", "api2/events/?repo_id=%s" % self.repo)
        self.assertEqual([e["etype"] for e in events["events"]], ["repo-create"])
        status, history = self.api("GET", "api/v2.1/repos/%s/history/" % self.repo)
        self.assertEqual(history["data"][0]["description"], "Created library")

    def test_redirect_chain(self):
        status, body, headers = request(self.server.url + "/redirect/2/?to=/api2/ping/")
        self.assertEqual((status, body), (200, b'"pong"'))


if __name__ == "__main__":
    unittest.main()
