#!/bin/sh
# Remakes the JPEG decoder's pictures: one 100 x 75 source picture (an odd
# height, so half-height chroma has an unpaired last row) compressed with
# cjpeg in each sampling, and djpeg's decoding of each as the reference.
set -e
cd "$(dirname "$0")"
python3 - <<'PY'
import math
w, h = 100, 75
rows = []
for y in range(h):
    for x in range(w):
        r = int(127 + 120 * math.sin(x / 9.0))
        g = int(255 * y / (h - 1))
        b = int(127 + 120 * math.cos((x + y) / 13.0))
        if 30 <= x < 60 and 20 <= y < 45:
            r, g, b = 230, 40, 60
        rows.append(bytes((r, g, b)))
open("source.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + b"".join(rows))
PY
cjpeg -quality 90 -sample 2x2 source.ppm > s420.jpg
cjpeg -quality 90 -sample 2x1 source.ppm > s422.jpg
cjpeg -quality 90 -sample 1x1 source.ppm > s444.jpg
cjpeg -quality 90 -grayscale source.ppm > grey.jpg
cjpeg -quality 90 -sample 2x2 -restart 1 source.ppm > restart.jpg
for f in s420 s422 s444 grey restart; do
	djpeg -pnm $f.jpg > $f.pnm
done
rm source.ppm
