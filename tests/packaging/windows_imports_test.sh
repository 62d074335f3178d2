#!/usr/bin/env bash
# The Windows programs that ship run on a bare Windows: every DLL they import is one of Windows'
# own (or Log.dll, which ships beside them), and each has the subsystem it needs: the window a GUI
# program (no console opens with it), nimbrel-cli a console one.
#
#     windows_imports_test.sh OBJDUMP (--gui FILE | --console FILE | --dll FILE)...
set -euo pipefail

objdump=$1
shift
if (($# == 0 || $# % 2 != 0)); then
    echo "usage: $0 OBJDUMP (--gui|--console|--dll) FILE ..." >&2
    exit 2
fi

# Windows' own DLLs (lower case) that a program of ours may need: the kernel, the window and
# drawing ones the toolkit uses, the shell and COM, sockets and TLS's crypto and certificate
# store, and the C runtime that mingw-w64 links (msvcrt, or the Universal CRT's forwarders).
# libstdc++, libgcc, winpthread, zlib or libintl here would mean a DLL that Windows lacks.
system_dlls=(
    kernel32 ntdll user32 gdi32 comdlg32 comctl32 imm32 winspool.drv shell32 shlwapi ole32 oleaut32
    advapi32 version winmm msimg32 uxtheme dbghelp ws2_32 wsock32 mpr iphlpapi crypt32 bcrypt ncrypt
    secur32
    userenv msvcrt ucrtbase
)
is_allowed() {
    local dll=${1,,}
    [[ $dll == log.dll || $dll == api-ms-win-* ]] && return 0
    local own
    for own in "${system_dlls[@]}"; do
        [[ $dll == "$own" || $dll == "$own.dll" ]] && return 0
    done
    return 1
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

while (($# > 0)); do
    kind=$1 file=$2
    shift 2
    name=$(basename "$file")
    headers=$("$objdump" -p "$file")
    mapfile -t imports < <(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$headers")
    ((${#imports[@]} > 0)) || fail "$name: no imported DLL found (is it a PE file?)"
    for dll in "${imports[@]}"; do
        is_allowed "$dll" || fail "$name imports $dll, which is not one of Windows' own"
    done
    subsystem=$(sed -n 's/^Subsystem[[:space:]]*[0-9a-fA-F]*[[:space:]]*//p' <<<"$headers")
    case $kind in
        --gui) want="(Windows GUI)" ;;
        --console) want="(Windows CUI)" ;;
        --dll)
            want=$subsystem
            # objdump lists the header's characteristics one a line, "DLL" among them.
            grep -qx $'\tDLL' <<<"$headers" || fail "$name is not a DLL"
            ;;
        *)
            echo "unknown kind $kind" >&2
            exit 2
            ;;
    esac
    [[ $subsystem == "$want" ]] || fail "$name: subsystem $subsystem, expected $want"
    echo "$name: ${imports[*]}; subsystem $subsystem"
done

if ((failures > 0)); then
    echo "$failures failure(s)" >&2
    exit 1
fi
