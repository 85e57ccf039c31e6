"""The convergence script's own checker on small, fixed rounds: the names
a file can take through both sides' moves, and what counts as lost. Each
case is a round that once made the checker report a loss that was not
one, or miss one that was."""
import os
import random
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import converge  # noqa: E402


class Side:
    def __init__(self, name):
        self.name = name


class Worktree(Side):
    def __init__(self, name, top):
        super().__init__(name)
        self.top = top

    def full(self, rel):
        return os.path.join(self.top, rel)


A, B = Side("a"), Side("b")

# Seed 13012's folder moves: b moved d-65 under d-49/d-17 while a moved
# d-49/d-17 under d-65; a then moved the file's folder out to d-139.
CROSSING_MOVES = [("d-65", "d-49/d-17/d-95"), ("d-49/d-17/d-95", "d-49/d-17/d-98"),
                  ("d-49/d-17", "d-65/d-114"), ("d-49/d-17/d-98/d-114/d-70", "d-139"),
                  ("d-49", "d-76/d-34/d-159")]


def new_run():
    return converge.Run(1, random.Random(1), lambda text: None)


class NamesOf(unittest.TestCase):
    def test_folders_moved_into_each_other(self):
        run = new_run()
        run.dir_moves = CROSSING_MOVES
        run.moved(A, "d-49/d-17/d-70/f-47.txt", "d-65/d-114/d-70/f-47.txt")
        run.moved(A, "d-49/d-17/d-98/d-114/d-70/f-47.txt", "d-139/f-47.txt")
        names = run.names_of("d-65/d-114/d-70/f-47.txt")
        self.assertIn("d-139/f-47.txt", names)
        self.assertLess(len(names), 100)

    def test_a_folder_move_after_the_file_moved_in(self):
        # Seed 9080: the file moved into d-3 here; the other side's rename
        # of d-3 came later and takes it along.
        run = new_run()
        run.moved(A, "f-1.txt", "d-3/f-1.txt")
        run.dir_moves = [("d-3", "d-8")]
        self.assertEqual(run.names_of("f-1.txt"), ["f-1.txt", "d-3/f-1.txt", "d-8/f-1.txt"])


class Lost(unittest.TestCase):
    def test_an_edit_after_crossing_moves_discards_the_version_before(self):
        run = new_run()
        old, new = b"version 1", b"version 2"
        run.wrote("d-65/d-114/d-70/f-47.txt", old)
        run.dir_moves = CROSSING_MOVES
        run.moved(A, "d-49/d-17/d-98/d-114/d-70/f-47.txt", "d-139/f-47.txt")
        run.wrote("d-139/f-47.txt", old)
        run.discarded("d-139/f-47.txt", old)
        run.wrote("d-139/f-47.txt", new, A)
        self.assertEqual(run.lost({new}), [])
        self.assertEqual(run.lost(set()), ["d-139/f-47.txt"])

    def test_an_edit_of_a_moved_conflict_copy_discards_its_version(self):
        # Seed 15245: both edited r-56.txt; a's version became a conflict
        # copy, a renamed the copy to r-84.txt, and b then overwrote r-84.txt.
        run = new_run()
        mine, theirs, last = b"a's edit", b"b's edit", b"b's edit of r-84"
        run.wrote("r-56.txt", theirs, B)
        run.wrote("r-56.txt", mine, A)
        copy = "r-56 (DVConflict me@example.org 2026-12-15-22-07-09).txt"
        run.deleted(copy)
        run.wrote("r-84.txt", mine)
        run.moved(A, copy, "r-84.txt")
        run.discarded("r-84.txt", mine)
        run.wrote("r-84.txt", last, B)
        self.assertEqual(run.lost({theirs, last}), [])

    def test_creating_a_name_the_other_sides_folder_move_brought_overwrites_it(self):
        # Seed 13012 again: a wrote d-49/d-79/shared-0.txt, b renamed d-49
        # to d-76, and a then created d-76/d-79/shared-0.txt over it.
        run = new_run()
        first, second = b"a's first", b"a's second"
        run.wrote("d-49/d-79/shared-0.txt", first, A)
        run.dir_moves = [("d-49", "d-76")]
        with tempfile.TemporaryDirectory() as top:
            side = Worktree("a", top)
            os.makedirs(side.full("d-76/d-79"))
            with open(side.full("d-76/d-79/shared-0.txt"), "wb") as f:
                f.write(first)  # where the download put a's first version
            run._apply(side, "create", None, None, "d-76/d-79", "shared-0.txt", second)
        self.assertEqual(run.lost({second}), [])

    def test_deleting_a_version_the_other_side_has_since_moved_discards_it(self):
        # Seed 8035: a wrote shared-0.txt; b received it and renamed its
        # folder d-94 to d-324; a, not yet told, deleted the folder above
        # with the file still under d-94. Only the same version goes: an
        # edit b made after its move is still lost when it is in no file.
        for edited, lost in ((None, []), (b"b's edit", ["d-280/d-324/shared-0.txt"])):
            with self.subTest(edited=edited):
                run = new_run()
                mine = b"a's version"
                run.wrote("d-280/d-94/shared-0.txt", mine, A)
                run.dir_moves = [("d-280/d-94", "d-280/d-324")]
                run.deleted("d-280/d-94/shared-0.txt")
                run.moved(B, "d-280/d-94/shared-0.txt", "d-280/d-324/shared-0.txt", (mine, "a"))
                run.wrote("d-280/d-324/shared-0.txt", mine)
                if edited:
                    run.wrote("d-280/d-324/shared-0.txt", edited, B)
                run.deleted("d-280/d-94/shared-0.txt", A, mine)
                self.assertEqual(run.lost(set()), lost)

    def test_a_version_in_no_file_is_lost(self):
        run = new_run()
        run.wrote("f-1.txt", b"mine", A)
        run.wrote("f-2.txt", b"theirs", B)
        self.assertEqual(run.lost({b"mine"}), ["f-2.txt"])


class Quiet(unittest.TestCase):
    """The wait for both sides and the server to agree."""

    def test_an_agreed_empty_tree_is_agreement(self):
        # Seed 30092 ended with every file deleted on both sides and the
        # server: the empty tree they agreed on was taken for no agreement.
        class Daemon:
            def call(self, name, repo_id):
                return {"head-cmmt-id": "h1"}

        class ServerTree:
            def files(self, head):
                return {}

        with tempfile.TemporaryDirectory() as top:
            sides = []
            for name in ("a", "b"):
                side = Worktree(name, os.path.join(top, name))
                side.worktree = side.top
                side.daemon = Daemon()
                os.makedirs(os.path.join(side.top, "d-11"))
                sides.append(side)
            saved = converge.admin, converge.QUIET_SECONDS
            converge.admin = lambda *args: {"head": "h1"}
            converge.QUIET_SECONDS = 5
            try:
                tree = converge.quiet(sides, ServerTree(), "url", "token", "repo", None)
            finally:
                converge.admin, converge.QUIET_SECONDS = saved
        self.assertEqual(tree, {})

if __name__ == "__main__":
    unittest.main()
