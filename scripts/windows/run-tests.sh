#!/bin/sh
# Runs the Windows build's tests under Wine, in a fresh Wine prefix inside the build tree:
#
#     scripts/windows/run-tests.sh BUILD_DIR [ctest arguments...]
#
# The test programs run through the toolchain's emulator (wine), which ctest also uses to list
# each program's tests just before they run. The prefix is made anew on every run, so no state of
# an earlier run (registry values, mutexes' owners, files in the profile) reaches this one.
set -eu

if [ $# -lt 1 ] || [ ! -f "$1/CTestTestfile.cmake" ]; then
    echo "usage: $0 BUILD_DIR [ctest arguments...]  (a configured and built Windows build tree)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift

WINEPREFIX="$build/wine-prefix"
WINEDEBUG=-all
# No menu entries, no .NET or Gecko installers on a new prefix.
WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

# Windows need a desktop, which Wine draws on an X display: a virtual one when there is none.
# It comes first: the prefix's desktop process, started by wineboot, keeps the display it found.
xvfb_pid=
stop_display() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop_display EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    display_file="$build/wine-display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
    DISPLAY=":$(cat "$display_file")"
    export DISPLAY
    echo "run-tests: a virtual display $DISPLAY for the window tests"
fi

[ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
echo "run-tests: a new Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1
# A crash that escapes a program would start Wine's debugger, which waits for a console forever.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    >/dev/null 2>&1

status=0
(cd "$build" && ctest --output-on-failure "$@") || status=$?
wineserver -k 2>/dev/null || true
exit $status
