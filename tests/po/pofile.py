"""A small reader for gettext PO files and the rules every Nimbrel catalogue follows."""

import re
import unicodedata
from dataclasses import dataclass, field

_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def _unquote(text, where):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise ValueError(f"{where}: not a quoted string: {text}")
    body, out, i = text[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            nxt = body[i + 1]
            if nxt in _ESCAPES:
                out.append(_ESCAPES[nxt])
                i += 2
                continue
            raise ValueError(f"{where}: unknown escape \\{nxt}")
        out.append(c)
        i += 1
    return "".join(out)


@dataclass
class Entry:
    msgid: str = ""
    msgid_plural: str | None = None
    msgctxt: str | None = None
    msgstr: dict = field(default_factory=dict)  # index (0 for the singular form) -> text
    flags: set = field(default_factory=set)
    obsolete: bool = False
    line: int = 0

    @property
    def key(self):
        return (self.msgctxt, self.msgid)

    @property
    def is_header(self):
        return self.msgid == "" and self.msgctxt is None and not self.obsolete


def parse(path):
    """The entries of a PO file, in file order; the header is the entry whose msgid is empty."""
    entries, current, field_name = [], None, None

    def finish():
        nonlocal current, field_name
        if current is not None and (current.msgstr or current.msgid or current.msgctxt is not None):
            entries.append(current)
        current, field_name = None, None

    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        line = raw.strip()
        obsolete = line.startswith("#~")
        if obsolete:
            line = line[2:].strip()
        if not line:
            finish()
            continue
        if line.startswith("#"):
            if field_name is not None and field_name != "comment":
                finish()
            if current is None:
                current = Entry(line=number)
            field_name = "comment"
            if line.startswith("#,"):
                current.flags.update(flag.strip() for flag in line[2:].split(",") if flag.strip())
            continue
        match = re.match(r"(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(\".*\")$", line)
        if match:
            keyword, index, text = match.group(1), match.group(2), _unquote(match.group(3), where)
            if keyword in ("msgctxt", "msgid") and field_name not in (None, "comment", "msgctxt"):
                finish()
            if current is None:
                current = Entry(line=number)
            current.obsolete = current.obsolete or obsolete
            if keyword == "msgctxt":
                current.msgctxt, field_name = text, "msgctxt"
            elif keyword == "msgid":
                current.msgid, field_name = text, "msgid"
                current.line = number
            elif keyword == "msgid_plural":
                current.msgid_plural, field_name = text, "msgid_plural"
            else:
                slot = int(index) if index is not None else 0
                current.msgstr[slot], field_name = text, ("msgstr", slot)
            continue
        if line.startswith('"') and current is not None and field_name not in (None, "comment"):
            text = _unquote(line, where)
            if field_name == "msgctxt":
                current.msgctxt += text
            elif field_name == "msgid":
                current.msgid += text
            elif field_name == "msgid_plural":
                current.msgid_plural += text
            else:
                current.msgstr[field_name[1]] += text
            continue
        raise ValueError(f"{where}: cannot read: {raw}")
    finish()
    return entries


def messages(entries):
    """The live (not obsolete) entries other than the header, by key."""
    return {e.key: e for e in entries if not e.obsolete and not e.is_header}


def header_fields(entries):
    for e in entries:
        if e.is_header:
            fields = {}
            for line in e.msgstr.get(0, "").split("\n"):
                name, sep, value = line.partition(":")
                if sep:
                    fields[name.strip()] = value.strip()
            return fields
    return {}


# printf conversions: optional position, flags, width, precision, length, conversion.
_FORMAT = re.compile(r"%(?:(\d+)\$)?[-+ #0']*(?:\*|\d+)?(?:\.(?:\*|\d+))?(hh|h|ll|l|L|q|j|z|Z|t)?([diouxXeEfFgGaAcspn%])")


def format_arguments(text):
    """The printf conversions of a text in the order they appear, %% left out. A translation must keep
    them exactly: the program formats it with the English text's arguments, in their order."""
    return [m.group(0) for m in _FORMAT.finditer(text) if m.group(3) != "%"]


def hot_keys(text):
    """The characters marked as hot keys with "&" ("&&" is a literal ampersand)."""
    keys, i = [], 0
    while i < len(text):
        if text[i] == "&":
            if i + 1 < len(text) and text[i + 1] == "&":
                i += 2
                continue
            keys.append(text[i + 1] if i + 1 < len(text) else "")
        i += 1
    return keys


PRODUCT_NAME = "Nimbrel"


def translation_problems(msgid, msgstr):
    """What a translation changes that the program relies on; empty when it keeps everything."""
    problems = []
    if format_arguments(msgid) != format_arguments(msgstr):
        problems.append("format arguments differ")
    if msgid.count("\t") != msgstr.count("\t") or msgid.startswith("\t") != msgstr.startswith("\t"):
        problems.append("tooltip tabs differ")
    want, got = hot_keys(msgid), hot_keys(msgstr)
    if len(want) != len(got):
        problems.append(f"{len(want)} hot key(s) in the English text, {len(got)} in the translation")
    elif any(not (k and unicodedata.category(k)[0] in "LN") for k in got):
        problems.append("a hot key marks no letter or digit")
    for edge in (str.startswith, str.endswith):
        if edge(msgid, "\n") != edge(msgstr, "\n"):
            problems.append("leading or trailing line break differs")
            break
    if "#" in msgid:
        pattern = msgid.rsplit("#", 1)[1]
        if msgstr.count("#") != msgid.count("#") or msgstr.rsplit("#", 1)[1] != pattern:
            problems.append(f"file type pattern '#{pattern}' changed")
    name = re.compile(rf"\b{PRODUCT_NAME}\b")
    if len(name.findall(msgid)) > len(name.findall(msgstr)):
        problems.append(f"the product name {PRODUCT_NAME} is missing")
    return problems
