#!/usr/bin/python3
"""A desktop notification service for the tests, on a bus of the test's own.

Usage:
    /usr/bin/python3 notification_service.py <bus address>

It takes the name org.freedesktop.Notifications on that bus, prints "ready"
(one line) on stdout once it serves it, and then one JSON object per line for
every Notify call, flushed before the reply goes out:
    {"app": ..., "replaces": ..., "icon": ..., "summary": ..., "body": ...,
     "actions": [...], "hints": {...}, "timeout": ...}
Stop it with SIGTERM to its PID.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        call = {
            "app": str(app),
            "replaces": int(replaces),
            "icon": str(icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) for k, v in hints.items()},
            "timeout": int(timeout),
        }
        print(json.dumps(call, ensure_ascii=False), flush=True)
        return self.last_id

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "pelicarta", "1", "1.2")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    service = Notifications(bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
