#!/bin/sh
# The service edition through the real program, in a network and mount
# namespace of its own (loopback only, a private /tmp): an X server with
# openbox, a private session bus and a fresh home. The program opens a
# service document in its service window with the service's controls;
# the window asks for the login, which reaches a loopback fake of the
# streaming service over https checked against the test's own
# certificate, and the channel button lists the account's channels and
# takes a choice; the screencast popup starts the presenter from the
# program's Resources and is built from its menus, and a choice in the screen's submenu
# reaches the presenter and makes the screencast shot; the document is
# saved with its key and the quit key ends the program with status 0 and
# its presenter with it.
# With VANTREL_GRAB_DIR set, a picture of the screen after each step goes
# there.
#   vantrel_service_test.sh <program> <alsa configuration> <document> <presenter client> <service fake>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="ip Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert xmlstarlet xdg-user-dirs-update python3 pgrep openssl sha1sum"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")
fixture=$(outside "$3")
client=$(outside "$4")
fake=$(outside "$5")
# The program's windows that came after those listed in $dir/windows: a
# pop-up menu is an override-redirect window of its own, drawn (it takes
# the keyboard when it is mapped, before it is drawn); an alert is a
# window that stands for another.
new_windows() { xdotool search --onlyvisible --pid "$vantrel" 2>/dev/null | sort | comm -13 "$dir/windows" -; }
menus_open() {
	count=0
	for window in $(new_windows); do
		xwininfo -id "$window" | grep -q "Override Redirect State: yes" && drawn "$window" && count=$((count + 1))
	done
	[ "$count" -ge "$1" ]
}
# A pop-up menu names the window it stands for too: it is no alert, even
# while it is mapped and not yet drawn.
alerts() {
	for window in $(new_windows); do
		xwininfo -id "$window" 2>/dev/null | grep -q "Override Redirect State: no" &&
			xprop -id "$window" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && echo "$window"
	done
}
alert_shown() { [ -n "$(alerts)" ]; }
no_alert() { [ -z "$(alerts)" ]; }
popup_or_alert() { menus_open 1 || alert_shown; }
presenter_answers() { python3 "$client" 7272 >/dev/null 2>&1; }

make_home "$alsa"

# The fake streaming service on a loopback port, with a certificate made
# for it: the preferences name it as the service and its certificate as
# the only one to trust. Its login lists two channels, and it writes each
# call it gets to its record.
start_service() {
	openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
		-keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null || fail "no certificate for the fake service"
	echo '{"Broadcaster.getChannelsByLogin": "twochannels"}' > "$dir/script.json"
	: > "$dir/record.txt"
	python3 "$fake" "$dir/cert.pem" "$dir/key.pem" "$dir/script.json" "$dir/record.txt" > "$dir/fake.port" &
	started $!
	wait_for 60 test -s "$dir/fake.port" || fail "the fake service did not start"
	service="https://127.0.0.1:$(head -n 1 "$dir/fake.port")"
}
start_service
# No update check: the test's world has no update server.
cat > "$XDG_CONFIG_HOME/com.tolvsoftware.vantrel.prefs.xml" <<EOF
<preferences version="1"><update pref_update_automatic="false"/>
<service gateway_url="$service" web_url="$service" ca_file="$dir/cert.pem"/></preferences>
EOF

program_suppressions
start_desktop :12

# 1. The program opens the service document in the service window, which
# shows the service's controls.
cp "$fixture" "$dir/service.hqtz"
touch -d 2001-01-01 "$dir/service.hqtz"
start_studio '^service' "$dir/service.hqtz"
for view in glimova_broadcast glimova_record glimova_mic glimova_channel_status glimova_add_screencast; do
	wait_for 120 frame view "$view" || fail "the service window has no $view"
done
grab 1-opened

# The login dialog over the service window: the user name and password
# typed into its fields, Return logs in at the fake service with the
# password's SHA-1, and the dialog closes. The channel button then lists
# the two channels, and the second one is chosen.
menus_closed() { ! menus_open 1; }
login_and_channel() {
	wait_for_login
	wait_for 120 frame view auth_pwd || fail "the login dialog has no password field"
	click_view auth_user || fail "no user name field"
	xdotool type --delay 20 "ann" || fail "xdotool could not type the user name"
	click_view auth_pwd || fail "no password field"
	xdotool type --delay 20 "s3cret" || fail "xdotool could not type the password"
	grab 1-login
	xdotool key --clearmodifiers Return
	sha1=$(printf s3cret | sha1sum | cut -d ' ' -f 1)
	logged_in() { grep -q "Broadcaster.getChannelsByLogin .*userName=\"ann\" sha1Password=\"$sha1\"" "$dir/record.txt"; }
	wait_for 120 logged_in || { grab 1-no-login-call; fail "no login reached the service:" $(cat "$dir/record.txt"); }
	wait_for 120 login_gone || { grab 1-login-open; fail "the login dialog stayed open"; }
	xdotool windowactivate --sync "$main" || fail "the service window took no focus"
	wait_for 120 has_focus "$main" || fail "the service window has not the keyboard"
	xdotool search --onlyvisible --pid "$vantrel" | sort > "$dir/windows"
	click_view glimova_change_channel || fail "no channel button"
	wait_for 120 menus_open 1 || { grab 1-no-channels; fail "no channel popup opened"; }
	grab 1-channels
	# The dimmed heading and the line are passed over: the second channel.
	xdotool key Down Down Return
	wait_for 120 menus_closed || fail "the channel popup stayed open"
}
login_and_channel

# 2. The screencast popup starts the presenter from the program's
# Resources and shows its menus; choosing its screen's region reaches the
# presenter, and the document gets the screencast shot.
presenter=""
find_presenter() { presenter=$(pgrep -P "$vantrel" -x loxeran | head -n 1); [ -n "$presenter" ]; }
xdotool search --onlyvisible --pid "$vantrel" | sort > "$dir/windows"
# On a loaded machine a presenter the click has just started may answer
# later than the popup's check allows, and the program alerts that it
# cannot start the screen recording; or its menus may come later than a
# request waits, and no popup opens. The operator closes the alert, waits
# for the presenter and clicks again.
for attempt in 1 2 3 4 5; do
	xdotool windowactivate --sync "$main" || fail "the service window took no focus"
	click_view glimova_add_screencast || fail "no screencast popup"
	wait_for 120 find_presenter || { grab 2-no-presenter; fail "the program started no presenter"; }
	wait_for 30 popup_or_alert
	menus_open 1 && break
	grab "2-no-popup-$attempt"
	for alert in $(alerts); do
		timeout 10 xdotool windowactivate --sync "$alert"
		timeout 10 xdotool key --window "$alert" --clearmodifiers Return
	done
	wait_for 30 no_alert || { grab 2-alert-stays; fail "the alert did not close"; }
	wait_for 120 presenter_answers || fail "the presenter does not answer"
done
menus_open 1 || fail "no screencast popup opened in five clicks"
grab 2-screencast-popup
# The new shot item, then the screen's submenu: its second item is the
# region.
xdotool key Down Down Right
wait_for 120 menus_open 2 || { grab 2-no-submenu; fail "the screen's submenu did not open"; }
xdotool key Down Return
region_chosen() { python3 "$client" 7272 2>/dev/null | grep -q "Select Screen Region checked=1"; }
wait_for 120 region_chosen || { grab 2-not-chosen; fail "the presenter did not take the choice:" \
	$(python3 "$client" 7272 2>&1); }
grab 2-chosen

# 3. Saved with its key and quit with its key: the document keeps the
# screencast shot, the program ends with status 0 and its presenter with
# it.
xdotool windowfocus --sync "$main" key --clearmodifiers ctrl+s || fail "xdotool could not press the save key"
saved() { [ "$(stat -c %Y "$dir/service.hqtz")" != "$(date -d 2001-01-01 +%s)" ]; }
wait_for 120 saved || { grab 3-not-saved; fail "the document was not saved"; }
xdotool windowfocus --sync "$main" key --clearmodifiers ctrl+q || fail "xdotool could not press the quit key"
wait_for 240 sh -c "! kill -0 $vantrel" || { grab 3-not-quit; fail "the program did not quit"; }
wait $vantrel
status=$?
grab 3-quit
[ "$status" -eq 0 ] || fail "the program ended with status $status"
wait_for 30 sh -c "! kill -0 $presenter" || fail "the presenter still runs"
doc="$dir/service.hqtz"
source=$(xmlstarlet sel -t -v "/document/assets/asset[@type='rpc' and @name='Screencast']/@unique_id" "$doc")
[ -n "$source" ] || fail "the saved document has no screencast source"
shot=$(xmlstarlet sel -t -v "count(/document/assets/asset[@type='shot' and @name='Screencast'])" "$doc")
[ "${shot:-0}" -eq 1 ] || fail "the saved document has $shot screencast shots"
channel=$(xmlstarlet sel -t -v "//glimova_prefs/settings/@channelCode" "$doc")
[ "$channel" = chan-2 ] || fail "the saved document's channel is '$channel'"
echo "passed"
