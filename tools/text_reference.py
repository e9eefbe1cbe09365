#!/usr/bin/env python3
"""Expected values of the code-point text helpers (quarvel/base/text), computed with Python.

    tools/text_reference.py            the golden table (tests/base/fixtures/text_reference.json)
    tools/text_reference.py --ranges   every code point's predicates, as ranges, for the full sweep

Strings are written as lists of code points so that lone surrogates survive the JSON.
"""
import json
import re
import sys
import unicodedata

# Characters whose Python meaning is easy to get wrong.
CHARS = (
    "aZ_0 ßẞİıﬁﬀﬆſµΣσςǅ\u00b2\u00b3\u00b9\u00bd\u2167\u216b\u2070\u2074\u2081\u2460"
    "\u0301\u0308\u0327\u20dd\u00a0\u2007\u202f\u2009\u200b\u200d\u2028\u2029\u000b\u000c"
    "\u001c\u001d\u001e\u001f\u0085\u00ad\ufeff\u0660\u0669\u06f5\u0966\uff11\u4e00\u4e8c"
    "\u96f6\u3007\u00e9\u00c4\u0130\u01c4\u01c5\u01c6\u1e9e\u2126\u212a\u212b\u00aa\u00ba"
    "\u02b0\u1d2c\u24b6\u24d0\u2160\u2170\U0001d7ce\U0001f600\U0001f44d\U0001f3fb\U00020000"
    "\U000e0041\ue000\u0378\t\n\r\x00\x7f\u0080\u00a7\u00b6\u2022\u201e\u201c\u2013\ufb01"
)

# Strings for case mapping, normalisation, strip, split and the string predicates.
STRINGS = [
    "", " ", "Straße", "STRASSE", "ẞ", "İstanbul", "ıi", "ﬁnal ﬂow", "ΟΔΟΣ ΟΔΟΣ.", "ὈΔΥΣΣΕΎΣ",
    "ᾳ ᾼ", "ŉ", "ǅungla", "x²+y³=½", "Ⅻ", "e\u0301", "é", "Å\u0323", "\u1e9b\u0323",
    "\u00a0 a\u2007b\u202f", "\u2029Absatz\u2028Zeile\u000b", "\x1c\x1d\x1e\x1fx\x1f",
    "\u0085eins\u0085", "١٢٣ ۴۵", "漢字 かな", "👍🏻 ok 😀", "ＡＢＣ１２３", "㍿ ㈱ ﬀ",
    "a\tb\nc\rd\r\ne\x0bf\x0cg", "  leading and trailing  ", "\u3000全角\u3000",
    "ABC", "abc", "Abc", "123", "A1", "a1", "ǅ", "ǈa", "²³", "½", "\u0660\u0661",
    "\ud800x\udfff", "\U0001d400", "\u0345", "ﬀﬃ",
]

STRIP_CHARS = [("xxabcxx", "x"), ("<[a]>", "<>[]"), ("ßaß", "ß"), ("", "a"), ("abc", "")]
SPLITS = [("a,b,,c", ",", -1), ("a,b,,c", ",", 1), (",", ",", -1), ("", ",", -1),
          ("a::b::c", "::", 2), ("x😀y😀", "😀", -1), ("abc", "abc", 0)]

# Regular expressions: pattern, flags, subject, Python replacement, ICU replacement.
REGEXES = [
    (r"\w+", 0, "Haus² ist_½ x\u0301y 𝟎 😀 Ⅻ", "<\\g<0>>", "<$0>"),
    (r"[^\w\s]", 0, "§ 7 Abs. (3) – „Text“\u00a0ok\u2029", "", ""),
    (r"\s+", 0, "a\u00a0b\u2007c\u202fd\u2029e\u2028f\x1cg\x85h\u200bi", "_", "_"),
    (r"\d+", 0, "12 ²³ ١٢ ½ ７", "#", "#"),
    (r"\bwort\b", 0, "wort wörter Wort_wort wort²", "W", "W"),
    (r"\Bor", 0, "wort or Tor", "0", "0"),
    (r"^.+$", 0, "eins\u2029zwei\u2028drei", "[\\g<0>]", "[$0]"),
    (r"^\w+", re.M, "eins\nzwei\u2029drei", "*", "*"),
    (r"x*", 0, "abxd", "-", "-"),
    (r"(a)|(b)", 0, "cab", "[\\1\\2]", "[$1$2]"),
    (r"(?P<zahl>\d+)\.(?P=zahl)", 0, "1.1 2.3 44.44", "N", "N"),
    (r"straße", re.I, "STRASSE Straße STRAẞE", "s", "s"),
    (r"[a-zäöü]+", re.I, "ÄÖÜ Groß K", "w", "w"),
    (r"😀.", 0, "a😀b😀😀c", "E", "E"),
    (r"[]a]+|a{,2}b", 0, "]a] aab ab", "_", "_"),
    (r"a{x}|\{\}", 0, "a{x} {}", "_", "_"),
    (r"end\Z", 0, "the end\n the end", "E", "E"),
    (r"""(?x) \d+   # a number
          [ ]?  [.#]""", 0, "12 . 3# 4", "_", "_"),
    (r"(?P<tag_nr>\d)(?P<rest>x)?(?P=tag_nr)", 0, "1x1 22 3x4", "<\\g<rest>\\g<tag_nr>>", "<${rest}${tag_nr}>"),
    (r"\N{SECTION SIGN}\s*\d+", 0, "§ 7 §12", "S", "S"),
    (r"a.b", re.S, "a\nb a\u2029b", "X", "X"),
    (r"\v", 0, "a\x0bb\nc\u2028", "V", "V"),
    (r"a.b|d$", 0, "a\rb a\nb a\u0085b end\nend\n", "X", "X"),
    (r"[\w-]+|[-a]|[^]x]|[\W\d]", 0, "ab-c² ]x ½-", "_", "_"),
    (r"(?<=\d)\s+(?=[A-ZÄÖÜ])", 0, "§ 7 Organe ١ Ärger", "|", "|"),
    (r"\$\d+|[$#]", 0, "$12 # $", "$", "\\$"),
]

UTF8 = [
    b"plain", b"caf\xc3\xa9", b"\xff", b"\xc3", b"\xc3(", b"\xe2\x82", b"\xe2\x82(", b"\xf0\x9f\x98",
    b"\xf0\x9f\x98\x80", b"\xed\xa0\x80", b"\xed\x9f\xbf", b"\xc0\xaf", b"\xe0\x80\xaf",
    b"\xf4\x90\x80\x80", b"\xf8\x88\x80\x80\x80", b"\x80\x80abc", b"a\xf1\x80\x80\xe1\x80\xc2\x80",
    b"\xef\xbb\xbfBOM", b"\x00nul",
]


def cps(s):
    return [ord(c) for c in s]


def char_props(c):
    return {
        "alpha": c.isalpha(), "decimal": c.isdecimal(), "digit": c.isdigit(), "numeric": c.isnumeric(),
        "alnum": c.isalnum(), "space": c.isspace(), "upper": c.isupper(), "lower": c.islower(),
        "printable": c.isprintable(), "word": re.fullmatch(r"\w", c) is not None,
        "category": unicodedata.category(c), "combining": unicodedata.combining(c),
    }


def span(m):
    return [m.start(), m.end()] + [[m.start(g), m.end(g)] if m.start(g) >= 0 else None
                                  for g in range(1, (m.re.groups or 0) + 1)]


def regex_case(pattern, flags, subject, py_repl, icu_repl):
    r = re.compile(pattern, flags)
    flag_names = [n for n, f in (("IgnoreCase", re.I), ("Multiline", re.M), ("DotAll", re.S)) if flags & f]
    one = lambda m: span(m) if m else None
    return {
        "pattern": cps(pattern), "flags": flag_names, "subject": cps(subject), "replacement": cps(icu_repl),
        "search": one(r.search(subject)), "search_from_2": one(r.search(subject, 2)),
        "match": one(r.match(subject)), "fullmatch": one(r.fullmatch(subject)),
        "find_all": [span(m) for m in r.finditer(subject)], "sub": cps(r.sub(py_repl, subject)),
    }


def string_case(s):
    safe = "".join(c if not 0xD800 <= ord(c) <= 0xDFFF else "\ufffd" for c in s)
    out = {"text": cps(s)}
    for name in ("alpha", "decimal", "digit", "numeric", "alnum", "space", "upper", "lower"):
        out["is" + name] = getattr(s, "is" + name)()
    # ICU-backed operations see lone surrogates as U+FFFD.
    for name, f in (("lower", str.lower), ("upper", str.upper), ("casefold", str.casefold)):
        out[name] = cps(f(safe))
    for form in ("NFC", "NFD", "NFKC", "NFKD"):
        out[form.lower()] = cps(unicodedata.normalize(form, safe))
    out.update(strip=cps(s.strip()), lstrip=cps(s.lstrip()), rstrip=cps(s.rstrip()),
               split=[cps(p) for p in s.split()], splitlines=[cps(p) for p in s.splitlines()],
               splitlines_keepends=[cps(p) for p in s.splitlines(True)])
    return out


def golden():
    return {
        "unidata_version": unicodedata.unidata_version,
        "chars": [dict(char=ord(c), **char_props(c)) for c in CHARS],
        "strings": [string_case(s) for s in STRINGS],
        "strip_chars": [{"text": cps(s), "chars": cps(c), "strip": cps(s.strip(c)), "lstrip": cps(s.lstrip(c)),
                         "rstrip": cps(s.rstrip(c))} for s, c in STRIP_CHARS],
        "split_sep": [{"text": cps(s), "sep": cps(sep), "maxsplit": n, "parts": [cps(p) for p in s.split(sep, n)]}
                      for s, sep, n in SPLITS],
        "regex": [regex_case(*case) for case in REGEXES],
        "utf8": [{"bytes": b.hex(), "text": cps(b.decode("utf-8", "replace"))} for b in UTF8],
    }


def ranges():
    """For each predicate, the sorted [first, last] ranges of code points where it holds."""
    preds = {
        "alpha": str.isalpha, "decimal": str.isdecimal, "digit": str.isdigit, "numeric": str.isnumeric,
        "space": str.isspace, "upper": str.isupper, "lower": str.islower, "printable": str.isprintable,
    }
    out = {"unidata_version": unicodedata.unidata_version}
    chars = [chr(i) for i in range(0x110000)]
    for name, f in preds.items():
        rs = []
        for i, c in enumerate(chars):
            if f(c):
                if rs and rs[-1][1] == i - 1:
                    rs[-1][1] = i
                else:
                    rs.append([i, i])
        out[name] = rs
    out["category"] = [[i, unicodedata.category(c)] for i, c in enumerate(chars)
                       if i == 0 or unicodedata.category(c) != unicodedata.category(chars[i - 1])]
    # Per-character mappings, listed where they change the character (surrogates left out).
    maps = {"lower": str.lower, "upper": str.upper, "casefold": str.casefold,
            "nfc": lambda c: unicodedata.normalize("NFC", c), "nfd": lambda c: unicodedata.normalize("NFD", c),
            "nfkc": lambda c: unicodedata.normalize("NFKC", c),
            "nfkd": lambda c: unicodedata.normalize("NFKD", c)}
    for name, f in maps.items():
        out["to_" + name] = [[i, cps(f(c))] for i, c in enumerate(chars) if not 0xD800 <= i <= 0xDFFF and f(c) != c]
    out["combining"] = [[i, unicodedata.combining(c)] for i, c in enumerate(chars) if unicodedata.combining(c)]
    return out


def one_entry_per_line(data):
    def value(v):
        if not isinstance(v, list):
            return json.dumps(v)
        return "[\n  " + ",\n  ".join(json.dumps(e, ensure_ascii=True) for e in v) + "\n ]"
    return "{\n" + ",\n".join(f" {json.dumps(k)}: {value(v)}" for k, v in data.items()) + "\n}\n"


if __name__ == "__main__":
    if sys.argv[1:] == ["--ranges"]:
        json.dump(ranges(), sys.stdout)
    else:
        sys.stdout.write(one_entry_per_line(golden()))
