#!/usr/bin/env bash
# The Windows packages as a user gets them: the zip holds the portable folder, and the installer,
# run silently under Wine with a language chosen by /LANG, puts the folder into Program Files,
# records the language where the program reads it, adds the Start-menu folder, and its uninstaller
# takes all of it away again.
#
#     windows_installer_test.sh WINEPREFIX STAGE ZIP SETUP
#
# WINEPREFIX is made anew (a prefix of its own: the machine-wide record the installer writes must
# not reach the other Windows tests); STAGE is the folder the packages were made from.
set -euo pipefail

prefix=$1 stage=$2 zip=$3 setup=$4
for file in "$zip" "$setup"; do
    [[ -f $file ]] || { echo "FAIL: $file was not made" >&2; exit 1; }
done

# A step that fails outside the checks says so, rather than ending the script without a word.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" exited with $?" >&2' ERR

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The stage's files, relative to it.
mapfile -t shipped < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
((${#shipped[@]} > 0)) || { echo "FAIL: nothing staged in $stage" >&2; exit 1; }

# The zip: the stage's files under one folder named as the stage, byte for byte.
folder=$(basename "$stage")
zip_diff=$(python3 - "$zip" "$stage" "$folder" <<'EOF'
import pathlib, sys, zipfile
archive, stage, folder = zipfile.ZipFile(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
packed = {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}
staged = {f"{folder}/{p.relative_to(stage).as_posix()}": p.read_bytes() for p in stage.rglob("*") if p.is_file()}
for name in sorted(packed.keys() | staged.keys()):
    if name not in packed: print(f"missing from the zip: {name}")
    elif name not in staged: print(f"not staged but in the zip: {name}")
    elif packed[name] != staged[name]: print(f"differs in the zip: {name}")
EOF
)
[[ -z $zip_diff ]] || fail "$zip_diff"
for want in bin/Log.dll bin/Nimbrel.ini res/de_DE/LC_MESSAGES/Nimbrel.mo README.md; do
    [[ -f $stage/$want ]] || fail "the portable folder lacks $want"
done

export WINEPREFIX=$prefix WINEDEBUG=-all
# No menu entries on the host, no .NET or Gecko installers on a new prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
stop_wine
rm -rf "$prefix"
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

installed="$prefix/drive_c/Program Files/Nimbrel"
start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Nimbrel"
record='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Nimbrel_is1'
shortcuts=("Uninstall Nimbrel.lnk")
[[ -f $stage/bin/nimbrel.exe ]] && shortcuts+=("Nimbrel.lnk")

# A value of the installer's record, as `reg query` prints it (CRLF lines), or nothing.
record_value() {
    local listing
    listing=$(wine reg query "$record" /v "$1" /reg:64 2>&1) || true
    tr -d '\r' <<<"$listing" | sed -n "s/^[[:space:]]*$1[[:space:]]\{1,\}REG_[A-Z_]*[[:space:]]\{1,\}//p"
}

# /LANG's identifier and the locale text the record must hold: two of the page's languages, and
# one that is none of them (English then).
cases=("1031 de_DE" "1041 ja_JP" "1234 en_US")
for row in "${cases[@]}"; do
    read -r code locale <<<"$row"
    echo "--- /S /LANG=$code"
    # Under Wine the installer returns before its work is done: wait for the server to go idle.
    wine "$setup" /S "/LANG=$code"
    wineserver -w

    for file in "${shipped[@]}"; do
        cmp -s "$stage/$file" "$installed/$file" || fail "/LANG=$code: $file is not installed as packed"
    done
    [[ -f $installed/Uninstall.exe ]] || fail "/LANG=$code: no Uninstall.exe"
    got=$(record_value "Inno Setup: Language")
    [[ $got == "$locale" ]] ||
        fail "/LANG=$code: the record's language is '$got', expected '$locale'; the record:" \
            "$(wine reg query "$record" /reg:64 2>&1 | tr -d '\r')"
    uninstall=$(record_value UninstallString)
    [[ $uninstall == '"C:\Program Files\Nimbrel\Uninstall.exe"' ]] ||
        fail "/LANG=$code: UninstallString is '$uninstall'"
    for shortcut in "${shortcuts[@]}"; do
        [[ -f $start_menu/$shortcut ]] || fail "/LANG=$code: no Start-menu entry '$shortcut'"
    done

    wine 'C:\Program Files\Nimbrel\Uninstall.exe' /S
    wineserver -w
    [[ ! -e $installed ]] || fail "/LANG=$code: left behind: $(cd "$installed" && find . | tr '\n' ' ')"
    [[ ! -e $start_menu ]] || fail "/LANG=$code: the Start-menu folder is still there"
    if wine reg query "$record" /reg:64 >/dev/null 2>&1; then
        fail "/LANG=$code: the installer's record is still in the registry"
    fi
done

if ((failures > 0)); then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "installed, recorded and uninstalled for ${#cases[@]} languages"
