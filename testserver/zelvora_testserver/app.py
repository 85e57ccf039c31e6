"""Assembly of the server and its command line."""
import argparse
import asyncio
import ctypes
import ctypes.util
import os
import secrets
import shutil
import signal
import ssl
import subprocess
import sys
import uuid

from aiohttp import web

from . import (admin, block_path, crypto, errors, gate, notify, policy, rest_families,
               rest_routes, seed, sync_routes, worker, workers)
from .faults import Faults
from .shared_state import SharedState
from .storage import Storage

HOST = "127.0.0.1"
# Seconds the stop waits for requests still running.
SHUTDOWN_WAIT = 1.0
MAX_BLOCK_WORKERS = 64


def build_app(st, admin_token, pol=None, shared=None, writes=None):
    """The web application; returns (app, parts) so in-process tests can
    reach the hub, faults, policy and sync routes, and the server can put
    the block path in front of the application. shared: the page shared
    with block workers, when they run; writes: where received objects are
    written (the workers', when they run)."""
    pol = pol or policy.Policy()
    hub = notify.Hub()
    faults = Faults()
    # Blocks are streamed; other bodies are small.
    app = web.Application(client_max_size=worker.MAX_BODY)
    sync = sync_routes.add_routes(app, st, hub, pol, writes)
    adm = admin.Admin(st, hub, faults, sync, pol, admin_token)
    app.middlewares.extend([adm.middleware, faults.middleware, errors.invalid_ids])
    rest = rest_routes.add_routes(app, st)
    families = rest_families.install(app, st, rest.info)
    notify.add_routes(app, hub)
    admin.add_routes(app, adm)
    if shared is not None:
        app.middlewares.insert(0, workers.divert_middleware(shared, faults, families["wipe"]))
    blocks = block_path.BlockPath(st, sync.access, families["requests"], faults,
                                  families["wipe"])
    return app, {"hub": hub, "faults": faults, "sync": sync, "admin": adm, "policy": pol,
                 "blocks": blocks, "requests": families["requests"]}


def parse_args(argv):
    p = argparse.ArgumentParser(prog="zelvora-testserver",
                                description="Stand-in file-sync server on 127.0.0.1.")
    p.add_argument("--data", required=True, help="folder for the server's state")
    p.add_argument("--port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--tls", action="store_true", help="serve https with a self-signed cert")
    p.add_argument("--user", action="append", default=[], metavar="EMAIL:PASSWORD")
    p.add_argument("--library", action="append", default=[], metavar="NAME[:PASSWORD]",
                   help="library of the first user; a password makes it encrypted")
    p.add_argument("--seed", metavar="FOLDER",
                   help="commit the folder's files into the first --library")
    p.add_argument("--seed-block-size", type=int, metavar="BYTES",
                   help="cut seeded files as a client with this block_size setting does")
    p.add_argument("--lenient", action="store_true",
                   help="accept what earlier versions accepted: either token header, "
                        "malformed ids in checks, objects a client would refuse")
    p.add_argument("--stale-head", choices=policy.STALE_HEAD_MODES,
                   help="a head update not based on the server head is refused "
                        "(default) or merged on the server (default with --lenient)")
    p.add_argument("--admin-token", help="token of the /_admin/ API (random when absent)")
    p.add_argument("--block-workers", type=int, default=1, metavar="N",
                   help="processes that answer the block routes (block uploads and "
                        "downloads, check-blocks, check-fs, pack-fs): 1, the default, is the "
                        "server's one process; N > 1 starts N workers beside it (not with "
                        "--tls)")
    p.add_argument("--block-worker", help=argparse.SUPPRESS)  # a worker's own start
    args = p.parse_args(argv)
    if not 1 <= args.block_workers <= MAX_BLOCK_WORKERS:
        p.error("--block-workers takes a count from 1 to %d" % MAX_BLOCK_WORKERS)
    if args.block_workers > 1 and args.tls:
        p.error("--block-workers cannot be combined with --tls: a TLS connection "
                "cannot move between processes")
    return args


def prepare(st, args):
    """Users and libraries of the command line; returns the first library id."""
    users = [u.split(":", 1) for u in args.user]
    if any(len(u) != 2 for u in users):
        raise SystemExit("--user takes EMAIL:PASSWORD")
    for email, password in users:
        if st.user(email) is None:
            st.add_user(email, password)
    first = None
    for spec in args.library:
        if not users:
            raise SystemExit("--library needs a --user")
        name, _, password = spec.partition(":")
        repo_id = None
        for lib in st.libraries_of(users[0][0]):
            repo_id = lib["id"] if lib["name"] == name else repo_id
        if repo_id is None:
            repo_id = _new_library(st, users[0][0], name, password)
        first = first or repo_id
    if args.seed:
        if first is None or st.enc_info(first):
            raise SystemExit("--seed needs a first --library without a password")
        commit = seed.seed_folder(st, first, args.seed, users[0][0], args.seed_block_size)
        st.set_head(first, commit)
    return first


def _new_library(st, owner, name, password):
    if not password:
        return st.create_library(owner, name)
    repo_id = str(uuid.uuid4())
    return st.create_library(owner, name, enc=crypto.make_enc_info(repo_id, password),
                             repo_id=repo_id)


def tls_context(folder):
    """A context with a fresh self-signed certificate for 127.0.0.1, or None
    when the openssl tool is missing."""
    tool = shutil.which("openssl")
    if tool is None:
        print("openssl not found: serving plain http", file=sys.stderr, flush=True)
        return None
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run([tool, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


async def serve(args):
    """Serves until SIGTERM or SIGINT; returns the exit status."""
    os.umask(0o077)  # the server's files are for its user only
    shared = SharedState() if args.block_workers > 1 else None
    st = Storage(args.data, changes=shared)
    prepare(st, args)
    token = args.admin_token or secrets.token_hex(16)
    pol = policy.SharedPolicy(shared, not args.lenient, args.stale_head) if shared \
        else policy.Policy(not args.lenient, args.stale_head)
    helpers = workers.Workers(args.block_workers, args.data, shared, st) if shared else None
    app, parts = build_app(st, token, pol, shared, helpers.writes if helpers else None)
    ctx = tls_context(args.data) if args.tls else None
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    if shared is None:
        # Block requests are answered before the application's router.
        parts["blocks"].install(runner.server)
    else:
        gate.install(parts["blocks"], runner.server, workers.MainGate(shared, helpers))
        parts["requests"].others = helpers.logs
        await helpers.start(runner.server)
    # Websockets are closed by the application's shutdown; requests still
    # running after that are cut off.
    site = web.TCPSite(runner, HOST, args.port, ssl_context=ctx,
                       shutdown_timeout=SHUTDOWN_WAIT)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    # Handlers go in before the URL is printed: a caller may send SIGTERM as
    # soon as it has read it.
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    print("%s://%s:%d" % ("https" if ctx else "http", HOST, port), flush=True)
    print("admin-token: %s" % token, flush=True)
    if helpers is None:
        await stop.wait()
        await runner.cleanup()
        return 0
    failed = loop.create_task(helpers.failed.wait())
    await asyncio.wait([loop.create_task(stop.wait()), failed],
                       return_when=asyncio.FIRST_COMPLETED)
    await asyncio.gather(helpers.stop(), runner.cleanup())
    return 1 if failed.done() else 0


# glibc's mallopt() parameters.
M_TRIM_THRESHOLD = -1
M_MMAP_THRESHOLD = -3


def steady_heap():
    """Keep freed memory in the process instead of handing it back to the
    system at once. With glibc's adaptive defaults a server's request
    buffers (a socket read takes 256 KiB) were, for stretches of thousands
    of requests, mapped and unmapped again and again, and the page faults
    cost more than the requests themselves."""
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c"))
        libc.mallopt(M_MMAP_THRESHOLD, 4 << 20)
        libc.mallopt(M_TRIM_THRESHOLD, 32 << 20)
    except (OSError, AttributeError):
        pass  # not glibc: its defaults stand


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    steady_heap()
    if args.block_worker:
        worker.main(args)
        return
    profile = os.environ.get("ZELVORA_TESTSERVER_PROFILE")
    if not profile:
        sys.exit(asyncio.run(serve(args)))
    # For finding where the server spends its time: cProfile statistics of
    # the whole run (of the main process) are written to that file when the
    # server stops. They count CPU time: on a shared machine wall time holds
    # waits for a core.
    import cProfile
    import time
    profiler = cProfile.Profile(time.process_time)
    status = profiler.runcall(asyncio.run, serve(args))
    profiler.dump_stats(profile)
    sys.exit(status)
