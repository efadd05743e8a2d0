#!/usr/bin/env python3
"""kawarin-cli against a perl loop of s///g per pair on lists whose search texts nest in one another.

Each row is 1,000 pairs: unit^n -> B<n>C for n from 1,000 down to 1 or up (or the last n bytes of
unit^1000), on text made of runs of the unit, 1-2,500 long, between "b"s and line breaks (or joined
on one line). Such texts hold an occurrence of nearly every search text at nearly every byte. Both
tools must give byte-identical results before any time is shown. Peak memory is the largest
resident size of the process, beside kawarin-cli's own start-up peak on the same lists and an
empty text, so that what the work adds can be read against the text and lists it holds.
"""
import argparse
import hashlib
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path


@dataclass
class Shape:
    name: str
    unit: bytes
    suffixes: bool = False     # the last n bytes of unit^1000, else unit^n
    one_line: bool = False     # runs joined on one line
    longest_first: bool = True
    encoding: str = "utf-8"


SHAPES = [
    Shape("prefix chain a^1000 .. a^1", b"a"),
    Shape("prefix chain a^1 .. a^1000", b"a", longest_first=False),
    Shape("suffix chain (ab)^1000, 1000 .. 1 bytes", b"ab", suffixes=True),
    Shape("suffix chain (ab)^1000, 1 .. 1000 bytes", b"ab", suffixes=True, longest_first=False),
    Shape("UTF-8 kana chain 1000 .. 1", "あ".encode()),
    Shape("UTF-8 kana chain 1 .. 1000", "あ".encode(), longest_first=False),
    Shape("CP932 kana chain 1000 .. 1", "あ".encode("cp932"), encoding="cp932"),
    Shape("CP932 kana chain 1 .. 1000", "あ".encode("cp932"), longest_first=False, encoding="cp932"),
    Shape("one line of a, a^1000 .. a^1", b"a", one_line=True),
    Shape("one line of a, a^1 .. a^1000", b"a", one_line=True, longest_first=False),
]


def make_text(shape, size, rng):
    parts, total = [], 0
    while total < size:
        line_break = rng.randrange(8) == 0
        run = shape.unit * (1 + rng.randrange(2500))
        gap = b"" if shape.one_line else (b"\n" if line_break else b"b")
        parts += [run, gap]
        total += len(run) + len(gap)
    return b"".join(parts) + b"\n"


def make_pairs(shape):
    longest = shape.unit * 1000
    counts = range(1000, 0, -1) if shape.longest_first else range(1, 1001)
    search = [longest[len(longest) - n:] if shape.suffixes else shape.unit * n for n in counts]
    return search, [b"B%dC" % n for n in counts]


def perl_script(pairs):
    quote = lambda t: b"".join(b"\\" + bytes([c]) if c in b"\\/$@" else bytes([c]) for c in t)
    body = b"".join(b"    s/\\Q" + quote(s) + b"\\E/" + quote(r) + b"/g;\n" for s, r in pairs)
    return b"while (<>) {\n" + body + b"    print;\n}\n"


def run(argv, out, env=None):
    """Seconds and peak resident kilobytes of one run."""
    # GNU time reports the peak: a child's own rusage can start from the forking Python's.
    with open(out, "wb") as f, tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv], stdin=subprocess.DEVNULL,
                              stdout=f, stderr=subprocess.PIPE, env={**os.environ, **(env or {})})
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed: {done.stderr.decode(errors='replace').strip()}")
        return seconds, int(peak.read().split()[-1])


def timed(argv, out, cap, env=None):
    """Median time and largest peak of up to three runs (one when a run takes longer than the cap)."""
    results = [run(argv, out, env)]
    while len(results) < 3 and results[0][0] < cap:
        results.append(run(argv, out, env))
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


def digest(path):
    return hashlib.blake2b(Path(path).read_bytes()).hexdigest()


def measure(shape, args, work, rng):
    search, replace = make_pairs(shape)
    text = make_text(shape, args.bytes, rng)
    files = {name: work / name for name in ("text", "search", "replace", "empty", "script.pl", "ours", "perl")}
    files["text"].write_bytes(text)
    files["search"].write_bytes(b"\n".join(search) + b"\n")
    files["replace"].write_bytes(b"\n".join(replace) + b"\n")
    files["empty"].write_bytes(b"")
    files["script.pl"].write_bytes(perl_script(zip(search, replace)))
    cli = [str(args.cli), "-q", "-j", "1", "-e", shape.encoding, "-E", shape.encoding,
           "-s", str(files["search"]), "-r", str(files["replace"])]
    _, start_kb = run(cli + [str(files["empty"])], files["ours"])
    ours = timed(cli + [str(files["text"])], files["ours"], args.cap)
    perl = timed(["perl", str(files["script.pl"]), str(files["text"])], files["perl"], args.cap, {"LC_ALL": "C"})
    if digest(files["ours"]) != digest(files["perl"]):
        raise RuntimeError(f"{shape.name}: kawarin-cli and the perl loop differ; no times reported")
    lists = sum(map(len, search)) + sum(map(len, replace))
    return ours, perl, start_kb, len(text), lists


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cli", type=Path, required=True)
    p.add_argument("--bytes", type=int, default=100 << 10, help="text size of each row")
    p.add_argument("--cap", type=float, default=3.0, help="a run longer than this is not repeated")
    args = p.parse_args()
    rng = random.Random(22)
    print(f"{'row (1,000 pairs)':<42} {'text':>7} | {'kawarin-cli -j 1':>16} {'peak':>7} {'start':>7} | "
          f"{'perl loop':>9} {'peak':>7} | {'perl ÷ ours':>11} {'(peak-start) ÷ (text+lists)':>28} {'peak ÷':>6}")
    slower, heavy = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for shape in SHAPES:
            (t, kb), (pt, pkb), start_kb, text_bytes, list_bytes = measure(shape, args, Path(tmp), rng)
            growth = max(kb - start_kb, 0) * 1024 / (text_bytes + list_bytes)
            print(f"{shape.name:<42} {text_bytes / 1024:>5.0f}KB | {t * 1000:>13.1f} ms {kb / 1024:>5.1f}MB "
                  f"{start_kb / 1024:>5.1f}MB | {pt * 1000:>6.0f} ms {pkb / 1024:>5.1f}MB | {pt / t:>11.1f} "
                  f"{growth:>28.2f} {kb * 1024 / (text_bytes + list_bytes):>6.1f}")
            if pt < t:
                slower.append(shape.name)
            if growth > 4:
                heavy.append(shape.name)
    print("peak = largest resident size; start = kawarin-cli's peak on the same lists and an empty text (the "
          "program and its compiled lists); peak ÷ = peak ÷ (text + lists).")
    print("Goals: no row slower than the perl loop: " + ("met" if not slower else "MISSED on " + ", ".join(slower)))
    print("       peak - start <= 4 x (text + lists): " + ("met" if not heavy else "MISSED on " + ", ".join(heavy)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
