#!/usr/bin/env bash
# make bench: builds the benchmarks in a release build of their own and runs them.
# Pass-through options reach the download benchmark (e.g. --runs 5 --size-mib 1024).
set -euo pipefail
cd "$(dirname "$0")/.."

# --hold-free-pages: on a virtual machine that returns freed memory to its host at once (free page
# reporting), hold it back for a minute during the run, so that no client pays for the host's page
# faults on memory another one freed; the setting is restored at the end. Needs root.
args=()
hold=false
for arg in "$@"; do
    if [ "$arg" = --hold-free-pages ]; then hold=true; else args+=("$arg"); fi
done
setting=/sys/module/page_reporting/parameters/min_free_ms
if $hold && [ -w "$setting" ]; then
    saved=$(cat "$setting")
    trap 'echo "$saved" > "$setting"' EXIT
    echo 60000 > "$setting"
elif $hold; then
    echo "bench: $setting is not writable here; free pages are not held back" >&2
fi

scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" --target bench_download
echo "=== download: our engine, aria2c, axel and curl on nginx, over loopback and with a round trip ==="
build-bench/bin/bench_download ${args[@]+"${args[@]}"}
