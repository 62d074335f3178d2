#!/usr/bin/env bash
# Installs the Debian packages that cross-building Nimbrel for Windows x64 needs: the mingw-w64
# toolchain (POSIX threads, so std::thread works), Wine to run the result, NSIS for the installer,
# what the build and its tests take from the host, and what `apt-get source` needs to fetch the
# libraries' Debian sources (deb-src lines, dpkg-dev).
# Skips what is installed already; uses sudo only when not running as root.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine wine64 nsis
    dpkg-dev make perl patch xz-utils ca-certificates
    # What the Windows build takes from the host: cmake, msgfmt for the catalogues, the header-only
    # Boost and JSON libraries, GoogleTest's sources; Python and Xvfb for its tests under Wine.
    cmake pkg-config gettext libboost-dev nlohmann-json3-dev googletest python3 xvfb xauth
)

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# Debian's archive with deb-src as well as deb, so `apt-get source` finds the library sources.
# Debian 12 keeps its archive in deb822 form (debian.sources); older systems in sources.list. The
# deb-src entries go to a file of our own, next to the system's, which stays untouched.
has_deb_src() {
    grep -qsE '^[[:space:]]*(Types:.*\bdeb-src\b|deb-src[[:space:]])' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

added_sources=0
if ! has_deb_src; then
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        # Every stanza of type deb (and not deb-src already) again, as deb-src.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && !/deb-src/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
            /etc/apt/sources.list.d/debian.sources |
            $sudo tee /etc/apt/sources.list.d/nimbrel-deb-src.sources >/dev/null
    fi
    if [[ -f /etc/apt/sources.list ]] && grep -qsE '^[[:space:]]*deb[[:space:]]+.*debian' /etc/apt/sources.list; then
        sed -nE 's/^[[:space:]]*deb([[:space:]]+.*debian.*)$/deb-src\1/p' /etc/apt/sources.list |
            $sudo tee /etc/apt/sources.list.d/nimbrel-deb-src.list >/dev/null
    fi
    if ! has_deb_src; then
        echo "install-deps (windows): found no Debian archive to add deb-src lines for" >&2
        exit 1
    fi
    echo "install-deps (windows): added deb-src entries under /etc/apt/sources.list.d/nimbrel-deb-src.*"
    added_sources=1
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# The source indexes are needed as well as the packages: update when either is missing.
if ((added_sources)) || ((${#missing[@]} > 0)) || ! apt-cache showsrc fox1.6 >/dev/null 2>&1; then
    $sudo apt-get update -qq
fi
if ((${#missing[@]} > 0)); then
    echo "install-deps (windows): installing ${missing[*]}"
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
