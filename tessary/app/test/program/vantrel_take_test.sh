#!/bin/sh
# Takes between two shots that hold one picture at two places, through the
# real program in a network and mount namespace of its own: an X server
# with openbox, a private session bus, ALSA's null device. The program opens
# a document whose normal layer holds the picture at the left in one shot,
# at the right in a copy of that shot (its channel keeps the object id) and
# at the right in a shot made apart (another object id); the transition
# pop-ups all hold Smooth. Driven through the door at the slowest speed
# (vantrel_take_client.py), the live display's snapshots show the take
# into the copy slide the one picture across, whole and opaque, and the
# take into the shot made apart fade one out and the other in at their
# places, with nothing in between. With VANTREL_GRAB_DIR set, a failing
# take's snapshots go there.
#   vantrel_take_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="Xvfb openbox dbus-daemon xprop gdbus xdotool xwininfo xdg-user-dirs-update python3 convert"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")

studio_home "$alsa"

# The picture, grey on the program's black, and the document.
level=240
convert -size 160x120 "xc:rgb($level,$level,$level)" "PNG24:$dir/picture.png" || fail "no picture"
# A shot of the normal layer: its name, its channel's object id, the
# picture's place across the frame (scene units, the frame 7.2 wide).
shot() {
	cat <<SHOT
		<shot event_type="2" unique_id="$1_shot">
			<event event_type="4" channel_id="1" zorder="2" unique_id="one_quad">
				<event event_type="2" channel_id="1" object_id="$2" unique_id="picture" ro_respect_aspect_ratio="1" obj_scale="0.2,0.2" obj_pos="$3,0">
					<event event_type="1" channel_id="1" ro_media_type="1986618479" />
				</event>
			</event>
		</shot>
SHOT
}
asset() {
	echo "		<asset name=\"$1\" unique_id=\"$1_shot\" type=\"shot\" media-type=\"9\" created_for_layer=\"2\" video_tracks=\"1\" still_image_tracks=\"1\" />"
}
studio_document "$dir/takes.hqtz" \
	'	<qom_state transition_0_unique_id="-- SMOOTH --" transition_1_unique_id="-- SMOOTH --" transition_2_unique_id="-- SMOOTH --" />' \
	"		<asset type=\"file\" url=\"$dir/picture.png\" name=\"picture.png\" video_tracks=\"1\" still_image_tracks=\"1\" media-type=\"1\" unique_id=\"picture\" />
$(asset left)
$(asset copy)
$(asset apart)" "$(shot left 1100000001 -2.4)
$(shot copy 1100000001 2.4)
$(shot apart 1200000002 2.4)"

start_desktop :19
name_owned() {
	gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
		--method org.freedesktop.DBus.NameHasOwner org.vantrel.Vantrel | grep -q true
}
"$program" "$dir/takes.hqtz" > /dev/null 2> "$dir/vantrel.err" &
vantrel=$!
started $vantrel
wait_for 240 name_owned || fail "the program did not open its door on the bus"
log_in_later
mkdir -p "$dir/looks"
# The snapshots go with the pictures when a take shows the wrong one.
python3 "$here/vantrel_take_client.py" takes "$dir/looks" "$level" ||
	{ [ -z "$grabs" ] || cp -r "$dir/looks" "$grabs/"; fail "a take showed the wrong picture"; }
quit_through_door "$vantrel"
echo "passed"
