"""Counting the seeded edits of a PDF pair that a comparison finds, for tools/pdf_layoutsatz.py and
bench/pdf_gegen_pdftotext.py: by the program's entries (old and new words of each difference) and
by the script a user could write in minutes (pdftotext on both files, the words split at white
space, difflib's opcodes on the two word lists).

An edit ({"art": "ersetzt"|"eingefuegt"|"geloescht", "alt": old words, "neu": new words}) counts as
found by an entry when the entry's old words hold the edit's old words and its new words do not
(and the other way round for the new words); by difflib when a changed opcode holds some of its
words with the edit's words in the opcode's context (four words on each side). An entry or opcode
is explained when it finds an edit or its words on each side are part of one edit's words on that
side. Punctuation around words is ignored.
"""
import difflib
import subprocess

SATZZEICHEN = ".,;:!?()[]\u201c\u201d\"'"


def norm(wort):
    return wort.strip(SATZZEICHEN)


def worte(text):
    return [w for w in (norm(x) for x in text.replace("\u00ad", "").split()) if w]


def enthaelt(liste, teil):
    n = len(teil)
    return n > 0 and any(liste[i:i + n] == teil for i in range(len(liste) - n + 1))


def umgekehrt(edit):
    art = {"eingefuegt": "geloescht", "geloescht": "eingefuegt"}.get(edit["art"], edit["art"])
    return {"art": art, "alt": edit["neu"], "neu": edit["alt"]}


def findet(alt, neu, edit):
    """Whether a difference with old words alt and new words neu reports the edit."""
    e_alt, e_neu = worte(edit["alt"]), worte(edit["neu"])
    alt_weg = enthaelt(alt, e_alt) and not enthaelt(neu, e_alt)
    neu_da = enthaelt(neu, e_neu) and not enthaelt(alt, e_neu)
    if edit["art"] == "ersetzt":
        return alt_weg and neu_da
    if edit["art"] == "eingefuegt":
        return neu_da
    return alt_weg


def teil_von(stueck, ganz):
    """Every word of stueck is one of ganz's words (an empty stueck is)."""
    return all(w in ganz for w in stueck)


def erklaert(alt, neu, edits):
    if any(findet(alt, neu, e) for e in edits):
        return True
    if not alt and not neu:
        return True
    return any(teil_von(alt, worte(e["alt"])) and teil_von(neu, worte(e["neu"])) and (alt or neu) for e in edits)


def pdftotext_worte(pfad):
    text = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", pfad, "-"], capture_output=True, check=True).stdout
    return text.decode("utf-8").split()


def difflib_zaehlen(alt_pdf, neu_pdf, edits):
    """(edits found, changed opcodes that explain no edit) of pdftotext + difflib."""
    a, b = pdftotext_worte(alt_pdf), pdftotext_worte(neu_pdf)
    opcodes = [o for o in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes() if o[0] != "equal"]
    gefunden = 0
    for e in edits:
        for _, i1, i2, j1, j2 in opcodes:
            # the changed words with four words of context on each side, as a user reads a diff
            kontext_a = worte(" ".join(a[max(0, i1 - 4):i2 + 4]))
            kontext_b = worte(" ".join(b[max(0, j1 - 4):j2 + 4]))
            kern_a, kern_b = set(worte(" ".join(a[i1:i2]))), set(worte(" ".join(b[j1:j2])))
            ea, eb = worte(e["alt"]), worte(e["neu"])
            if (ea and enthaelt(kontext_a, ea) and kern_a & set(ea)) or (eb and enthaelt(kontext_b, eb) and kern_b & set(eb)):
                gefunden += 1
                break
    unerklaert = 0
    for _, i1, i2, j1, j2 in opcodes:
        if not erklaert(worte(" ".join(a[i1:i2])), worte(" ".join(b[j1:j2])), edits):
            unerklaert += 1
    return gefunden, unerklaert, len(opcodes)


