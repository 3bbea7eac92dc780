#!/bin/sh
# The program as a user starts it, from a copy of its folder tree, in a
# network and mount namespace of its own (loopback only, a private /tmp for
# its trace log): without any display it says it needs one and fails; on an
# X server of its own with a private session bus it starts, writes its
# version to the trace log, asks for the login over each main window (the
# user logs in later), takes a second launch's document through its
# door (the second launch, from another folder with a relative path, says
# so and ends with status 0), writes a snapshot of its
# live display for a script only where no file is, and ends with status 0 when
# its door is asked to quit, keeping its window places in the preferences;
# its terminal gets none of the lines ALSA and Avahi print by themselves.
#   vantrel_program_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="Xvfb dbus-daemon gdbus xdpyinfo xdotool xwininfo import convert python3 pngcheck"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")
document=$(outside "$3")

# A copy of the program's folder tree: bin/, Resources/ and PlugIns/.
root=$(dirname "$(dirname "$program")")
copy="$dir/Vantrel"
mkdir -p "$copy/bin"
cp "$program" "$copy/bin/vantrel"
cp -r "$root/Resources" "$root/PlugIns" "$copy/"
program="$copy/bin/vantrel"

mkdir -p "$dir/config" "$dir/data" "$dir/state" "$dir/cache" "$dir/runtime"
chmod 700 "$dir/runtime"
export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state"
export XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" ALSA_CONFIG_PATH="$alsa"
no_update_check "$dir/config"
program_suppressions

# Without a display and without Qt's offscreen platform.
unset DISPLAY QT_QPA_PLATFORM
"$program" > /dev/null 2> "$dir/nodisplay.err" && fail "started without a display"
grep -q "DISPLAY" "$dir/nodisplay.err" || fail "the message does not name DISPLAY: $(cat "$dir/nodisplay.err")"

# A bus and a display, and no window manager.
start_bus
start_x :9

name_owned() {
	gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
		--method org.freedesktop.DBus.NameHasOwner org.vantrel.Vantrel | grep -q true
}
"$program" > /dev/null 2> "$dir/vantrel.err" &
vantrel=$!
started $vantrel
wait_for 240 name_owned || fail "the program did not open its door on the bus"
grep -q "Bundle version : " "$XDG_STATE_HOME/quorvel_trace_log.txt" || fail "no version line in the trace log"
# One main window, titled with the untitled document's name.
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Untitled 1$' | head -n 1)
[ -n "$window" ] || fail "no main window appeared"
[ "$(xdotool search --onlyvisible --name '^Untitled' | wc -l)" -eq 1 ] || fail "more than one main window"
log_in_later
# The live view (the right half) shows the splash shot: a title over its
# background in many shades, where an empty view is one colour. Each look
# takes a screenshot; the looks go on for two minutes at most.
live_colours() {
	import -window "$window" "$dir/window.png" 2>/dev/null || return 1
	width=$(convert "$dir/window.png" -format %w info:)
	height=$(convert "$dir/window.png" -format %h info:)
	convert "$dir/window.png" -crop "$((width / 2 - 16))x$((height - 80))+$((width / 2 + 8))+40" +repage \
		-format %k info:
}
splash_live() { [ "$(live_colours)" -gt 16 ]; }
wait_for 120 splash_live || fail "the live view does not show the splash shot ($(live_colours) colours)"
# A script's snapshot of the live display is a PNG at a path that did not
# exist; an existing file and a symbolic link are left as they are, and
# each refusal answers its code: -48 for what is there, -43 for a relative
# path, -1715 without a path.
client="$(dirname "$0")/vantrel_scripting_client.py"
python3 "$client" snapshot "$dir/live.png" >/dev/null || fail "the snapshot event was refused"
wait_for 60 test -s "$dir/live.png" || fail "no snapshot was written"
pngcheck -q "$dir/live.png" >/dev/null || fail "the snapshot is not a sound PNG"
echo "kept" > "$dir/kept.txt"
ln -s "$dir/kept.txt" "$dir/link.png"
echo "existing" > "$dir/existing.png"
answer=$(python3 "$client" snapshot "$dir/existing.png")
[ "$answer" = -48 ] || fail "a snapshot onto a file was answered $answer"
answer=$(python3 "$client" snapshot "$dir/link.png")
[ "$answer" = -48 ] || fail "a snapshot onto a link was answered $answer"
answer=$(python3 "$client" snapshot relative.png)
[ "$answer" = -43 ] || fail "a snapshot to a relative path was answered $answer"
answer=$(python3 "$client" snapshot)
[ "$answer" = -1715 ] || fail "a snapshot without a path was answered $answer"
[ "$(cat "$dir/existing.png")" = existing ] || fail "a snapshot replaced an existing file"
[ -L "$dir/link.png" ] && [ "$(cat "$dir/kept.txt")" = kept ] || fail "a snapshot went through a link"
# A second launch from another folder hands its command line to the
# running one (started in /), says so and ends at once; the document it
# names by a relative path opens in a window of its own.
mkdir -p "$dir/elsewhere"
cp "$document" "$dir/elsewhere/second.hqtz"
(cd "$dir/elsewhere" && timeout 120 "$program" second.hqtz > "$dir/second.out" 2> "$dir/second.err") ||
	fail "a second launch did not end well: $(cat "$dir/second.err")"
grep -q "already running took the command line" "$dir/second.out" ||
	fail "the second launch did not say what it did: $(cat "$dir/second.out" "$dir/second.err")"
kill -0 $vantrel 2>/dev/null || fail "the first instance ended with the second"
second=$(timeout 60 xdotool search --sync --onlyvisible --name '^second$' | head -n 1)
[ -n "$second" ] || fail "the handed-over document did not open"
# The login put off in the first window is not asked again: the second
# window asks as it is shown, before its views are drawn.
wait_for 120 drawn "$second" || fail "the second window is not drawn ($(colours "$second") colours)"
login_shown && fail "the second window asked again for the login put off"
# The quit key of the main window ends the program.
xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+q || fail "xdotool could not press the quit key"
wait $vantrel
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q "window_information" "$dir/config/com.tolvsoftware.vantrel.prefs.xml" ||
	fail "the window places were not saved"
no_library_noise "$dir/vantrel.err"
echo "passed"
