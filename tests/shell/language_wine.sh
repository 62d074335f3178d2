#!/usr/bin/env bash
# The interface language under Wine: the start-up probe (language_probe.exe, which starts like the
# program) beside a Nimbrel.ini that names the language, with the catalogues in res/ in the parent
# of its folder, as the program finds them. Whatever the locale variables of the environment say,
# the catalogue of the chosen language speaks, before and after the toolkit's initialisation, and
# the toolkit's own texts too.
#
#   language_wine.sh LANGUAGE_PROBE_EXE NIMBREL_INI SOURCE_DIR
set -euo pipefail
probe="$1"
ini="$2"
source_dir="$3"
wine="${NIMBREL_WINE:-wine}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
cp "$probe" "$work/bin/"
for locale in de_DE ru_RU; do
    mkdir -p "$work/res/$locale/LC_MESSAGES"
    msgfmt -o "$work/res/$locale/LC_MESSAGES/Nimbrel.mo" "$source_dir/po/$locale.po"
done

# Windows records its installation type ("Client"), which the language choice reads to tell an
# ordinary Windows from Windows PE; a Wine prefix has no such value, and without it the choice
# falls back to English.
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v InstallationType /t REG_SZ \
    /d Client /f >/dev/null 2>&1

failures=0
# chosen language | environment | locale id | "Download" | the toolkit's "&Cancel"
while IFS='|' read -r chosen environment id download cancel; do
    sed "s/^CurrentLanguage=.*/CurrentLanguage=$chosen/" "$ini" >"$work/bin/Nimbrel.ini"
    output=$(env -u LC_ALL -u LANG -u LANGUAGE -u LC_MESSAGES $environment \
        "$wine" "$work/bin/$(basename "$probe")" 2>/dev/null | tr -d '\r')
    expected="locale=$id
before=$download
after=$download
toolkit=$cancel"
    if [[ "$(echo "$output" | head -n 4)" == "$expected" ]]; then
        echo "ok: $chosen under '$environment'"
    else
        echo "FAILED: $chosen under '$environment':"
        echo "$output" | head -n 4 | sed 's/^/    got /'
        echo "$expected" | sed 's/^/    want /'
        failures=$((failures + 1))
    fi
done <<'TABLE'
de_DE||1031|Herunterladen|&Abbrechen
de_DE|LANG=fr_FR.UTF-8 LANGUAGE=fr_FR|1031|Herunterladen|&Abbrechen
de_DE|LC_ALL=C|1031|Herunterladen|&Abbrechen
ru_RU|LC_MESSAGES=de_DE LANGUAGE=de_DE|1049|Скачать|О&тмена
en_US|LANGUAGE=de_DE LANG=de_DE.UTF-8|1033|Download|&Cancel
TABLE
exit $((failures > 0))
