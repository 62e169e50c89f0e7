"""The desktop program as a person meets it: the real quorlaven_host on an X
server and session bus of its own, its tray icon read the way a desktop's tray
reads it (StatusNotifierItem and its D-Bus menu), and windows found with
xdotool.

Run by ctest with QV_BIN_DIR and QV_SCRIPTS set; any test name of this file
may be given to run that one alone.
"""

import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import dbus

BIN = os.environ["QV_BIN_DIR"]
SCRIPTS = os.environ["QV_SCRIPTS"]
HOST = os.path.join(BIN, "quorlaven_host")
DEVICE = os.path.join(BIN, "quorlaven-device")


def wait_for(condition, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class DesktopProgram(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.pids = []
        xvfb = subprocess.run([os.path.join(SCRIPTS, "start-xvfb.sh"), "1280x800"],
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(xvfb.returncode, 0, xvfb.stderr)
        display, pid = xvfb.stdout.split()
        self.pids.append(int(pid))
        bus = subprocess.run([os.path.join(SCRIPTS, "start-session-bus.sh")],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(bus.returncode, 0, bus.stderr)
        address, pid = bus.stdout.split()
        self.pids.append(int(pid))

        home = self.folder.name
        runtime = os.path.join(home, "run")
        os.mkdir(runtime, 0o700)
        port = free_port()
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": ":" + display,
            "DBUS_SESSION_BUS_ADDRESS": address,
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-system-bus"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_STATE_HOME": os.path.join(home, "state"),
            "XDG_RUNTIME_DIR": runtime,
            "QUORLAVEN_TCP_PORT": str(port),
            "QUORLAVEN_UDP_PORT": str(free_port()),
            "QUORLAVEN_HOST_NAME": "Test Host",
            "LANGUAGE": "en",
            "LC_ALL": "C.UTF-8",
        })
        self.env.pop("QVHC_CAPTURE", None)
        self.bus = dbus.bus.BusConnection(address)
        self.hosts = []

    def tearDown(self):
        for host in self.hosts:
            if host.poll() is None:
                host.kill()
                host.wait()
        for pid in reversed(self.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.folder.cleanup()

    def start_host(self, *arguments):
        host = subprocess.Popen([HOST, *arguments], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.hosts.append(host)
        return host

    def visible_windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorlaven Host$"],
                               env=self.env, capture_output=True, text=True)
        return found.stdout.split()

    def test_tray_icon_menu_and_quit(self):
        tray = subprocess.run([os.path.join(SCRIPTS, "start-tray-host.sh")], env=self.env,
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(tray.returncode, 0, tray.stderr)
        self.pids.append(int(tray.stdout))
        host = self.start_host("--background")

        watcher = dbus.Interface(self.bus.get_object("org.kde.StatusNotifierWatcher",
                                                     "/StatusNotifierWatcher"),
                                 "org.freedesktop.DBus.Mock")

        def registered():
            for _, method, args in watcher.GetCalls():
                if method == "RegisterStatusNotifierItem":
                    return str(args[0])
            return None

        service = wait_for(registered)
        self.assertTrue(service, "the program registered no tray icon")
        item = dbus.Interface(self.bus.get_object(service, "/StatusNotifierItem"),
                              "org.freedesktop.DBus.Properties")

        def tooltip():
            _, _, title, text = item.Get("org.kde.StatusNotifierItem", "ToolTip")
            return str(title) + str(text)

        # No DNS-SD daemon here: devices cannot find it, so it is not ready.
        self.assertTrue(wait_for(lambda: "Quorlaven Host \u2014 Almost ready" in tooltip()),
                        tooltip())

        menu_path = item.Get("org.kde.StatusNotifierItem", "Menu")
        menu = dbus.Interface(self.bus.get_object(service, menu_path), "com.canonical.dbusmenu")
        _, (_, _, children) = menu.GetLayout(0, -1, [])
        entries = []
        for child in children:
            ident, properties, _ = child
            kind = str(properties.get("type", "standard"))
            entries.append((int(ident), "-" if kind == "separator" else str(properties.get("label", "")),
                            bool(properties.get("enabled", True))))
        labels = [label.replace("_", "") for _, label, _ in entries]
        self.assertEqual(labels, ["Almost ready", "-", "Open Quorlaven Host", "Check for Updates\u2026", "-",
                                  "Quit Quorlaven Host"])
        self.assertFalse(entries[0][2], "the status line is not a command")

        # Started in the background: only the icon, no window.
        self.assertEqual(self.visible_windows(), [])
        menu.Event(entries[2][0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
        self.assertTrue(wait_for(self.visible_windows), "Open did not show the window")

        menu.Event(entries[5][0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
        try:
            code = host.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("Quit did not end the program")
        self.assertEqual(code, 0)
        self.assertNotIn(service, [str(n) for n in self.bus.list_names()], "the icon stayed")

    def test_a_second_start_brings_the_first_window_forward(self):
        first = self.start_host("--background")
        instance = os.path.join(self.env["XDG_RUNTIME_DIR"], "quorlaven-host.sock")
        self.assertTrue(wait_for(lambda: os.path.exists(instance)), "the first start never listened")
        self.assertEqual(self.visible_windows(), [])
        # Whatever the second start asks for, it only brings the first forward.
        for arguments in (["--background"], []):
            second = self.start_host(*arguments)
            self.assertEqual(second.wait(timeout=15), 0)
            self.assertTrue(wait_for(self.visible_windows), "the first window was not shown")
            self.assertEqual(len(self.visible_windows()), 1)
            self.assertIsNone(first.poll(), "the first instance ended")
        # Logging out ends it as cleanly as its own Quit.
        first.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait(timeout=15), 0)


    def start_keyring(self, state):
        """GNOME Keyring on a bus of its own, which becomes the program's session
        bus. The bus has no display, as a login session's keyring prompter would
        not have one here: its prompts are dismissed at once."""
        environment = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        started = subprocess.run([os.path.join(SCRIPTS, "start-secret-service.sh"),
                                  os.path.join(self.folder.name, "keyring"), state],
                                 env=environment, capture_output=True, text=True, timeout=30)
        self.assertEqual(started.returncode, 0, started.stderr)
        values = dict(line.split("=", 1) for line in started.stdout.splitlines() if "=" in line)
        # Stopped in reverse: the keyring before its bus.
        self.pids += [int(values["QV_DBUS_PID"]), int(values["QV_KEYRING_PID"])]
        self.env["DBUS_SESSION_BUS_ADDRESS"] = values["DBUS_SESSION_BUS_ADDRESS"]

    def device(self, *arguments):
        environment = dict(self.env, QUORLAVEN_DEVICE_HOME=os.path.join(self.folder.name, "device"))
        return subprocess.Popen([DEVICE, *arguments, "127.0.0.1:" + self.env["QUORLAVEN_TCP_PORT"]],
                                env=environment, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)

    # A desktop that never made a login keyring, and one whose keyring is
    # locked with nobody to answer its prompt: the secret goes to the
    # user-only file, the window and the log say so once, and the device
    # reconnects with it.
    def test_pairing_completes_without_a_keyring_collection(self):
        self.pair_with_the_keyring("--no-collection")

    def test_pairing_completes_with_a_locked_keyring(self):
        self.pair_with_the_keyring("--locked")

    def pair_with_the_keyring(self, state):
        self.start_keyring(state)
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["NO_AT_BRIDGE"] = "0"
        log_path = os.path.join(self.folder.name, "host.log")
        with open(log_path, "w") as log:
            host = subprocess.Popen([HOST], env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.hosts.append(host)
        self.assertTrue(wait_for(self.visible_windows), "no window")
        pairing = self.device("pair")

        def approved():
            return subprocess.run([HOST, "--approve"], env=self.env,
                                  capture_output=True).returncode == 0

        self.assertTrue(wait_for(approved, 15), "no pairing request arrived")
        output, _ = pairing.communicate(timeout=30)
        self.assertEqual(pairing.returncode, 0, output)

        secrets = os.path.join(self.env["XDG_DATA_HOME"], "quorlaven-host", "secrets.json")
        self.assertTrue(os.path.exists(secrets))
        self.assertEqual(os.stat(secrets).st_mode & 0o777, 0o600)
        reconnect = self.device("connect")
        output, _ = reconnect.communicate(timeout=30)
        self.assertEqual(reconnect.returncode, 0, output)
        # A second pairing goes the same way without a second notice.
        second = subprocess.Popen([DEVICE, "pair", "127.0.0.1:" + self.env["QUORLAVEN_TCP_PORT"]],
                                  env=dict(self.env, QUORLAVEN_DEVICE_HOME=os.path.join(
                                      self.folder.name, "device2")),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertTrue(wait_for(approved, 15), "no second pairing request arrived")
        output, _ = second.communicate(timeout=30)
        self.assertEqual(second.returncode, 0, output)

        notice = "Pairings are kept in a file only you can read"
        texts = self.accessible_texts()
        self.assertEqual(len([t for t in texts if notice in t]), 1, texts)
        host.terminate()
        host.wait(timeout=15)
        with open(log_path) as log:
            logged = log.read()
        self.assertEqual(logged.count("pairings are kept in the user-only file"), 1, logged)

    def accessible_program(self, pyatspi):
        """The program as the accessibility bus shows it."""
        def application():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and "quorlaven" in (app.name or "").lower():
                    return app
            return None

        app = wait_for(application)
        self.assertIsNotNone(app, "the program is not on the accessibility bus")
        return app

    def accessible_texts(self):
        """Every text the program's window shows, read as a screen reader reads it."""
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        try:
            import pyatspi

            app = self.accessible_program(pyatspi)

            def texts(node, found):
                try:
                    if node.getRoleName() in ("label", "static", "text"):
                        found.append(node.name or "")
                except Exception:
                    return found
                for child in node:
                    if child is not None:
                        texts(child, found)
                return found

            return wait_for(lambda: texts(app, []))
        finally:
            self.stop_accessibility_bus()

    def test_a_screen_reader_finds_and_uses_every_control(self):
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["NO_AT_BRIDGE"] = "0"
        host = self.start_host()
        self.assertTrue(wait_for(self.visible_windows), "no window")
        autostart = os.path.join(self.env["XDG_CONFIG_HOME"], "autostart", "quorlaven-host.desktop")
        # A program in a build tree does not start at login by default.
        self.assertFalse(os.path.exists(autostart))
        # The accessibility bus belongs to this test's session bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        try:
            import pyatspi

            app = self.accessible_program(pyatspi)

            def controls(node, found):
                try:
                    role = node.getRoleName()
                except Exception:
                    return found
                if role in ("push button", "check box", "toggle button", "switch"):
                    states = node.getState()
                    if states.contains(pyatspi.STATE_SHOWING):
                        found.append(node)
                for child in node:
                    if child is not None:
                        controls(child, found)
                return found

            found = wait_for(lambda: controls(app, []))
            self.assertTrue(found, "no controls")
            unnamed = [c.getRoleName() for c in found if not (c.name or "").strip()]
            self.assertEqual(unnamed, [], "controls without a name")

            switch = [c for c in found if c.name == "Start at login"]
            self.assertEqual(len(switch), 1, [c.name for c in found])
            action = switch[0].queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            self.assertIn("Press", names)
            action.doAction(names.index("Press"))
            self.assertTrue(wait_for(lambda: os.path.exists(autostart)),
                            "pressing the switch did not switch start at login on")
        finally:
            host.terminate()
            host.wait(timeout=15)
            self.stop_accessibility_bus()

    def stop_accessibility_bus(self):
        # What the private bus activated for accessibility ends with the test.
        address = self.env["DBUS_SESSION_BUS_ADDRESS"].encode()
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if address in environ.read():
                        with open(f"/proc/{pid}/comm") as comm:
                            if comm.read().strip() in ("at-spi-bus-laun", "at-spi2-registr",
                                                       "dconf-service", "dbus-daemon"):
                                os.kill(int(pid), signal.SIGTERM)
            except (OSError, ProcessLookupError):
                pass


if __name__ == "__main__":
    unittest.main()
