#!/usr/bin/env python3
"""Makes the application's stock pictures in tessary/resources: the icons,
the missing-media picture, the splash picture of studio documents, the busy sheet (6 by 4 cells of 32x32), the
presenter placeholder, the professional edition's login banner and the
matte transitions as PNG, and the sample pictures A, B and C as JPEG
(through ffmpeg). Run it again to remake them; nothing else writes them."""
import math
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(v))) for v in pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def noicon(x, y):
    grey = 96 if (x // 8 + y // 8) % 2 else 112
    on_cross = abs(x * 72 - y * 96) < 150 or abs((95 - x) * 72 - y * 96) < 150
    return (160, 60, 60, 255) if on_cross else (grey, grey, grey, 255)


def audio_icon(x, y):
    cx, cy = 48, 36
    body = 30 <= x <= 42 and 28 <= y <= 44
    cone = 42 <= x <= 54 and abs(y - cy) <= (x - 42) + 8
    wave = any(abs(math.hypot(x - cx, y - cy) - r) < 1.5 and x > 56 for r in (14, 20, 26))
    if body or cone or wave:
        return (230, 230, 230, 255)
    return (40, 60, 90, 255)


def app_icon(x, y):
    d = math.hypot(x - 63.5, y - 63.5)
    if d > 62:
        return (0, 0, 0, 0)
    if d > 56:
        return (220, 220, 230, 255)
    lens = d < 22
    red = (x - 88) ** 2 + (y - 36) ** 2 < 64
    if red:
        return (230, 40, 40, 255)
    return (30, 30, 40, 255) if lens else (60, 90, 150, 255)


def broadcast_area(x, y):
    """The splash picture of studio documents: the lens of the icon inside
    a framed screen over a dark blue field, 480x270."""
    inside = 60 <= x < 420 and 34 <= y < 236
    frame = 54 <= x < 426 and 28 <= y < 242
    d = math.hypot(x - 240, y - 135)
    if d < 40:
        return (230, 40, 40, 255) if d < 14 else (30, 30, 40, 255)
    if inside:
        return (60, 90, 150, 255)
    if frame:
        return (220, 220, 230, 255)
    return (20, 28, 48 + y * 40 // 270, 255)


def missing_media(x, y):
    stripe = ((x + y) // 24) % 2
    return (90, 20, 20, 255) if stripe else (60, 10, 10, 255)


def spinner(x, y):
    cell = (y // 32) * 6 + x // 32
    px, py = x % 32 - 15.5, y % 32 - 15.5
    for dot in range(12):
        angle = 2 * math.pi * dot / 12
        dx, dy = 11 * math.sin(angle), -11 * math.cos(angle)
        if math.hypot(px - dx, py - dy) < 2.6:
            age = (cell * 12 // 24 - dot) % 12
            return (255, 255, 255, 255 - age * 18)
    return (0, 0, 0, 0)


def presenter_placeholder(x, y):
    """What a presenter source shows until the presenter's first screen
    arrives: a monitor on its stand over a grey field, 512x512."""
    screen = 96 <= x < 416 and 120 <= y < 330
    bezel = 80 <= x < 432 and 104 <= y < 346
    stand = 236 <= x < 276 and 346 <= y < 400
    foot = 176 <= x < 336 and 400 <= y < 416
    if screen:
        return (60 + y // 8, 90 + y // 10, 150, 255)
    if bezel or stand or foot:
        return (210, 210, 218, 255)
    return (72, 74, 80, 255)


def login_pro(x, y):
    """The professional edition's login banner: the lens of the icon and
    three bars over a dark band, 400x64."""
    d = math.hypot(x - 32, y - 32)
    if d < 22:
        return (230, 40, 40, 255) if d < 8 else (30, 30, 40, 255)
    if d < 26:
        return (220, 220, 230, 255)
    bar = 72 <= x < 360 and any(top <= y < top + 8 for top in (16, 28, 40))
    if bar:
        return (200, 170, 60, 255) if 72 <= x < 120 else (220, 220, 230, 255)
    return (20, 28, 48 + x * 30 // 400, 255)


def main():
    write_png(os.path.join(OUT, "noicon.png"), 96, 72, noicon)
    write_png(os.path.join(OUT, "audio_icon.png"), 96, 72, audio_icon)
    write_png(os.path.join(OUT, "AppIcon128x128.png"), 128, 128, app_icon)
    write_png(os.path.join(OUT, "missing_media.png"), 640, 480, missing_media)
    write_png(os.path.join(OUT, "glimova_broadcast_area.png"), 480, 270, broadcast_area)
    write_png(os.path.join(OUT, "spinner6by4.png"), 192, 128, spinner)
    write_png(os.path.join(OUT, "lxMac512.png"), 512, 512, presenter_placeholder)
    write_png(os.path.join(OUT, "glimova_login_pro.png"), 400, 64, login_pro)
    mattes = os.path.join(OUT, "mattes")
    os.makedirs(mattes, exist_ok=True)
    write_png(os.path.join(mattes, "wipe_left_right.png"), 320, 240, lambda x, y: (x * 255 // 319,) * 3 + (255,))
    write_png(os.path.join(mattes, "wipe_top_bottom.png"), 320, 240, lambda x, y: (y * 255 // 239,) * 3 + (255,))
    write_png(os.path.join(mattes, "iris.png"), 320, 240,
              lambda x, y: (min(255, math.hypot(x - 160, y - 120) * 255 / 200),) * 3 + (255,))
    for name, source in (("A.jpg", "testsrc2=size=640x480"), ("B.jpg", "smptebars=size=640x480"),
                         ("C.jpg", "mandelbrot=size=640x480")):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1",
                        "-q:v", "3", os.path.join(OUT, name)], check=True)


if __name__ == "__main__":
    main()
