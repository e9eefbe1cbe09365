#!/usr/bin/python3
"""Small Word pairs around paragraph marks and table rows:

    word_grenzpaare.py OUT [--fall NAME ...]

For every case, OUT/NAME/a.docx is the original and OUT/NAME/b.docx the revised version, both
minimal packages (content types, relationships, the document part) whose body holds a few
unchanged paragraphs of context around the edit. OUT/faelle.json lists the cases:
{"name", "entries": {kind: count}}, the change-list entries the pair should give (merges and
splits give none: they show as a deleted or an inserted paragraph mark), and for cases that add
or drop table rows "rows": true (the rows, empty cells and all, must come back on both sides).

Cases: two paragraphs merged where the first is short (a sentence, a heading with a full stop,
a list label) and where the second is; a paragraph split where the first piece is short and
where the last is; three paragraphs merged into one; a word and a number changed in a table
cell of a row whose other cells stay, also beside a row added; a row added, and one dropped, with
only one cell filled; a heading indented with tabs merged with the paragraph after it (which the
comparison then finds moved into the merged paragraph).
"""
import argparse
import json
import os
import sys
import zipfile
from xml.sax.saxutils import escape

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
KOPF = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'

VOR = [
    "This agreement is made between the parties named on the first page of this document.",
    "Each party has read the whole of it and had the chance to take advice before signing it.",
]
NACH = [
    "Notices under this agreement are given in writing to the address stated for each party.",
    "This agreement is governed by the law of the place where the seller has its registered office.",
]


def absatz(text):
    """A paragraph of one run; a tab in the text is a w:tab."""
    teile = ['<w:t xml:space="preserve">%s</w:t>' % escape(t) if t else "" for t in text.split("\t")]
    return "<w:p><w:r>%s</w:r></w:p>" % "<w:tab/>".join(teile)


def tabelle(zeilen):
    aus = ['<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>']
    aus += ['<w:gridCol w:w="3000"/>' for _ in zeilen[0]]
    aus.append("</w:tblGrid>")
    for zeile in zeilen:
        aus.append("<w:tr>")
        for zelle in zeile:
            aus.append('<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>%s</w:tc>' % absatz(zelle))
        aus.append("</w:tr>")
    aus.append("</w:tbl>")
    return "".join(aus)


def schreiben(pfad, teile):
    """A minimal Word package whose body holds the given pieces (paragraph texts, or lists of
    rows for a table), each table followed by a paragraph."""
    koerper = "".join(absatz(t) if isinstance(t, str) else tabelle(t) + absatz("") for t in teile)
    eintraege = {
        "[Content_Types].xml": KOPF + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/word/document.xml" ContentType="application/'
        'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "_rels/.rels": KOPF + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="word/document.xml"/></Relationships>',
        "word/document.xml": KOPF + '<w:document xmlns:w="%s" xmlns:r="%s"><w:body>%s'
        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>' % (W, R, koerper),
        "word/_rels/document.xml.rels": KOPF +
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>',
    }
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        for name, inhalt in eintraege.items():
            z.writestr(name, inhalt)


def verbunden(*teile):
    return " ".join(teile)


# Each case: (original pieces, revised pieces, expected entries by kind).
def merge_kurzer_satz():
    a, b = "The seller shall deliver the goods.", "The buyer shall pay the price within thirty days."
    return VOR + [a, b] + NACH, VOR + [verbunden(a, b)] + NACH, {}


TITEL = "Grant of Patent License."
LIZENZ = ("Subject to the terms and conditions of this License, each Contributor hereby grants to You a perpetual, "
          "worldwide, non-exclusive, no-charge, royalty-free, irrevocable patent license to make, have made, use, "
          "offer to sell, sell, import, and otherwise transfer the Work.")


def merge_ueberschrift():
    return VOR + [TITEL, LIZENZ] + NACH, VOR + [verbunden(TITEL, LIZENZ)] + NACH, {}


def merge_marke():
    a, b = "(a)", "the buyer may withhold payment of any amount that is disputed in good faith."
    return VOR + [a, b] + NACH, VOR + [verbunden(a, b)] + NACH, {}


def merge_eingerueckt():
    a = "\t\tPayment & interest"
    b = "Agreeing payment terms which the standard form does not offer is likely to lead to disputes about interest!"
    return VOR + [a, b] + NACH, VOR + [verbunden(a, b)] + NACH, {}


def merge_kurzer_schluss():
    a, b = "The buyer shall pay the price within thirty days of the invoice date.", "No set-off."
    return VOR + [a, b] + NACH, VOR + [verbunden(a, b)] + NACH, {}


def merge_drei():
    a, b, c = "Delivery.", "The seller shall deliver the goods.", "Risk passes to the buyer on delivery of the goods."
    return VOR + [a, b, c] + NACH, VOR + [verbunden(a, b, c)] + NACH, {}


def split_kurzer_anfang():
    a, b = "Delivery.", "The seller shall deliver the goods within ten days of the order."
    return VOR + [verbunden(a, b)] + NACH, VOR + [a, b] + NACH, {}


def split_ueberschrift():
    return VOR + [verbunden(TITEL, LIZENZ)] + NACH, VOR + [TITEL, LIZENZ] + NACH, {}


def split_kurzer_schluss():
    a, b = "The buyer shall pay the price within thirty days of the invoice date.", "No set-off."
    return VOR + [verbunden(a, b)] + NACH, VOR + [a, b] + NACH, {}


ZEILEN = [
    ["Item", "Quantity", "Price"],
    ["Steel bolts", "200", "14.50"],
    ["Copper wire", "50", "31.00"],
    ["Rubber seals", "400", "3.20"],
]


def zelle_wort():
    neu = [list(z) for z in ZEILEN]
    neu[2][0] = "Brass wire"
    return VOR + [ZEILEN] + NACH, VOR + [neu] + NACH, {"repl": 1}


def zelle_zahl():
    neu = [list(z) for z in ZEILEN]
    neu[3][1] = "450"
    return VOR + [ZEILEN] + NACH, VOR + [neu] + NACH, {"repl": 1}


def zelle_neben_neuer_zeile():
    """A row of one filled cell among empty ones, its word changed, and a row added after it: the
    rows share no word, but most of their cells."""
    alt = [["Clause", "Seller", "Buyer"], ["Warranty", "", "Yes"], ["", "No", ""], ["", "Maybe", ""]]
    neu = [list(z) for z in alt]
    neu[2][1] = "Never"
    neu.insert(3, ["", "Later", ""])
    return VOR + [alt] + NACH, VOR + [neu] + NACH, {"repl": 1, "ins": 1}


def zeile_leere_zellen():
    """A row added whose only filled cell is the first; its other cells are empty."""
    neu = [list(z) for z in ZEILEN]
    neu.insert(2, ["Spare fuses", "", ""])
    return VOR + [ZEILEN] + NACH, VOR + [neu] + NACH, {"ins": 1}


def zeile_leere_zellen_weg():
    """The mirror: a row dropped whose only filled cell is the last."""
    alt = [list(z) for z in ZEILEN]
    alt.insert(3, ["", "", "on request"])
    return VOR + [alt] + NACH, VOR + [ZEILEN] + NACH, {"del": 1}


FAELLE = {
    "merge_kurzer_satz": merge_kurzer_satz,
    "merge_ueberschrift": merge_ueberschrift,
    "merge_marke": merge_marke,
    "merge_kurzer_schluss": merge_kurzer_schluss,
    "merge_eingerueckt": merge_eingerueckt,
    "merge_drei": merge_drei,
    "split_kurzer_anfang": split_kurzer_anfang,
    "split_ueberschrift": split_ueberschrift,
    "split_kurzer_schluss": split_kurzer_schluss,
    "zelle_wort": zelle_wort,
    "zelle_zahl": zelle_zahl,
    "zelle_neben_neuer_zeile": zelle_neben_neuer_zeile,
    "zeile_leere_zellen": zeile_leere_zellen,
    "zeile_leere_zellen_weg": zeile_leere_zellen_weg,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--fall", action="append", choices=sorted(FAELLE))
    args = parser.parse_args()
    liste = []
    for name in args.fall or FAELLE:
        alt, neu, eintraege = FAELLE[name]()
        ordner = os.path.join(args.out, name)
        os.makedirs(ordner, exist_ok=True)
        schreiben(os.path.join(ordner, "a.docx"), alt)
        schreiben(os.path.join(ordner, "b.docx"), neu)
        marken = {}
        if name.startswith("merge_"):
            marken["del"] = len(alt) - len(neu)
        elif name.startswith("split_"):
            marken["ins"] = len(neu) - len(alt)
        liste.append({"name": name, "entries": eintraege, "marks": marken, "rows": name.startswith("zeile_")})
    with open(os.path.join(args.out, "faelle.json"), "w", encoding="utf-8") as f:
        json.dump(liste, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
