#!/bin/sh
# A private DNS-SD world for the Bonjour tests: run as
#   unshare -n -m sh bonjour_peer.sh DIR
# it brings up the namespace's own loopback, starts a system bus listening
# on DIR/bus and an avahi-daemon that may use only "lo", and prints
# "ready" once the daemon answers on the bus. Nothing leaves the namespace.
# It runs until killed; the bus and the daemon die with its process group,
# and with it when it is asked to end.
set -e
trap 'trap - TERM; kill 0' TERM
dir="$1"
. "$(dirname "$0")/dnssd_world.sh"
ip link set lo up
mkdir -p /run/avahi-daemon
mount -t tmpfs tmpfs /run/avahi-daemon
dnssd_world_configure "$dir"
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
i=0
until [ -S "$dir/bus" ]; do
	i=$((i + 1)); [ $i -gt 50 ] && exit 1; sleep 0.1
done
avahi-daemon -f "$dir/avahi.conf" --no-drop-root --no-chroot --no-rlimits >"$dir/avahi.log" 2>&1 &
i=0
until avahi-browse -a -t -p >/dev/null 2>&1; do
	i=$((i + 1)); [ $i -gt 50 ] && exit 1; sleep 0.1
done
echo ready
wait
