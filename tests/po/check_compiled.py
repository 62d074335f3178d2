#!/usr/bin/env python3
"""Checks the compiled catalogues where the program looks for them.

For every language of po/LINGUAS, <catalogue-dir>/<locale>/LC_MESSAGES/Nimbrel.mo exists and gives,
for every text of po/<locale>.po, exactly its translation; and the C library's own lookup (the gettext
program, with TEXTDOMAINDIR at the catalogue directory and the language chosen through LANGUAGE in the
C.UTF-8 locale, as the program chooses it) finds that catalogue by the locale name.
"""

import argparse
import gettext
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing lands in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pofile  # noqa: E402

DOMAIN = "Nimbrel"
# Looked up through the C library: a plain text, one with a format argument, one with a hot key.
PROBES = ("Download", "About %s", "&Yes")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--catalogue-dir", required=True)
    args = parser.parse_args()
    po_dir = os.path.join(args.source_dir, "po")
    with open(os.path.join(po_dir, "LINGUAS"), encoding="utf-8") as f:
        locales = [line.strip() for line in f if line.strip() and not line.startswith("#")]

    problems = []
    for locale in locales:
        mo = os.path.join(args.catalogue_dir, locale, "LC_MESSAGES", f"{DOMAIN}.mo")
        if not os.path.isfile(mo):
            problems.append(f"{mo}: missing")
            continue
        with open(mo, "rb") as f:
            compiled = gettext.GNUTranslations(f)
        entries = pofile.messages(pofile.parse(os.path.join(po_dir, f"{locale}.po")))
        for (_, msgid), entry in entries.items():
            want = entry.msgstr.get(0, "")
            got = compiled.gettext(msgid)
            if got != want:
                problems.append(f"{locale}: {msgid!r} reads {got!r}, the catalogue says {want!r}")

        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8", "LANGUAGE": locale,
               "TEXTDOMAINDIR": args.catalogue_dir}
        for msgid in PROBES:
            run = subprocess.run(["gettext", "--domain", DOMAIN, "--", msgid], capture_output=True, env=env)
            got = run.stdout.decode("utf-8", "replace")
            want = entries[(None, msgid)].msgstr[0] if (None, msgid) in entries else None
            if run.returncode != 0 or got != want:
                problems.append(f"{locale}: the C library reads {msgid!r} as {got!r}, not {want!r}")

    for p in problems:
        print(p)
    print(f"{len(locales)} compiled catalogues: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
