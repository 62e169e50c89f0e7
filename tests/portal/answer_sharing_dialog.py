#!/usr/bin/python3
"""Answers the desktop's screen-sharing dialog as a person would, for tests.

Watches the session bus for the portal asking its GNOME backend to start a
remote-desktop session, waits for the dialog to be drawn, then clicks it
through mutter's own remote-desktop interface: "allow" switches on remote
interaction and presses Share, "refuse" presses Cancel. Prints one line per
answer. Runs until it is ended. The clicks land where mutter 43's dialog
puts those controls on a 1280x720 monitor.

    answer_sharing_dialog.py allow|refuse
"""
import sys
import time

from gi.repository import Gio, GLib

TOGGLE = (830, 432)
SHARE = (852, 232)
CANCEL = (430, 232)
BTN_LEFT = 0x110
# GTK draws the dialog a moment after the backend was asked.
DRAW_WAIT_S = 2.0


class Clicker:
    def __init__(self, bus):
        self.bus = bus
        self.session = self.call('/org/gnome/Mutter/RemoteDesktop', 'org.gnome.Mutter.RemoteDesktop',
                                 'CreateSession', None)[0]
        self.call(self.session, 'org.gnome.Mutter.RemoteDesktop.Session', 'Start', None)

    def call(self, path, interface, method, args):
        reply = self.bus.call_sync('org.gnome.Mutter.RemoteDesktop', path, interface, method, args,
                                   None, Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply else ()

    def click(self, point):
        s = 'org.gnome.Mutter.RemoteDesktop.Session'
        # Relative motion from the top-left corner: absolute motion needs a stream.
        self.call(self.session, s, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (-10000.0, -10000.0)))
        time.sleep(0.1)
        self.call(self.session, s, 'NotifyPointerMotionRelative',
                  GLib.Variant('(dd)', (float(point[0]), float(point[1]))))
        time.sleep(0.2)
        for pressed in (True, False):
            self.call(self.session, s, 'NotifyPointerButton', GLib.Variant('(ib)', (BTN_LEFT, pressed)))
            time.sleep(0.05)
        time.sleep(0.4)


def main():
    answer = sys.argv[1] if len(sys.argv) > 1 else 'allow'
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    clicker = Clicker(Gio.DBusConnection.new_for_address_sync(address, flags, None, None))
    monitor = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    asked = []

    def on_message(connection, message, incoming):
        if not incoming or message.get_message_type() != Gio.DBusMessageType.METHOD_CALL:
            return message  # our own call, the bus's replies
        if (message.get_interface() == 'org.freedesktop.impl.portal.RemoteDesktop' and
                message.get_member() == 'Start'):
            # Handed to the main loop: filters run on GDBus's own thread.
            GLib.idle_add(lambda: asked.append(True))
        # Dropped: GDBus would answer a call it does not know with an error,
        # and a monitor that sends anything is cut off by the bus.
        return None

    monitor.add_filter(on_message)
    monitor.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
                      'org.freedesktop.DBus.Monitoring', 'BecomeMonitor',
                      GLib.Variant('(asu)', ([
                          "type='method_call',interface='org.freedesktop.impl.portal.RemoteDesktop',member='Start'"
                      ], 0)), None, Gio.DBusCallFlags.NONE, 5000, None)
    print('watching', flush=True)
    context = GLib.MainContext.default()
    while True:
        context.iteration(True)
        while asked:
            asked.pop()
            time.sleep(DRAW_WAIT_S)
            if answer == 'allow':
                clicker.click(TOGGLE)
                clicker.click(SHARE)
            else:
                clicker.click(CANCEL)
            print('answered', answer, flush=True)


if __name__ == '__main__':
    main()
