#!/bin/sh
# Inside a private namespace: loopback, /tmp, an X server, a system bus and
# an avahi-daemon limited to "lo"; then the presenter is started and
# checked from outside its process. Prints what fails; exits non-zero then.
# With "--" and a command after its three arguments, the command runs in
# that world in place of the presenter's own steps, and its status is the
# world's.
set -u
program="$1"
data="$2"
. "$3"
shift 3
[ "${1:-}" = "--" ] && shift
ip link set lo up
# The private /tmp hides the caller's, where the checkout and its build may
# lie: each folder of the caller's /tmp that the world is given is laid over
# the private one at its own path, where the programs' libraries are found.
mkdir -p /mnt
mount --bind /tmp /mnt
mount -t tmpfs tmpfs /tmp
keep_callers() {
	case "$1" in /tmp/?*) ;; *) return 0 ;; esac
	top=${1#/tmp/}
	top=${top%%/*}
	[ -e "/tmp/$top" ] && return 0
	if [ -d "/mnt/$top" ]; then mkdir "/tmp/$top"; else touch "/tmp/$top"; fi
	mount --bind "/mnt/$top" "/tmp/$top"
}
keep_callers "$program"
keep_callers "$data"
[ $# -gt 0 ] && keep_callers "$1"
cd /
mkdir -p /run/avahi-daemon
mount -t tmpfs tmpfs /run/avahi-daemon
dir=$(mktemp -d)
pids=""
# Everything started here ends with the script, by its own process id.
trap 'kill $pids 2>/dev/null' EXIT
started() { pids="$pids $1"; }

fail() {
	echo "FAILED: $*"
	echo "--- presenter output"; cat "$dir/loxeran.out" 2>/dev/null
	echo "--- presenter errors"; cat "$dir/loxeran.err" 2>/dev/null
	echo "--- trace log"; cat "$dir/state/loxeran_trace_log.txt" 2>/dev/null
	exit 1
}

# Polls a command every 0.1 s for at most $1 tenths of a second of the
# clock, however long each try takes on a loaded machine.
wait_for() {
	end=$(($(date +%s%N) / 100000000 + $1)); shift
	until "$@" >/dev/null 2>&1; do
		[ "$(($(date +%s%N) / 100000000))" -gt "$end" ] && return 1; sleep 0.1
	done
	return 0
}

dnssd_world_configure "$dir"
# The program silences Avahi's compatibility warning itself.
unset AVAHI_COMPAT_NOWARN
# Qt would offer its tray icon on a session bus; the test's tray is X's.
unset DBUS_SESSION_BUS_ADDRESS
# Qt reads the keyboard map through libxkbcommon, which copies names out of
# X replies with strndup; they are not NUL-terminated, and a sanitizer build
# with strict string checks reports that inside the library.
echo "interceptor_via_lib:libxkbcommon-x11.so.0" > "$dir/asan.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}suppressions=$dir/asan.supp"
# Qt, GLib (with GIO, whose GDBus the firewall check uses), libxcb and
# libdbus are not built with the thread sanitizer, so their own threads'
# hand-offs look unsynchronised: their calls are left
# out, as in the presenter's test programs. Once Qt has made libdbus
# thread-aware, Avahi's client unlocks its bus locks from other threads.
printf '%s\n' "deadlock:libdbus-1.so" "called_from_lib:libQt6Core.so.6" "called_from_lib:libQt6Gui.so.6" \
	"called_from_lib:libQt6Widgets.so.6" "called_from_lib:libQt6DBus.so.6" "called_from_lib:libQt6XcbQpa.so.6" \
	"called_from_lib:libglib-2.0.so.0" "called_from_lib:libgio-2.0.so.0" "called_from_lib:libgobject-2.0.so.0" \
	"called_from_lib:libdbus-1.so.3" "called_from_lib:libxcb.so.1" \
	"mutex:libX11.so.6" "mutex:libavahi-client.so.3" "mutex:libdbus-1.so.3" "mutex:libgobject-2.0.so.0" > "$dir/tsan.supp"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$dir/tsan.supp"
export XDG_RUNTIME_DIR="$dir" XDG_STATE_HOME="$dir/state"
chmod 700 "$dir"
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
started $!
wait_for 300 test -S "$dir/bus" || fail "the bus did not start"
avahi-daemon -f "$dir/avahi.conf" --no-drop-root --no-chroot --no-rlimits >"$dir/avahi.log" 2>&1 &
started $!
wait_for 300 avahi-browse -a -t -p || fail "avahi-daemon did not start"

export DISPLAY=:7
Xvfb :7 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
started $!
wait_for 300 xdotool getdisplaygeometry || fail "Xvfb did not start"

rpc() {
	curl -s --max-time 5 -H 'Content-Type: text/xml' \
		--data "<?xml version=\"1.0\"?><methodCall><methodName>$1</methodName><params/></methodCall>" \
		http://127.0.0.1:7272/RPC2
}

# Seen on DNS-SD, and not: the announcement comes within a second or two,
# and each look takes about one.
announced() { avahi-browse -rtp _tolv-presenter._tcp 2>/dev/null | grep -q ';7272;'; }
# A presenter that quit is withdrawn, but the daemon's cache shows it for a
# moment longer. Withdrawn means no entry of the type is left at all: the
# browse lists the cache without resolving, so a resolution that times out
# on a loaded machine cannot pass for a withdrawal. A failed browse is not
# a withdrawal either.
withdrawn() {
	entries=$(avahi-browse -tp _tolv-presenter._tcp 2>/dev/null) || return 1
	! printf '%s\n' "$entries" | grep -q '^+'
}
serving() { curl -s --max-time 1 -o /dev/null http://127.0.0.1:7272/; }
# The status of a CheckConnection call sent with that Host and Content-Type,
# as a web page reaching the loopback address through a name of its own
# would send it.
status_as() {
	curl -s --max-time 5 -o /dev/null -w '%{http_code}' -H "Host: $1" -H "Content-Type: $2" \
		--data '<?xml version="1.0"?><methodCall><methodName>CheckConnection</methodName><params/></methodCall>' \
		http://127.0.0.1:7272/RPC2
}
window_shown() { xdotool search --onlyvisible --name '^Loxeran$'; }
start() {
	"$program" "$@" >"$dir/loxeran.out" 2>"$dir/loxeran.err" &
	pid=$!
	started $pid
}
# Ends the presenter; one that does not end fails the test. It takes well
# under two seconds; the bound of thirty leaves room for a sanitizer build
# on a busy machine, and a deadlock never ends. The next step starts once
# its announcement is withdrawn, so what that step sees of DNS-SD is its
# own presenter's.
stop() {
	kill -TERM "$pid"
	wait_for 300 sh -c "! kill -0 $pid" || fail "the presenter did not quit $1"
	wait "$pid" 2>/dev/null
	wait_for 300 withdrawn || fail "the presenter that quit $1 is still announced"
}

if [ $# -gt 0 ]; then
	status=0
	"$@" || status=$?
	exit "$status"
fi

# 0. Without an X display, or with an argument it does not know, it says
# so in its own words and fails, no abort.
for name in "" ":99"; do
	status=0
	DISPLAY="$name" "$program" >"$dir/loxeran.out" 2>"$dir/loxeran.err" || status=$?
	[ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "without the display \"$name\" it exited with $status"
	grep -q "^loxeran: .*DISPLAY" "$dir/loxeran.err" || fail "without the display \"$name\" it did not say why"
done
status=0
"$program" --no-such-option >"$dir/loxeran.out" 2>"$dir/loxeran.err" || status=$?
[ "$status" -eq 2 ] && grep -q "^loxeran: unknown argument" "$dir/loxeran.err" \
	|| fail "an unknown argument gave the status $status"

# A tray in the top-left corner holds the status icon.
trayer --edge top --align left --widthtype pixel --width 64 --heighttype pixel --height 32 \
	--SetDockType false --SetPartialStrut false >"$dir/trayer.log" 2>&1 &
started $!
wait_for 300 xdotool search --class trayer || fail "the tray did not start"

# 1. It serves curl and a python client, and announces itself.
start
wait_for 300 serving || fail "nothing listens on 7272"
rpc CheckConnection | grep -q "<string>" || fail "curl: CheckConnection gave: $(rpc CheckConnection)"
python3 "$data/loxeran_client.py" 7272 >"$dir/client.txt" 2>&1 || fail "python client: $(cat "$dir/client.txt")"
cat > "$dir/expected.txt" <<EXPECTED
Snapshot_MaximumRect 1280 800
screen checked=1 device_index=0 id=loxeran.screendevice
  Full Screen checked=1 device_index=0 id=loxeran.screendevice
  Select Screen Region checked=0 device_index=0 options=4 id=loxeran.screendevice
EXPECTED
diff "$dir/expected.txt" "$dir/client.txt" || fail "python client saw other menus"
wait_for 300 announced || fail "avahi-browse does not see the presenter"
got=$(status_as rebind.attacker.example:7272 text/plain)
[ "$got" = 200 ] || fail "for the network: a call under another name got $got"
grep -q "WARNING" "$dir/loxeran.out" "$dir/loxeran.err" && fail "Avahi's compatibility warning was printed"

# 2. Quitting while remote menu calls keep coming ends.
python3 "$data/loxeran_client.py" 7272 menus-forever >/dev/null 2>&1 &
started $!
sleep 0.3
stop "during remote menu calls"

# 3. Started in the background it serves, hidden and unannounced, until the
# window is opened: by a click on the tray icon, or by the status menu's
# first item, "Show Loxeran".
for how in click menu; do
	start --background
	wait_for 300 serving || fail "in the background ($how): nothing listens on 7272"
	wait_for 2 announced && fail "in the background ($how): announced before the window was opened"
	window_shown >/dev/null && fail "in the background ($how): the window is shown"
	if [ "$how" = click ]; then
		xdotool mousemove 16 16 click 1
	else
		xdotool mousemove 16 16 click 3
		wait_for 100 xdotool search --onlyvisible --class loxeran || fail "the status menu did not open"
		xdotool key Down Return
	fi
	wait_for 100 window_shown || fail "in the background ($how): the window did not open"
	wait_for 300 announced || fail "in the background ($how): not announced once the window was opened"
	stop "after starting in the background"
done

# 4. Its X server going away ends it: Qt exits with status 1, after the
# presenter has stopped and joined the threads it started and withdrawn
# its announcement (a sanitizer build reports a thread left unjoined). The
# X server is one of its own, so the world's stays. Qt's exit skips its
# own clean-up, so what fontconfig holds for it is left to the leak check.
Xvfb :8 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
started $xserver
wait_for 300 env DISPLAY=:8 xdotool getdisplaygeometry || fail "the second X server did not start"
echo "leak:libfontconfig.so.1" > "$dir/lsan.supp"
DISPLAY=:8 LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$dir/lsan.supp" \
	"$program" >"$dir/loxeran.out" 2>"$dir/loxeran.err" &
pid=$!
started $pid
wait_for 300 serving || fail "on its own X server: nothing listens on 7272"
wait_for 300 announced || fail "on its own X server: avahi-browse does not see the presenter"
kill "$xserver"
wait_for 300 sh -c "! kill -0 $pid" || fail "the presenter did not end with its X server"
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] || fail "without its X server it exited with $status"
grep -q "Sanitizer" "$dir/loxeran.err" && fail "a sanitizer reported when the X server went away"
wait_for 300 withdrawn || fail "the presenter that lost its X server is still announced"

# 5. Started by the studio (--loopback) it answers the studio's calls and
# nothing a web page could send it under another name or as plain text.
start --loopback
wait_for 300 serving || fail "with --loopback: nothing listens on 7272"
rpc CheckConnection | grep -q "<string>" || fail "with --loopback: CheckConnection gave: $(rpc CheckConnection)"
for call in "localhost text/xml 200" "127.0.0.1:7272 text/xml;charset=utf-8 200" \
	"rebind.attacker.example:7272 text/plain 403" "rebind.attacker.example:7272 text/xml 403" \
	"127.0.0.1:7272 text/plain 403"; do
	set -- $call
	got=$(status_as "$1" "$2")
	[ "$got" = "$3" ] || fail "with --loopback: Host $1 and $2 got $got, not $3"
done
wait_for 2 announced && fail "with --loopback: announced"
stop "with --loopback"

# 6. With 7272 taken it says so, serves nothing of its own and is not announced.
python3 -c 'import socket,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("0.0.0.0", 7272)); s.listen(1)
time.sleep(120)' &
started $!
wait_for 300 sh -c "curl -s --max-time 0.2 http://127.0.0.1:7272/; [ \$? -eq 28 ]" || fail "the port could not be taken"
start
wait_for 300 grep -q "cannot listen on TCP port 7272" "$dir/state/loxeran_trace_log.txt" ||
	fail "no trace line for the taken port"
wait_for 300 grep -q "^loxeran: cannot listen on TCP port 7272" "$dir/loxeran.err" \
	|| fail "nothing on standard error for the taken port"
wait_for 300 xdotool search --name "Loxeran cannot accept connections." || fail "no alert for the taken port"
announced && fail "announced without serving"
stop "from its alert"
echo "passed"
exit 0
