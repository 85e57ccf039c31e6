"""Edits of a library's head tree for the file browser's calls: find, put
and remove entries along a path, copy objects between libraries, and
commit the new tree on top of the head. Every path is checked here, so no
name from a request can step outside its library."""
import time

from . import objects
from .objects import EMPTY_ID, MODE_DIR, is_dir_mode
from .rest_common import fail


def split(path):
    """The components of a library path ("/a/b" -> ["a", "b"]); 400 for
    ".", ".." or a control character."""
    if not isinstance(path, str) or not path.startswith("/"):
        fail(400, "path must start with /")
    parts = [p for p in path.split("/") if p]
    for p in parts:
        if p in (".", "..") or any(ord(c) < 32 for c in p):
            fail(400, "invalid path")
    return parts


def check_name(name):
    if not name or "/" in name or name in (".", "..") or any(ord(c) < 32 for c in name):
        fail(400, "invalid name")
    return name


def head_root(st, repo_id):
    head = st.commit(repo_id, st.library(repo_id)["head"])
    return head["root_id"]


def entries(st, repo_id, dir_id):
    return list(st.fs(repo_id, dir_id)["dirents"])


def find(st, repo_id, root_id, parts):
    """The entry at parts (a pseudo entry for the root), or None."""
    entry = {"id": root_id, "mode": MODE_DIR, "name": "", "mtime": 0}
    for name in parts:
        if not is_dir_mode(entry["mode"]):
            return None
        entry = next((e for e in entries(st, repo_id, entry["id"]) if e["name"] == name), None)
        if entry is None:
            return None
    return entry


def find_dir(st, repo_id, parts):
    entry = find(st, repo_id, head_root(st, repo_id), parts)
    if entry is None or not is_dir_mode(entry["mode"]):
        fail(404, "Folder not found.")
    return entry


def _rebuild(st, repo_id, dir_id, parts, change, create_parents):
    """New id of dir_id with change(entries) applied to the folder at parts."""
    items = entries(st, repo_id, dir_id)
    if not parts:
        return st.save_dir(repo_id, change(items))
    name = parts[0]
    child = next((e for e in items if e["name"] == name), None)
    if child is None:
        if not create_parents:
            fail(404, "Folder not found.")
        child = objects.dirent(name, EMPTY_ID, MODE_DIR, int(time.time()))
    elif not is_dir_mode(child["mode"]):
        fail(400, "%s is a file" % name)
    new_child = dict(child, id=_rebuild(st, repo_id, child["id"], parts[1:], change, create_parents))
    return st.save_dir(repo_id, [e for e in items if e["name"] != name] + [new_child])


def edit(st, repo_id, root_id, folder_parts, change, create_parents=False):
    return _rebuild(st, repo_id, root_id, folder_parts, change, create_parents)


def put(st, repo_id, root_id, folder_parts, entry, create_parents=False):
    """Adds or replaces the entry of that name in the folder."""
    return edit(st, repo_id, root_id, folder_parts,
                lambda items: [e for e in items if e["name"] != entry["name"]] + [entry],
                create_parents)


def remove(st, repo_id, root_id, folder_parts, names):
    names = set(names)

    def change(items):
        if not names & {e["name"] for e in items}:
            fail(404, "Entry not found.")
        return [e for e in items if e["name"] not in names]
    return edit(st, repo_id, root_id, folder_parts, change)


def free_name(st, repo_id, root_id, folder_parts, name):
    """name, or "name (1).ext" and so on when the folder has it already."""
    folder = find(st, repo_id, root_id, folder_parts)
    taken = {e["name"] for e in entries(st, repo_id, folder["id"])} if folder else set()
    if name not in taken:
        return name
    stem, dot, ext = name.rpartition(".")
    if not stem:
        stem, dot, ext = name, "", ""
    n = 1
    while True:
        candidate = "%s (%d)%s%s" % (stem, n, dot, ext)
        if candidate not in taken:
            return candidate
        n += 1


def commit(st, repo_id, root_id, description, email):
    """Commits the tree on top of the head; returns the new head (the old
    one when nothing changed)."""
    lib = st.library(repo_id)
    head = st.commit(repo_id, lib["head"])
    if root_id == head["root_id"]:
        return lib["head"]
    # Strictly later than the parent, so that a commit id never repeats.
    ctime = max(int(time.time()), head["ctime"] + 1)
    c = objects.new_commit(repo_id, root_id, email, description, ctime,
                           parent_id=lib["head"], extra=st.commit_fields(repo_id))
    st.put_commit(repo_id, c["commit_id"], objects.commit_json(c))
    st.set_head(repo_id, c["commit_id"])
    return c["commit_id"]


def copy_objects(st, src_repo, dst_repo, entry):
    """Makes the objects and blocks below an entry available in another
    library (objects are kept per library)."""
    if src_repo == dst_repo or entry["id"] == EMPTY_ID:
        return
    stack = [(entry["id"], is_dir_mode(entry["mode"]))]
    while stack:
        obj_id, is_dir = stack.pop()
        if obj_id == EMPTY_ID or st.has(dst_repo, "fs", obj_id):
            continue
        obj = st.fs(src_repo, obj_id)
        if is_dir:
            stack += [(e["id"], is_dir_mode(e["mode"])) for e in obj["dirents"]]
        else:
            for block in obj["block_ids"]:
                if not st.has(dst_repo, "blocks", block):
                    _copy_file(st.path(src_repo, "blocks", block), st.writer(dst_repo, "blocks", block))
        st.put(dst_repo, "fs", obj_id, st.get(src_repo, "fs", obj_id))


def _copy_file(src, writer):
    with writer as w, open(src, "rb") as f:
        while True:
            data = f.read(1 << 20)
            if not data:
                break
            w.write(data)
        w.commit()
