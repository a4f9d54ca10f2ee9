#!/usr/bin/env python3
"""Writes the bundled example models into this folder.

  cylinder.ldr, plate.ldr      a faceted cylinder standing on z, cut by a sloped plate
  tube_a.ldr, tube_b.ldr       two finely faceted tubes (1000 triangles each) crossing at an
                               angle: the worst-case workload of the benchmarks
  crossed.mpd                  a multi-part file: two short posts, one of them lying down, both
                               placed from a section of the file itself (tricrux-flatten, or the
                               page, flattens it before the cut; cut it against plate.ldr)

Deterministic: running it again writes the same bytes.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def fmt(v):
    text = "%.4f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def quad_line(colour, pts):
    return "4 %d %s\n" % (colour, " ".join(fmt(c) for p in pts for c in p))


def tube(radius, half_length, sides, rings, transform):
    """Quadrilaterals of an open tube along x, each point passed through transform."""
    lines = []
    for r in range(rings):
        x0 = -half_length + 2 * half_length * r / rings
        x1 = -half_length + 2 * half_length * (r + 1) / rings
        for s in range(sides):
            a0 = 2 * math.pi * s / sides
            a1 = 2 * math.pi * (s + 1) / sides
            ring = [(x0, a0), (x1, a0), (x1, a1), (x0, a1)]
            pts = [transform((x, radius * math.cos(a), radius * math.sin(a))) for x, a in ring]
            lines.append(quad_line(16, pts))
    return lines


def stand_on_z(p):
    x, y, z = p
    return (y, z, x)


def turn_about_z(degrees, shift):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))

    def transform(p):
        x, y, z = p
        return (c * x - s * y + shift[0], s * x + c * y + shift[1], z + shift[2])

    return transform


def plate(half, cells, height):
    lines = []
    for i in range(cells):
        for j in range(cells):
            xs = [-half + 2 * half * (i + di) / cells for di in (0, 1)]
            ys = [-half + 2 * half * (j + dj) / cells for dj in (0, 1)]
            corners = [(xs[0], ys[0]), (xs[1], ys[0]), (xs[1], ys[1]), (xs[0], ys[1])]
            lines.append(quad_line(7, [(x, y, height(x, y)) for x, y in corners]))
    return lines


def write(name, title, lines):
    with open(os.path.join(HERE, name), "w", newline="\n") as out:
        out.write("0 %s\n0 Name: %s\n0 Author: examples/generate.py\n" % (title, name))
        out.writelines(lines)


def write_multi_part(name, title, post_lines):
    """A main section placing the post section twice: upright, and turned onto its side."""
    with open(os.path.join(HERE, name), "w", newline="\n") as out:
        out.write("0 FILE %s\n0 %s\n0 Name: %s\n0 Author: examples/generate.py\n"
                  % (name, title, name))
        out.write("1 16 0 0 0 1 0 0 0 1 0 0 0 1 post.ldr\n")
        out.write("1 4 0 4 1 0 0 1 0 1 0 -1 0 0 post.ldr\n")
        out.write("0\n0 FILE post.ldr\n0 Short post\n0 Name: post.ldr\n")
        out.writelines(post_lines)


def main():
    write("cylinder.ldr", "Faceted cylinder, 24 sides",
          tube(10, 12, 24, 3, stand_on_z))
    write("plate.ldr", "Sloped plate",
          plate(16, 4, lambda x, y: 0.35 * x + 0.15 * y + 1.5))
    # 25 sides x 20 rings x 2 = 1000 triangles each, crossing at 60 degrees, off centre.
    write("tube_a.ldr", "Tube A, 1000 triangles",
          tube(8, 30, 25, 20, turn_about_z(0, (0, 0, 0))))
    write("tube_b.ldr", "Tube B, 1000 triangles",
          tube(6, 30, 25, 20, turn_about_z(60, (0, 1.5, 2.5))))
    write_multi_part("crossed.mpd", "Two posts, one lying down",
                     tube(4, 6, 12, 2, stand_on_z))


if __name__ == "__main__":
    main()
