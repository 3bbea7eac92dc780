#!/bin/sh
# A built-in server that cannot start, through the real studio, in a
# network and mount namespace of its own: an X server with openbox, a
# private session bus, a fresh home and ALSA's null device. The studio
# opens a document whose one output is the built-in server at "studio".
# Each start through the door (BrN+) answers the failure's code, and the
# window's alert says what failed in words the operator can act on, with
# the address players would use, port and all:
#   port 7070 taken by another program: -1112, quit that program;
#   the studio not allowed ports below 8000: -1111, not allowed;
#   the port free again: 0, and a player reads the stream;
#   a second studio without GStreamer's RTP plug-in: -1111, install the
#   package gstreamer1.0-plugins-good.
# With VANTREL_GRAB_DIR set, each alert's picture goes there.
#
#   vantrel_server_failure_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert xdg-user-dirs-update gdbus python3 ffprobe setpriv ss gst-inspect-1.0"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")

studio_home "$alsa"
start_desktop :15

output_document "$dir/served.hqtz" "output_type=\"2\" output_transport=\"6\" output_location=\"studio\""
url=rtsp://127.0.0.1:7070/studio.sdp
unprivileged=/proc/sys/net/ipv4/ip_unprivileged_port_start

# A studio on the document, without the right to listen on ports that
# are not open to every user: as a user's studio runs.
open_studio() {
	setpriv --bounding-set -net_bind_service "$program" "$dir/served.hqtz" > "$dir/vantrel.out" 2> "$dir/vantrel.err" &
	vantrel=$!
	started $vantrel
	log_in_later
	wait_for 120 shown "served.*" ||
		fail "the document's window did not open: $(xdotool search --onlyvisible --name . getwindowname %@)"
}
quit_studio() {
	gdbus call --session --dest org.vantrel.Vantrel --object-path / --method org.vantrel.Application.Quit >/dev/null ||
		fail "the door did not take the quit"
	wait "$vantrel"
	status=$?
	[ "$status" -eq 0 ] || fail "the studio ended with status $status"
}
# The door's answer to an event on the document.
answer() { python3 "$here/vantrel_scripting_client.py" event "$1"; }

# The newest layout written since the mark that shows an alert's message.
mark() { touch "$dir/mark"; }
alert_layout() {
	for file in $(find "$layout" -name '*.txt' -newer "$dir/mark" 2>/dev/null); do
		grep -q "^title	dialog_msg	" "$file" && { echo "$file"; return 0; }
	done
	return 1
}
title_in() { awk -F '\t' -v name="$2" '$1 == "title" && $2 == name { print $3; exit }' "$1"; }
# A start through the door that fails: its answer and its alert's two
# lines, then the alert answered with its OK button.
expect_failure() {
	name=$1 code=$2 first=$3
	mark
	got=$(answer BrN+)
	[ "$got" = "$code" ] || fail "$name: the door answered $got, not $code"
	wait_for 60 alert_layout || { grab "$name-no-alert"; fail "$name: no alert came up"; }
	file=$(alert_layout)
	[ "$(title_in "$file" dialog_msg)" = "$first" ] || fail "$name: the alert says \"$(title_in "$file" dialog_msg)\""
	[ "$(title_in "$file" dialog_msg2)" = "Destination: $url" ] ||
		fail "$name: the alert's destination reads \"$(title_in "$file" dialog_msg2)\""
	alert=""
	for id in $(xprop -root _NET_CLIENT_LIST | sed 's/.*# //' | tr ',' '\n' | tr -d ' '); do
		[ "$(window_layout "$id")" = "$file" ] && alert=$(printf '%d' "$id")
	done
	[ -n "$alert" ] || fail "$name: the alert's window is not found"
	grab_window "$name" "$alert"
	ok=$(frame_in "$file" view btn_ok) || fail "$name: the alert has no OK button"
	click_in $ok
	alert_gone() { ! xwininfo -id "$alert" 2>/dev/null | grep -q IsViewable; }
	wait_for 60 alert_gone || { grab "$name-alert-stays"; fail "$name: the alert stayed after its OK"; }
	echo "$name: $got, \"$first\""
}

open_studio

# 1. Another program holds the port.
python3 -c 'import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 7070)); s.listen(1); time.sleep(600)' &
holder=$!
started $holder
wait_for 60 sh -c "ss -Hltn | grep -q ':7070 '" || fail "the port was not taken"
expect_failure port-taken -1112 \
	"The built-in streaming server could not use port 7070: another program is using it. Quit that program, then start again. [-1112]"
kill $holder
wait $holder 2>/dev/null

# 2. Ports below 8000 are only for programs with the right to them.
echo 8000 > "$unprivileged" || fail "the lowest port open to every user cannot be set"
expect_failure not-allowed -1111 \
	"The built-in streaming server is not allowed to listen on port 7070: this computer's settings forbid it (its lowest port open to every user, net.ipv4.ip_unprivileged_port_start, or a security policy). Ask its administrator to allow the port. [-1111]"
echo 1024 > "$unprivileged"

# 3. With the port free and allowed, the start is answered 0 once the
# server listens, and a player reads the stream.
got=$(answer BrN+)
[ "$got" = 0 ] || fail "the start with the port free was answered $got"
ss -Hltn | grep -q ':7070 ' || fail "the start was answered before the server listened"
served=$(timeout 30 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$url" | sort | tr '\n' ' ')
[ "$served" = "aac h264 " ] || fail "the server's stream reads as \"$served\""
[ "$(answer BrN-)" = 0 ] || fail "the stop was not answered 0"
quit_studio

# 4. GStreamer without its RTP plug-in: the studio sees every system
# plug-in but that one, through a registry of its own.
plugins=$(pkg-config --variable=pluginsdir gstreamer-1.0 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/gstreamer-1.0)
mkdir -p "$dir/gst"
for plugin in "$plugins"/*.so; do
	[ "$(basename "$plugin")" = libgstrtp.so ] || ln -s "$plugin" "$dir/gst/"
done
[ -e "$plugins/libgstrtp.so" ] || fail "GStreamer's RTP plug-in is not installed: $plugins"
export GST_PLUGIN_SYSTEM_PATH_1_0="$dir/gst" GST_REGISTRY_1_0="$dir/gst-registry.bin"
# The registry is made beforehand, as a user's is kept: the door waits a
# few seconds at most for a start.
gst-inspect-1.0 rtph264pay >/dev/null 2>&1 && fail "the RTP plug-in is still seen"
[ -s "$dir/gst-registry.bin" ] || fail "no registry of the other plug-ins was made"
open_studio
expect_failure no-rtp-plugin -1111 \
	"The built-in streaming server needs the GStreamer element rtph264pay: install the package gstreamer1.0-plugins-good, then start again. [-1111]"
quit_studio
echo "passed"
