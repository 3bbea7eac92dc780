#!/bin/sh
# Scripts the program through its door: the program runs on an X server
# with openbox and ALSA's null device, on a private session bus this test
# starts, in a network and mount namespace of its own; the client
# (vantrel_scripting_client.py) talks to it with gdbus. Each main window
# asks for the login as it opens, and the user answers it with its Later
# button before the scripts reach that window's document.
#   vantrel_scripting_test.sh <program> <alsa configuration> <document>
set -u
for tool in unshare Xvfb openbox dbus-daemon xprop gdbus xdotool xwininfo python3 convert; do
	command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is not installed"; exit 1; }
done
if [ "${VANTREL_TEST_INSIDE:-}" != 1 ]; then
	unshare -n -m true 2>/dev/null || { echo "FAILED: cannot make a private namespace"; exit 1; }
	VANTREL_TEST_INSIDE=1 exec unshare -n -m sh "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
program="$1"
alsa="$2"
document="$3"
. "$here/program_world.sh"
program=$(outside "$program")
alsa=$(outside "$alsa")
document=$(outside "$document")

mkdir -p "$dir/config" "$dir/data" "$dir/state" "$dir/cache" "$dir/runtime"
chmod 700 "$dir/runtime"
export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state"
export XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" ALSA_CONFIG_PATH="$alsa"
cat > "$dir/config/com.tolvsoftware.vantrel.prefs.xml" <<'PREFS'
<preferences version="1"><update pref_update_automatic="false"/></preferences>
PREFS
program_suppressions

for n in 1 2; do convert -size 32x24 "xc:rgb($((n * 100)),0,0)" "$dir/picture$n.png" || fail "no picture"; done
cp "$document" "$dir/second.hqtz"

start_desktop :13

name_owned() {
	gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
		--method org.freedesktop.DBus.NameHasOwner org.vantrel.Vantrel | grep -q true
}
"$program" > /dev/null 2> "$dir/vantrel.err" &
vantrel=$!
pids="$pids $vantrel"
wait_for 240 name_owned || fail "the program did not open its door on the bus"
log_in_later
python3 "$here/vantrel_scripting_client.py" "$dir/picture%d.png" "$dir/second.hqtz" || fail "a script was answered wrongly"
python3 "$here/vantrel_scripting_client.py" closes || fail "a script across the documents was answered wrongly"
gdbus call --session --dest org.vantrel.Vantrel --object-path / --method org.vantrel.Application.Quit >/dev/null ||
	fail "the door did not take the quit"
wait $vantrel
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "passed"
