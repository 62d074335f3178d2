#!/bin/sh
# nimbrel-cli.exe under Wine lists editions, languages and links from the site simulator, which
# runs here on Linux (the Windows program reaches it on 127.0.0.1 and names the CA file by its
# Windows path). download_wine.sh downloads.
#
#     listing_wine.sh WINE NIMBREL_CLI_EXE SOURCE_DIR
set -eu
wine=$1 cli=$2 source=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-cli-wine.XXXXXX")
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# A stopped test (ctest's time-out, Ctrl-C) leaves no server behind either.
trap 'exit 1' INT TERM

"$source/tests/support/make-certs.sh" "$work/certs"
python3 "$source/tests/sim/site_sim.py" --port 0 --cert "$work/certs/server.pem" \
    --key "$work/certs/server.key" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^site_sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "site simulator did not start: $(cat "$work/sim.err")" >&2; exit 1; }

NIMBREL_SITE_HOST=localhost:$port NIMBREL_TAG_HOST=127.0.0.1:$port NIMBREL_CHECK_HOST=127.0.0.1:$port
NIMBREL_CA_FILE=$(winepath -w "$work/certs/ca.pem")
no_proxy=localhost,127.0.0.1 NO_PROXY=localhost,127.0.0.1
export NIMBREL_SITE_HOST NIMBREL_TAG_HOST NIMBREL_CHECK_HOST NIMBREL_CA_FILE no_proxy NO_PROXY

failures=0
# expect NAME STATUS EXPECTED_STDOUT_FILE ARGS...: the tool's exit status and its whole stdout.
expect() {
    name=$1 status=$2 expected=$3
    shift 3
    got=0
    "$wine" "$cli" "$@" >"$work/out" 2>"$work/err" || got=$?
    tr -d '\r' <"$work/out" >"$work/out.unix"
    if [ "$got" -ne "$status" ] || ! cmp -s "$work/out.unix" "$expected"; then
        echo "FAIL $name: status $got (want $status); stdout:" >&2
        cat "$work/out.unix" >&2
        echo "stderr:" >&2
        cat "$work/err" >&2
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

tab=$(printf '\t')
printf '3113%sWindows 11 (multi-edition ISO for x64 devices)\n3131%sWindows 11 Home China\n' "$tab" "$tab" \
    >"$work/editions"
expect "editions" 0 "$work/editions" editions --windows 11

# The same listings from the Linux side's view of the simulator: every language of the edition,
# English preferred in the site locale en-us.
"$wine" "$cli" languages --windows 11 --edition 3113 >"$work/languages.raw"
tr -d '\r' <"$work/languages.raw" >"$work/languages"
# The site's display texts arrive as UTF-8 through a pipe, whatever the console's code page.
if ! grep -q "^311309${tab}English${tab}English (United States)${tab}\*\$" "$work/languages" ||
    ! grep -q "${tab}French${tab}Français${tab}" "$work/languages" || ! grep -q "${tab}日本語${tab}" "$work/languages" ||
    [ "$(wc -l <"$work/languages")" -lt 30 ]; then
    echo "FAIL languages:" >&2
    cat "$work/languages" >&2
    failures=$((failures + 1))
else
    echo "ok languages ($(wc -l <"$work/languages") rows)"
fi

"$wine" "$cli" links --windows 11 --edition 3113 --language English >"$work/links.raw"
tr -d '\r' <"$work/links.raw" >"$work/links"
if ! grep -Eq "^64${tab}https://localhost:$port/iso/Win11_English_x64\.iso\?[^$tab]+${tab}[0-9a-f]{64}\$" "$work/links" ||
    [ "$(wc -l <"$work/links")" -ne 1 ]; then
    echo "FAIL links:" >&2
    cat "$work/links" >&2
    failures=$((failures + 1))
else
    echo "ok links"
fi

: >"$work/empty"
expect "usage error" 2 "$work/empty" editions --windows 7

exit $failures
