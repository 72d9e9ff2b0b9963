#!/usr/bin/env python3
"""Draws the widget's own images: the twelve processor bar steps (0 to 11), and the stock
button that stands for an application without an icon (Images/extraAppButton.png).

Each is a vertical bar of eleven segments, lit from the bottom, green to amber to red, so that
the load reads at a glance. Written with zlib and struct alone; the output is committed.
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT, SEGMENTS = 14, 46, 11


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def colour(segment):
    # Bottom segments green, the middle amber, the top red.
    if segment < 6:
        return (79, 195, 138)
    if segment < 9:
        return (230, 162, 60)
    return (229, 83, 75)


def bar(step):
    rows = []
    pitch = HEIGHT / SEGMENTS
    for y in range(HEIGHT):
        segment = SEGMENTS - 1 - int(y / pitch)  # 0 at the bottom
        gap = (y % pitch) >= pitch - 1  # a dark line between segments
        row = []
        for _ in range(WIDTH):
            if gap:
                row += [0, 0, 0, 0]
            elif segment < step:
                row += list(colour(segment)) + [255]
            else:
                row += [255, 255, 255, 28]
        rows.append(row)
    return png(WIDTH, HEIGHT, rows)


def app_button(size=32):
    """A rounded tile with a two-by-two grid of squares: "an application"."""
    rows = []
    radius = 6
    for y in range(size):
        row = []
        for x in range(size):
            dx = max(radius - x, x - (size - 1 - radius), 0)
            dy = max(radius - y, y - (size - 1 - radius), 0)
            inside = dx * dx + dy * dy <= radius * radius
            cell = 7 <= x < 15 or 17 <= x < 25
            cell = cell and (7 <= y < 15 or 17 <= y < 25)
            if not inside:
                row += [0, 0, 0, 0]
            elif cell:
                row += [236, 240, 245, 255]
            else:
                row += [88, 101, 120, 255]
        rows.append(row)
    return png(size, size, rows)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "widget", "Images", "ProcessorBarsMedium")
    if len(sys.argv) > 1:
        out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for step in range(12):
        with open(os.path.join(out, "%d.png" % step), "wb") as f:
            f.write(bar(step))
    with open(os.path.join(out, "..", "extraAppButton.png"), "wb") as f:
        f.write(app_button())


if __name__ == "__main__":
    main()
