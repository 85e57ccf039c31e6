"""Persistent state: metadata in SQLite, objects and blocks as files."""
import itertools
import json
import os
import secrets
import sqlite3
import time
import uuid
import zlib

from . import ids, objects, passwords

_SCHEMA = """
CREATE TABLE IF NOT EXISTS users (email TEXT PRIMARY KEY, password_hash TEXT,
    api_token TEXT UNIQUE, otp TEXT, quota INTEGER DEFAULT -1);
CREATE TABLE IF NOT EXISTS trusted_devices (token TEXT PRIMARY KEY, email TEXT);
CREATE TABLE IF NOT EXISTS libraries (id TEXT PRIMARY KEY, owner TEXT,
    name TEXT, desc TEXT, head TEXT, state TEXT DEFAULT 'ok', ctime INTEGER,
    enc TEXT, perm_ts INTEGER DEFAULT 0, lock_ts INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS repo_tokens (token TEXT PRIMARY KEY,
    repo_id TEXT, email TEXT);
CREATE TABLE IF NOT EXISTS repo_perms (repo_id TEXT, email TEXT,
    permission TEXT, PRIMARY KEY (repo_id, email));
CREATE TABLE IF NOT EXISTS folder_perms (repo_id TEXT, kind TEXT,
    path TEXT, permission TEXT, PRIMARY KEY (repo_id, kind, path));
CREATE TABLE IF NOT EXISTS locks (repo_id TEXT, path TEXT, email TEXT,
    PRIMARY KEY (repo_id, path));
"""

ENC_FIELDS = ("enc_version", "magic", "random_key", "salt",
              "pwd_hash", "pwd_hash_algo", "pwd_hash_params")
KINDS = ("commits", "fs", "blocks")
_PID = os.getpid()


class Changes:
    """Counts the storage's writes (see Storage.generation)."""

    def __init__(self):
        self.value = 0

    def bump(self):
        self.value += 1


class Storage:
    def __init__(self, root, changes=None):
        """changes: the counter of writes, shared with the block workers
        when they run (shared_state.SharedState), else one of its own."""
        self.root = os.path.abspath(root)
        if not os.path.isdir(self.root):
            os.makedirs(self.root, mode=0o700)
            os.chmod(self.root, 0o700)  # makedirs' mode is masked by the umask
        db_path = os.path.join(self.root, "server.db")
        os.close(os.open(db_path, os.O_CREAT | os.O_WRONLY, 0o600))
        self.db = sqlite3.connect(db_path)
        self.db.row_factory = sqlite3.Row
        self.db.executescript(_SCHEMA)
        self._changes = changes or Changes()
        # Object folders known to exist: a tree of small files writes
        # thousands of objects into the same few hundred folders.
        self._folders = set()
        # (library id, kind) -> its checked object folder, so that the
        # path of each of thousands of objects is a concatenation.
        self._kind_folders = {}
        self._hash_clear_passwords()

    def _hash_clear_passwords(self):
        """Data folders of earlier versions kept passwords in clear."""
        columns = [r["name"] for r in self.db.execute("PRAGMA table_info(users)")]
        if "password" not in columns:
            return
        with self.db:
            if "password_hash" not in columns:
                self.db.execute("ALTER TABLE users ADD COLUMN password_hash TEXT")
            for row in self.db.execute("SELECT email, password FROM users").fetchall():
                self.db.execute("UPDATE users SET password_hash = ? WHERE email = ?",
                                (passwords.hash_password(row["password"] or ""), row["email"]))
            self.db.execute("ALTER TABLE users DROP COLUMN password")
        self.db.execute("VACUUM")  # no copy of the old column in free pages

    @property
    def generation(self):
        """Grows with every write, so that readers may cache what they read."""
        return self._changes.value

    def _one(self, sql, *args):
        return self.db.execute(sql, args).fetchone()

    def _exec(self, sql, *args):
        with self.db:
            self.db.execute(sql, args)
        self._changes.bump()

    # ---- users -------------------------------------------------------------

    def add_user(self, email, password, otp=None, quota=-1):
        token = secrets.token_hex(20)
        self._exec("REPLACE INTO users (email, password_hash, api_token, otp, quota)"
                   " VALUES (?, ?, ?, ?, ?)", email, passwords.hash_password(password),
                   token, otp, quota)
        return token

    def user(self, email):
        return self._one("SELECT * FROM users WHERE email = ?", email)

    def login(self, email, password):
        """The user when the password is right, else None."""
        user = self.user(email)
        if user is None or not passwords.verify(password or "", user["password_hash"]):
            return None
        return user

    def user_by_api_token(self, token):
        return self._one("SELECT * FROM users WHERE api_token = ?", token)

    def set_quota(self, email, quota):
        self._exec("UPDATE users SET quota = ? WHERE email = ?", quota, email)

    def add_trusted_device(self, email):
        token = secrets.token_hex(16)
        self._exec("INSERT INTO trusted_devices VALUES (?, ?)", token, email)
        return token

    def is_trusted_device(self, token, email):
        return self._one("SELECT 1 FROM trusted_devices WHERE token = ? AND email = ?",
                         token, email) is not None

    # ---- libraries ---------------------------------------------------------

    def create_library(self, owner, name, desc="", enc=None, repo_id=None):
        """enc: dict of ENC_FIELDS for an encrypted library, else None."""
        repo_id = repo_id or str(uuid.uuid4())
        now = int(time.time())
        self._exec("INSERT INTO libraries (id, owner, name, desc, head, ctime, enc)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?)", repo_id, owner, name, desc,
                   objects.EMPTY_ID, now, json.dumps(enc) if enc else None)
        first = objects.new_commit(repo_id, objects.EMPTY_ID, owner,
                                   "Created library", now,
                                   extra=self.commit_fields(repo_id))
        self.put_commit(repo_id, first["commit_id"], objects.commit_json(first))
        self.set_head(repo_id, first["commit_id"])
        return repo_id

    def library(self, repo_id):
        return self._one("SELECT * FROM libraries WHERE id = ?", repo_id)

    def libraries_of(self, email):
        return self.db.execute(
            "SELECT * FROM libraries WHERE state != 'deleted' AND (owner = ? OR id IN"
            " (SELECT repo_id FROM repo_perms WHERE email = ?)) ORDER BY ctime",
            (email, email)).fetchall()

    def enc_info(self, repo_id):
        row = self.library(repo_id)
        return json.loads(row["enc"]) if row and row["enc"] else None

    def commit_fields(self, repo_id):
        """Library fields every commit of the library carries."""
        row = self.library(repo_id)
        fields = {"repo_name": row["name"], "repo_desc": row["desc"]}
        enc = self.enc_info(repo_id)
        if enc:
            fields["encrypted"] = "true"
            for key in ENC_FIELDS:
                if enc.get(key):
                    fields["key" if key == "random_key" else key] = enc[key]
            if enc.get("pwd_hash"):
                fields.pop("magic", None)
        return fields

    def set_head(self, repo_id, commit):
        self._exec("UPDATE libraries SET head = ? WHERE id = ?", commit, repo_id)

    def set_state(self, repo_id, state):
        self._exec("UPDATE libraries SET state = ? WHERE id = ?", state, repo_id)

    # ---- access ------------------------------------------------------------

    def permission(self, repo_id, email):
        """"rw", "r" or None."""
        row = self._one("SELECT permission FROM repo_perms WHERE repo_id = ? AND email = ?",
                        repo_id, email)
        if row:
            return row["permission"]
        lib = self.library(repo_id)
        return "rw" if lib and lib["owner"] == email else None

    def set_permission(self, repo_id, email, permission):
        self._exec("REPLACE INTO repo_perms VALUES (?, ?, ?)", repo_id, email, permission)

    def repo_token(self, repo_id, email):
        row = self._one("SELECT token FROM repo_tokens WHERE repo_id = ? AND email = ?",
                        repo_id, email)
        if row:
            return row["token"]
        token = secrets.token_hex(20)
        self._exec("INSERT INTO repo_tokens VALUES (?, ?, ?)", token, repo_id, email)
        return token

    def token_owner(self, token):
        """(repo id, email) of a sync token, or None."""
        row = self._one("SELECT repo_id, email FROM repo_tokens WHERE token = ?", token)
        return (row["repo_id"], row["email"]) if row else None

    # ---- folder permissions and locks --------------------------------------

    def set_folder_perm(self, repo_id, kind, path, permission):
        if permission:
            self._exec("REPLACE INTO folder_perms VALUES (?, ?, ?, ?)",
                       repo_id, kind, path, permission)
        else:
            self._exec("DELETE FROM folder_perms WHERE repo_id = ? AND kind = ? AND path = ?",
                       repo_id, kind, path)
        self._exec("UPDATE libraries SET perm_ts = ? WHERE id = ?", _now_ts(), repo_id)

    def folder_perms(self, repo_id, kind):
        return [(r["path"], r["permission"]) for r in self.db.execute(
            "SELECT path, permission FROM folder_perms WHERE repo_id = ? AND kind = ?"
            " ORDER BY path", (repo_id, kind))]

    def set_lock(self, repo_id, path, email):
        if email:
            self._exec("REPLACE INTO locks VALUES (?, ?, ?)", repo_id, path, email)
        else:
            self._exec("DELETE FROM locks WHERE repo_id = ? AND path = ?", repo_id, path)
        self._exec("UPDATE libraries SET lock_ts = ? WHERE id = ?", _now_ts(), repo_id)

    def locks(self, repo_id):
        return {r["path"]: r["email"] for r in self.db.execute(
            "SELECT path, email FROM locks WHERE repo_id = ?", (repo_id,))}

    # ---- objects -------------------------------------------------------------

    def path(self, repo_id, kind, obj_id):
        """The file of an object. Built only from checked ids, so that no
        id can lead out of the data folder."""
        return self._folder(repo_id, kind, obj_id) + os.sep + obj_id[2:]

    def _folder(self, repo_id, kind, obj_id):
        """The folder of an object's file, named by the id's first two
        characters; the file is named by the rest."""
        folder = self._kind_folders.get((repo_id, kind))
        if folder is None:
            if kind not in KINDS:
                raise ValueError("unknown object kind %r" % kind)
            ids.library_id(repo_id)
            folder = os.path.join(self.root, "objects", repo_id, kind) + os.sep
            if len(self._kind_folders) >= 3 * 1024:
                self._kind_folders.clear()
            self._kind_folders[(repo_id, kind)] = folder
        ids.object_id(obj_id)
        return folder + obj_id[:2]

    def has(self, repo_id, kind, obj_id):
        return os.path.exists(self.path(repo_id, kind, obj_id))

    def writer(self, repo_id, kind, obj_id):
        """A temporary file that becomes the object on commit()."""
        folder = self._folder(repo_id, kind, obj_id)
        path = folder + os.sep + obj_id[2:]
        if folder not in self._folders:
            os.makedirs(folder, exist_ok=True)
            self._folders.add(folder)
        try:
            return _Writer(path)
        except FileNotFoundError:  # removed behind the server's back
            os.makedirs(folder, exist_ok=True)
            return _Writer(path)

    def put(self, repo_id, kind, obj_id, data):
        with self.writer(repo_id, kind, obj_id) as w:
            w.write(data)
            w.commit()

    def get(self, repo_id, kind, obj_id):
        try:
            with open(self.path(repo_id, kind, obj_id), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def read_small(self, repo_id, kind, obj_id, limit):
        """The object's bytes when it has at most limit of them, None when it
        is not stored, False when it is larger. Three system calls: a clone
        of small files reads thousands of blocks."""
        try:
            fd = os.open(self.path(repo_id, kind, obj_id), os.O_RDONLY | os.O_CLOEXEC)
        except FileNotFoundError:
            return None
        try:
            data = os.read(fd, limit + 1)  # a regular file reads whole up to its end
        finally:
            os.close(fd)
        return data if len(data) <= limit else False

    def size(self, repo_id, kind, obj_id):
        """Stored size of an object, or None when it is not stored."""
        try:
            return os.path.getsize(self.path(repo_id, kind, obj_id))
        except FileNotFoundError:
            return None

    def put_commit(self, repo_id, obj_id, data):
        self.put(repo_id, "commits", obj_id, data)

    def commit(self, repo_id, obj_id):
        data = self.get(repo_id, "commits", obj_id)
        return json.loads(data) if data is not None else None

    def has_fs(self, repo_id, obj_id):
        return obj_id == objects.EMPTY_ID or self.has(repo_id, "fs", obj_id)

    def fs(self, repo_id, obj_id):
        """The parsed fs object; an empty directory for the empty id."""
        if obj_id == objects.EMPTY_ID:
            return {"type": objects.TYPE_DIR, "dirents": [], "version": 1}
        data = self.get(repo_id, "fs", obj_id)
        return json.loads(zlib.decompress(data)) if data is not None else None

    def save_dir(self, repo_id, entries):
        obj_id, data = objects.make_dir(entries)
        if data is not None:
            self.put(repo_id, "fs", obj_id, data)
        return obj_id


class _Writer:
    """Writes beside the final path; the object appears whole or not at all.
    Plain file descriptors and a counter for the temporary name: a sync of
    small files writes thousands of objects, and each system call counts."""

    _serial = itertools.count()

    def __init__(self, path):
        self.path = path
        self.tmp = "%s.%d-%d.tmp" % (path, _PID, next(self._serial))
        self.fd = os.open(self.tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)

    def write(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.fd, view):]

    def commit(self):
        self._close()
        os.replace(self.tmp, self.path)

    def _close(self):
        fd, self.fd = self.fd, None
        os.close(fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.fd is not None:
            self._close()
            os.unlink(self.tmp)


def _now_ts():
    # Microseconds, so that two changes within one second still differ.
    return int(time.time() * 1000000)
