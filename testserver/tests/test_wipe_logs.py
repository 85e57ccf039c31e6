"""Remote-wipe orders."""
import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import request  # noqa: E402
from support import PASSWORD, USER, SharedServer  # noqa: E402


class WipeAndLogs(SharedServer, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        form = urllib.parse.urlencode({"username": USER, "password": PASSWORD}).encode()
        cls.token = json.loads(request(cls.server.url + "/api2/auth-token/", "POST", form)[1])["token"]

    def api(self, method, path, body=None, content_type=None):
        headers = {"Authorization": "Token " + self.token}
        if content_type:
            headers["Content-Type"] = content_type
        return request(self.server.url + path, method, body, headers)

    def test_wipe_order(self):
        self.server.admin("POST", "wipe", {"email": USER})
        status, _, headers = self.api("GET", "/api2/repos/")
        self.assertEqual((status, headers.get("X-Drovik-Wiped")), (401, "true"))
        # The report of the wipe still gets through.
        form = urllib.parse.urlencode({"token": self.token}).encode()
        self.assertEqual(self.api("POST", "/api2/device-wiped/", form,
                                  "application/x-www-form-urlencoded")[0], 200)
        self.server.admin("POST", "wipe", {"email": USER, "value": None})
        status, _, headers = self.api("GET", "/api2/repos/")
        self.assertEqual((status, headers.get("X-Drovik-Wiped")), (200, None))


if __name__ == "__main__":
    unittest.main()
