"""Put a local folder into a library as one server-side commit."""
import os
import stat
import time

from . import objects

BLOCK_SIZE = 8 * 1024 * 1024


def seed_folder(st, repo_id, folder, modifier, block_size=BLOCK_SIZE):
    """Commit the folder's files on top of the library's head; returns the
    new commit id (the head is not moved)."""
    root = _store_dir(st, repo_id, folder, modifier, block_size)
    head = st.commit(repo_id, st.library(repo_id)["head"])
    c = objects.new_commit(repo_id, root, modifier, "Added files from " +
                           os.path.basename(os.path.abspath(folder)), int(time.time()),
                           parent_id=head["commit_id"], extra=st.commit_fields(repo_id))
    st.put_commit(repo_id, c["commit_id"], objects.commit_json(c))
    return c["commit_id"]


def _store_dir(st, repo_id, path, modifier, block_size):
    entries = []
    for name in os.listdir(path):
        full = os.path.join(path, name)
        info = os.lstat(full)
        if stat.S_ISDIR(info.st_mode):
            sub = _store_dir(st, repo_id, full, modifier, block_size)
            entries.append(objects.dirent(name, sub, objects.MODE_DIR, int(info.st_mtime)))
        elif stat.S_ISREG(info.st_mode):
            file_id = _store_file(st, repo_id, full, info.st_size, block_size)
            mode = objects.MODE_EXEC if info.st_mode & 0o100 else objects.MODE_FILE
            entries.append(objects.dirent(name, file_id, mode, int(info.st_mtime),
                                          modifier, info.st_size))
    return st.save_dir(repo_id, entries)


def _store_file(st, repo_id, path, size, block_size):
    if size == 0:
        return objects.EMPTY_ID
    block_ids = []
    with open(path, "rb") as f:
        while True:
            data = f.read(block_size)
            if not data:
                break
            block_id = objects.sha1_hex(data)
            st.put(repo_id, "blocks", block_id, data)
            block_ids.append(block_id)
    file_id, stored = objects.make_file(block_ids, size)
    st.put(repo_id, "fs", file_id, stored)
    return file_id
