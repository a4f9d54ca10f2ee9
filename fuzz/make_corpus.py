#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus into fuzz/corpus/ from the models and tables in the repo.

  reader/     real-looking model files: the examples and the reader cases of the corpus
  run/        two models in one input: two bytes with the length of the first, then both
  pair_test/  the six points of exactness-table rows, as 18 little-endian doubles
  apart/      A and a few triangles of B, as little-endian doubles: pairs apart that meet through
              the tolerance, faces in A's plane, rows crossing it
  split/      a face and segments on it, as little-endian doubles
  trim/       two small models: a byte with model 1's count, then their triangles' doubles
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(ROOT, "tests", "data")


def out(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def points(*ps):
    return b"".join(struct.pack("<3d", *p) for p in ps)


def main():
    apart = {
        "far_pair": points((0, 0, 0), (10, 5, 0), (-100, -2000, 0),
                           (27, 0, -5e-10), (27, 10, -5e-10), (27, 5, 5e-10)),
        "upright_rows": points((0, 0, 0), (4, 0, 0), (0, 4, 0), (0, 1, -1), (0, 1, 1), (3, 1, 0),
                               (5, 0, -1), (5, 2, 1), (5, 1, 0)),
        "in_plane": points((0, 0, 0), (8, 0, 0), (0, 8, 0), (1, 1, 0), (2, 1, 0), (1, 2, 0),
                           (1, 1, 1e-8), (3, 1, -1e-8), (1, 3, 0)),
        "sliver": points((0, 0, 0), (10, 0, 0), (0, 10, 0), (20, 0, -1), (23, 0, 1),
                         (21.5, 1e-9, 0)),
    }
    for name, data in apart.items():
        out("apart", name, data + b"\x00")
    split = {
        "across": points((0, 0, 0), (10, 0, 0), (0, 10, 0), (5, 0, 0), (0, 5, 0)),
        "crossing": points((0, 0, 0), (10, 0, 0), (0, 10, 0), (5, 0, 0), (0, 5, 0), (1, 0, 0),
                           (2, 6, 0)),
        "loop": points((0, 0, 0), (10, 0, 0), (0, 10, 0), (2, 2, 0), (5, 2, 0), (5, 2, 0),
                       (2, 5, 0), (2, 5, 0), (2, 2, 0)),
        "near_corner": points((0, 0, 0), (10, 0, 0), (0, 10, 0), (0.0004, 0.0003, 0), (5, 5, 0)),
        "tilted": points((1, 2, 3), (11, 3, 5), (2, 12, 1), (6, 2.5, 4), (1.5, 7, 2)),
    }
    for name, data in split.items():
        out("split", name, data + b"\x00")
        out("split", name + "_grid", data + b"\x01")
    # Two models in one input: the first byte's low four bits count model 1's triangles (bit 4:
    # small integers), then the triangles' points.
    square = lambda z, a, b: [((a, a, z), (b, a, z), (b, b, z)), ((a, a, z), (b, b, z), (a, b, z))]
    trim = {
        "in_one_plane": (2, square(0, 0, 4) + square(0, 2, 6)),
        "facing": (2, square(0, 0, 4) + [tuple(reversed(t)) for t in square(0, 1, 3)]),
        "crossing": (2, square(0, 0, 4) + [((2, -1, -1), (2, 5, -1), (2, 2, 3))]),
        "tetrahedron": (1, [((0, 0, 0), (4, 0, 0), (0, 4, 0)), ((1, 1, -1), (1, 1, 3), (3, 1, 1)),
                            ((0, 0, 0), (0, 4, 0), (0, 0, 4))]),
    }
    for name, (first, triangles) in trim.items():
        data = b"".join(points(*t) for t in triangles)
        out("trim", name, bytes([first]) + data)
        out("trim", name + "_grid", bytes([first | 16]) + data)
    models = [os.path.join(ROOT, "examples", "worked", n) for n in ("quad.ldr", "upright.ldr")]
    models += [os.path.join(ROOT, "examples", n) for n in ("cylinder.ldr", "plate.ldr")]
    for m in models:
        out("reader", os.path.basename(m), read(m))
    cases = sorted(os.listdir(os.path.join(DATA, "conformance")))
    picked = [c for c in cases if "reader" in c][:8] + [c for c in cases if "smallint" in c][:4]
    picked += [c for c in cases if "chains" in c][:4] + [c for c in cases if "nearplane" in c][:2]
    for c in picked:
        a = read(os.path.join(DATA, "conformance", c, "a.ldr"))
        b = read(os.path.join(DATA, "conformance", c, "b.ldr"))
        if len(a) + len(b) > 20000:
            continue
        if "reader" in c:
            out("reader", c + ".ldr", a)
        out("run", c, struct.pack(">H", len(a)) + a + b)
    with open(os.path.join(DATA, "vectors", "pair_test.tsv")) as f:
        rows = [line.split("\t") for line in f if not line.startswith("#")]
    for i, row in enumerate(rows[::100]):
        values = [float.fromhex(v) if v not in ("nan", "-nan", "inf", "-inf") else float(v)
                  for v in row[:18]]
        out("pair_test", "row%04d" % i, struct.pack("<18d", *values) + b"\x00")


if __name__ == "__main__":
    main()
