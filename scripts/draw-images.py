#!/usr/bin/env python3
"""Draws the program's images and writes them into res/images/, in the formats the window loads.

Everything is drawn here from simple shapes (discs, rounded squares, polygons, strokes), with 4x4
supersampling for smooth edges; nothing is copied from elsewhere. The output is deterministic, so
`--check` can tell whether the committed files are what this script draws.

    scripts/draw-images.py            write res/images/*
    scripts/draw-images.py --check    exit 1 when a committed image differs from the drawing

Transparency: the toolkit's icons are on/off transparent with the colour FXRGB(192,192,192). Fully
transparent pixels are written in exactly that colour (and with alpha 0 where the format has
alpha); partly covered edge pixels are blended onto the toolkit's window colour and made opaque, so
edges stay smooth on the window's background.
"""

import math
import os
import struct
import sys
import zlib  # noqa: F401  (kept for debugging dumps of the canvas as PNG)

TRANSPARENT = (192, 192, 192)
WINDOW_BACK = (212, 208, 200)  # the toolkit's default base colour
SS = 4  # subsamples per pixel side

# Palette of the artwork.
BLUE_DARK = (22, 78, 160)
BLUE = (36, 120, 210)
BLUE_LIGHT = (110, 176, 240)
WHITE = (255, 255, 255)
GREEN = (40, 160, 70)
GREEN_DARK = (24, 110, 44)
RED = (200, 40, 40)
RED_DARK = (150, 24, 24)
YELLOW = (240, 190, 50)
YELLOW_DARK = (190, 140, 20)
GREY = (120, 120, 120)
GREY_LIGHT = (200, 200, 200)
PAPER = (250, 250, 245)
INK = (60, 60, 60)


class Canvas:
    """RGBA floats in [0, 1] per channel, premultiplied neither: colour plus coverage."""

    def __init__(self, size):
        self.size = size
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]

    def fill(self, inside, colour, opacity=1.0):
        """Paints the shape `inside(x, y)` (coordinates in 0..1 of the image side) in `colour`."""
        n = self.size
        step = 1.0 / (n * SS)
        cr, cg, cb = (c / 255.0 for c in colour)
        for py in range(n):
            for px in range(n):
                hits = 0
                for sy in range(SS):
                    y = (py * SS + sy + 0.5) * step
                    for sx in range(SS):
                        if inside((px * SS + sx + 0.5) * step, y):
                            hits += 1
                if hits == 0:
                    continue
                a = opacity * hits / (SS * SS)
                r, g, b, da = self.px[py][px]
                out_a = a + da * (1 - a)
                if out_a <= 0:
                    continue
                mix = lambda src, dst: (src * a + dst * da * (1 - a)) / out_a  # noqa: E731
                self.px[py][px] = (mix(cr, r), mix(cg, g), mix(cb, b), out_a)

    def rgba(self):
        """Rows top to bottom of (r, g, b, a) bytes with the transparency rule of the module doc."""
        rows = []
        for row in self.px:
            out = []
            for r, g, b, a in row:
                if a < 0.02:
                    out.append(TRANSPARENT + (0,))
                    continue
                back = [c / 255.0 for c in WINDOW_BACK]
                col = [r * a + bk * (1 - a) for r, bk in zip((r, g, b), back)]
                rgb = tuple(min(255, max(0, int(round(c * 255)))) for c in col)
                if rgb == TRANSPARENT:  # an opaque pixel must never read as the transparent colour
                    rgb = (193, 192, 192)
                out.append(rgb + (255,))
            rows.append(out)
        return rows


# ---- Shapes: each returns inside(x, y) over the unit square ------------------------------------

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in < (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def stroke(x0, y0, x1, y1, w):
    """A line segment with round caps, `w` wide."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return inside


def arc(cx, cy, r, start_deg, end_deg, w):
    """An arc of a circle (angles clockwise from 3 o'clock, y down), `w` wide, round ends."""
    a0, a1 = math.radians(start_deg), math.radians(end_deg)
    ends = [disc(cx + r * math.cos(a), cy + r * math.sin(a), w / 2) for a in (a0, a1)]

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) <= w / 2:
            a = math.atan2(y - cy, x - cx)
            while a < a0:
                a += 2 * math.pi
            if a <= a1:
                return True
        return any(e(x, y) for e in ends)
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


# ---- The drawings ------------------------------------------------------------------------------

def program_icon(size):
    """A blue tile with a disc (the image) and a green arrow pointing down onto it."""
    c = Canvas(size)
    c.fill(rounded(0.04, 0.04, 0.96, 0.96, 0.18), BLUE_DARK)
    c.fill(rounded(0.08, 0.08, 0.92, 0.92, 0.15), BLUE)
    c.fill(polygon([(0.08, 0.40), (0.92, 0.16), (0.92, 0.08), (0.08, 0.08)]), BLUE_LIGHT, 0.35)
    c.fill(minus(disc(0.44, 0.56, 0.30), disc(0.44, 0.56, 0.07)), WHITE)
    c.fill(ring(0.44, 0.56, 0.20, 0.12), GREY_LIGHT, 0.8)
    arrow = polygon([(0.64, 0.10), (0.84, 0.10), (0.84, 0.50), (0.94, 0.50), (0.74, 0.78),
                     (0.54, 0.50), (0.64, 0.50)])
    c.fill(arrow, GREEN_DARK)
    c.fill(polygon([(0.67, 0.13), (0.81, 0.13), (0.81, 0.53), (0.88, 0.53), (0.74, 0.73),
                    (0.60, 0.53), (0.67, 0.53)]), GREEN)
    return c


def about_icon():
    """The menu's About command: an "i" on a blue disc."""
    c = Canvas(16)
    c.fill(disc(0.5, 0.5, 0.47), BLUE_DARK)
    c.fill(disc(0.5, 0.5, 0.40), BLUE)
    c.fill(disc(0.5, 0.28, 0.09), WHITE)
    c.fill(rect(0.41, 0.42, 0.59, 0.78), WHITE)
    return c


def copy_icon():
    """Two sheets, one over the other."""
    c = Canvas(16)
    c.fill(rect(0.06, 0.06, 0.62, 0.70), INK)
    c.fill(rect(0.13, 0.13, 0.55, 0.63), PAPER)
    c.fill(rect(0.38, 0.30, 0.94, 0.94), INK)
    c.fill(rect(0.45, 0.37, 0.87, 0.87), PAPER)
    for y in (0.50, 0.62, 0.74):
        c.fill(rect(0.52, y, 0.80, y + 0.05), BLUE)
    return c


def globe_icon(size=16):
    """A globe: a blue disc with a meridian and parallels."""
    c = Canvas(size)
    c.fill(disc(0.5, 0.5, 0.47), BLUE_DARK)
    c.fill(disc(0.5, 0.5, 0.40), BLUE_LIGHT)
    w = 0.07
    c.fill(ring(0.5, 0.5, 0.40, 0.40 - w), BLUE_DARK)
    c.fill(lambda x, y: abs(((x - 0.5) / 0.17) ** 2 + ((y - 0.5) / 0.40) ** 2 - 1) < 0.28 and
           disc(0.5, 0.5, 0.40)(x, y), BLUE_DARK)
    c.fill(rect(0.1, 0.5 - w / 2, 0.9, 0.5 + w / 2), BLUE_DARK)
    c.fill(rect(0.5 - w / 2, 0.1, 0.5 + w / 2, 0.9), BLUE_DARK)
    return c


def document_icon():
    """A page with a folded corner and lines of text."""
    c = Canvas(16)
    page = polygon([(0.16, 0.04), (0.62, 0.04), (0.86, 0.28), (0.86, 0.96), (0.16, 0.96)])
    c.fill(page, INK)
    c.fill(polygon([(0.23, 0.11), (0.58, 0.11), (0.79, 0.32), (0.79, 0.89), (0.23, 0.89)]), PAPER)
    c.fill(polygon([(0.58, 0.04), (0.58, 0.32), (0.86, 0.32)]), GREY)
    for y in (0.42, 0.56, 0.70):
        c.fill(rect(0.31, y, 0.71, y + 0.06), BLUE)
    return c


def folder_icon():
    """A yellow folder."""
    c = Canvas(16)
    c.fill(polygon([(0.04, 0.18), (0.38, 0.18), (0.48, 0.28), (0.96, 0.28), (0.96, 0.88),
                    (0.04, 0.88)]), YELLOW_DARK)
    c.fill(rect(0.10, 0.36, 0.90, 0.82), YELLOW)
    return c


def message_icon(kind):
    """32x32 message box images: error (white cross on red), question and information (on blue)."""
    c = Canvas(32)
    back, edge = (RED, RED_DARK) if kind == "error" else (BLUE, BLUE_DARK)
    c.fill(disc(0.5, 0.5, 0.47), edge)
    c.fill(disc(0.5, 0.5, 0.42), back)
    if kind == "error":
        c.fill(union(stroke(0.32, 0.32, 0.68, 0.68, 0.12), stroke(0.68, 0.32, 0.32, 0.68, 0.12)), WHITE)
    elif kind == "question":
        c.fill(arc(0.5, 0.36, 0.13, 180, 405, 0.10), WHITE)
        c.fill(stroke(0.5, 0.53, 0.5, 0.60, 0.10), WHITE)
        c.fill(disc(0.5, 0.74, 0.065), WHITE)
    else:
        c.fill(disc(0.5, 0.27, 0.07), WHITE)
        c.fill(rect(0.44, 0.40, 0.56, 0.76), WHITE)
        c.fill(rect(0.38, 0.40, 0.56, 0.45), WHITE)
        c.fill(rect(0.38, 0.72, 0.62, 0.77), WHITE)
    return c


def busy_frame(index):
    """Eight dots on a circle; in frames 0-7 the dot `index` is dark and the two before it fade.
    Frame 8 (the resting frame) shows every dot light."""
    c = Canvas(16)
    for dot in range(8):
        angle = math.radians(dot * 45 - 90)
        x, y = 0.5 + 0.34 * math.cos(angle), 0.5 + 0.34 * math.sin(angle)
        behind = (index - dot) % 8 if index < 8 else 99
        colour = {0: BLUE_DARK, 1: BLUE, 2: BLUE_LIGHT}.get(behind, GREY_LIGHT)
        c.fill(disc(x, y, 0.12), colour)
    return c


# ---- Writers -----------------------------------------------------------------------------------

def bmp32(canvas):
    """A bottom-up 32-bit BMP (BGRA)."""
    rows = canvas.rgba()
    n = canvas.size
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    header = struct.pack("<IiiHHIIiiII", 40, n, n, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def and_mask(rows):
    n = len(rows)
    stride = ((n + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bytes(bits)
    return out


def ico_image(canvas, bpp):
    """One ICO image (BITMAPINFOHEADER with double height, XOR pixels, AND mask)."""
    rows = canvas.rgba()
    n = canvas.size
    palette = b""
    if bpp == 32:
        xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    elif bpp == 24:
        stride = ((n * 3 + 3) // 4) * 4
        xor = b"".join(b"".join(bytes((b, g, r)) for (r, g, b, _) in row).ljust(stride, b"\0")
                       for row in reversed(rows))
    else:  # 8 bits per pixel with a palette
        colours = sorted({(r, g, b) for row in rows for (r, g, b, _) in row})
        if len(colours) > 256:
            raise SystemExit("too many colours for an 8-bit icon")
        index = {col: i for i, col in enumerate(colours)}
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours).ljust(256 * 4, b"\0")
        stride = ((n + 3) // 4) * 4
        xor = b"".join(bytes(index[(r, g, b)] for (r, g, b, _) in row).ljust(stride, b"\0")
                       for row in reversed(rows))
    mask = and_mask(rows)
    colours_used = 256 if bpp == 8 else 0
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, bpp, 0, len(xor) + len(mask), 0, 0, colours_used, 0)
    return header + palette + xor + mask


def ico(canvases, bpp):
    images = [ico_image(c, bpp) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        n = c.size % 256
        out += struct.pack("<BBBBHHII", n, n, 0 if bpp != 8 else 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def lzw(indices, min_code_size):
    """GIF's variable-width LZW, emitting a clear code whenever the table fills."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bit_buffer, bit_count = bytearray(), 0, 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = fresh()
    emit(clear, width)
    current = ()
    for value in indices:
        candidate = current + (value,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = fresh()
        current = (value,)
    if current:
        emit(table[current], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif(canvas):
    """A GIF89a with one image and a transparent index in the colour FXRGB(192,192,192)."""
    rows = canvas.rgba()
    n = canvas.size
    colours = sorted({(r, g, b) for row in rows for (r, g, b, a) in row if a})
    step = 1
    while len(colours) > 255:  # reduce the precision until the colours fit beside the transparent one
        step *= 2
        colours = sorted({tuple(min(255, (c // step) * step) for c in (r, g, b))
                          for row in rows for (r, g, b, a) in row if a} - {TRANSPARENT})
    palette = [TRANSPARENT] + [c for c in colours if c != TRANSPARENT]
    bits = max(1, math.ceil(math.log2(len(palette))))
    size = 1 << bits
    index = {c: i for i, c in enumerate(palette)}
    pixels = []
    for row in rows:
        for (r, g, b, a) in row:
            if not a:
                pixels.append(0)
            else:
                key = tuple(min(255, (c // step) * step) for c in (r, g, b))
                pixels.append(index[key] if key in index else index[(r, g, b)])
    table = b"".join(bytes(c) for c in palette).ljust(3 * size, b"\0")
    out = b"GIF89a" + struct.pack("<HHBBB", n, n, 0x80 | (bits - 1), 0, 0) + table
    out += b"\x21\xF9\x04\x01\x00\x00\x00\x00"  # graphic control: transparent index 0
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, n, n, 0)
    min_code = max(2, bits)
    data = lzw(pixels, min_code)
    out += bytes((min_code,))
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes((len(chunk),)) + chunk
    return out + b"\x00\x3B"


def images():
    """File name -> bytes, in a fixed order."""
    out = {
        "Nimbrel.ico": ico([program_icon(48), program_icon(32), program_icon(16)], 32),
        "Title.bmp": bmp32(program_icon(32)),
        "About.bmp": bmp32(program_icon(128)),
        "AboutMenu.gif": gif(about_icon()),
        "Copy.gif": gif(copy_icon()),
        "HomeLink.ico": ico([globe_icon()], 24),
        "SiteLink.gif": gif(globe_icon()),
        "ReadmeLink.gif": gif(document_icon()),
        "LogLink.gif": gif(folder_icon()),
        "Error.gif": gif(message_icon("error")),
        "Question.gif": gif(message_icon("question")),
        "Info.gif": gif(message_icon("info")),
    }
    for i in range(9):
        out["Busy%d.ico" % i] = ico([busy_frame(i)], 8)
    return out


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "images")
    check = "--check" in sys.argv[1:]
    differ = []
    os.makedirs(root, exist_ok=True)
    for name, data in images().items():
        path = os.path.join(root, name)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        differ.append(name)
            except FileNotFoundError:
                differ.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if differ:
        print("draw-images: differs from the drawing: " + ", ".join(differ), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
