#!/usr/bin/env bash
# make bench: kawarin-cli side by side with sed, perl and Python on a generated text, then the
# window and engine benchmarks. QUICK=1 works a 10 MiB text only (default: 10 and 100 MiB), and
# a one-line text of 128 MiB for the --diff memory rows (default: 1 GiB);
# BENCH_CAP=SECONDS sets the longest run of a peer before it is timed on a prefix (default 3);
# BENCH_PAIRS and BENCH_SEPARATE_PAIRS the pair counts of the two side-by-side tables.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bench=$build/bench
data=$bench/data
pairs=${BENCH_PAIRS:-1,100,1000,10000}
separate_pairs=${BENCH_SEPARATE_PAIRS:-1,100,1000,10000,100000}
if [ "${QUICK:-0}" != 0 ]; then sizes=10; else sizes=10,100; fi
largest=${sizes##*,}

# The text and glossaries are regenerated when the generator changed or the text is too small.
need=$((largest << 20))
every_pairs=$(echo "$pairs,$separate_pairs" | tr , '\n' | sort -nu | paste -sd,)
lists_missing() {
  local n
  for n in ${every_pairs//,/ }; do
    [ -f "$data/search-$n.txt" ] && [ -f "$data/search-separate-$n.txt" ] || return 0
  done
  return 1
}
if [ ! -f "$data/text.txt" ] || [ "$bench/kawarin-corpus" -nt "$data/text.txt" ] \
   || [ "$(stat -c %s "$data/text.txt")" -lt "$need" ] || lists_missing; then
  echo "Generating a ${largest} MiB text and glossaries of $every_pairs pairs in $data" >&2
  "$bench/kawarin-corpus" --bytes "${largest}M" --pairs "$every_pairs" --out "$data"
fi

# Runs a benchmark with its chatter on standard error hidden, shown only when it fails.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" 2>"$log"; then
    cat "$log" >&2
    rm -f "$log"
    echo "bench: $1 failed" >&2
    exit 1
  fi
  rm -f "$log"
}

echo "== kawarin-cli side by side ($(nproc) cores)"
python3 "$root/bench/side_by_side.py" --cli "$build/bin/kawarin-cli" --data "$data" --work "$bench/work" \
  --sizes "$sizes" --pairs "$pairs" --cap "${BENCH_CAP:-3}"

echo
echo "== kawarin-cli side by side, on a glossary whose search texts never overlap in the text"
echo "   (one pass gives the rule's result: the alternation and the automaton are fair peers)"
python3 "$root/bench/side_by_side.py" --cli "$build/bin/kawarin-cli" --data "$data" --work "$bench/work-separate" \
  --sizes "$sizes" --pairs "$separate_pairs" --cap "${BENCH_CAP:-3}" --glossary separate

echo
echo "== kawarin-cli beside a perl loop on lists whose search texts nest in one another"
python3 "$root/bench/chain_bench.py" --cli "$build/bin/kawarin-cli"

echo
echo "== kawarin-cli -R -i over a folder of small files"
if [ "${QUICK:-0}" != 0 ]; then tree="--files 1000 --megabytes 100"; else tree="--files 10000 --megabytes 1024"; fi
# shellcheck disable=SC2086
python3 "$root/bench/folder_bench.py" --cli "$build/bin/kawarin-cli" --data "$data" --work "$bench/folder" $tree \
  --cap "${BENCH_CAP:-60}"

echo
echo "== kawarin-cli --diff: peak memory against the longest line and the number of changed lines"
if [ "${QUICK:-0}" != 0 ]; then line_mib=128; else line_mib=1024; fi
python3 "$root/bench/diff_memory.py" --cli "$build/bin/kawarin-cli" --work "$bench/diff" --line-mib "$line_mib"

if [ -x "$build/bin/kawarin_window_bench" ]; then
  echo
  echo "== window"
  QT_QPA_PLATFORM=offscreen quietly "$build/bin/kawarin_window_bench"
  echo
  echo "== window on a visible X display (Xvfb, openbox, the clipboard read by xclip)"
  quietly "$root/bench/window/visible.sh" "$build/bin/kawarin_window_bench"
fi

echo
echo "== engine (Google Benchmark)"
quietly "$bench/engine_bench" --benchmark_filter='^Engine/'

echo
echo "== list checker (--check) against searching every replacement for every search text"
quietly "$bench/list_check_bench"
