#!/usr/bin/python3
"""Word pairs with known edits, made from the corpus's richer Word files:

    word_saatpaare.py CORPUS OUT [--fall NAME ...]

For every case, OUT/NAME/a.docx is the original (a corpus file, cut to its first body elements
where it is long) and OUT/NAME/b.docx the revised version: a copy of the original's package in
which only the parts named below are edited, in the XML as a writer of Word files would leave it
(no tracked changes; the rest of every part as it was, also texts with white space at an end
that lack xml:space="preserve", which Word and LibreOffice read without it). OUT/faelle.json lists the
cases: {"name", "edits": [{"art", "what", "entries", "kind"}]}, where "entries" is the number of
entries of that kind the change list is expected to show for the edit (a split or a merge shows
in the paragraph marks, not in the list: no entry, no kind).

Edits: a word or a number replaced in a table cell, a table row added and one deleted, list
items inserted and deleted, a paragraph moved, a phrase made bold, a paragraph split at a
sentence end and two paragraphs merged, a word replaced in a footnote, an endnote, a header, a
paragraph holding a field and a content control; the "revisionen" case starts from a file that
already holds tracked changes; the "verweise" case edits lists and paragraph marks around the
heading that a cross-reference field numbers. Cases whose file lacks what an edit needs fail with a message.
Exit code 0 when every case was made, 1 otherwise.
"""
import argparse
import copy
import io
import json
import os
import re
import sys
import zipfile

from lxml import etree

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
XML_NS = "http://www.w3.org/XML/1998/namespace"


def q(tag):
    return "{%s}%s" % (W, tag)


def local(el):
    return etree.QName(el).localname if isinstance(el.tag, str) else ""


# The kind of change-list entry each edit is expected to give (none for splits and merges).
ARTEN = {"cell_number": "repl", "cell_word": "repl", "word": "repl", "footnote": "repl", "header": "repl",
         "endnote": "repl", "field": "repl", "sdt": "repl", "row_add": "ins", "list_ins": "ins", "row_del": "del", "list_del": "del",
         "para_del": "del", "bold": "format", "move": "move", "split": None, "merge": None}


class Paket:
    """A Word package held in memory: its entries in order, parts parsed on demand."""

    def __init__(self, pfad):
        with zipfile.ZipFile(pfad) as z:
            self.namen = z.namelist()
            self.daten = {n: z.read(n) for n in self.namen}
        self.baeume = {}

    def teil(self, name):
        if name not in self.baeume:
            self.baeume[name] = etree.fromstring(self.daten[name])
        return self.baeume[name]

    def kopie(self):
        k = copy.copy(self)
        k.daten = dict(self.daten)
        k.baeume = {n: copy.deepcopy(b) for n, b in self.baeume.items()}
        return k

    def schreiben(self, pfad):
        for name, baum in self.baeume.items():
            self.daten[name] = etree.tostring(baum, xml_declaration=True, encoding="UTF-8", standalone=True)
        with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
            for n in self.namen:
                z.writestr(n, self.daten[n])


def text_von(el):
    return "".join(t.text or "" for t in el.iter(q("t")))


def koerper(paket):
    return paket.teil("word/document.xml").find(q("body"))


def hat(el, *namen):
    return next(el.iter(*[q(n) for n in namen]), None) is not None


def schlicht(p):
    """A paragraph of plain runs: every child a run (or properties, a bookmark, a proofing mark),
    every run only properties, text and breaks; no field, drawing, note or section end."""
    if p.find(q("pPr") + "/" + q("sectPr")) is not None:
        return False
    for k in p:
        n = local(k)
        if n in ("pPr", "bookmarkStart", "bookmarkEnd", "proofErr"):
            continue
        if n != "r":
            return False
        for rk in k:
            if local(rk) not in ("rPr", "t", "lastRenderedPageBreak", "tab"):
                return False
    return True


def koerperabsaetze(paket, mindestens=4, nummeriert=None, nur_schlicht=True):
    """The body's own paragraphs (not in tables) with at least that many words."""
    aus = []
    for p in koerper(paket).findall(q("p")):
        if len(text_von(p).split()) < mindestens:
            continue
        if nur_schlicht and not schlicht(p):
            continue
        num = p.find(q("pPr") + "/" + q("numPr")) is not None
        if nummeriert is not None and num != nummeriert:
            continue
        aus.append(p)
    return aus


def wort_ersetzen(wurzel_oder_p, neu, muster=r"[^\W\d_]{6,}"):
    """Replaces the first long word of the first w:t below that holds one; returns the old word."""
    for t in wurzel_oder_p.iter(q("t")):
        m = re.search(muster, t.text or "")
        if m:
            t.text = t.text[:m.start()] + neu + t.text[m.end():]
            return m.group(0)
    return None


def lauf_teilen(r, stelle):
    """Cuts a run of one w:t at a character position; returns the new second run."""
    t = r.find(q("t"))
    zweiter = copy.deepcopy(r)
    for k in list(zweiter):
        if local(k) != "rPr":
            zweiter.remove(k)
    t2 = etree.SubElement(zweiter, q("t"))
    t2.text = t.text[stelle:]
    t2.set("{%s}space" % XML_NS, "preserve")
    t.text = t.text[:stelle]
    t.set("{%s}space" % XML_NS, "preserve")
    # Only text that stood after the cut moves: later children of the run stay in the first piece
    # unless they follow the text element.
    nach = False
    for k in list(r):
        if k is t:
            nach = True
            continue
        if nach:
            r.remove(k)
            zweiter.append(k)
    r.addnext(zweiter)
    return zweiter


def eigenschaft_setzen(r, name):
    rpr = r.find(q("rPr"))
    if rpr is None:
        rpr = etree.Element(q("rPr"))
        r.insert(0, rpr)
    if rpr.find(q(name)) is not None:
        return
    el = etree.Element(q(name))
    # w:b stands after w:rStyle and w:rFonts in the schema order of run properties
    stelle = 0
    for i, k in enumerate(rpr):
        if local(k) in ("rStyle", "rFonts"):
            stelle = i + 1
    rpr.insert(stelle, el)


# ---- the edits ------------------------------------------------------------------------------


def fett(paket, p):
    for r in p.findall(q("r")):
        t = r.find(q("t"))
        if t is None or t.text is None or r.find(q("rPr") + "/" + q("b")) is not None:
            continue
        woerter = list(re.finditer(r"\S+", t.text))
        if len(woerter) < 4:
            continue
        a, b = woerter[1].start(), woerter[2].end()
        mitte = lauf_teilen(r, a)
        lauf_teilen(mitte, b - a)
        eigenschaft_setzen(mitte, "b")
        return "bold %r" % t.text[:20]
    return None


def teilen(paket, p, satzende=r"[a-z]{2}[.;] +(?=[A-Z])"):
    """Splits the paragraph after a sentence end (two letters, a mark, blanks) inside one of its
    texts; the blanks go."""
    for r in p.findall(q("r")):
        t = r.find(q("t"))
        if t is None or not t.text:
            continue
        m = re.search(satzende, t.text)
        if not m:
            continue
        schnitt = m.start() + 3
        ende = m.end()
        rest = lauf_teilen(r, ende)
        t.text = t.text[:schnitt]
        neu = etree.Element(q("p"))
        ppr = p.find(q("pPr"))
        if ppr is not None:
            neu.append(copy.deepcopy(ppr))
        folgende = [rest] + list(rest.itersiblings())
        for k in folgende:
            neu.append(k)
        p.addnext(neu)
        return "split %r" % text_von(p)[-30:]
    return None


def verbinden(paket, p, naechster):
    """Merges the next paragraph into p, with one blank typed between them."""
    laeufe = [k for k in naechster if local(k) != "pPr"]
    t = next(iter(naechster.iter(q("t"))))
    t.text = " " + (t.text or "").lstrip()
    t.set("{%s}space" % XML_NS, "preserve")
    for k in laeufe:
        p.append(k)
    naechster.getparent().remove(naechster)
    return "merged %r" % text_von(p)[:30]


def nachbarn(absaetze):
    """Two body paragraphs that follow each other directly, both plain and of one style."""
    for p in absaetze:
        n = p.getnext()
        if n is not None and n in absaetze:
            s1 = p.find(q("pPr") + "/" + q("pStyle"))
            s2 = n.find(q("pPr") + "/" + q("pStyle"))
            if (s1 is None) == (s2 is None) and (s1 is None or s1.get(q("val")) == s2.get(q("val"))):
                return p, n
    return None


def verschieben(paket, p, vor):
    vor.addprevious(p)
    return "moved %r" % text_von(p)[:30]


def zeilen(tabelle):
    return tabelle.findall(q("tr"))


def einfache_zeile(tr):
    """A row of plain cells with some words and no merged cells."""
    if hat(tr, "vMerge", "gridSpan", "hMerge", "drawing", "pict", "fldChar", "fldSimple", "footnoteReference"):
        return False
    return len(text_von(tr).split()) >= 2


def zeile_dazu(paket, tabelle, nach):
    neu = copy.deepcopy(nach)
    for n, t in enumerate(neu.iter(q("t"))):
        t.text = "Zusatz %d" % (n + 1) if n % 2 == 0 else "%d,%02d" % (40 + n, n)
    for el in list(neu.iter(q("bookmarkStart"), q("bookmarkEnd"))):
        el.getparent().remove(el)
    nach.addnext(neu)
    return "row added after %r" % text_von(nach)[:30]


def zeile_weg(paket, tr):
    text = text_von(tr)
    tr.getparent().remove(tr)
    return "row deleted %r" % text[:30]


def zahl_ersetzen(el):
    for t in el.iter(q("t")):
        m = re.search(r"\d+", t.text or "")
        if m:
            alt = m.group(0)
            neu = str(int(alt) + 7)
            t.text = t.text[:m.start()] + neu + t.text[m.end():]
            return alt
    return None


def listenabsatz_dazu(paket, nach):
    neu = copy.deepcopy(nach)
    for k in list(neu):
        if local(k) != "pPr":
            neu.remove(k)
    r = etree.SubElement(neu, q("r"))
    rpr = nach.find(q("r") + "/" + q("rPr"))
    if rpr is not None:
        r.append(copy.deepcopy(rpr))
    t = etree.SubElement(r, q("t"))
    t.text = "Ergaenzende Angaben zur Auswertung der erhobenen Daten"
    ppr = neu.find(q("pPr"))
    if ppr is not None:
        for el in list(ppr.iter(q("sectPr"))):
            el.getparent().remove(el)
    nach.addnext(neu)
    return "list item inserted after %r" % text_von(nach)[:30]


# ---- the cases ------------------------------------------------------------------------------


class Fall:
    def __init__(self, name, quelle, koerperelemente=None):
        self.name, self.quelle, self.koerperelemente = name, quelle, koerperelemente
        self.edits = []

    def edit(self, art, what, entries=1):
        if what is None or what.endswith(" None"):
            raise RuntimeError("%s: no place for the edit %s" % (self.name, art))
        self.edits.append({"art": art, "what": what, "entries": entries, "kind": ARTEN[art]})


def kuerzen(paket, anzahl, groesste_tabelle=None):
    """Keeps the body's first elements (and its section properties), without tables whose XML
    is larger than groesste_tabelle bytes."""
    body = koerper(paket)
    kinder = [k for k in body if local(k) != "sectPr"]
    for k in kinder[anzahl:]:
        body.remove(k)
    if groesste_tabelle:
        for k in kinder[:anzahl]:
            if local(k) == "tbl" and len(etree.tostring(k)) > groesste_tabelle:
                body.remove(k)


def tabellen_mit(paket, mindestzeilen, mindestspalten=2):
    aus = []
    for tbl in koerper(paket).iter(q("tbl")):
        einfache = [tr for tr in zeilen(tbl) if einfache_zeile(tr) and len(tr.findall(q("tc"))) >= mindestspalten]
        if len(zeilen(tbl)) >= mindestzeilen and len(einfache) >= 3:
            aus.append((tbl, einfache))
    return aus


def zellenabsatz(tr, muster):
    for tc in tr.findall(q("tc")):
        for p in tc.findall(q("p")):
            if re.search(muster, text_von(p)):
                return p
    return None


def bericht(fall, a, b):
    """A report: in its first table of ten rows or more a row added and one deleted, a cell word
    and a cell number changed; list items inserted and deleted, a paragraph moved, a phrase made
    bold, a paragraph split and two merged."""
    tabellen = tabellen_mit(b, 10)
    tbl, einfache = tabellen[0]
    fall.edit("cell_number", "number %s" % zahl_ersetzen(zellenabsatz(einfache[2], r"\d")))
    wortzelle = None
    for tr in einfache[3:]:
        wortzelle = zellenabsatz(tr, r"[^\W\d_]{5,}")
        if wortzelle is not None:
            break
    fall.edit("cell_word", "cell word %s" % wort_ersetzen(wortzelle, "Neuerkrankungen", r"[^\W\d_]{5,}"))
    fall.edit("row_add", zeile_dazu(b, tbl, einfache[5]))
    fall.edit("row_del", zeile_weg(b, einfache[-2]))
    nummeriert = koerperabsaetze(b, nummeriert=True)
    fall.edit("list_ins", listenabsatz_dazu(b, nummeriert[1]))
    fall.edit("list_del", "list item deleted %r" % text_von(nummeriert[4])[:30])
    nummeriert[4].getparent().remove(nummeriert[4])
    absaetze = koerperabsaetze(b, 8, nummeriert=False)
    fall.edit("bold", fett(b, absaetze[2]))
    fall.edit("move", verschieben(b, absaetze[4], absaetze[7]))
    fall.edit("split", teilen(b, absaetze[9]), 0)
    paar = nachbarn(koerperabsaetze(b, 4, nummeriert=False)[12:])
    fall.edit("merge", verbinden(b, *paar), 0)


def steuertabelle(fall, a, b):
    """A tax table: one whole row deleted, a word and a figure in other tables' cells changed."""
    tabellen = [t for t in koerper(b).iter(q("tbl")) if len(zeilen(t)) >= 2]
    erste = zeilen(tabellen[0])
    fall.edit("row_del", zeile_weg(b, erste[-1]))
    fall.edit("cell_word", "cell word %s" % wort_ersetzen(zellenabsatz(zeilen(tabellen[1])[1], r"[^\W\d_]{6,}"),
                                                           "Bruttoeinkommen"))
    fall.edit("cell_number", "number %s" % zahl_ersetzen(zellenabsatz(zeilen(tabellen[2])[1], r"\d{3}")))
    absaetze = koerperabsaetze(b, 8, nur_schlicht=False)
    fall.edit("word", "word %s" % wort_ersetzen(absaetze[1], "Einkommensteuer"))


def kyrillisch(fall, a, b):
    """Cyrillic text: a split, a merge and a replaced word; nothing else may be reported."""
    absaetze = koerperabsaetze(b, 6, nummeriert=False)
    for p in absaetze[3:]:
        what = teilen(b, p, r"[а-я]{2}\. +(?=[А-Я])")
        if what:
            fall.edit("split", what, 0)
            break
    else:
        raise RuntimeError("kyrillisch: no sentence to split")
    paar = nachbarn(koerperabsaetze(b, 4, nummeriert=False)[20:])
    fall.edit("merge", verbinden(b, *paar), 0)
    fall.edit("word", "word %s" % wort_ersetzen(absaetze[-3], "поставщика", r"[а-яА-Я]{7,}"))


def kopfzeile(fall, b):
    for name in sorted(n for n in b.namen if re.match(r"word/header\d+\.xml$", n)):
        alt = wort_ersetzen(b.teil(name), "Kopfzeile", r"[^\W\d_]{4,}")
        if alt:
            fall.edit("header", "header word %s" % alt)
            return
    raise RuntimeError("%s: no header word" % fall.name)


def noten(fall, a, b):
    """A word in a footnote and one in an endnote."""
    for teil, art in (("word/footnotes.xml", "footnote"), ("word/endnotes.xml", "endnote")):
        echte = [n for n in b.teil(teil).findall(q(art)) if n.get(q("type")) in (None, "normal")]
        fall.edit(art, "%s word %s" % (art, wort_ersetzen(echte[0], "Anmerkung", r"[^\W\d_]{4,}")))


def nebenteile(fall, a, b):
    """A form: a paragraph holding a field and a table cell."""
    mit_feld = [p for p in koerper(b).iter(q("p")) if hat(p, "fldChar", "fldSimple") and
                len(text_von(p).split()) >= 3]
    feld = None
    for p in mit_feld:
        for r in p.findall(q("r")):
            if r.find(q("t")) is not None and re.search(r"[^\W\d_]{5,}", r.find(q("t")).text or ""):
                feld = wort_ersetzen(r, "Stichwort", r"[^\W\d_]{5,}")
                break
        if feld:
            break
    fall.edit("field", "word beside a field %s" % feld)
    for tr in (tr for tbl in koerper(b).iter(q("tbl")) for tr in zeilen(tbl)):
        p = zellenabsatz(tr, r"^\W*[^\W\d_]{5,}")
        if p is not None and not hat(p, "fldChar", "fldSimple"):
            fall.edit("cell_word", "cell word %s" % wort_ersetzen(p, "Angabe", r"[^\W\d_]{5,}"))
            break
    else:
        raise RuntimeError("nebenteile: no cell word")


def steuerelemente(fall, a, b):
    """Content controls and headers: a word inside a control, one in a header and one in the body."""
    sdts = [s for s in koerper(b).iter(q("sdt")) if len(text_von(s).split()) >= 2]
    fall.edit("sdt", "word in a content control %s" % wort_ersetzen(sdts[0], "Werdegang", r"[^\W\d_]{4,}"))
    kopfzeile(fall, b)
    absaetze = koerperabsaetze(b, 4, nur_schlicht=False)
    fall.edit("word", "word %s" % wort_ersetzen(absaetze[-1], "Auskuenfte"))


def annehmen(paket):
    """Accepts every tracked change of the main part, as a reviser's own copy would hold it."""
    body = koerper(paket)
    for el in list(body.iter(q("del"), q("moveFrom"))):
        if el.getparent() is not None and local(el.getparent()) != "rPr":
            el.getparent().remove(el)
    for el in list(body.iter(q("ins"), q("moveTo"))):
        eltern = el.getparent()
        if local(eltern) in ("rPr", "trPr"):
            eltern.remove(el)
            continue
        stelle = eltern.index(el)
        for k in reversed(list(el)):
            eltern.insert(stelle, k)
        eltern.remove(el)
    for el in list(body.iter(q("rPrChange"), q("pPrChange"), q("moveFromRangeStart"), q("moveFromRangeEnd"),
                             q("moveToRangeStart"), q("moveToRangeEnd"))):
        el.getparent().remove(el)
    for p in list(body.iter(q("p"))):
        if p.find(q("pPr") + "/" + q("rPr") + "/" + q("del")) is not None:
            p.find(q("pPr") + "/" + q("rPr")).remove(p.find(q("pPr") + "/" + q("rPr") + "/" + q("del")))


def revisionen(fall, a, b):
    """An original that already holds insertions and deletions; the revised file is its accepted
    text with a word replaced, a paragraph deleted and one inserted."""
    annehmen(b)
    absaetze = koerperabsaetze(b, 4, nur_schlicht=False)
    fall.edit("word", "word %s" % wort_ersetzen(absaetze[0], "Vertragsgegenstand"))
    weg = absaetze[2]
    fall.edit("para_del", "deleted %r" % text_von(weg)[:30])
    weg.getparent().remove(weg)
    fall.edit("list_ins", listenabsatz_dazu(b, absaetze[3]))


def verweise(fall, a, b):
    """Cross-references: around the heading that a REF ... \\w field points to, a list item
    inserted and one deleted, the paragraph before it split and the two after it merged; the
    field's number must stay what it was."""
    body = koerper(b)
    felder = [p for p in body.iter(q("p")) if re.search(r"REF \S+ \\w", "".join(t.text or "" for t in p.iter(q("instrText"))))]
    marken = {m.get(q("name")): m for m in body.iter(q("bookmarkStart"))}
    ziel = None
    for p in felder:
        name = re.search(r"REF (\S+)", "".join(t.text or "" for t in p.iter(q("instrText")))).group(1)
        kopf = marken.get(name)
        if kopf is not None and kopf.getparent().getparent() is body and koerper(b).index(kopf.getparent()) < 150:
            ziel = kopf.getparent()
            break
    if ziel is None:
        raise RuntimeError("verweise: no cross-reference to an early heading")
    davor = [p for p in ziel.itersiblings(preceding=True) if local(p) == "p"]
    punkte = [p for p in davor[:8] if p.find(q("pPr") + "/" + q("pStyle")) is not None and
              "List" in p.find(q("pPr") + "/" + q("pStyle")).get(q("val"))]
    fall.edit("list_ins", listenabsatz_dazu(b, punkte[0]))
    fall.edit("list_del", "list item deleted %r" % text_von(punkte[-1])[:30])
    punkte[-1].getparent().remove(punkte[-1])
    # the sentences of these paragraphs end with their runs
    fall.edit("split", next((w for w in (teilen(b, p, r"[a-z]{2}[.;] +(?=[A-Z]|$)") for p in davor[:12] if schlicht(p)) if w),
                            None), 0)
    danach = [p for p in ziel.itersiblings() if local(p) == "p"]
    fall.edit("merge", verbinden(b, danach[0], danach[1]), 0)


# name: (corpus file, body elements kept or None for all, the edits); the report loses its
# largest tables (a whole article set in one table row) to keep the LibreOffice checks short.
FAELLE = {
    "bericht": ("bug59058.docx", 140, bericht),
    "steuertabelle": ("IllustrativeCases.docx", None, steuertabelle),
    "kyrillisch": ("bug65649.docx", 160, kyrillisch),
    "nebenteile": ("form_footnotes.docx", None, nebenteile),
    "noten": ("notes.docx", None, noten),
    "steuerelemente": ("60316.docx", None, steuerelemente),
    "revisionen": ("delins.docx", None, revisionen),
    "verweise": ("headers_footers.docx", None, verweise),
}


def machen(corpus, aus, name):
    datei, anzahl, bearbeiten = FAELLE[name]
    fall = Fall(name, datei, anzahl)
    a = Paket(os.path.join(corpus, "single", "docx", datei))
    if anzahl:
        kuerzen(a, anzahl, 100000 if name == "bericht" else None)
    b = a.kopie()
    bearbeiten(fall, a, b)
    ordner = os.path.join(aus, name)
    os.makedirs(ordner, exist_ok=True)
    a.schreiben(os.path.join(ordner, "a.docx"))
    b.schreiben(os.path.join(ordner, "b.docx"))
    return {"name": name, "source": datei, "edits": fall.edits}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus")
    parser.add_argument("out")
    parser.add_argument("--fall", nargs="*", default=sorted(FAELLE))
    args = parser.parse_args()
    faelle, status = [], 0
    for name in args.fall:
        try:
            faelle.append(machen(args.corpus, args.out, name))
        except (RuntimeError, IndexError, TypeError, StopIteration) as e:
            print("%s: %s" % (name, e), file=sys.stderr)
            status = 1
    with io.open(os.path.join(args.out, "faelle.json"), "w", encoding="utf-8") as f:
        json.dump(faelle, f, ensure_ascii=False, indent=1)
    return status


if __name__ == "__main__":
    sys.exit(main())
