#!/usr/bin/env python3
"""Fails when po/Nimbrel.pot is behind the sources or a catalogue is incomplete or unsafe.

- The template holds exactly the texts that scripts/update-po.sh extracts now (the sources' marks
  plus po/extra-msgids.txt): a text the sources mark that the template lacks, or a stale one, fails.
- Every po/<locale>.po named in po/LINGUAS has every msgid of the template and no other, none fuzzy,
  none untranslated, no obsolete entry, a UTF-8 header naming its language, and each translation keeps
  the format arguments (kind and order), tooltip tabs, hot-key marks and file type patterns of its
  English text; `msgfmt --check` accepts it.
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing lands in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pofile  # noqa: E402

TEMPLATE = "Nimbrel.pot"
# Texts the program shows as they are; marking them for translation is a mistake.
NEVER_TRANSLATED = ("32 Bit", "64 Bit")


def show(key):
    text = key[1] if len(key[1]) <= 60 else key[1][:57] + "..."
    return repr(text)


def template_problems(committed, fresh):
    """Differences between the committed template and a fresh extraction (both parsed entries)."""
    have, want = pofile.messages(committed), pofile.messages(fresh)
    problems = [f"{TEMPLATE}: lacks {show(k)}, which the sources mark (run scripts/update-po.sh)"
                for k in want if k not in have]
    problems += [f"{TEMPLATE}: has {show(k)}, which nothing marks any more (run scripts/update-po.sh)"
                 for k in have if k not in want]
    for key, entry in want.items():
        if key in have and ("c-format" in entry.flags) != ("c-format" in have[key].flags):
            problems.append(f"{TEMPLATE}: the c-format flag of {show(key)} is out of date")
    problems += [f"{TEMPLATE}: {text!r} is marked for translation but is shown untranslated"
                 for text in NEVER_TRANSLATED if (None, text) in want]
    return problems


def catalogue_problems(template, po_path, locale):
    """Everything wrong with one catalogue, measured against the template's entries."""
    name = os.path.basename(po_path)
    try:
        entries = pofile.parse(po_path)
    except (OSError, ValueError) as e:
        return [f"{name}: {e}"]
    problems = []
    header = pofile.header_fields(entries)
    if "charset=UTF-8" not in header.get("Content-Type", ""):
        problems.append(f"{name}: the header does not say charset=UTF-8")
    if header.get("Language") not in (locale, locale.split("_")[0]):
        problems.append(f"{name}: the header names the language {header.get('Language')!r}, not {locale}")
    if "nplurals=" not in header.get("Plural-Forms", ""):
        problems.append(f"{name}: the header has no Plural-Forms")
    if any(e.is_header and "fuzzy" in e.flags for e in entries):
        problems.append(f"{name}: the header is fuzzy")

    want, have = pofile.messages(template), pofile.messages(entries)
    problems += [f"{name}: misses {show(k)}" for k in want if k not in have]
    problems += [f"{name}: has {show(k)}, which the template does not" for k in have if k not in want]
    problems += [f"{name}:{e.line}: obsolete entry {show(e.key)}" for e in entries if e.obsolete]
    for key, entry in have.items():
        where = f"{name}:{entry.line}: {show(key)}"
        if "fuzzy" in entry.flags:
            problems.append(f"{where} is fuzzy")
        forms = [entry.msgstr.get(i, "") for i in range(max(len(entry.msgstr), 1))]
        if any(not text for text in forms):
            problems.append(f"{where} is untranslated")
            continue
        english = [entry.msgid] + ([entry.msgid_plural] * (len(forms) - 1) if entry.msgid_plural else [])
        for source, text in zip(english, forms):
            problems += [f"{where}: {p}" for p in pofile.translation_problems(source, text)]

    run = subprocess.run(["msgfmt", "--check", "--statistics", "--output-file=/dev/null", po_path],
                         capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    report = (run.stdout + run.stderr).strip()
    if run.returncode != 0:
        problems.append(f"{name}: msgfmt --check refuses it: {report}")
    elif "fuzzy" in report or "untranslated" in report:
        problems.append(f"{name}: msgfmt counts {report}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    po_dir = os.path.join(args.source_dir, "po")

    problems = []
    template = pofile.parse(os.path.join(po_dir, TEMPLATE))
    with tempfile.TemporaryDirectory() as tmp:
        fresh_path = os.path.join(tmp, TEMPLATE)
        subprocess.run([os.path.join(args.source_dir, "scripts", "update-po.sh"), "--extract", fresh_path],
                       check=True)
        problems += template_problems(template, pofile.parse(fresh_path))

    with open(os.path.join(po_dir, "LINGUAS"), encoding="utf-8") as f:
        locales = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    if not locales:
        problems.append("LINGUAS names no language")
    for locale in locales:
        problems += catalogue_problems(template, os.path.join(po_dir, f"{locale}.po"), locale)
    strays = sorted(f for f in os.listdir(po_dir) if f.endswith(".po") and f[:-3] not in locales)
    problems += [f"{f}: not named in LINGUAS, so it is neither built nor checked" for f in strays]

    for p in problems:
        print(p)
    count = len(pofile.messages(template))
    print(f"{len(locales)} catalogues, {count} texts each: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
