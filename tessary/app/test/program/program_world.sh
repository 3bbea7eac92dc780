# Sourced by the studio's program tests once inside their namespace:
# loopback up, a private /tmp, a working folder in it, and the helpers every
# step uses.
ip link set lo up 2>/dev/null
mkdir -p /mnt
mount --bind /tmp /mnt
mount -t tmpfs tmpfs /tmp
# The path as the test sees it: a folder of the caller's /tmp (where the
# checkout and its build may lie) is laid over the private /tmp at its own
# path, so the programs find their libraries where they were built. A
# folder that does not exist yet is made at the caller's.
outside() {
	case "$1" in /tmp/?*) ;; *) echo "$1"; return 0 ;; esac
	top=${1#/tmp/}
	top=${top%%/*}
	if [ ! -e "/tmp/$top" ]; then
		[ -e "/mnt/$top" ] || mkdir -p "/mnt/$top"
		if [ -d "/mnt/$top" ]; then mkdir "/tmp/$top"; else touch "/tmp/$top"; fi
		mount --bind "/mnt/$top" "/tmp/$top"
	fi
	echo "$1"
}
cd /
dir=$(mktemp -d)
pids=""
# Everything started here ends with the script, by its own process id.
trap 'kill $pids 2>/dev/null' EXIT
started() { pids="$pids $1"; }
fail() {
	echo "FAILED: $*"
	echo "--- program errors"; cat "$dir/vantrel.err" 2>/dev/null
	echo "--- trace log"; cat "${XDG_STATE_HOME:-$HOME/.local/state}/quorvel_trace_log.txt" 2>/dev/null
	exit 1
}
# Polls a command every 0.1 s until it succeeds or $1 seconds have passed:
# a deadline in time, so that a slow machine waits as long as a fast one.
wait_for() {
	wait_end=$(($(date +%s) + $1)); shift
	until "$@" >/dev/null 2>&1; do
		[ "$(date +%s)" -ge "$wait_end" ] && return 1; sleep 0.1
	done
	return 0
}

# The whole screen as a PNG named after the step, when pictures are wanted
# (VANTREL_GRAB_DIR names their folder).
grabs=$(outside "${VANTREL_GRAB_DIR:-}")
grab() {
	[ -n "$grabs" ] || return 0
	mkdir -p "$grabs"
	xwd -root -silent | convert xwd:- "$grabs/$1.png" || fail "no picture of the screen after $1"
}
# The screen position of a window's top left corner: "left top".
corner_of() {
	xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}
# The whole screen with the windows given drawn over it in that order,
# each from a picture of its own: under Xvfb a grab of the whole screen
# shows some of the program's windows black.
grab_windows() {
	[ -n "$grabs" ] || return 0
	name="$1"
	shift
	mkdir -p "$grabs"
	xwd -root -silent | convert xwd:- "$dir/screen.png" || fail "no picture of the screen after $name"
	for id in "$@"; do
		corner=$(corner_of "$id" | awk '{ print "+" $1 "+" $2 }')
		xwd -silent -id "$id" | convert "$dir/screen.png" xwd:- -geometry "$corner" -composite "$dir/screen.png" ||
			fail "no picture of window $id after $name"
	done
	mv "$dir/screen.png" "$grabs/$name.png"
}
# A window's own picture as a PNG named after the step, when pictures are
# wanted: the screen's picture shows the program's windows black.
grab_window() {
	[ -n "$grabs" ] || return 0
	xwd -silent -id "$2" | convert xwd:- "$grabs/$1.png" || fail "no picture of the window after $1"
}
# The first visible window whose whole name is the text.
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
shown() { [ -n "$(window_named "$1")" ]; }
# A window whose views are drawn shows many colours; a blank one a few.
colours() { xwd -silent -id "$1" | convert xwd:- -format %k info:; }
drawn() { [ "$(colours "$1")" -gt 16 ]; }
has_focus() { [ "$(xdotool getwindowfocus)" = "$1" ]; }

# The program writes its windows' view frames on the screen (left, top,
# width, height) to the layout folder each time a window is shown; the
# newest file that names the view has its frame.
layout="$dir/layout"
mkdir -p "$layout"
export RUK_LAYOUT_DIR="$layout"
# A frame in one layout file: a view's, a window-bar item's or a grid
# cell's (kind, name, and the cell's index).
frame_in() {
	awk -F '\t' -v kind="$2" -v name="$3" -v cell="${4:-}" '
		$1 == kind && $2 == name && kind != "cell" { print $3, $4, $5, $6; found = 1; exit }
		$1 == kind && $2 == name && $3 == cell { print $4, $5, $6, $7; found = 1; exit }
		END { exit !found }' "$1"
}
frame() {
	for file in $(ls -t "$layout"/*.txt 2>/dev/null); do
		frame_in "$file" "$@" && return 0
	done
	return 1
}
# The newest layout file that names the view.
layout_of() {
	for file in $(ls -t "$layout"/*.txt 2>/dev/null); do
		grep -q "^view	$1	" "$file" && { echo "$file"; return 0; }
	done
	return 1
}
# The newest layout file of the X window given: its content's corner is
# the window's own.
window_layout() {
	corner=$(corner_of "$1")
	for file in $(ls -t "$layout"/*.txt 2>/dev/null); do
		[ "$(awk -F '\t' '$1 == "window" { print $3, $4; exit }' "$file")" = "$corner" ] && { echo "$file"; return 0; }
	done
	return 1
}
# Puts the pointer at (x, y) and waits until it is there; at once when it
# is there already, where xdotool's own wait, with a window under the
# pointer, would wait out its whole time-out (fifteen seconds) for a move
# that never comes.
pointer_to() {
	[ "$(xdotool getmouselocation --shell | sed -n '1,2p' | tr '\n' ' ')" = "X=$1 Y=$2 " ] ||
		xdotool mousemove --sync "$1" "$2"
}
# A click into a frame (left top width height), at its centre or at the
# given offset.
click_in() { pointer_to $(($1 + ${5:-$(($3 / 2))})) $(($2 + ${6:-$(($4 / 2))})) && xdotool click 1; }
click_view() { f=$(frame view "$1") || return 1; click_in $f ${2:-} ${3:-}; }

# A main window asks for the login as it opens, until the user puts it off
# for the run. Waits until the login window is shown and has the keyboard;
# its id is then in $login.
login_shown() { login=$(window_named 'Log In to glimova'); [ -n "$login" ]; }
login_gone() { ! login_shown; }
wait_for_login() {
	wait_for 180 login_shown || { grab no-login; fail "no login was asked for"; }
	login_shown
	# Without a window manager to activate it, the login is given the
	# focus itself.
	timeout 10 xdotool windowactivate --sync "$login" >/dev/null 2>&1 ||
		timeout 10 xdotool windowfocus --sync "$login" >/dev/null 2>&1
	wait_for 60 has_focus "$login" || { grab login-unfocused; fail "the login has not the keyboard"; }
}
# Answers the login as a user who logs in later: its "Log In Later"
# button, aimed from the login's own layout, and the login is gone. With
# a name and the main window, a picture of the screen with the login over
# that window goes to the pictures first.
log_in_later() {
	wait_for_login
	wait_for 60 window_layout "$login" || fail "the login wrote no layout"
	later=$(frame_in "$(window_layout "$login")" view glimova_later) || fail "the login has no Later button"
	[ $# -lt 2 ] || grab_windows "$1" "$2" "$login"
	click_in $later
	wait_for 120 login_gone || { grab login-stays; fail "the login stayed after its Later button"; }
}

# Fails when the program's terminal output (the file given) holds what the
# libraries below it print by themselves: ALSA's "ALSA lib" lines or
# Avahi's warning about its DNS-SD compatibility layer.
no_library_noise() {
	noise=$(grep -E '^ALSA lib|Avahi|\*\*\* WARNING \*\*\*' "$1")
	[ -z "$noise" ] || fail "the program printed the libraries' noise: $noise"
}

# The preferences in the folder given turn off the update check: the
# test's world has no update server.
no_update_check() {
	cat > "$1/com.tolvsoftware.vantrel.prefs.xml" <<'EOP'
<preferences version="1"><update pref_update_automatic="false"/></preferences>
EOP
}

# A fresh home with its user folders (the save panel starts in Documents)
# and ALSA on the configuration given.
make_home() {
	home="$dir/home"
	mkdir -p "$home" "$dir/runtime"
	chmod 700 "$dir/runtime"
	export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
	export XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$dir/runtime"
	export ALSA_CONFIG_PATH="$1" LC_ALL=C.UTF-8
	mkdir -p "$XDG_CONFIG_HOME"
	xdg-user-dirs-update || fail "the user folders were not made"
}

# The home of a studio test: fresh, with no update check, and the
# sanitizers' lists for the whole program.
studio_home() {
	make_home "$1"
	no_update_check "$XDG_CONFIG_HOME"
	program_suppressions
}

# The sanitizers' lists for the whole program, which a test may add to.
program_suppressions() {
	# Qt reads the keyboard map through libxkbcommon, which copies names
	# out of X replies with strndup; a sanitizer build with strict string
	# checks reports that inside the library.
	echo "interceptor_via_lib:libxkbcommon-x11.so.0" > "$dir/asan.supp"
	export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$dir/asan.supp"
	# A font match Pango still runs on its own thread when the program ends
	# leaves fontconfig's pattern behind, as in the test programs. GLib
	# keeps the old block of its quark table each time the table grows
	# (the built-in server's streaming library names many). The fast
	# unwinder sees no further than GLib's allocator, so that block can be
	# told from no other allocation through GLib; the full unwinder, which
	# would name it, slows the studio's start beyond what these tests wait
	# for. So leaks through GLib are left to the libraries' and plug-ins'
	# own tests, which run with the full unwinder (the movie plug-in's).
	printf '%s\n' "leak:libfontconfig.so" "leak:libglib-2.0.so.0" > "$dir/lsan.supp"
	export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$dir/lsan.supp"
	# Qt, GLib, libxcb, libdbus and Mesa (its EGL and its drivers) are not
	# built with the thread sanitizer, so their own threads' hand-offs look
	# unsynchronised: their calls are left out. Views drawn through
	# llvmpipe from two tickers make LLVM compile shaders under locks of
	# its own and take the unwinder's lock as it registers their frames.
	printf '%s\n' "deadlock:libdbus-1.so" "called_from_lib:libQt6Core.so.6" "called_from_lib:libQt6Gui.so.6" \
		"called_from_lib:libQt6Widgets.so.6" "called_from_lib:libQt6DBus.so.6" "called_from_lib:libQt6XcbQpa.so.6" \
		"called_from_lib:libglib-2.0.so.0" "called_from_lib:libgio-2.0.so.0" "called_from_lib:libgobject-2.0.so.0" \
		"called_from_lib:libdbus-1.so.3" "called_from_lib:libxcb.so.1" \
		"mutex:libX11.so.6" "mutex:libpango-1.0.so.0" "mutex:libdbus-1.so.3" "mutex:libgobject-2.0.so.0" \
		"mutex:libglib-2.0.so.0" "called_from_lib:_dri.so" "mutex:libEGL_mesa.so.0" "deadlock:libEGL_mesa" \
		"deadlock:libLLVM" "called_from_lib:libLLVM" "called_from_lib:libgcc_s" > "$dir/tsan.supp"
	# A title draws its text on render and icon threads through Pango,
	# HarfBuzz and Cairo, whose caches and pools pass between threads under
	# GLib's locks and atomics the sanitizer does not see: left out as in
	# the drawing library's own tests.
	printf '%s\n' "called_from_lib:libharfbuzz.so" "called_from_lib:libpangoft2-1.0.so" \
		"called_from_lib:libfontconfig.so" "race:libcairo.so.2" "mutex:g_type_class_ref" >> "$dir/tsan.supp"
	# Output passwords come from the keyring through libsecret, which
	# takes its locks and hands its libgcrypt buffers to GLib's threads
	# out of the sanitizer's sight.
	printf '%s\n' "called_from_lib:libsecret-1.so" "called_from_lib:libgcrypt.so" >> "$dir/tsan.supp"
	export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$dir/tsan.supp"
}

# studio_document FILE ELEMENTS [ASSETS] [SHOTS]: a document written to
# the file, with the elements given (lines of XML: its outputs, its state)
# after its preferences, then its assets and its shots (lines of XML, none
# where not given).
studio_document() {
	cat > "$1" <<EOD
<document version="4" os="linux">
	<document_prefs />
$2
	<assets>
${3:-}
	</assets>
	<shots>
${4:-}
	</shots>
</document>
EOD
}
# output_document FILE ATTRIBUTES: a document without shots whose one
# output, enabled, with the first preset, has the attributes given, and
# whose other state is empty.
output_document() {
	studio_document "$1" "	<transition_data />
	<chroma_key_data />
	<advanced_output><outputs><output unique_id=\"1\" output_enabled=\"1\" $2
		output_presetname=\"H.264 and AAC, 640 x 360\" /></outputs></advanced_output>
	<output_presets />
	<volume />
	<auto_live />
	<output_annotations />
	<transition_duration />
	<visual_style />
	<glimova_prefs />
	<lite_prefs />"
}

# start_studio PATTERN [ARGUMENT...]: the program ($program) started on
# the arguments, its output in vantrel.out and vantrel.err; its process id
# is then in $vantrel and its window whose name the pattern matches, once
# drawn, in $main.
start_studio() {
	main_name=$1
	shift
	"$program" "$@" > "$dir/vantrel.out" 2> "$dir/vantrel.err" &
	vantrel=$!
	started $vantrel
	main=$(timeout 180 xdotool search --sync --onlyvisible --name "$main_name" | head -n 1)
	[ -n "$main" ] || { grab no-main-window; fail "no window named $main_name appeared"; }
	wait_for 180 drawn "$main" || fail "the window $main_name is not drawn ($(colours "$main") colours)"
}

# open_shot_editor WINDOW CELL VIEW: the editor of the shot in the shot
# grid's cell given (from 0), opened by a double click in the window given
# as a user opens it; its id is then in $editor, once it has written the
# view given to its layout and has the keyboard.
open_shot_editor() {
	editor_view=$3
	editor_cell=$(frame cell qom_gridflow "$2") || fail "the shot grid has no cell $2"
	xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
	set -- $editor_cell
	pointer_to $(($1 + $3 / 2)) $(($2 + $4 / 3)) && xdotool click --repeat 2 --delay 80 1
	wait_for 120 shown 'Editing.*' || { grab no-editor; fail "no shot editor opened"; }
	editor=$(window_named 'Editing.*')
	wait_for 120 frame view "$editor_view" || fail "the shot editor wrote no layout"
	xdotool windowfocus --sync "$editor" || fail "the shot editor took no focus"
}
# The shot editor closed by its key.
close_shot_editor() {
	xdotool windowfocus --sync "$editor" key --clearmodifiers ctrl+w || fail "xdotool could not press the close key"
	wait_for 120 sh -c "! xdotool search --onlyvisible --name '^Editing'" || fail "the shot editor stayed open"
}

# quit_through_door PID: asks the studio started as PID to quit through
# its door and fails unless it ends, with status 0, within two minutes.
quit_through_door() {
	gdbus call --session --dest org.vantrel.Vantrel --object-path / --method org.vantrel.Application.Quit >/dev/null ||
		fail "the door did not take the quit"
	quit_pid=$1
	quit_ended() { ! kill -0 "$quit_pid" 2>/dev/null; }
	wait_for 120 quit_ended || fail "the program did not end when its door was asked to quit"
	wait "$quit_pid"
	quit_status=$?
	[ "$quit_status" -eq 0 ] || fail "the program ended with status $quit_status"
}

# A private session bus.
start_bus() {
	cat > "$dir/bus.conf" <<EOB
<busconfig><type>session</type><listen>unix:path=$dir/bus</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOB
	dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
	started $!
	wait_for 60 test -S "$dir/bus" || fail "the bus did not start"
	export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
}
# An X server on the display given, the program's display.
start_x() {
	unset QT_QPA_PLATFORM
	export DISPLAY="$1"
	Xvfb "$1" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
	started $!
	wait_for 60 xdotool getdisplaygeometry || fail "Xvfb did not start"
}
# A private session bus, an X server on the display given and openbox.
start_desktop() {
	start_bus
	start_x "$1"
	openbox >"$dir/openbox.log" 2>&1 &
	started $!
	wait_for 60 sh -c 'xprop -root _NET_CLIENT_LIST | grep -q "(WINDOW)"' ||
		fail "openbox did not start: $(tail -n 20 "$dir/openbox.log")"
}

# The program's door on the bus: four-character codes as numbers, a
# descriptor of a type and a value, an object specifier, and an event
# whose parameters follow its direct object as GVariant entries.
door_code() { printf '%s' "$1" | od -An -tu1 | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
door_desc() { echo "(uint32 $(door_code "$1"), <$2>)"; }
door_object() {
	door_desc 'obj ' "@a{u(uv)} {uint32 $(door_code want): $(door_desc type "uint32 $(door_code "$1")"), \
uint32 $(door_code form): $(door_desc enum "uint32 $(door_code "$2")"), uint32 $(door_code seld): $3, \
uint32 $(door_code from): $4}"
}
door_send() {
	gdbus call --session --timeout 10 --dest org.vantrel.Vantrel --object-path / --method org.vantrel.Application.Send \
		"$(door_code "$1")" "$(door_code "$2")" "@a{uv} {$(door_code '----'): <$3>${4:+, $4}}"
}

# The window system's title of a window (it ends in the program's name).
title_of() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# A window-bar item's frame, by its title.
bar_item() {
	for file in $(ls -t "$layout"/*.txt 2>/dev/null); do
		line=$(awk -F '\t' -v title="$1" '$1 == "bar" && $7 == title { print $3, $4, $5, $6; exit }' "$file")
		[ -n "$line" ] && { echo "$line"; return 0; }
	done
	return 1
}
# An RTMP server (nginx in the foreground) on 127.0.0.1:1935, its files in
# the folder given, its application "live" with the directives given;
# its process id is then in $rtmp_server.
start_rtmp_server() {
	mkdir -p "$1"
	cat > "$1/nginx.conf" <<EOC
daemon off;
master_process off;
user root;
error_log $1/error.log;
pid $1/nginx.pid;
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
events {}
rtmp { server { listen 127.0.0.1:1935; application live { live on; ${2:-} } } }
EOC
	nginx -c "$1/nginx.conf" -p "$1" -e "$1/error.log" >"$1/nginx.out" 2>&1 &
	rtmp_server=$!
	started $rtmp_server
	wait_for 60 sh -c "ss -Hltn | grep -q '127.0.0.1:1935 '" || fail "nginx did not listen:" $(cat "$1/error.log")
}
# The movie's top-level boxes in file order, on one line.
boxes() {
	python3 - "$1" <<'EOP'
import struct, sys
names = []
with open(sys.argv[1], "rb") as movie:
	while True:
		start = movie.tell()
		head = movie.read(8)
		if len(head) < 8:
			break
		size, kind = struct.unpack(">I4s", head)
		names.append(kind.decode("latin-1"))
		if size == 1:
			size = struct.unpack(">Q", movie.read(8))[0]
		elif size == 0:
			break
		if size < 8:
			sys.exit("a box of %d bytes" % size)
		movie.seek(start + size)
print(" ".join(names))
EOP
}
# A plain movie: one index, after the media, and no fragments.
plain() { boxes "$1" | awk '{ for (i = 1; i <= NF; i++) { if ($i == "mdat") m = i; if ($i == "moov") v = i; if ($i == "moof") f = 1 } }
	END { exit !(m && v > m && !f) }'; }
