#!/usr/bin/env bash
# cmake --install lays out the bundle as the program expects it (bin/ beside res/), with the desktop
# integration valid; the bundle still works after it is moved (nothing points back into the build).
#   install_test.sh SOURCE_DIR BUILD_DIR VERSION      (VERSION: the configured one, e.g. 1.0.0.2)
set -euo pipefail
source_dir=$1
build_dir=$2
version=$3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build_dir" --prefix "$work/first" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
# Relocatable: the bundle is used where it was moved to.
mv "$work/first" "$work/bundle"
b="$work/bundle"

expected=(bin/nimbrel-cli bin/libLog.so README.md
    share/applications/org.nimbrel.Nimbrel.desktop share/metainfo/org.nimbrel.Nimbrel.metainfo.xml
    share/man/man1/nimbrel.1.gz share/man/man1/nimbrel-cli.1.gz)
if [[ -x "$build_dir/bin/nimbrel" ]]; then expected+=(bin/nimbrel bin/Nimbrel.ini); fi
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/nimbrel.png")
done
while read -r locale; do
    [[ -z "$locale" || "$locale" == \#* ]] && continue
    expected+=("res/$locale/LC_MESSAGES/Nimbrel.mo")
done <"$source_dir/po/LINGUAS"
for path in "${expected[@]}"; do
    [[ -e "$b/$path" ]] || fail "the bundle lacks $path"
done

# Each icon is a PNG of its directory's size.
for size in 16 22 24 32 48 64 128 256; do
    info="$(file -b "$b/share/icons/hicolor/${size}x${size}/apps/nimbrel.png")"
    [[ "$info" == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "icon ${size}: $info"
done

desktop-file-validate "$b/share/applications/org.nimbrel.Nimbrel.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$b/share/metainfo/org.nimbrel.Nimbrel.metainfo.xml" >"$work/as.log" ||
    { cat "$work/as.log"; fail "metainfo"; }
# The desktop entry names the installed icon and program.
grep -qx 'Icon=nimbrel' "$b/share/applications/org.nimbrel.Nimbrel.desktop" || fail "desktop entry's icon"
grep -qx 'Exec=nimbrel' "$b/share/applications/org.nimbrel.Nimbrel.desktop" || fail "desktop entry's command"

for page in nimbrel nimbrel-cli; do
    text="$(MANWIDTH=100 man --warnings -l "$b/share/man/man1/$page.1.gz" 2>"$work/man.err")"
    [[ ! -s "$work/man.err" ]] || { cat "$work/man.err"; fail "man warns about $page"; }
    grep -q "^NAME" <<<"$text" || fail "man -l $page shows no NAME"
    grep -q "^ *$page - " <<<"$text" || fail "man -l $page names another program"
    grep -q "^EXIT STATUS" <<<"$text" || fail "man -l $page has no EXIT STATUS"
done

# Nothing in the programs points back into the build tree, and the moved tool runs.
for program in "$b"/bin/nimbrel*; do
    [[ -f "$program" && -x "$program" ]] || continue
    if readelf -d "$program" | grep -E 'RPATH|RUNPATH' | grep -q "$build_dir"; then
        fail "$program keeps a run path into the build tree"
    fi
done
said="$("$b/bin/nimbrel-cli" --version)" || fail "the moved nimbrel-cli does not run"
[[ "$said" == "nimbrel-cli $version" ]] || fail "nimbrel-cli --version said '$said', not $version"
# The settings file ships the version the build was configured as (a release, not 1.0.0.0's Alpha).
if [[ -f "$b/bin/Nimbrel.ini" ]]; then
    grep -qx "Version=$version" "$b/bin/Nimbrel.ini" ||
        fail "the shipped Nimbrel.ini says $(grep '^Version=' "$b/bin/Nimbrel.ini"), not Version=$version"
fi
echo "install: passed"
