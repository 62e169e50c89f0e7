"""Faults the real host program meets in the field: a host core library that
crashes while it loads, the X server going away in the middle of a stream, a
paired-device secret file that cannot be read. In each the host keeps serving
pairing and its information, says what happened, and loses nothing paired.

Run by ctest with QV_BIN_DIR and QV_SCRIPTS set; any test name of this file
may be given to run that one alone. The host and device helpers are the load
test's (bench/load_test.py).
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "bench"))
import load_test  # noqa: E402

BIN = os.environ["QV_BIN_DIR"]
SCRIPTS = os.environ["QV_SCRIPTS"]
load_test.BIN = BIN
DEVICE = os.path.join(BIN, "quorlaven-device")


class Faults(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.hosts = []

    def tearDown(self):
        for host in self.hosts:
            host.stop()
            host.log.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def start_host(self, **options):
        host = load_test.Host(self.work, **options)
        self.hosts.append(host)
        return host

    def host_information(self, host, env):
        """The HostInfo a paired device receives, or None when it cannot connect."""
        run = subprocess.run([DEVICE, "connect", f"127.0.0.1:{host.port}"], env=env,
                             capture_output=True, text=True, timeout=30)
        if run.returncode != 0:
            return None
        text = run.stdout.split("Host information: ", 1)[1]
        return json.JSONDecoder().raw_decode(text)[0]

    def test_a_host_core_library_that_crashes_while_loading_leaves_the_rest_serving(self):
        alone = os.path.join(self.work, "program")
        os.mkdir(alone)
        shutil.copy(os.path.join(BIN, "quorlaven_host"), alone)
        shutil.copy(os.path.join(BIN, "libqv_hostcore_crashing.so"),
                    os.path.join(alone, "libqv_hostcore.so"))
        host = self.start_host(program=os.path.join(alone, "quorlaven_host"))
        host.wait_for("crashed while loading")
        self.assertIn("the picture and desktop services are off", host.output())
        env = host.pair(os.path.join(self.work, "device"))
        info = self.host_information(host, env)
        self.assertIsNotNone(info, host.output())
        self.assertNotIn("screen", info["services"])
        self.assertIsNone(host.process.poll())

    def test_the_x_server_going_away_mid_stream(self):
        xvfb = subprocess.run([os.path.join(SCRIPTS, "start-xvfb.sh"), "640x480"],
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(xvfb.returncode, 0, xvfb.stderr)
        display, pid = xvfb.stdout.split()
        xvfb_pid = int(pid)
        try:
            host = self.start_host(environment={"DISPLAY": ":" + display, "QVHC_CAPTURE": ""})
            env = host.pair(os.path.join(self.work, "device"))
            viewer = subprocess.Popen([DEVICE, "view", f"127.0.0.1:{host.port}", "--stats",
                                       "--seconds", "30"], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
            try:
                # Streaming: the viewer has counted frames.
                for line in viewer.stdout:
                    rate = re.match(r"fps ([0-9.]+)", line)
                    if rate and float(rate.group(1)) > 0:
                        break
                else:
                    self.fail("the viewer never received frames")
                os.kill(xvfb_pid, signal.SIGKILL)
                xvfb_pid = 0
                host.wait_for("the picture source is lost")
            finally:
                viewer.kill()
                viewer.wait()
                viewer.stdout.close()
            self.assertIsNone(host.process.poll(), host.output())
            info = self.host_information(host, env)
            self.assertIsNotNone(info, host.output())
            self.assertEqual(info["name"], "Load Host")
            # A new device can still pair.
            host.pair(os.path.join(self.work, "second device"))
            self.assertIsNone(host.process.poll(), host.output())
        finally:
            if xvfb_pid:
                os.kill(xvfb_pid, signal.SIGKILL)

    def test_an_unreadable_secret_file_loses_nothing_and_is_reported(self):
        host = self.start_host()
        env = host.pair(os.path.join(self.work, "device"))
        secrets = os.path.join(self.work, "data", "quorlaven-host", "secrets.json")
        with open(secrets, "rb") as f:
            good = f.read()
        with open(secrets, "wb") as f:
            f.write(b"\x00damaged")

        self.assertIsNone(self.host_information(host, env))
        host.wait_for("cannot reconnect")
        # A new pairing fails with the reason, and does not overwrite the file.
        requests = host.output().count("Pairing request from ")
        second = subprocess.Popen([DEVICE, "pair", f"127.0.0.1:{host.port}"],
                                  env=dict(env, QUORLAVEN_DEVICE_HOME=os.path.join(self.work, "d2")),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertTrue(load_test.wait_until(
            lambda: host.output().count("Pairing request from ") > requests), host.output())
        subprocess.run([os.path.join(BIN, "quorlaven_host"), "--approve"], env=host.env,
                       check=True, stdout=subprocess.DEVNULL)
        self.assertNotEqual(second.wait(timeout=15), 0)
        host.wait_for("unreadable secret file")
        with open(secrets, "rb") as f:
            self.assertEqual(f.read(), b"\x00damaged")

        # Put back (a restored backup): the paired device reconnects as before.
        with open(secrets, "wb") as f:
            f.write(good)
        self.assertIsNotNone(self.host_information(host, env), host.output())

    def start_secret_service(self, folder):
        """A private session bus with an unlocked keyring whose files live in
        `folder`; the same folder again gives the same keyring back."""
        env = dict(os.environ, HOME=f"{folder}/home", XDG_DATA_HOME=f"{folder}/home/.local/share",
                   XDG_RUNTIME_DIR=f"{folder}/runtime")  # for anything the bus starts
        run = subprocess.run([os.path.join(SCRIPTS, "start-secret-service.sh"), folder], env=env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        values = dict(line.split("=", 1) for line in run.stdout.split())
        bus_pid = int(values["QV_DBUS_PID"])
        self.addCleanup(self.stop_bus, values["DBUS_SESSION_BUS_ADDRESS"], bus_pid)
        return values["DBUS_SESSION_BUS_ADDRESS"], int(values["QV_KEYRING_PID"])

    def stop_bus(self, address, bus_pid):
        # Whatever keyring owns the name now (the bus may have started one).
        owner = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply",
                                "--dest=org.freedesktop.DBus", "/",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                "string:org.freedesktop.secrets"],
                               capture_output=True, text=True, timeout=10)
        found = re.search(r"uint32 (\d+)", owner.stdout)
        if found:
            os.kill(int(found.group(1)), signal.SIGKILL)
        os.kill(bus_pid, signal.SIGTERM)

    def test_the_secret_service_going_away_loses_nothing_and_is_reported(self):
        keyring_folder = os.path.join(self.work, "keyring")
        address, keyring = self.start_secret_service(keyring_folder)
        host = self.start_host(environment={"DBUS_SESSION_BUS_ADDRESS": address})
        host.wait_for("the desktop's Secret Service")
        env = host.pair(os.path.join(self.work, "device"))
        self.assertIsNotNone(self.host_information(host, env), host.output())

        os.kill(keyring, signal.SIGKILL)
        self.assertIsNone(self.host_information(host, env))
        host.wait_for("cannot reconnect", 30)
        self.assertIsNone(host.process.poll(), host.output())
        host.stop()
        with open(os.path.join(self.work, "config", "Quorlaven", "Quorlaven Host.ini")) as f:
            listed = re.search(r"^host\.devices\.v2=(.*)$", f.read(), re.M)
        self.assertTrue(listed and "id" in listed.group(1))

        # The keyring back (its files were never touched): the device reconnects.
        address, _ = self.start_secret_service(keyring_folder)
        again = self.start_host(environment={"DBUS_SESSION_BUS_ADDRESS": address},
                                ports=(host.port, host.udp))
        self.assertIsNotNone(self.host_information(again, env), again.output())


if __name__ == "__main__":
    unittest.main()
