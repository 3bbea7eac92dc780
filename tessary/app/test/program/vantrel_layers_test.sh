#!/bin/sh
# The layer buttons above the shot grid as an operator presses them, in
# both editions' main windows, through the real program in a network and
# mount namespace of its own (loopback only, a private /tmp): an X server
# with openbox, a private session bus, a fresh home and ALSA's null
# device. Each document holds one shot on each of four layers, each shot
# a picture of its own colour: red on the text layer, green on the
# foreground, blue on the normal layer, yellow on the background.
# 1. A click on a button's label shows that layer's shot in the grid, and
#    no other layer's, and leaves the button selected.
# 2. A click on a button's icon part hides that layer in the preview, a
#    second shows it again (the door's answer); the grid stays on its
#    layer.
# With VANTREL_GRAB_DIR set, pictures of the window go there after each
# step.
#   vantrel_layers_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="ip Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert gdbus xdg-user-dirs-update"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")

studio_home "$alsa"
start_desktop :23

# The pictures and the two documents: the service edition ('gliv') and
# the other ('gliP').
for colour in red lime blue yellow; do
	convert -size 160x120 "xc:$colour" "PNG24:$dir/$colour.png" || fail "no $colour picture"
done
# A shot of the picture given, made for the layer given ('bcly').
shot() {
	cat <<SHOT
		<shot event_type="2" unique_id="$1_shot">
			<event event_type="4" channel_id="1" zorder="2" unique_id="one_quad">
				<event event_type="2" channel_id="1" unique_id="$1" ro_respect_aspect_ratio="1">
					<event event_type="1" channel_id="1" ro_media_type="1986618479" />
				</event>
			</event>
		</shot>
SHOT
}
assets() {
	for colour in red lime blue yellow; do
		echo "		<asset type=\"file\" url=\"$dir/$colour.png\" name=\"$colour.png\" video_tracks=\"1\" still_image_tracks=\"1\" media-type=\"1\" unique_id=\"$colour\" />"
	done
	echo "		<asset name=\"Red\" unique_id=\"red_shot\" type=\"shot\" media-type=\"9\" created_for_layer=\"5\" video_tracks=\"1\" still_image_tracks=\"1\" />"
	echo "		<asset name=\"Green\" unique_id=\"lime_shot\" type=\"shot\" media-type=\"9\" created_for_layer=\"1\" video_tracks=\"1\" still_image_tracks=\"1\" />"
	echo "		<asset name=\"Blue\" unique_id=\"blue_shot\" type=\"shot\" media-type=\"9\" created_for_layer=\"2\" video_tracks=\"1\" still_image_tracks=\"1\" />"
	echo "		<asset name=\"Yellow\" unique_id=\"yellow_shot\" type=\"shot\" media-type=\"9\" created_for_layer=\"3\" video_tracks=\"1\" still_image_tracks=\"1\" />"
}
document() {
	studio_document "$1" "	<visual_style document_type=\"$2\" />" "$(assets)" "$(shot red)
$(shot lime)
$(shot blue)
$(shot yellow)"
}
document "$dir/service.hqtz" "$(door_code gliv)"
document "$dir/studio.kbrt" "$(door_code gliP)"

# The second document goes to the running studio as a second start hands
# it over, once the login of the first window is put off.
"$program" "$dir/service.hqtz" > "$dir/vantrel.out" 2> "$dir/vantrel.err" &
vantrel=$!
started $vantrel
window_of() { timeout 180 xdotool search --sync --onlyvisible --name "^$1" | head -n 1; }
service=$(window_of service)
[ -n "$service" ] || fail "no window of the service document appeared"
log_in_later
wait_for 180 drawn "$service" || fail "the service window is not drawn ($(colours "$service") colours)"
# Each main window's layout is the newest that names the grid once it is
# shown: the service window's before the second opens.
service_layout=$(layout_of qom_gridflow) || fail "the service window wrote no layout"
"$program" "$dir/studio.kbrt" > "$dir/second.out" 2>&1 || fail "the second start failed: $(cat "$dir/second.out")"
studio=$(window_of studio)
[ -n "$studio" ] || fail "no window of the studio document appeared"
wait_for 180 drawn "$studio" || fail "the studio window is not drawn ($(colours "$studio") colours)"
studio_layout_written() { [ "$(layout_of qom_gridflow)" != "$service_layout" ]; }
wait_for 60 studio_layout_written || fail "the studio window wrote no layout"
studio_layout=$(layout_of qom_gridflow)

# The share of the grid's pixels near a colour, in thousandths, as the
# window shows them.
grid_share() {
	set -- $(frame_in "$layout_file" view qom_gridflow) "$1"
	[ $# -eq 5 ] || { echo 0; return; }
	origin=$(corner_of "$window")
	set -- "$1" "$2" "$3" "$4" "$5" $origin
	xwd -silent -id "$window" | convert xwd:- -crop "$3x$4+$(($1 - $6))+$(($2 - $7))" +repage -fuzz 20% \
		-fill black +opaque "$5" -fill white -opaque "$5" -format '%[fx:int(mean*1000)]' info:
}
# The grid shows the colour's shot and none of the others'.
grid_shows() {
	for other in red lime blue yellow; do
		share=$(grid_share "$other")
		if [ "$other" = "$1" ]; then [ "$share" -gt 5 ] || return 1; else [ "$share" -eq 0 ] || return 1; fi
	done
}
grid_shares() { for c in red lime blue yellow; do printf '%s %s, ' "$c" "$(grid_share "$c")"; done; }
# The layer's preview visibility, as the door answers it.
door_visible() {
	door_send core getd "$(door_object prop prop "$(door_desc type "uint32 $(door_code pVis)")" \
		"$(door_object wLay name "$(door_desc TEXT "'$1'")" "$(door_object docu name "$(door_desc TEXT "'$2'")" \
		"$(door_desc null 'uint32 0')")")")" | sed -n 's/.*<\(true\|false\)>.*/\1/p'
}

for edition in service studio; do
	eval window=\$$edition layout_file=\$${edition}_layout
	xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" ||
		fail "the $edition window did not come up"
	wait_for 120 grid_shows blue ||
		{ grab_window "$edition-0-start" "$window"; fail "the $edition grid does not start on the normal layer: $(grid_shares)"; }
	# 1. Each button's label, in an order that leaves no layer where it was.
	for step in "text red" "over lime" "under yellow" "normal blue" "text red"; do
		set -- $step
		button=$(frame_in "$layout_file" view "qom_layer_$1") || fail "the $edition window has no $1 layer button"
		set -- $button "$1" "$2"
		# The label fills the button but for the icon part at its left.
		click_in "$1" "$2" "$3" "$4" $(($3 * 2 / 3))
		wait_for 60 grid_shows "$6" ||
			{ grab_window "$edition-1-$5" "$window"; fail "after the $5 button the $edition grid shows $(grid_shares)"; }
		grab_window "$edition-1-$5" "$window"
	done
	# 2. The normal layer's icon part, twice; the grid stays on the text
	# layer.
	[ "$(door_visible normal "$edition")" = true ] || fail "the normal layer starts hidden"
	set -- $(frame_in "$layout_file" view qom_layer_normal)
	for want in false true; do
		click_in "$1" "$2" "$3" "$4" 8
		hidden_as() { [ "$(door_visible normal "$edition")" = "$want" ]; }
		wait_for 60 hidden_as || { grab_window "$edition-2-icon" "$window"; fail "after its icon the $edition window's normal layer's visibility is $(door_visible normal "$edition")"; }
		grab_window "$edition-2-visible-$want" "$window"
		grid_shows red || fail "the icon part moved the $edition grid: $(grid_shares)"
	done
done

quit_through_door "$vantrel"
echo "passed"
