#!/usr/bin/env python3
"""kawarin-cli -R -i over a tree of many small files, side by side with
`find TREE -type f -exec sed -i -f SCRIPT {} +`, on copies of one tree (outputs compared).

usage: folder_bench.py --cli KAWARIN_CLI --data BENCH_DATA --work DIR [--files N] [--megabytes M]
       [--pairs P] [--cap SECONDS]
The files are cut from BENCH_DATA/text.txt on line boundaries; the pairs are the bench's
glossary of P pairs. sed is timed on a first part of the tree when the whole would take longer
than the cap, and extrapolated by bytes (marked ~).
"""
import argparse, os, shutil, subprocess, sys, time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from side_by_side import read_entries, write_sed_script  # noqa: E402


def make_tree(text_path, tree, files, size):
    shutil.rmtree(tree, ignore_errors=True)
    text = Path(text_path).read_bytes()
    at = 0
    for i in range(files):
        folder = tree / f"{i // 100:03d}"
        folder.mkdir(parents=True, exist_ok=True)
        end = text.find(b"\n", at + size)
        end = len(text) if end < 0 else end + 1
        if end - at < size // 2:
            at, end = 0, text.find(b"\n", size) + 1
        (folder / f"{i:05d}.txt").write_bytes(text[at:end])
        at = end


def tree_bytes(tree):
    return sum(p.stat().st_size for p in tree.rglob("*") if p.is_file())


def timed(argv, env=None):
    start = time.monotonic()
    subprocess.run(argv, check=True, env={**os.environ, **(env or {})}, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def same_trees(a, b, limit=None):
    files = sorted(p.relative_to(a) for p in a.rglob("*") if p.is_file())
    for name in files[:limit]:
        if (a / name).read_bytes() != (b / name).read_bytes():
            return str(name)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True, type=Path)
    ap.add_argument("--data", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--megabytes", type=int, default=1024)
    ap.add_argument("--pairs", type=int, default=1000)
    ap.add_argument("--cap", type=float, default=60)
    args = ap.parse_args()
    search, replace = args.data / f"search-{args.pairs}.txt", args.data / f"replace-{args.pairs}.txt"
    script = args.work / f"pairs-{args.pairs}.sed"
    args.work.mkdir(parents=True, exist_ok=True)
    write_sed_script(script, list(zip(read_entries(search), read_entries(replace))))
    source = args.work / "tree"
    make_tree(args.data / "text.txt", source, args.files, (args.megabytes << 20) // args.files)
    total = tree_bytes(source)
    print(f"{args.files} files, {total / 1e6:.0f} MB, {args.pairs} pairs ({os.cpu_count()} cores)")

    results = {}
    trees = {}
    for jobs in (1, 2):
        tree = args.work / f"kawarin-j{jobs}"
        shutil.rmtree(tree, ignore_errors=True)
        shutil.copytree(source, tree)
        results[f"kawarin-cli -R -i -j {jobs}"] = (timed([str(args.cli), "-q", "-j", str(jobs), "-s", str(search),
                                                         "-r", str(replace), "-R", "-i", str(tree)]), "")
        trees[jobs] = tree
    assert same_trees(trees[1], trees[2]) is None, "-j 1 and -j 2 differ"

    # sed on the first folders until the cap, then extrapolated by bytes.
    sed_tree = args.work / "sed"
    shutil.rmtree(sed_tree, ignore_errors=True)
    shutil.copytree(source, sed_tree)
    folders = sorted(p for p in sed_tree.iterdir() if p.is_dir())
    spent, done_bytes, done_folders = 0.0, 0, 0
    for folder in folders:
        size = tree_bytes(folder)
        spent += timed(["find", str(folder), "-type", "f", "-exec", "sed", "-i", "-f", str(script), "{}", "+"],
                       {"LC_ALL": "C"})
        done_bytes += size
        done_folders += 1
        if spent > args.cap:
            break
    whole = done_folders == len(folders)
    results["find -exec sed -i -f"] = (spent * total / done_bytes, "" if whole else "~")
    for folder in folders[:done_folders]:
        other = trees[1] / folder.name
        difference = same_trees(folder, other)
        assert difference is None, f"sed and kawarin-cli differ in {folder.name}/{difference}"

    base = results["kawarin-cli -R -i -j 1"][0]
    print(f"{'command':<28}{'time':>12}{'÷ -j 1':>10}")
    for name, (seconds, mark) in results.items():
        print(f"{name:<28}{mark + f'{seconds:.2f} s':>12}{seconds / base:>9.1f}×")
    print(f"(outputs identical on the {done_folders} folders sed worked; load {os.getloadavg()[0]:.1f})")
    for tree in list(trees.values()) + [sed_tree]:
        shutil.rmtree(tree, ignore_errors=True)


if __name__ == "__main__":
    main()
