#!/usr/bin/python3
# A keyboard for a headless mutter, whose seat has none until a key arrives:
# a remote-desktop session on the session bus, one press and release of Left
# Shift through it, then "keyboard" on standard output. The session (and with
# it the keyboard) lasts while this process runs, so it waits for standard
# input to close before it ends.
#   mutter-keyboard.py
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, parameters=None, reply=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, parameters,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)


# The compositor takes the name a moment after its socket appears.
for attempt in range(100):
    try:
        session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                       "CreateSession", None, "(o)").unpack()[0]
        break
    except GLib.Error:
        if attempt == 99:
            raise
        GLib.usleep(20000)
interface = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, interface, "Start")
left_shift = 42   # evdev KEY_LEFTSHIFT
call(session, interface, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (left_shift, True)))
call(session, interface, "NotifyKeyboardKeycode", GLib.Variant("(ub)", (left_shift, False)))
print("keyboard", flush=True)
sys.stdin.read()
