#!/usr/bin/env bash
# The whole suite: a normal build with warnings as errors, then the suite once more under
# AddressSanitizer+UBSan, the download engine's tests under ThreadSanitizer, the Windows x64 build
# and its tests under Wine, and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
ctest_args=(--output-on-failure --timeout 900 -j "$jobs")

step() { printf '\n=== %s ===\n' "$*"; }

step "format"
# Every tracked source as clang-format writes it (make format fixes what this finds).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

step "build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
step "tests"
(cd build && ctest "${ctest_args[@]}" -LE fuzz)

step "build with AddressSanitizer+UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_SANITIZE=address -DNIMBREL_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
step "tests under AddressSanitizer+UBSan"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest "${ctest_args[@]}" -LE fuzz)

step "build with ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_SANITIZE=thread -DNIMBREL_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target tsan_targets
step "download engine tests under ThreadSanitizer"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest "${ctest_args[@]}" -L tsan)

step "Windows x64 build (mingw-w64)"
# Installs the cross toolchain, Wine and NSIS, and builds the dependency prefix on the first run
# (about 25 minutes; afterwards it comes from ~/.cache/nimbrel).
JOBS=$jobs scripts/windows/build.sh build-windows
step "Windows tests under Wine, and the zip and the installer"
scripts/windows/run-tests.sh build-windows --timeout 900 -j "$jobs"

step "build fuzzers"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_FUZZ=ON \
    -DNIMBREL_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_targets
step "fuzzing"
(cd build-fuzz && ctest --output-on-failure --timeout 300 -L fuzz)

step "all passed"
