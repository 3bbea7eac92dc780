"""The program's door on the session bus, with gdbus as the client: events
of four-character codes whose parameters are typed descriptors, and
object specifiers that name a document, a layer, a shot or a property."""
import re
import subprocess


def code(text):
    return int.from_bytes(text.encode("latin-1"), "big")


def desc(kind, value):
    return "(uint32 %d, <%s>)" % (code(kind), value)


def long(n):
    return desc("long", "int32 %d" % n)


def text(s):
    return desc("TEXT", "'%s'" % s.replace("'", "\\'"))


def type_code(c):
    return desc("type", "uint32 %d" % code(c))


NULL = desc("null", "uint32 0")


def spec(want, form, key, container=NULL):
    items = {"want": type_code(want), "form": desc("enum", "uint32 %d" % code(form)), "seld": key, "from": container}
    body = ", ".join("uint32 %d: %s" % (code(k), v) for k, v in items.items())
    return desc("obj ", "@a{u(uv)} {%s}" % body)


def prop(p, container):
    return spec("prop", "prop", type_code(p), container)


def send(suite, event, params):
    """The event's result code and the reply's text."""
    body = ", ".join("uint32 %d: <%s>" % (code(k), v) for k, v in params.items())
    # Typed, so that gdbus needs no look at the method while the program
    # is still busy starting up.
    args = ["gdbus", "call", "--session", "--dest", "org.vantrel.Vantrel", "--object-path", "/", "--method",
            "org.vantrel.Application.Send", "uint32 %d" % code(suite), "uint32 %d" % code(event),
            "@a{uv} {%s}" % body]
    out = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise RuntimeError("gdbus failed: " + out.stderr)
    match = re.match(r"\((-?\d+), (.*)\)\s*$", out.stdout.strip(), re.S)
    if match is None:
        raise RuntimeError("unreadable answer: " + out.stdout)
    return int(match.group(1)), match.group(2)


def set_data(obj, value):
    return send("core", "setd", {"----": obj, "data": value})[0]
