#!/bin/sh
# The Windows crash dump read by lldb on this machine: the crash program, run under Wine in a
# directory of its own, faults on a thread; lldb must name the crashing function with its source
# line (which needs the program's DWARF 4) from Crash.dmp.
#
#     lldb_win32_check.sh WINE CRASH_PROGRAM_EXE
set -eu
wine=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/crash_program.exe"
"$wine" "$work/crash_program.exe" segv-thread >/dev/null 2>&1 || true
if [ ! -s "$work/Crash.dmp" ]; then
    echo "no Crash.dmp beside the program"
    exit 1
fi
backtrace=$(lldb -b -c "$work/Crash.dmp" -o bt "$work/crash_program.exe" 2>&1 | grep -E 'thread #|frame #' || true)
echo "$backtrace"
echo "$backtrace" | grep -qE 'stop reason = Exception 0xc0000005' || { echo "not the access violation"; exit 1; }
echo "$backtrace" | grep -qE 'frame #0: .*WriteThroughNull\(\) at CrashProgramWin32\.cpp:[0-9]+' ||
    { echo "lldb did not name the crashing function and its line"; exit 1; }
