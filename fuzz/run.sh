#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for FUZZ_SECONDS, one after another (they share the machine's cores).
# Usage: fuzz/run.sh [TARGET...]   (default: every target). Any finding fails the run; the
# input that shows it is saved in $FUZZ_DIR/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(engine_fuzz list_encoding_fuzz cli_round_trip_fuzz)

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DKAWARIN_BUILD_FUZZ=ON -DKAWARIN_BUILD_APP=OFF \
  -DKAWARIN_BUILD_TESTS=OFF -DKAWARIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$FUZZ_DIR" -j "${JOBS:-2}" --target "${targets[@]}"

mkdir -p "$FUZZ_DIR/findings"
for target in "${targets[@]}"; do
  # The committed seeds stay as they are; what the fuzzer learns grows in the build folder.
  corpus="$FUZZ_DIR/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${FUZZ_SECONDS}s" >&2
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$FUZZ_DIR/bin/$target" -max_total_time="$FUZZ_SECONDS" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    $([ "$target" = cli_round_trip_fuzz ] && echo -close_fd_mask=2) -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/findings/$target-" \
    "$corpus" "fuzz/corpus/$target"
done
