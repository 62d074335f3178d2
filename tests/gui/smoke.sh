#!/usr/bin/env bash
# Smoke test of the real program: starts `nimbrel` against the site simulator on a display with a
# window manager, picks Windows 11 with the mouse as a user does, copies the link the window shows,
# reads it back from the clipboard, and closes the window, which must end the program with 0.
#
#   smoke.sh NIMBREL_BINARY SOURCE_DIR      (run on a display: tests/gui/with-xvfb.sh)
set -euo pipefail
nimbrel="$1"
source_dir="$2"
work="$(mktemp -d)"
sim_pid="" app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "smoke: $*" >&2
    import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "${TMPDIR:-/tmp}/nimbrel-smoke-failure.png"
    exit 1
}

bash "$source_dir/tests/support/make-certs.sh" "$work" >/dev/null 2>&1
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$source_dir/tests/sim/site_sim.py" --port "$port" --cert "$work/server.pem" --key "$work/server.key" \
    >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

export NIMBREL_SITE_HOST="localhost:$port" NIMBREL_TAG_HOST="127.0.0.1:$port" NIMBREL_CHECK_HOST="127.0.0.1:$port"
export NIMBREL_SITE_API=connector NIMBREL_CA_FILE="$work/ca.pem"
export LC_ALL=C HOME="$work" XDG_STATE_HOME="$work/state" no_proxy="*"
"$nimbrel" >"$work/nimbrel.log" 2>&1 &
app_pid=$!

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Nimbrel$' | head -1) || fail "no window"
sleep 1
# The version chooser (window coordinates), then "Windows 11", the third item of its list. The
# list takes a click only after the pointer has moved over the item.
xdotool mousemove --window "$window" 250 95
sleep 0.3
xdotool click 1
sleep 0.8
xdotool mousemove --window "$window" 250 166
sleep 0.3
xdotool mousemove --window "$window" 252 168
sleep 0.3
xdotool click 1

# The three loads run one after another; then the copy button (right of the link field).
link=""
for _ in $(seq 120); do
    sleep 0.5
    xdotool mousemove --window "$window" 479 191 click 1
    sleep 0.2
    link=$(timeout 5 xclip -selection clipboard -o 2>/dev/null || true)
    [[ "$link" == https://* ]] && break
done
[[ "$link" =~ ^https://localhost:$port/iso/Win11_[A-Za-z]+_x64\.iso\? ]] || fail "clipboard holds '$link'"
echo "smoke: copied $link"

# Closing the window (no download runs) ends the program at once, with 0.
wmctrl -c Nimbrel
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "still running after the close"
set +e
wait "$app_pid"
status=$?
set -e
app_pid=""
[[ $status -eq 0 ]] || fail "exit status $status"
echo "smoke: passed"
