#!/usr/bin/env bash
# Runs the window benchmark on a visible window: a private X server (Xvfb) at DPI (default 96)
# with openbox managing the window, xclip reading the clipboard as another program would.
# Usage: bench/window/visible.sh WINDOW_BENCH [RUNS]; DPI=192 for a high-density desktop,
# WRAP="perf record -g" to profile the benchmark.
set -euo pipefail

bench=$1
runs=${2:-3}
dpi=${DPI:-96}
for tool in Xvfb openbox xclip xrdb; do
  command -v "$tool" >/dev/null || { echo "visible.sh: $tool is missing (scripts/setup.sh --bench)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -dpi "$dpi" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(cat "$work/display")
[ -n "$display" ] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display
echo "Xft.dpi: $dpi" | xrdb -merge
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
QT_QPA_PLATFORM=xcb ${WRAP:-} "$bench" "$runs"
