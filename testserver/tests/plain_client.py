"""A plain client of the sync protocol, written only from the protocol and the
object formats, independent of the server's own modules."""
import hashlib
import json
import os
import struct
import urllib.error
import urllib.request
import zlib

ZERO = "0" * 40


def _dumps(obj, sort_keys=True):
    return json.dumps(obj, sort_keys=sort_keys, separators=(", ", ": "),
                      ensure_ascii=False).encode()


def request(url, method="GET", body=None, headers=None, timeout=10):
    """(status, body bytes, headers) of one exchange; HTTP errors included."""
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as resp:
            return resp.status, resp.read(), resp.headers
    except urllib.error.HTTPError as err:
        return err.code, err.read(), err.headers


class SyncClient:
    def __init__(self, url, repo_id, token):
        self.base = "%s/drovhttp" % url
        self.repo_id = repo_id
        self.token = token

    def call(self, method, path, body=None, token=True):
        headers = {"User-Agent": "Drovik/2.9.2 (Windows NT)"}
        if token:
            headers["Drovik-Repo-Token"] = self.token
            headers["Authorization"] = "Token " + self.token
        url = "%s/repo/%s/%s" % (self.base, self.repo_id, path) if path[0] != "/" \
            else self.base + path
        status, data, _ = request(url, method, body, headers)
        return status, data

    def ok(self, method, path, body=None, token=True):
        status, data = self.call(method, path, body, token)
        if status != 200:
            raise AssertionError("%s %s: %d %r" % (method, path, status, data[:200]))
        return data

    # ---- download --------------------------------------------------------

    def head(self):
        return json.loads(self.ok("GET", "commit/HEAD"))["head_commit_id"]

    def commit(self, commit_id):
        return json.loads(self.ok("GET", "commit/" + commit_id))

    def fetch_objects(self, server_head, client_head=None):
        query = "fs-id-list/?server-head=" + server_head
        if client_head:
            query += "&client-head=" + client_head
        ids = json.loads(self.ok("GET", query))
        objs = {}
        for start in range(0, len(ids), 100):
            data = self.ok("POST", "pack-fs/", json.dumps(ids[start:start + 100]).encode())
            offset = 0
            while offset < len(data):
                obj_id = data[offset:offset + 40].decode()
                (size,) = struct.unpack(">I", data[offset + 40:offset + 44])
                text = zlib.decompress(data[offset + 44:offset + 44 + size])
                assert hashlib.sha1(text).hexdigest() == obj_id
                objs[obj_id] = json.loads(text)
                offset += 44 + size
        return ids, objs

    def download(self, dest):
        """Rebuild the head's tree under dest."""
        assert json.loads(self.ok("GET", "/protocol-version", token=False))["version"] >= 1
        root = self.commit(self.head())["root_id"]
        _, objs = self.fetch_objects(self.head())
        self._write_dir(objs, root, dest)

    def _write_dir(self, objs, dir_id, dest):
        os.makedirs(dest, exist_ok=True)
        for e in objs[dir_id]["dirents"] if dir_id != ZERO else []:
            path = os.path.join(dest, e["name"])
            if e["mode"] & 0o170000 == 0o040000:
                self._write_dir(objs, e["id"], path)
                continue
            with open(path, "wb") as f:
                for block in objs[e["id"]]["block_ids"] if e["id"] != ZERO else []:
                    f.write(self.ok("GET", "block/" + block))

    # ---- upload ----------------------------------------------------------

    def upload(self, files, parent, ctime, modifier="me@x.org", description="changes"):
        """Commit `files` (path -> bytes) as a whole tree on `parent` and move
        the server head; returns (commit id, status of the head update)."""
        fs, blocks = {}, {}
        root = self._build(_tree(files), fs, blocks, modifier, ctime)
        needed = json.loads(self.ok("POST", "check-blocks/", json.dumps(list(blocks)).encode()))
        for block_id in needed:
            self.ok("PUT", "block/" + block_id, blocks[block_id])
        commit = {"commit_id": None, "root_id": root, "repo_id": self.repo_id,
                  "creator_name": modifier, "creator": "c" * 40,
                  "description": description, "ctime": ctime, "parent_id": parent,
                  "second_parent_id": None, "repo_name": "x", "repo_desc": "",
                  "repo_category": None, "version": 1}
        commit_id = commit_hash(root, "c" * 40, modifier, description, ctime)
        commit["commit_id"] = commit_id
        self.ok("PUT", "commit/" + commit_id, _dumps(commit, sort_keys=False))
        needed = json.loads(self.ok("POST", "check-fs/", json.dumps(list(fs)).encode()))
        package = b"".join(i.encode() + struct.pack(">I", len(fs[i])) + fs[i] for i in needed)
        if package:
            self.ok("POST", "recv-fs/", package)
        status, _ = self.call("PUT", "commit/HEAD/?head=" + commit_id, b"")
        return commit_id, status

    def _build(self, tree, fs, blocks, modifier, ctime):
        entries = []
        for name, value in tree.items():
            if isinstance(value, dict):
                entries.append({"id": self._build(value, fs, blocks, modifier, ctime),
                                "mode": 0o040000, "mtime": ctime, "name": name})
                continue
            block_id = hashlib.sha1(value).hexdigest()
            blocks[block_id] = value
            file_id = _store(fs, {"block_ids": [block_id], "size": len(value),
                                  "type": 1, "version": 1})
            entries.append({"id": file_id, "mode": 0o100644, "modifier": modifier,
                            "mtime": ctime, "name": name, "size": len(value)})
        if not entries:
            return ZERO
        entries.sort(key=lambda e: e["name"].encode(), reverse=True)
        return _store(fs, {"dirents": entries, "type": 3, "version": 1})


def _store(fs, obj):
    text = _dumps(obj)
    obj_id = hashlib.sha1(text).hexdigest()
    fs[obj_id] = zlib.compress(text)
    return obj_id


def _tree(files):
    tree = {}
    for path, data in files.items():
        node = tree
        parts = path.split("/")
        for part in parts[:-1]:
            node = node.setdefault(part, {})
        node[parts[-1]] = data
    return tree


def commit_hash(root, creator, name, description, ctime):
    data = root.encode() + b"\0" + creator.encode() + b"\0" + name.encode() + b"\0"
    data += description.encode() + b"\0" + struct.pack(">q", ctime)
    return hashlib.sha1(data).hexdigest()
