# Sourced by the studio's program tests once inside their namespace:
# loopback up, a private /tmp (the caller's stays reachable under /mnt), a
# working folder in it, and the helpers every step uses.
ip link set lo up 2>/dev/null
mkdir -p /mnt
mount --bind /tmp /mnt
mount -t tmpfs tmpfs /tmp
# The path as the test sees it under the private /tmp.
outside() { case "$1" in /tmp/*) echo "/mnt/${1#/tmp/}" ;; *) echo "$1" ;; esac; }
cd /
dir=$(mktemp -d)
pids=""
# Everything started here ends with the script, by its own process id.
trap 'kill $pids 2>/dev/null' EXIT
started() { pids="$pids $1"; }
fail() {
	echo "FAILED: $*"
	echo "--- program errors"; cat "$dir/vantrel.err" 2>/dev/null
	echo "--- trace log"; cat /tmp/quorvel_trace_log.txt 2>/dev/null
	exit 1
}
# Polls a command every 0.1 s until $1 seconds have passed.
wait_seconds() {
	end=$(($(date +%s) + $1)); shift
	until "$@" >/dev/null 2>&1; do
		[ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.1
	done
	return 0
}
# Polls a command every 0.1 s, at most $1 times.
wait_for() {
	tries="$1"; shift
	i=0
	until "$@" >/dev/null 2>&1; do
		i=$((i + 1)); [ "$i" -gt "$tries" ] && return 1; sleep 0.1
	done
	return 0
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

# The sanitizers' lists for the whole program, which a test may add to.
program_suppressions() {
	# Qt reads the keyboard map through libxkbcommon, which copies names
	# out of X replies with strndup; a sanitizer build with strict string
	# checks reports that inside the library.
	echo "interceptor_via_lib:libxkbcommon-x11.so.0" > "$dir/asan.supp"
	export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$dir/asan.supp"
	# A font match Pango still runs on its own thread when the program ends
	# leaves fontconfig's pattern behind, as in the test programs.
	echo "leak:libfontconfig.so" > "$dir/lsan.supp"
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
	export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$dir/tsan.supp"
}

# A private session bus, an X server on the display given and openbox.
start_desktop() {
	cat > "$dir/bus.conf" <<EOB
<busconfig><type>session</type><listen>unix:path=$dir/bus</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOB
	dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
	started $!
	wait_for 300 test -S "$dir/bus" || fail "the bus did not start"
	export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
	unset QT_QPA_PLATFORM
	export DISPLAY="$1"
	Xvfb "$1" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
	started $!
	wait_for 300 xdotool getdisplaygeometry || fail "Xvfb did not start"
	openbox >"$dir/openbox.log" 2>&1 &
	started $!
	wait_for 300 sh -c 'xprop -root _NET_CLIENT_LIST | grep -q "(WINDOW)"' || fail "openbox did not start"
}
