#!/usr/bin/env python3
"""The catalogue checker refuses each kind of broken catalogue and stale template, and accepts a
sound one; the extraction finds the texts that the sources mark."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing lands in the source tree
sys.path.insert(0, HERE)
import check_catalogues  # noqa: E402
import pofile  # noqa: E402

HEADER = textwrap.dedent('''\
    msgid ""
    msgstr ""
    "Project-Id-Version: Nimbrel\\n"
    "Language: {language}\\n"
    "MIME-Version: 1.0\\n"
    "Content-Type: text/plain; charset={charset}\\n"
    "Content-Transfer-Encoding: 8bit\\n"
    "Plural-Forms: nplurals=2; plural=(n != 1);\\n"

    ''')

TEMPLATE = HEADER.format(language="", charset="CHARSET") + textwrap.dedent('''\
    msgid "Download"
    msgstr ""

    #, c-format
    msgid "About %s"
    msgstr ""

    msgid "&Yes"
    msgstr ""

    msgid "\\tShow list\\tDisplay directory with small icons."
    msgstr ""

    msgid "Windows installation ISO (*.iso)#*.iso"
    msgstr ""

    msgid "Nimbrel"
    msgstr ""
    ''')

# A sound German catalogue; each case below breaks one thing in it.
GOOD = {
    "Download": "Herunterladen",
    "About %s": "Über %s",
    "&Yes": "&Ja",
    "\\tShow list\\tDisplay directory with small icons.": "\\tListe\\tVerzeichnis mit kleinen Symbolen anzeigen.",
    "Windows installation ISO (*.iso)#*.iso": "Windows-Installationsabbild (*.iso)#*.iso",
    "Nimbrel": "Nimbrel",
}


def catalogue(translations=GOOD, language="de_DE", charset="UTF-8", flags=None, extra=""):
    flags = flags or {}
    text = HEADER.format(language=language, charset=charset)
    for msgid, msgstr in translations.items():
        c_format = "%s" in msgid
        marks = [m for m in (["c-format"] if c_format else []) + flags.get(msgid, [])]
        if marks:
            text += f"#, {', '.join(marks)}\n"
        text += f'msgid "{msgid}"\nmsgstr "{msgstr}"\n\n'
    return text + extra


class CatalogueTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.template = pofile.parse(self.write("Nimbrel.pot", TEMPLATE))

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def problems(self, text):
        return check_catalogues.catalogue_problems(self.template, self.write("de_DE.po", text), "de_DE")

    def test_sound_catalogue_passes(self):
        self.assertEqual(self.problems(catalogue()), [])

    def test_each_fault_is_named(self):
        without_yes = {k: v for k, v in GOOD.items() if k != "&Yes"}
        cases = [
            ("missing msgid", catalogue(without_yes), "misses '&Yes'"),
            ("msgid the template lacks", catalogue({**GOOD, "Upload": "Hochladen"}), "which the template does not"),
            ("fuzzy entry", catalogue(flags={"Download": ["fuzzy"]}), "'Download' is fuzzy"),
            ("untranslated entry", catalogue({**GOOD, "Download": ""}), "'Download' is untranslated"),
            ("format argument of another kind", catalogue({**GOOD, "About %s": "Über %d"}), "format arguments differ"),
            ("format argument dropped", catalogue({**GOOD, "About %s": "Über Nimbrel"}), "format arguments differ"),
            ("hot key dropped", catalogue({**GOOD, "&Yes": "Ja"}), "1 hot key(s) in the English text, 0"),
            ("hot key on a blank", catalogue({**GOOD, "&Yes": "& Ja"}), "marks no letter or digit"),
            ("tooltip tab dropped", catalogue({**GOOD, "\\tShow list\\tDisplay directory with small icons.":
                                               "Liste\\tVerzeichnis mit kleinen Symbolen anzeigen."}),
             "tooltip tabs differ"),
            ("file pattern translated", catalogue({**GOOD, "Windows installation ISO (*.iso)#*.iso":
                                                   "Windows-Installationsabbild (*.iso)#*.abbild"}),
             "file type pattern '#*.iso' changed"),
            ("product name translated", catalogue({**GOOD, "Nimbrel": "Nimbrelle"}), "product name Nimbrel"),
            ("obsolete entry", catalogue(extra='#~ msgid "Old"\n#~ msgstr "Alt"\n'), "obsolete entry 'Old'"),
            ("wrong language", catalogue(language="fr_FR"), "names the language 'fr_FR'"),
            ("not UTF-8", catalogue(charset="ISO-8859-1"), "charset=UTF-8"),
            ("no plural rule", catalogue().replace('"Plural-Forms: nplurals=2; plural=(n != 1);\\n"\n', ""),
             "has no Plural-Forms"),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                found = self.problems(text)
                self.assertTrue(any(expected in p for p in found), f"{expected!r} not in {found}")

    def test_msgfmt_check_runs_on_the_catalogue(self):
        # A translation that drops the trailing line break of its English text: msgfmt --check refuses
        # it as well as our own rule.
        template = pofile.parse(self.write("t.pot", HEADER.format(language="", charset="CHARSET")
                                           + 'msgid "Done.\\n"\nmsgstr ""\n'))
        path = self.write("de_DE.po", catalogue({"Done.\\n": "Fertig."}))
        found = check_catalogues.catalogue_problems(template, path, "de_DE")
        self.assertTrue(any("msgfmt --check refuses it" in p for p in found), found)


class TemplateTest(unittest.TestCase):
    def entries(self, *msgids):
        dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, dir)
        path = os.path.join(dir, "t.pot")
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEADER.format(language="", charset="CHARSET"))
            for m in msgids:
                f.write(f'msgid "{m}"\nmsgstr ""\n\n')
        return pofile.parse(path)

    def test_up_to_date_template_passes(self):
        self.assertEqual(check_catalogues.template_problems(self.entries("A", "B"), self.entries("B", "A")), [])

    def test_text_the_sources_add_is_missing(self):
        found = check_catalogues.template_problems(self.entries("A"), self.entries("A", "New text"))
        self.assertEqual(found, ["Nimbrel.pot: lacks 'New text', which the sources mark (run scripts/update-po.sh)"])

    def test_text_nothing_marks_is_stale(self):
        found = check_catalogues.template_problems(self.entries("A", "Gone"), self.entries("A"))
        self.assertEqual(found, ["Nimbrel.pot: has 'Gone', which nothing marks any more (run scripts/update-po.sh)"])

    def test_untranslated_texts_must_not_be_marked(self):
        found = check_catalogues.template_problems(self.entries("64 Bit"), self.entries("64 Bit"))
        self.assertEqual(found, ["Nimbrel.pot: '64 Bit' is marked for translation but is shown untranslated"])


class ExtractionTest(unittest.TestCase):
    """scripts/update-po.sh --extract on a small tree of its own."""

    def test_marked_texts_and_the_list_are_extracted(self):
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree)
        os.makedirs(os.path.join(tree, "scripts"))
        os.makedirs(os.path.join(tree, "po"))
        os.makedirs(os.path.join(tree, "ui"))
        shutil.copy(os.path.join(ROOT, "scripts", "update-po.sh"), os.path.join(tree, "scripts"))
        with open(os.path.join(tree, "po", "extra-msgids.txt"), "w") as f:
            f.write('N_("From the list")\nN_("Shared")\n')
        with open(os.path.join(tree, "po", "toolkit-msgids.txt"), "w") as f:
            f.write('// A toolkit text.\nN_("\\tTooltip\\tHelp.")\n')
        with open(os.path.join(tree, "ui", "Window.cpp"), "w") as f:
            f.write(textwrap.dedent('''\
                const char* a = Translate("&Open\\tOpen a file");
                const char* b = gettext("Shared");
                constexpr const char* kRows[] = {N_("Row %d of %s")};
                const char* c = "Not marked";
                '''))
        out = os.path.join(tree, "fresh.pot")
        subprocess.run([os.path.join(tree, "scripts", "update-po.sh"), "--extract", out], check=True)
        found = pofile.messages(pofile.parse(out))
        self.assertEqual(sorted(k[1] for k in found),
                         sorted(["&Open\tOpen a file", "Shared", "Row %d of %s", "From the list", "\tTooltip\tHelp."]))
        self.assertIn("c-format", found[(None, "Row %d of %s")].flags)


if __name__ == "__main__":
    unittest.main(verbosity=1)
