#!/bin/sh
# The studio from start to quit as a user works it, in a network and mount
# namespace of its own (loopback only, a private /tmp): an X server with
# openbox, a private session bus, a fresh home with its user folders and
# ALSA's null device. The program starts from the build tree without a
# document, opens a document of two empty shots through its open panel
# (the first main window asks for the login and the user logs in later,
# which the second window does not ask again), imports a movie by its key
# (the title then marks the unsaved change, until the save), puts the
# movie on shot 1's channel A and a title on it in the shot editor, takes
# shot 1 live with the dissolve, sets up an archive, an announce to a
# local RTMP server and a built-in server output in the output settings
# window, records and broadcasts for 10 s each, saves with its key and
# quits with its key; it ends with status 0, the recording, the server's
# copy and the built-in server's stream read as H.264 and AAC, players
# decode the built-in server's pictures cleanly during a recording after
# viewers came and went, the server stops at once beside viewers that
# read nothing, and the saved document is well-formed, keeps its main
# window state and holds the movie and the title on shot 1.
# With VANTREL_GRAB_DIR set, a picture of the screen after each step goes
# there.
#   vantrel_studio_test.sh <program> <alsa configuration> <document>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="ip Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert xmllint xmlstarlet xdg-user-dirs-update ffmpeg ffprobe gdbus nginx ss gst-launch-1.0 python3 mpv"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")
fixture=$(outside "$3")
# The share of a view's pixels near a colour, in thousandths, as the
# window shows them (a window's own picture: the editor's GL views reach
# the screen only through it).
share() {
	set -- $(frame view "$2") "$1" "$3"
	[ $# -eq 6 ] || { echo 0; return; }
	origin=$(corner_of "$5")
	set -- "$1" "$2" "$3" "$4" "$5" "$6" $origin
	xwd -silent -id "$5" | convert xwd:- -crop "$3x$4+$(($1 - $7))+$(($2 - $8))" +repage -fuzz 12% \
		-fill black +opaque "$6" -fill white -opaque "$6" -format '%[fx:int(mean*1000)]' info:
}
# The movie's test pattern (its yellow stripe) shows in the window's view.
shows_movie() { [ "$(share "$1" "$2" yellow)" -gt 2 ]; }

make_home "$alsa"
no_update_check "$XDG_CONFIG_HOME"

program_suppressions
start_desktop :11

# 1. Started without a document, it opens one untitled main window.
start_studio '^Untitled 1$'
log_in_later 1-login "$main"
grab 1-started

# 2. The open panel opens the document of two empty shots in a window of
# its own, titled with its name.
cp "$fixture" "$dir/studio.hqtz"
# An old time on the copy shows the save.
touch -d 2001-01-01 "$dir/studio.hqtz"
xdotool windowfocus --sync "$main" key --clearmodifiers ctrl+o || fail "xdotool could not press the open key"
wait_for 120 shown Open || fail "no open panel appeared"
panel=$(window_named Open)
xdotool windowfocus --sync "$panel" type --delay 10 "$dir/studio.hqtz" || fail "xdotool could not type the path"
xdotool key --clearmodifiers Return
wait_for 120 shown studio || fail "the document did not open: $(xdotool search --onlyvisible --name . getwindowname %@)"
wait_for 120 sh -c "! xdotool search --onlyvisible --name '^Open\$'" || fail "the open panel stayed"
document=$(window_named studio)
wait_for 180 drawn "$document" || fail "the document's window is not drawn ($(colours "$document") colours)"
# The login put off in the first window is not asked again.
login_shown && fail "the document's window asked again for the login put off"
grab 2-opened

# 3. A movie imported by its key becomes a shot; shot 1's editor opens on
# a double click, takes the movie on channel A from the media tab and a
# title on the text tab, and closes by its key.
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i sine=frequency=440 -t 4 \
	-c:v libx264 -pix_fmt yuv420p -c:a aac "$dir/clip.mov" || fail "ffmpeg could not make the movie"
xdotool windowfocus --sync "$document" key --clearmodifiers ctrl+i || fail "xdotool could not press the import key"
wait_for 120 shown Open || fail "no import panel appeared"
panel=$(window_named Open)
xdotool windowfocus --sync "$panel" type --delay 10 "$dir/clip.mov" || fail "xdotool could not type the movie's path"
xdotool key --clearmodifiers Return
wait_for 120 sh -c "! xdotool search --onlyvisible --name '^Open\$'" || fail "the import panel stayed"
wait_for 120 shows_movie "$document" qom_gridflow || fail "the imported movie's shot does not show"
# The title marks the unsaved change, as the window system shows it.
marked() { title_of "$document" | grep -q '^studio\*'; }
wait_for 60 marked || fail "the title does not mark the import: $(title_of "$document")"
grab 3-imported
# Shot 1 is the grid's first cell.
open_shot_editor "$document" 0 qose_layer_channel_a
# Channel A's tab, then the media tab (the third of the editor's nine),
# then the movie (the media grid's first cell).
pick_movie() {
	click_view qose_layer_channel_a || fail "no channel A tab"
	set -- $(frame view edit_tab)
	pointer_to $(($1 + $3 * 5 / 18)) $(($2 + 12)) && xdotool click 1
	click_view qose_media_gridflow 45 38 || fail "no media grid"
}
# A click that comes before a slow editor takes it is lost; the choice is
# then made again, as a user would.
picked=no
for round in 1 2 3; do
	pick_movie
	wait_for 60 shows_movie "$editor" preview_video_view && { picked=yes; break; }
done
[ "$picked" = yes ] || { grab 3-no-movie; fail "channel A does not show the movie"; }
click_view qose_layer_text || fail "no text tab"
# The line takes the typing once it shows the focus ring, which it does
# only when the text tab is up.
line_focused() { click_view qose_veil_text_1 && [ "$(share "$editor" qose_veil_text_1 '#26709E')" -gt 20 ]; }
wait_for 60 line_focused || { grab 3-no-line; fail "the first title line took no focus"; }
# The line shows the first template's sample text: it is replaced.
xdotool key --clearmodifiers ctrl+a || fail "xdotool could not select the line"
xdotool type --delay 20 "Studio test" || fail "xdotool could not type the title"
xdotool key --clearmodifiers Tab
grab 3-edited
[ -z "$grabs" ] || xwd -silent -id "$editor" | convert xwd:- "$grabs/3-editor.png" || fail "no picture of the editor"
close_shot_editor

# 4. Auto-live cleared, shot 1 cued by a click, the dissolve chosen in the
# first transition popup and one second in the duration popup with the
# keys, and Go: the live view ends on the movie, stripe for stripe as the
# program's own snapshot of its live display, asked through its door,
# shows it.
# The program's door on the bus (program_world.sh): events go to the
# document named studio.
door_document() { door_object docu name "$(door_desc TEXT "'studio'")" "$(door_desc null 'uint32 0')"; }
# A property of the document as the door answers it, its value alone.
door_property() {
	door_send core getd "$(door_object prop prop "$(door_desc type "uint32 $(door_code "$1")")" "$(door_document)")" |
		sed -n 's/.*, <\(.*\)>)>})$/\1/p'
}
# The keys from a pop-up's selected item to its item of that title: Down
# or Up for every item on the way but the separators, then Return.
item_keys() {
	awk -F '\t' -v view="$1" -v title="$2" '
		$1 == "item" && $2 == view { name[$3] = $4; if ($4 == title && to == "") to = $3 }
		$1 == "selected" && $2 == view { from = $3 }
		END {
			if (to == "" || from == "") exit 1
			step = to > from ? 1 : -1
			for (i = from; i != to; ) { i += step; if (name[i] != "") keys = keys (step > 0 ? "Down " : "Up ") }
			print keys "Return"
		}' "$(layout_of "$1")"
}
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
# A window drawn over the others that was not there before: a menu (a
# tooltip is drawn over them too, but says what it is).
menu_open() {
	for id in $(visible_windows | comm -13 "$dir/windows" -); do
		xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' &&
			! xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && return 0
	done
	return 1
}
menu_closed() { ! menu_open; }
# Some client holds the keyboard: an open menu grabs it, and keys sent
# before then go to the window with the focus. The grab is tried and
# given back at once when no one holds it.
keyboard_taken() {
	python3 -c '
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if not display:
	sys.exit(2)
GrabModeAsync, AlreadyGrabbed = 1, 1
status = x.XGrabKeyboard(display, x.XDefaultRootWindow(display), 0, GrabModeAsync, GrabModeAsync, 0)
if status != AlreadyGrabbed:
	x.XUngrabKeyboard(display, 0)
x.XCloseDisplay(display)
sys.exit(0 if status == AlreadyGrabbed else 1)'
}
# Chooses a pop-up's item by its title: a click opens the menu on the
# selected item, the keys move to the item and take it once the menu has
# the keyboard.
choose_item() {
	keys=$(item_keys "$1" "$2") || fail "the pop-up $1 lists no \"$2\":" $(grep "	$1	" "$(layout_of "$1")")
	visible_windows > "$dir/windows"
	click_view "$1" || fail "no pop-up $1"
	wait_for 60 menu_open || { grab "4-no-menu-$1"; fail "the pop-up $1 opened no menu"; }
	wait_for 60 keyboard_taken || { grab "4-menu-$1"; fail "the menu of $1 did not take the keyboard"; }
	xdotool key --clearmodifiers $keys
	wait_for 60 menu_closed || { grab "4-menu-$1"; fail "the menu of $1 stayed open"; }
}
# The view's picture as its window shows it.
view_picture() {
	set -- $(frame view "$2") "$1" "$3"
	origin=$(corner_of "$5")
	set -- "$@" $origin
	xwd -silent -id "$5" | convert xwd:- -crop "$3x$4+$(($1 - $7))+$(($2 - $8))" +repage "$6"
}
# The colour stripes across a picture near its top, left to right, each a
# primary's letters (K for black), narrow runs left out, black at either
# end too (a view's frame around the picture).
stripes() {
	convert "$1" -resize '200x150!' -crop 200x1+0+18 +repage -depth 8 txt:- | awk '
		NR > 1 {
			r = substr($3, 2, 2); g = substr($3, 4, 2); b = substr($3, 6, 2)
			c = (r > "7F" ? "R" : "") (g > "7F" ? "G" : "") (b > "7F" ? "B" : ""); if (c == "") c = "K"
			if (c != last) { if (n >= 4) out = out " " last; last = c; n = 0 }
			n++
		}
		END { if (n >= 4) out = out " " last; sub(/^( K)+/, "", out); sub(/( K)+$/, "", out); print out }'
}
live_shows_movie() {
	view_picture "$document" qom_live_glview "$dir/live-view.png" && [ "$(stripes "$dir/live-view.png")" = "$pattern" ]
}
snapshot_written() { convert "$dir/live-snapshot.png" info: >/dev/null 2>&1; }
step4() {
	command -v gdbus >/dev/null 2>&1 || fail "gdbus is not installed"
	# The stripes of the movie's test pattern, from the movie itself.
	ffmpeg -v error -i "$dir/clip.mov" -frames:v 1 "$dir/movie.png" || fail "ffmpeg could not read the movie"
	pattern=$(stripes "$dir/movie.png")
	[ -n "$pattern" ] || fail "no stripes in the movie's picture"
	# A move makes the window write its layout again, pop-up items and all;
	# its file is then the newest.
	touch "$dir/moved"
	xdotool windowmove --sync "$document" 100 30 || fail "xdotool could not move the window"
	moved() { [ -n "$(find "$layout" -name '*.txt' -newer "$dir/moved")" ] && layout_of qom_go | grep -q .; }
	wait_for 60 moved || fail "the window wrote no layout after its move"
	xdotool windowfocus --sync "$document" || fail "the document's window took no focus"
	visible_windows > "$dir/windows"
	click_view qom_autolive 8 || fail "no auto-live box"
	# The program tells once that auto-live is off, in a window of its own
	# whose default button Return presses: the new window that stands for
	# another (the window manager's frame around it does not); a key that
	# comes before the notice takes the focus is lost, and is pressed again.
	notice() {
		for id in $(visible_windows | comm -13 "$dir/windows" -); do
			xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && echo "$id"
		done
	}
	notice_shown() { [ -n "$(notice)" ]; }
	notice_gone() { [ -z "$(notice)" ]; }
	wait_for 60 notice_shown || { grab 4-no-notice; fail "no notice that auto-live is off"; }
	for round in 1 2 3; do
		for alert in $(notice); do
			# The focus may stay with the pointer's window: the key goes to
			# the notice itself.
			timeout 10 xdotool windowactivate --sync "$alert"
			timeout 10 xdotool key --window "$alert" --clearmodifiers Return
			# Return pressed in the notice closes it, and the release then
			# has no window to go to: xdotool stops there, and the key would
			# stay down, repeating into every window and menu after. It is
			# released here (a key that is up stays up).
			xdotool keyup Return
			wait_for 10 notice_gone && break 2
		done
	done
	notice_gone || { grab 4-notice; fail "the auto-live notice stayed"; }
	auto_live_off() { [ "$(door_property wALv)" = false ]; }
	wait_for 60 auto_live_off || fail "auto-live stayed on: $(door_property wALv)"
	# Shot 1 is the grid's selection since its editor opened: a click on
	# shot 2 first makes the click on shot 1 a new selection, which cues it.
	set -- $(frame cell qom_gridflow 0) && [ $# -eq 4 ] || fail "the shot grid has no shot 1"
	shot1="$*"
	set -- $(frame cell qom_gridflow 1) && [ $# -eq 4 ] || fail "the shot grid has no shot 2"
	shot2="$*"
	# A click that comes before a slow window takes it is lost: the clicks
	# are made again, as a user would.
	cued=no
	for round in 1 2 3; do
		set -- $shot2
		click_in "$@" "" $(($4 / 3))
		click_in $shot1 "" $(($4 / 3))
		wait_for 60 shows_movie "$document" qom_preview_glview && { cued=yes; break; }
	done
	[ "$cued" = yes ] || { [ -z "$grabs" ] || xwd -silent -id "$document" | convert xwd:- "$grabs/4-no-preview.png"
		fail "the preview does not show shot 1"; }
	live_shows_movie && fail "the live view shows the movie before the take"
	choose_item trans_pop_0 Dissolve
	# The choice makes the first pop-up the one the take uses.
	first_active() { [ "$(door_property wTPp)" = 1 ]; }
	wait_for 60 first_active || fail "the first transition pop-up is not the active one: $(door_property wTPp)"
	choose_item qom_duration Normal
	click_view qom_go || fail "no Go button"
	wait_for 120 live_shows_movie || { grab 4-not-live; fail "the live view does not show the movie: $(stripes "$dir/live-view.png")"; }
	door_send Kbrt SSnp "$(door_document)" "$(door_code Toto): <$(door_desc TEXT "'$dir/live-snapshot.png'")>" >/dev/null ||
		fail "the door took no snapshot request"
	wait_for 60 snapshot_written || fail "the program wrote no snapshot of its live display"
	[ "$(stripes "$dir/live-snapshot.png")" = "$pattern" ] ||
		fail "the live display's snapshot shows $(stripes "$dir/live-snapshot.png"), not $pattern"
	grab 4-taken
	[ -z "$grabs" ] || { xwd -silent -id "$document" | convert xwd:- "$grabs/4-window.png" &&
		cp "$dir/live-snapshot.png" "$grabs/4-snapshot.png"; } || fail "no pictures after the take"
}
step4

# 5. The broadcast button of a document without outputs opens the output
# settings window on one new output. The movie page's mode makes it an
# archive, whose file the page puts in the Videos folder; Add copies it,
# and the copy becomes an announce to the test's RTMP server under the
# name "studio"; a copy of that becomes the built-in server's output with
# the publish point "house". All keep the first preset, H.264; OK stores
# them.
# An open menu is a window of the program's own on the screen's top level.
top_menu_open() { [ -n "$(xdotool search --maxdepth 1 --onlyvisible --class '^vantrel$')" ]; }
# A pop-up view's menu, opened by a click, moved by the keys given and
# taken with Return.
choose() {
	view="$1"
	shift
	click_view "$view" || fail "no $view"
	wait_for 60 top_menu_open || fail "the menu of $view did not open"
	xdotool key --delay 100 "$@" Return
	wait_for 60 sh -c "! xdotool search --maxdepth 1 --onlyvisible --class '^vantrel\$'" || fail "the menu of $view stayed"
}
# A window writes its layout when it moves: once one of its pages changed,
# a nudge brings the layout up to date.
layout_moved() { [ "$(frame view "$1")" != "$2" ]; }
nudge() {
	was=$(frame view "$2")
	xdotool windowmove --relative "$1" 1 0
	wait_for 60 layout_moved "$2" "$was" || fail "the window of $2 wrote no new layout"
}
step5() {
	xdotool windowactivate --sync "$document" || fail "the document's window did not come up"
	set -- $(bar_item Broadcast) && [ $# -eq 4 ] || fail "the window bar has no Broadcast item"
	click_in "$@"
	wait_for 120 shown 'Output Settings' || fail "no output settings window appeared"
	outputs=$(window_named 'Output Settings')
	wait_for 120 frame view output_mode || fail "the output settings window wrote no layout"
	# The modes in their order: announce, built-in server, unicast,
	# multicast, archive.
	choose output_mode Down Down Down Down
	nudge "$outputs" output_gui
	click_view loc_add_button || fail "no Add button"
	choose output_mode Up Up Up Up
	nudge "$outputs" output_gui
	click_view output_host_name || fail "no server field"
	xdotool key --clearmodifiers ctrl+a
	xdotool type --delay 20 "rtmp://127.0.0.1/live"
	click_view output_file_name || fail "no stream name field"
	xdotool key --clearmodifiers ctrl+a
	xdotool type --delay 20 "studio"
	xdotool key --clearmodifiers Tab
	nudge "$outputs" output_gui
	click_view loc_add_button || fail "no Add button"
	choose output_mode Down
	nudge "$outputs" output_gui
	click_view output_built_publish_point || fail "no publish point field"
	xdotool key --clearmodifiers ctrl+a
	xdotool type --delay 20 "house"
	xdotool key --clearmodifiers Tab
	grab_window 5-output-settings "$outputs"
	click_view okay || fail "no OK button"
	wait_for 120 sh -c "! xdotool search --onlyvisible --name '^Output Settings\$'" ||
		fail "the output settings window stayed open"
}

# 6. Recorded for ten seconds, then broadcast for ten seconds, each begun
# and ended by its window-bar item. The recording in the Videos folder is
# ten seconds (and no more than the take lasted) of H.264 and AAC that
# decode without an error; while live,
# the test's RTMP server (nginx in the foreground on 127.0.0.1:1935,
# recording all it gets) serves both tracks of the stream, and its own
# recording of it reads as H.264 and AAC; the built-in server plays both
# tracks at rtsp://127.0.0.1:7070/house.sdp, where an ffmpeg and a
# GStreamer player decode its pictures cleanly while the studio records
# too, and stops listening when the broadcast ends.
# The codec names of a movie or stream, in name order on one line.
codecs() { timeout 20 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$1" | sort | tr '\n' ' '; }
h264_and_aac() { [ "$(codecs "$1")" = "aac h264 " ]; }
# A movie's pictures: how many, the frame times missing between them and
# the longest gap in frame times (and the frame it follows), and how many
# decode the same as the one before.
still_stretches() {
	rate=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$1")
	ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 "$1" | sort -n | awk -v rate="$rate" '
		BEGIN { split(rate, r, "/"); step = r[2] > 0 ? r[2] / r[1] : 1 / 30 }
		NR > 1 { gap = int(($1 - last) / step + 0.5) - 1; if (gap > 0) { missing += gap; if (gap > most) { most = gap; after = frames - 1 } } }
		{ last = $1; frames++ }
		END { printf "%d frames, %d frame times missing (at most %d in a row, after frame %d), ", frames, missing, most, after }'
	ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | awk -F ',' '
		/^#/ { next } { gsub(/ /, "", $6); if ($6 == last) repeated++; last = $6 }
		END { printf "%d pictures repeated\n", repeated }'
}
# The seconds since the time given (a "date +%s.%N"), to the millisecond.
since() { echo "$(date +%s.%N) $1" | awk '{ printf "%.3f", $1 - $2 }'; }
# The program's consumer threads start as its pictures and sound begin to
# reach the outputs: a take is timed from then.
consuming() { cat /proc/"$vantrel"/task/*/comm 2>/dev/null | grep -qx consumer; }
not_consuming() { ! consuming; }
# Waits out the rest of a take begun at the time given.
take() { sleep "$(since "$1" | awk '{ printf "%.3f", ($1 < 10 ? 10 - $1 : 0) }')"; }
# The pictures a movie or stream holds in its first seconds, decoded by
# ffmpeg over TCP: how many, and what the decoder said.
watch_with_ffmpeg() {
	timeout 60 ffmpeg -nostdin -v error -rtsp_transport tcp -i "$1" -t "$2" -map 0:v -f framemd5 - 2>"$3" |
		grep -vc '^#'
}
# GStreamer's player decoding the stream over TCP until interrupted: its
# pictures go to a file as grey levels, and its complaints to another.
watch_with_gstreamer() {
	GST_DEBUG=libav:2,rtph264depay:2 GST_DEBUG_NO_COLOR=1 timeout -s INT "$2" gst-launch-1.0 -q -e \
		rtspsrc location="$1" protocols=tcp name=in in. ! application/x-rtp,media=video ! rtph264depay ! \
		avdec_h264 ! videoconvert ! video/x-raw,format=GRAY8 ! filesink location="$3" \
		in. ! application/x-rtp,media=audio ! fakesink >"$4" 2>&1
}
# mpv over TCP for some seconds: whether it ended well, its complaints
# in the file.
watch_with_mpv() {
	timeout 60 mpv --no-config --really-quiet --msg-level=all=error --vo=null --ao=null --rtsp-transport=tcp \
		--length="$2" "$1" >"$3" 2>&1
}
threads_of_studio() { ls /proc/"$vantrel"/task | wc -l; }
descriptors_of_studio() { ls /proc/"$vantrel"/fd | wc -l; }
# Viewers that come and go as a network has them, driven by hand: 32
# that play and drop at once (half closed, half reset), rounds over;
# connections that play and close at once; some that play a second each.
# Afterwards the studio's threads and descriptors are back to within a
# few of what they were.
churn() {
	threads=$(threads_of_studio)
	descriptors=$(descriptors_of_studio)
	together=$(timeout 300 python3 "$here/vantrel_rtsp_viewers.py" "$1" together 5) || fail "the viewers could not run"
	quick=$(timeout 300 python3 "$here/vantrel_rtsp_viewers.py" "$1" quick 200) || fail "the viewers could not run"
	slow=$(timeout 300 python3 "$here/vantrel_rtsp_viewers.py" "$1" slow 6) || fail "the viewers could not run"
	echo "viewers that came and went: $together of 160 together, $quick of 200 quickly, $slow of 6 slowly"
	[ "$together" -eq 160 ] || fail "only $together of 160 viewers played together"
	[ "$quick" -gt 0 ] && [ "$slow" -eq 6 ] || fail "$quick of 200 quick and $slow of 6 slow viewers played"
	back() { [ "$(threads_of_studio)" -le $((threads + 4)) ] && [ "$(descriptors_of_studio)" -le $((descriptors + 4)) ]; }
	wait_for 30 back || fail "the studio runs $(threads_of_studio) threads ($threads before) and \
$(descriptors_of_studio) descriptors ($descriptors before) after the viewers left"
}
# While broadcasting, the studio records too (by its window-bar item),
# viewers come and go at the built-in server, and then an ffmpeg, a
# GStreamer and an mpv player watch it for six seconds: all decode every
# picture without a complaint, and the recording made meanwhile decodes
# cleanly with no more key frames than one a second. Eight viewers that
# then play and read nothing cost the studio two threads each at most.
watch_while_recording() {
	url=rtsp://127.0.0.1:7070/house.sdp
	set -- $(bar_item Record) && [ $# -eq 4 ] || fail "the window bar has no Record item"
	record_at="$(($1 + $3 / 2)) $(($2 + $4 / 2))"
	pointer_to $record_at && xdotool click 1
	wait_for 120 sh -c "[ \$(ls '$videos'/*.mov | wc -l) -eq 2 ]" || fail "the second recording did not begin"
	churn "$url"
	size=$(timeout 20 ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0:s=x "$url")
	rate=$(timeout 20 ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$url")
	watch_with_gstreamer "$url" 8 "$dir/gst.gray" "$dir/gst.err" &
	gst_player=$!
	watch_with_mpv "$url" 6 "$dir/mpv.err" &
	mpv_player=$!
	pictures=$(watch_with_ffmpeg "$url" 6 "$dir/ffmpeg.err")
	wait $gst_player
	wait $mpv_player || fail "mpv ended with status $?: $(head -c 2000 "$dir/mpv.err")"
	[ ! -s "$dir/ffmpeg.err" ] || fail "ffmpeg's player complained: $(head -c 2000 "$dir/ffmpeg.err")"
	[ ! -s "$dir/mpv.err" ] || fail "mpv complained: $(head -c 2000 "$dir/mpv.err")"
	[ ! -s "$dir/gst.err" ] || fail "GStreamer's player complained: $(head -c 2000 "$dir/gst.err")"
	gst_pictures=$(echo "$size $(stat -c %s "$dir/gst.gray")" | awk -F '[x ]' '{ print int($3 / ($1 * $2)) }')
	# A slow build (the thread checker's) leaves frame times out: two
	# seconds' worth of pictures at least.
	least=$(echo "$rate" | awk -F / '{ print int(2 * $1 / ($2 > 0 ? $2 : 1)) }')
	echo "the players decoded $pictures (ffmpeg) and $gst_pictures (GStreamer) pictures of $size at $rate"
	[ "$pictures" -ge "$least" ] || fail "ffmpeg's player decoded $pictures pictures in six seconds"
	[ "$gst_pictures" -ge "$least" ] || fail "GStreamer's player decoded $gst_pictures pictures"
	pointer_to $record_at && xdotool click 1
	watched=$(ls -t "$videos"/*.mov | head -n 1)
	wait_for 120 plain "$watched" || fail "the second recording did not end: $(boxes "$watched")"
	wait_for 120 h264_and_aac "$watched" || fail "the recording made while watched does not read as H.264 and AAC"
	errors=$(ffmpeg -v error -i "$watched" -f null - 2>&1)
	[ -z "$errors" ] || fail "the recording made while watched does not decode cleanly: $errors"
	keys=$(ffprobe -v error -select_streams v -skip_frame nokey -show_entries frame=pts_time -of csv=p=0 "$watched" | wc -l)
	length=$(ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 "$watched")
	echo "the recording made while watched: $keys key frames in $length s"
	echo "$keys $length" | awk '{ exit !($1 <= $2 + 2) }' || fail "$keys key frames in $length s of recording while watched"
	threads=$(threads_of_studio)
	python3 "$here/vantrel_rtsp_viewers.py" "$url" stall 8 >"$dir/stalled.out" &
	stalled=$!
	wait_for 60 test -s "$dir/stalled.out" || fail "the stalled viewers did not start"
	[ "$(cat "$dir/stalled.out")" -eq 8 ] || fail "$(cat "$dir/stalled.out") of 8 stalled viewers played"
	echo "eight viewers that read nothing: $(threads_of_studio) threads, $threads before"
	[ "$(threads_of_studio)" -le $((threads + 16)) ] || fail "eight viewers cost $(($(threads_of_studio) - threads)) threads"
}
step6() {
	for tool in nginx ffprobe ss mpv; do
		command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
	done
	# The studio raised its soft limit of open files to the hard one.
	limits=$(awk '/^Max open files/ { print $4, $5 }' /proc/"$vantrel"/limits)
	echo "$limits" | awk '{ exit !($1 == $2) }' || fail "the studio's limits of open files (soft, hard) are $limits"
	rtmp="$dir/rtmp"
	start_rtmp_server "$rtmp" "record all; record_path $rtmp; record_unique off;"
	videos=$(xdg-user-dir VIDEOS)
	xdotool windowactivate --sync "$document" || fail "the document's window did not come up"
	set -- $(bar_item Record) && [ $# -eq 4 ] || fail "the window bar has no Record item"
	# The pointer stays on the item, so that its second click ends the
	# take as soon as it is due.
	pointer_to $(($1 + $3 / 2)) $(($2 + $4 / 2)) && xdotool click 1
	wait_for 120 consuming || fail "the recording did not begin"
	begun=$(date +%s.%N)
	take "$begun"
	xdotool click 1
	# On a loaded machine the program may take the second click late: the
	# take lasts until its consumer threads have ended.
	wait_for 120 not_consuming || fail "the recording did not end"
	taken=$(since "$begun")
	recording=$(ls "$videos"/*.mov) && [ "$(echo "$recording" | wc -l)" -eq 1 ] ||
		fail "not one recording in $videos: $recording"
	wait_for 120 h264_and_aac "$recording" || fail "the recording does not read as H.264 and AAC: $(codecs "$recording")"
	# Its length is its picture's: the sound drains a little past it.
	length=$(ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 "$recording")
	echo "$length $taken" | awk '{ exit !($1 >= 9.5 && $1 <= $2 + 0.5) }' ||
		fail "the recording lasts $length s of a take of $taken s"
	errors=$(ffmpeg -v error -i "$recording" -f null - 2>&1)
	[ -z "$errors" ] || fail "the recording does not decode cleanly: $errors"
	# What a still stretch in the recording is made of: frame times the
	# program left out (a gap in the time stamps) or pictures written
	# twice (the same picture decoded in a row). Told, and the recording
	# kept with the pictures.
	echo "the recording: $(still_stretches "$recording")"
	grep -h "roVideoConsumer::Stop" "$XDG_STATE_HOME/quorvel_trace_log.txt" 2>/dev/null
	[ -z "$grabs" ] || cp "$recording" "$grabs/6-recording.mov"
	grab_window 6-recorded "$document"
	set -- $(bar_item Broadcast) && [ $# -eq 4 ] || fail "the window bar has no Broadcast item"
	pointer_to $(($1 + $3 / 2)) $(($2 + $4 / 2)) && xdotool click 1
	# nginx makes its recording of the stream when the stream comes.
	wait_for 120 test -e "$rtmp/studio.sdp.flv" || fail "no stream reached nginx:" $(cat "$rtmp/error.log")
	begun=$(date +%s.%N)
	live=$(codecs rtmp://127.0.0.1/live/studio.sdp)
	[ "$live" = "aac h264 " ] || fail "the live stream does not read as H.264 and AAC: $live"
	served=$(codecs rtsp://127.0.0.1:7070/house.sdp)
	[ "$served" = "aac h264 " ] || fail "the built-in server's stream does not read as H.264 and AAC: $served"
	grab_window 6-live "$document"
	watch_while_recording "$1" "$2" "$3" "$4"
	take "$begun"
	# The broadcast ends at once although the stalled viewers still hold
	# their connections.
	pointer_to $(($1 + $3 / 2)) $(($2 + $4 / 2)) && xdotool click 1
	# The stream has ended when its connection has closed.
	wait_for 120 sh -c "[ -z \"\$(ss -Htn state established '( sport = :1935 )')\" ]" ||
		fail "the broadcast did not end"
	wait_for 15 sh -c "! ss -Hltn | grep -q ':7070 '" || fail "the built-in server still listens"
	kill "$stalled"
	h264_and_aac "$rtmp/studio.sdp.flv" || fail "nginx's recording does not read as H.264 and AAC: $(codecs "$rtmp/studio.sdp.flv")"
}
step5
step6

# 7. Saved with its key and quit with its key: the program ends well, and
# the document it wrote is well-formed and keeps its main window state.
before=$(stat -c %Y "$dir/studio.hqtz")
xdotool windowfocus --sync "$document" key --clearmodifiers ctrl+s || fail "xdotool could not press the save key"
saved() { [ "$(stat -c %Y "$dir/studio.hqtz")" != "$before" ]; }
wait_for 120 saved || { grab 7-not-saved; fail "the document was not saved:" $(xdotool search --onlyvisible --name . getwindowname %@); }
unmarked() { title_of "$document" | grep -q '^studio\($\| \)'; }
wait_for 60 unmarked || fail "the title still marks changes after the save: $(title_of "$document")"
grab 7-saved
xdotool windowfocus --sync "$document" key --clearmodifiers ctrl+q || fail "xdotool could not press the quit key"
wait_for 240 sh -c "! kill -0 $vantrel" || { grab 7-not-quit; fail "the program did not quit"; }
wait $vantrel
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
xmllint --noout "$dir/studio.hqtz" || fail "the saved document is not well-formed"
# The state's keys with their values, one a line, in name order; the
# transition pop-ups' keys, which step 4 changes, are checked apart.
state() {
	xmlstarlet sel -t -m '/document/qom_state/@*[not(starts-with(name(), "transition_"))]' -v 'concat(name(), "=", .)' -n \
		"$1" | sort
}
[ -n "$(state "$fixture")" ] || fail "the fixture has no main window state"
[ "$(state "$dir/studio.hqtz")" = "$(state "$fixture")" ] ||
	fail "the main window state changed:" $(state "$dir/studio.hqtz")
# The first pop-up, on the dissolve, is the active one.
transitions=$(xmlstarlet sel -t -v 'concat(/document/qom_state/@transition_0_unique_id, " ", /document/qom_state/@transition_selected)' \
	"$dir/studio.hqtz")
[ "$transitions" = "CIDissolveTransition 0" ] || fail "the saved transition pop-ups are $transitions"
# Shot 1's channel A shows the imported movie.
movie=$(xmlstarlet sel -t -v "/document/assets/asset[@type='file' and @name='clip.mov']/@unique_id" "$dir/studio.hqtz")
[ -n "$movie" ] || fail "the saved document has no imported movie"
shot=$(xmlstarlet sel -t -v "/document/assets/asset[@name='Shot 1']/@unique_id" "$dir/studio.hqtz")
on_a=$(xmlstarlet sel -t -v "count(/document/shots/shot[@unique_id='$shot']//event[@channel_id='1' and @unique_id='$movie'])" \
	"$dir/studio.hqtz")
[ "${on_a:-0}" -gt 0 ] || fail "shot 1's channel A does not hold the movie"
# Shot 1's title holds the line typed into it.
titled=$(xmlstarlet sel -t -v "count(/document/shots/shot[@unique_id='$shot']//veil_graphic//*[@*='Studio test'])" \
	"$dir/studio.hqtz")
[ "${titled:-0}" -gt 0 ] || fail "shot 1's title does not hold the typed line"
echo "passed"
