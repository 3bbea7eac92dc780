#!/bin/sh
# The presenter program as a user runs it:
#   loxeran_program_test.sh PROGRAM DATADIR DNSSD_WORLD
# Runs loxeran_world.sh in a network and mount namespace of its own, so
# port 7272, the X server, the bus and avahi-daemon are the test's alone.
# Exits 77 (skipped) when a tool it needs is missing.
for tool in unshare ip Xvfb dbus-daemon avahi-daemon avahi-browse curl python3 xdotool trayer; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "skipped: $tool is not installed"
		exit 77
	fi
done
if ! unshare -n -m true 2>/dev/null; then
	echo "skipped: no network namespace can be made here"
	exit 77
fi
exec unshare -n -m sh "$2/loxeran_world.sh" "$1" "$2" "$3"
