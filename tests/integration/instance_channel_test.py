"""The channel a second start of the program uses to reach the running one
(--approve, --deny, --devices, show) belongs to one user: another local user
can neither take its place nor answer in it.

Run by ctest with QV_BIN_DIR set; any test name of this file may be given to
run that one alone. Needs root, to play the other user.
"""

import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ["QV_BIN_DIR"]
HOST = os.path.join(BIN, "quorlaven_host")
OTHER_UID = 65534


class InstanceChannel(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        os.chmod(self.work, 0o755)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(self.work, "home"),
                    "TMPDIR": self.work, "QT_QPA_PLATFORM": "offscreen"}
        os.mkdir(self.env["HOME"])

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_another_users_folder_in_the_temporary_folder_is_refused(self):
        # Without a runtime folder of its own (the one in TMPDIR another user
        # made first), the channel lives in TMPDIR/quorlaven-host-UID, which
        # another user made first too.
        user = pwd.getpwuid(os.getuid()).pw_name
        taken = os.path.join(self.work, f"quorlaven-host-{os.getuid()}")
        for folder in (os.path.join(self.work, f"runtime-{user}"), taken):
            os.mkdir(folder, 0o777)
            os.chmod(folder, 0o777)
            os.chown(folder, OTHER_UID, OTHER_UID)
        run = subprocess.run([HOST, "--headless"], env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn(f"{taken} is not a folder of this user's alone", run.stderr)
        self.assertEqual(os.listdir(taken), [])

    def test_a_channel_answered_by_another_user_is_refused(self):
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        path = os.path.join(runtime, "quorlaven-host.sock")
        ready_read, ready_write = os.pipe()
        listener = os.fork()
        if listener == 0:
            # Bound where the host's socket belongs, then listening as the
            # other user: the credentials a client sees are the listener's.
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.bind(path)
            os.setgid(OTHER_UID)
            os.setuid(OTHER_UID)
            server.listen(4)
            os.write(ready_write, b"x")
            while True:
                client, _ = server.accept()
                client.recv(1024)
                client.sendall(b"ok\n")
                client.close()
        try:
            os.read(ready_read, 1)
            env = dict(self.env, XDG_RUNTIME_DIR=runtime)
            run = subprocess.run([HOST, "--approve"], env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            self.assertNotIn("Allowed.", run.stdout)
            self.assertIn("the program answering is another user's", run.stderr)
        finally:
            os.kill(listener, 9)
            os.waitpid(listener, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:])
