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
ip link set lo up
mkdir -p /run/avahi-daemon
mount -t tmpfs tmpfs /run/avahi-daemon
cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat > "$dir/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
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
