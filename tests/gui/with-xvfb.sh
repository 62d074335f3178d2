#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb (its number chosen by the server itself, so
# parallel tests never race for one), stopped when the command ends. A display that is already set
# is used as it is when NIMBREL_KEEP_DISPLAY=1.
set -euo pipefail
# Under the leak checker, leaks of the toolkit and the X and font libraries are not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if [[ "${NIMBREL_KEEP_DISPLAY:-}" == 1 && -n "${DISPLAY:-}" ]]; then
    exec "$@"
fi
fifo_dir="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb=$!
read -r number <"$fifo_dir/display"
export DISPLAY=":$number"
unset XAUTHORITY
if [[ -n "${NIMBREL_WINDOW_MANAGER:-}" ]]; then
    "$NIMBREL_WINDOW_MANAGER" >/dev/null 2>&1 &
    sleep 0.5
fi
set +e
"$@"
status=$?
exit $status
