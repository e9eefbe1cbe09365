#!/usr/bin/python3
"""Checks redlines against the two files they were made from, through LibreOffice.

    redline_gegen_eingaben.py ORIGINAL REVISED REDLINE.docx [ORIGINAL REVISED REDLINE.docx ...]
                              [--fold-case] [--absaetze [--leerzeilen]] [--timeout 600]

For every triple, LibreOffice (headless, fresh profile in a private temp folder) accepts all
tracked changes of the redline once and rejects them once and reads the body up to the report
appendix. Accepting must give the revised file's words and rejecting the original's, in order.
The input files are read independently of the program: text files as they are on disk (UTF-8,
UTF-16 with byte-order mark, else Windows-1252), Word and RTF files as LibreOffice reads their
body (with their own tracked changes accepted).

Words are compared, not layout: white space of any kind separates words, typographic variants
that the comparison treats as equal (curly and straight quotes, dashes and hyphens, no-break
spaces, ligatures) count as equal, and a word of an input may stand split across a paragraph end
of the redline (the redline keeps the revised version's paragraphs), and white space between two
marks that are neither letters nor digits may follow the other version. Two words run together,
a word lost or added, or a different spelling is a mismatch. Fields are read as LibreOffice
computes them on both sides. --fold-case compares letter case
folded, for text files whose unchanged words the program takes from the revised version.
--absaetze compares paragraph for paragraph instead: accepting must give the revised file's
paragraphs and rejecting the original's (for text files its lines), each with the same words,
paragraphs without words left out; no word may stand across a paragraph end (white space between
two marks that are neither letters nor digits may again follow the other version). With
--leerzeilen empty paragraphs (and lines of white space alone) count as paragraphs too, those
before the first and after the last paragraph with words aside.

Prints "ok" or the first differences per redline; exit code 0 when every redline matches, 1
when one does not, 2 when LibreOffice cannot be run.
"""
import argparse
import difflib
import re
import sys

import uno  # noqa: F401  (python3-uno, before any com.sun.star import)

from lo_sitzung import Sitzung, bis_anhang, body

VARIANTEN = str.maketrans({
    "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"', "\u2033": '"', "\u00ab": '"', "\u00bb": '"',
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-", "\u2015": "-", "\u2212": "-",
    "\u00a0": " ", "\u202f": " ", "\u2007": " ", "\u000b": " ", "\u2028": " ", "\u2029": " ",
    "\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl",
})


def absaetze_bis_anhang(doc):
    """Body paragraphs up to the appendix (see bis_anhang)."""
    out = []
    for kind, item in bis_anhang(doc):
        out.append("\t".join(item) if kind == "row" else item.getString())
    return out


def ganzer_koerper(doc):
    return ["\t".join(item) if kind == "row" else item.getString() for kind, item in body(doc)]


def textdatei(pfad):
    roh = open(pfad, "rb").read()
    if roh.startswith(b"\xef\xbb\xbf"):
        return roh[3:].decode("utf-8")
    if roh.startswith((b"\xff\xfe", b"\xfe\xff")):
        return roh.decode("utf-16")
    try:
        return roh.decode("utf-8")
    except UnicodeDecodeError:
        return roh.decode("cp1252")


def woerter(absaetze, falten):
    """The words with, for each, whether a paragraph end of the text follows it."""
    out = []
    for absatz in absaetze:
        teile = absatz.translate(VARIANTEN).split()
        for i, wort in enumerate(teile):
            out.append((wort.casefold() if falten else wort, i == len(teile) - 1))
    return out


def nur_anders_getrennt(soll_w, ist):
    """Whether the two word runs hold the same characters and differ only where the comparison
    may place a word break differently: a redline word ends a paragraph inside an input word
    (the redline keeps the revised version's paragraphs), or white space between two marks that
    are neither letters nor digits, such as '"," )', follows the other version."""
    soll = "".join(soll_w)
    if soll != "".join(w for w, _ in ist):
        return False
    def grenzen(laengen):
        out, pos = set(), 0
        for n in laengen[:-1]:
            pos += n
            out.add(pos)
        return out
    soll_grenzen = grenzen([len(w) for w in soll_w])
    ist_grenzen = grenzen([len(w) for w, _ in ist])
    absatzenden = set()
    pos = 0
    for w, ende in ist[:-1]:
        pos += len(w)
        if ende:
            absatzenden.add(pos)
    for g in soll_grenzen ^ ist_grenzen:
        if g in ist_grenzen and g in absatzenden:
            continue
        if not soll[g - 1].isalnum() and not soll[g].isalnum():
            continue
        return False
    return True


def unterschiede(bezeichnung, ist, soll):
    """Differences between the redline's words (ist) and the input's (soll), apart from words of
    the input split at a paragraph end of the redline."""
    ist_w = [w for w, _ in ist]
    soll_w = [w for w, _ in soll]
    zeilen = []
    matcher = difflib.SequenceMatcher(None, soll_w, ist_w, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        if tag == "replace" and nur_anders_getrennt(soll_w[i1:i2], ist[j1:j2]):
            continue
        zeilen.append("%s, word %d: input %r, redline %r" % (
            bezeichnung, i1 + 1, " ".join(soll_w[max(0, i1 - 3):i2 + 3]), " ".join(ist_w[max(0, j1 - 3):j2 + 3])))
        if len(zeilen) >= 5:
            break
    return zeilen


def absatzunterschiede(bezeichnung, ist, soll, falten, leerzeilen=False):
    """Differences paragraph by paragraph: the words of each paragraph, empty ones left out (with
    leerzeilen kept as empty entries between paragraphs with words)."""
    def absaetze(liste):
        aus = []
        for absatz in liste:
            w = absatz.translate(VARIANTEN).split()
            if not w:
                if leerzeilen and aus:
                    aus.append("")
                continue
            t = " ".join(x.casefold() if falten else x for x in w)
            aus.append("".join(c for i, c in enumerate(t) if not (
                c == " " and not t[i - 1].isalnum() and not t[i + 1].isalnum())))
        while aus and not aus[-1]:
            aus.pop()
        return aus
    ist_a, soll_a = absaetze(ist), absaetze(soll)
    zeilen = []
    matcher = difflib.SequenceMatcher(None, soll_a, ist_a, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        zeilen.append("%s, paragraph %d: input %r, redline %r" % (bezeichnung, i1 + 1, soll_a[i1:i2][:2], ist_a[j1:j2][:2]))
        if len(zeilen) >= 5:
            break
    return zeilen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dateien", nargs="+")
    parser.add_argument("--fold-case", action="store_true")
    parser.add_argument("--absaetze", action="store_true")
    parser.add_argument("--leerzeilen", action="store_true")
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()
    if len(args.dateien) % 3:
        parser.error("files come in triples: ORIGINAL REVISED REDLINE")
    tripel = [args.dateien[i:i + 3] for i in range(0, len(args.dateien), 3)]

    status = 0
    with Sitzung(args.timeout, "svrgegen_") as office:
        try:
            office.start()

            def eingabe(pfad):
                if pfad.lower().endswith(".txt"):
                    # Lines end at line ends alone: a form feed is a character of its line.
                    return re.split(r"\r\n|\r|\n", textdatei(pfad))
                return office.fassungen(pfad, ganzer_koerper, felder=True)["accept"]

            for alt, neu, redline in tripel:
                fassungen = office.fassungen(redline, absaetze_bis_anhang, felder=True)
                probleme = []
                for seite, quelle in (("accept", neu), ("reject", alt)):
                    if args.absaetze:
                        probleme += absatzunterschiede(seite, fassungen[seite], eingabe(quelle), args.fold_case,
                                                       args.leerzeilen)
                        continue
                    probleme += unterschiede(seite, woerter(fassungen[seite], args.fold_case),
                                             woerter(eingabe(quelle), args.fold_case))
                if probleme:
                    status = 1
                    print("%s: MISMATCH" % redline)
                    print("\n".join(probleme))
                else:
                    print("%s: ok" % redline)
        except Exception as e:  # LibreOffice missing, crashed or too slow
            print("redline_gegen_eingaben: %s" % office.grund(e), file=sys.stderr)
            status = 2
    return status


if __name__ == "__main__":
    sys.exit(main())
