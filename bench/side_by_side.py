#!/usr/bin/env python3
"""kawarin-cli against the tools people would use instead, on the same generated text and glossaries.

Every tool reads the text file and writes its result to a file. All results must be byte-identical
to kawarin-cli's before any time is shown. A peer that would run longer than the cap is timed on a
prefix of the text (whole lines) and its time extrapolated linearly: start-up time on an empty
text plus the per-byte time of the prefix times the full size.
"""
import argparse
import hashlib
import json
import os
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

MiB = 1 << 20
PROBE_START = 16 << 10
MIN_SLICE = 256 << 10


@dataclass
class Tool:
    name: str
    argv: object          # (pairs, input path) -> argument list
    env: dict = field(default_factory=dict)
    capped: bool = True   # peers are; kawarin-cli always runs the whole text
    one_pass: bool = False  # replaces in one pass: only where that gives the rule's result


@dataclass
class Cell:
    seconds: float
    runs: int
    slice_bytes: int      # bytes actually worked; less than the text when extrapolated

    def extrapolated(self, text_bytes):
        return self.slice_bytes < text_bytes


class Failure(Exception):
    pass


# ---- peers: scripts generated from the glossaries -------------------------------------------

def read_entries(path):
    data = Path(path).read_bytes()
    return data.split(b"\n")[:-1] if data else []


def sed_escape(text, specials):
    return b"".join(b"\\" + bytes([c]) if c in specials else bytes([c]) for c in text)


def write_sed_script(path, pairs):
    # Basic regular expressions under LC_ALL=C: escape what is special in the pattern and in the
    # replacement, and the delimiter.
    with open(path, "wb") as f:
        for search, replace in pairs:
            f.write(b"s/" + sed_escape(search, b"\\/.*[]^$") + b"/"
                    + sed_escape(replace, b"\\/&\n") + b"/g\n")


def perl_quote(text):
    # Inside s/\Q...\E/.../ variables still interpolate and the delimiter still ends the part.
    return sed_escape(text, b"\\/$@")


def write_perl_script(path, pairs):
    # Line by line: far faster for perl than one s///g per pair over the slurped text.
    with open(path, "wb") as f:
        f.write(b"while (<>) {\n")
        for search, replace in pairs:
            f.write(b"    s/\\Q" + perl_quote(search) + b"\\E/" + perl_quote(replace) + b"/g;\n")
        f.write(b"    print;\n}\n")


def write_perl_alternation(path):
    # One pass: the quoted keys, longest first, in one alternation (perl makes a trie of it).
    Path(path).write_text("""use strict;
open(my $s, '<:raw', $ARGV[0]) or die; open(my $r, '<:raw', $ARGV[1]) or die;
my (@s, @r); while (<$s>) { chomp; push @s, $_ } while (<$r>) { chomp; push @r, $_ }
my %h; for my $i (0 .. ($#s < $#r ? $#s : $#r)) { $h{$s[$i]} //= $r[$i] if length $s[$i] }
my $re = join '|', map { quotemeta } sort { length($b) <=> length($a) } keys %h;
open(my $t, '<:raw', $ARGV[2]) or die; binmode STDOUT;
while (<$t>) { s/($re)/$h{$1}/go; print }
""")


PYTHON_ALTERNATION = """import re, sys
def entries(path):
    data = open(path, 'rb').read()
    return data.split(b'\\n')[:-1] if data else []
table = {}
for search, replacement in zip(entries(sys.argv[1]), entries(sys.argv[2])):
    if search:
        table.setdefault(search, replacement)
pattern = re.compile(b'|'.join(map(re.escape, sorted(table, key=len, reverse=True))))
text = open(sys.argv[3], 'rb').read()
sys.stdout.buffer.write(pattern.sub(lambda m: table[m.group(0)], text))
"""

AHO_CORASICK = """import sys, ahocorasick
def entries(path):
    data = open(path, 'rb').read()
    return data.split(b'\\n')[:-1] if data else []
automaton = ahocorasick.Automaton()
for search, replacement in zip(entries(sys.argv[1]), entries(sys.argv[2])):
    key = search.decode('latin-1')
    if key and key not in automaton:
        automaton.add_word(key, (len(key), replacement.decode('latin-1')))
automaton.make_automaton()
text = open(sys.argv[3], 'rb').read().decode('latin-1')
out, at = [], 0
for end, (length, replacement) in automaton.iter_long(text):
    out.append(text[at:end - length + 1])
    out.append(replacement)
    at = end + 1
out.append(text[at:])
sys.stdout.buffer.write(''.join(out).encode('latin-1'))
"""


def ahocorasick_python():
    """A Python that has Debian's python3-ahocorasick (not every python3 on PATH sees it)."""
    for python in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([python, "-c", "import ahocorasick"], capture_output=True).returncode == 0:
            return python
    return None


PYTHON_PEER = """import sys
def entries(path):
    data = open(path, 'rb').read()
    return data.split(b'\\n')[:-1] if data else []
searches, replacements = entries(sys.argv[1]), entries(sys.argv[2])
with open(sys.argv[3], 'rb') as f:
    text = f.read()
for search, replacement in zip(searches, replacements):
    text = text.replace(search, replacement)
sys.stdout.buffer.write(text)
"""


def make_tools(args, work):
    g = "-separate" if args.glossary == "separate" else ""
    lists = lambda n: (args.data / f"search{g}-{n}.txt", args.data / f"replace{g}-{n}.txt")
    scripts = work / "scripts"
    scripts.mkdir(parents=True, exist_ok=True)
    python_peer = scripts / "chained_replace.py"
    python_peer.write_text(PYTHON_PEER)
    for n in args.pairs:
        pairs = list(zip(*map(read_entries, lists(n))))
        write_sed_script(scripts / f"pairs{g}-{n}.sed", pairs)
        write_perl_script(scripts / f"pairs{g}-{n}.pl", pairs)
    cli = lambda jobs: lambda n, inp: [str(args.cli), "-q", "-j", str(jobs), "-s", str(lists(n)[0]),
                                       "-r", str(lists(n)[1]), str(inp)]
    perl_alternation = scripts / "alternation.pl"
    write_perl_alternation(perl_alternation)
    (scripts / "alternation.py").write_text(PYTHON_ALTERNATION)
    (scripts / "aho_corasick.py").write_text(AHO_CORASICK)
    one_pass = [
        Tool("perl trie alternation", lambda n, inp: ["perl", str(perl_alternation), *map(str, lists(n)), str(inp)],
             {"LC_ALL": "C"}, one_pass=True),
        Tool("Python re alternation",
             lambda n, inp: [sys.executable, str(scripts / "alternation.py"), *map(str, lists(n)), str(inp)],
             one_pass=True),
    ]
    if python := ahocorasick_python():
        one_pass.append(Tool("pyahocorasick", lambda n, inp: [python, str(scripts / "aho_corasick.py"),
                                                              *map(str, lists(n)), str(inp)], one_pass=True))
    ours = [
        Tool("kawarin-cli -j 1", cli(1), capped=False),
        Tool(f"kawarin-cli -j {os.cpu_count()}", cli(os.cpu_count()), capped=False),
    ]
    if args.glossary == "separate":
        return ours + one_pass  # the chains of one substitution per pair are timed on the first table
    return ours + [
        Tool("GNU sed", lambda n, inp: ["sed", "-f", str(scripts / f"pairs{g}-{n}.sed"), str(inp)],
             {"LC_ALL": "C"}),
        Tool("perl", lambda n, inp: ["perl", str(scripts / f"pairs{g}-{n}.pl"), str(inp)], {"LC_ALL": "C"}),
        Tool("Python", lambda n, inp: [sys.executable, str(python_peer), *map(str, lists(n)), str(inp)]),
    ] + one_pass


# ---- running and checking -------------------------------------------------------------------

def run_once(tool, pairs, inp, out):
    argv = tool.argv(pairs, inp)
    env = {**os.environ, **tool.env}
    with open(out, "wb") as f:
        os.sync()             # earlier results are not flushed to disk during this run
        start = time.perf_counter()
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.PIPE, env=env)
        seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise Failure(f"{tool.name} failed (exit {done.returncode}) on {inp} with {pairs} pairs: "
                      + done.stderr.decode(errors="replace").strip())
    return seconds


def digest(path):
    h = hashlib.blake2b()
    with open(path, "rb") as f:
        while chunk := f.read(MiB):
            h.update(chunk)
    return h.hexdigest()


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        offset = 0
        while True:
            ca, cb = fa.read(MiB), fb.read(MiB)
            if ca != cb:
                i = next((k for k, (x, y) in enumerate(zip(ca, cb)) if x != y), min(len(ca), len(cb)))
                return offset + i
            if not ca:
                return None
            offset += len(ca)


class Checker:
    """Holds kawarin-cli's result for each (input, pairs) and compares every other result with it."""

    def __init__(self, reference_tool, work):
        self.reference_tool = reference_tool
        self.work = work
        self.digests = {}
        self.seconds = {}     # the reference run's time, reused as the reference tool's first run

    def reference(self, pairs, inp):
        key = (str(inp), pairs)
        if key not in self.digests:
            out = self.work / f"reference-{pairs}-{Path(inp).stem}.out"
            self.seconds[key] = run_once(self.reference_tool, pairs, inp, out)
            self.digests[key] = (digest(out), out)
        return self.digests[key]

    def first_run(self, tool, pairs, inp, out):
        """Runs `tool` once and checks its result; returns the time."""
        if tool is self.reference_tool:
            self.reference(pairs, inp)
            return self.seconds[(str(inp), pairs)]
        seconds = run_once(tool, pairs, inp, out)
        self.check(tool, pairs, inp, out)
        return seconds

    def check(self, tool, pairs, inp, out):
        expected, reference_out = self.reference(pairs, inp)
        if digest(out) != expected:
            at = first_difference(out, reference_out)
            raise Failure(f"outputs differ: {tool.name} and {self.reference_tool.name} on {inp} with "
                          f"{pairs} pairs (first difference at byte {at}); no times reported")


def prefix_file(text, size, work):
    """A prefix of `text` of whole lines, about `size` bytes (the line crossing `size` is kept)."""
    full = text.stat().st_size
    if size >= full:
        return text, full
    with open(text, "rb") as f:
        data = f.read(size)
        rest = f.readline()
    data += rest
    if len(data) >= full:
        return text, full
    path = work / "slices" / f"text-{len(data)}.txt"
    if not path.exists() or path.stat().st_size != len(data):
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(data)
    return path, len(data)


# ---- timing ---------------------------------------------------------------------------------

class Timer:
    def __init__(self, checker, work, cap):
        self.checker = checker
        self.work = work
        self.cap = cap
        self.out = work / "result.out"
        self.rate = {}        # (tool, pairs) -> seconds per byte beyond start-up, from earlier cells
        self.startup = {}     # (tool, pairs) -> seconds on an empty text
        self.times = {}       # (tool, pairs, input) -> checked run times, shared between cells

    def run_checked(self, tool, pairs, inp):
        key = (tool.name, pairs, str(inp))
        if key not in self.times:
            self.times[key] = [self.checker.first_run(tool, pairs, inp, self.out)]
        return self.times[key]

    def timed_runs(self, tool, pairs, inp):
        """At least 3 runs (5 of kawarin-cli, whose -j speed-up is a ratio of medians), up to 10 within
        about 2 s; a run over the cap is not repeated."""
        times = self.run_checked(tool, pairs, inp)
        if times[0] >= self.cap:
            return times
        if times[0] < 1.0 and len(times) == 1:
            times.clear()     # a short first run only warms the caches
        least = 3 if tool.capped else 5
        while len(times) < least or (len(times) < 10 and sum(times) + statistics.median(times) < 2.0):
            times.append(run_once(tool, pairs, inp, self.out))
        return times

    def startup_seconds(self, tool, pairs):
        key = (tool.name, pairs)
        if key not in self.startup:
            empty = self.work / "slices" / "empty.txt"
            empty.parent.mkdir(exist_ok=True)
            empty.write_bytes(b"")
            self.startup[key] = min(run_once(tool, pairs, empty, self.out) for _ in range(3))
        return self.startup[key]

    def choose_slice(self, tool, pairs, text, full):
        """How much of the text fits in the cap, from earlier cells or from growing prefixes;
        never less than MIN_SLICE, so that the very long lines weigh in."""
        t0 = self.startup_seconds(tool, pairs)
        size = PROBE_START
        while (tool.name, pairs) not in self.rate:
            inp, size = prefix_file(text, size, self.work)
            work = self.run_checked(tool, pairs, inp)[0] - t0
            if size >= full:
                return full
            if work >= max(t0, self.cap / 8):
                self.rate[(tool.name, pairs)] = work / size
            size *= 8
        fit = int((self.cap - t0) / self.rate[(tool.name, pairs)])
        return min(full, max(fit, MIN_SLICE))

    def floor(self, inp):
        """The least any tool must spend on the file: `cat TEXT > OUT`, which GNU cat does with
        copy_file_range (the bytes never reach the program), and `dd bs=1M`, which reads and
        writes them as every substitution must."""
        floors = {}
        for name, argv in (("cat", lambda n, path: ["cat", str(path)]),
                           ("dd", lambda n, path: ["dd", f"if={path}", "bs=1M", "status=none"])):
            tool = Tool(name, argv, capped=False)
            run_once(tool, 0, inp, self.out)
            floors[name] = statistics.median(run_once(tool, 0, inp, self.out) for _ in range(5))
        return floors

    def measure(self, tool, pairs, text):
        full = text.stat().st_size
        size = self.choose_slice(tool, pairs, text, full) if tool.capped else full
        inp, size = prefix_file(text, size, self.work)
        times = self.timed_runs(tool, pairs, inp)
        median = statistics.median(times)
        if tool.capped:
            t0 = self.startup_seconds(tool, pairs)
            self.rate[(tool.name, pairs)] = max(median - t0, 1e-9) / size
            median = t0 + max(median - t0, 0) * full / size
        return Cell(median, len(times), size)


# ---- the table ------------------------------------------------------------------------------

def fmt_time(s):
    if s >= 3600:
        return f"{s / 3600:.1f} h"
    if s >= 120:
        return f"{s / 60:.1f} min"
    if s >= 10:
        return f"{s:.1f} s"
    return f"{s:.2f} s" if s >= 1 else f"{s * 1000:.3g} ms"


def fmt_ratio(r):
    return f"{r:,.0f}" if r >= 100 else f"{r:.3g}" if r >= 10 else f"{r:.2f}"


def fmt_rate(r):
    return f"{r:,.0f}" if r >= 100 else f"{r:.3g}" if r >= 1 else f"{r:.2f}"


# Per tool: time and MB/s, then the speed-up over -j 1 (second column) or the ratio (peers).
COLUMNS = [("time", 9), ("MB/s", 6)]


def extra_column(index):
    return None if index == 0 else ("× -j 1", 6) if index == 1 else ("ratio", 7)


def group_header(tools):
    names, fields = [], []
    for i, t in enumerate(tools):
        cols = COLUMNS + ([extra_column(i)] if extra_column(i) else [])
        width = sum(w for _, w in cols) + len(cols) - 1
        names.append(t.name.center(width))
        fields.append(" ".join(f"{h:>{w}}" for h, w in cols))
    return " | ".join(names), " | ".join(fields)


def group_cells(i, cell, base, text_bytes):
    if cell is None:
        cols = COLUMNS + ([extra_column(i)] if extra_column(i) else [])
        return " ".join(f"{'—':>{w}}" for _, w in cols)
    mark = "~" if cell.extrapolated(text_bytes) else ""
    values = [mark + fmt_time(cell.seconds), fmt_rate(text_bytes / cell.seconds / 1e6)]
    if i == 1:
        values.append(f"{base / cell.seconds:.2f}")
    elif i > 1:
        values.append(fmt_ratio(cell.seconds / base))
    cols = COLUMNS + ([extra_column(i)] if extra_column(i) else [])
    return " ".join(f"{v:>{w}}" for v, (_, w) in zip(values, cols))


def print_table(tools, results, sizes, pairs, cap, load, floors):
    names, fields = group_header(tools)
    print(f"{'text':>8} {'pairs':>7} | {names} | {'fastest peer':>12}")
    print(f"{'':>8} {'':>7} | {fields} | {'÷ -j 1':>12}")
    print("-" * (33 + len(fields)))
    for size_label, text_bytes in sizes:
        for n in pairs:
            row = results[(size_label, n)]
            base = row[tools[0].name].seconds
            cells = [group_cells(i, row[t.name], base, text_bytes) for i, t in enumerate(tools)]
            fastest = min(c.seconds for t, c in row.items() if c is not None and t not in (tools[0].name, tools[1].name))
            print(f"{size_label:>8} {n:>7} | " + " | ".join(cells) + f" | {fmt_ratio(fastest / base):>12}")
    print("MB = 10^6 bytes; MiB = 2^20 bytes. Medians of 3-10 runs (kawarin-cli 5-10), end to end (start, read the file, "
          "write a file).")
    chains = any(t.name == "GNU sed" for t in tools)
    print("Commands: kawarin-cli -q -j N -s LIST -r LIST FILE" + ("; LC_ALL=C sed -f SCRIPT FILE (s/…/…/g per pair); "
          "perl SCRIPT FILE (a while (<>) loop of s/\\Q…\\E/…/g); Python: chained bytes.replace on the whole file."
                                                                  if chains else "."))
    print("One pass: perl s/($re)/$h{$1}/g with the quoted keys longest first (a trie); Python re.sub with the same "
          "alternation and a dict; pyahocorasick iter_long (Debian python3-ahocorasick). — = one pass does not give "
          "the rule's result on those pairs.")
    print("ratio = peer time / kawarin-cli -j 1 time. × -j 1 = speed-up of the default thread count.")
    print(f"~ = over the cap of {cap:g} s a run: timed on a prefix of the text (whole lines), extrapolated "
          "linearly (start-up time + per-byte time × size).")
    print("The I/O floor: " + "; ".join(f"{label}: cat TEXT > OUT {fmt_time(floors[label]['cat'])}, "
                                         f"dd bs=1M {fmt_time(floors[label]['dd'])}" for label, _ in sizes)
          + " (cat copies in the kernel; dd reads and writes the bytes, as every tool here must).")
    print(f"{os.cpu_count()} cores; load average {load[0]:.1f} at start, {load[1]:.1f} at end.")


def goal_lines(tools, results, sizes, pairs, floors, glossary):
    """The speed goals, read off the largest text: (what, measured, goal, bound, at least)."""
    label, text_bytes = sizes[-1]
    one, default = tools[0].name, tools[1].name
    peers = [t.name for t in tools[2:]]

    def seconds(n, tool):
        return results[(label, n)][tool].seconds

    def fastest_peer(n):
        return min(seconds(n, p) for p in peers if results[(label, n)][p] is not None)

    lines = []
    if 1 in pairs:
        lines.append(("1 pair, -j 1 / cat TEXT > OUT", seconds(1, one) / floors[label]["cat"], "<= 1.15", 1.15, False))
        lines.append(("1 pair, -j 1 / dd bs=1M", seconds(1, one) / floors[label]["dd"], "<= 1.15", 1.15, False))
    if glossary == "separate":
        for n in pairs:
            if n >= 100:
                lines.append((f"{n:,} pairs, fastest peer / -j 1", fastest_peer(n) / seconds(n, one), ">= 10", 10,
                              True))
        return label, lines
    if 1 in pairs:
        lines.append(("1 pair, -j 1 MB/s", text_bytes / seconds(1, one) / 1e6, ">= 1,500", 1500, True))
        lines.append(("1 pair, fastest peer / -j 1", fastest_peer(1) / seconds(1, one), ">= 5", 5, True))
        lines.append((f"1 pair, fastest peer / {default}", fastest_peer(1) / seconds(1, default), ">= 5", 5, True))
    if 10000 in pairs:
        lines.append(("10,000 pairs, -j 1 MB/s", text_bytes / seconds(10000, one) / 1e6, ">= 300", 300, True))
        lines.append(("10,000 pairs, fastest peer / -j 1", fastest_peer(10000) / seconds(10000, one), ">= 1,000",
                      1000, True))
        if 100 in pairs:
            for tool in (one, default):
                lines.append((f"10,000 / 100 pairs, time with {tool}", seconds(10000, tool) / seconds(100, tool),
                              "<= 2", 2, False))
    many = [n for n in pairs if n >= 100]
    if many and os.cpu_count() == 2:
        worst = min(many, key=lambda n: seconds(n, one) / seconds(n, default))
        lines.append((f"-j 2 speed-up, least ({worst:,} pairs)", seconds(worst, one) / seconds(worst, default),
                      ">= 1.7", 1.7, True))
    return label, lines


def print_goals(tools, results, sizes, pairs, floors, glossary):
    if sizes[-1][1] < 100 * MiB:
        print("\nThe goals are for a 100 MiB text: run without QUICK to check them.")
        return
    label, lines = goal_lines(tools, results, sizes, pairs, floors, glossary)
    if not lines:
        return
    print(f"\nGoals, on the {label} text:")
    for what, value, goal, bound, at_least in lines:
        met = value >= bound if at_least else value <= bound
        print(f"  {what:<48} {fmt_ratio(value):>8}   goal {goal:<9} {'met' if met else 'MISSED'}")


# ---- main -----------------------------------------------------------------------------------

def progress(message):
    if sys.stderr.isatty():
        sys.stderr.write(f"\r\033[K{message}")
        sys.stderr.flush()


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cli", type=Path, required=True, help="the kawarin-cli to measure")
    p.add_argument("--data", type=Path, required=True, help="folder written by kawarin-corpus")
    p.add_argument("--work", type=Path, required=True, help="folder for results and slices")
    p.add_argument("--sizes", default="10,100", help="text sizes in MiB, comma-separated")
    p.add_argument("--pairs", default="1,100,1000,10000")
    p.add_argument("--cap", type=float, default=3.0, help="longest run of a peer, in seconds")
    p.add_argument("--glossary", choices=("words", "separate"), default="words",
                   help="words: the glossary of frequent words, whose pairs interact; separate: search texts "
                        "that never overlap in the text, where one pass gives the rule's result")
    a = p.parse_args()
    a.sizes = [float(s) for s in a.sizes.split(",")]
    a.pairs = [int(n) for n in a.pairs.split(",")]
    return a


def run_all(args):
    args.work.mkdir(parents=True, exist_ok=True)
    tools = make_tools(args, args.work)
    timer = Timer(Checker(tools[0], args.work), args.work, args.cap)
    text = args.data / "text.txt"
    sizes, results, floors = [], {}, {}
    for mib in args.sizes:
        label = f"{mib:g} MiB"
        inp, text_bytes = prefix_file(text, int(mib * MiB), args.work)
        sizes.append((label, text_bytes))
        floors[label] = timer.floor(inp)
        for n in args.pairs:
            row = results.setdefault((label, n), {})
            for t in tools:
                progress(f"{label}, {n} pairs: {t.name}")
                try:
                    row[t.name] = timer.measure(t, n, inp)
                except Failure:
                    if not t.one_pass:
                        raise
                    row[t.name] = None  # one pass does not give the rule's result on these pairs
    progress("")
    return tools, sizes, results, floors


def main():
    args = parse_args()
    load = [os.getloadavg()[0]]
    try:
        tools, sizes, results, floors = run_all(args)
    except Failure as e:
        progress("")
        print(f"side_by_side: {e}", file=sys.stderr)
        return 1
    load.append(os.getloadavg()[0])
    for out in args.work.glob("*.out"):
        out.unlink()          # results are large and all equal by now
    print_table(tools, results, sizes, args.pairs, args.cap, load, floors)
    print_goals(tools, results, sizes, args.pairs, floors, args.glossary)
    with open(args.work / "results.json", "w") as f:
        json.dump({f"{s} {n}": {t: vars(c) if c else None for t, c in row.items()} for (s, n), row in results.items()},
                  f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
