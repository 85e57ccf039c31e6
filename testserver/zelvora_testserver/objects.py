"""Byte formats of commits, directory and file objects, and object packages.

Everything here must match the client bit for bit: object ids are hashes of
these exact bytes.
"""
import hashlib
import json
import struct
import zlib

from . import fs_rules, jsontext
from .fs_rules import TYPE_DIR, TYPE_FILE  # noqa: F401  (re-exported)
from .ids import is_object_id, is_uuid

EMPTY_ID = "0" * 40
MODE_DIR = 0o040000
MODE_FILE = 0o100644
MODE_EXEC = 0o100755


def sha1_hex(data):
    return hashlib.sha1(data).hexdigest()


def is_dir_mode(mode):
    return mode & 0o170000 == MODE_DIR


def _dumps(obj, sort_keys):
    return jsontext.dumps(obj, sort_keys=sort_keys)


# ---- fs objects (format version 1) ---------------------------------------

def dirent(name, obj_id, mode, mtime, modifier="", size=0):
    entry = {"id": obj_id, "mode": mode, "mtime": mtime, "name": name}
    if not is_dir_mode(mode):
        entry["modifier"] = modifier
        entry["size"] = size
    return entry


def sort_entries(entries):
    """Descending byte order of names, the order every directory keeps."""
    return sorted(entries, key=lambda e: e["name"].encode("utf-8"), reverse=True)


def dir_text(entries, version=1):
    return _dumps({"dirents": sort_entries(entries), "type": TYPE_DIR,
                   "version": version}, sort_keys=True)


def file_text(block_ids, size, version=1):
    return _dumps({"block_ids": list(block_ids), "size": size,
                   "type": TYPE_FILE, "version": version}, sort_keys=True)


def make_dir(entries, version=1):
    """(id, stored bytes) of a directory; an empty one is never stored."""
    if not entries:
        return EMPTY_ID, None
    text = dir_text(entries, version)
    return sha1_hex(text), zlib.compress(text)


def make_file(block_ids, size, version=1):
    text = file_text(block_ids, size, version)
    return sha1_hex(text), zlib.compress(text)


# An fs object inflates to at most this: a small record can inflate to
# gigabytes, and a folder of a hundred thousand entries stays far below.
MAX_INFLATED_FS = 64 * 1024 * 1024


def inflate_capped(obj_id, stored, cap=MAX_INFLATED_FS):
    """The inflated bytes of a stored object; ValueError past cap bytes."""
    d = zlib.decompressobj()
    try:
        text = d.decompress(stored, cap)
    except zlib.error as exc:
        raise ValueError("object %s does not inflate" % obj_id) from exc
    if d.unconsumed_tail or not d.eof:
        raise ValueError("object %s inflates past %d bytes or is cut short" % (obj_id, cap))
    return text


def parse_fs(obj_id, stored, strict=True):
    """Inflate and check an uploaded fs object; ValueError when it is not
    what its id says or, when strict, not what the client's reader takes."""
    text = inflate_capped(obj_id, stored)
    if sha1_hex(text) != obj_id:
        raise ValueError("object %s does not match its id" % obj_id)
    try:
        obj = json.loads(text)
    except ValueError as exc:
        raise ValueError("object %s is not JSON" % obj_id) from exc
    if not isinstance(obj, dict) or obj.get("type") not in (TYPE_FILE, TYPE_DIR):
        raise ValueError("object %s has no valid type" % obj_id)
    if strict:
        fs_rules.check(obj_id, obj)
    return obj


# ---- commits ---------------------------------------------------------------

def commit_id(root_id, creator, creator_name, description, ctime):
    data = root_id.encode() + b"\0" + creator.encode() + b"\0"
    if creator_name is not None:
        data += creator_name.encode("utf-8") + b"\0"
    data += description.encode("utf-8") + b"\0"
    data += struct.pack(">q", ctime)
    return sha1_hex(data)


_ENC_KEYS = ("enc_version", "magic", "key", "salt",
             "pwd_hash", "pwd_hash_algo", "pwd_hash_params")


def commit_json(c):
    """Serialise a commit dict in the writer's key order."""
    out = {"commit_id": c["commit_id"], "root_id": c["root_id"],
           "repo_id": c["repo_id"]}
    if c.get("creator_name") is not None:
        out["creator_name"] = c["creator_name"]
    out["creator"] = c["creator"]
    out["description"] = c.get("description", "")
    out["ctime"] = c["ctime"]
    out["parent_id"] = c.get("parent_id")
    out["second_parent_id"] = c.get("second_parent_id")
    for key in ("repo_name", "repo_desc"):
        if c.get(key) is not None:
            out[key] = c[key]
    out["repo_category"] = c.get("repo_category")
    for key in ("device_name", "client_version"):
        if c.get(key) is not None:
            out[key] = c[key]
    if c.get("encrypted") == "true":
        out["encrypted"] = "true"
        for key in _ENC_KEYS:
            if c.get(key) is not None:
                out[key] = c[key]
    for key in ("no_local_history",):
        if c.get(key):
            out[key] = 1
    if c.get("version"):
        out["version"] = c["version"]
    for key in ("conflict", "new_merge", "repaired"):
        if c.get(key):
            out[key] = 1
    return _dumps(out, sort_keys=False)


def new_commit(repo_id, root_id, creator_name, description, ctime,
               parent_id=None, second_parent_id=None, extra=None):
    """A server-made commit dict with its id computed by the commit id rule."""
    creator = EMPTY_ID
    c = {"root_id": root_id, "repo_id": repo_id, "creator_name": creator_name,
         "creator": creator, "description": description, "ctime": ctime,
         "parent_id": parent_id, "second_parent_id": second_parent_id,
         "version": 1}
    c.update(extra or {})
    c["commit_id"] = commit_id(root_id, creator, creator_name, description, ctime)
    return c


def parse_commit(obj_id, data):
    """Check an uploaded commit: JSON, the fields the client requires, and
    the id rule. Returns the dict; ValueError otherwise."""
    try:
        c = json.loads(data)
    except (ValueError, UnicodeDecodeError) as exc:
        raise ValueError("commit %s is not JSON" % obj_id) from exc
    if not isinstance(c, dict):
        raise ValueError("commit %s is not an object" % obj_id)
    if not is_uuid(c.get("repo_id")):
        raise ValueError("commit %s has no valid library id" % obj_id)
    creator = c.get("creator")
    if not is_object_id(c.get("root_id")) or not isinstance(creator, str) \
            or len(creator) != 40 or not isinstance(c.get("ctime"), int):
        raise ValueError("commit %s lacks required fields" % obj_id)
    for key in ("parent_id", "second_parent_id"):
        if c.get(key) is not None and not is_object_id(c[key]):
            raise ValueError("commit %s has a bad %s" % (obj_id, key))
    name = c.get("creator_name")
    expected = commit_id(c["root_id"], creator, name if isinstance(name, str) else None,
                         c.get("description") or "", c["ctime"])
    if expected != obj_id:
        raise ValueError("commit %s does not match its id" % obj_id)
    return c


# ---- object packages -------------------------------------------------------

def pack(records):
    """records: iterable of (id, stored bytes)."""
    out = bytearray()
    for obj_id, data in records:
        out += obj_id.encode() + struct.pack(">I", len(data)) + data
    return bytes(out)


def unpack(data):
    records, offset = [], 0
    while offset < len(data):
        if offset + 44 > len(data):
            raise ValueError("incomplete package header")
        obj_id = data[offset:offset + 40].decode("ascii", "replace")
        (size,) = struct.unpack(">I", data[offset + 40:offset + 44])
        if offset + 44 + size > len(data):
            raise ValueError("incomplete package record")
        records.append((obj_id, data[offset + 44:offset + 44 + size]))
        offset += 44 + size
    return records
