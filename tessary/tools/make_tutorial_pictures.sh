#!/bin/sh
# Makes the pictures of the tutorial document in
# tessary/resources/startup_media with ImageMagick: one card for each of
# its shots, 640 x 480, a heading and a few lines on a plain ground. Run
# it again to remake them; nothing else writes them.
set -eu
out="$(cd "$(dirname "$0")/../resources/startup_media" && pwd)"
card() {
	convert -size 640x480 "xc:$2" -fill white -font DejaVu-Sans-Bold -pointsize 40 \
		-gravity north -annotate +0+90 "$3" \
		-font DejaVu-Sans -pointsize 22 -annotate +0+190 "$4" \
		-fill "$5" -draw "rectangle 40,420 600,428" \
		-strip -define png:exclude-chunks=date,time -colors 16 "$out/$1"
}
card 1_welcome.png '#1d3557' 'Welcome to Vantrel' \
	"This tutorial is a document of three shots.
The main window shows the live program.
Save it under a name of your own
to keep what you change." '#e63946'
card 2_take.png '#2a6f4e' 'Preview and Take' \
	"Video > Preview shows the next shot
beside the live program.
Choose a shot in the shot grid,
then Take puts it on air." '#f1c40f'
card 3_order.png '#5b2a86' 'Order and Outputs' \
	"Drag a shot in the shot grid to change
the order of the shots.
File > Recording Settings… and
File > Broadcast Settings… say where
the program goes." '#48cae4'
