#!/usr/bin/env bash
# The package as Debian's checker sees it: lintian finds no error and no warning (the tags that the
# layout under /opt raises by design are overridden inside the package, each with its reason), and
# the package carries its machine-readable copyright and its changelog; its programs are hardened.
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
skip=77

if ! command -v lintian >/dev/null 2>&1; then
    echo "SKIP: lintian is not installed (scripts/install-deps.sh installs it)"
    exit $skip
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/out/nimbrel_*.deb)"
[[ -f "$deb" ]] || fail "no package made"

dpkg-deb -x "$deb" "$work/root"
doc="$work/root/usr/share/doc/nimbrel"
[[ -f "$doc/copyright" ]] || fail "the package has no /usr/share/doc/nimbrel/copyright"
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'Files: \*' "$doc/copyright" || fail "the copyright file covers no 'Files: *'"
# The changelog names the version that the package carries.
version="$(dpkg-deb -f "$deb" Version)"
[[ "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)" == "$version" ]] ||
    fail "changelog.gz does not start with version $version"

# lintian refuses nothing as root but says so on stderr; its report is on stdout.
status=0
lintian -I --fail-on error,warning "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || status=$?
cat "$work/lintian.txt"
if ((status != 0)); then
    cat "$work/lintian.err" >&2
    fail "lintian reports errors or warnings (status $status)"
fi
grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian reports errors or warnings"
# The programs are built hardened: lintian's informational tags would say which flag is missing.
grep -E '^I: .* hardening-' "$work/lintian.txt" && fail "the programs miss hardening flags"
echo "lintian: passed"
