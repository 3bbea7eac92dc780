#!/usr/bin/env python3
# Writes the broken image files of broken/: each is refused by the reader.
import struct, zlib, os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "broken")

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(width, height, rows):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

good_png = png(4, 4, b"".join(b"\x00" + b"\xff\x00\x00\xff" * 4 for _ in range(4)))

def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)

# PNG whose header claims 100000 x 100000 pixels (more than any side allows).
write("huge_side.png", png(100000, 100000, b"\x00" * 8))
# PNG of 30000 x 30000: each side allowed, the pixel count not.
write("huge_area.png", png(30000, 30000, b"\x00" * 8))
# PNG whose pixel data fails its checksum.
bad = bytearray(good_png)
bad[45] ^= 0xFF
write("bad_crc.png", bytes(bad))
# PNG cut inside its pixel data.
write("truncated.png", good_png[:50])
# PNG signature and nothing else.
write("signature_only.png", good_png[:8])
# JPEG start marker and a frame header of 60000 x 60000, then nothing.
sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, 60000, 60000, 1) + b"\x01\x11\x00"
write("huge.jpg", b"\xff\xd8" + sof + b"\xff\xd9")
# JPEG start marker followed by noise.
write("noise.jpg", b"\xff\xd8\xff" + bytes((i * 37) & 0xFF for i in range(200)))
# GIF whose screen claims 65535 x 65535 pixels around a one-pixel image.
write("huge.gif", b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0)
      + b"\xff\xff\xff\x00\x00\x00" + b",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
      + b"\x02\x02D\x01\x00;")
# GIF header only.
write("truncated.gif", b"GIF89a\x04\x00")
# TIFF header pointing past the end of the file.
write("truncated.tif", b"II*\x00\x00\x10\x00\x00")
# Text that is no picture at all, and an empty file.
write("text.png", b"this is not a picture\n")
write("empty.png", b"")
