#!/usr/bin/env bash
# The real nimbrel.exe under Wine, driven from Linux on the display that scripts/windows/run-tests.sh
# gives it, with openbox managing the windows (as a Windows desktop would: minimise, restore,
# close). One case per run:
#
#   smoke        against the site simulator (started here, on Linux): pick Windows 11 with the mouse,
#                press Copy, read the link back from the clipboard with xclip while the program runs,
#                then close the window: the program must end with 0.
#   download     the same road, then Download: the system's save dialog (GetSaveFileNameW) takes a
#                path to a file that exists, the window asks its own replace question once, and after
#                Yes the image from the simulator replaces the file and the success box shows.
#   second-copy  minimise the window, start a second copy: it must end with 0 without a window of its
#                own, and the first copy's window must be shown again (mapped, not hidden).
#   crash        make the running program crash (CRASH_INJECTOR starts a thread in it at DebugBreak):
#                Crash.dmp must lie beside the program, and lldb must read it as the program's
#                minidump with the breakpoint as the stop reason.
#
#   program_wine.sh CASE NIMBREL_EXE SOURCE_DIR [CRASH_INJECTOR_EXE]
#
# The program runs from a copy of its folder (with Log.dll and Nimbrel.ini) in a directory of its
# own, so that its dump and its files stay there. NIMBREL_SCREENSHOT=FILE keeps a picture of the
# window with its link (smoke).
set -euo pipefail
case_name="$1"
program="$2"
source_dir="$3"
injector="${4:-}"
wine="${NIMBREL_WINE:-wine}"

work="$(mktemp -d)"
sim_pid="" app_pid="" wm_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$case_name: $*" >&2
    tail -n 20 "$work/sim.log" >&2 2>/dev/null || true
    import -window root "${TMPDIR:-/tmp}/nimbrel-wine-$case_name-failure.png" 2>/dev/null || true
    exit 1
}

mkdir -p "$work/bin"
bin_dir="$(dirname "$program")"
cp "$program" "$bin_dir/Log.dll" "$bin_dir/Nimbrel.ini" "$work/bin/"
exe="$work/bin/$(basename "$program")"
if [[ "$case_name" == crash ]]; then
    # Wine's dbghelp faults on this program's DWARF while it writes the dump (the small crash
    # program's is fine): the program runs without it, as a shipped copy would; lldb reads the
    # dump with the built program, which has it.
    x86_64-w64-mingw32-objcopy --strip-debug "$exe"
fi

openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

export LC_ALL=C no_proxy="*"
if [[ "$case_name" == smoke || "$case_name" == download ]]; then
    bash "$source_dir/tests/support/make-certs.sh" "$work" >/dev/null 2>&1
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    python3 "$source_dir/tests/sim/site_sim.py" --port "$port" --cert "$work/server.pem" \
        --key "$work/server.key" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
    export NIMBREL_SITE_HOST="localhost:$port" NIMBREL_TAG_HOST="127.0.0.1:$port"
    export NIMBREL_CHECK_HOST="127.0.0.1:$port" NIMBREL_SITE_API=connector
    NIMBREL_CA_FILE="$(winepath -w "$work/ca.pem")"
    export NIMBREL_CA_FILE
fi

"$wine" "$exe" >/dev/null 2>&1 &
app_pid=$!
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Nimbrel$' | head -1) || fail "no window"
sleep 1

# Waits up to $1 tenths of a second for the program to end; its exit status in $status.
wait_for_exit() {
    for _ in $(seq "$1"); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && return 1
    set +e
    wait "$app_pid"
    status=$?
    set -e
    app_pid=""
}

map_state() {
    xwininfo -id "$1" | sed -n 's/^ *Map State: //p'
}

# Picks Windows 11 with the mouse and waits for its link; the link is on the clipboard then.
# On a loaded machine the chooser's list may open after the click meant for its item: the pick
# is made again when no link has come after a while.
pick_windows_11() {
    # The version chooser (window coordinates), then "Windows 11", the third item of its list.
    # The list takes a click only after the pointer has moved over the item.
    xdotool mousemove --window "$window" 250 95
    sleep 0.3
    xdotool click 1
    sleep 1.5
    xdotool mousemove --window "$window" 250 154
    sleep 0.3
    xdotool mousemove --window "$window" 252 156
    sleep 0.3
    xdotool click 1
}

walk_to_link() {
    link=""
    for _ in 1 2 3 4; do
        pick_windows_11
        # The three loads run one after another; then the copy button (right of the link field).
        for _ in $(seq 60); do
            sleep 0.5
            xdotool mousemove --window "$window" 479 191 click 1
            sleep 0.2
            link=$(timeout 5 xclip -selection clipboard -o 2>/dev/null || true)
            [[ "$link" == https://* ]] && break 2
        done
    done
    [[ "$link" =~ ^https://localhost:$port/iso/Win11_[A-Za-z]+_x64\.iso\? ]] || fail "clipboard holds '$link'"
}

# The boxes and dialogs open besides the main window, in the order given.
other_window() {
    local title="$1"
    for _ in $(seq 100); do
        for candidate in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
            [[ "$candidate" != "$window" ]] && echo "$candidate" && return 0
        done
        sleep 0.2
    done
    return 1
}

# Clicks into window $1 at $2 per cent of its width and $3 pixels above its foot.
click_in() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool mousemove --window "$1" $((WIDTH * $2 / 100)) $((HEIGHT - $3))
    sleep 0.3
    xdotool click 1
}

close_and_expect_zero() {
    wmctrl -c Nimbrel
    wait_for_exit 200 || fail "still running after the close"
    [[ $status -eq 0 ]] || fail "exit status $status"
}

case "$case_name" in
smoke)
    walk_to_link
    echo "smoke: copied $link"
    [[ -n "${NIMBREL_SCREENSHOT:-}" ]] && import -window root "$NIMBREL_SCREENSHOT"
    # Closing the window (no download runs) ends the program at once, with 0.
    close_and_expect_zero
    ;;
download)
    walk_to_link
    mkdir -p "$work/out"
    echo "an older file" >"$work/out/target.iso"
    xdotool mousemove --window "$window" 441 265 click 1
    dialog=$(other_window Save) || fail "no save dialog"
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool type --delay 20 "$(winepath -w "$work/out/target.iso")"
    xdotool key Return
    # The window's own question, while the file still holds what it held.
    question=$(other_window Nimbrel) || fail "no replace question"
    [[ "$(cat "$work/out/target.iso")" == "an older file" ]] || fail "the file changed before the answer"
    [[ -z "$(xdotool search --onlyvisible --name '^Save$' 2>/dev/null)" ]] || fail "the save dialog is still open"
    # Yes, the left one of the box's two buttons near its foot.
    click_in "$question" 27 20
    for _ in $(seq 300); do
        grep -q "^Nimbrel test image Win11_" "$work/out/target.iso" 2>/dev/null && break
        sleep 0.2
    done
    grep -q "^Nimbrel test image Win11_" "$work/out/target.iso" || fail "the image did not replace the file"
    result=$(other_window Nimbrel) || fail "no result box"
    [[ "$result" != "$question" ]] || fail "the question is still open"
    echo "download: the image replaced the file after one question"
    # OK, in the middle of the box's foot.
    click_in "$result" 50 20
    sleep 0.5
    close_and_expect_zero
    ;;
second-copy)
    xdotool windowminimize --sync "$window"
    # It stays minimised by itself: only the second copy may bring it back.
    sleep 1
    [[ "$(map_state "$window")" != IsViewable ]] || fail "the window did not stay minimised"
    set +e
    timeout 120 "$wine" "$exe" >/dev/null 2>&1
    second=$?
    set -e
    [[ $second -eq 0 ]] || fail "the second copy ended with $second"
    for _ in $(seq 50); do
        [[ "$(map_state "$window")" == IsViewable ]] && break
        sleep 0.1
    done
    [[ "$(map_state "$window")" == IsViewable ]] || fail "the first copy's window is still minimised"
    xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && fail "the window is still hidden"
    windows=$(xdotool search --onlyvisible --name '^Nimbrel$' | wc -l)
    [[ $windows -eq 1 ]] || fail "$windows windows named Nimbrel"
    echo "second-copy: the second copy ended with 0 and the first window is shown again"
    close_and_expect_zero
    ;;
crash)
    [[ -n "$injector" ]] || fail "no crash injector given"
    "$wine" "$injector" Nimbrel || fail "could not make the program crash"
    wait_for_exit 600 || fail "still running after the crash"
    [[ -s "$work/bin/Crash.dmp" ]] || fail "no Crash.dmp beside the program"
    # lldb waits on its terminal unless stdin is elsewhere, and needs its Python modules' path.
    report=$(PYTHONPATH=/usr/lib/llvm-14/lib/python3.11/dist-packages timeout 120 \
        lldb --batch -c "$work/bin/Crash.dmp" -o "thread list" -o "image list" "$program" </dev/null 2>&1 || true)
    echo "$report" | grep -E 'thread #|nimbrel'
    echo "$report" | grep -qE 'stop reason = Exception 0x80000003' || fail "lldb shows no breakpoint exception"
    echo "$report" | grep -qE "0x0*140000000 .*$(basename "$program")" || fail "lldb does not list the program"
    [[ $(echo "$report" | grep -cE '^\s*\*? *thread #') -ge 2 ]] || fail "the dump holds fewer than two threads"
    echo "crash: Crash.dmp, $(stat -c %s "$work/bin/Crash.dmp") bytes, read by lldb"
    ;;
*)
    fail "unknown case"
    ;;
esac
