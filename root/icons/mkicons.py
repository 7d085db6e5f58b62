#!/usr/bin/env python3
"""mkicons.py: draws the four feedback icons of NIVARO and writes them as GIF89a files.

    python3 mkicons.py [directory]      (default: the directory of this script)

tick.gif (green tick), cross.gif (red cross), arrow.gif (blue arrow pointing right) and
null.gif (a fully transparent spacer), each 16 by 16 pixels. Python 3 standard library only:
the shapes are rendered with 4x4 supersampling, edges are blended against the yellow of the
feedback panel (#FFFFD0), and pixels that the shape does not touch are transparent.
"""
import os
import sys

SIZE = 16
SAMPLES = 4                  # supersampling per axis
PANEL = (0xFF, 0xFF, 0xD0)   # background the edges are blended against
LEVELS = 15                  # coverage levels 1..15; palette index 0 is transparent


def seg_dist(px, py, ax, ay, bx, by):
    """Distance of the point (px, py) from the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    qx, qy = ax + t * dx, ay + t * dy
    return ((px - qx) ** 2 + (py - qy) ** 2) ** 0.5


def in_triangle(px, py, a, b, c):
    def side(p1, p2):
        return (px - p2[0]) * (p1[1] - p2[1]) - (p1[0] - p2[0]) * (py - p2[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def strokes(segments, width):
    half = width / 2.0
    return lambda x, y: any(seg_dist(x, y, *s) <= half for s in segments)


SHAPES = {
    # name: (colour, inside(x, y) in pixel coordinates, 0..16)
    "tick": ((0x10, 0x90, 0x20), strokes([(2.5, 8.5, 6.2, 12.2), (6.2, 12.2, 13.5, 3.5)], 2.8)),
    "cross": ((0xD0, 0x18, 0x18), strokes([(3.5, 3.5, 12.5, 12.5), (12.5, 3.5, 3.5, 12.5)], 2.8)),
    "arrow": ((0x18, 0x48, 0xC8), lambda x, y: (2.0 <= x <= 9.0 and 6.0 <= y <= 10.0)
              or in_triangle(x, y, (8.0, 2.5), (14.5, 8.0), (8.0, 13.5))),
    "null": ((0, 0, 0), lambda x, y: False),
}


def render(inside):
    """Returns SIZE*SIZE palette indices: 0 transparent, 1..LEVELS coverage levels."""
    pixels = []
    for row in range(SIZE):
        for col in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if inside(col + (sx + 0.5) / SAMPLES, row + (sy + 0.5) / SAMPLES):
                        hits += 1
            pixels.append(round(hits * LEVELS / float(SAMPLES * SAMPLES)))
    return pixels


def palette(colour):
    """32 entries: transparent, LEVELS blends from panel to colour, padding."""
    entries = [PANEL]
    for level in range(1, LEVELS + 1):
        f = level / float(LEVELS)
        entries.append(tuple(int(round(p + (c - p) * f)) for p, c in zip(PANEL, colour)))
    while len(entries) < 32:
        entries.append((0, 0, 0))
    return entries


def lzw(indices, min_size):
    """GIF variant of LZW: variable code width from min_size+1 up to 12 bits, LSB first."""
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, eoi + 1, min_size + 1

    table, nxt, width = reset()
    emit(clear, width)
    prefix = ()
    for px in indices:
        word = prefix + (px,)
        if word in table:
            prefix = word
            continue
        # The decoder adds its table entry one code later than we do, so the width
        # grows once the entries added before the previous code fill it.
        if nxt - 1 >= (1 << width) and width < 12:
            width += 1
        emit(table[prefix], width)
        if nxt < 4096:
            table[word] = nxt
            nxt += 1
        else:
            emit(clear, width)
            table, nxt, width = reset()
        prefix = (px,)
    if prefix:
        if nxt - 1 >= (1 << width) and width < 12:
            width += 1
        emit(table[prefix], width)
    if nxt >= (1 << width) and width < 12:
        width += 1
    emit(eoi, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(pixels, colours):
    min_size = 5                         # 32 palette entries
    data = bytearray(b"GIF89a")
    data += SIZE.to_bytes(2, "little") + SIZE.to_bytes(2, "little")
    data += bytes([0xF0 | (min_size - 1), 0, 0])       # global table of 2**5 entries
    for r, g, b in colours:
        data += bytes([r, g, b])
    data += bytes([0x21, 0xF9, 4, 0x01, 0, 0, 0, 0])   # graphic control: index 0 transparent
    data += b"\x2C" + bytes(4) + SIZE.to_bytes(2, "little") + SIZE.to_bytes(2, "little") + b"\x00"
    data.append(min_size)
    stream = lzw(pixels, min_size)
    for i in range(0, len(stream), 255):
        chunk = stream[i:i + 255]
        data.append(len(chunk))
        data += chunk
    data += b"\x00\x3B"                              # end of image data, trailer
    return bytes(data)


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, (colour, inside) in SHAPES.items():
        path = os.path.join(outdir, name + ".gif")
        with open(path, "wb") as f:
            f.write(gif(render(inside), palette(colour)))
        print(path)


if __name__ == "__main__":
    main()
