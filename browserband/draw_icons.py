#!/usr/bin/env python3
"""Draws the band's PNG icons into extension/icons/: the row's six button
images, the category tree's images (by the band's icon numbers) and the
extension's own icon. Standard library only; run it again after a change:
python3 browserband/draw_icons.py"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "extension", "icons")
SAMPLES = 4


def png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(c for px in pixels[y * size:(y + 1) * size] for c in px) for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def render(size, shapes):
    """shapes: (inside(x, y) on a 16-unit square, (r, g, b)) painted in order."""
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * 16 / size
                    y = (py + (sy + 0.5) / SAMPLES) * 16 / size
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour:
                        acc[0] += colour[0]; acc[1] += colour[1]; acc[2] += colour[2]; acc[3] += 1
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if acc[3]:
                pixels.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a * 255)))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def polygon(points):
    def inside(x, y):
        hit = False
        for i in range(len(points)):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % len(points)]
            if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
                hit = not hit
        return hit
    return inside


def line(x0, y0, x1, y1, w):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
    return inside


def outline(shape_outer, shape_inner):
    return lambda x, y: shape_outer(x, y) and not shape_inner(x, y)


BLUE = (31, 94, 168)
LIGHT_BLUE = (120, 170, 230)
WHITE = (255, 255, 255)
DARK = (60, 60, 60)
GREY = (150, 150, 150)
GREEN = (40, 150, 60)
RED = (200, 40, 40)
YELLOW = (240, 200, 60)
DARK_YELLOW = (190, 140, 20)
PAPER = (250, 250, 245)
CYAN = (0, 220, 230)

LOGO = [
    (circle(8, 8, 7.6), BLUE),
    (ring(8, 8, 6.4, 7.6), (20, 60, 120)),
    (line(4.6, 3.8, 8, 8.2, 1.9), WHITE),
    (line(11.4, 3.8, 8, 8.2, 1.9), WHITE),
    (line(8, 8, 8, 12.6, 1.9), WHITE),
]


def page(x0=3, x1=12, y0=1, y1=15):
    fold = 3
    body = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    inner = polygon([(x0 + 1, y0 + 1), (x1 - fold - 0.4, y0 + 1), (x1 - 1, y0 + fold + 0.4), (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)])
    return [(body, DARK), (inner, PAPER), (polygon([(x1 - fold, y0), (x1, y0 + fold), (x1 - fold, y0 + fold)]), GREY)]


def text_lines(x0, x1, ys):
    return [(rect(x0, y, x1, y + 1), GREY) for y in ys]


def folder(colour=YELLOW, edge=DARK_YELLOW, open_=False):
    shapes = [(polygon([(1, 4), (6, 4), (7, 5.5), (15, 5.5), (15, 14), (1, 14)]), edge),
              (polygon([(2, 5), (5.6, 5), (6.6, 6.5), (14, 6.5), (14, 13), (2, 13)]), colour)]
    if open_:
        shapes.append((polygon([(3, 8), (16, 8), (14, 14), (1, 14)]), edge))
        shapes.append((polygon([(3.6, 9), (14.6, 9), (13.2, 13), (2.2, 13)]), (250, 225, 120)))
    return shapes


def person(cx, cy, s, colour):
    return [(circle(cx, cy - 2.6 * s, 2.1 * s), colour),
            (lambda x, y: y >= cy and (x - cx) ** 2 / (4.2 * s) ** 2 + (y - cy - 3.2 * s) ** 2 / (3.4 * s) ** 2 <= 1, colour)]


def star(cx, cy, r):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return polygon(pts)


TOOLS = {
    0: LOGO,
    1: [(polygon([(4, 2), (14, 8), (4, 14)]), GREEN), (polygon([(5.4, 4.6), (11.4, 8), (5.4, 11.4)]), (90, 200, 110))],
    2: page() + text_lines(5, 10, [5, 7, 9]) + [(rect(9, 9.5, 16, 12.5), GREEN), (rect(11, 7.5, 14, 14.5), GREEN)],
    3: page(1, 10, 1, 13) + text_lines(3, 8, [4, 6, 8]) +
       [(outline(ring(10.5, 11.5, 1.6, 3.1), rect(10.5, 0, 16, 16)), BLUE),
        (outline(ring(13.2, 11.5, 1.6, 3.1), rect(0, 0, 13.2, 16)), BLUE),
        (rect(10.5, 10.6, 13.2, 12.4), BLUE)],
    4: [(rect(1, 2, 15, 11), YELLOW), (rect(3, 3, 5, 9), BLUE), (rect(11, 3, 13, 9), BLUE),
        (outline(ring(8, 7.6, 3, 5), rect(0, 0, 16, 7.6)), BLUE), (rect(1, 12.5, 15, 14.5), BLUE)],
    5: [(rect(1, 2, 13, 13), DARK), (rect(2, 5, 12, 12), WHITE), (rect(2, 3, 12, 4.4), LIGHT_BLUE),
        (line(9, 8, 15, 14, 2.2), RED), (line(15, 8, 9, 14, 2.2), RED)],
}

TREE = {
    374: folder(),
    373: folder(open_=True),
    308: page() + text_lines(5, 10, [5, 7, 9, 11]),
    306: page() + [(circle(7.5, 9, 3.6), LIGHT_BLUE), (ring(7.5, 9, 3.0, 3.6), BLUE), (rect(4, 8.5, 11, 9.5), BLUE),
                   (rect(7, 5.4, 8, 12.6), BLUE)],
    309: person(8, 7, 1.25, (70, 110, 170)),
    397: folder() + [(star(11, 10.5, 4), (230, 90, 30))],
    398: folder() + person(6.5, 9.5, 0.75, (70, 110, 170)) + person(11, 9.5, 0.75, (40, 140, 90)),
    277: [(circle(8, 8, 5), (20, 110, 40)), (circle(8, 8, 4), (70, 200, 90)), (circle(6.6, 6.6, 1.3), (200, 250, 210))],
    273: [(circle(8, 8, 5), (130, 20, 20)), (circle(8, 8, 4), (225, 70, 60)), (circle(6.6, 6.6, 1.3), (255, 200, 190))],
    400: [(ring(6.5, 6.5, 3.2, 5), DARK), (circle(6.5, 6.5, 3.2), (210, 235, 250)), (line(10, 10, 14.5, 14.5, 2.6), DARK)],
    401: [(ring(8, 8, 5, 6.6), GREY), (line(3.6, 12.4, 12.4, 3.6, 1.6), GREY)],
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, shapes in TOOLS.items():
        png(os.path.join(OUT, f"tool-{number}.png"), 16, render(16, shapes))
    for number, shapes in TREE.items():
        png(os.path.join(OUT, f"tree-{number}.png"), 16, render(16, shapes))
    for size in (16, 32, 48, 128):
        png(os.path.join(OUT, f"yolvane-{size}.png"), size, render(size, LOGO))


if __name__ == "__main__":
    main()
