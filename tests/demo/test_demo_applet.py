"""scripts/demo's driver with the applet, on the X server of run-on-xvfb.
Usage: test_demo_applet.py DAEMON APPLET.

The user's folders are stand-ins (HOME, TMPDIR, XDG_RUNTIME_DIR of the
test's own): the demo must keep everything under its demo directory, so after
Ctrl-C all three are empty and no process of the demo is left."""
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DAEMON, APPLET = sys.argv[1], sys.argv[2]


def demo_processes(root, program=""):
    """Pids of processes that run in a folder below root or name it on their
    command line (and name program there)."""
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                cmdline = f.read()
            cwd = os.readlink("/proc/%s/cwd" % name)
        except OSError:
            continue
        if (root.encode() in cmdline or cwd.startswith(root)) and program.encode() in cmdline:
            pids.append(int(name))
    return pids


class DemoAppletTest(unittest.TestCase):
    def test_applet_signed_in_then_ctrl_c_leaves_nothing(self):
        with tempfile.TemporaryDirectory() as outside:
            folders = {k: os.path.join(outside, k) for k in ("home", "tmp", "run")}
            for d in folders.values():
                os.makedirs(d, mode=0o700)
            env = dict(os.environ, HOME=folders["home"], TMPDIR=folders["tmp"],
                       XDG_RUNTIME_DIR=folders["run"])
            for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ZELVORA_DEMO_NO_WAIT",
                         "ZELVORA_DEMO_KEEP", "ZELVORA_RUNTIME_DIR"):
                env.pop(name, None)
            tty, terminal = os.openpty()  # the demo waits for Ctrl-C on a terminal only
            driver = subprocess.Popen(
                [sys.executable, os.path.join(TOP, "scripts", "demo-driver.py"), DAEMON, APPLET],
                env=env, stdin=terminal, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            os.close(terminal)
            lines = queue.Queue()
            threading.Thread(target=lambda: [lines.put(line) for line in driver.stdout], daemon=True).start()
            output = []

            def read_until(text, seconds):
                end = time.monotonic() + seconds
                while time.monotonic() < end:
                    try:
                        line = lines.get(timeout=0.5)
                    except queue.Empty:
                        if driver.poll() is not None and lines.empty():
                            return False
                        continue
                    output.append(line)
                    if text in line:
                        return True
                return False

            try:
                self.assertTrue(read_until("Press Ctrl-C", 240), "".join(output))
                text = "".join(output)
                self.assertIn("signed in as demo@example.org", text)
                self.assertIn("it arrived in the worktree", text)
                self.assertNotIn("going on without it", text)
                root = os.path.join(folders["tmp"], os.listdir(folders["tmp"])[0])
                self.assertTrue(demo_processes(root, DAEMON), "no daemon of the applet runs")

                driver.send_signal(signal.SIGINT)
                self.assertEqual(driver.wait(timeout=90), 130)
                read_until("\0", 1)
                self.assertIn("demo: removed", "".join(output))
                for name, folder in folders.items():
                    self.assertEqual(os.listdir(folder), [], "left in the user's %s" % name)
                self.assertEqual(demo_processes(root), [])
            finally:
                if driver.poll() is None:
                    driver.kill()
                    driver.wait()
                driver.stdout.close()
                for pid in demo_processes(outside):
                    os.kill(pid, signal.SIGKILL)
                os.close(tty)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
