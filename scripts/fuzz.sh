#!/usr/bin/env bash
# Runs every fuzzer of BUILD_DIR for SECONDS each, on its seed corpus; fails on any finding.
# Paths are absolute: some targets change folder to a scratch one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-fuzz}")
seconds=${2:-60}
status=0
for fuzzer in "$build"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$PWD/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/ 2>/dev/null || true
  echo "-- $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "$corpus" > "$build/$name.log" 2>&1; then
    tail -n 60 "$build/$name.log"
    status=1
  fi
done
exit $status
