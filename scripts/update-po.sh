#!/usr/bin/env bash
# Keeps the message catalogues in step with the sources.
#
#   scripts/update-po.sh              extract po/Nimbrel.pot, merge it into every po/<locale>.po
#   scripts/update-po.sh --pot        extract po/Nimbrel.pot only
#   scripts/update-po.sh --extract F  write a freshly extracted template to F, touch nothing else
#                                     (the catalogue test compares it with po/Nimbrel.pot)
#
# A text is extracted when the sources pass a string literal to Translate(), gettext() or N_()
# (the mark for a text that is looked up later, such as a table row), or when a list in po/ names it:
# po/extra-msgids.txt (texts the sources do not mark yet) and po/toolkit-msgids.txt (texts of the
# toolkit's own dialogs, which reach the lookup through the application's translator). After a merge, new texts are untranslated and changed ones fuzzy: translate them and
# clear the fuzzy flag; the catalogue test fails until then.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

domain=Nimbrel
source_dirs=(core app ui cli service download platform include)

extract() {
    local out="$1"
    local files=()
    local dir
    for dir in "${source_dirs[@]}"; do
        [[ -d "$dir" ]] || continue
        while IFS= read -r -d '' f; do files+=("$f"); done \
            < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | LC_ALL=C sort -z)
    done
    # The lists of texts that no source marks come last, so a source location is named first.
    for f in po/*msgids.txt; do [[ -f "$f" ]] && files+=("$f"); done
    xgettext --language=C++ --from-code=UTF-8 \
        --keyword=Translate --keyword=N_ --keyword=gettext \
        --add-comments=TRANSLATORS: --add-location=file \
        --package-name="$domain" --copyright-holder="The $domain authors" \
        --output="$out" "${files[@]}"
    sed -i -e '1s/.*/# Message catalogue template of Nimbrel./' \
        -e '4s/.*/# Extracted by scripts\/update-po.sh; do not edit, edit the sources or po\/extra-msgids.txt./' "$out"
}

case "${1:-}" in
--extract)
    [[ $# -eq 2 ]] || { echo "usage: $0 --extract FILE" >&2; exit 2; }
    extract "$2"
    exit 0
    ;;
--pot) ;;
"") ;;
*)
    echo "usage: $0 [--pot | --extract FILE]" >&2
    exit 2
    ;;
esac

# The template is replaced only when more than its creation date changed, so that a run over
# unchanged sources leaves every file as it was.
fresh="$(mktemp)"
trap 'rm -f "$fresh"' EXIT
extract "$fresh"
if [[ -f "po/$domain.pot" ]] &&
    diff -q <(grep -v '^"POT-Creation-Date:' "$fresh") <(grep -v '^"POT-Creation-Date:' "po/$domain.pot") >/dev/null; then
    echo "po/$domain.pot is up to date"
else
    cat "$fresh" >"po/$domain.pot"
fi
[[ "${1:-}" == --pot ]] && exit 0

while read -r locale; do
    [[ -z "$locale" || "$locale" == \#* ]] && continue
    po="po/$locale.po"
    if [[ -f "$po" ]]; then
        msgmerge --quiet --update --backup=none "$po" "po/$domain.pot"
        # Texts the program no longer shows leave the catalogue instead of lingering as obsolete.
        msgattrib --no-obsolete --output-file="$po" "$po"
    else
        msginit --no-translator --locale="$locale.UTF-8" --input="po/$domain.pot" --output-file="$po"
        # An all-English template says nothing of the charset; translations are UTF-8.
        sed -i 's/^"Content-Type: text\/plain; charset=.*\\n"$/"Content-Type: text\/plain; charset=UTF-8\\n"/' "$po"
    fi
done < po/LINGUAS
