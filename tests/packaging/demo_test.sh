#!/usr/bin/env bash
# make demo, run as a user would: the servers answer the whole road, the image arrives intact, and
# the servers are gone afterwards, whichever way the run ends.
#   demo_test.sh SOURCE_DIR BUILD_DIR cli      the command-line tool downloads through the demo
#   demo_test.sh SOURCE_DIR BUILD_DIR window   the window opens; closing it, or Ctrl-C, stops the servers
set -euo pipefail
source_dir=$1
export BUILD_DIR=$2
mode=$3
export NIMBREL_DEMO_ISO_MIB=3 NIMBREL_DEMO_RATE=0
demo="$source_dir/scripts/demo.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

stage=""
fail() {
    echo "FAIL: $*" >&2
    [[ -f "$work/demo.err" ]] && sed 's/^/  demo: /' "$work/demo.err" >&2
    exit 1
}

# The servers the demo announced (their pids) and its temporary directory must be gone.
expect_servers_stopped() {
    local pids pid
    pids="$(sed -n 's/.*(pid \([0-9]*\)).*/\1/p' "$work/demo.err")"
    [[ $(wc -w <<<"$pids") -eq 2 ]] || fail "the demo did not name both servers"
    for pid in $pids; do
        if kill -0 "$pid" 2>/dev/null; then fail "server $pid still runs after the demo ended"; fi
    done
    if compgen -G "$work/tmp/nimbrel-demo.*" >/dev/null; then fail "the demo left its directory behind"; fi
}

mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"

run_cli() {
    "$demo" --cli editions --windows 11 >"$work/editions.txt" 2>"$work/demo.err" || fail "editions failed"
    grep -q $'^3113\tWindows 11' "$work/editions.txt" || fail "no Windows 11 edition listed: $(cat "$work/editions.txt")"
    expect_servers_stopped

    "$demo" --cli download --windows 11 --output "$work/win11.iso" >/dev/null 2>"$work/demo.err" ||
        fail "the download failed"
    local want got
    want="$(sed -n 's/^demo: image sha256 \([0-9a-f]*\)$/\1/p' "$work/demo.err")"
    got="$(sha256sum "$work/win11.iso" | cut -d' ' -f1)"
    [[ -n "$want" && "$want" == "$got" ]] || fail "downloaded image differs: want '$want', got '$got'"
    expect_servers_stopped

    # The tool's failure is the demo's exit status, and the servers still stop.
    local status=0
    "$demo" --cli editions --windows 7 >/dev/null 2>"$work/demo.err" || status=$?
    [[ $status -eq 2 ]] || fail "a usage error gave status $status, not 2"
    expect_servers_stopped
}

# Starts the demo in a process group of its own, as a terminal runs a command in the foreground,
# and waits for its window. A job started with & from a script ignores SIGINT, and so would every
# program it starts: the launcher gives the demo the default disposition a terminal's command has.
start_window() {
    python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$demo" >/dev/null 2>"$work/demo.err" &
    demo_pid=$!
    window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Nimbrel$' | head -1)" ||
        fail "no window appeared"
    [[ -n "$window" ]] || fail "no window appeared"
}

# Until the demo has ended (a zombie counts as ended: it is reaped right after).
wait_demo() {
    local waited=0
    while [[ "$(ps -o stat= -p "$demo_pid" 2>/dev/null)" == [^Z]* ]]; do
        ((waited++ < 300)) || fail "the demo did not end $stage"
        sleep 0.1
    done
    wait "$demo_pid" 2>/dev/null || true
}

run_window() {
    # Closing the window ends the demo.
    start_window
    wmctrl -c Nimbrel || fail "wmctrl could not close the window"
    stage="after the window closed"
    wait_demo
    expect_servers_stopped

    # Ctrl-C in the terminal reaches the whole group: window and servers end.
    start_window
    kill -INT -- "-$demo_pid"
    stage="after Ctrl-C"
    wait_demo
    expect_servers_stopped
    if xdotool search --name '^Nimbrel$' >/dev/null 2>&1; then fail "the window outlived Ctrl-C"; fi
}

case "$mode" in
    cli) run_cli ;;
    window) run_window ;;
    *) fail "unknown mode $mode" ;;
esac
echo "demo $mode: passed"
