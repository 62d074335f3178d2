#!/usr/bin/env bash
# Runs a command on a desktop of its own: a fresh Xvfb with openbox, in a network namespace of its
# own with only loopback up. The program's single-instance lock is an abstract socket, whose names
# are per network namespace: a copy started here neither sees nor blocks a copy that a user or
# another test runs elsewhere on the machine. Without the right to make a namespace the command
# runs in the machine's own.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ -z "${NIMBREL_OWN_NETNS:-}" ]] && unshare -n true 2>/dev/null; then
    exec unshare -n env NIMBREL_OWN_NETNS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
export NIMBREL_WINDOW_MANAGER=openbox
exec "$here/../gui/with-xvfb.sh" "$@"
