"""Put a local folder into a library as one server-side commit, cut into
blocks as the client cuts files, so that a client holding the same files
finds the same file ids."""
import os
import stat
import time

from . import chunker, objects


def seed_folder(st, repo_id, folder, modifier, block_size=None, desc=None, ctime=None,
                forge=None):
    """Commit the folder's files on top of the library's head; returns the
    new commit id (the head is not moved). block_size: the client's
    configured block size, None for its defaults; desc and ctime: the
    commit's description and time, when not the defaults. forge: file
    objects a broken server would give, by path in the folder: {"size": the
    size the object declares instead of the content's, "repeat": its block
    list that many times over}."""
    sizes = chunker.sizes_for(block_size)
    root = _store_dir(st, repo_id, folder, modifier, sizes, forge or {}, "")
    head = st.commit(repo_id, st.library(repo_id)["head"])
    desc = desc or "Added files from " + os.path.basename(os.path.abspath(folder))
    c = objects.new_commit(repo_id, root, modifier, desc, int(ctime or time.time()),
                           parent_id=head["commit_id"], extra=st.commit_fields(repo_id))
    st.put_commit(repo_id, c["commit_id"], objects.commit_json(c))
    return c["commit_id"]


def _store_dir(st, repo_id, path, modifier, sizes, forge, rel):
    entries = []
    for name in os.listdir(path):
        full = os.path.join(path, name)
        info = os.lstat(full)
        if stat.S_ISDIR(info.st_mode):
            sub = _store_dir(st, repo_id, full, modifier, sizes, forge, rel + name + "/")
            entries.append(objects.dirent(name, sub, objects.MODE_DIR, int(info.st_mtime)))
        elif stat.S_ISREG(info.st_mode):
            file_id, size = _store_file(st, repo_id, full, sizes, forge.get(rel + name))
            mode = objects.MODE_EXEC if info.st_mode & 0o100 else objects.MODE_FILE
            entries.append(objects.dirent(name, file_id, mode, int(info.st_mtime),
                                          modifier, size))
    return st.save_dir(repo_id, entries)


def _store_file(st, repo_id, path, sizes, forged=None):
    """(file id, size) of a stored file; an empty file is the empty id."""
    block_ids, size = [], 0
    with open(path, "rb") as f:
        for data in chunker.chunks(f, sizes):
            block_id = objects.sha1_hex(data)
            if not st.has(repo_id, "blocks", block_id):
                st.put(repo_id, "blocks", block_id, data)
            block_ids.append(block_id)
            size += len(data)
    if forged:
        block_ids = block_ids * int(forged.get("repeat", 1))
        size = int(forged.get("size", size))
    if size == 0 and not block_ids:
        return objects.EMPTY_ID, 0
    file_id, stored = objects.make_file(block_ids, size)
    st.put(repo_id, "fs", file_id, stored)
    return file_id, size
