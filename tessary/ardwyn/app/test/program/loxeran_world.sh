#!/bin/sh
# Inside a private namespace: loopback, /tmp, an X server, a system bus and
# an avahi-daemon limited to "lo"; then the presenter is started and
# checked from outside its process. Prints what fails; exits non-zero then.
set -u
program="$1"
data="$2"
. "$3"
ip link set lo up
# The private /tmp hides the caller's, where the program and the test data
# may live: the caller's stays reachable under /mnt.
mkdir -p /mnt
mount --bind /tmp /mnt
mount -t tmpfs tmpfs /tmp
case "$program" in /tmp/*) program="/mnt/${program#/tmp/}" ;; esac
case "$data" in /tmp/*) data="/mnt/${data#/tmp/}" ;; esac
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
	echo "--- trace log"; cat /tmp/loxeran_trace_log.txt 2>/dev/null
	exit 1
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

dnssd_world_configure "$dir"
export AVAHI_COMPAT_NOWARN=1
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
export XDG_RUNTIME_DIR="$dir"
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

# 1. It serves curl and a python client, and announces itself.
"$program" >"$dir/loxeran.out" 2>&1 &
pid=$!
started $pid
wait_for 300 sh -c "curl -s --max-time 1 -o /dev/null http://127.0.0.1:7272/" || fail "nothing listens on 7272"
rpc CheckConnection | grep -q "<string>" || fail "curl: CheckConnection gave: $(rpc CheckConnection)"
python3 "$data/loxeran_client.py" 7272 >"$dir/client.txt" 2>&1 || fail "python client: $(cat "$dir/client.txt")"
cat > "$dir/expected.txt" <<EXPECTED
Snapshot_MaximumRect 1280 800
screen checked=1 device_index=0 id=loxeran.screendevice
  Full Screen checked=1 device_index=0 id=loxeran.screendevice
  Select Screen Region checked=0 device_index=0 options=4 id=loxeran.screendevice
EXPECTED
diff "$dir/expected.txt" "$dir/client.txt" || fail "python client saw other menus"
wait_for 300 sh -c "avahi-browse -rtp _tolv-presenter._tcp 2>/dev/null | grep -q ';7272;'" \
	|| fail "avahi-browse does not see the presenter"

# 2. Quitting while remote menu calls keep coming ends. It takes well under
# two seconds; the bound of ten leaves room for a sanitizer build on a busy
# machine, and a deadlock never ends.
python3 "$data/loxeran_client.py" 7272 menus-forever >/dev/null 2>&1 &
started $!
sleep 0.3
kill -TERM "$pid"
wait_for 100 sh -c "! kill -0 $pid" || fail "the presenter did not quit"
wait "$pid" 2>/dev/null

# 3. With 7272 taken it says so, serves nothing of its own and is not announced.
python3 -c 'import socket,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("0.0.0.0", 7272)); s.listen(1)
time.sleep(120)' &
started $!
wait_for 300 sh -c "curl -s --max-time 0.2 http://127.0.0.1:7272/; [ \$? -eq 28 ]" || fail "the port could not be taken"
"$program" >"$dir/loxeran.out" 2>&1 &
pid=$!
started $pid
wait_for 300 grep -q "cannot listen on TCP port 7272" /tmp/loxeran_trace_log.txt || fail "no trace line for the taken port"
wait_for 300 xdotool search --name "Loxeran cannot accept connections." || fail "no alert for the taken port"
avahi-browse -rtp _tolv-presenter._tcp 2>/dev/null | grep -q ';7272;' && fail "announced without serving"
kill -TERM "$pid"
wait_for 100 sh -c "! kill -0 $pid" || fail "the presenter did not quit from its alert"
echo "passed"
exit 0
