"""REST calls of a first clone: login with two factors, information, libraries."""
import hashlib
import json
import os
import sys
import unittest
import urllib.parse
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plain_client import SyncClient, request  # noqa: E402
from support import PASSWORD, USER, Server  # noqa: E402


class Rest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server("--library", "Mine")
        cls.token = cls.login(USER, PASSWORD)[1]["token"]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    @classmethod
    def login(cls, user, password, headers=None):
        form = urllib.parse.urlencode({"username": user, "password": password,
                                       "platform": "windows", "device_id": "d",
                                       "device_name": "pc", "client_version": "2.9.2",
                                       "platform_version": ""}).encode()
        status, body, hdrs = request(cls.server.url + "/api2/auth-token/", "POST", form,
                                     dict(headers or {}, **{
                                         "Content-Type": "application/x-www-form-urlencoded"}))
        return status, json.loads(body), hdrs

    def api(self, method, path, form=None):
        body = urllib.parse.urlencode(form).encode() if form is not None else None
        status, data, _ = request(self.server.url + "/" + path, method, body,
                                  {"Authorization": "Token " + self.token,
                                   "Content-Type": "application/x-www-form-urlencoded"})
        return status, json.loads(data) if data else None

    def test_login_and_two_factor_flow(self):
        self.assertEqual(self.login(USER, "wrong")[0], 400)
        self.server.admin("POST", "users", {"email": "tf@x.org", "password": "pw",
                                            "otp": "123456"})
        status, _, hdrs = self.login("tf@x.org", "pw")
        self.assertEqual((status, hdrs["X-DROVIK-OTP"]), (400, "required"))
        self.assertEqual(self.login("tf@x.org", "pw", {"X-DROVIK-OTP": "1"})[0], 400)
        status, body, hdrs = self.login("tf@x.org", "pw", {
            "X-DROVIK-OTP": "123456", "X-DROVIK-2FA-TRUST-DEVICE": "1"})
        self.assertEqual(status, 200)
        trusted = hdrs["X-DROVIK-S2FA"]
        status, again, hdrs = self.login("tf@x.org", "pw", {"X-DROVIK-S2FA": trusted})
        self.assertEqual((status, again["token"], hdrs.get("X-DROVIK-S2FA")),
                         (200, body["token"], None))

    def test_information(self):
        self.assertEqual(self.api("GET", "api2/ping/"), (200, "pong"))
        status, info = self.api("GET", "api2/server-info/")
        self.assertEqual((status, info["version"].count(".")), (200, 2))
        status, account = self.api("GET", "api2/account/info/")
        self.assertEqual((account["email"], account["usage"]), (USER, 0))
        self.assertEqual(request(self.server.url + "/api2/account/info/")[0], 401)

    def test_library_life_cycle(self):
        status, info = self.api("POST", "api2/repos/", {"name": "New", "desc": "d"})
        self.assertEqual((status, info["repo_name"], info["encrypted"]), (200, "New", 0))
        repo_id = info["repo_id"]
        status, listed = self.api("GET", "api2/repos/")
        self.assertLessEqual({"Mine", "New"}, {r["name"] for r in listed})
        status, repo = self.api("GET", "api2/repos/%s/" % repo_id)
        self.assertEqual((status, repo["permission"], repo["encrypted"], repo["type"]),
                         (200, "rw", False, "repo"))
        status, download = self.api("GET", "api2/repos/%s/download-info/" % repo_id)
        self.assertEqual(download["token"], info["token"])
        status, tokens = self.api("GET", "api2/repo-tokens/?repos=%s,%s" % (
            repo_id, uuid.uuid4()))
        self.assertEqual(tokens, {repo_id: info["token"]})
        self.assertEqual(self.api("DELETE", "api2/repos/%s/" % repo_id)[0], 200)
        self.assertEqual(self.api("GET", "api2/repos/%s/" % repo_id)[0], 404)

    def test_encrypted_library_keeps_client_key_material(self):
        repo_id = str(uuid.uuid4())
        fields = {"name": "Secret", "desc": "", "enc_version": "4", "repo_id": repo_id,
                  "magic": "", "random_key": "b" * 96, "salt": "c" * 64,
                  "pwd_hash_algo": "pbkdf2_sha256", "pwd_hash_params": "1000",
                  "pwd_hash": "d" * 64}
        status, info = self.api("POST", "api2/repos/", fields)
        self.assertEqual((status, info["repo_id"], info["encrypted"]), (200, repo_id, 1))
        for key in ("random_key", "salt", "pwd_hash", "pwd_hash_algo", "pwd_hash_params"):
            self.assertEqual(info[key], fields[key])
        self.assertEqual(info["enc_version"], 4)
        head = SyncClient(self.server.url, repo_id, info["token"])
        commit = head.commit(head.head())
        self.assertEqual((commit["encrypted"], commit["key"], commit["pwd_hash"]),
                         ("true", "b" * 96, "d" * 64))
        self.assertNotIn("magic", commit)
        self.assertEqual(self.api("POST", "api2/repos/", fields)[0], 400)  # id taken

    def test_encrypted_library_from_password(self):
        status, info = self.api("POST", "api2/repos/", {"name": "P", "passwd": "pw"})
        self.assertEqual((status, info["enc_version"], len(info["magic"]),
                          len(info["random_key"])), (200, 2, 64, 96))
        # Version 2: PBKDF2-SHA256 of library id and password, fixed 8-byte salt.
        key = hashlib.pbkdf2_hmac("sha256", (info["repo_id"] + "pw").encode(),
                                  bytes.fromhex("3e71b8f40a5d92c6"), 1000, 32)
        self.assertEqual(info["magic"], key.hex())


if __name__ == "__main__":
    unittest.main()
