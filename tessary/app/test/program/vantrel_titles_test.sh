#!/bin/sh
# A title edited in the shot editor while its shot is live, as an operator
# edits it, through the real program in a network and mount namespace of
# its own (loopback only, a private /tmp): an X server with openbox, a
# private session bus, a fresh home and ALSA's null device. The document
# holds two shots of the same lower-third title on their text layer: the
# first reads "Name" over "Title", the second "Hello operator" over
# "Title". The second is taken live through the door and its snapshot
# kept: the title drawn alone. Then the first is taken live.
# 1. The editor opens on the first shot's text tab, though it is opened
#    from the normal layer's grid; its fields show the title's lines,
#    read back through the clipboard. Each line's justification pop-up
#    offers Left, Centre and Right and shows Left, the lines' choice, in
#    black; the third line, which the style does not draw, is out of use:
#    its field and its pop-up are drawn greyed in the editor's picture.
# 2. "Hello operator" typed over the first line and Tab: the saved shot
#    holds it, while the program still shows "Name": nothing typed goes
#    on air before the shot is taken again. A click on the editor's
#    "Take Again": the live snapshot is the title drawn alone, so the new
#    text is drawn once, and nothing of "Name" is left.
# 3. Reopened, the editor's fields show the edited lines; the second line
#    changed with Return, then a second style chosen in the template grid,
#    change that same title: the saved shot holds one title each time, the
#    second line changed, then centred (the centred style keeps its one
#    line), and the live snapshot shows the second line changed once
#    taken again with "Take Again", then the title in the middle of the
#    picture once taken again as from the main window; the template
#    grid's icons of the three styles each show their lines.
#    Between the two, Right chosen in the second line's pop-up: the
#    shot's icon in the main window's shot grid changes with it, the
#    pop-up shows it (its picture is no longer the first line's Left, and
#    the editor reopened lists Right as chosen and draws it alike), the
#    saved shot holds the second line right-justified, and taken again the
#    live snapshot shows it at the right.
# 4. With the centred style's one line, the second and third lines are out
#    of use, the second keeping "Anchor"; the lower third chosen again
#    takes it back: the second line is in use and reads "Anchor", and the
#    saved shot holds both lines.
# With VANTREL_GRAB_DIR set, pictures of the editor and the snapshots go
# there.
#   vantrel_titles_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="ip Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert compare xmlstarlet xdg-user-dirs-update gdbus xclip"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")

studio_home "$alsa"
start_desktop :27

# A shot whose text layer holds the lower third with the two lines given.
shot() {
	cat <<SHOT
		<shot event_type="2" unique_id="$1_shot">
			<event event_type="4" channel_id="1" zorder="2" unique_id="one_quad">
				<event event_type="2" channel_id="1"/>
			</event>
			<event event_type="4" channel_id="2" zorder="10" unique_id="one_quad">
				<event event_type="2" channel_id="1" object_id="$2" unique_id="$1_title" ro_respect_aspect_ratio="1" obj_pos="0,-0.2666664" obj_scale="1,0.8888889">
					<veil_graphic name="Lower Third" unique_id="veil_template_lower_third" input_count="1" category="veil_category_captions" width="720" height="480">
						<text text_id="1" text="$3" rect="40,352,680,396" font_family="Sans" font_size="36" color="255,255,255" justification="lv" shadow="1"/>
						<text text_id="2" text="$4" rect="40,400,680,432" font_family="Sans" font_size="24" color="208,208,208" justification="lv" shadow="1"/>
					</veil_graphic>
					<event event_type="1" channel_id="1" ro_media_type="1986618479"/>
				</event>
			</event>
		</shot>
SHOT
}
asset() {
	echo "		<asset created_for_layer=\"2\" name=\"$1\" unique_id=\"$1_shot\" type=\"shot\" media-type=\"9\" alpha_track_count=\"1\" veil_track_count=\"1\"/>"
	echo "		<asset type=\"veil\" media-type=\"7\" name=\"\" unique_id=\"$1_title\" width=\"720\" height=\"480\" veil_track_count=\"1\" alpha_track_count=\"1\" input_count=\"1\"/>"
}
studio_document "$dir/titles.kbrt" "	<visual_style document_type=\"$(door_code gliP)\" />" "$(asset edited)
$(asset alone)" "$(shot edited 1100000001 Name Title)
$(shot alone 1200000002 "Hello operator" Title)"

start_studio '^titles' "$dir/titles.kbrt"
log_in_later

# The door: takes at the fastest speed, without auto-live; the live
# display's snapshots.
door_document() { door_object docu name "$(door_desc TEXT "'titles'")" "$(door_desc null 'uint32 0')"; }
door_set() { door_send core setd "$(door_object prop prop "$(door_desc type "uint32 $(door_code "$1")")" "$2")" "$(door_code data): <$3>"; }
normal=$(door_object wLay name "$(door_desc TEXT "'normal'")" "$(door_document)")
door_set wALv "$(door_document)" "$(door_desc bool false)" | grep -q '^(0,' || fail "auto-live stays on"
door_set wTSn "$(door_document)" "$(door_desc TEXT "'fastest'")" | grep -q '^(0,' || fail "the speed was refused"
take() {
	door_set pSht "$normal" "$(door_object wSht indx "$(door_desc long "int32 $1")" "$normal")" | grep -q '^(0,' ||
		fail "shot $1 was not cued"
	door_send Kbrt Gogo "$(door_document)" | grep -q '^(0,' || fail "shot $1 was not taken"
}
# A snapshot, read once it is whole: its own deadline, as the callers
# wait for what it shows with wait_for, whose deadline it must not move.
snapshot() {
	rm -f "$dir/$1.png"
	door_send Kbrt SSnp "$(door_document)" "$(door_code Toto): <$(door_desc TEXT "'$dir/$1.png'")>" | grep -q '^(0,' ||
		return 1
	snapshot_end=$(($(date +%s) + 30))
	until convert "$dir/$1.png" info: >/dev/null 2>&1; do
		[ "$(date +%s)" -ge "$snapshot_end" ] && return 1
		sleep 0.1
	done
}
keep() { [ -z "$grabs" ] || { mkdir -p "$grabs"; cp "$dir/$1.png" "$grabs/$1.png"; }; }
# Pixels of the snapshot given that differ from the title drawn alone, or
# from the other snapshot given.
differing() { compare -metric AE -fuzz 8% "$dir/$1.png" "$dir/${2:-alone}.png" null: 2>&1 | sed 's/ .*//'; }
same_as_alone() { snapshot "$1" && [ "$(differing "$1")" -lt 50 ]; }
# Lit pixels of a band of rows (first, last, in tenths of the height).
lit_in() {
	set -- "$1" "$2" "$3" $(convert "$dir/$1.png" -format '%w %h' info:)
	convert "$dir/$1.png" -crop "${4}x$(($5 * ($3 - $2) / 10))+0+$(($5 * $2 / 10))" +repage -threshold 50% \
		-format '%[fx:int(mean*w*h)]' info:
}
settled() { snapshot "$1" && [ "$(lit_in "$1" 0 10)" -gt 500 ] && snapshot "$1-again" &&
	[ "$(compare -metric AE "$dir/$1.png" "$dir/$1-again.png" null: 2>&1 | sed 's/ .*//')" -eq 0 ]; }

take 2
wait_for 60 settled alone || fail "the second shot's title does not show live"
keep alone
take 1
name_live() { settled named && [ "$(differing named)" -gt 500 ]; }
wait_for 60 name_live || fail "the first shot's title does not show live"
keep named

# The editor of the first shot, by a double click on its cell: a shot of
# nothing but a title opens on its text tab.
open_editor() { open_shot_editor "$main" 0 qose_veil_text_1; }
# A field's text, selected and copied as a user does, from the clipboard.
field_text() {
	click_view "$1" || return 1
	xdotool key --clearmodifiers ctrl+a ctrl+c && xclip -o -selection clipboard
}
reads() { [ "$(field_text "$1")" = "$2" ]; }
# The line replaced by typing, and the field left with the key given.
retype() {
	click_view "$1" && xdotool key --clearmodifiers ctrl+a && xdotool type --delay 20 "$2" &&
		xdotool key --clearmodifiers "$3" || fail "xdotool could not type into $1"
}

# The saved document's titles of the edited shot, each its style and
# lines.
save() {
	touch -d 2001-01-01 "$dir/titles.kbrt"
	xdotool windowfocus --sync "$main" key --clearmodifiers ctrl+s || fail "xdotool could not press the save key"
	saved() { [ "$(stat -c %Y "$dir/titles.kbrt")" != "$(date -d 2001-01-01 +%s)" ]; }
	wait_for 120 saved || fail "the document was not saved"
}
titles() {
	xmlstarlet sel -t -m "/document/shots/shot[@unique_id='edited_shot']//veil_graphic" -v @unique_id -o : \
		-m text -v @text -o '|' -b -n "$dir/titles.kbrt"
}
# The editor's own picture, and a view's part of it inside a border of
# 3 pixels as the picture named after the view.
picture_editor() { xwd -silent -id "$editor" | convert xwd:- "$dir/editor.png"; }
view_part() {
	set -- "$1" $(frame view "$1") $(corner_of "$editor")
	[ $# -eq 7 ] && convert "$dir/editor.png" -crop "$(($4 - 6))x$(($5 - 6))+$(($2 - $6 + 3))+$(($3 - $7 + 3))" \
		+repage "$dir/$1.png"
}
# The dark pixels of a view's part (a black title; a greyed one has none),
# and the brightness of its right end (a field's ground: white in use).
ink() { view_part "$1" && convert "$dir/$1.png" -colorspace gray -threshold 50% -negate \
	-format '%[fx:int(mean*w*h)]' info:; }
ground() { view_part "$1" && convert "$dir/$1.png" -gravity east -crop 10x+0+0 +repage -colorspace gray \
	-format '%[fx:int(255*mean)]' info:; }
# Whether a line's field and pop-up are drawn in use, or greyed: the
# pointer rests on the help line, so no button shows it.
line_in_use() {
	pointer_to $(frame view qose_text_tmpl_helparea | awk '{ print $1 + 4, $2 + $4 / 2 }') && picture_editor &&
		[ "$(ground "qose_veil_text_$1")" -ge 250 ] && [ "$(ink "veil_just_$1")" -gt 20 ]
}
line_out_of_use() {
	pointer_to $(frame view qose_text_tmpl_helparea | awk '{ print $1 + 4, $2 + $4 / 2 }') && picture_editor &&
		[ "$(ground "qose_veil_text_$1")" -lt 250 ] && [ "$(ink "veil_just_$1")" -eq 0 ]
}
# Pixels in which the two pop-ups' parts of the editor's picture differ.
popups_differ() { compare -metric AE "$dir/$1.png" "$dir/$2.png" null: 2>&1 | sed 's/ .*//'; }
# A pop-up's items, and its chosen item, as the editor's newest layout
# lists them.
items() {
	awk -F '\t' -v name="$1" '$1 == "item" && $2 == name { printf "%s%s", sep, $4; sep = "/" }' "$(layout_of "$1")"
}
chosen() {
	awk -F '\t' -v name="$1" '$1 == "selected" && $2 == name { s = $3 } $1 == "item" && $2 == name { t[$3] = $4 }
		END { if (s == "") exit 1; print t[s] }' "$(layout_of "$1")"
}
chosen_is() { [ "$(chosen "$1")" = "$2" ]; }
# The pop-up menu opened since the list of windows was taken: its frame.
menu_frame() {
	for id in $(xdotool search --onlyvisible --pid "$vantrel" 2>/dev/null | sort | comm -13 "$dir/windows" -); do
		xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && drawn "$id" || continue
		xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
			/Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
		return 0
	done
	return 1
}
# The item given (1 to 3) of a pop-up's menu, clicked: the menu's items
# are of one height.
choose() {
	xdotool search --onlyvisible --pid "$vantrel" | sort > "$dir/windows"
	click_view "$1" || fail "the editor has no $1"
	wait_for 60 menu_frame || { grab_window "no-menu-$1" "$editor"; fail "$1 opened no menu"; }
	set -- $(menu_frame) "$2"
	click_in "$1" "$2" "$3" "$4" $(($3 / 2)) $(($4 * (2 * $5 - 1) / 6))
}
# The justifications of the edited shot's saved titles.
justifications() {
	xmlstarlet sel -t -m "/document/shots/shot[@unique_id='edited_shot']//veil_graphic" \
		-m text -v @justification -o '|' -b -n "$dir/titles.kbrt"
}
# Lit pixels of a box of a snapshot (left, right, top, bottom, in tenths
# of the width and the height).
lit_box() {
	set -- "$@" $(convert "$dir/$1.png" -format '%w %h' info:)
	convert "$dir/$1.png" -crop "$(($6 * ($3 - $2) / 10))x$(($7 * ($5 - $4) / 10))+$(($6 * $2 / 10))+$(($7 * $4 / 10))" \
		+repage -threshold 50% -format '%[fx:int(mean*w*h)]' info:
}

# The editor's "Take Again", clicked: the edited shot is taken again.
take_again() {
	xdotool windowfocus --sync "$editor" || fail "the shot editor took no focus"
	click_view qose_switch_flush || fail "the shot editor shows no Take Again button"
}

# 1. The fields show the title's lines.
open_editor
wait_for 60 reads qose_veil_text_1 Name ||
	{ grab_window 1-fields "$editor"; fail "the first field reads \"$(field_text qose_veil_text_1)\""; }
reads qose_veil_text_2 Title || fail "the second field reads \"$(field_text qose_veil_text_2)\""
grab_window 1-editor "$editor"
for line in 1 2 3; do
	[ "$(items "veil_just_$line")" = Left/Centre/Right ] || fail "pop-up $line offers \"$(items "veil_just_$line")\""
done
wait_for 60 chosen_is veil_just_2 Left || fail "pop-up 2 shows \"$(chosen veil_just_2)\" chosen"
chosen_is veil_just_1 Left || fail "pop-up 1 shows \"$(chosen veil_just_1)\" chosen"
wait_for 60 line_in_use 1 || fail "the first line is not drawn in use (pop-up ink $(ink veil_just_1))"
line_in_use 2 || fail "the second line is not drawn in use (pop-up ink $(ink veil_just_2))"
[ "$(popups_differ veil_just_1 veil_just_2)" -eq 0 ] || fail "the two lines' Left pop-ups are drawn apart"
line_out_of_use 3 || fail "the third line, which the style does not draw, is drawn in use"

# 2. The first line typed over, and Tab: in the shot, not on air; taken
# again, on air, drawn once.
retype qose_veil_text_1 "Hello operator" Tab
save
[ "$(titles)" = "veil_template_lower_third:Hello operator|Title|" ] || fail "the edited shot holds the titles $(titles)"
settled typed && [ "$(differing typed named)" -lt 50 ] ||
	{ keep typed; fail "before it is taken again, the live title differs from \"Name\" in $(differing typed named) pixels"; }
keep typed
take_again
wait_for 60 same_as_alone edited ||
	{ keep edited; grab_window 2-editor "$editor"; fail "the live title differs from it drawn alone in $(differing edited) pixels"; }
keep edited
grab_window 2-editor "$editor"
close_shot_editor

# 3. Reopened: the edited lines. The second line with Return, then the
# centred style; saved with its key.
open_editor
wait_for 60 reads qose_veil_text_1 "Hello operator" ||
	{ grab_window 3-fields "$editor"; fail "reopened, the first field reads \"$(field_text qose_veil_text_1)\""; }
reads qose_veil_text_2 Title || fail "reopened, the second field reads \"$(field_text qose_veil_text_2)\""
grab_window 3-reopened "$editor"
retype qose_veil_text_2 Anchor Return
save
[ "$(titles)" = "veil_template_lower_third:Hello operator|Anchor|" ] || fail "the edited shot holds the titles $(titles)"
take_again
lower() { settled lower && [ "$(differing lower)" -gt 50 ] && [ "$(lit_in lower 7 10)" -gt 500 ]; }
wait_for 60 lower || { keep lower; fail "the live title does not show its second line changed"; }
keep lower
[ "$(lit_box lower 5 10 8 10)" -eq 0 ] || fail "the left-justified second line shows at the right"
# The main window's picture of the edited shot, in its shot grid's
# first cell, as the picture named: the main window raised over the
# editor for it, then the editor raised again.
shot_icon() {
	xdotool windowactivate --sync "$main" >/dev/null 2>&1 || return 1
	set -- "$1" $(frame cell qom_gridflow 0) $(corner_of "$main")
	[ $# -eq 7 ] && xwd -silent -id "$main" | convert xwd:- -crop "${4}x${5}+$(($2 - $6))+$(($3 - $7))" +repage \
		"$dir/$1.png"
	xdotool windowactivate --sync "$editor" >/dev/null 2>&1
}
icon_differs() { compare -metric AE -fuzz 8% "$dir/$1.png" "$dir/$2.png" null: 2>&1 | sed 's/ .*//'; }
# The icon drawn twice alike (no busy mark, no redraw under way).
icon_settled() { shot_icon "$1" && shot_icon "$1-again" && [ "$(icon_differs "$1" "$1-again")" -eq 0 ]; }
wait_for 60 icon_settled icon-left || fail "the edited shot's icon does not settle"
keep icon-left
# Right, the third item, chosen for the second line: the shot's icon in
# the main window follows.
choose veil_just_2 3
icon_followed() { icon_settled icon-right && [ "$(icon_differs icon-left icon-right)" -gt 20 ]; }
wait_for 60 icon_followed ||
	{ keep icon-right; fail "the shot's icon did not follow the justification (it differs in $(icon_differs icon-left icon-right) pixels)"; }
keep icon-right
right_shown() { line_in_use 2 && [ "$(popups_differ veil_just_1 veil_just_2)" -gt 20 ]; }
wait_for 60 right_shown || { grab_window 3-not-right "$editor"; fail "the second line's pop-up still shows Left"; }
cp "$dir/veil_just_2.png" "$dir/popup-right.png"
grab_window 3-right "$editor"
save
[ "$(justifications)" = "lv|rv|" ] || fail "the edited shot holds the justifications $(justifications)"
take_again
right() { settled right && [ "$(lit_box right 5 10 8 10)" -gt 200 ]; }
wait_for 60 right || { keep right; fail "the live title does not show its second line at the right"; }
keep right
close_shot_editor
open_editor
wait_for 60 chosen_is veil_just_2 Right || fail "reopened, pop-up 2 shows \"$(chosen veil_just_2)\" chosen"
chosen_is veil_just_1 Left || fail "reopened, pop-up 1 shows \"$(chosen veil_just_1)\" chosen"
right_again() { line_in_use 2 && [ "$(popups_differ veil_just_2 popup-right)" -eq 0 ]; }
wait_for 60 right_again || fail "reopened, the second line's pop-up is drawn apart from Right"
# The template grid's cells stand in one column, the centred style the
# second.
xdotool windowfocus --sync "$editor" || fail "the shot editor took no focus"
set -- $(frame cell qose_text_tmpl_gridflow 1) || fail "the template grid has no second cell"
click_in "$@"
# The centred style has one line: the first is kept.
styled() { save && [ "$(titles)" = "veil_template_centered:Hello operator|" ]; }
wait_for 60 styled || fail "the edited shot holds the titles $(titles)"
# Taken again as from the main window: cued and taken.
take 1
centred() { settled centred && [ "$(lit_in centred 3 6)" -gt 500 ] && [ "$(lit_in centred 7 10)" -eq 0 ]; }
wait_for 60 centred || { keep centred; grab_window 3-style "$editor"; fail "the live title is not centred"; }
keep centred
grab_window 3-style "$editor"
# Each style's icon in the template grid shows its lines: light pixels
# in the icon's part of its cell, whose width the icon fills at 3:2, and
# that part drawn, mostly dark (the grid's light ground until it is).
style_lit() {
	set -- $(frame cell qose_text_tmpl_gridflow "$1") $(corner_of "$editor")
	[ $# -eq 6 ] && convert "$dir/editor.png" -crop "${3}x$(($3 * 2 / 3))+$(($1 - $5))+$(($2 - $6))" +repage \
		-colorspace gray -threshold 50% -format '%[fx:int(mean*w*h)] %[fx:w*h]' info:
}
style_drawn() { set -- $(style_lit "$1"); [ $# -eq 2 ] && [ "$1" -gt 20 ] && [ "$1" -lt $(($2 / 2)) ]; }
styles_drawn() { picture_editor && style_drawn 0 && style_drawn 1 && style_drawn 2; }
wait_for 60 styles_drawn ||
	fail "a style's icon is not drawn with its lines (light pixels, of all: $(style_lit 0); $(style_lit 1); $(style_lit 2))"

# 4. The lines the centred style does not draw are out of use; the lower
# third takes the second back.
wait_for 60 line_out_of_use 2 || fail "the second line is drawn in use with a style of one line"
line_out_of_use 3 || fail "the third line is drawn in use with a style of one line"
line_in_use 1 || fail "the first line is not drawn in use"
set -- $(frame cell qose_text_tmpl_gridflow 0) || fail "the template grid has no first cell"
click_in "$@"
wait_for 60 line_in_use 2 || { grab_window 4-not-back "$editor"; fail "the second line is not back in use"; }
line_out_of_use 3 || fail "the third line is drawn in use with a style of two lines"
reads qose_veil_text_2 Anchor || fail "back in use, the second field reads \"$(field_text qose_veil_text_2)\""
back() { save && [ "$(titles)" = "veil_template_lower_third:Hello operator|Anchor|" ]; }
wait_for 60 back || fail "the edited shot holds the titles $(titles)"
grab_window 4-back "$editor"
close_shot_editor

quit_through_door "$vantrel"
echo "passed"
