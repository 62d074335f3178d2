#!/usr/bin/env python3
"""Draws the program icon for the desktop (menus, launchers, software centres) as PNG files with a
real alpha channel, at the usual hicolor sizes, into res/icons/hicolor/<n>x<n>/apps/nimbrel.png.

The drawing is the window's own program icon from scripts/draw-images.py, rendered at each size
(not scaled from a small bitmap); only the output differs: the window's formats know on/off
transparency, a desktop icon keeps its smooth edges over any background.

    scripts/draw-desktop-icons.py            write the PNG files
    scripts/draw-desktop-icons.py --check    exit 1 when a committed file differs from the drawing
"""

import importlib.util
import os
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
HERE = os.path.dirname(os.path.abspath(__file__))


def load_drawings():
    spec = importlib.util.spec_from_file_location("draw_images", os.path.join(HERE, "draw-images.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def png(canvas):
    """An 8-bit RGBA PNG of the canvas, colour not premultiplied; deterministic (no time stamp)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in canvas.px:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes(min(255, max(0, int(round(v * 255)))) for v in (r, g, b, a))
    header = struct.pack(">IIBBBBB", canvas.size, canvas.size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def main():
    drawings = load_drawings()
    check = "--check" in sys.argv[1:]
    root = os.path.join(HERE, "..", "res", "icons", "hicolor")
    differ = []
    for size in SIZES:
        path = os.path.join(root, "%dx%d" % (size, size), "apps", "nimbrel.png")
        data = png(drawings.program_icon(size))
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        differ.append(path)
            except FileNotFoundError:
                differ.append(path)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if differ:
        print("draw-desktop-icons: differs from the drawing: " + ", ".join(differ), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
