#!/usr/bin/env bash
# The Windows x64 build in one step: installs what is missing (install-deps.sh), builds the
# dependency prefix or takes it from ~/.cache/nimbrel (build-deps.sh), then configures and builds
# the build tree with warnings as errors:
#
#     scripts/windows/build.sh [BUILD_DIR]     (default build-windows)
#
#     JOBS=N   parallel compile jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build-windows}
jobs=${JOBS:-$(nproc)}

scripts/windows/install-deps.sh
# The prefix is the last line build-deps.sh prints; its progress goes to stderr.
deps=$(JOBS=$jobs scripts/windows/build-deps.sh | tail -n 1)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DNIMBREL_WERROR=ON \
    -DNIMBREL_WIN64_DEPS="$deps" >/dev/null
cmake --build "$build" -j "$jobs"
