#!/usr/bin/env python3
"""Scripts the running program through its door on the session bus, with
gdbus as the client, and checks each answer.

    vantrel_scripting_client.py <picture> <second document>  (scripts the first, then opens the second)
    vantrel_scripting_client.py closes                        (across the two documents, then closes both)
    vantrel_scripting_client.py older <document> <recording>  (records an older document's simple output)
    vantrel_scripting_client.py snapshot [path]    (the first document's live display)
    vantrel_scripting_client.py event <Kbrt event> (on the first document)
    vantrel_scripting_client.py live <picture> <snapshot>  (the picture's shot taken live, then a snapshot)
    vantrel_scripting_client.py shots              (the first document's shot names, by index)
    vantrel_scripting_client.py take <index>       (the first document's shot taken live, with a cut)
    vantrel_scripting_client.py closes-one         (closes the one document open)
"""
import os
import re
import subprocess
import sys
import time

from vantrel_door import NULL, code, desc, long, prop, send, spec, text, type_code


def ordinal(c):
    return desc("abso", "uint32 %d" % code(c))


def get(obj):
    return send("core", "getd", {"----": obj})


def ints(reply):
    """The int32 values of a reply, in order."""
    return [int(n) for n in re.findall(r"<(?:int32 )?(-?\d+)>", reply)]


def texts(reply):
    """The texts of a reply, in order."""
    return re.findall(r"<'([^']*)'>", reply)


def booleans(reply):
    """The booleans of a reply, in order."""
    return [b == "true" for b in re.findall(r"<(true|false)>", reply)]


LAYERS = ("text", "overlay", "normal", "underlay", "audio")


def shot_ids(container, count):
    """The ids of the container's shots 1 to count."""
    return [ints(get(prop("ID  ", spec("wSht", "indx", long(i + 1), container)))[1])[0] for i in range(count)]


def count_of(container, kind):
    result, reply = send("core", "cnte", {"----": container, "kocl": type_code(kind)})
    return ints(reply)[0] if result == 0 and ints(reply) else -1


def check_document_shots(name, document):
    """A document's shots are its layers' shots, layer after layer: the
    shots the operator sees in the layers' grids."""
    seen = []
    for layer in LAYERS:
        container = spec("wLay", "name", text(layer), document)
        seen += shot_ids(container, count_of(container, "wSht"))
    count = count_of(document, "wSht")
    check(name + ": shots of the document", count, len(seen))
    check(name + ": the document's shots in order", shot_ids(document, max(count, 0)), seen)
    return seen


failures = []


def check(name, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (name, got, want))


doc1 = spec("docu", "indx", long(1))
if sys.argv[1] in ("snapshot", "event"):
    params = {"----": doc1}
    if sys.argv[1] == "snapshot" and len(sys.argv) > 2:
        params["Toto"] = text(sys.argv[2])
    result = send("Kbrt", "SSnp" if sys.argv[1] == "snapshot" else sys.argv[2], params)[0]
    print(result)
    sys.exit(0 if result == 0 else 1)


def first_document(picture, second):
    """Scripts the first document, then opens the second."""
    normal = spec("wLay", "name", text("normal"), doc1)

    # Two pictures make two more shots on the normal layer.
    for n in (1, 2):
        check("add picture %d" % n, send("Kbrt", "ShM+", {"----": normal, "Path": text(picture % n)})[0], 0)
    check("ShM+ without a path", send("Kbrt", "ShM+", {"----": normal})[0], -1715)
    check("ShM+ of a missing file", send("Kbrt", "ShM+", {"----": normal, "Path": text(picture % 9)})[0], -43)
    check("ShM+ with a path that is no text", send("Kbrt", "ShM+", {"----": normal, "Path": doc1})[0], -1700)
    check("ShM+ without a direct object", send("Kbrt", "ShM+", {"Path": text(picture % 1)})[0], -1715)
    existing = picture % 1
    for name, path, want in (("an existing file", existing, -48), ("a folder", os.path.dirname(existing), -48),
                             ("a missing folder", existing + ".d/s.png", -43), ("a relative path", "s.png", -43),
                             ("/proc", "/proc/s.png", -43)):
        check("SSnp to " + name, send("Kbrt", "SSnp", {"----": doc1, "Toto": text(path)})[0], want)
    check("SSnp without Toto", send("Kbrt", "SSnp", {"----": doc1})[0], -1715)
    check("BrD+ with no recording set", send("Kbrt", "BrD+", {"----": doc1})[0], -1023)
    missing = spec("wSht", "ID  ", long(999999), doc1)
    check("doex of a missing shot", send("core", "doex", {"----": missing})[0], -1728)
    check("id of a missing shot", get(prop("ID  ", missing))[0], -1728)
    check("Sht- of a missing shot", send("Kbrt", "Sht-", {"----": normal, "Shot": missing})[0], -1728)
    text_layer = spec("wLay", "name", text("text"), doc1)
    normal_shot = spec("wSht", "indx", long(1), normal)
    check("pSht of the text layer to a normal shot",
          send("core", "setd", {"----": prop("pSht", text_layer), "data": normal_shot})[0], -1728)

    count = count_of(normal, "wSht")
    check("shots on the normal layer", count >= 3, True)
    every = spec("wSht", "indx", ordinal("all "), normal)
    result, reply = get(prop("ID  ", every))
    check("ids of every shot: result", result, 0)
    check("every shot of the normal layer, in order", ints(reply), shot_ids(normal, count))

    shots = check_document_shots("first document", doc1)
    # The document's last normal shot, by its place among the document's shots.
    normal_ids = shot_ids(normal, count)
    place = shots.index(normal_ids[-1]) + 1 if normal_ids[-1] in shots else 0
    check("Sht- of the document's shot by its place",
          send("Kbrt", "Sht-", {"----": doc1, "Shot": spec("wSht", "indx", long(place), doc1)})[0], 0)
    check("the normal layer after the delete", shot_ids(normal, count_of(normal, "wSht")), normal_ids[:-1])
    check("the document's shots after the delete", check_document_shots("after the delete", doc1),
          [i for i in shots if i != normal_ids[-1]])
    check("a shot past the document's last", get(spec("wSht", "indx", long(len(shots)), doc1))[0], -1728)

    check("a document by an unknown id", get(spec("docu", "ID  ", long(987654)))[0], -1728)
    result, reply = get(prop("pnam", spec("docu", "name", text("no such document"))))
    check("a document by an unknown name", (result, ints(reply)), (0, []))
    check("layer 6", get(spec("wLay", "indx", long(6), doc1))[0], -1728)
    check("foreground is the overlay", ints(get(prop("ID  ", spec("wLay", "name", text("foreground"), doc1)))[1]),
          [code("over")])
    slot = prop("wTPp", doc1)
    before = ints(get(slot)[1])
    check("wTPp set to 4", send("core", "setd", {"----": slot, "data": long(4)})[0], 0)
    check("wTPp after 4", ints(get(slot)[1]), before)
    for n in (3, 1, 2):
        check("wTPp set to %d" % n, send("core", "setd", {"----": slot, "data": long(n)})[0], 0)
        check("wTPp after %d" % n, ints(get(slot)[1]), [n])
    speed = prop("wTSn", doc1)
    check("wTSn of a new document", texts(get(speed)[1]), ["normal"])
    for value, want in (("fast", "fast"), ("no such speed", "fast"), ("slowest", "slowest")):
        check("wTSn set to " + value, send("core", "setd", {"----": speed, "data": text(value)})[0], 0)
        check("wTSn after " + value, texts(get(speed)[1]), [want])
    check("wHBs with no output set", booleans(get(prop("wHBs", doc1))[1]), [False])
    check("a private token from outside", subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.vantrel.Vantrel", "--object-path", "/", "--method",
         "org.vantrel.Application.Send", str(code("core")), str(code("getd")),
         "@a{uv} {%d: <%s>}" % (code("----"), desc("wDoc", "@ay [1,0,0,0,0,0,0,0]"))],
        capture_output=True, text=True).returncode != 0, True)

    # A second document: a shot of it sent with the first document deletes nothing.
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.vantrel.Vantrel", "--object-path", "/", "--method",
                    "org.vantrel.Application.OpenDocuments", "['%s']" % second], check=True, capture_output=True)
    check("the second document opened", documents_are(2), True)


def both_documents():
    """Across the two documents, then closes both."""
    doc2 = spec("docu", "indx", long(2))
    check_document_shots("second document", doc2)
    before = ints(send("core", "cnte", {"----": doc2, "kocl": type_code("wSht")})[1])
    other = spec("wSht", "indx", long(1), doc2)
    check("Sht- with another document's shot", send("Kbrt", "Sht-", {"----": doc1, "Shot": other})[0], -1728)
    check("nothing deleted", ints(send("core", "cnte", {"----": doc2, "kocl": type_code("wSht")})[1]), before)

    # Scripted closes never ask, though the first document has unsaved shots.
    for _ in range(2):
        check("close", send("core", "clos", {"----": doc1})[0], 0)
    check("documents once both are closed", documents_are(0), True)


def documents_are(n):
    for _ in range(600):
        if ints(send("core", "cnte", {"----": NULL, "kocl": type_code("docu")})[1]) == [n]:
            return True
        time.sleep(0.1)
    return False


def older_document(document, recording):
    """An older document keeps its outputs as one simple output: the door
    records it as the output window shows it, and says it has outputs."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.vantrel.Vantrel", "--object-path", "/", "--method",
                    "org.vantrel.Application.OpenDocuments", "['%s']" % document], check=True, capture_output=True)
    check("the older document opened", documents_are(1), True)
    check("wHBs of the older document", booleans(get(prop("wHBs", doc1))[1]), [True])
    check("BrD+ of the older document", send("Kbrt", "BrD+", {"----": doc1})[0], 0)
    for _ in range(600):
        if os.path.exists(recording) and os.path.getsize(recording) > 100000:
            break
        time.sleep(0.1)
    check("the recording grows", os.path.exists(recording) and os.path.getsize(recording) > 100000, True)
    check("BrD- of the older document", send("Kbrt", "BrD-", {"----": doc1})[0], 0)


def picture_live(picture, snapshot):
    """Adds the picture as a shot of the first document's normal layer,
    cues that shot, takes it live and writes a snapshot of the live
    display once the take is over."""
    normal = spec("wLay", "name", text("normal"), doc1)
    check("add the picture", send("Kbrt", "ShM+", {"----": normal, "Path": text(picture)})[0], 0)
    result, reply = send("core", "cnte", {"----": normal, "kocl": type_code("wSht")})
    count = ints(reply)[0] if result == 0 and ints(reply) else 0
    check("cue the picture's shot", send("core", "setd", {"----": prop("pSht", normal),
                                                          "data": spec("wSht", "indx", long(count), normal)})[0], 0)
    # The first script left the slowest speed: the take is made fast,
    # and its third of a second is over well before the snapshot.
    check("a fast take", send("core", "setd", {"----": prop("wTSn", doc1), "data": text("fast")})[0], 0)
    check("take it live", send("Kbrt", "Gogo", {"----": doc1})[0], 0)
    time.sleep(3)
    check("snapshot", send("Kbrt", "SSnp", {"----": doc1, "Toto": text(snapshot)})[0], 0)


def shot_names():
    """Prints the first document's shot names as the door counts them:
    shots 1 to the last on one line, then shot 0 and shot -1."""
    count = count_of(doc1, "wSht")
    names = [texts(get(prop("pnam", spec("wSht", "indx", long(i), doc1)))[1]) for i in range(1, count + 1)]
    print(",".join(n[0] if n else "?" for n in names))
    for index in (0, -1):
        name = texts(get(prop("pnam", spec("wSht", "indx", long(index), doc1)))[1])
        print("%d %s" % (index, name[0] if name else "?"))
    sys.exit(0)


def take(index):
    """Cues the first document's shot of that index on its normal layer
    and takes it live: no auto-live, which would take it as it is cued."""
    normal = spec("wLay", "name", text("normal"), doc1)
    check("no auto-live", send("core", "setd", {"----": prop("wALv", doc1), "data": desc("bool", "false")})[0], 0)
    check("cue shot %d" % index, send("core", "setd", {"----": prop("pSht", normal),
                                                       "data": spec("wSht", "indx", long(index), normal)})[0], 0)
    check("take it live", send("Kbrt", "Gogo", {"----": doc1})[0], 0)


if sys.argv[1] == "shots":
    shot_names()
elif sys.argv[1] == "take":
    take(int(sys.argv[2]))
elif sys.argv[1] == "closes-one":
    check("close", send("core", "clos", {"----": doc1})[0], 0)
    check("no document open", documents_are(0), True)
elif sys.argv[1] == "live":
    picture_live(sys.argv[2], sys.argv[3])
elif sys.argv[1] == "closes":
    both_documents()
elif sys.argv[1] == "older":
    older_document(sys.argv[2], sys.argv[3])
else:
    first_document(sys.argv[1], sys.argv[2])
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("passed")
