#!/usr/bin/python3
"""A GTK 3 window for the menu and text tests, a process of its own.

  accessible_window.py [--menus N --items M]

Without options it shows a fixed menu bar (File: New, a separator, a checked
item, a disabled item, a submenu, a title with quotes; Edit: Copy), a text
entry, a password entry and a read-only entry. With --menus/--items the bar
holds N menus of M plain items each (for the benchmark).

Right-clicking the window's free area opens a context menu (Cut, Paste, a
separator, Delete). Every activated item prints "picked TITLE".

Commands on standard input, one JSON object a line, each answered by "ok"
(or "value TEXT" for "read"):
  {"focus": "entry"|"password"|"readonly"|"view"}
  {"set": TEXT, "caret": N}     sets the focused field's text and caret
                                (N in characters, as GTK counts)
  {"read": true}                prints the focused field's text and
                                selection (in characters) as
                                "value {"text":T,"start":S,"end":E}"
Once the window is on the screen it prints "window ID" (the X window id).
"""
import argparse
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def item(title, sensitive=True):
    i = Gtk.MenuItem(label=title)
    i.set_sensitive(sensitive)
    i.connect("activate", lambda _: say("picked " + title))
    return i


def fixed_menus(bar):
    file_menu = Gtk.Menu()
    file_menu.append(item("New"))
    file_menu.append(Gtk.SeparatorMenuItem())
    checked = Gtk.CheckMenuItem(label="Word wrap")
    checked.set_active(True)
    checked.connect("activate", lambda _: say("picked Word wrap"))
    file_menu.append(checked)
    file_menu.append(item("Print", sensitive=False))
    recent = Gtk.MenuItem(label="Recent")
    recent_menu = Gtk.Menu()
    recent_menu.append(item("notes.txt"))
    recent.set_submenu(recent_menu)
    file_menu.append(recent)
    file_menu.append(item('Say "hi"\\now'))
    top = Gtk.MenuItem(label="File")
    top.set_submenu(file_menu)
    bar.append(top)
    edit_menu = Gtk.Menu()
    edit_menu.append(item("Copy"))
    top = Gtk.MenuItem(label="Edit")
    top.set_submenu(edit_menu)
    bar.append(top)


def generated_menus(bar, menus, items):
    for m in range(menus):
        menu = Gtk.Menu()
        for i in range(items):
            menu.append(item("Item %d.%d" % (m, i)))
        top = Gtk.MenuItem(label="Menu %d" % m)
        top.set_submenu(menu)
        bar.append(top)


def context_menu():
    menu = Gtk.Menu()
    menu.append(item("Cut"))
    menu.append(item("Paste"))
    menu.append(Gtk.SeparatorMenuItem())
    menu.append(item("Delete"))
    menu.show_all()
    return menu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--menus", type=int, default=0)
    parser.add_argument("--items", type=int, default=0)
    args = parser.parse_args()

    window = Gtk.Window(title="Accessible test window")
    window.set_default_size(600, 400)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    bar = Gtk.MenuBar()
    if args.menus > 0:
        generated_menus(bar, args.menus, args.items)
    else:
        fixed_menus(bar)
    box.pack_start(bar, False, False, 0)

    entries = {
        "entry": Gtk.Entry(),
        "password": Gtk.Entry(visibility=False),
        "readonly": Gtk.Entry(editable=False),
    }
    for entry in entries.values():
        box.pack_start(entry, False, False, 0)
    view = Gtk.TextView()
    view.set_size_request(600, 40)
    box.pack_start(view, False, False, 0)

    # The free area below the entries opens the context menu.
    area = Gtk.EventBox()
    area.set_size_request(600, 250)
    popup = context_menu()

    def pressed(_, event):
        if event.button == 3:
            popup.popup_at_pointer(event)
            return True
        return False

    area.connect("button-press-event", pressed)
    box.pack_start(area, True, True, 0)
    window.add(box)

    def set_text(field, text, caret):
        if field is view:
            buffer = view.get_buffer()
            buffer.set_text(text)
            buffer.place_cursor(buffer.get_iter_at_offset(caret))
        else:
            field.set_text(text)
            field.set_position(caret)

    def read(field):
        if field is view:
            buffer = view.get_buffer()
            text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)
            bounds = buffer.get_selection_bounds()
            if bounds:
                start, end = bounds[0].get_offset(), bounds[1].get_offset()
            else:
                start = end = buffer.get_iter_at_mark(buffer.get_insert()).get_offset()
        else:
            text = field.get_text()
            bounds = field.get_selection_bounds()
            start, end = bounds if bounds else (field.get_position(), field.get_position())
        return {"text": text, "start": start, "end": end}

    def command(line):
        request = json.loads(line)
        if "focus" in request:
            name = request["focus"]
            (view if name == "view" else entries[name]).grab_focus()
        focused = window.get_focus()
        if "set" in request:
            set_text(focused, request["set"], request.get("caret", -1))
        if "read" in request:
            say("value " + json.dumps(read(focused)))
            return
        say("ok")

    def stdin_ready(channel, _):
        line = channel.readline()
        if not line:
            Gtk.main_quit()
            return False
        command(line)
        return True

    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, stdin_ready)

    def mapped(*_):
        say("window %d" % window.get_window().get_xid())
        return False

    window.connect("map-event", mapped)
    window.show_all()
    entries["entry"].grab_focus()
    Gtk.main()


main()
