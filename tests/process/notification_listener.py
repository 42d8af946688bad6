#!/usr/bin/python3
"""A stand-in for the desktop's notification service on a private session
bus. Owns org.freedesktop.Notifications, writes each notification it is sent
to OUT as one JSON line, touches READY once it listens, and ends after a
minute at the latest.

Usage: notification_listener.py OUT READY"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"
out, ready = sys.argv[1], sys.argv[2]


class Notifications(dbus.service.Object):
    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        with open(out, "a", encoding="utf-8") as f:
            f.write(json.dumps({
                "app": str(app), "replaces": int(replaces), "icon": str(icon), "summary": str(summary),
                "body": str(body), "actions": [str(a) for a in actions],
                "hints": {str(k): (int(v) if isinstance(v, (dbus.Byte, dbus.Int32, dbus.UInt32)) else str(v))
                          for k, v in hints.items()},
                "timeout": int(timeout)}) + "\n")
        return 1

    @dbus.service.method(INTERFACE, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(INTERFACE, out_signature="ssss")
    def GetServerInformation(self):
        return ["test listener", "vantorel tests", "1", "1.2"]


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(INTERFACE, bus)
Notifications(bus, "/org/freedesktop/Notifications")
open(ready, "w").close()
loop = GLib.MainLoop()
GLib.timeout_add_seconds(60, loop.quit)
loop.run()
