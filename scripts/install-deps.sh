#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Nimbrel need.
# Skips what is installed already; uses sudo only when not running as root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config make git
    clang libclang-rt-14-dev clang-format
    libgtest-dev libgmock-dev googletest
    libfox-1.6-dev libcurl4-openssl-dev libhtmlcxx-dev libboost-dev nlohmann-json3-dev gettext
    python3 openssl ca-certificates
    nginx-light curl aria2 axel
    lldb
    libssl-dev
    desktop-file-utils appstream dpkg-dev lintian man-db file binutils iproute2 util-linux fonts-dejavu-core
    wmctrl
    libx11-dev xdg-utils fonts-noto-cjk
    xvfb xauth xdotool xclip xsel openbox imagemagick x11-utils wmctrl
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The nginx package starts a system-wide server on port 80; our tests start their own.
if command -v systemctl >/dev/null 2>&1; then
    $sudo systemctl disable --now nginx >/dev/null 2>&1 || true
fi
