#!/usr/bin/env python3
"""Seeded random cases for the engine's token and folding helpers, answered in Python.

The reference below states each rule with Python's own str methods, unicodedata and re, whose
meaning of whitespace, letters, digits, lower case and normalisation the engine must keep.
Each case is one JSON line with the input and the expected answers. Case k of seed s depends on
(s, k) alone.

    tools/textfold_cases.py --seed golden --count 400 --out tests/fixtures/engine/textfold_golden.jsonl
"""
import random
import re
import unicodedata

import seeded_cases

PARA_BREAK = "\u2029"
QUOTES = "\u201E\u201C\u201D\u201F\u00AB\u00BB\u0022\u2039\u203A"
TOKEN_RE = re.compile(r"[%s]|[^\s%s]+|\s+" % (QUOTES, QUOTES))

FALTEN = {}
for c in "\u201E\u201C\u201D\u201F\u00AB\u00BB\u2039\u203A\u201A\u2018\u2019\u00B4\u0060\u0027\u02BC\u2032":
    FALTEN[ord(c)] = '"'
for c in "\u2010\u2011\u2012\u2013\u2014\u2015\u2212":
    FALTEN[ord(c)] = "-"
FALTEN[0xAD] = ""
for c in "\uF0B7\u00B7\u2022\u25CF\u25AA\u25A0\u2023\u2043\uF0A7\uF0D8":
    FALTEN[ord(c)] = "\u2022"
for c in "\u00A0\u2007\u202F\u2009\u2002\u2003\u2004\u2005\u2006\u2008":
    FALTEN[ord(c)] = " "
for c, r in zip("\uFB00\uFB01\uFB02\uFB03\uFB04\uFB05\uFB06", ["ff", "fi", "fl", "ffi", "ffl", "st", "st"]):
    FALTEN[ord(c)] = r
FALTEN[0x2026] = "..."
FALTEN[0x2044] = "/"
assert len(FALTEN) == 53

OCR_QUOTES = {ord(c): '"' for c in "\u201E\u201C\u201D\u201F\u00AB\u00BB\u2039\u203A\u201A\u2018\u2019\u00B4\u0060\u0027\u0022"}
OCR_DASHES = {ord(c): "-" for c in "\u2010\u2011\u2012\u2013\u2014\u2015\u2212\u00AD"}
OCR_LIG = {0x17F: "s", 0xFB00: "ff", 0xFB01: "fi", 0xFB02: "fl", 0xFB03: "ffi", 0xFB04: "ffl", 0xFB05: "st", 0xFB06: "st"}
OCR_BASE = {ord("ł"): "l", ord("ŀ"): "l", ord("ı"): "i", ord("ø"): "o", ord("đ"): "d", ord("ð"): "d",
            ord("þ"): "th", ord("æ"): "ae", ord("œ"): "oe", ord("ħ"): "h", ord("ŧ"): "t", ord("ŋ"): "n",
            0x17F: "s"}
MISREAD_SZ = re.compile(r"(?<=[a-zäöü])B(?=[a-zäöü]|\b)")

ENUM_TOKEN_RE = re.compile(r"\(?(?:\d{1,3}|[ivxlcdm]{1,7}|[a-z])\)?[.)]?", re.I)
ALLEIN_RE = re.compile(r"\s*(?:§+|§?\s*(?:\d{1,3}|[ivxlcdm]{1,6}|[a-z])[.)]?)\s*", re.I)
VERKLEBT_RE = re.compile(r"\s*(?:§\s*)?(?:\d{1,3}|[ivxlcdm]{1,6}|[a-z])[.)]?\s*", re.I)


def zeichen_falten(s):
    return s.translate(FALTEN)


def ocr_fold(s, lang=""):
    german = not lang or lang.startswith("de")
    s = unicodedata.normalize("NFKC", s)
    for doubled in (",,", "''", "``", "<<", ">>"):
        s = s.replace(doubled, '"')
    s = s.translate(OCR_QUOTES).translate(OCR_DASHES)
    if german:
        s = MISREAD_SZ.sub("ss", s)
    s = s.lower()
    s = s.replace("ä", "a").replace("ö", "o").replace("ü", "u").replace("ß", "ss")
    s = "".join(c for c in unicodedata.normalize("NFKD", s) if not unicodedata.combining(c))
    s = s.translate(OCR_LIG).translate(OCR_BASE)
    if german:
        s = s.replace("ii", "u")
    return s


def ist_fuellzeichen(t):
    return bool(t) and t != PARA_BREAK and "\t" not in t and t.isspace()


def norm_token(t, o):
    if t == PARA_BREAK:
        return t
    if t.isspace():
        if "\t" in t:
            return "\t"
        return " " if o["ignore_multiple_spaces"] else t
    key = t if o["zeichen_streng"] else zeichen_falten(t)
    if o["ignore_case"]:
        key = key.lower()
    if o["ignore_punctuation"]:
        stripped = re.sub(r"[^\w\s]", "", key)
        if stripped:
            key = stripped
    if o["ocr_tolerant"]:
        folded = ocr_fold(key, o["ocr_lang"])
        if folded:
            key = folded
    return key


def is_enum_token(t):
    t = t.strip()
    return bool(t) and any(c in t for c in "().") and ENUM_TOKEN_RE.fullmatch(t) is not None


def allein(alt, neu):
    a, n = alt.strip(), neu.strip()
    if bool(a) == bool(n):
        return False
    return ALLEIN_RE.fullmatch(a or n) is not None


def verklebt(alt, neu):
    a, n = alt.strip(), neu.strip()
    if not a or not n or a == n:
        return False
    longer, shorter = (a, n) if len(a) >= len(n) else (n, a)
    if not longer.endswith(shorter):
        return False
    front = longer[:len(longer) - len(shorter)]
    return bool(front.strip()) and VERKLEBT_RE.fullmatch(front) is not None


OPTIONS = [
    {},
    {"zeichen_streng": True},
    {"ignore_case": True},
    {"ignore_punctuation": True},
    {"ignore_multiple_spaces": False},
    {"ocr_tolerant": True},
    {"ocr_tolerant": True, "ocr_lang": "it"},
    {"ignore_case": True, "ignore_punctuation": True, "ocr_tolerant": True, "ocr_lang": "de-CH"},
]
DEFAULTS = {"ignore_case": False, "ignore_punctuation": False, "ignore_multiple_spaces": True,
            "zeichen_streng": False, "ocr_tolerant": False, "ocr_lang": ""}

SPECIAL = ("".join(chr(c) for c in FALTEN) + QUOTES + "\t \n\x0b\x0c\r\x1c\x1d\x1e\x1f\x85\u2028\u2029\u3000\u1680"
           "äöüÄÖÜßẞBbStraeiIıİſKłŀøđðþæœħŧŋÆŒ¹²³①½ⅻⅫ０１９٣" "\u0301\u0308\u0327" ",,''``<<>>" "§.()_-/'#%&")
PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789  "
OUTLINE = ["§", "§§", " ", "  ", "(", ")", ".", "7", "12", "123", "1234", "٣", "１", "iv", "IX", "mcm", "xlviii",
           "a", "B", "ſ", "K", "ı", "İ", "Organe", "Vertrag", "3.1", "2024", "1.000,00"]


def random_char(rng):
    while True:
        c = chr(rng.randint(0x20, 0xFFFF))
        if unicodedata.category(c) not in ("Cn", "Cs"):
            return c


def general_text(rng):
    out = []
    for _ in range(rng.randint(0, 24)):
        r = rng.random()
        if r < 0.45:
            out.append(rng.choice(PLAIN))
        elif r < 0.9:
            out.append(rng.choice(SPECIAL))
        else:
            out.append(random_char(rng))
    return "".join(out)


def outline_text(rng):
    return "".join(rng.choice(OUTLINE) for _ in range(rng.randint(0, 4)))


def mark_text(rng):
    core = rng.choice([
        "".join(rng.choice("0123456789٣１") for _ in range(rng.randint(1, 4))),
        "".join(rng.choice("ivxlcdmIVXLCDMıİ") for _ in range(rng.randint(1, 8))),
        rng.choice("abzBZſKıİäé"),
    ])
    pad = lambda: rng.choice(["", "", " ", "\t", "\u00a0"])
    mark = (pad() + rng.choice(["", "", "§", "§ ", "("]) + core + rng.choice(["", ")"]) +
            rng.choice(["", ".", ")", ".."]) + pad())
    return mark + rng.choice(["", "", "Organe", " Vertrag", "Organe."])


def make_case(seed, index):
    rng = random.Random("%s:%s" % (seed, index))
    r = rng.random()
    s = general_text(rng) if r < 0.45 else outline_text(rng) if r < 0.65 else mark_text(rng)
    tokens = TOKEN_RE.findall(s)
    assert "".join(tokens) == s
    other = mark_text(rng) if rng.random() < 0.5 else outline_text(rng)
    tail = s[rng.randint(0, len(s)):] if s else ""
    case = {
        "seed": seed, "index": index, "s": s, "tokens": tokens,
        "falten": zeichen_falten(s),
        "varianten": any(ord(c) in FALTEN for c in s),
        "ocr": [ocr_fold(s, lang) for lang in ("", "de-AT", "it", "en")],
        "fuell": [ist_fuellzeichen(t) for t in tokens],
        "norm": [[norm_token(t, dict(DEFAULTS, **o)) for t in tokens] for o in OPTIONS],
        "enum": is_enum_token(s),
        "allein": [allein(s, ""), allein("", s), allein(s, other)],
        "other": other, "tail": tail,
        "verklebt": [verklebt(s, tail), verklebt(tail, s), verklebt(s, other)],
    }
    return case


if __name__ == "__main__":
    seeded_cases.main(make_case, __doc__, 400)
