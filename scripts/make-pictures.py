#!/usr/bin/env python3
"""Draws the program's button pictures, icons, bitmap and cursors as PNG files.

The shapes are signed-distance functions sampled once per pixel, which gives
clean anti-aliased edges at 16 x 16 without a drawing library. Run it from the
source tree (python3 scripts/make-pictures.py); it rewrites resources/images/
and resources/cursors/, which are committed so that the build never needs it.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")


# ---------------------------------------------------------------- PNG output

def write_png(path, width, height, pixels, text=None):
    """pixels: rows of (r, g, b, a) tuples with components 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    for key, value in (text or {}).items():
        png += chunk(b"tEXt", key.encode("latin-1") + b"\0" + value.encode("latin-1"))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- distance functions

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def segment(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def polygon(points):
    def d(x, y):
        best = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            vx, vy, px, py = bx - ax, by - ay, x - ax, y - ay
            t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
            best = min(best, math.hypot(px - vx * t, py - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -best if inside else best
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def cut(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def clip(shape, keep):
    return lambda x, y: max(shape(x, y), keep(x, y))


# ---------------------------------------------------------------- rendering

def shade(base, light=0.25):
    """A fill that is lighter at the top-left and darker at the bottom-right."""
    def f(x, y, size):
        t = ((x + y) / (2 * size)) - 0.5
        k = 1 - 2 * light * t
        return tuple(max(0, min(255, int(c * k + (255 - c) * max(0, -t) * light))) for c in base)
    return f


def render(size, layers, scale=1.0):
    """layers: (shape, fill, outline colour or None, outline width)."""
    img = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]
    for shape, fill, outline, width in layers:
        for py in range(size):
            for px in range(size):
                x, y = (px + 0.5) / scale, (py + 0.5) / scale
                d = shape(x, y) * scale
                paints = []
                if outline is not None:
                    paints.append((outline, max(0.0, min(1.0, 0.5 - d))))
                    d += width * scale
                colour = fill(x, y, size / scale) if callable(fill) else fill
                paints.append((colour, max(0.0, min(1.0, 0.5 - d))))
                for colour, a in paints:
                    if a <= 0:
                        continue
                    r, g, b, old = img[py][px]
                    oa = old / 255
                    na = a + oa * (1 - a)
                    mix = [(colour[i] * a + c * oa * (1 - a)) / na for i, c in enumerate((r, g, b))]
                    img[py][px] = (int(mix[0] + .5), int(mix[1] + .5), int(mix[2] + .5), int(na * 255 + .5))
    return img


def grey(img):
    """The rest picture: the same drawing in soft greys."""
    out = []
    for row in img:
        line = []
        for r, g, b, a in row:
            v = int(70 + 0.55 * (0.3 * r + 0.59 * g + 0.11 * b))
            line.append((v, v, v, a))
        out.append(line)
    return out


# ---------------------------------------------------------------- the pictures

DARK = (40, 40, 48)


def magnifier(cx, cy, r, glass=(190, 222, 250), frame=(30, 80, 170), handle=(150, 90, 40)):
    hx, hy = cx + r * 0.72, cy + r * 0.72
    return [
        (segment(hx, hy, hx + r * 0.85, hy + r * 0.85, 1.3), shade(handle), DARK, 0.7),
        (circle(cx, cy, r), shade(glass, 0.4), None, 0),
        (ring(cx, cy, r, 1.5), shade(frame), None, 0),
        (segment(cx - r * 0.45, cy - r * 0.15, cx - r * 0.15, cy - r * 0.45, 0.45), (255, 255, 255), None, 0),
    ]


def bookmark(x0, x1, top, bottom, colour=(220, 90, 30)):
    mid = (x0 + x1) / 2
    return [(polygon([(x0, top), (x1, top), (x1, bottom), (mid, bottom - 3), (x0, bottom)]), shade(colour), DARK, 0.8)]


def arrow(points, colour):
    return [(polygon(points), shade(colour), DARK, 0.8)]


ICONS = {
    "FINDFM": magnifier(6.5, 6.5, 4.6),
    "FINDTX": [
        (box(1.5, 1, 11, 14.5, 0.8), (250, 250, 250), DARK, 0.8),
        (union(*[segment(3.5, y, 9, y, 0.35) for y in (4, 6, 8)]), (110, 120, 140), None, 0),
    ] + magnifier(10, 10, 3.4),
    "HELP": [
        (circle(8, 8, 7), shade((40, 110, 215)), (20, 50, 120), 0.8),
        (clip(ring(8, 6.2, 2.4, 1.7), lambda x, y: -1 if (y < 6.4 or x > 8.5) else 1), (255, 255, 255), None, 0),
        (segment(8.3, 8.4, 8.0, 9.6, 0.85), (255, 255, 255), None, 0),
        (circle(8, 12, 1.05), (255, 255, 255), None, 0),
    ],
    "EXIT": [
        (box(2, 1.5, 10, 14.5, 0.6), shade((150, 95, 50)), DARK, 0.8),
        (circle(8, 8.5, 0.7), (250, 220, 120), None, 0),
    ] + arrow([(7, 6.5), (11, 6.5), (11, 4), (15.2, 8), (11, 12), (11, 9.5), (7, 9.5)], (215, 45, 40)),
    "PREVBM": bookmark(7, 14, 1.5, 14.5) + arrow([(1, 8), (4.5, 3), (8, 8), (5.7, 8), (5.7, 13), (3.3, 13), (3.3, 8)],
                                                 (40, 140, 60)),
    "NEXTBM": bookmark(7, 14, 1.5, 14.5) + arrow([(1, 8), (3.3, 8), (3.3, 3), (5.7, 3), (5.7, 8), (8, 8), (4.5, 13)],
                                                 (40, 140, 60)),
    "TOOL": [
        (segment(3, 13, 9, 7, 1.5), shade((200, 120, 40)), DARK, 0.7),
        (cut(circle(10.8, 5.2, 3.6), union(box(10, 0, 16, 5, 0.3), circle(10.8, 5.2, 1.1))),
         shade((120, 135, 160)), DARK, 0.7),
    ],
    "OKD": [(union(segment(3, 8.5, 6.5, 12, 1.5), segment(6.5, 12, 13, 4, 1.5)), shade((40, 160, 60)), (20, 80, 30),
             0.6)],
    "EXITD": [(union(segment(4, 4, 12, 12, 1.5), segment(12, 4, 4, 12, 1.5)), shade((210, 45, 45)), (110, 20, 20),
               0.6)],
}

SINGLE = {
    "ARRWUP2S": [(polygon([(3.5, 11), (12.5, 11), (8, 5)]), shade((120, 120, 120)), (70, 70, 70), 0.6)],
    "ARRWDN2S": [(polygon([(3.5, 5), (12.5, 5), (8, 11)]), shade((120, 120, 120)), (70, 70, 70), 0.6)],
}

PROGRAM_ICON = [
    (box(2, 3, 24, 19, 4), shade((45, 110, 210)), (20, 50, 120), 1.0),
    (polygon([(6, 18), (12, 18), (5, 25)]), shade((45, 110, 210)), (20, 50, 120), 1.0),
    (box(10, 10, 30, 24, 4), shade((250, 170, 50)), (140, 80, 10), 1.0),
    (polygon([(22, 23), (27, 23), (28, 29)]), shade((250, 170, 50)), (140, 80, 10), 1.0),
    (union(*[segment(14, y, 26, y, 0.8) for y in (14.5, 18.5)]), (255, 255, 255), None, 0),
    (union(*[segment(6, y, 18, y, 0.8) for y in (7.5,)]), (255, 255, 255), None, 0),
]

# A 5 x 7 pixel alphabet for the few letters the donation picture spells.
LETTERS = {
    "D": ["1110.", "1..1.", "1...1", "1...1", "1...1", "1..1.", "1110."],
    "O": [".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."],
    "N": ["1...1", "11..1", "1.1.1", "1.1.1", "1..11", "1...1", "1...1"],
    "A": [".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
    "T": ["11111", "..1..", "..1..", "..1..", "..1..", "..1..", "..1.."],
    "E": ["11111", "1....", "1....", "1111.", "1....", "1....", "11111"],
}


def donate_picture(scale=1):
    # 88 x 33, the size the donation button is laid out for: its text starts
    # 90 pixels from the left, right of the picture.
    w, h = 88, 33
    layers = [
        (box(0.5, 0.5, w - 0.5, h - 0.5, 7), shade((250, 200, 60), 0.35), (150, 100, 10), 1.0),
        (union(circle(8, 14, 3.2), circle(13.8, 14, 3.2), polygon([(4.9, 15.2), (16.9, 15.2), (10.9, 22.6)])),
         shade((220, 40, 60)), (120, 20, 30), 0.8),
    ]
    # render() works on squares: draw on a square canvas and keep the strip.
    big = render(w * scale, layers, scale)
    img = [row[:] for row in big[:h * scale]]
    x = 20
    dot = 2 * scale
    for ch in "DONATE":
        for ry, line in enumerate(LETTERS[ch]):
            for rx, bit in enumerate(line):
                if bit == "1":
                    for dy in range(dot):
                        for dx in range(dot):
                            px, py = (x + rx * 2) * scale + dx, (10 + ry * 2) * scale + dy
                            img[py][px] = (90, 40, 0, 255)
        x += 11
    return w * scale, h * scale, img


def arrow_cursor(mirror=False):
    pts = [(1, 1), (1, 23), (6.5, 18), (10.5, 27), (14, 25.5), (10, 17), (17.5, 17)]
    if mirror:
        pts = [(32 - x, y) for x, y in pts]
    return [(polygon(pts), (255, 255, 255), (0, 0, 0), 1.2)]


def hand_cursor():
    white, black = (255, 255, 255), (0, 0, 0)
    return [
        (union(segment(11, 3, 11, 17, 2.6),                       # index finger
               segment(15.5, 12, 15.5, 17, 2.4), segment(20, 13, 20, 18, 2.4), segment(24.2, 14.5, 24.2, 19, 2.3),
               segment(5, 17, 9.5, 23, 2.4),                      # thumb
               box(8.5, 15, 26.5, 29.5, 4.5)), white, black, 1.3),
        (union(segment(15.5, 16.5, 15.5, 19.5, 0.45), segment(20, 17.5, 20, 20.5, 0.45)), (120, 120, 120), None, 0),
    ]


def drag_cursor():
    layers = arrow_cursor()
    layers.append((box(14, 20, 30, 30, 1), (255, 255, 255), (0, 0, 0), 1.1))
    layers.append((union(*[segment(17, y, 27, y, 0.5) for y in (23.5, 26.5)]), (90, 90, 90), None, 0))
    return layers


APP_ID = "org.mirtreader.mirt"

# The program's picture as a scalable icon: the same two speech bubbles in a
# 32-unit box, with the rendered shading as gradients.
PROGRAM_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="blue" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#5a8fe0"/><stop offset="1" stop-color="#2358a8"/>
    </linearGradient>
    <linearGradient id="orange" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#fbc060"/><stop offset="1" stop-color="#d08a20"/>
    </linearGradient>
  </defs>
  <g stroke-width="1" stroke-linejoin="round">
    <path d="M6 3h14a4 4 0 0 1 4 4v8a4 4 0 0 1-4 4h-8l-7 6 1-6a4 4 0 0 1-4-4v-8a4 4 0 0 1 4-4z"
          fill="url(#blue)" stroke="#143278"/>
    <path d="M14 10h12a4 4 0 0 1 4 4v6a4 4 0 0 1-4 4h-0.5l1.5 5-5.5-5h-7.5a4 4 0 0 1-4-4v-6a4 4 0 0 1 4-4z"
          fill="url(#orange)" stroke="#8c500a"/>
  </g>
  <g stroke="#fff" stroke-width="1.6" stroke-linecap="round">
    <path d="M6 7.5h12M14 14.5h12M14 18.5h12"/>
  </g>
</svg>
"""


def desktop_icons():
    """The program's icon for the desktop: PNGs in the hicolor sizes and the SVG."""
    base = os.path.join(OUT, "desktop", "icons", "hicolor")
    for size in (16, 24, 32, 48, 64, 128, 256):
        folder = os.path.join(base, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, APP_ID + ".png"), size, size, render(size, PROGRAM_ICON, size / 32))
    folder = os.path.join(base, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, APP_ID + ".svg"), "w") as f:
        f.write(PROGRAM_SVG)


def main():
    images = os.path.join(OUT, "images")
    cursors = os.path.join(OUT, "cursors")
    os.makedirs(images, exist_ok=True)
    os.makedirs(cursors, exist_ok=True)
    # Each picture also at twice the size ("@2x"), drawn from the same shapes,
    # for high-density screens.
    for scale, suffix in ((1, ""), (2, "@2x")):
        n = 16 * scale
        for name, layers in ICONS.items():
            hot = render(n, layers, scale)
            write_png(os.path.join(images, name + "1S" + suffix + ".png"), n, n, hot)
            write_png(os.path.join(images, name + "2S" + suffix + ".png"), n, n, grey(hot))
        for name, layers in SINGLE.items():
            write_png(os.path.join(images, name + suffix + ".png"), n, n, render(n, layers, scale))
        write_png(os.path.join(images, "DUDOZO" + suffix + ".png"), 2 * n, 2 * n, render(2 * n, PROGRAM_ICON, scale))
    desktop_icons()
    w, h, donate = donate_picture()
    write_png(os.path.join(images, "DONATE.png"), w, h, donate)
    w, h, donate = donate_picture(2)
    write_png(os.path.join(images, "DONATE@2x.png"), w, h, donate)
    write_png(os.path.join(cursors, "HAND.png"), 32, 32, render(32, hand_cursor()), {"hotspot": "11,1"})
    write_png(os.path.join(cursors, "CursorRight.png"), 32, 32, render(32, arrow_cursor(mirror=True)),
              {"hotspot": "30,1"})
    write_png(os.path.join(cursors, "CursorDrag.png"), 32, 32, render(32, drag_cursor()), {"hotspot": "1,1"})

    entries = sorted(os.listdir(images))
    with open(os.path.join(OUT, "images.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/images\">\n")
        for e in entries:
            f.write("    <file alias=\"%s\">images/%s</file>\n" % (e, e))
        f.write("  </qresource>\n  <qresource prefix=\"/cursors\">\n")
        for e in sorted(os.listdir(cursors)):
            f.write("    <file alias=\"%s\">cursors/%s</file>\n" % (e, e))
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
