#!/usr/bin/env bash
# make bench: builds the benchmarks in a release build of their own and runs them.
# Pass-through options reach the download benchmark (e.g. --runs 5 --size-mib 1024).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target bench_download
echo "=== download: our engine, aria2c, axel and curl on nginx, over loopback and with a round trip ==="
build-bench/bin/bench_download "$@"
