#!/usr/bin/python3
"""Two daemons on one library converge and lose nothing the user wrote.

Usage: converge.py DAEMON [--seeds N] [--first-seed S] [--rounds R] [--ops K]
                   [--stale-head merge|refuse] [--no-faults] [--no-kill]
                   [--jobs J] [--keep]
       converge.py DAEMON --long [--seeds N] [--first-seed S] [--refuse-every K]
                   [--jobs J]
       converge.py DAEMON --regressions FILE [--jobs J]

For every seed: a stand-in server (merging uploads based on an older head, as
the file-sync server does) with a seeded library, two daemons that clone it,
then R rounds. In a round the two sides take turns at random: file creates,
edits, renames, moves and deletes, folder creates, renames, moves and
deletes, sometimes with pauses, sometimes back to back; one request family
of the server may fail (500, aborted connection, slow reply) meanwhile, and
once per seed one daemon is killed with SIGKILL and started again. After
the round the faults are lifted and nothing is touched until both worktrees
and the server's head tree are identical and both daemons sit at the server
head. The daemons run their periodic full scan every FULL_SCAN_SECONDS, so
that a change the monitor missed is still uploaded within the wait; a seed
whose daemons needed it says so in a "note:" line. Then every version that was the last thing done to its path in the
round must still be there: under some name in the tree (its own or a
conflict copy) or in a daemon's recycle bin, where a folder deleted on the
other side goes when it still holds local work.

Everything follows from the seed: a failure prints the seed and the
command that replays its sequence of operations (timing on a loaded machine
may still differ), so a failed seed's folder (the server's data, both
daemons' worktrees and whole logs) is kept and its path printed; --keep
keeps every seed's. Exit status 0 when every seed converged.

--long is the long run: LONG_SEEDS seeds (or --seeds N) across the round
and operation counts of LONG_SHAPES, every fourth (--refuse-every K; 0:
none) with a server that refuses an upload based on an older head instead
of merging it.
--regressions FILE replays the seeds listed there (one per line: seed,
rounds, ops and options as on the replay line; "#" starts a comment).
--jobs runs that many seeds at once.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "scripts"))
from daemon_link import Daemon, admin, wait_for  # noqa: E402

EMAIL = "me@example.org"
EMPTY_ID = "0" * 40
TEMP_SUFFIX = ".zelvora-part"  # the checkout's temporary files
QUIET_SECONDS = 300  # a loaded sanitizer run; the wait ends as soon as all agree
# The daemons' periodic full scan, the safety net for a change the monitor
# missed: often enough to act within a quiet wait. Each time it finds one
# the seed's line says so, as the missed events are faults of their own.
FULL_SCAN_SECONDS = 60
MISSED_LINE = "found changes the monitor had not reported"

# The long run: (rounds, operations per round) in turn, and its seed count.
LONG_SHAPES = [(3, 12), (4, 20), (6, 30), (2, 40)]
LONG_SEEDS = 320

# (weight, name) of the operations a side makes.
OPS = [(4, "create"), (4, "edit"), (1, "rename"), (1, "move"), (1, "delete"),
       (1, "mkdir"), (1, "rename_dir"), (1, "move_dir"), (1, "delete_dir")]

# Failures one request family of the server shows for a while.
FAULTS = [
    {"path": "/pack-fs/", "status": 500, "times": 2},
    {"path": "/recv-fs/", "status": 500, "times": 2},
    {"path": "/block/", "close": True, "times": 3},
    {"path": "/commit/HEAD/", "method": "PUT", "status": 500, "times": 1},
    {"path": "/fs-id-list/", "delay": 2, "times": 2},
    {"path": "/block/", "method": "GET", "slow_body": 20000, "times": 3},
]


class Failure(Exception):
    pass


# ---- trees -------------------------------------------------------------------

def worktree_files(root):
    """Relative path -> bytes of every file below root."""
    out = {}
    for d, _, files in os.walk(root):
        for name in files:
            full = os.path.join(d, name)
            try:
                with open(full, "rb") as f:
                    out[os.path.relpath(full, root)] = f.read()
            except OSError:
                pass  # went away while listed: the next look sees the truth
    return out


def folders(root):
    return [os.path.relpath(d, root) for d, _, _ in os.walk(root) if d != root]


class ServerTree:
    """Reads the server's head tree straight from its object folders."""

    def __init__(self, data_dir, repo_id):
        self.objects = os.path.join(data_dir, "objects", repo_id)

    def _read(self, kind, obj_id):
        with open(os.path.join(self.objects, kind, obj_id[:2], obj_id[2:]), "rb") as f:
            return f.read()

    def files(self, head):
        root = json.loads(self._read("commits", head))["root_id"]
        out = {}
        self._walk(root, "", out)
        return out

    def _walk(self, dir_id, prefix, out):
        if dir_id == EMPTY_ID:
            return
        for e in json.loads(zlib.decompress(self._read("fs", dir_id)))["dirents"]:
            path = prefix + e["name"]
            if e["mode"] & 0o170000 == 0o040000:
                self._walk(e["id"], path + "/", out)
            elif e["id"] == EMPTY_ID:
                out[path] = b""
            else:
                blocks = json.loads(zlib.decompress(self._read("fs", e["id"])))["block_ids"]
                out[path] = b"".join(self._read("blocks", b) for b in blocks)


# ---- one side's operations -----------------------------------------------------

CONFLICT_NAME = re.compile(r"^(.*) \(DVConflict [^/]*\)(\.[^./]*)?$")


def conflict_base(rel):
    """The path a conflict copy's name was made from, or None."""
    m = CONFLICT_NAME.match(rel)
    return m.group(1) + (m.group(2) or "") if m else None


class Side:
    def __init__(self, name, daemon, worktree):
        self.name, self.daemon, self.worktree = name, daemon, worktree

    def full(self, rel):
        return os.path.join(self.worktree, rel)


class Run:
    """One seed: the sequence of operations and what they must leave."""

    def __init__(self, seed, rng, log):
        self.seed, self.rng, self.log = seed, rng, log
        self.counter = 0
        self.new_round()

    def new_round(self):
        self.events = {}  # path -> ("write", content) | ("del", None), last in the round
        self.writers = {}  # path -> the side that wrote its last content
        self.moves = {}  # old path -> (new path, side that moved it)
        self.dir_moves = []  # (old folder, new folder) of the round's folder moves
        self.superseded = {}  # path -> contents that may stand in for its last write

    def content(self, side):
        self.counter += 1
        # Few sizes: edits of one path often keep its size, within one
        # second too, which the daemon must still tell apart.
        size = self.rng.choice([0, 10, 300, 5000, 70000])
        head = ("seed %d op %d on %s\n" % (self.seed, self.counter, side.name)).encode()
        return head + self.rng.randbytes(size)

    def wrote(self, rel, data, side=None):
        self.events[rel] = ("write", data)
        self.writers[rel] = side.name if side else None
        # The other side moved this path away: its edit follows the move, and
        # replaces what was written under the new name.
        seen = set()
        while side and rel in self.moves and rel not in seen:
            seen.add(rel)
            rel, mover = self.moves[rel]
            if mover != side.name:
                self.superseded.setdefault(rel, set()).add(data)

    def moved(self, side, old, new, edit_before=None):
        """side moved old to new; edit_before is old's last write of this
        round, taken before the move: an edit the other side made that the
        mover had not received yet follows the move as well."""
        self.moves[old] = (new, side.name)
        # What could stand in for old's last write moves along (seed 8003:
        # an edit that followed a file's move, then a move of its folder).
        if old in self.superseded:
            self.superseded.setdefault(new, set()).update(self.superseded[old])
        if edit_before and edit_before[1] != side.name:
            self.superseded.setdefault(new, set()).add(edit_before[0])

    def last_write(self, rel):
        """(content, side) of rel's last write in this round, or None."""
        kind, data = self.events.get(rel, (None, None))
        return (data, self.writers.get(rel)) if kind == "write" else None

    def lost(self, present):
        """The paths whose last write is in no file of the tree."""
        return sorted(p for p, (kind, data) in self.events.items()
                      if kind == "write" and data not in present
                      and not (self.superseded.get(p, set()) & present))

    def deleted(self, rel, side=None, content=None):
        self.events[rel] = ("del", None)
        if side:
            self.discarded(rel, content)

    def discarded(self, rel, content):
        """The user deleted or overwrote rel, which held content. The same
        version, written elsewhere, that reached this side under this name
        through a move the writer had not seen, or as the conflict copy of
        where it ended up: this side discarded it knowingly. So is the same
        version that the other side's move has since taken from rel to a
        name this side had not heard of yet (seed 8035: b renamed the file's
        folder while a deleted the folder above it)."""
        later = set(self.names_of(rel))
        for p, (kind, data) in list(self.events.items()):
            if kind != "write" or data != content or p == rel:
                continue
            # Any name on the way counts: moves made after this one (by
            # either side) also lie on p's way.
            names = self.names_of(p)
            if conflict_base(rel) in names or rel in names or p in later:
                self.events[p] = ("del", None)

    def names_of(self, rel):
        """rel and the names it can take through the round's moves of it or
        of a folder above it, made by either side. Every folder move above
        a name counts, not only the first: a daemon applies the other
        side's folder move when its download comes, which may be after a
        file moved into that folder here (seed 9080). The moves of a
        conflict copy made of a name count as that name's. A chain of names uses
        each folder move once: two sides that moved two folders into each
        other (d-65 into d-49/d-17, d-49/d-17 into d-65) would otherwise
        nest names without end and crowd out the real ones (seed 13012)."""
        names, todo = [rel], collections.deque([(rel, frozenset())])
        while todo and len(names) < 1000:
            cur, used = todo.popleft()
            nexts = [(self.moves[cur][0], used)] if cur in self.moves else []
            # A conflict copy keeps cur's version under a name of its own:
            # a move of the copy moves that version (seed 15245).
            nexts += [(new, used) for old, (new, _) in self.moves.items()
                      if conflict_base(old) == cur]
            nexts += [(new + cur[len(old):], used | {i})
                      for i, (old, new) in enumerate(self.dir_moves)
                      if i not in used and cur.startswith(old + "/")]
            for n, n_used in nexts:
                if n not in names:
                    names.append(n)
                    todo.append((n, n_used))
        return names

    def pick(self, items):
        return self.rng.choice(sorted(items)) if items else None

    def new_name(self, stem):
        self.counter += 1
        return "%s-%d" % (stem, self.counter)

    def write(self, side, rel, data):
        os.makedirs(os.path.dirname(side.full(rel)) or side.worktree, exist_ok=True)
        with open(side.full(rel), "wb") as f:
            f.write(data)
        self.wrote(rel, data, side)

    def files_below(self, side, rel_dir):
        """The user's files below rel_dir: the checkout's temporary files,
        which a folder move takes along, are the daemon's."""
        return {os.path.join(rel_dir, p): c for p, c in worktree_files(side.full(rel_dir)).items()
                if not p.endswith(TEMP_SUFFIX)}

    def step(self, side):
        """One random operation on the side's worktree as it is now. The
        random choices come before any look at the disk, so a seed makes
        the same choices on every run."""
        op = self.rng.choices([n for _, n in OPS], [w for w, _ in OPS])[0]
        files = sorted(self.files_below(side, ""))
        dirs = sorted(folders(side.worktree))
        r_file, r_dir, r_dest = self.rng.random(), self.rng.random(), self.rng.random()
        f = files[int(r_file * len(files))] if files else None
        d = dirs[int(r_dir * len(dirs))] if dirs else None
        dest = ([""] + dirs)[int(r_dest * (len(dirs) + 1))]
        shared = self.rng.random() < 0.3  # names both sides may pick
        data = self.content(side)
        name = "shared-%d.txt" % self.rng.randrange(3) if shared else self.new_name("f") + ".txt"
        try:
            self._apply(side, op, f, d, dest, name, data)
        except OSError as e:  # the daemon moved something meanwhile
            self.log("  %s %s skipped: %s" % (side.name, op, e))

    def _apply(self, side, op, f, d, dest, name, data):
        log = lambda text: self.log("  %s %s %s" % (side.name, op, text))  # noqa: E731
        if op == "create" or (op == "edit" and not f):
            rel = os.path.join(dest, name)
            # A shared name may be there already (the other side's folder
            # move brought it): creating it overwrites that version
            # knowingly, as an edit does (seeds 13012, 15318).
            if os.path.isfile(side.full(rel)):
                with open(side.full(rel), "rb") as fh:
                    self.discarded(rel, fh.read())
            self.write(side, rel, data)
            log(rel)
        elif op == "edit":
            with open(side.full(f), "rb") as fh:
                self.discarded(f, fh.read())
            self.write(side, f, data)
            log(f)
        elif op in ("rename", "move") and f:
            folder = os.path.dirname(f) if op == "rename" else dest
            to = os.path.join(folder, self.new_name("r") + os.path.splitext(f)[1])
            before = self.last_write(f)
            os.rename(side.full(f), side.full(to))
            with open(side.full(to), "rb") as fh:
                self.deleted(f)
                self.wrote(to, fh.read())
            self.moved(side, f, to, before)
            log("%s -> %s" % (f, to))
        elif op == "delete" and f:
            with open(side.full(f), "rb") as fh:
                content = fh.read()
            os.unlink(side.full(f))
            self.deleted(f, side, content)
            log(f)
        elif op == "mkdir":
            rel = os.path.join(dest, self.new_name("d"))
            self.write(side, os.path.join(rel, name), data)
            log(rel)
        elif op in ("rename_dir", "move_dir") and d:
            parent = os.path.dirname(d) if op == "rename_dir" else dest
            if parent == d or parent.startswith(d + "/"):
                parent = os.path.dirname(d)
            to = os.path.join(parent, self.new_name("d"))
            before = self.files_below(side, d)
            writes = {p: self.last_write(p) for p in before}
            os.rename(side.full(d), side.full(to))
            self.dir_moves.append((d, to))
            for p in before:
                self.deleted(p)
                self.moved(side, p, to + p[len(d):], writes[p])
            for p, c in self.files_below(side, to).items():
                self.wrote(p, c)
            log("%s -> %s" % (d, to))
        elif op == "delete_dir" and d:
            for p, content in self.remove_tree(side, d).items():
                self.deleted(p, side, content)
            log(d)

    def remove_tree(self, side, d):
        """Deletes folder d file by file, as rm -r does, and returns the
        user's files it removed with the content each had when removed. The
        daemon may write into the folder meanwhile: whatever is there when
        the deletion reaches it goes and counts (seed 10295: a download's
        rename landed between a listing and the removal), and the deletion
        goes round again (a few times) while new files keep the folder."""
        removed, root = {}, side.full(d)
        for _ in range(5):
            for folder, subfolders, names in os.walk(root, topdown=False):
                for name in names:
                    full = os.path.join(folder, name)
                    try:
                        with open(full, "rb") as f:
                            data = f.read()
                        os.unlink(full)
                    except OSError:
                        continue
                    rel = os.path.join(d, os.path.relpath(full, root))
                    if not rel.endswith(TEMP_SUFFIX):
                        removed[rel] = data
                for name in subfolders:
                    try:
                        os.rmdir(os.path.join(folder, name))
                    except OSError:
                        pass
            try:
                os.rmdir(root)
                break
            except FileNotFoundError:
                break
            except OSError:
                continue  # written into meanwhile: once more
        return removed


# ---- one seed ------------------------------------------------------------------

def start_server(root, stale_head):
    proc = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(TOP, "testserver", "zelvora-testserver"),
         "--data", os.path.join(root, "server"), "--port", "0",
         "--user", EMAIL + ":secret", "--stale-head", stale_head],
        stdout=subprocess.PIPE, text=True)
    url = proc.stdout.readline().strip()
    token = proc.stdout.readline().split(":", 1)[1].strip()
    return proc, url, token


def seed_folder(rng, folder):
    for i in range(rng.randrange(2, 5)):
        sub = os.path.join(folder, "top-%d" % i)
        os.makedirs(sub)
        for j in range(rng.randrange(1, 5)):
            with open(os.path.join(sub, "s-%d.txt" % j), "wb") as f:
                f.write(("seeded %d %d\n" % (i, j)).encode() * rng.randrange(1, 200))
    with open(os.path.join(folder, "readme.txt"), "w") as f:
        f.write("seeded library\n")


def clone(daemon, url, repo_id, token, worktree):
    daemon.call("drovik_clone", repo_id, 1, "Docs", worktree, token, None, None, EMAIL,
                None, 0, json.dumps({"server_url": url}))

    def state():
        for t in daemon.call("drovik_get_clone_tasks") or []:
            if t["repo-id"] == repo_id and t["state"] in ("done", "error"):
                return t["state"]
    if wait_for(state, 120) != "done":
        raise Failure("clone into %s did not finish" % worktree)


def quiet(sides, server_tree, url, token, repo_id, log):
    """Waits until both worktrees, the server's head tree and both daemons'
    heads agree, twice in a row; the agreed tree."""
    last = [None]

    def agreed():
        head = admin(url, token, "GET", "/_admin/libraries/" + repo_id)["head"]
        heads = [(s.daemon.call("drovik_get_repo", repo_id) or {}).get("head-cmmt-id")
                 for s in sides]
        trees = [worktree_files(s.worktree) for s in sides]
        state = (head, heads, trees)
        if heads != [head, head] or trees[0] != trees[1] or trees[0] != server_tree.files(head):
            last[0] = state
            return None
        if last[0] != state:
            last[0] = state
            time.sleep(1)
            return None
        return (trees[0],)  # an empty tree agrees too: wait_for wants a true value
    agreement = wait_for(agreed, QUIET_SECONDS, step=0.5)
    if agreement is None:
        head, heads, trees = last[0] or (None, [None, None], [{}, {}])
        server = server_tree.files(head) if head else {}
        only = lambda x, y: sorted(set(x) - set(y))[:10]  # noqa: E731
        differ = sorted(p for p in set(trees[0]) & set(trees[1]) if trees[0][p] != trees[1][p])
        raise Failure("no convergence: server head %s, daemon heads %s; only on a: %s; "
                      "only on b: %s; different: %s; on the server, not on a: %s, "
                      "on a, not on the server: %s"
                      % (head, heads, only(trees[0], trees[1]), only(trees[1], trees[0]),
                         differ[:10], only(server, trees[0]), only(trees[0], server)))
    return agreement[0]


def recycled(sides):
    out = []
    for s in sides:
        out += worktree_files(os.path.join(s.daemon.dirs["worktrees"], "recycle-bin")).values()
    return out


class Config:
    """What one seed runs with."""

    def __init__(self, seed, rounds, ops, stale_head="merge", faults=True, kill=True):
        self.seed, self.rounds, self.ops = seed, rounds, ops
        self.stale_head, self.faults, self.kill = stale_head, faults, kill

    def options(self):
        return "--first-seed %d --seeds 1 --rounds %d --ops %d%s%s%s" % (
            self.seed, self.rounds, self.ops,
            " --stale-head refuse" if self.stale_head == "refuse" else "",
            "" if self.faults else " --no-faults", "" if self.kill else " --no-kill")


def run_seed(args, cfg):
    seed = cfg.seed
    rng = random.Random(seed)
    root = tempfile.mkdtemp(prefix="zelvora-converge-%d-" % seed)
    lines = []

    def log(text):
        lines.append(text)
        if args.verbose:
            print(text, flush=True)
    server = None
    sides = []
    failed = False
    try:
        server, url, token = start_server(root, cfg.stale_head)
        lib = admin(url, token, "POST", "/_admin/libraries", {"owner": EMAIL, "name": "Docs"})
        repo_id = lib["repo_id"]
        seed_dir = os.path.join(root, "seed")
        seed_folder(rng, seed_dir)
        admin(url, token, "POST", "/_admin/libraries/%s/seed" % repo_id, {"folder": seed_dir})
        for name in ("a", "b"):
            d = Daemon(args.daemon, os.path.join(root, name))
            sides.append(Side(name, d, os.path.join(d.dirs["worktrees"], "Docs")))
            if not d.wait_ready():
                raise Failure("daemon %s did not start" % name)
            clone(d, url, repo_id, lib["token"], sides[-1].worktree)
        server_tree = ServerTree(os.path.join(root, "server"), repo_id)
        quiet(sides, server_tree, url, token, repo_id, log)

        run = Run(seed, rng, log)
        kill_at = (rng.randrange(cfg.rounds), rng.randrange(cfg.ops))
        for rnd in range(cfg.rounds):
            run.new_round()
            fault = rng.choice(FAULTS)
            if cfg.faults:
                admin(url, token, "POST", "/_admin/faults", fault)
                log("round %d, fault %s" % (rnd, json.dumps(fault)))
            burst = rng.random() < 0.5  # back to back, or with pauses
            for i in range(cfg.ops):
                side = rng.choice(sides)
                pause = 0 if burst else rng.choice([0, 0.2, 1.0, 2.5])
                run.step(side)
                if cfg.kill and (rnd, i) == kill_at:
                    victim = rng.choice(sides)
                    time.sleep(rng.uniform(0.5, 3))  # into its commit or upload
                    log("  SIGKILL %s" % victim.name)
                    victim.daemon.kill9()
                    victim.daemon.start()
                    if not victim.daemon.wait_ready():
                        raise Failure("daemon %s did not start again" % victim.name)
                time.sleep(pause)
            admin(url, token, "DELETE", "/_admin/faults")
            tree = quiet(sides, server_tree, url, token, repo_id, log)
            present = set(tree.values()) | set(recycled(sides))
            lost = run.lost(present)
            if lost:
                raise Failure("round %d lost the last version of %s" % (rnd, lost[:10]))
            log("round %d converged: %d files" % (rnd, len(tree)))
        missed = sum(s.daemon.log_text().count(MISSED_LINE) for s in sides)
        if missed:
            log("note: %d full scans found changes the monitor had missed" % missed)
        return True, lines
    except Failure as e:
        lines.append("FAILED: %s" % e)
        for s in sides:
            lines.append(s.daemon.log_tail())
        failed = True
        return False, lines
    finally:
        for s in sides:
            s.daemon.stop()
        if server:
            server.terminate()
            server.wait()
        # A failure keeps its daemons' whole logs: a timing-dependent fault
        # may not come back when replayed.
        if args.keep or failed:
            lines.append("kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


def configs(args):
    """The seeds to run, each with its shape and options."""
    if args.regressions:
        out = []
        with open(args.regressions) as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if words:
                    out.append(parse_config(words))
        return out
    if args.long:
        out = []
        for i in range(args.seeds if args.seeds is not None else LONG_SEEDS):
            rounds, ops = LONG_SHAPES[i % len(LONG_SHAPES)]
            refuse = args.refuse_every and i % args.refuse_every == args.refuse_every - 1
            out.append(Config(args.first_seed + i, rounds, ops, "refuse" if refuse else "merge"))
        return out
    return [Config(seed, args.rounds, args.ops, args.stale_head, args.faults, args.kill)
            for seed in range(args.first_seed, args.first_seed + (args.seeds or 3))]


def parse_config(words):
    """A regression line: seed rounds ops, then options as on the replay line."""
    p = argparse.ArgumentParser(prog="regression line")
    p.add_argument("seed", type=int)
    p.add_argument("rounds", type=int)
    p.add_argument("ops", type=int)
    p.add_argument("--stale-head", default="merge", choices=("merge", "refuse"))
    p.add_argument("--no-faults", dest="faults", action="store_false")
    p.add_argument("--no-kill", dest="kill", action="store_false")
    a = p.parse_args(words)
    return Config(a.seed, a.rounds, a.ops, a.stale_head, a.faults, a.kill)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("daemon")
    p.add_argument("--seeds", type=int)
    p.add_argument("--first-seed", type=int, default=1)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--ops", type=int, default=12)
    p.add_argument("--stale-head", default="merge", choices=("merge", "refuse"))
    p.add_argument("--no-faults", dest="faults", action="store_false")
    p.add_argument("--no-kill", dest="kill", action="store_false")
    p.add_argument("--long", action="store_true")
    p.add_argument("--refuse-every", type=int, default=4)
    p.add_argument("--regressions")
    p.add_argument("--jobs", type=int, default=1)
    p.add_argument("--keep", action="store_true")
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()
    os.environ.setdefault("ZELVORA_FULL_SCAN_INTERVAL", str(FULL_SCAN_SECONDS))
    start = time.monotonic()
    todo = configs(args)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = {pool.submit(timed_seed, args, cfg): cfg for cfg in todo}
        for done in concurrent.futures.as_completed(runs):
            cfg = runs[done]
            ok, lines, seconds = done.result()
            print("seed %d (%d rounds of %d, %s): %s (%.1f s)" % (
                cfg.seed, cfg.rounds, cfg.ops, cfg.stale_head, "ok" if ok else "FAILED",
                seconds), flush=True)
            for line in lines if ok and not args.verbose else []:
                if line.startswith("note:"):
                    print("  " + line, flush=True)
            if not ok:
                failed.append(cfg.seed)
                if not args.verbose:
                    print("\n".join(lines))
                print("replay: %s %s %s" % (sys.argv[0], args.daemon, cfg.options()), flush=True)
    print("%d seeds, %d failed, %.0f s" % (len(todo), len(failed), time.monotonic() - start))
    if failed:
        print("failing seeds: %s" % " ".join(map(str, sorted(failed))))
    return 1 if failed else 0


def timed_seed(args, cfg):
    t = time.monotonic()
    ok, lines = run_seed(args, cfg)
    return ok, lines, time.monotonic() - t


if __name__ == "__main__":
    sys.exit(main())
