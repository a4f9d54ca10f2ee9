#!/usr/bin/env python3
"""The preview script draws the bundled example into a PNG of the requested size in which the
cut shows (red pixels: the models are translucent blue and yellow on white).

  preview_test.py TRICRUX SOURCE_DIR
Exits 77 (skipped) when leocad or xvfb-run is not installed.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG layout %r" % (header,))
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    tricrux, source = sys.argv[1], sys.argv[2]
    if not shutil.which("leocad") or not shutil.which("xvfb-run"):
        print("skipped: leocad or xvfb-run is not installed")
        return 77
    with tempfile.TemporaryDirectory() as work:
        examples = os.path.join(source, "examples")
        cut = os.path.join(work, "cut.ldr")
        subprocess.run([tricrux, os.path.join(examples, "cylinder.ldr"),
                        os.path.join(examples, "plate.ldr"), cut],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        png = os.path.join(work, "preview.png")
        subprocess.run(["bash", os.path.join(source, "scripts", "preview.sh"),
                        os.path.join(examples, "cylinder.ldr"), os.path.join(examples, "plate.ldr"),
                        cut, png, "640", "480"], check=True, stdin=subprocess.DEVNULL)
        width, height, rows = read_png(png)
        if (width, height) != (640, 480):
            print("picture is %dx%d, asked for 640x480" % (width, height))
            return 1
        red = sum(1 for row in rows for (r, g, b) in row if r > 120 and g < 80 and b < 80)
        print("preview: %dx%d, %d pixels of the cut's colour" % (width, height, red))
        return 0 if red >= 50 else 1


if __name__ == "__main__":
    sys.exit(main())
