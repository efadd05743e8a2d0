#!/usr/bin/env python3
"""kawarin-cli --diff: peak memory against the longest line and the number of changed lines.

Rows: one line of --line-mib MiB in which every "old " changes, and a 45 MB text of 5,000,000
lines of which none, one in a hundred, or all change. Each --diff peak (the largest resident size
of the process) stands beside the peak of --check on the same text, which reads the same whole
lines and writes nothing: what reading and working the text takes by itself. What the diff holds
beyond a bound waits in an unnamed temporary file in $TMPDIR, which is not memory of the process.
Before any figure is shown, the diff must be the one -i agrees with: patch(1) applied to the text
gives what -i gives.
"""
import argparse
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from side_by_side import digest

MIB = 1 << 20
LINES = 5_000_000
CONSTANT_MIB = 64  # the goal's constant: the program, its chunks in flight, a diff's bounded buffers


def write_long_line(path, size):
    unit = b"old " * (MIB // 4)
    with open(path, "wb") as f:
        for _ in range(size // len(unit)):
            f.write(unit)
        f.write(b"\n")


def write_lines(path, every):
    """LINES lines of 9 bytes; every `every`-th holds "old" (0: none does)."""
    block = 10_000
    lines = [b"old line\n" if every and i % every == 0 else b"odd line\n" for i in range(block)]
    chunk = b"".join(lines)
    with open(path, "wb") as f:
        for _ in range(LINES // block):
            f.write(chunk)


def peak_kib(argv, out, statuses=(0,)):
    """The peak resident size of one run, by GNU time: a child's own rusage can start from the
    forking Python's."""
    with open(out, "wb") as f, tempfile.NamedTemporaryFile("r") as peak:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *argv], stdin=subprocess.DEVNULL,
                              stdout=f, stderr=subprocess.PIPE)
        if done.returncode not in statuses:
            raise RuntimeError(f"{' '.join(argv)} failed: {done.stderr.decode(errors='replace').strip()}")
        return int(peak.read().split()[-1])


def check_patch(cli, lists, text, diff, work):
    """patch(1) makes of the text what -i makes of it (an empty diff: -i changes nothing)."""
    copy = work / "applied.txt"
    shutil.copyfile(text, copy)
    subprocess.run([cli, "-q", *lists, "-i", str(copy)], check=True)
    edited = digest(copy)
    if os.path.getsize(diff) == 0:
        applied = digest(text)
    else:
        subprocess.run(["patch", "-s", "-o", str(copy), str(text), str(diff)], check=True, stdout=subprocess.DEVNULL)
        applied = digest(copy)
    copy.unlink()
    if applied != edited:
        raise RuntimeError(f"{text.name}: the diff does not make what -i makes; no figures reported")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cli", type=Path, required=True)
    p.add_argument("--work", type=Path, required=True, help="a folder for the texts, kept for the next run")
    p.add_argument("--line-mib", type=int, default=1024, help="the size of the one-line text")
    args = p.parse_args()
    args.work.mkdir(parents=True, exist_ok=True)
    (args.work / "s").write_bytes(b"old\n")
    (args.work / "r").write_bytes(b"new\n")
    lists = ["-s", str(args.work / "s"), "-r", str(args.work / "r")]
    line = args.work / f"line-{args.line_mib}.txt"
    if not line.exists() or line.stat().st_size != args.line_mib * MIB + 1:
        write_long_line(line, args.line_mib * MIB)
    rows = [(f"one line of {args.line_mib} MiB, changed", line, args.line_mib * MIB + 1)]
    for every, what in ((0, "none"), (100, "one in 100"), (1, "all")):
        text = args.work / f"lines-{every}.txt"
        if not text.exists():
            write_lines(text, every)
        rows.append((f"{LINES:,} lines of 9 B, {what} changed", text, 9))

    print(f"{'text':<46} {'size':>9} {'longest':>9} | {'--diff peak':>11} {'--check':>9} | "
          f"{'÷ longest line':>14} {'÷ text':>7}")
    missed, line_peaks = [], []
    for name, text, longest in rows:
        diff = args.work / "out.diff"
        diff_kib = peak_kib([str(args.cli), "-q", *lists, "--diff", str(text)], diff)
        check_kib = peak_kib([str(args.cli), "-q", *lists, "--check", str(text)], os.devnull, (0, 3))
        check_patch(str(args.cli), lists, text, diff, args.work)
        diff.unlink()
        size = text.stat().st_size
        peak = diff_kib * 1024
        longest_text = f"{longest / MIB:.0f} MiB" if longest >= MIB else f"{longest} B"
        per_line = f"{peak / longest:.2f}" if longest >= MIB else "-"
        print(f"{name:<46} {size / MIB:>5.0f} MiB {longest_text:>9} | {peak / MIB:>7.0f} MiB {check_kib / 1024:>5.0f} MiB | "
              f"{per_line:>14} {peak / size:>7.2f}")
        if peak > 3 * longest + CONSTANT_MIB * MIB:
            missed.append(name)
        if text != line:
            line_peaks.append(peak)
    print("peak = largest resident size of the process; --check = the same on the same text without a diff "
          "(it reads the same whole lines).")
    print(f"Goals: --diff peak ≤ 3 × the longest line + {CONSTANT_MIB} MiB: "
          + ("met" if not missed else "MISSED on " + ", ".join(missed)))
    spread = (max(line_peaks) - min(line_peaks)) / MIB
    print(f"       the same peak whatever the number of changed lines (within 16 MiB): "
          + (f"met ({spread:.0f} MiB apart)" if spread <= 16 else f"MISSED ({spread:.0f} MiB apart)"))


if __name__ == "__main__":
    main()
