"""How strict the server is, and the refusals tests switch on per library.

Strict (the default) answers what the client is specified to send and
nothing else; --lenient keeps the forgiving behaviour of earlier versions.
A head update that is not a fast-forward is refused or merged on the
server, by its own switch."""

STALE_HEAD_MODES = ("refuse", "merge")

# Refusals a library can be given through the admin API:
#   sync_file_limit     fs-id-list answers 447 when the tree has more files
#   upload_file_limit   a head update to a tree with more files gets 403
#                       "Too many files in library"
#   fs_id_list_timeout  fs-id-list answers 408
#   unsyncable_path     permission-check answers 403 with the reason
#                       "unsyncable share permission" and this path
LIBRARY_OPTIONS = {"sync_file_limit": int, "upload_file_limit": int,
                   "fs_id_list_timeout": bool, "unsyncable_path": str}


class Policy:
    def __init__(self, strict=True, stale_head=None):
        self.strict = strict
        self.stale_head = stale_head or ("refuse" if strict else "merge")
        self._library = {}

    def set(self, options):
        """Server-wide switches {"strict": bool, "stale_head": mode}."""
        if "strict" in options:
            if not isinstance(options["strict"], bool):
                raise ValueError("strict is true or false")
            self.strict = options["strict"]
        if "stale_head" in options:
            if options["stale_head"] not in STALE_HEAD_MODES:
                raise ValueError("stale_head is one of %s" % ", ".join(STALE_HEAD_MODES))
            self.stale_head = options["stale_head"]

    def describe(self):
        return {"strict": self.strict, "stale_head": self.stale_head}

    def set_library(self, repo_id, options):
        """Library options of LIBRARY_OPTIONS; null removes one."""
        current = self._library.setdefault(repo_id, {})
        for key, value in options.items():
            kind = LIBRARY_OPTIONS.get(key)
            if kind is None:
                raise ValueError("unknown option %s" % key)
            if value is None:
                current.pop(key, None)
            elif type(value) is not kind:  # noqa: E721  (bool is an int)
                raise ValueError("%s takes a %s" % (key, kind.__name__))
            else:
                current[key] = value
        return dict(current)

    def library(self, repo_id, key):
        return self._library.get(repo_id, {}).get(key)


class SharedPolicy(Policy):
    """A policy whose strictness lives in the page the block workers share
    (shared_state.py): the main process sets it, the workers read it. The
    rest matters to the main process's routes alone."""

    def __init__(self, shared, strict=None, stale_head=None):
        """strict None (a worker's): as the page says, which is left as it is."""
        self._shared = shared
        if strict is not None:
            shared.strict = strict
        super().__init__(self.strict, stale_head)

    @property
    def strict(self):
        return self._shared.strict

    @strict.setter
    def strict(self, on):
        if on != self._shared.strict:  # a worker's start writes nothing
            self._shared.strict = on
