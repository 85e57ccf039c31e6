"""Remote-wipe orders and the log-collection upload."""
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

    def test_log_upload(self):
        link = self.server.admin("POST", "log-links", {})["link"]
        status, data, _ = request(link)
        address = json.loads(data)["upload_link"]
        self.assertEqual(status, 200)
        boundary = "b0undary"
        body = ("--%s\r\nContent-Disposition: form-data; name=\"parent_dir\"\r\n\r\n/\r\n"
                "--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"logs.zip\"\r\n\r\n"
                "PK-data\r\n--%s--\r\n" % (boundary, boundary, boundary)).encode()
        headers = {"Content-Type": "multipart/form-data; boundary=" + boundary}
        self.assertEqual(request(address, "POST", body, headers)[0], 200)
        # An address serves one upload; an unknown link none.
        self.assertEqual(request(address, "POST", body, headers)[0], 404)
        self.assertEqual(request(link.replace("/upload-links/", "/upload-links/00"))[0], 404)
        uploads = self.server.admin("GET", "log-uploads", None)
        self.assertEqual(uploads["files"], [{"name": "logs.zip", "size": 7, "parent_dir": "/"}])
        with open(os.path.join(uploads["folder"], "logs.zip"), "rb") as f:
            self.assertEqual(f.read(), b"PK-data")


if __name__ == "__main__":
    unittest.main()
