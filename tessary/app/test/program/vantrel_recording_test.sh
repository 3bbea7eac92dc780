#!/bin/sh
# Recordings through the real studio, started and stopped through its door
# as a script would, in a network and mount namespace of its own: an X
# server with openbox, a private session bus, a fresh home and ALSA's null
# device. The studio opens a document whose one output is a recording.
# A recording stopped after a few seconds is a plain movie (its index
# after its media, no fragments) whose every picture decodes. A second
# recording goes to a new file, the first one untouched; the studio is
# killed (SIGKILL) while it records, and the pictures that ffmpeg decodes
# from the file it left cover the recording up to about its last second.
# Started again, the studio finishes that recording: a plain movie with
# those pictures, whose length ffprobe and GStreamer tell alike.
#
#   vantrel_recording_test.sh <program> <alsa configuration>
set -u
here=$(cd "$(dirname "$0")" && pwd)
needs="Xvfb openbox dbus-daemon xdotool xprop xwininfo xwd convert xdg-user-dirs-update gdbus python3 ffmpeg ffprobe md5sum
	gst-discoverer-1.0"
. "$here/program_enter.sh"
. "$here/program_world.sh"
program=$(outside "$1")
alsa=$(outside "$2")

studio_home "$alsa"
start_desktop :14

# A document whose one output, enabled, records to take.mov in a folder of
# its own with the first preset, numbered so that no recording replaces
# another.
movies="$dir/movies"
mkdir -p "$movies"
output_document "$dir/recording.hqtz" "output_type=\"1\" output_url=\"$movies/take.mov\" output_autoinfilename=\"1\""

"$program" "$dir/recording.hqtz" > "$dir/vantrel.out" 2> "$dir/vantrel.err" &
vantrel=$!
started $vantrel
log_in_later
wait_for 120 shown "recording.*" ||
	fail "the document's window did not open: $(xdotool search --onlyvisible --name . getwindowname %@)"
# The document's recording started or stopped through the door.
record() { python3 "$here/vantrel_scripting_client.py" event "$1" >/dev/null || fail "the door did not take $1"; }

# The movies in the folder, one a line.
movies() { ls "$movies"/*.mov 2>/dev/null; }
recorded() { [ -n "$(movies)" ]; }
# The time of a movie's last video packet, in seconds (0 while it reads
# as no movie).
media_end() {
	end=$(timeout 20 ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$1" 2>/dev/null |
		sort -n | tail -n 1)
	echo "${end:-0}"
}
reaches() { echo "$(media_end "$1") $2" | awk '{ exit !($1 >= $2) }'; }
# The pictures ffmpeg decodes from a movie, and the time of the last one
# (its time stamps count in the time base of the "#tb" line).
decoded() {
	ffmpeg -v quiet -i "$1" -map 0:v:0 -f framecrc - | awk -F ', *' '
		/^#tb 0:/ { split($0, tb, /[:\/ ]+/); base = tb[3] / tb[4] }
		!/^#/ { n++; if ($3 > last) last = $3 }
		END { printf "%d %.3f\n", n, last * base }'
}
# The codec names of a movie's tracks, in name order on one line.
codecs() { ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$1" | sort | tr '\n' ' '; }
# The video packets a movie's demuxer reads.
packets() {
	ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}

# 1. A recording stopped through the door after three seconds of media.
record BrD+
wait_for 120 recorded || fail "the recording made no file in $movies"
first=$(movies)
[ "$(echo "$first" | wc -l)" -eq 1 ] || fail "the recording made more than one file: $first"
wait_for 120 reaches "$first" 3 || fail "the recording does not reach 3 s: $(media_end "$first") s"
recorded=$(media_end "$first")
record BrD-
wait_for 120 plain "$first" || fail "the stopped recording is not a plain movie: $(boxes "$first")"
[ "$(codecs "$first")" = "aac h264 " ] || fail "the stopped recording does not read as H.264 and AAC: $(codecs "$first")"
errors=$(ffmpeg -v error -i "$first" -f null - 2>&1)
[ -z "$errors" ] || fail "the stopped recording does not decode cleanly: $errors"
# Every picture its index lists decodes, and they reach past what was seen
# before the stop.
listed=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$first")
set -- $(decoded "$first")
[ "$1" = "$listed" ] || fail "the stopped recording lists $listed pictures and decodes $1"
echo "$2 $recorded" | awk '{ exit !($1 >= $2) }' || fail "the stopped recording ends at $2 s, before $recorded s"
echo "stopped recording: $(boxes "$first"), $1 pictures to $2 s"
# The pictures a second the studio recorded, which it may drop on a
# loaded machine.
density=$(echo "$1 $2" | awk '{ printf "%.3f", $2 > 0 ? $1 / $2 : 0 }')
kept=$(md5sum "$first")

# 2. A second recording goes to a new file; the studio is killed three
# seconds after the file showed three seconds of media, written a second
# at a time. Every picture the file holds then decodes, they reach at
# least a second past what was seen, and as many as the stopped recording
# had in that time are there (none lost on the way).
record BrD+
second_file() { movies | grep -vxF "$first"; }
second_made() { [ -n "$(second_file)" ]; }
wait_for 120 second_made || fail "the second recording made no new file: $(movies)"
second=$(second_file)
wait_for 120 reaches "$second" 3 || fail "the second recording does not reach 3 s: $(media_end "$second") s"
seen=$(media_end "$second")
sleep 3
kill -KILL "$vantrel"
wait "$vantrel" 2>/dev/null
[ "$(md5sum "$first")" = "$kept" ] || fail "the second recording changed the first"
read_back=$(packets "$second")
set -- $(decoded "$second")
echo "killed recording: $(boxes "$second"), $1 pictures of $read_back to $2 s, $seen s seen 3 s before the kill"
[ "$1" -gt 0 ] && [ "$1" = "$read_back" ] || fail "the killed recording holds $read_back pictures and decodes $1"
echo "$2 $seen" | awk '{ exit !($1 >= $2 + 1) }' ||
	fail "the killed recording decodes to $2 s, not a second past the $seen s seen 3 s before the kill"
echo "$1 $2 $density" | awk '{ exit !($1 >= $2 * $3 * 0.8) }' ||
	fail "the killed recording decodes $1 pictures up to $2 s, where the stopped one had $density a second"
[ "$(codecs "$second")" = "aac h264 " ] || fail "the killed recording does not read as H.264 and AAC: $(codecs "$second")"
killed_pictures=$1

# 3. The studio started again finishes the killed recording, says so in its
# trace log, and the movie keeps every picture; its length, as ffprobe
# and GStreamer tell it, reaches its last picture.
"$program" "$dir/recording.hqtz" > "$dir/vantrel_again.out" 2> "$dir/vantrel_again.err" &
vantrel=$!
started $vantrel
trace="${XDG_STATE_HOME:-$HOME/.local/state}/quorvel_trace_log.txt"
noted() { grep -qF "$second, left unfinished, is finished" "$trace" 2>/dev/null; }
wait_for 120 noted || fail "the studio started again did not finish the killed recording: $(boxes "$second")"
plain "$second" || fail "the killed recording, finished, is not a plain movie: $(boxes "$second")"
set -- $(decoded "$second")
[ "$1" = "$killed_pictures" ] || fail "the finished recording decodes $1 pictures, not the $killed_pictures it held"
probed=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$second")
discovered=$(gst-discoverer-1.0 "$second" | sed -n 's/^ *Duration: //p' | head -n 1 |
	awk -F: '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }')
echo "finished recording: $(boxes "$second"), $1 pictures to $2 s, $probed s in ffprobe, $discovered s in GStreamer"
echo "$probed $discovered $2" | awk '{ d = $1 - $2; if (d < 0) d = -d; exit !(d < 0.1 && $1 >= $3 && $1 < $3 + 1) }' ||
	fail "the finished recording lasts $probed s in ffprobe and $discovered s in GStreamer, its last picture at $2 s"
echo "passed"
