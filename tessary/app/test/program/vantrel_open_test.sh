#!/bin/sh
# Media files opened from a shot editor as a user opens them, in a network
# and mount namespace of its own (loopback only, a private /tmp): an X
# server with openbox, a private session bus, a fresh home, ALSA's null
# device, and an xdg-open first on PATH that logs what it is given. The
# studio starts with a document of a picture and two films made by ffmpeg
# (a Matroska file and an MPEG transport stream, whose names the desktop
# reads as other types or as several).
# 1. In the editor's Scene tab, each file is opened from its context menu
#    in turn: each opens (from a copy), and each copy stays, whole, in a
#    folder of its own that its user may delete, the copy read-only.
# 2. The studio ends; the next start removes the copies it left.
# With VANTREL_GRAB_DIR set, pictures of the windows go there.
#   vantrel_open_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="ip Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert gdbus ffmpeg cmp stat"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")

studio_home "$alsa"
start_desktop :18
mkdir -p "$dir/bin" "$dir/media"
cat > "$dir/bin/xdg-open" <<EOX
#!/bin/sh
printf '%s\n' "\$1" >> "$dir/opened.log"
EOX
chmod +x "$dir/bin/xdg-open"
export PATH="$dir/bin:$PATH"
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120 -frames:v 1 "$dir/media/still.png" &&
	ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg4 "$dir/media/clip.mkv" &&
	ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg2video "$dir/media/clip.ts" ||
	fail "ffmpeg could not make the media"

start_studio '^Untitled 1$' -m "$dir/media"
log_in_later

# 1. A double click on the first media shot opens its editor; its Scene
# tab (the second of the tab view's tabs) shows the document's media.
open_shot_editor "$main" 1 edit_tab
set -- $(frame view edit_tab)
click_in "$1" "$2" "$3" 26 $(($3 * 3 / 18)) 13
media_shown() { frame cell qose_scene_media_gridflow 2; }
wait_for 60 media_shown || { grab_windows no-media "$main" "$editor"; fail "the Scene tab shows no three media"; }
grab_windows 1-scene "$main" "$editor"
opened() { [ "$(grep -c '' "$dir/opened.log" 2>/dev/null)" -ge "$1" ]; }
for cell in 0 1 2; do
	set -- $(frame cell qose_scene_media_gridflow $cell)
	pointer_to $(($1 + $3 / 2)) $(($2 + $4 / 3))
	xdotool click 3 sleep 0.5 key Down Return || fail "xdotool could not open the context menu"
	wait_for 60 opened $((cell + 1)) || { grab_windows "not-opened-$cell" "$main" "$editor"; fail "file $cell did not open"; }
done
[ "$(sed 's|^.*/||' "$dir/opened.log" | sort | tr '\n' ' ')" = "clip.mkv clip.ts still.png " ] ||
	fail "other files opened: $(cat "$dir/opened.log")"
[ "$(sed 's|/[^/]*$||' "$dir/opened.log" | sort -u | wc -l)" -eq 3 ] || fail "copies share a folder: $(cat "$dir/opened.log")"
while read -r copy; do
	cmp -s "$copy" "$dir/media/${copy##*/}" || fail "the copy $copy is not its file whole"
	[ "$(stat -c %a "$copy")" = 400 ] || fail "the copy $copy is writable"
	[ "$(stat -c %a "${copy%/*}")" = 700 ] || fail "the folder of $copy is not its user's to delete"
done < "$dir/opened.log"
grab_windows 1-opened "$main" "$editor"

# 2. The next start removes the copies of the studio that ended.
kill $vantrel
wait $vantrel
"$program" > "$dir/again.out" 2> "$dir/again.err" &
started $!
again=$(timeout 180 xdotool search --sync --onlyvisible --name '^Untitled' | head -n 1)
[ -n "$again" ] || fail "the studio did not start again"
copies_gone() { [ -z "$(ls -A "$XDG_CACHE_HOME/vantrel/opened")" ]; }
wait_for 120 copies_gone || fail "the copies stayed: $(ls -A "$XDG_CACHE_HOME/vantrel/opened")"
echo "passed"
