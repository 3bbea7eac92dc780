#!/usr/bin/env python3
"""Takes between shots of one picture through the program's door, and
reads from the live display's snapshots what each take shows on its way.

    vantrel_take_client.py <document name> <folder for snapshots> <picture's grey level>

The document's normal layer holds three shots of one grey picture, a fifth
of the frame wide and high, across the frame's middle row: "left", centred
a sixth of the width from the left edge; "copy", a shot made from it (the
same object) placed as far from the right edge; "apart", the picture
chosen again in a shot made apart (another object), placed where the copy
is. The take from "left" to "copy" slides the one picture across, whole
and opaque all the way; the take from "left" to "apart" fades the one out
and the other in at their places, with nothing in between. The document
is closed at the end.

What the display shows is judged from the pictures, not from the time: a
slow machine may snapshot no moment near the middle of a take, and the
take is then made again, up to three times.
"""
import os
import subprocess
import sys
import time

from vantrel_door import desc, long, prop, send, set_data, spec, text

SHOTS = {"left": 1, "copy": 2, "apart": 3}
ATTEMPTS = 3


class Look:
    """A snapshot's grey levels along the picture's rows, column by column,
    as parts of the picture's own level."""

    def __init__(self, path, level):
        size = subprocess.run(["convert", path, "-format", "%w %h", "info:"], capture_output=True, text=True,
                              timeout=60).stdout.split()
        if len(size) != 2:
            raise ValueError("no picture")
        width, height = int(size[0]), int(size[1])
        grey = subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8", "gray:-"],
                              capture_output=True, timeout=60).stdout
        if len(grey) != width * height:
            raise ValueError("a picture of %d bytes" % len(grey))
        rows = range(height // 2 - height // 20, height // 2 + height // 20)
        self.width = width
        self.columns = [sum(grey[y * width + x] for y in rows) / (len(rows) * level) for x in range(width)]

    def places(self):
        """The columns inside the picture at its left and right places and
        those between them, each a few columns clear of the edges."""
        w = self.width
        half = w // 10 - 4
        left, right = w // 6, w - w // 6
        return (left - half, left + half), (right - half, right + half), (left + half + 8, right - half - 8)

    def strength(self, span):
        first, last = span
        return sum(self.columns[first:last]) / (last - first)

    def flat(self, span):
        first, last = span
        return max(self.columns[first:last]) - min(self.columns[first:last]) < 0.1

    def runs(self):
        """The spans of columns at least half as bright as the picture."""
        spans = []
        for x, level in enumerate(self.columns + [0]):
            if level >= 0.5 and (not spans or spans[-1][1] != x):
                spans.append([x, x + 1])
            elif level >= 0.5:
                spans[-1][1] = x + 1
        return [tuple(s) for s in spans]

    def settled(self, place):
        """Whether the picture stands whole at the place and nowhere else."""
        left, right, between = self.places()
        here, there = (left, right) if place == "left" else (right, left)
        return (self.strength(here) > 0.95 and self.flat(here) and self.strength(there) < 0.05
                and self.strength(between) < 0.05)

    def __str__(self):
        left, right, between = self.places()
        return "left %.2f, between %.2f, right %.2f, bright columns %s" % (
            self.strength(left), self.strength(between), self.strength(right), self.runs())


class Display:
    def __init__(self, name, folder, level):
        self.document = spec("docu", "name", text(name))
        self.normal = spec("wLay", "name", text("normal"), self.document)
        self.folder = folder
        self.level = level
        self.count = 0

    def look(self):
        self.count += 1
        path = os.path.join(self.folder, "look-%03d.png" % self.count)
        result = send("Kbrt", "SSnp", {"----": self.document, "Toto": text(path)})[0]
        if result != 0:
            raise RuntimeError("the snapshot was answered %d" % result)
        for _ in range(100):
            try:
                return Look(path, self.level)
            except ValueError:
                time.sleep(0.1)
        raise RuntimeError("the snapshot %s cannot be read" % path)

    def take(self, shot, speed, place):
        """Takes the shot live at the speed; the snapshots until the
        picture stands at the place."""
        if set_data(prop("wTSn", self.document), text(speed)) != 0:
            raise RuntimeError("the speed %s was refused" % speed)
        cue = spec("wSht", "indx", long(SHOTS[shot]), self.normal)
        if set_data(prop("pSht", self.normal), cue) != 0:
            raise RuntimeError("the shot %s was not cued" % shot)
        result = send("Kbrt", "Gogo", {"----": self.document})[0]
        if result != 0:
            raise RuntimeError("the take of %s was answered %d" % (shot, result))
        looks = []
        end = time.time() + 60
        while not looks or not looks[-1].settled(place):
            if time.time() > end:
                raise RuntimeError("after the take of %s the display shows %s" % (shot, looks[-1]))
            looks.append(self.look())
        return looks


def slid(looks):
    """Whether the take slid one whole opaque picture from the left place to
    the right one: "passed", "missed" (no snapshot near the middle) or what
    was seen instead."""
    width = looks[0].width
    middle = []
    for look in looks:
        runs = look.runs()
        if len(runs) != 1 or abs(runs[0][1] - runs[0][0] - width // 5) > 4 or look.strength(runs[0]) < 0.9:
            return "a snapshot of the take shows " + str(look)
        left, right = width // 6, width - width // 6
        middle.append(((runs[0][0] + runs[0][1]) / 2 - left) / (right - left))
    if not any(1 / 3 <= f <= 2 / 3 for f in middle):
        return "missed: the picture was seen at %s of the way" % ", ".join("%.2f" % f for f in middle)
    return "passed"


def faded(looks):
    """Whether the take faded the picture out at the left place and in at
    the right one, two half-strong pictures at the middle: "passed",
    "missed" or what was seen instead."""
    halves = []
    for look in looks:
        left, right, between = look.places()
        if look.strength(between) >= 0.05 or not look.flat(left) or not look.flat(right):
            return "a snapshot of the take shows " + str(look)
        halves.append((look.strength(left), look.strength(right)))
    if not any(0.3 <= a <= 0.7 and 0.3 <= b <= 0.7 and abs(a + b - 1) <= 0.15 for a, b in halves):
        return "missed: the places were seen at %s" % ", ".join("%.2f/%.2f" % h for h in halves)
    return "passed"


def checked(display, name, shot, judge):
    """Takes the shot from "left" until the judge sees its middle."""
    for attempt in range(1, ATTEMPTS + 1):
        looks = display.take(shot, "slowest", "right")
        verdict = judge(looks)
        print("the %s, attempt %d, %d snapshots: %s" % (name, attempt, len(looks), verdict))
        display.take("left", "fastest", "left")
        if not verdict.startswith("missed"):
            break
    return verdict == "passed"


def main():
    display = Display(sys.argv[1], sys.argv[2], float(sys.argv[3]))
    # Cued shots wait for the take: with auto-live a cue would take the
    # shot at once and the take take it again.
    if set_data(prop("wALv", display.document), desc("bool", "false")) != 0:
        raise RuntimeError("auto-live stays on")
    display.take("copy", "fastest", "right")
    display.take("left", "fastest", "left")
    passed = checked(display, "take into the copy", "copy", slid)
    passed = checked(display, "take into the shot made apart", "apart", faded) and passed
    # A scripted close never asks to save.
    if send("core", "clos", {"----": display.document})[0] != 0:
        print("the document was not closed")
        passed = False
    print("passed" if passed else "failed")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
