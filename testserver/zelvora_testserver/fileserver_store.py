"""File contents for the file server: uploads staged on disk (whole, or
chunk by chunk for resumable uploads), cut into fixed-size blocks of the
library, and files streamed back block by block. Nothing holds a whole
file in memory."""
import hashlib
import os
import secrets

from . import objects
from .objects import EMPTY_ID

BLOCK_SIZE = 8 * 1024 * 1024
READ_SIZE = 256 * 1024


class Staging:
    """Partly uploaded files, one per (library, folder, name)."""

    def __init__(self, root):
        self.root = os.path.join(root, "uploads")
        os.makedirs(self.root, exist_ok=True)

    def path(self, repo_id, folder, name):
        key = "\0".join((repo_id, folder, name)).encode("utf-8")
        return os.path.join(self.root, hashlib.sha1(key).hexdigest())

    def size(self, repo_id, folder, name):
        try:
            return os.path.getsize(self.path(repo_id, folder, name))
        except FileNotFoundError:
            return 0

    def temp_path(self):
        return os.path.join(self.root, "tmp-" + secrets.token_hex(8))


def store_file(st, repo_id, local_path):
    """Cuts a staged file into blocks of the library; returns (file id,
    size). Runs in a worker thread."""
    block_ids, size = [], 0
    with open(local_path, "rb") as f:
        while True:
            data = f.read(BLOCK_SIZE)
            if not data:
                break
            block_id = objects.sha1_hex(data)
            if not st.has(repo_id, "blocks", block_id):
                st.put(repo_id, "blocks", block_id, data)
            block_ids.append(block_id)
            size += len(data)
    if size == 0:
        return EMPTY_ID, 0
    file_id, stored = objects.make_file(block_ids, size)
    if not st.has(repo_id, "fs", file_id):
        st.put(repo_id, "fs", file_id, stored)
    return file_id, size


def file_size(st, repo_id, file_id):
    if file_id == EMPTY_ID:
        return 0
    return st.fs(repo_id, file_id)["size"]


def read_pieces(st, repo_id, file_id):
    """The file's bytes, READ_SIZE at a time."""
    if file_id == EMPTY_ID:
        return
    for block in st.fs(repo_id, file_id)["block_ids"]:
        with open(st.path(repo_id, "blocks", block), "rb") as f:
            while True:
                data = f.read(READ_SIZE)
                if not data:
                    break
                yield data
