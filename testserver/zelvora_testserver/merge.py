"""Three-way merge of directory trees by path, as the server does it when an
upload was based on an older head."""
import time

from . import objects
from .objects import EMPTY_ID, is_dir_mode
from .trees import entries, merge_base


def conflict_name(name, modifier, mtime):
    """The name the server's version of a file gets when both sides changed it."""
    stamp = time.strftime("%Y-%m-%d-%H-%M-%S", time.localtime(mtime))
    marker = "DVConflict %s %s" % (modifier, stamp) if modifier else "DVConflict " + stamp
    if "." in name:
        stem, ext = name.rsplit(".", 1)
        return "%s (%s).%s" % (stem, marker, ext)
    return "%s (%s)" % (name, marker)


def _fresh_name(name, taken):
    """name, or name with " (N)" before its extension when taken, as the
    client names a conflict copy whose name is in use."""
    if name not in taken:
        return name
    stem, dot, ext = name.rpartition(".") if "." in name else (name, "", "")
    for n in range(1, 1000):
        candidate = "%s (%d)%s%s" % (stem, n, dot, ext)
        if candidate not in taken:
            return candidate
    raise ValueError("no free name for %s" % name)


def _same(a, b):
    if a is None or b is None:
        return a is b
    return a["id"] == b["id"] and a["mode"] == b["mode"]


def merge_trees(st, repo_id, base_id, head_id, remote_id):
    """Merge `remote` (the upload) into `head` (the server's) over `base`.
    Stores every new directory and returns the merged root id."""
    if remote_id == base_id or remote_id == head_id:
        return head_id
    if head_id == base_id:
        return remote_id
    base = {e["name"]: e for e in entries(st, repo_id, base_id)}
    head = {e["name"]: e for e in entries(st, repo_id, head_id)}
    remote = {e["name"]: e for e in entries(st, repo_id, remote_id)}
    merged = []
    for name in sorted(set(base) | set(head) | set(remote)):
        merged += _merge_entry(st, repo_id, base.get(name), head.get(name),
                               remote.get(name))
    return st.save_dir(repo_id, _distinct_names(merged))


def _distinct_names(merged):
    """The entries with one name each: a conflict copy made here whose name
    another entry has (both sides made a copy of one file in the same
    second, say) takes a further suffix. Entries that keep their own name
    come first, so only the merge's copies are renamed."""
    copies = [e for e in merged if e.get("_conflict_copy")]
    out = [e for e in merged if not e.get("_conflict_copy")]
    taken = {e["name"] for e in out}
    for e in copies:
        e = {k: v for k, v in e.items() if k != "_conflict_copy"}
        e["name"] = _fresh_name(e["name"], taken)
        taken.add(e["name"])
        out.append(e)
    return sorted(out, key=lambda e: e["name"])


def _merge_entry(st, repo_id, b, h, r):
    if _same(h, r) or _same(b, r):
        return [h] if h else []
    if _same(b, h):
        return [r] if r else []
    # Both sides changed the entry, and differently.
    if h is None or r is None:
        return [h or r]  # a change wins over a deletion
    if is_dir_mode(h["mode"]) and is_dir_mode(r["mode"]):
        base_id = b["id"] if b and is_dir_mode(b["mode"]) else EMPTY_ID
        sub = merge_trees(st, repo_id, base_id, h["id"], r["id"])
        return [dict(r, id=sub)]
    # Keep both: the upload under its name, the server's beside it.
    kept = dict(h, name=conflict_name(h["name"], h.get("modifier"), h["mtime"]),
                _conflict_copy=True)
    return [r, kept]


def merge_commit(st, repo_id, head, remote, creator_name):
    """Build and store the merge commit of the server head and an upload."""
    base_id = _merge_base_root(st, repo_id, head["commit_id"], remote["commit_id"])
    root = merge_trees(st, repo_id, base_id, head["root_id"], remote["root_id"])
    c = objects.new_commit(repo_id, root, creator_name, "Auto merge by system",
                           int(time.time()), parent_id=head["commit_id"],
                           second_parent_id=remote["commit_id"],
                           extra=dict(st.commit_fields(repo_id), new_merge=1))
    st.put_commit(repo_id, c["commit_id"], objects.commit_json(c))
    return c


def _merge_base_root(st, repo_id, a, b):
    base = merge_base(st, repo_id, a, b)
    return st.commit(repo_id, base)["root_id"] if base else EMPTY_ID
