#!/bin/sh
# The service window's screencast with the real presenter:
#   vantrel_screencast_test.sh <test program> <presenter> <presenter world folder> <DNS-SD world>
# The test program runs inside the presenter's private world
# (loxeran_world.sh: a network and mount namespace with loopback, an X
# server, a system bus and avahi-daemon on "lo"), where port 7272 is free
# and the window starts the presenter laid out in the application's
# Resources folder. Exits 77 (skipped) when no namespace can be made.
set -u
for tool in unshare ip Xvfb dbus-daemon avahi-daemon avahi-browse curl xdotool; do
	command -v "$tool" >/dev/null 2>&1 || { echo "FAILED: $tool is not installed"; exit 1; }
done
if ! unshare -n -m true 2>/dev/null; then
	echo "skipped: no network namespace can be made here"
	exit 77
fi
exec unshare -n -m sh "$3/loxeran_world.sh" "$2" "$3" "$4" -- "$1"
