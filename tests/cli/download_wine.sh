#!/bin/sh
# nimbrel-cli.exe under Wine downloads Windows 11 through either site API: the site simulator and
# an nginx that serves the image run here on Linux, the Windows program reaches both on 127.0.0.1.
# The image must arrive byte for byte and be checked against the SHA-256 the product page
# publishes; verify then checks the file on the disk, and a wrong --sha256 fails a download.
#
#     download_wine.sh WINE NIMBREL_CLI_EXE SOURCE_DIR
set -eu
wine=$1 cli=$2 source=$3
# Wine turns the Unix arguments into the Windows command line in the locale's encoding: UTF-8, so
# that a target with letters beyond ASCII reaches the tool's wide command line whole.
LC_ALL=C.UTF-8
export LC_ALL

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-download-wine.XXXXXX")
pids=
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# A stopped test (ctest's time-out, Ctrl-C) leaves no server behind either.
trap 'exit 1' INT TERM

# wait_for_line FILE PATTERN: waits until a server has written a line that matches to FILE.
wait_for_line() {
    for _ in $(seq 200); do
        [ -s "$1" ] && grep -q "$2" "$1" && return 0
        sleep 0.05
    done
    return 1
}

"$source/tests/support/make-certs.sh" "$work/certs" >/dev/null 2>&1
mkdir -p "$work/root" "$work/temp" "$work/out"
# An image of 37 MiB and some bytes: several segments, and a last one of odd length.
head -c $((37 * 1048576 + 4321)) /dev/urandom >"$work/root/Win11_English_x64.iso"
want=$(sha256sum "$work/root/Win11_English_x64.iso" | cut -d' ' -f1)

nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/nginx.err warn;
events { worker_connections 256; }
http {
    log_format sent '\$request_method \$uri \$status \$body_bytes_sent';
    access_log $work/access.log sent;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    server {
        listen 127.0.0.1:$nginx_port ssl;
        ssl_certificate $work/certs/server.pem;
        ssl_certificate_key $work/certs/server.key;
        root $work/root;
        location /slow/ { alias $work/root/; limit_rate 2m; }
    }
}
CONF
/usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/nginx.err" 2>>"$work/nginx.err" &
pids="$pids $!"

failures=0
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

# Both site APIs, one simulator each; the site and the images share one CA.
for api in connector contentinclude; do
    python3 "$source/tests/sim/site_sim.py" --port 0 --api "$api" --cert "$work/certs/server.pem" \
        --key "$work/certs/server.key" --iso-base "https://127.0.0.1:$nginx_port/" --image-dir "$work/root" \
        >"$work/sim-$api.out" 2>"$work/sim-$api.err" &
    pids="$pids $!"
    wait_for_line "$work/sim-$api.out" "listening on" || { fail "$api: the simulator did not start"; continue; }
    port=$(sed -n 's/^site_sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim-$api.out")

    NIMBREL_SITE_HOST=localhost:$port NIMBREL_TAG_HOST=127.0.0.1:$port NIMBREL_CHECK_HOST=127.0.0.1:$port
    NIMBREL_SITE_API=$api
    NIMBREL_CA_FILE=$(winepath -w "$work/certs/ca.pem")
    no_proxy=localhost,127.0.0.1 NO_PROXY=localhost,127.0.0.1
    export NIMBREL_SITE_HOST NIMBREL_TAG_HOST NIMBREL_CHECK_HOST NIMBREL_SITE_API NIMBREL_CA_FILE no_proxy NO_PROXY

    output=$work/out/Wïn11-$api-€.iso
    status=0
    "$wine" "$cli" download --windows 11 --output "$(winepath -w "$output")" >"$work/stdout" 2>"$work/stderr" ||
        status=$?
    if [ "$status" -ne 0 ] || [ ! -f "$output" ] || [ "$(sha256sum "$output" | cut -d' ' -f1)" != "$want" ]; then
        fail "$api: download (status $status)"
        cat "$work/stderr" >&2
    elif ! tr -d '\r' <"$work/stderr" | grep -q "^The file matches the SHA-256 $want\.\$"; then
        fail "$api: the download does not say it was checked"
        cat "$work/stderr" >&2
    else
        echo "ok $api: download, SHA-256 $want"
    fi
    [ -e "$output.nimbrel" ] && fail "$api: a control file is left beside a finished download"

    status=0
    "$wine" "$cli" verify "$(winepath -w "$output")" --windows 11 >"$work/stdout" 2>"$work/stderr" || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$api: verify (status $status)"
        cat "$work/stderr" >&2
    else
        echo "ok $api: verify"
    fi
done

# A digest the user gives wins over the published one: a wrong one fails the download.
wrong=$(printf '%064d' 0)
status=0
"$wine" "$cli" download --windows 11 --sha256 "$wrong" --output "$(winepath -w "$work/out/wrong.iso")" \
    >"$work/stdout" 2>"$work/stderr" || status=$?
if [ "$status" -ne 1 ] || ! tr -d '\r' <"$work/stderr" | grep -q "^Expected SHA-256: $wrong\$"; then
    fail "a wrong --sha256 (status $status)"
    cat "$work/stderr" >&2
else
    echo "ok a wrong --sha256 fails the download"
fi

# A download killed on its way (kill -9 of the Windows process) is continued with --continue: the
# second run asks only for what the first did not record, and the file comes out whole.
output=$work/out/continued.iso
"$wine" "$cli" fetch "https://127.0.0.1:$nginx_port/slow/Win11_English_x64.iso" --output "$(winepath -w "$output")" \
    >"$work/stdout" 2>"$work/stderr" &
cli_pid=$!
for _ in $(seq 300); do
    [ -s "$output.nimbrel" ] && break
    sleep 0.05
done
sleep 1
kill -9 "$cli_pid" 2>/dev/null || true
wait "$cli_pid" 2>/dev/null || true
if [ ! -s "$output.nimbrel" ]; then
    fail "continue: the first run left no record"
else
    before=$(wc -l <"$work/access.log")
    status=0
    "$wine" "$cli" fetch "https://127.0.0.1:$nginx_port/Win11_English_x64.iso" --output "$(winepath -w "$output")" \
        --continue --sha256 "$want" >"$work/stdout" 2>"$work/stderr" || status=$?
    asked=$(tail -n +$((before + 1)) "$work/access.log" |
        awk '$1 == "GET" && $2 == "/Win11_English_x64.iso" && $3 == 206 { sum += $4 } END { print sum + 0 }')
    size=$(wc -c <"$work/root/Win11_English_x64.iso")
    if [ "$status" -ne 0 ] || [ "$(sha256sum "$output" | cut -d' ' -f1)" != "$want" ]; then
        fail "continue (status $status)"
        cat "$work/stderr" >&2
    elif [ "$asked" -le 0 ] || [ "$asked" -ge "$size" ]; then
        fail "continue: the second run fetched $asked of $size bytes"
    else
        echo "ok continue: the second run fetched $asked of $size bytes"
    fi
fi

exit $failures
