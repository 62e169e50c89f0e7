#!/usr/bin/python3
"""The reference for run_automation_bench.sh: a pyatspi client (what screen
readers are built on) doing the host core's work on the same window.

  atspi_reference.py menubar PID READS   median time to read the menu bar's
                                         entries and items (name, role, states,
                                         children), as the host core reads them
  atspi_reference.py text PID SECONDS    CPU of reading the focused field's
                                         text and caret every 150 ms
Prints "RESULT menu_ms=…" or "RESULT text_cpu_percent=…".
"""
import statistics
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

Atspi.set_timeout(1500, 5000)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app.get_process_id() == pid:
            return app
    sys.exit("no application with pid %d on the bus" % pid)


def find(node, role):
    if node.get_role() == role:
        return node
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), role)
        if found:
            return found
    return None


def read_item(item):
    role = item.get_role()
    name = item.get_name()
    states = item.get_state_set()
    enabled = states.contains(Atspi.StateType.ENABLED)
    checked = states.contains(Atspi.StateType.CHECKED)
    children = item.get_child_count() if role != Atspi.Role.SEPARATOR else 0
    return (role, name, enabled, checked, children)


def read_bar(bar):
    entries = []
    for i in range(bar.get_child_count()):
        entry = bar.get_child_at_index(i)
        if entry.get_name():
            items = [read_item(entry.get_child_at_index(j)) for j in range(entry.get_child_count())]
            entries.append((entry.get_name(), items))
    return entries


def menubar(pid, reads):
    app = application(pid)
    times = []
    for _ in range(reads + 1):
        begin = time.perf_counter()
        frame = app.get_child_at_index(0)
        read_bar(find(frame, Atspi.Role.MENU_BAR))
        times.append((time.perf_counter() - begin) * 1000)
    print("RESULT menu_ms=%.3f" % statistics.median(times[1:]))


def text(pid, seconds):
    app = application(pid)
    rule = Atspi.MatchRule.new(Atspi.StateSet.new([Atspi.StateType.FOCUSED]),
                               Atspi.CollectionMatchType.ALL, {}, Atspi.CollectionMatchType.NONE,
                               [], Atspi.CollectionMatchType.NONE, [],
                               Atspi.CollectionMatchType.NONE, False)
    collection = app.get_collection_iface()
    cpu = time.process_time()
    begin = time.monotonic()
    while time.monotonic() - begin < seconds:
        focused = collection.get_matches(rule, Atspi.CollectionSortOrder.CANONICAL, 1, True)
        if focused:
            field = focused[0].get_text_iface()
            field.get_text(0, -1)
            field.get_n_selections()
            field.get_caret_offset()
        time.sleep(0.15)
    used = time.process_time() - cpu
    print("RESULT text_cpu_percent=%.3f" % (100 * used / (time.monotonic() - begin)))


if __name__ == "__main__":
    mode, pid, amount = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    menubar(pid, amount) if mode == "menubar" else text(pid, amount)
