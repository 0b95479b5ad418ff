#!/usr/bin/env bash
# Fuzzes the JSON models for a fixed time with libFuzzer, ASan and UBSan.
# $1 is the main build folder; the clang build lives in its fuzz/ subfolder.
# Fails on any crash, hang or sanitizer report; skips when clang is absent.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:?usage: 20-fuzz.sh BUILD_DIR}/fuzz"
seconds="${KORVANE_FUZZ_SECONDS:-20}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: skipped, clang++ is not installed"
  exit 0
fi

cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# Work on a copy of the seeds so that the committed corpus never grows.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$top"/fuzz/corpus/* "$work/"
mkdir -p "$build/artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/models_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$work" 2>"$build/fuzz.log" || {
  tail -n 60 "$build/fuzz.log"
  echo "fuzz: FAILED, the failing input is in $build/artifacts/"
  exit 1
}
grep -E "^(stat::number_of_executed_units|Done)" "$build/fuzz.log" || true
echo "fuzz: passed ${seconds}s without a crash or sanitizer report"
