#!/usr/bin/env bash
# Start to first list, end to end: builds the release program and the benchmark, then runs
# `zal` offscreen (ZAL_FIRST_LIST_PNG) on generated installations of 10,000 and 300,000 assets
# beside SQLite reading the same records in name order, and prints the figures and their ratios.
# Arguments go to the benchmark (for instance --benchmark_filter=FirstList/300000).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target zal bench_first_list_bench
exec build/release/bench/first_list_bench "$@"
