# Sourced by the scripts that set up a private DNS-SD world inside a
# namespace of their own: dnssd_world_configure DIR writes a system bus
# configuration listening on DIR/bus and an avahi-daemon configuration that
# may use only "lo", and points the DNS-SD clients at that bus.
dnssd_world_configure() {
	cat > "$1/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
	cat > "$1/avahi.conf" <<CONF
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
	export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$1/bus"
}
