#!/usr/bin/env bash
# Proves the Windows x64 dependency prefix together with cmake/mingw-w64-x86_64.cmake: cross-builds
# the probe program (probe/), which links FOX, libcurl with OpenSSL, htmlcxx and libintl, checks
# that it imports only Windows' own DLLs, and runs it under Wine in a fresh, throw-away prefix.
#
#     NIMBREL_WIN64_DEPS=<prefix>  use this prefix instead of asking build-deps.sh for it
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
deps=${NIMBREL_WIN64_DEPS:-$("$here/build-deps.sh" | tail -n 1)}

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-win64-probe.XXXXXX")
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

started=$SECONDS
cmake -S "$here/probe" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DNIMBREL_WIN64_DEPS="$deps" >"$work/cmake.log" ||
    { cat "$work/cmake.log" >&2; exit 1; }
nice -n 19 cmake --build "$work/build" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
exe="$work/build/probe.exe"
echo "probe: built in $((SECONDS - started)) s ($(stat -c %s "$exe") bytes)"

# Windows' own DLLs are those Wine provides as its built-in ones; anything else (libstdc++, libgcc,
# winpthread, zlib1, libcurl, libcrypto...) would have to ship with the program.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
foreign=0
for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }' | sort -fu); do
    if [[ -n "$(find "$wine_dlls" -maxdepth 1 -iname "$dll" -print -quit)" ]]; then
        echo "probe: imports $dll"
    else
        echo "probe: imports $dll, which is not one of Windows' own DLLs" >&2
        foreign=1
    fi
done

started=$SECONDS
wine wineboot -i >/dev/null 2>&1
echo "probe: fresh Wine prefix in $((SECONDS - started)) s"
started=$SECONDS
status=0
wine "$exe" >"$work/out.txt" 2>&1 || status=$?
tr -d '\r' <"$work/out.txt"
echo "probe: ran under Wine in $((SECONDS - started)) s, exit status $status"
((status == 0 && foreign == 0))
