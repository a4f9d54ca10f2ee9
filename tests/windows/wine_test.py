#!/usr/bin/env python3
"""The Windows programs under Wine, as a user runs them: the whole-run corpus byte for byte (line
ends aside), the failure paths that exist on Windows, names in UTF-8, and tricrux-flatten.exe
against the Linux build's output.

  wine_test.py --emulator cmake/wine.sh --tricrux tricrux.exe --flatten tricrux-flatten.exe
               --data tests/data --examples examples [--native LINUX_BUILD]
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

BANNER = "Tricrux V1.1 - by Dovrin\n\n"
PROMPT = "Press <Enter> to quit"
QUAD = "4 16 0 0 0 4 0 0 4 4 0 0 4 0\n"
UPRIGHT = "3 16 -1 1 -1 5 1 -1 2 1 3\n"


def lf(data):
    return data.replace(b"\r\n", b"\n")


class Runner:
    def __init__(self, args):
        self.args = args
        self.failures = []
        self.passed = 0

    def run(self, exe, argv, cwd, native=False):
        command = [exe] + argv if native else [self.args.emulator, exe] + argv
        for _ in range(3):
            try:
                done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=60)
            except subprocess.TimeoutExpired:
                return None, b"", b"timed out: a failure exit must not wait on ended input"
            # Wine's own loader now and then fails an assertion as the process ends, after the
            # program has finished, and the status is lost; the run is made again.
            if not (done.returncode == 127 and b"Inconsistency detected by ld.so" in done.stderr):
                break
        return done.returncode, lf(done.stdout), done.stderr

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failures.append(f"{name}: {detail}")
            print(f"FAILED {name}: {detail}", flush=True)


def conformance(r, case):
    source = os.path.join(r.args.data, "conformance", case)
    with tempfile.TemporaryDirectory() as d:
        for f in ("a.ldr", "b.ldr"):
            shutil.copy(os.path.join(source, f), d)
        status, out, err = r.run(r.args.tricrux, ["a.ldr", "b.ldr", "out.ldr"], d)
        expected = open(os.path.join(source, "expected.stdout"), "rb").read()
        expected_status = int(open(os.path.join(source, "expected.status")).read())
        written = lf(open(os.path.join(d, "out.ldr"), "rb").read())
        wanted = open(os.path.join(source, "expected.ldr"), "rb").read()
        problems = []
        if status != expected_status:
            problems.append(f"status {status}, expected {expected_status}")
        if out != expected:
            problems.append("console differs")
        # Standard error holds only a plain run's notes of what it did not read.
        if any(not (line.startswith(b"tricrux: a.ldr") or line.startswith(b"tricrux: b.ldr"))
               for line in lf(err).splitlines()):
            problems.append(f"standard error {err[:200]!r}")
        if written != wanted:
            problems.append("output file differs")
        return case, problems


def failure_paths(r):
    def tricrux(argv, d):
        return r.run(r.args.tricrux, argv, d)

    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "model.ldr"), "w") as f:
            f.write(QUAD)
        with open(os.path.join(d, "upright.ldr"), "w") as f:
            f.write(UPRIGHT)
        model = open(os.path.join(d, "model.ldr"), "rb").read()

        for argv in ([], ["model.ldr", "upright.ldr"], ["a", "b", "c", "d"]):
            status, out, _ = tricrux(argv, d)
            r.check(f"{len(argv)} arguments", status == 1 and out == (
                BANNER + "Usage: Tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut\n" +
                PROMPT).encode(), f"status {status}, console {out!r}")

        status, out, _ = tricrux(["missing.ldr", "upright.ldr", "out.ldr"], d)
        r.check("missing input 1", status == 2 and out == (
            BANNER + "Can't open file\nmissing.ldr\n" + PROMPT).encode(), f"{status} {out!r}")
        status, out, _ = tricrux(["model.ldr", "missing.ldr", "out.ldr"], d)
        r.check("missing input 2", status == 2 and b"Can't open file\nmissing.ldr\n" in out,
                f"{status} {out!r}")
        status, out, _ = tricrux(["model.ldr", "upright.ldr", "no\\such\\out.ldr"], d)
        r.check("output in a missing folder",
                status == 2 and b"Can't create file\nno\\such\\out.ldr\n" in out, f"{status} {out!r}")
        status, out, _ = tricrux(["bad<name>?.ldr", "upright.ldr", "out.ldr"], d)
        r.check("a name Windows cannot open", status == 2 and
                b"Can't open file\nbad<name>?.ldr\n" in out, f"{status} {out!r}")
        os.mkdir(os.path.join(d, "folder"))
        status, out, _ = tricrux(["folder", "upright.ldr", "out.ldr"], d)
        r.check("a folder as input", status == 2 and (b"Can't open file\nfolder\n" in out or
                                                      b"Can't read file\nfolder\n" in out),
                f"{status} {out!r}")

        os.mkdir(os.path.join(d, "sub"))
        shutil.copy(os.path.join(d, "model.ldr"), os.path.join(d, "sub", "model.ldr"))
        os.link(os.path.join(d, "model.ldr"), os.path.join(d, "alias.ldr"))
        refusals = {
            "same name": ("model.ldr", "model.ldr"),
            "another case": ("model.ldr", "MODEL.LDR"),
            "dot backslash": ("model.ldr", ".\\model.ldr"),
            "dot slash": ("model.ldr", "./model.ldr"),
            "slashes either way": ("sub/model.ldr", "sub\\model.ldr"),
            "hard link": ("model.ldr", "alias.ldr"),
        }
        for name, (first, out_name) in refusals.items():
            status, out, _ = tricrux([first, "upright.ldr", out_name], d)
            kept = open(os.path.join(d, "model.ldr"), "rb").read() == model and open(
                os.path.join(d, "sub", "model.ldr"), "rb").read() == model
            r.check(f"output is the input: {name}", status == 2 and kept and (
                "Can't create file\n" + out_name + "\nOutput file is one of the input files\n" +
                PROMPT).encode() in out, f"status {status}, model kept {kept}, console {out!r}")
            status, out, _ = tricrux(["upright.ldr", first, out_name], d)
            r.check(f"output is input 2: {name}", status == 2 and b"one of the input" in out,
                    f"status {status}")

        # Names beyond the ANSI code page arrive whole and stand in the header in UTF-8.
        shutil.copy(os.path.join(d, "model.ldr"), os.path.join(d, "Würfel.ldr"))
        status, out, _ = tricrux(["Würfel.ldr", "upright.ldr", "Schnitt-ü.ldr"], d)
        path = os.path.join(d, "Schnitt-ü.ldr")
        header = open(path, "rb").read().split(b"\r\n")[:2] if os.path.exists(path) else []
        r.check("UTF-8 names", status == 0 and header == [
            "0 Intersection Würfel.ldr upright.ldr".encode(), "0 Name: Schnitt-ü.ldr".encode()],
                f"status {status}, header {header!r}")

        # A stray Ctrl-Z does not end the model on Windows either.
        with open(os.path.join(d, "ctrlz.ldr"), "wb") as f:
            f.write(b"3 16 0 0 0 4 0 0 4 4 0\r\n\x1a\r\n3 16 0 0 0 4 4 0 0 4 0\r\n")
        status, out, _ = tricrux(["ctrlz.ldr", "upright.ldr", "out.ldr"], d)
        r.check("Ctrl-Z is a byte", status == 0 and b"\n2 triangles in file 1\n" in out,
                f"{status} {out!r}")


PREVIOUS_CUT = b"0 Intersection old1.ldr old2.ldr\r\n0 Name: out.ldr\r\n0\r\n0\r\n"
BOM = b"\xef\xbb\xbf"
WORKED_CUT = b"2 24 0.000000 1.000000 0.000000 4.000000 1.000000 0.000000"


def two_plates_and_crossers(count):
    plates = b"4 16 0 0 0 1000 0 0 1000 4 0 0 4 0\n4 16 0 0 1 1000 0 1 1000 4 1 0 4 1\n"
    crossers = b"".join(b"3 16 %d.5 -1 -1 %d.5 5 -1 %d.5 2 3\n" % (10 + i, 10 + i, 10 + i)
                        for i in range(count))
    return plates, crossers


# Sixty-four sections that each place the next twice, the last drawing nothing: 2^64 references.
EMPTY_LEAF_BOMB = b"".join(b"0 FILE s%d.ldr\n" % k + b"1 16 0 0 0 1 0 0 0 1 0 0 0 1 s%d.ldr\n" % (k + 1) * 2
                           for k in range(64)) + b"0 FILE s64.ldr\n2 24 0 0 0 1 1 1\n"


def stale_temps(r):
    """Temporary files that a killed run left beside an output (its process no longer runs) are
    removed by the next run that writes it, in both programs; another path's are kept."""
    for exe, argv in ((r.args.tricrux, ["a.ldr", "b.ldr", "out.ldr"]),
                      (r.args.tricrux, ["--flatten", "a.ldr", "b.ldr", "out.ldr"]),
                      (r.args.flatten, ["a.ldr", "out.ldr"])):
        with tempfile.TemporaryDirectory() as d:
            for f, data in (("a.ldr", QUAD.encode()), ("b.ldr", UPRIGHT.encode()),
                            ("out.ldr", PREVIOUS_CUT), ("other.ldr.tmp-99991-1", b"x")):
                with open(os.path.join(d, f), "wb") as out:
                    out.write(data)
            for k in range(1, 121):
                with open(os.path.join(d, "out.ldr.tmp-99991-%d" % k), "wb") as out:
                    out.write(b"x")
            status, out, err = r.run(exe, argv, d)
            left = sorted(os.listdir(d))
            r.check(f"stale temporary files removed: {os.path.basename(exe)} {argv[0]}",
                    status == 0 and left == ["a.ldr", "b.ldr", "other.ldr.tmp-99991-1", "out.ldr"],
                    f"status {status}, left {left[:6]}, {err[:200]!r}")


def links_kept(r):
    """An output that is a link, pointing at a file or at none yet: the link stays a link and its
    target gets the result, in both programs."""
    for exe, argv, first in ((r.args.tricrux, ["a.ldr", "b.ldr"], b"0 Intersection a.ldr b.ldr\n"),
                             (r.args.tricrux, ["--flatten", "a.ldr", "b.ldr"], b"0 Intersection "),
                             (r.args.flatten, ["a.ldr"], b"0 Flattened a.ldr\n")):
        for dangling in (True, False):
            with tempfile.TemporaryDirectory() as d:
                for f, data in (("a.ldr", QUAD.encode()), ("b.ldr", UPRIGHT.encode())):
                    with open(os.path.join(d, f), "wb") as out:
                        out.write(data)
                if not dangling:
                    with open(os.path.join(d, "target.ldr"), "wb") as out:
                        out.write(PREVIOUS_CUT)
                os.symlink("target.ldr", os.path.join(d, "link.ldr"))
                status, out, err = r.run(exe, argv + ["link.ldr"], d)
                target = os.path.join(d, "target.ldr")
                written = open(target, "rb").read() if os.path.exists(target) else b""
                left = sorted(os.listdir(d))
                r.check(f"a link as the output, {'dangling' if dangling else 'to a file'}: "
                        f"{os.path.basename(exe)} {argv[0]}",
                        status == 0 and os.path.islink(os.path.join(d, "link.ldr")) and
                        lf(written).startswith(first) and left == ["a.ldr", "b.ldr", "link.ldr", "target.ldr"],
                        f"status {status}, link kept {os.path.islink(os.path.join(d, 'link.ldr'))}, "
                        f"target {written[:40]!r}, left {left}, {err[:200]!r}")


def files_kept(r):
    """Each row: a run that fails leaves both inputs and the previous output as they were and no
    temporary file; one that succeeds reads every line (byte order mark, lone CR)."""
    quad, upright = QUAD.encode(), UPRIGHT.encode()
    plates, crossers = two_plates_and_crossers(600)
    tricrux_rows = [
        ("too many triangles", upright * 1001, quad, ["a.ldr", "b.ldr", "out.ldr"], 3,
         b"Too many triangles in file 1\n"),
        ("too many segments", plates, crossers, ["a.ldr", "b.ldr", "out.ldr"], 4,
         b"Too many intersection lines found\n"),
        ("a folder as input", quad, upright, ["a.ldr", "folder", "out.ldr"], 2, b"folder\n"),
        ("byte order marks", BOM + quad, BOM + upright, ["a.ldr", "b.ldr", "out.ldr"], 0,
         b"\n2 triangles in file 1\n"),
        ("lone carriage returns", b"0 x\r" + quad.rstrip(b"\n") + b"\r", upright.replace(
            b"\n", b"\r") * 2, ["a.ldr", "b.ldr", "out.ldr"], 0, b"\n2 triangles in file 2\n"),
    ]
    for name, a, b, argv, want, piece in tricrux_rows:
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "folder"))
            for f, data in (("a.ldr", a), ("b.ldr", b), ("out.ldr", PREVIOUS_CUT)):
                with open(os.path.join(d, f), "wb") as out:
                    out.write(data)
            status, out, _ = r.run(r.args.tricrux, argv, d)
            cut = open(os.path.join(d, "out.ldr"), "rb").read()
            inputs = open(os.path.join(d, "a.ldr"), "rb").read() == a and open(
                os.path.join(d, "b.ldr"), "rb").read() == b
            left = [n for n in os.listdir(d) if ".tmp-" in n]
            cut_ok = cut == PREVIOUS_CUT if want else WORKED_CUT in cut
            r.check(f"tricrux keeps files: {name}",
                    status == want and piece in out and inputs and cut_ok and not left,
                    f"status {status}, inputs kept {inputs}, cut {cut[:80]!r}, left {left}, "
                    f"console {out[-120:]!r}")

    flatten_rows = [
        ("byte order mark and lone CRs", {"model.ldr": BOM + b"1 16 0 0 0 1 0 0 0 1 0 0 0 1 "
                                          b"sub.dat\r", "sub.dat": b"3 16 0 0 0 1 0 0 0 1 0\r"
                                          b"3 16 0 0 0 2 0 0 0 2 0\r"},
         [], 0, b""),
        ("a transform that overflows", {"model.ldr": b"1 16 0 0 0 2 0 0 0 2 0 0 0 2 a.dat\n",
                                        "a.dat": b"1 16 0 0 0 2 0 0 0 2 0 0 0 2 b.dat\n",
                                        "b.dat": b"3 16 0 0 0 1e308 0 0 0 1 0\n"},
         [], 5, b"b.dat:1: point 2 of this face lies beyond the range of a double"),
        ("a root that is a file", {"model.ldr": b"1 16 0 0 0 1 0 0 0 1 0 0 0 1 3024.dat\n",
                                   "notes.txt": b"x\n"},
         ["-L", "notes.txt"], 3, b"(no library: 'notes.txt' is not a folder)"),
        ("a root that is the parts folder", {"model.ldr": b"1 16 0 0 0 1 0 0 0 1 0 0 0 1 x.dat\n",
                                             "lib/parts/y.dat": b""},
         ["-L", "lib\\parts"], 3, b"'lib\\parts' looks like a library's parts/ folder itself"),
        ("a name far too long", {"model.ldr": b"1 16 0 0 0 1 0 0 0 1 0 0 0 1 " + b"n" * 5000 +
                                 b"\n"},
         [], 3, b"'" + b"n" * 200 + b"...' not found"),
        ("a NUL byte in a reference", {"model.ldr": b"1 16 0 0 0 1 0 0 0 1 0 0 0 1 a.dat\0x\n",
                                       "a.dat": b"3 16 0 0 0 1 0 0 0 1 0\n"},
         [], 4, b"model.ldr:1: a NUL byte in the line"),
        ("references to empty leaves", {"model.ldr": EMPTY_LEAF_BOMB}, [], 5,
         b"the model's references reach more than 100000000 lines"),
    ]
    for name, files, options, want, piece in flatten_rows:
        with tempfile.TemporaryDirectory() as d:
            files = dict(files, **{"out.ldr": PREVIOUS_CUT})
            for f, data in files.items():
                os.makedirs(os.path.dirname(os.path.join(d, f)), exist_ok=True)
                with open(os.path.join(d, f), "wb") as out:
                    out.write(data)
            status, out, err = r.run(r.args.flatten, options + ["model.ldr", "out.ldr"], d)
            cut = open(os.path.join(d, "out.ldr"), "rb").read()
            left = [n for n in os.listdir(d) if ".tmp-" in n]
            cut_ok = cut == PREVIOUS_CUT if want else cut.count(b"\n3 16 ") == 2
            one_line = want == 0 or err.count(b"\n") == 1
            r.check(f"tricrux-flatten keeps files: {name}",
                    status == want and piece in err and cut_ok and one_line and not left,
                    f"status {status}, cut {cut[:80]!r}, left {left}, error {err[:300]!r}")


def flatten_paths(r):
    library = os.path.join(r.args.data, "ldraw-library")
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "model.ldr"), "w") as f:
            f.write("1 16 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat\n"
                    "1 4 0 -8 -20 0 0 1 0 1 0 -1 0 0 3062b.dat\n")
        model = open(os.path.join(d, "model.ldr"), "rb").read()
        status, out, err = r.run(r.args.flatten, ["-L", library, "model.ldr", "flat.ldr"], d)
        r.check("flatten a model of real parts",
                status == 0 and out.startswith(
                    b"17 file(s) resolved, 1084 triangle(s) written to flat.ldr\nbox of the faces: "),
                f"{status} {out!r} {err!r}")
        if r.args.native:
            native = os.path.join(r.args.native, "tricrux-flatten")
            n_status, _, _ = r.run(native, ["-L", library, "model.ldr", "linux.ldr"], d, native=True)
            same = n_status == 0 and lf(open(os.path.join(d, "flat.ldr"), "rb").read()).replace(
                b"0 Name: flat.ldr", b"") == open(os.path.join(d, "linux.ldr"), "rb").read(
                ).replace(b"0 Name: linux.ldr", b"")
            r.check("flattened bytes equal Linux's", same, "the two outputs differ")
        else:
            print("skipped: flattened bytes equal Linux's (no --native build given)")

        with open(os.path.join(d, "missing.ldr"), "w") as f:
            f.write("0 x\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 nothere.dat\n")
        status, _, err = r.run(r.args.flatten, ["missing.ldr", "o.ldr"], d)
        r.check("flatten: missing reference", status == 3 and b"missing.ldr:2: reference "
                b"'nothere.dat' not found" in err, f"{status} {err!r}")
        with open(os.path.join(d, "cycle.ldr"), "w") as f:
            f.write("1 16 0 0 0 1 0 0 0 1 0 0 0 1 CYCLE.LDR\n")
        status, _, err = r.run(r.args.flatten, ["cycle.ldr", "o.ldr"], d)
        r.check("flatten: cycle", status == 4 and b"reference cycle" in err, f"{status} {err!r}")
        status, _, err = r.run(r.args.flatten, ["-L", library, "model.ldr", "MODEL.LDR"], d)
        kept = open(os.path.join(d, "model.ldr"), "rb").read() == model
        r.check("flatten: OUT is MODEL in another case", status == 2 and kept and
                b"which this run reads" in err, f"{status} kept {kept} {err!r}")
        status, out, err = r.run(r.args.flatten, ["-L", library, "model.ldr", "flach-ü.ldr"], d)
        r.check("flatten: UTF-8 name", status == 0 and os.path.exists(
            os.path.join(d, "flach-ü.ldr")) and "0 Name: flach-ü.ldr".encode() in open(
                os.path.join(d, "flach-ü.ldr"), "rb").read(), f"{status} {err!r}")
        leftovers = [n for n in os.listdir(d) if ".tmp-" in n]
        r.check("flatten: no temporary file left", not leftovers, f"{leftovers}")


def edge_lines(data):
    return b"".join(line + b"\n" for line in lf(data).split(b"\n") if line.startswith(b"2 "))


def flatten_mode(r):
    """tricrux.exe -L with Windows paths to the library: the cut of the Linux build, byte for
    byte; its refusals; and a plain run's note of the references it did not follow."""
    library = os.path.join(r.args.data, "ldraw-library")
    real = os.path.join(r.args.examples, "real")
    # Wine shows the Linux root as drive Z:.
    windows_library = "Z:" + library.replace("/", "\\")
    with tempfile.TemporaryDirectory() as d:
        shutil.copytree(library, os.path.join(d, "My Library"))
        for f in ("wall.ldr", "round.ldr", "wall_of_five.ldr", "round_row.ldr"):
            shutil.copy(os.path.join(real, f), d)
        pairs = [("wall.ldr", "round.ldr", ["-L", windows_library]),
                 ("wall_of_five.ldr", "round_row.ldr", ["-L", "My Library\\"]),
                 ("wall.ldr", "round.ldr", ["-L", ".\\My Library", "--flatten"])]
        for first, second, options in pairs:
            status, out, err = r.run(r.args.tricrux, options + [first, second, "cut.ldr"], d)
            cut = open(os.path.join(d, "cut.ldr"), "rb").read() if status == 0 else b""
            r.check(f"flatten mode {' '.join(options)} {first}",
                    status == 0 and b" file(s) resolved\n" in out and edge_lines(cut) and not err,
                    f"status {status}, console {out[-300:]!r}, error {err[:200]!r}")
            if r.args.native and status == 0:
                native = os.path.join(r.args.native, "tricrux")
                n_status, _, _ = r.run(native, ["-L", library, first, second, "linux.ldr"], d,
                                       native=True)
                linux = open(os.path.join(d, "linux.ldr"), "rb").read() if n_status == 0 else b""
                r.check(f"flatten mode cut equals Linux's: {first}",
                        edge_lines(cut) == edge_lines(linux), "the two cuts differ")

        with open(os.path.join(d, "lost.ldr"), "wb") as f:
            f.write(b"0 a part that is not in the library\r\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 "
                    b"S\\GONE.DAT\r\n")
        status, out, err = r.run(r.args.tricrux, ["-L", windows_library, "lost.ldr", "wall.ldr",
                                                  "new.ldr"], d)
        r.check("flatten mode: missing reference", status == 5 and out.endswith(
            b"lost.ldr:2: reference 'S\\GONE.DAT' not found in the model's folder or the library\n"
            + PROMPT.encode()) and not os.path.exists(os.path.join(d, "new.ldr")),
                f"status {status}, console {out[-200:]!r}")
        status, out, err = r.run(r.args.tricrux, ["wall.ldr", "round.ldr", "plain.ldr"], d)
        note = (b": 1 reference(s) (type 1 lines) not followed; to cut the parts they name, "
                b"flatten them through the LDraw library: tricrux -L LIBRARY wall.ldr round.ldr "
                b"plain.ldr\n")
        r.check("plain run notes the references it did not follow",
                status == 0 and b"\n0 triangles in file 1\n" in out and
                lf(err) == b"tricrux: wall.ldr" + note + b"tricrux: round.ldr" + note,
                f"status {status}, error {err!r}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--emulator", "--tricrux", "--flatten", "--data", "--examples"):
        parser.add_argument(option, required=True)
    parser.add_argument("--native", default="")
    args = parser.parse_args()
    for name in ("emulator", "tricrux", "flatten", "data", "examples", "native"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    r = Runner(args)

    cases = sorted(os.listdir(os.path.join(r.args.data, "conformance")))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        for case, problems in pool.map(lambda c: conformance(r, c), cases):
            r.check(f"conformance {case}", not problems, "; ".join(problems))
        failure = pool.submit(failure_paths, r)
        flatten = pool.submit(flatten_paths, r)
        kept = pool.submit(files_kept, r)
        mode = pool.submit(flatten_mode, r)
        stale = pool.submit(stale_temps, r)
        links = pool.submit(links_kept, r)
        stale.result()
        links.result()
        mode.result()
        failure.result()
        flatten.result()
        kept.result()

    print(f"{r.passed} passed, {len(r.failures)} failed")
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
