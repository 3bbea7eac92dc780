#!/usr/bin/python3
# A stand-in for the desktop's screen saver or for login1 on a test's
# private bus: owns the service's name, answers Inhibit and UnInhibit, and
# appends each call to the log file, one line each. login1's hold is a
# pipe whose far end it hands out; "released" is logged when that end is
# closed. Prints "ready" once the name is owned.
#
#   fake_inhibitor.py screensaver|login1 BUS_ADDRESS LOG_FILE
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

kind, address, log_path = sys.argv[1:4]


def log(line):
    with open(log_path, "a") as out:
        out.write(line + "\n")


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.next_cookie = 41

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u")
    def Inhibit(self, application, reason):
        self.next_cookie += 1
        log("Inhibit %s|%s -> %d" % (application, reason, self.next_cookie))
        return dbus.UInt32(self.next_cookie)

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        log("UnInhibit %d" % cookie)


class Login(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        log("Inhibit %s|%s|%s|%s" % (what, who, why, mode))
        readable, writable = os.pipe()

        def closed(fd, condition):
            log("released")
            os.close(fd)
            return False

        GLib.io_add_watch(readable, GLib.PRIORITY_DEFAULT, GLib.IO_HUP | GLib.IO_ERR, closed)
        handed = dbus.types.UnixFd(writable)
        os.close(writable)
        return handed


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
if kind == "screensaver":
    name = dbus.service.BusName("org.freedesktop.ScreenSaver", bus)
    service = ScreenSaver(bus)
else:
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    service = Login(bus)
print("ready", flush=True)
GLib.MainLoop().run()
