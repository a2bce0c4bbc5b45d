#!/usr/bin/env python3
"""Draws the images compiled into Kestrin (resources/resources.qrc).

    scripts/make-icons.py [output-folder]

Writes, by default into resources/ next to this script's folder:

    KestrinLogoSmall_Dark.png     43 x 43 RGB   light "Ke" on dark grey, the window icon
    KestrinLogoSmall.png          43 x 43 RGBA  dark "Ke" on a light rounded square
    hicolor/NxN/apps/kestrin.png  N x N RGBA    the same, centred: the desktop menu icon in each size
                                                of APP_ICON_SIZES (installed into share/icons)
    branch-closed.png              8 x 12 RGBA  right-pointing triangle, collapsed tree node
    branch-open.png               12 x 8  RGBA  downward-pointing triangle, expanded tree node

Only the standard library is used, so the images can be remade anywhere. The shapes are
described geometrically and rendered with 8 x 8 supersampling for smooth edges; the output is
deterministic, so rerunning the script leaves the committed files unchanged.
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLING = 8

DARK_GREY = (43, 43, 43)
LIGHT_GREY = (236, 236, 236)
BRANCH_COLOUR = (201, 242, 247)


# --- PNG output -------------------------------------------------------------------------------


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows, alpha):
    """Writes 8-bit RGB (alpha False) or RGBA (alpha True) pixels; rows holds one bytes object
    per scan line."""
    colour_type = 6 if alpha else 2
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every line
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(_chunk(b"IHDR", header))
        out.write(_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(_chunk(b"IEND", b""))


# --- Coverage of simple shapes ----------------------------------------------------------------
# A shape is a function (x, y) -> bool over continuous pixel coordinates; coverage() turns it
# into the fraction of a pixel that the shape covers.


def coverage(shape, px, py, extent=1.0):
    """The fraction of the square of side extent at (px, py) that the shape covers."""
    hits = 0
    for sy in range(SUPERSAMPLING):
        for sx in range(SUPERSAMPLING):
            x = px + (sx + 0.5) / SUPERSAMPLING * extent
            y = py + (sy + 0.5) / SUPERSAMPLING * extent
            if shape(x, y):
                hits += 1
    return hits / (SUPERSAMPLING * SUPERSAMPLING)


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def rectangle(left, top, right, bottom):
    return lambda x, y: left <= x < right and top <= y < bottom


def stroke(x0, y0, x1, y1, width):
    """A straight stroke with square ends cut along the segment's own direction."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length

    def inside(x, y):
        along = (x - x0) * ux + (y - y0) * uy
        across = -(x - x0) * uy + (y - y0) * ux
        return 0.0 <= along <= length and abs(across) <= width / 2

    return inside


def clipped(shape, left, top, right, bottom):
    return lambda x, y: left <= x < right and top <= y < bottom and shape(x, y)


def lower_case_e(cx, cy, radius, width):
    """A ring with a bar across its middle and an opening at the lower right."""

    def inside(x, y):
        dx, dy = x - cx, y - cy
        distance = math.hypot(dx, dy)
        on_ring = radius - width <= distance <= radius
        angle = math.degrees(math.atan2(dy, dx))  # y grows downwards: 0..90 is the lower right
        in_opening = 8.0 < angle < 50.0
        on_bar = abs(dy) <= width / 2 and abs(dx) <= radius - width / 4
        return (on_ring and not in_opening) or on_bar

    return inside


def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def inside(x, y):
        d1 = side(ax, ay, bx, by, x, y)
        d2 = side(bx, by, cx, cy, x, y)
        d3 = side(cx, cy, ax, ay, x, y)
        has_negative = d1 < 0 or d2 < 0 or d3 < 0
        has_positive = d1 > 0 or d2 > 0 or d3 > 0
        return not (has_negative and has_positive)

    return inside


def rounded_square(size, radius):
    def inside(x, y):
        cx = min(max(x, radius), size - radius)
        cy = min(max(y, radius), size - radius)
        return math.hypot(x - cx, y - cy) <= radius

    return inside


# --- Images -----------------------------------------------------------------------------------

LOGO_SIZE = 43


def logo_lettering():
    """ "Ke" set in strokes 4 px wide: a capital K on the left, a lower-case e at the right."""
    stem = rectangle(5.0, 9.0, 9.0, 34.0)
    arm = clipped(stroke(8.0, 23.0, 20.0, 9.0, 4.6), 7.0, 9.0, 22.0, 34.0)
    leg = clipped(stroke(11.5, 19.5, 20.0, 34.0, 4.6), 7.0, 9.0, 22.0, 34.0)
    e = lower_case_e(30.5, 26.0, 7.5, 3.4)
    return union(stem, arm, leg, e)


def blend(background, foreground, amount):
    return tuple(round(b + (f - b) * amount) for b, f in zip(background, foreground))


def dark_logo():
    lettering = logo_lettering()
    rows = []
    for py in range(LOGO_SIZE):
        row = bytearray()
        for px in range(LOGO_SIZE):
            row += bytes(blend(DARK_GREY, LIGHT_GREY, coverage(lettering, px, py)))
        rows.append(bytes(row))
    return rows


def light_logo():
    lettering = logo_lettering()
    ground = rounded_square(LOGO_SIZE, 7.0)
    rows = []
    for py in range(LOGO_SIZE):
        row = bytearray()
        for px in range(LOGO_SIZE):
            colour = blend(LIGHT_GREY, DARK_GREY, coverage(lettering, px, py))
            alpha = round(255 * coverage(ground, px, py))
            row += bytes(colour) + bytes([alpha])
        rows.append(bytes(row))
    return rows


APP_ICON_SIZE = 48
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def app_icon(size=APP_ICON_SIZE):
    """The light logo centred on the canvas of a desktop menu icon, drawn as on a 48 x 48 canvas and
    scaled to size x size."""
    lettering = logo_lettering()
    ground = rounded_square(LOGO_SIZE, 7.0)
    offset = (APP_ICON_SIZE - LOGO_SIZE) / 2
    scale = APP_ICON_SIZE / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            x, y = px * scale - offset, py * scale - offset
            colour = blend(LIGHT_GREY, DARK_GREY, coverage(lettering, x, y, scale))
            alpha = round(255 * coverage(ground, x, y, scale))
            row += bytes(colour) + bytes([alpha])
        rows.append(bytes(row))
    return rows


def mark(width, height, shape):
    """One colour on a transparent ground, the shape's coverage in the alpha channel. The colour
    is kept in transparent pixels too, so that scaling never darkens the edges."""
    rows = []
    for py in range(height):
        row = bytearray()
        for px in range(width):
            row += bytes(BRANCH_COLOUR) + bytes([round(255 * coverage(shape, px, py))])
        rows.append(bytes(row))
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "resources")
    os.makedirs(folder, exist_ok=True)

    write_png(os.path.join(folder, "KestrinLogoSmall_Dark.png"), LOGO_SIZE, LOGO_SIZE, dark_logo(), False)
    write_png(os.path.join(folder, "KestrinLogoSmall.png"), LOGO_SIZE, LOGO_SIZE, light_logo(), True)
    for size in APP_ICON_SIZES:
        sized = os.path.join(folder, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(sized, exist_ok=True)
        write_png(os.path.join(sized, "kestrin.png"), size, size, app_icon(size), True)
    write_png(os.path.join(folder, "branch-closed.png"), 8, 12,
              mark(8, 12, triangle(2.0, 2.0, 6.5, 6.0, 2.0, 10.0)), True)
    write_png(os.path.join(folder, "branch-open.png"), 12, 8,
              mark(12, 8, triangle(2.0, 2.0, 10.0, 2.0, 6.0, 6.5)), True)


if __name__ == "__main__":
    main()
