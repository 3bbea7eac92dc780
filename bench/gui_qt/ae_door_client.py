"""The scripting client of bench_ae_door: times getd calls through Send,
Peer.Ping to the same service and busctl GetId on the same bus."""
import subprocess
import sys
import time

import dbus


def code(text):
    return dbus.UInt32(int.from_bytes(text.encode("ascii"), "big"))


def desc(type_code, value):
    return dbus.Struct((code(type_code), value), signature="uv", variant_level=1)


def specifier():
    fields = dbus.Dictionary({
        code("want"): dbus.Struct((code("type"), dbus.UInt32(code("cobj"), variant_level=1)), signature="uv"),
        code("form"): dbus.Struct((code("enum"), dbus.UInt32(code("indx"), variant_level=1)), signature="uv"),
        code("seld"): dbus.Struct((code("long"), dbus.Int32(1, variant_level=1)), signature="uv"),
        code("from"): dbus.Struct((code("null"), dbus.ByteArray(b"", variant_level=1)), signature="uv"),
    }, signature="u(uv)", variant_level=1)
    return desc("obj ", fields)


def timed(label, count, call):
    latencies = []
    start = time.perf_counter()
    for _ in range(count):
        before = time.perf_counter()
        call()
        latencies.append(time.perf_counter() - before)
    wall = time.perf_counter() - start
    latencies.sort()
    p50 = latencies[len(latencies) // 2] * 1e6
    p99 = latencies[int(0.99 * (len(latencies) - 1))] * 1e6
    print(f"{label:<44} {count:>6} calls  {count / wall:>9.0f} calls/s  p50 {p50:>8.0f} us  p99 {p99:>8.0f} us")


def main():
    name = sys.argv[1]
    bus = dbus.SessionBus()
    door = dbus.Interface(bus.get_object(name, "/"), "org.vantrel.Application")
    params = dbus.Dictionary({code("----"): specifier()}, signature="uv")

    def getd():
        result, reply = door.Send(code("core"), code("getd"), params)
        if result != 0 or len(reply) != 1:
            raise SystemExit(f"getd answered {result}")

    peer = dbus.Interface(bus.get_object(name, "/"), "org.freedesktop.DBus.Peer")
    timed("Send core/getd (item 1 of application)", 10000, getd)
    timed("org.freedesktop.DBus.Peer.Ping (our service)", 10000, peer.Ping)
    timed("busctl --user call ... GetId (bus daemon)", 500, lambda: subprocess.run(
        ["busctl", "--user", "call", "org.freedesktop.DBus", "/", "org.freedesktop.DBus", "GetId"],
        check=True, stdout=subprocess.DEVNULL))


main()
