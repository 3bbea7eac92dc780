#!/bin/sh
# The tutorial document as a user opens it, in a network and mount
# namespace of its own (loopback only, a private /tmp): an X server with
# openbox, a private session bus, a fresh home and ALSA's null device.
# 1. `vantrel -t` opens the tutorial from Resources/ in a window of its
#    own, untitled under the tutorial's name, with its shots; its first
#    shot taken live shows its picture (the door's snapshot against the
#    picture in Resources/).
# 2. A second `vantrel -t` hands its command line to the running studio,
#    which opens a second tutorial.
# With VANTREL_GRAB_DIR set, pictures of the windows go there.
#   vantrel_tutorial_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="ip Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert compare identify gdbus python3"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")
resources="$(dirname "$(dirname "$program")")/Resources/startup_media"

studio_home "$alsa"
start_desktop :17

# A tutorial changed by the test is marked as changed.
tutorials() { xdotool search --onlyvisible --name '^Tutorial\*?$' 2>/dev/null | wc -l; }
has_tutorials() { [ "$(tutorials)" -eq "$1" ]; }

# 1. At start.
start_studio '^Tutorial$' -t
log_in_later 1-login "$main"

PYTHONPATH="$here" python3 - "$resources/1_welcome.png" "$dir" <<'EOP' || { [ -z "$grabs" ] || cp "$dir/live.png" "$grabs/1-live.png"; fail "the door's answers on the tutorial"; }
import re
import subprocess
import sys
import time

from vantrel_door import NULL, long, prop, send, spec, text, type_code

picture, folder = sys.argv[1], sys.argv[2]
failures = []


def check(name, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (name, got, want))


def count(container, kind):
    result, reply = send("core", "cnte", {"----": container, "kocl": type_code(kind)})
    found = re.findall(r"<(?:int32 )?(-?\d+)>", reply)
    return int(found[0]) if result == 0 and found else -1


document = spec("docu", "indx", long(1))
check("documents", count(NULL, "docu"), 1)
result, reply = send("core", "getd", {"----": prop("pnam", document)})
check("the document's name", re.findall(r"<'([^']*)'>", reply), ["Tutorial"])
normal = spec("wLay", "name", text("normal"), document)
# The blank shot every new document has, then the tutorial's three.
check("the normal layer's shots", count(normal, "wSht"), 4)
result, reply = send("core", "getd", {"----": prop("pnam", spec("wSht", "indx", long(2), normal))})
check("the first tutorial shot", re.findall(r"<'([^']*)'>", reply), ["Welcome"])
check("cue it", send("core", "setd", {"----": prop("pSht", normal),
                                      "data": spec("wSht", "indx", long(2), normal)})[0], 0)
check("a fast take", send("core", "setd", {"----": prop("wTSn", document), "data": text("fast")})[0], 0)
check("take it live", send("Kbrt", "Gogo", {"----": document})[0], 0)
# The live display shows the picture once the take is over: snapshots
# until one matches, for a minute at most.
end = time.monotonic() + 60
error = None
attempt = 0
while time.monotonic() < end:
    attempt += 1
    snapshot = "%s/live-%d.png" % (folder, attempt)
    if send("Kbrt", "SSnp", {"----": document, "Toto": text(snapshot)})[0] != 0:
        continue
    for _ in range(50):
        if subprocess.run(["test", "-s", snapshot]).returncode == 0:
            break
        time.sleep(0.1)
    size = subprocess.run(["identify", "-format", "%wx%h", snapshot], capture_output=True, text=True).stdout
    measured = subprocess.run(["compare", "-metric", "AE", "-fuzz", "12%", snapshot,
                               "(", picture, "-resize", size + "!", ")", "null:"],
                              capture_output=True, text=True)
    try:
        error = float(measured.stderr.split()[0])
    except (IndexError, ValueError):
        error = None
    # A few pixels at the letters' edges may differ in their blending.
    if error is not None and error < 640 * 480 / 100:
        break
    time.sleep(0.5)
check("pixels unlike the tutorial's first picture", error is not None and error < 640 * 480 / 100, True)
subprocess.run(["cp", snapshot, folder + "/live.png"])
if failures:
    print("\n".join(failures))
    sys.exit(1)
EOP
grab_window 1-tutorial "$main"
[ -z "$grabs" ] || cp "$dir/live.png" "$grabs/1-live.png"

# 2. A second start hands the switch over; a second tutorial opens.
(cd "$dir" && timeout 120 "$program" -t > "$dir/second.out" 2> "$dir/second.err") ||
	fail "a second start did not end well: $(cat "$dir/second.err")"
grep -q "already running took the command line" "$dir/second.out" ||
	fail "the second start did not say what it did: $(cat "$dir/second.out" "$dir/second.err")"
window_names() { for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$id"; done | sort | tr '\n' ','; }
wait_for 120 has_tutorials 2 || { grab no-second-tutorial; fail "the running studio opened no second tutorial: $(window_names)"; }
count=$(door_send core cnte "$(door_desc null 'uint32 0')" "$(door_code kocl): <$(door_desc type "uint32 $(door_code docu)")>")
echo "$count" | grep -q '^(0, .*<2>' || echo "$count" | grep -q '^(0, .*int32 2>' ||
	fail "the door counts other than two documents: $count"
grab tutorials
kill -0 $vantrel 2>/dev/null || fail "the studio ended with the second start"
echo "passed"
