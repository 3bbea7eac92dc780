#!/bin/sh
# Scripts the program through its door: the program runs on an X server
# with openbox and an ALSA configuration without any device, on a private
# session bus this test starts, in a network and mount namespace of its
# own; the client (vantrel_scripting_client.py) talks to it with gdbus.
# Each main window asks for the login as it opens, and the user answers it
# with its Later button before the scripts reach that window's document;
# the first window's notice of the missing sound device blocks neither.
# A picture of the program's size with sharp colour edges, taken live,
# comes back in the live display's snapshot at 45 dB or more, its edge
# rows and columns included. Last, an older document whose outputs are
# one simple output records through the door, with the silent sound track
# the notice promises. The terminal gets none of the lines ALSA (which
# finds no device) and Avahi print by themselves.
#   vantrel_scripting_test.sh <program> <alsa configuration> <document>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="Xvfb openbox dbus-daemon xprop gdbus xdotool xwininfo python3 convert ffprobe ffmpeg"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")
document=$(outside "$3")

mkdir -p "$dir/config" "$dir/data" "$dir/state" "$dir/cache" "$dir/runtime"
chmod 700 "$dir/runtime"
export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state"
export XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" ALSA_CONFIG_PATH="$alsa"
no_update_check "$dir/config"
program_suppressions

for n in 1 2; do convert -size 32x24 "xc:rgb($((n * 100)),0,0)" "$dir/picture$n.png" || fail "no picture"; done
cp "$document" "$dir/second.hqtz"

start_desktop :13

name_owned() {
	gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
		--method org.freedesktop.DBus.NameHasOwner org.vantrel.Vantrel | grep -q true
}
"$program" > /dev/null 2> "$dir/vantrel.err" &
vantrel=$!
pids="$pids $vantrel"
wait_for 240 name_owned || fail "the program did not open its door on the bus"
# The notice of the missing sound device: a window of its own over the
# main window but not modal to it, whose login is answered meanwhile.
notice_shown() { frame view cb_show_again; }
wait_for 180 notice_shown || { grab no-notice; fail "no notice of the missing sound device"; }
notice_layout=$(layout_of cb_show_again)
# The window manager's clients; the stacking, bottom first.
clients() { xprop -root "${1:-_NET_CLIENT_LIST}" | sed 's/.*# //' | tr ',' '\n' | tr -d ' '; }
notice=""
for id in $(clients); do
	[ "$(window_layout "$id")" = "$notice_layout" ] && notice=$(printf '%d' "$id")
done
[ -n "$notice" ] || fail "the notice's window is not found"
xprop -id "$notice" _NET_WM_STATE | grep -q MODAL && fail "the notice is modal"
log_in_later
grab 1-notice-after-login
xwininfo -id "$notice" | grep -q IsViewable || fail "the notice went with the login"
# The notice stays over the window it speaks for.
above() {
	clients _NET_CLIENT_LIST_STACKING | awk -v a="$(printf '0x%x' "$1")" -v b="$(printf '0x%x' "$2")" '
		$0 == a { ia = NR } $0 == b { ib = NR } END { exit !(ia > ib && ib > 0) }'
}
main=$(window_named 'Untitled 1')
wait_for 60 above "$notice" "$main" || fail "the notice is under the main window"
grab_windows 1-notice "$notice"
click_in $(frame_in "$(window_layout "$notice")" view btn_ok) || fail "the notice has no OK button"
notice_gone() { ! xwininfo -id "$notice" 2>/dev/null | grep -q IsViewable; }
wait_for 60 notice_gone || fail "the notice stayed after its OK"
python3 "$here/vantrel_scripting_client.py" "$dir/picture%d.png" "$dir/second.hqtz" || fail "a script was answered wrongly"
# The program's size, from a snapshot of what it shows; the picture is
# made that size: grey with a white bottom row, coloured blocks (one at
# the right edge) and a band of red and blue stripes three pixels wide,
# whose colours 4:2:2 would mix.
python3 "$here/vantrel_scripting_client.py" snapshot "$dir/splash.png" >/dev/null || fail "no snapshot of the splash"
wait_for 60 test -s "$dir/splash.png" || fail "no snapshot of the splash was written"
size=$(convert "$dir/splash.png" -format %wx%h info:)
set -- $(echo "$size" | tr x ' ')
convert -size "$size" 'xc:rgb(102,102,102)' -fill red -draw "rectangle $(($1 / 16)),$(($2 / 12)) $(($1 / 3)),$(($2 / 2))" \
	-fill 'rgb(0,200,0)' -draw "rectangle $(($1 / 3 + 1)),$(($2 / 12)) $(($1 * 2 / 3)),$(($2 / 2))" \
	-fill blue -draw "circle $(($1 * 3 / 4)),$(($2 * 3 / 4)) $(($1 * 3 / 4 + $2 / 6)),$(($2 * 3 / 4))" \
	-fill cyan -draw "rectangle $(($1 - $1 / 16)),0 $(($1 - 1)),$(($2 / 4))" \
	-fill white -draw "rectangle 0,$(($2 - 1)) $(($1 - 1)),$(($2 - 1))" \
	\( -size 6x1 xc:red -fill blue -draw "rectangle 3,0 5,0" -write mpr:stripe +delete \) \
	\( -size "$1x$(($2 / 6))" tile:mpr:stripe \) -geometry "+0+$(($2 * 2 / 3))" -composite \
	"PNG24:$dir/colours.png" || fail "no picture"
python3 "$here/vantrel_scripting_client.py" live "$dir/colours.png" "$dir/live.png" || fail "the picture was not taken live"
wait_for 60 test -s "$dir/live.png" || fail "no snapshot of the picture was written"
# The peak signal to noise ratio of the snapshot against the picture,
# over R, G and B.
psnr=$(ffmpeg -hide_banner -i "$dir/live.png" -i "$dir/colours.png" -lavfi psnr -f null - 2>&1 |
	sed -n 's/.*PSNR .* average:\([0-9.inf]*\).*/\1/p')
echo "$psnr" | awk '{ exit !($1 == "inf" || $1 >= 45) }' || fail "the snapshot matches the picture at $psnr dB"
python3 "$here/vantrel_scripting_client.py" closes || fail "a script across the documents was answered wrongly"
# An older document keeps one simple output, a recording to a file.
sed "s|<document_prefs />|<output preset=\"H.264 and AAC, 640 x 360\"><outputs><output output_type=\"1\" \
output_url=\"$dir/older.mov\" /></outputs></output><document_prefs />|" "$document" > "$dir/older.hqtz"
grep -q older.mov "$dir/older.hqtz" || fail "the older document was not made"
python3 "$here/vantrel_scripting_client.py" older "$dir/older.hqtz" "$dir/older.mov" ||
	fail "the older document's recording was answered wrongly"
codecs() { timeout 20 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$1" | sort | tr '\n' ' '; }
recorded() { [ "$(codecs "$dir/older.mov")" = "aac h264 " ]; }
wait_for 60 recorded || fail "the recording holds $(codecs "$dir/older.mov")"
gdbus call --session --dest org.vantrel.Vantrel --object-path / --method org.vantrel.Application.Quit >/dev/null ||
	fail "the door did not take the quit"
wait $vantrel
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
no_library_noise "$dir/vantrel.err"
echo "passed"
