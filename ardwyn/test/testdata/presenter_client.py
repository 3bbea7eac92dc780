# A client of the presenter built on the standard library alone.
#   presenter_client.py PORT OUTDIR xmlrpc      -> OUTDIR/xmlrpc.txt
#   presenter_client.py PORT OUTDIR snapshot CROP_LEFT CROP_TOP CROP_RIGHT CROP_BOTTOM
#       -> snapshot.xml and snapshot.jpg, then mouse.xml and mouse.bin for
#          the shape the snapshot reply names (when it names one)
#   presenter_client.py PORT OUTDIR diffs
#       -> one SnapshotByDiffs call with the sequence id kept in OUTDIR/sequence
#          (0 at first): diffs.xml and diffs_1.jpg, diffs_2.jpg ... in part order
import email
import email.policy
import http.client
import os
import sys
import xml.etree.ElementTree as ET
import xmlrpc.client

port = int(sys.argv[1])
out = sys.argv[2]
action = sys.argv[3]


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def call_multipart(method, params):
    body = xmlrpc.client.dumps((params,), method)
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
    response = conn.getresponse()
    data = response.read()
    content_type = response.getheader("Content-Type")
    conn.close()
    if not content_type.startswith("multipart/related"):
        raise SystemExit("not multipart: " + content_type + " " + data.decode(errors="replace"))
    message = email.message_from_bytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + data, policy=email.policy.compat32)
    parts = message.get_payload()
    images = {}
    for part in parts[1:]:
        images[part["Content-ID"]] = part.get_payload(decode=True)
    return parts[0].get_payload(decode=True), images


def call_plain_or_multipart(method, params):
    body = xmlrpc.client.dumps((params,), method)
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
    response = conn.getresponse()
    data = response.read()
    content_type = response.getheader("Content-Type")
    conn.close()
    if not content_type.startswith("multipart/related"):
        return data, []
    message = email.message_from_bytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + data, policy=email.policy.compat32)
    parts = message.get_payload()
    return parts[0].get_payload(decode=True), [part.get_payload(decode=True) for part in parts[1:]]


if action == "xmlrpc":
    proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port)
    lines = ["CheckConnection %s" % proxy.CheckConnection()]
    width, height = proxy.Snapshot_MaximumRect()
    lines.append("Snapshot_MaximumRect %d %d" % (width, height))
    try:
        proxy.GetMenus()
        lines.append("GetMenus answered")
    except xmlrpc.client.Fault as fault:
        lines.append("GetMenus fault %d" % fault.faultCode)
    write("xmlrpc.txt", ("\n".join(lines) + "\n").encode())
elif action == "snapshot":
    crop = [int(v) for v in sys.argv[4:8]]
    xml, images = call_multipart("Snapshot", {"quality": "high", "crop_left": crop[0], "crop_top": crop[1],
                                              "crop_right": crop[2], "crop_bottom": crop[3]})
    write("snapshot.xml", xml)
    write("snapshot.jpg", images["<id_snapshot_image>"])
    mouse_id = ET.fromstring(xml).get("mouse_id")
    if mouse_id is not None:
        xml, images = call_multipart("SnapshotMouse", {"mouse_id": int(mouse_id)})
        write("mouse.xml", xml)
        write("mouse.bin", images["<id_mouse_shape>"])
elif action == "diffs":
    sequence_path = os.path.join(out, "sequence")
    sequence = int(open(sequence_path).read()) if os.path.exists(sequence_path) else 0
    xml, parts = call_plain_or_multipart("SnapshotByDiffs", {"quality": "high", "sequence_id": sequence})
    write("diffs.xml", xml)
    for index, part in enumerate(parts):
        write("diffs_%d.jpg" % (index + 1), part)
    write("sequence", ET.fromstring(xml).get("next_sequence_id").encode())
else:
    raise SystemExit("unknown action " + action)
