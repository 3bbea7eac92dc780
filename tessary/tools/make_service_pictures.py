#!/usr/bin/env python3
"""Makes the pictures of the streaming service's quality presets in
tessary/resources ("glimova_settings_popup_<preset>.png"): a frame of the
preset's shape (4:3 or 16:9) holding one bar per quality step. Run it again
to remake them; nothing else writes them."""
import os

from make_pictures import OUT, write_png

# (preset, wide, quality steps of 6)
PRESETS = [
    ("lowest_sd_4_3", False, 1), ("lowest_sd_16_9", True, 1),
    ("basic_sd_4_3", False, 2), ("basic_sd_16_9", True, 2),
    ("std_sd_4_3", False, 3), ("std_sd_16_9", True, 3),
    ("high_sd_4_3", False, 4), ("high_sd_16_9", True, 4),
    ("best_sd_4_3", False, 5), ("best_sd_16_9", True, 5),
    ("std_hd", True, 5), ("high_hd", True, 6),
]
HEIGHT = 36


def picture(width, steps, hd):
    def pixel(x, y):
        if x in (0, width - 1) or y in (0, HEIGHT - 1):
            return (40, 40, 40, 255)
        bar = (x - 3) // 6
        top = HEIGHT - 4 - (bar + 1) * 4
        if 0 <= bar < steps and (x - 3) % 6 < 4 and top <= y < HEIGHT - 3:
            return (230, 120, 20, 255) if hd else (40, 150, 220, 255)
        return (245, 245, 245, 255)
    return pixel


def main():
    for name, wide, steps in PRESETS:
        width = 64 if wide else 48
        write_png(os.path.join(OUT, "glimova_settings_popup_%s.png" % name), width, HEIGHT,
                  picture(width, steps, name.endswith("hd")))


if __name__ == "__main__":
    main()
