# A client of the presenter built on the standard library alone:
#   loxeran_client.py PORT             -> the maximum rectangle and the menus, one line each
#   loxeran_client.py PORT menus-forever -> asks for the menus until it fails
# The menus travel as a "record" element, which xmlrpc.client does not
# read, so the reply is parsed here.
import http.client
import sys
import xml.etree.ElementTree as ET
import xmlrpc.client

port = int(sys.argv[1])


def call(method):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("POST", "/RPC2", xmlrpc.client.dumps((), method), {"Content-Type": "text/xml"})
    data = conn.getresponse().read()
    conn.close()
    return data


def describe(entry, depth, lines):
    fields = ["checked=%d" % (entry.get("checked") in ("1", "true"))]
    for name in ("device_index", "options", "id"):
        if entry.get(name) is not None:
            fields.append("%s=%s" % (name, entry.get(name)))
    title = entry.get("title", "")
    if title.startswith("Screen '"):
        title = "screen"
    lines.append("  " * depth + title + " " + " ".join(fields))
    for child in entry:
        describe(child, depth + 1, lines)


if len(sys.argv) > 2 and sys.argv[2] == "menus-forever":
    while True:
        call("GetMenus")

proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port)
width, height = proxy.Snapshot_MaximumRect()
lines = ["Snapshot_MaximumRect %d %d" % (width, height)]
record = ET.fromstring(call("GetMenus")).find("params/param/record")
if record is None:
    raise SystemExit("GetMenus gave no record")
for entry in record:
    describe(entry, 0, lines)
print("\n".join(lines))
