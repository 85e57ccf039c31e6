"""Directory and file objects as they were parsed and checked on arrival,
so that the head update that follows (which walks the whole new tree) need
not read, inflate and check each of them again."""


class Received:
    # Forgotten all at once beyond this many: a head update follows its
    # objects closely, and a miss only costs a read.
    LIMIT = 200000

    def __init__(self, st):
        self.st = st
        self._objects = {}

    def add(self, repo_id, obj_id, obj, strict):
        """obj: the parsed object; strict: whether it passed the strict
        rules (a lenient server checks only its id and type)."""
        if len(self._objects) >= self.LIMIT:
            self._objects.clear()
        self._objects[(repo_id, obj_id)] = (obj, strict)

    def lookup(self, repo_id, strict):
        """A function giving the parsed object of an id when it was received
        (under the strict rules, when strict) and its file is still stored,
        else None."""
        def known(obj_id):
            hit = self._objects.get((repo_id, obj_id))
            if hit is None or (strict and not hit[1]) or not self.st.has(repo_id, "fs", obj_id):
                return None
            return hit[0]
        return known
