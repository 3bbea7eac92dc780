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
