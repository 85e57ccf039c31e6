"""Walks over stored trees and commit histories."""

from .fs_rules import TYPE_DIR, TYPE_FILE, Refused
from .objects import EMPTY_ID, is_dir_mode

def entries(st, repo_id, dir_id, known=None):
    """The entries of a stored directory; known(id), when given, gives
    objects already parsed (or None), which are then not read again."""
    obj = known(dir_id) if known else None
    if obj is None:
        obj = st.fs(repo_id, dir_id)
    if obj is None:
        raise KeyError(dir_id)
    return obj["dirents"]

def fs_ids(st, repo_id, root_id, known=frozenset()):
    """Ids of every stored object below root, in walk order; directories
    whose id is in `known` are not entered."""
    out, seen, stack = [], set(known), [root_id]
    while stack:
        dir_id = stack.pop()
        if dir_id == EMPTY_ID or dir_id in seen:
            continue
        seen.add(dir_id)
        out.append(dir_id)
        for e in entries(st, repo_id, dir_id):
            if is_dir_mode(e["mode"]):
                stack.append(e["id"])
            elif e["id"] != EMPTY_ID and e["id"] not in seen:
                seen.add(e["id"])
                out.append(e["id"])
    return out

def first_missing(st, repo_id, root_id, check=None, known=None):
    """The first fs object or block below root that is not stored, or None.
    check(id, object), when given, is called on every object on the way and
    may raise to refuse it; known(id), when given, gives objects already
    parsed and checked (or None), which are then not read again."""
    def load(obj_id, kind, name):
        obj = known(obj_id) if known else None
        fresh = obj is None
        if fresh:
            obj = st.fs(repo_id, obj_id)
            if obj is None:
                return None
        if obj.get("type") != kind:
            raise Refused("object %s is not a %s" % (obj_id, name))
        if check and fresh:
            check(obj_id, obj)
        return obj

    stack, seen = [root_id], set()
    while stack:
        dir_id = stack.pop()
        if dir_id in seen or dir_id == EMPTY_ID:
            continue
        seen.add(dir_id)
        obj = load(dir_id, TYPE_DIR, "directory")
        if obj is None:
            return dir_id
        for e in obj["dirents"]:
            if is_dir_mode(e["mode"]):
                stack.append(e["id"])
            elif e["id"] != EMPTY_ID and e["id"] not in seen:
                seen.add(e["id"])
                f = load(e["id"], TYPE_FILE, "file")
                if f is None:
                    return e["id"]
                for block in f["block_ids"]:
                    if not st.has(repo_id, "blocks", block):
                        return block
    return None

def files(st, repo_id, root_id, prefix="", known=None):
    """Map path -> entry of every file and empty directory below root."""
    out = {}
    for e in entries(st, repo_id, root_id, known):
        path = prefix + e["name"]
        if _expands(e):
            out.update(files(st, repo_id, e["id"], path + "/", known))
        else:
            out[path] = e
    return out

def _expands(e):
    """Whether files() lists what is below the entry instead of the entry."""
    return e is not None and is_dir_mode(e["mode"]) and e["id"] != EMPTY_ID

def changed_paths(st, repo_id, old_root, new_root, known=None):
    """Sorted paths of the files and empty directories whose id or mode
    differ between two trees. A folder with the same id in both is not
    entered: nothing below it differs."""
    out = []
    _changed(st, repo_id, old_root, new_root, "", known, out)
    return sorted(out)

def _changed(st, repo_id, old_id, new_id, prefix, known, out):
    if old_id == new_id:
        return
    old = {e["name"]: e for e in entries(st, repo_id, old_id, known)}
    new = {e["name"]: e for e in entries(st, repo_id, new_id, known)}
    for name in old.keys() | new.keys():
        o, n = old.get(name), new.get(name)
        if _expands(o) and _expands(n):
            _changed(st, repo_id, o["id"], n["id"], prefix + name + "/", known, out)
            continue
        below_old = _below(st, repo_id, o, prefix + name, known)
        below_new = _below(st, repo_id, n, prefix + name, known)
        out.extend(p for p in below_old.keys() | below_new.keys()
                   if _differ(below_old.get(p), below_new.get(p)))

def _below(st, repo_id, e, path, known):
    """What files() lists for one entry at path."""
    if e is None:
        return {}
    if _expands(e):
        return files(st, repo_id, e["id"], path + "/", known)
    return {path: e}

def _differ(a, b):
    a, b = a or {}, b or {}
    return a.get("id") != b.get("id") or a.get("mode") != b.get("mode")

def count_files(st, repo_id, root_id):
    return sum(not is_dir_mode(e["mode"]) for e in files(st, repo_id, root_id).values())

def tree_size(st, repo_id, root_id):
    return sum(e.get("size", 0) for e in files(st, repo_id, root_id).values())

def _history(st, repo_id, commit_id):
    """The ids of a commit and its stored ancestors, each once, as read."""
    seen, stack = set(), [commit_id]
    while stack:
        cid = stack.pop()
        if cid is None or cid in seen:
            continue
        c = st.commit(repo_id, cid)
        if c is None:
            continue
        seen.add(cid)
        yield cid
        stack += [c.get("parent_id"), c.get("second_parent_id")]

def ancestors(st, repo_id, commit_id):
    return set(_history(st, repo_id, commit_id))

def is_ancestor(st, repo_id, ancestor, commit_id):
    """Whether ancestor is in ancestors(commit_id); the walk ends where it
    is found, so that an upload on the head reads one commit, not the whole
    history."""
    return any(cid == ancestor for cid in _history(st, repo_id, commit_id))

def merge_base(st, repo_id, a, b):
    """The newest common ancestor of two commits, or None."""
    common = ancestors(st, repo_id, a) & ancestors(st, repo_id, b)
    if not common:
        return None
    return max(common, key=lambda cid: st.commit(repo_id, cid)["ctime"])

