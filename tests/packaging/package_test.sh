#!/usr/bin/env bash
# make package, then the package as a Debian user meets it: apt installs it with its dependencies,
# the menu entry's command opens the window, the tool and the manual pages answer, the desktop
# files validate, and a purge takes every file of the package away again.
#   package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
skip=77

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    if ! sudo -n true 2>/dev/null; then
        echo "SKIP: installing a package needs root or password-less sudo"
        exit $skip
    fi
    sudo="sudo -n"
fi
status="$(dpkg-query -W -f='${Status}' nimbrel 2>/dev/null || true)"
if [[ -n "$status" && "$status" != "unknown ok not-installed" && "$status" != "deinstall ok config-files" ]]; then
    echo "SKIP: a nimbrel package is installed on this machine ($status); the test would remove it"
    exit $skip
fi

work="$(mktemp -d)"
installed=0
cleanup() {
    if ((installed)); then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=600 nimbrel \
            >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
apt_get() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@"
}

# make package does this (the build is already there: cpack only installs and packs).
(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/out/nimbrel_*.deb)"
[[ -f "$deb" ]] || fail "no package made"

# Its dependencies come from dpkg-shlibdeps: the libraries the programs link, never typed by hand.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for wanted in libc6 libcurl4 libstdc++6 libfox-1.6-0 fonts-noto-cjk fonts-dejavu-core; do
    grep -q "\\b$wanted\\b" <<<"$depends" || fail "Depends lacks $wanted"
done
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^/$' >"$work/contents"
for path in /opt/nimbrel/bin/nimbrel /opt/nimbrel/bin/nimbrel-cli /opt/nimbrel/bin/libLog.so \
    /opt/nimbrel/bin/Nimbrel.ini /opt/nimbrel/res/de_DE/LC_MESSAGES/Nimbrel.mo /usr/bin/nimbrel \
    /usr/share/applications/org.nimbrel.Nimbrel.desktop /usr/share/metainfo/org.nimbrel.Nimbrel.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/nimbrel.png /usr/share/man/man1/nimbrel.1.gz \
    /usr/share/doc/nimbrel/copyright /usr/share/doc/nimbrel/changelog.gz /usr/share/lintian/overrides/nimbrel; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done

apt_get install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
installed=1

version="$(nimbrel-cli --version)" || fail "nimbrel-cli --version failed"
[[ "$version" == "nimbrel-cli "* ]] || fail "nimbrel-cli --version said '$version'"
man -P cat nimbrel-cli 2>/dev/null | grep -q "nimbrel-cli download" || fail "man nimbrel-cli shows no page"
man -P cat nimbrel 2>/dev/null | grep -q "NIMBREL" || fail "man nimbrel shows no page"
desktop="/usr/share/applications/org.nimbrel.Nimbrel.desktop"
desktop-file-validate "$desktop" || fail "the installed desktop entry does not validate"
appstreamcli validate --no-net /usr/share/metainfo/org.nimbrel.Nimbrel.metainfo.xml >/dev/null ||
    fail "the installed metainfo does not validate"

# The menu entry's command (field codes such as %f dropped, as a launcher expands them to nothing),
# for a user whose home holds nothing yet.
exec_line="$(sed -n 's/^Exec=//p' "$desktop" | head -1 | sed 's/ *%[fFuUdDnNickvm]//g')"
[[ -n "$exec_line" ]] || fail "no Exec line"
mkdir -p "$work/home"
cat >"$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -u
cd "$work/home"
$exec_line &
program=\$!
window="\$(timeout 60 xdotool search --sync --onlyvisible --name '^Nimbrel\$' | head -1)"
if [[ -z "\$window" ]]; then
    echo "no window from '$exec_line'" >&2
    kill \$program 2>/dev/null
    exit 1
fi
echo "window \$window: \$(xdotool getwindowname "\$window")"
wmctrl -c Nimbrel
for _ in \$(seq 300); do
    kill -0 \$program 2>/dev/null || break
    sleep 0.1
done
if kill -0 \$program 2>/dev/null; then
    echo "the window did not close" >&2
    kill -9 \$program
    exit 1
fi
wait \$program
SESSION
chmod +x "$work/session.sh"
env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
    "$source_dir/tests/packaging/own-desktop.sh" "$work/session.sh" || fail "the menu entry's command showed no window"
# What the toolkit keeps for the user goes under the XDG config home, not into ~/.foxrc.
[[ ! -e "$work/home/.foxrc" ]] || fail "the program wrote ~/.foxrc"

apt_get purge nimbrel >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge"; }
installed=0
status="$(dpkg-query -W -f='${Status}' nimbrel 2>/dev/null || true)"
[[ -z "$status" || "$status" == "unknown ok not-installed" ]] || fail "dpkg still knows the package: $status"
left=()
while read -r path; do
    [[ -e "$path" || -L "$path" ]] || continue
    case "$path" in
        /opt | /usr | /usr/bin | /usr/share | /usr/share/* )
            [[ -d "$path" && ! -L "$path" && "$path" != /usr/share/man/man1/* ]] && continue ;;
    esac
    left+=("$path")
done <"$work/contents"
((${#left[@]} == 0)) || fail "left behind after the purge: ${left[*]}"
[[ ! -e /opt/nimbrel ]] || fail "/opt/nimbrel left behind"
echo "package: passed"
