"""Walks over stored trees and commit histories."""

from .fs_rules import TYPE_DIR, TYPE_FILE, Refused
from .objects import EMPTY_ID, is_dir_mode

def entries(st, repo_id, dir_id):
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

def files(st, repo_id, root_id, prefix=""):
    """Map path -> entry of every file and empty directory below root."""
    out = {}
    for e in entries(st, repo_id, root_id):
        path = prefix + e["name"]
        if is_dir_mode(e["mode"]) and e["id"] != EMPTY_ID:
            out.update(files(st, repo_id, e["id"], path + "/"))
        else:
            out[path] = e
    return out

def changed_paths(st, repo_id, old_root, new_root):
    old = files(st, repo_id, old_root)
    new = files(st, repo_id, new_root)
    return sorted(p for p in set(old) | set(new)
                  if (old.get(p) or {}).get("id") != (new.get(p) or {}).get("id")
                  or (old.get(p) or {}).get("mode") != (new.get(p) or {}).get("mode"))

def count_files(st, repo_id, root_id):
    return sum(not is_dir_mode(e["mode"]) for e in files(st, repo_id, root_id).values())

def tree_size(st, repo_id, root_id):
    return sum(e.get("size", 0) for e in files(st, repo_id, root_id).values())

def ancestors(st, repo_id, commit_id):
    seen, stack = set(), [commit_id]
    while stack:
        cid = stack.pop()
        if cid is None or cid in seen:
            continue
        c = st.commit(repo_id, cid)
        if c is None:
            continue
        seen.add(cid)
        stack += [c.get("parent_id"), c.get("second_parent_id")]
    return seen

def merge_base(st, repo_id, a, b):
    """The newest common ancestor of two commits, or None."""
    common = ancestors(st, repo_id, a) & ancestors(st, repo_id, b)
    if not common:
        return None
    return max(common, key=lambda cid: st.commit(repo_id, cid)["ctime"])

