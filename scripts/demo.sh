#!/usr/bin/env bash
# The whole road without internet: starts the project's site simulator and an nginx file server with
# a small random "ISO" on free loopback ports, points the program at them through its settings and
# runs the window. Both servers stop when the window closes, on Ctrl-C and on any failure.
#
#   scripts/demo.sh                 the window (build/bin/nimbrel)
#   scripts/demo.sh --cli ARGS...   nimbrel-cli ARGS against the same servers
#
# BUILD_DIR picks the build tree (default build); NIMBREL_DEMO_ISO_MIB the image's size (default 64);
# NIMBREL_DEMO_RATE nginx's rate per connection (default 1m, so the progress is seen; 0 = no limit).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-build}"
[[ "$build" = /* ]] || build="$root/$build"
iso_mib="${NIMBREL_DEMO_ISO_MIB:-64}"
rate="${NIMBREL_DEMO_RATE:-1m}"

program=("$build/bin/nimbrel")
if [[ "${1:-}" == "--cli" ]]; then
    shift
    program=("$build/bin/nimbrel-cli" "$@")
fi
if [[ ! -x "${program[0]}" ]]; then
    echo "demo: ${program[0]} is missing; run 'make run' (or 'make build') first" >&2
    exit 1
fi
for tool in python3 openssl; do
    command -v "$tool" >/dev/null || { echo "demo: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
nginx_binary=""
for candidate in /usr/sbin/nginx /usr/local/sbin/nginx "$(command -v nginx || true)"; do
    if [[ -n "$candidate" && -x "$candidate" ]]; then
        nginx_binary="$candidate"
        break
    fi
done
[[ -n "$nginx_binary" ]] || { echo "demo: nginx is missing; run scripts/install-deps.sh" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-demo.XXXXXX")"
sim_pid=""
nginx_pid=""
stop_servers() {
    local pid
    for pid in $sim_pid $nginx_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $sim_pid $nginx_pid; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop_servers EXIT
# Ctrl-C reaches the program too (same process group); the servers go with the script.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# One throw-away CA signs one server certificate for localhost and 127.0.0.1; both servers use it.
"$root/tests/support/make-certs.sh" "$work/certs"

# The image: random bytes, so a finished download is checked by its digest.
mkdir -p "$work/www" "$work/nginx/temp"
head -c "$((iso_mib * 1024 * 1024))" /dev/urandom >"$work/www/demo.iso"
iso_sha256="$(sha256sum "$work/www/demo.iso" | cut -d' ' -f1)"

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {
    local port=$1 tries=200
    while ((tries-- > 0)); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
        sleep 0.05
    done
    return 1
}

# nginx serves the one image under every name the simulator's links use (/iso/<name>). A port that
# was free a moment ago may be taken by the time nginx binds it: try a few.
start_nginx() {
    local attempt
    for attempt in 1 2 3 4 5; do
        nginx_port="$(free_port)"
        cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
pid $work/nginx/nginx.pid;
lock_file $work/nginx/nginx.lock;
error_log $work/nginx/error.log error;
events { worker_connections 256; }
http {
    default_type application/octet-stream;
    access_log off;
    client_body_temp_path $work/nginx/temp/client_body;
    proxy_temp_path $work/nginx/temp/proxy;
    fastcgi_temp_path $work/nginx/temp/fastcgi;
    uwsgi_temp_path $work/nginx/temp/uwsgi;
    scgi_temp_path $work/nginx/temp/scgi;
    sendfile on;
    server {
        listen 127.0.0.1:$nginx_port ssl;
        server_name localhost;
        ssl_certificate $work/certs/server.pem;
        ssl_certificate_key $work/certs/server.key;
        root $work/www;
        location /iso/ {
            limit_rate $rate;
            rewrite ^ /demo.iso break;
        }
    }
}
EOF
        "$nginx_binary" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" \
            >"$work/nginx/stdout" 2>&1 &
        nginx_pid=$!
        if wait_for_port "$nginx_port" && kill -0 "$nginx_pid" 2>/dev/null; then
            return 0
        fi
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=""
    done
    echo "demo: nginx did not start:" >&2
    cat "$work/nginx/error.log" "$work/nginx/stdout" >&2 2>/dev/null || true
    return 1
}

# The simulator takes a free port itself and names it on its first line. Every link leads to the
# one image, so its product pages publish that image's SHA-256 for every language.
start_simulator() {
    # Made here, not by the background job's redirection, which may come after the first look.
    : >"$work/sim.out"
    python3 "$root/tests/sim/site_sim.py" --port 0 --cert "$work/certs/server.pem" \
        --key "$work/certs/server.key" --iso-base "https://127.0.0.1:$nginx_port/iso/" \
        --image "$work/www/demo.iso" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    local tries=400
    sim_port=""
    while ((tries-- > 0)) && [[ -z "$sim_port" ]]; do
        sim_port="$(sed -n 's/^site_sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out" || true)"
        [[ -n "$sim_port" ]] || sleep 0.05
    done
    if [[ -z "$sim_port" ]] || ! wait_for_port "$sim_port"; then
        echo "demo: the site simulator did not start:" >&2
        cat "$work/sim.err" >&2
        return 1
    fi
}

start_nginx
start_simulator

# The site answers as localhost, its tag service and check step as 127.0.0.1 (one server, two names).
export NIMBREL_SITE_HOST="localhost:$sim_port"
export NIMBREL_TAG_HOST="127.0.0.1:$sim_port"
export NIMBREL_CHECK_HOST="127.0.0.1:$sim_port"
export NIMBREL_CA_FILE="$work/certs/ca.pem"
export no_proxy="localhost,127.0.0.1" NO_PROXY="localhost,127.0.0.1"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

cat >&2 <<EOF
demo: site simulator on https://localhost:$sim_port (pid $sim_pid)
demo: nginx on https://127.0.0.1:$nginx_port (pid $nginx_pid), image of $iso_mib MiB
demo: image sha256 $iso_sha256
demo: running ${program[*]}
EOF

# Not exec: the script stays to stop the servers when the program ends.
status=0
"${program[@]}" || status=$?
exit "$status"
