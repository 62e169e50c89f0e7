#!/usr/bin/python3
"""Load and bad input against the real host while two viewers keep watching.

Runs the headless host (synthetic picture) as a user of its own, pairs two
devices, measures their frame rate unloaded, then again while this script
throws at the host: bursts of connections from many 127.x.y.z addresses,
handshakes abandoned half-way, slow senders (one byte a second), oversize
frames, garbage, and UDP garbage at the media port. Checks the admission
limits, the viewers' frame rate, the host's memory afterwards and its open
file descriptors. Everything is on loopback, bounded in count and time.

Usage: bench/load_test.py BIN_DIR [--quick | --check] [--allocator]
       (exit 1 when a figure fails)

--allocator also reads glibc's own account of the host's heap (bytes in use
against bytes held from the system, through gdb) after each phase, and what
resident memory malloc_trim gives back at the end: it tells memory the
program still uses from memory the allocator keeps for reuse.

--check is the bounded form the test suite runs: the same abuse, but only the
rules that do not depend on the machine's speed (the admission limits exactly,
every viewer receiving frames in every second under load, no descriptor
growing from one round to the next); the frame-rate and memory ratios are
left to the full run.
"""

import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
CHECK = "--check" in sys.argv
ALLOCATOR = "--allocator" in sys.argv
QUICK = "--quick" in sys.argv or CHECK
ATTEMPTS = 200 if QUICK else 1000
SECONDS = 5 if CHECK else 6 if QUICK else 12


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def gdb_call(pid, expression):
    subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", f"call {expression}"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)


def heap_kib(host):
    """(in use, held from the system) in KiB, from malloc_stats() in the host."""
    before = len(host.output())
    gdb_call(host.process.pid, "(void)malloc_stats()")
    wait_until(lambda: "max mmap bytes" in host.output()[before:], 10)
    total = host.output()[before:].split("Total (incl. mmap):", 1)[1]
    held = int(re.search(r"system bytes\s+=\s+(\d+)", total).group(1))
    used = int(re.search(r"in use bytes\s+=\s+(\d+)", total).group(1))
    return used // 1024, held // 1024


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def fd_targets(pid):
    targets = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            targets[int(fd)] = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            pass
    return targets


def fds(pid):
    """Open descriptors other than the wake-up eventfd each Qt thread owns:
    pooled worker threads come and go (they expire after 30 s idle), a leak
    under abuse is a socket or a file."""
    return sum(1 for t in fd_targets(pid).values() if t != "anon_inode:[eventfd]")


def describe_fds(pid):
    targets = fd_targets(pid)
    eventfds = sum(1 for t in targets.values() if t == "anon_inode:[eventfd]")
    return f"{len(targets)} descriptors ({eventfds} thread wake-ups, {len(os.listdir(f'/proc/{pid}/task'))} threads)"


class Host:
    """The real host program, headless, in `work` as its user's folders;
    `program` and `environment` replace the built program and add to or
    override its environment (the fault tests use both)."""

    def __init__(self, work, program=None, environment=None, ports=None):
        self.work = work
        self.port, self.udp = ports or (free_port(), free_port())
        os.makedirs(f"{work}/run", mode=0o700, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": work, "XDG_CONFIG_HOME": f"{work}/config", "XDG_DATA_HOME": f"{work}/data",
            "XDG_STATE_HOME": f"{work}/state", "XDG_RUNTIME_DIR": f"{work}/run",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={work}/no-bus",
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={work}/no-bus",
            "QUORLAVEN_TCP_PORT": str(self.port), "QUORLAVEN_UDP_PORT": str(self.udp),
            "QUORLAVEN_HOST_NAME": "Load Host", "QVHC_CAPTURE": "synthetic",
            "QVHC_SYNTHETIC_SIZE": "640x360",
        })
        self.env.update(environment or {})
        self.log = open(f"{work}/host.log", "w+")
        self.process = subprocess.Popen([program or f"{BIN}/quorlaven_host", "--headless"], env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.wait_for(f"on TCP port {self.port}")

    def output(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def wait_for(self, text, seconds=10):
        if not wait_until(lambda: text in self.output(), seconds):
            raise SystemExit(f"the host did not print {text!r}:\n{self.output()}")

    def pair(self, home):
        env = dict(self.env, QUORLAVEN_DEVICE_HOME=home)
        before = self.output().count("Pairing request from ")
        pairing = subprocess.Popen([f"{BIN}/quorlaven-device", "pair", f"127.0.0.1:{self.port}"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_until(lambda: self.output().count("Pairing request from ") > before):
            raise SystemExit("no pairing request reached the host")
        subprocess.run([f"{BIN}/quorlaven_host", "--approve"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)
        if pairing.wait(timeout=15) != 0:
            raise SystemExit("pairing failed")
        return env

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def watch(env, port, seconds):
    """Frame rates a device sees, one per second after the first (which
    includes the start)."""
    run = subprocess.run([f"{BIN}/quorlaven-device", "view", f"127.0.0.1:{port}", "--stats",
                          "--seconds", str(seconds), "--fps", "30"],
                         env=env, capture_output=True, text=True, timeout=seconds + 30)
    rates = [float(x) for x in re.findall(r"^fps ([0-9.]+)", run.stdout, re.M)]
    return rates[1:] if len(rates) > 2 else rates


def mean(rates):
    return sum(rates) / len(rates) if rates else 0.0


def viewers(envs, port, seconds):
    results = [[] for _ in envs]

    def one(i):
        results[i] = watch(envs[i], port, seconds)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(envs))]
    for t in threads:
        t.start()
    return threads, results


def connect_from(address, port, timeout=2.0):
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((address, 0))
    s.connect(("127.0.0.1", port))
    return s


def still_open(s):
    """True when the host has not closed the socket (no EOF, no reset)."""
    s.setblocking(False)
    try:
        return s.recv(1, socket.MSG_PEEK) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


def admission_burst(port, one_address):
    """Twelve connections at once, from one fresh address or from twelve:
    how many stay waiting for their handshake."""
    base = f"127.77.{random.randint(1, 250)}."
    sockets = []
    for i in range(12):
        address = base + ("9" if one_address else str(10 + i))
        try:
            sockets.append(connect_from(address, port))
        except OSError:
            pass
    time.sleep(0.4)
    kept = sum(1 for s in sockets if still_open(s))
    for s in sockets:
        s.close()
    return kept


def abuse(port, udp, seconds, attempts):
    """Connection bursts, half handshakes, slow senders, oversize frames,
    garbage; and UDP garbage. Returns how many attempts were made."""
    deadline = time.monotonic() + seconds
    made = 0
    slow = []
    udp_socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    while made < attempts and time.monotonic() < deadline:
        address = f"127.{random.randint(1, 250)}.{random.randint(1, 250)}.{random.randint(1, 250)}"
        kind = made % 5
        try:
            s = connect_from(address, port, timeout=0.5)
            if kind == 0:  # half a handshake: a length and part of the JSON
                s.send(struct.pack(">I", 60) + b'{"id":"x","v":3,')
            elif kind == 1:  # oversize frame
                s.send(struct.pack(">I", 0xFFFFFFF0) + os.urandom(64))
            elif kind == 2:  # garbage
                s.send(os.urandom(256))
            elif kind == 3 and len(slow) < 8:  # a slow sender, kept open
                slow.append(s)
                s = None
            if s:
                s.close()
        except OSError:
            pass  # refused or reset: the host protects itself
        udp_socket.sendto(os.urandom(random.randint(1, 1400)), ("127.0.0.1", udp))
        for s in list(slow):  # one byte a second each
            try:
                s.send(b"{")
            except OSError:
                slow.remove(s)
        made += 1
        time.sleep(seconds / attempts / 2)
    for s in slow:
        s.close()
    udp_socket.close()
    return made


def loaded_round(host, envs):
    """The viewers watch while the abuse runs; returns their per-second rates
    and how many attempts were made."""
    # The viewers are established before the abuse starts: a new connection
    # competes with the abuse for the shared admission bucket, and may lose.
    threads, rates = viewers(envs, host.port, SECONDS + 2)
    time.sleep(2)
    made = abuse(host.port, host.udp, SECONDS - 1, ATTEMPTS)
    for t in threads:
        t.join()
    time.sleep(4)  # abandoned handshakes time out
    return rates, made


def main():
    work = tempfile.mkdtemp()
    failures = []
    host = None
    try:
        host = Host(work)
        envs = [host.pair(f"{work}/device{i}") for i in range(2)]
        pid = host.process.pid
        time.sleep(1)

        threads, unloaded = viewers(envs, host.port, SECONDS)
        for t in threads:
            t.join()
        rss_before, fds_before = rss_kib(pid), fds(pid)
        heaps = [("unloaded", rss_before, heap_kib(host))] if ALLOCATOR else []
        print(f"unloaded: viewers at {mean(unloaded[0]):.1f} and {mean(unloaded[1]):.1f} fps; "
              f"host {rss_before} KiB resident, {describe_fds(pid)}")

        # At most 2 handshakes at a time from one address, 6 in all.
        for one_address, limit in ((True, 2), (False, 6)):
            kept = admission_burst(host.port, one_address)
            print(f"admission: {kept} of 12 simultaneous connections from "
                  f"{'one address' if one_address else 'twelve addresses'} stayed (limit {limit})")
            if kept != limit:
                failures.append(f"{kept} handshakes at once where the limit is {limit}")
            time.sleep(3.5)  # their handshake time runs out

        loaded, made = loaded_round(host, envs)
        print(f"under load ({made} bad connection attempts, as many UDP datagrams): viewers at "
              f"{mean(loaded[0]):.1f} and {mean(loaded[1]):.1f} fps "
              f"(slowest seconds {min(loaded[0], default=0):.0f} and {min(loaded[1], default=0):.0f})")
        for i, rates in enumerate(loaded):
            if not rates or min(rates) <= 0:
                failures.append(f"viewer {i} went without frames under load: {rates}")
        if not CHECK:
            for before, after in zip(unloaded, loaded):
                if mean(before) <= 0 or mean(after) < 0.9 * mean(before):
                    failures.append(f"frame rate fell from {mean(before):.1f} to {mean(after):.1f} fps")

        # The host gives a burst's freed memory back once it has been quiet
        # for 2 s; its check runs every 2 s.
        time.sleep(5)
        rss_first, fds_first = rss_kib(pid), fds(pid)
        targets_first = fd_targets(pid)
        if ALLOCATOR:
            heaps.append(("after one round", rss_first, heap_kib(host)))
        # A second round tells a leak (growing again) from the allocator
        # keeping what the first round needed.
        loaded_round(host, envs)
        time.sleep(5)
        rss_after, fds_after = rss_kib(pid), fds(pid)
        if ALLOCATOR:
            heaps.append(("after two rounds", rss_after, heap_kib(host)))
            gdb_call(pid, "(int)malloc_trim(0)")
            heaps.append(("after malloc_trim", rss_kib(pid), heap_kib(host)))
            for phase, rss, (used, held) in heaps:
                print(f"heap {phase}: {rss} KiB resident; malloc: {used} KiB in use, "
                      f"{held} KiB held from the system, {held - used} KiB free in its arenas")
        print(f"after the first round: {rss_first} KiB resident "
              f"({100 * (rss_first - rss_before) / rss_before:+.1f} % on unloaded); after a second: "
              f"{rss_after} KiB ({100 * (rss_after - rss_first) / rss_first:+.1f} % on the first)")
        print(f"afterwards: host {rss_after} KiB resident ({100 * (rss_after - rss_before) / rss_before:+.1f} %), "
              f"sockets and files {fds_before} unloaded, {fds_first} after one round, {fds_after} after two; "
              f"{describe_fds(pid)}")
        # A trim may leave the first round below the start: a leak grows past both.
        if not CHECK and rss_after > max(rss_first, rss_before) * 1.05:
            failures.append(f"resident memory grew again, from {rss_first} to {rss_after} KiB")
        if not CHECK and rss_after > rss_before * 1.05:
            failures.append(f"resident memory stayed above its start: {rss_before} to {rss_after} KiB")
        # Some descriptors are opened once, at the first need; a leak grows every round.
        if fds_after > fds_first:
            grown = {fd: t for fd, t in fd_targets(pid).items() if targets_first.get(fd) != t}
            failures.append(f"descriptors grew from {fds_first} to {fds_after} in the second round: {grown}")
        if host.process.poll() is not None:
            failures.append("the host ended")
    finally:
        if host:
            host.stop()
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
