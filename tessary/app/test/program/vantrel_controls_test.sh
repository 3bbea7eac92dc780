#!/bin/sh
# The main window's output and shot controls as an operator works them, in
# a network and mount namespace of its own (loopback only, a private /tmp):
# an X server with openbox, a private session bus, a fresh home with its
# user folders and ALSA's null device. The program opens a document whose
# normal layer holds three shots of a picture each, "blue", "yellow" and
# "colours" in that order, and which records to the Videos folder and
# broadcasts to the test's RTMP server (nginx on 127.0.0.1:1935).
# 0. The master audio slider stands upright and shows its track.
# 1. "blue" dragged behind "colours": the title marks the change, the
#    saved document keeps the new order, and the door counts the shots in
#    that order (shot -1 is "blue", which it takes live), also once the
#    document is closed and opened again.
# 2. The File menu's two output items each open the output settings window
#    on their own output: Broadcast Settings… on the broadcast, Recording
#    Settings… on the recording, also in a window open already.
# 3. A recording started through the door, then one started by the window
#    bar's Record item: while each runs the item's picture is the red one
#    and the REC light is up; both go when it stops.
# 4. A broadcast while the server holds the connection unanswered: the
#    Broadcast item's picture is the red one and the ON AIR light blinks;
#    once the server answers, the light stays on; both go when it stops.
# 5. A right click on a shot opens its context menu, whose separator is a
#    line across it; a picture of it goes to the grab folder.
# With VANTREL_GRAB_DIR set, pictures of the window go there after each
# step.
#   vantrel_controls_test.sh <program> <alsa configuration> <document>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="ip Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert xmlstarlet xdg-user-dirs-update gdbus nginx ss python3"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")
fixture=$(outside "$3")

studio_home "$alsa"
start_desktop :15

# The test's RTMP server.
start_rtmp_server "$dir/rtmp"

# The document: a recording to the Videos folder
# and a broadcast to the server, both with the first preset; the broadcast
# waits a minute for the server.
videos=$(xdg-user-dir VIDEOS)
preset="H.264 and AAC, 640 x 360"
xmlstarlet ed -d /document/advanced_output \
	-s /document -t elem -n advanced_output -s /document/advanced_output -t elem -n outputs \
	-s /document/advanced_output/outputs -t elem -n output -s /document/advanced_output/outputs -t elem -n output \
	-i '/document/advanced_output/outputs/output[1]' -t attr -n unique_id -v 1 \
	-i '/document/advanced_output/outputs/output[1]' -t attr -n output_type -v 1 \
	-i '/document/advanced_output/outputs/output[1]' -t attr -n output_enabled -v true \
	-i '/document/advanced_output/outputs/output[1]' -t attr -n output_presetname -v "$preset" \
	-i '/document/advanced_output/outputs/output[1]' -t attr -n output_url -v "$videos/MyStream.mov" \
	-i '/document/advanced_output/outputs/output[1]' -t attr -n output_autoinfilename -v true \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n unique_id -v 2 \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n output_type -v 2 \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n output_enabled -v true \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n output_presetname -v "$preset" \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n output_transport -v 1 \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n output_url -v rtmp://127.0.0.1/live \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n output_location -v controls \
	-i '/document/advanced_output/outputs/output[2]' -t attr -n output_nettimeout -v 60000 \
	"$fixture" > "$dir/outputs.hqtz" || fail "xmlstarlet could not make the document"
# Its shots: a picture each, as large as the frame, placed in the grid in
# the order given; takes are cuts.
convert -size 64x48 xc:blue "PNG24:$dir/blue.png" && convert -size 64x48 xc:yellow "PNG24:$dir/yellow.png" &&
	convert -size 16x48 xc:red xc:lime xc:white xc:magenta +append "PNG24:$dir/colours.png" || fail "no pictures"
python3 - "$dir/outputs.hqtz" "$dir/controls.hqtz" "$dir" blue yellow colours <<'EOP' || fail "the shots were not made"
import sys
import xml.etree.ElementTree as tree
source, target, folder, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
document = tree.parse(source)
root = document.getroot()
root.find("qom_state").attrib.update({"transition_%d_unique_id" % i: "-- CUT --" for i in range(3)})
assets, shots = root.find("assets"), root.find("shots")
assets.clear()
shots.clear()
for place, name in enumerate(names):
    tree.SubElement(assets, "asset", {"type": "file", "url": "%s/%s.png" % (folder, name), "name": name + ".png",
                                      "media-type": "1", "unique_id": name, "video_tracks": "1",
                                      "still_image_tracks": "1"})
    tree.SubElement(assets, "asset", {"name": name, "unique_id": name + "_shot", "type": "shot", "media-type": "9",
                                      "created_for_layer": "2", "sort_on_normal": str(place), "video_tracks": "1",
                                      "still_image_tracks": "1"})
    shot = tree.SubElement(shots, "shot", {"event_type": "2", "unique_id": name + "_shot"})
    scene = tree.SubElement(shot, "event", {"event_type": "4", "channel_id": "1", "zorder": "2",
                                            "unique_id": "one_quad"})
    picture = tree.SubElement(scene, "event", {"event_type": "2", "channel_id": "1", "object_id": str(1100000001 + place),
                                               "unique_id": name, "ro_respect_aspect_ratio": "1",
                                               "obj_scale": "1,1", "obj_pos": "0,0"})
    tree.SubElement(picture, "event", {"event_type": "1", "channel_id": "1", "ro_media_type": "1986618479"})
document.write(target)
EOP

start_studio '^controls' "$dir/controls.hqtz"
log_in_later 0-login "$main"

door_document() { door_object docu name "$(door_desc TEXT "'controls'")" "$(door_desc null 'uint32 0')"; }
# The share of a frame's pixels (left top width height, on the screen)
# near a colour, in thousandths, as the window shows them.
share_in() {
	origin=$(corner_of "$main")
	set -- "$1" "$2" "$3" "$4" "$5" $origin
	xwd -silent -id "$main" | convert xwd:- -crop "$3x$4+$(($1 - $6))+$(($2 - $7))" +repage -fuzz 25% \
		-fill black +opaque "$5" -fill white -opaque "$5" -format '%[fx:int(mean*1000)]' info:
}
# The bar item shows its red picture.
item_red() { [ "$(share_in $(bar_item "$1") '#D02020')" -gt 20 ]; }
item_grey() { [ "$(share_in $(bar_item "$1") '#D02020')" -lt 5 ]; }
# The lights stand under Go, each as wide as Go: the first one up takes
# the first place (the lights' frames are not written while hidden).
light_place() {
	set -- $(frame view qom_go) && [ $# -eq 4 ] || fail "no Go button"
	echo "$1 $(($2 + $4 + 6)) $3 28"
}
# A light shows its red text.
light_on() { [ "$(share_in $(light_place) '#D01818')" -gt 5 ]; }
light_off() { [ "$(share_in $(light_place) '#D01818')" -eq 0 ]; }
# The light's state every 50 ms for the seconds given, a digit each (1
# where a few of its pixels are its red), read from the window itself: a
# picture of the whole window takes longer than the light's blink.
light_samples() {
	set -- $(light_place) "$1"
	origin=$(corner_of "$main")
	python3 - "$main" $(($1 - ${origin% *})) $(($2 - ${origin#* })) "$3" "$4" "$5" <<'EOP'
import ctypes, sys, time
window, x, y, w, h = (int(a) for a in sys.argv[1:6])
seconds = float(sys.argv[6])
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
    ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit(2)
all_planes, z_pixmap = 0xffffffff, 2
seen = ""
end = time.monotonic() + seconds
while time.monotonic() < end:
    image = x11.XGetImage(display, window, x, y, w, h, all_planes, z_pixmap)
    if not image:
        sys.exit(3)
    red = 0
    for j in range(0, h, 2):
        for i in range(0, w, 2):
            p = x11.XGetPixel(image, i, j)
            if (p >> 16) & 255 > 150 and (p >> 8) & 255 < 90 and p & 255 < 90:
                red += 1
    x11.XDestroyImage(image)
    seen += "1" if red > 3 else "0"
    time.sleep(0.05)
print(seen)
EOP
}

# The master audio slider stands upright and shows its track: the part
# below its knob (the volume is 0.7) is filled in the highlight colour,
# where a slider lying across its narrow frame shows its knob alone.
set -- $(frame view qom_master_audio_slider) && [ $# -eq 4 ] || fail "the main window has no master audio slider"
[ "$4" -gt "$3" ] || fail "the master audio slider's frame is $3 x $4"
filled=$(share_in "$@" '#308CC6')
[ "$filled" -gt 20 ] || { grab_window 0-slider "$main"; fail "the master audio slider shows no track ($filled of 1000)"; }

# 1. "blue" (the first shot) dragged onto the right half of "colours"
# (the third), where the grid puts it after "colours". The title marks the
# change; the saved document has "yellow" first.
set -- $(frame cell qom_gridflow 0) && [ $# -eq 4 ] || fail "the shot grid has no first shot"
from_x=$(($1 + $3 / 2)) from_y=$(($2 + $4 / 3))
set -- $(frame cell qom_gridflow 2) && [ $# -eq 4 ] || fail "the shot grid has no third shot"
to_x=$(($1 + $3 * 3 / 4)) to_y=$(($2 + $4 / 3))
xdotool windowactivate --sync "$main" || fail "the main window did not come up"
grab_window 1-before-drag "$main"
pointer_to "$from_x" "$from_y"
xdotool mousedown 1 sleep 0.3 mousemove $((from_x + 12)) $((from_y + 4)) sleep 0.3 \
	mousemove "$to_x" "$to_y" sleep 0.5 mousemove $((to_x + 2)) "$to_y" sleep 0.5 mouseup 1 ||
	fail "xdotool could not drag the shot"
marked() { title_of "$main" | grep -q '^controls\*'; }
wait_for 60 marked || { grab_window 1-not-marked "$main"; fail "the title does not mark the move: $(title_of "$main")"; }
grab_window 1-dragged "$main"
# The door counts the shots as the grid shows them: shot 0 and 1 the
# first, -1 the last.
client="$here/vantrel_scripting_client.py"
door_order() {
	python3 "$client" shots > "$dir/shots" || fail "the door did not name the shots"
	[ "$(cat "$dir/shots")" = "$(printf 'yellow,colours,blue\n0 yellow\n-1 blue')" ] ||
		fail "$1, the door names the shots $(tr '\n' ' ' < "$dir/shots")"
}
door_order "after the drag"
touch -d 2001-01-01 "$dir/controls.hqtz"
xdotool windowfocus --sync "$main" key --clearmodifiers ctrl+s || fail "xdotool could not press the save key"
saved() { [ "$(stat -c %Y "$dir/controls.hqtz")" != "$(date -d 2001-01-01 +%s)" ]; }
wait_for 120 saved || fail "the document was not saved"
order=$(xmlstarlet sel -t -m '/document/assets/asset[@media-type="9"]' -s A:N:- @sort_on_normal -v @name -n \
	"$dir/controls.hqtz" | tr '\n' ',')
[ "$order" = "yellow,colours,blue," ] || fail "the saved shots are in the order $order"
# Closed and opened again: the same order, and shot -1, taken live, is
# "blue" (the middle of the live picture is blue).
python3 "$client" closes-one > /dev/null || fail "the door did not close the document"
gdbus call --session --dest org.vantrel.Vantrel --object-path / --method org.vantrel.Application.OpenDocuments \
	"['$dir/controls.hqtz']" > /dev/null || fail "the door did not take the document to open"
wait_for 120 sh -c "! xwininfo -id $main 2>/dev/null | grep -q IsViewable" || fail "the closed document's window stayed"
main=$(timeout 180 xdotool search --sync --onlyvisible --name '^controls' | head -n 1)
[ -n "$main" ] || fail "the document did not open again"
wait_for 180 drawn "$main" || fail "the opened window is not drawn ($(colours "$main") colours)"
door_order "opened again"
python3 "$client" take -1 || fail "the door did not take shot -1 live"
live_middle() {
	rm -f "$dir/live.png"
	python3 "$client" snapshot "$dir/live.png" > /dev/null && wait_for 30 test -s "$dir/live.png" &&
		convert "$dir/live.png" -gravity center -crop 20%x20%+0+0 +repage -scale 1x1! -depth 8 \
			-format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
live_blue() { set -- $(live_middle) && [ $# -eq 3 ] && [ "$1" -lt 60 ] && [ "$2" -lt 60 ] && [ "$3" -gt 190 ]; }
wait_for 60 live_blue || { grab_window 1-not-blue "$main"; fail "shot -1 taken live shows $(live_middle), not blue"; }
grab_window 1-blue-live "$main"

visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
# 2. The File menu's output items: each opens the output settings window
# on its own output, whose destination page the window shows, and Cancel
# closes it. The menu bar lies over the window bar; File is its first
# menu, and the items of a menu are of one height.
file_item() {
	index=$1
	set -- $(corner_of "$main")
	set -- $(bar_item Broadcast) "$1" "$2"
	visible_windows > "$dir/windows"
	pointer_to $(($5 + 20)) $((($6 + $2) / 2)) && xdotool click 1
	menu=""
	find_menu() {
		for id in $(visible_windows | comm -13 "$dir/windows" -); do
			xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && { menu=$id; return 0; }
		done
		return 1
	}
	wait_for 60 find_menu || { grab_window 2-no-menu "$main"; fail "the File menu did not open"; }
	set -- $(xwininfo -id "$menu" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
		/Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
	grab_windows "2-menu-$index" "$main" "$menu"
	pointer_to $(($1 + $3 / 2)) $(($2 + $4 * (2 * index + 1) / 18)) && xdotool click 1
}
# The destination the output settings window shows: its destination
# pop-up's chosen item, from a layout the window wrote after the mark
# (each move of the window writes one; the window is moved off the main
# window's menu bar, by a pixel more or less each time).
destination_shown() {
	for file in $(find "$layout" -name '*.txt' -newer "$dir/mark" 2>/dev/null | xargs -r ls -t); do
		awk -F '\t' '$1 == "selected" && $2 == "output_mode" { s = $3 } $1 == "item" && $2 == "output_mode" { t[$3] = $4 }
			END { if (s == "") exit 1; print t[s] }' "$file" && return 0
	done
	return 1
}
shows_destination() {
	settings=$(window_named 'Output Settings')
	[ -n "$settings" ] || return 1
	xdotool windowmove "$settings" $((400 + $(date +%s%N) / 100000000 % 2)) 250 >/dev/null 2>&1
	[ "$(destination_shown)" = "$1" ]
}
broadcast="Announce to a streaming server"
recording="Movie file"
for item in 6 7; do
	want=$recording
	[ "$item" = 6 ] && want=$broadcast
	touch "$dir/mark"
	file_item "$item"
	wait_for 120 shown 'Output Settings' || { grab "2-no-window-$item"; fail "File menu item $item opened no output settings"; }
	wait_for 60 shows_destination "$want" || { grab_windows "2-wrong-output-$item" "$main" "$(window_named 'Output Settings')"
		fail "File menu item $item shows the output settings of: $(destination_shown)"; }
	grab_windows "2-output-settings-$item" "$main" "$(window_named 'Output Settings')"
	[ "$item" = 7 ] && break
	click_view cancel || fail "the output settings window has no Cancel button"
	wait_for 120 sh -c "! xdotool search --onlyvisible --name '^Output Settings\$'" || fail "the output settings window stayed"
done
# The recording's window, open already, turns to the broadcast.
touch "$dir/mark"
file_item 6
wait_for 60 shows_destination "$broadcast" || { grab_windows 2-open-not-turned "$main" "$(window_named 'Output Settings')"
	fail "an open output settings window shows, for the broadcast, the output settings of: $(destination_shown)"; }
grab_windows "2-open-turned" "$main" "$(window_named 'Output Settings')"
click_view cancel || fail "the output settings window has no Cancel button"
wait_for 120 sh -c "! xdotool search --onlyvisible --name '^Output Settings\$'" || fail "the output settings window stayed"

# 3. Recorded through the door, then by the window bar's Record item.
recording_shows() { item_red Record && light_on; }
recording_gone() { item_grey Record && light_off; }
door_send Kbrt BrD+ "$(door_document)" | grep -q '^(0,' || fail "the door's recording did not start"
wait_for 60 recording_shows || { grab_window 3-door-not-shown "$main"; fail "the door's recording does not show"; }
grab_window 3-door-recording "$main"
door_send Kbrt BrD- "$(door_document)" | grep -q '^(0,' || fail "the door's recording did not stop"
wait_for 60 recording_gone || { grab_window 3-door-still-shown "$main"; fail "the stopped recording still shows"; }
set -- $(bar_item Record) && [ $# -eq 4 ] || fail "the window bar has no Record item"
record="$*"
click_in $record
wait_for 60 recording_shows || { grab_window 3-button-not-shown "$main"; fail "the Record item's recording does not show"; }
grab_window 3-button-recording "$main"
click_in $record
wait_for 60 recording_gone || { grab_window 3-button-still-shown "$main"; fail "the stopped recording still shows"; }

# 4. Broadcast through the door while the server takes the connection and
# says nothing (stopped): the light blinks, on and off in turn, with the
# Broadcast item red. Once the server answers, the light stays on.
kill -STOP "$rtmp_server"
door_send Kbrt BrN+ "$(door_document)" | grep -q '^(0,' || { kill -CONT "$rtmp_server"; fail "the door's broadcast did not start"; }
wait_for 60 item_red Broadcast || { kill -CONT "$rtmp_server"; grab_window 4-not-shown "$main"; fail "the broadcast does not show"; }
blink=$(light_samples 2)
grab_window 4-connecting "$main"
kill -CONT "$rtmp_server"
echo "the light while the broadcast connects: $blink"
echo "$blink" | grep -q '10\+1\|01\+0' || fail "the light did not blink while connecting: $blink"
steady() { [ -z "$(light_samples 2 | tr -d 1)" ]; }
wait_for 60 steady || { grab_window 4-not-steady "$main"; fail "the light is not steady once the broadcast runs: $(light_samples 2)"; }
grab_window 4-on-air "$main"
set -- $(bar_item Broadcast) && [ $# -eq 4 ] || fail "the window bar has no Broadcast item"
click_in "$@"
broadcast_gone() { item_grey Broadcast && light_off; }
wait_for 60 broadcast_gone || { grab_window 4-still-shown "$main"; fail "the stopped broadcast still shows"; }

# 5. The shot grid's context menu on shot 1, as a right click opens it at
# the pointer (the service edition's menu: Duplicate Shot, a line, Delete
# Shot). Its separator is a line drawn across the menu, not an item
# titled "---": once the pointer has left the menu, exactly one band of
# rows inside its frame is mostly of a colour other than its background.
# A picture of it goes to the grab folder.
# The id and geometry "left top width height" of the unmanaged window (a
# menu) that opened since the list of windows was taken, with its top
# left corner in the box "left top right bottom".
popup_in() {
	for id in $(visible_windows | comm -13 "$dir/windows" -); do
		xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
		g=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
			/Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
		set -- $g "$@"
		[ "$1" -ge "$5" ] && [ "$1" -le "$7" ] && [ "$2" -ge "$6" ] && [ "$2" -le "$8" ] && { echo "$id $g"; return 0; }
		shift 4
	done
	return 1
}
# How many bands of rows of the window, inside a frame of 3 pixels, have
# less than 40 % of their pixels in the colour of the pixel at (4, 4).
line_bands() {
	xwd -silent -id "$1" | convert xwd:- -shave 3x3 +repage "$dir/menu.png" || return 1
	background=$(convert "$dir/menu.png" -format '%[pixel:p{1,1}]' info:)
	convert "$dir/menu.png" -fuzz 6% -fill white -opaque "$background" -fill black +opaque white \
		-colorspace gray -scale "1x$(identify -format %h "$dir/menu.png")!" -depth 8 txt:- |
		awk -F '[(,)]' 'NR > 1 { line = $3 < 102; if (line && !before) bands++; before = line } END { print bands + 0 }'
}
set -- $(frame cell qom_gridflow 0) && [ $# -eq 4 ] || fail "the shot grid has no shot 1"
at_x=$(($1 + $3 / 2)) at_y=$(($2 + $4 / 2))
box="$((at_x - 4)) $((at_y - 4)) $((at_x + 4)) $((at_y + 4))"
visible_windows > "$dir/windows"
pointer_to "$at_x" "$at_y" && xdotool click 3 || fail "xdotool could not right-click the shot"
wait_for 60 popup_in $box || { grab_window 5-no-context-menu "$main"; fail "no context menu opened on the shot"; }
set -- $(popup_in $box)
menu=$1
pointer_to $((at_x - 20)) $((at_y - 20))
sleep 0.5
grab_windows 5-context-menu "$main" "$menu"
bands=$(line_bands "$menu")
[ "$bands" = 1 ] || fail "the context menu shows $bands lines across it, not the one separator"
xdotool key Escape
wait_for 60 sh -c "! xwininfo -id $menu 2>/dev/null | grep -q IsViewable" || fail "the context menu stayed open"

# Quit with its key: the program ends well.
xdotool windowfocus --sync "$main" key --clearmodifiers ctrl+q || fail "xdotool could not press the quit key"
wait_for 240 sh -c "! kill -0 $vantrel" || { grab 5-not-quit; fail "the program did not quit"; }
wait $vantrel
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "passed"
