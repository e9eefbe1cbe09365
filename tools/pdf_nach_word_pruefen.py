#!/usr/bin/env python3
"""Checks a Word document rebuilt from a PDF against that PDF, as difflib's ratio on words and the
share of the PDF's words found in order:

- LibreOffice's text of the rebuilt document (its plain-text export, which leaves out the header
  and footer and puts footnotes where LibreOffice's export puts them) against pdftotext's words
  of the PDF;
- LibreOffice's print of the rebuilt document (kept as NEU.gedruckt.pdf for a look) against the
  PDF, both read by pdftotext the same way: this holds headers, footers and footnotes where a
  reader sees them on the page.

Each in three of pdftotext's reading orders: its own (which may read a table column by column),
-layout (the page's physical lines, which interleaves the lines of cells side by side) and -raw
(the order in which the page draws its text: for a LibreOffice print the document's own order,
cell after cell, in the source as in the print of the rebuilt document); each also
with the dot leaders of contents lines left out on both sides (the rebuilt document draws them as
a tab's leader, which has no text; pdftotext runs the leader into the title and the number,
"Title.....12", which there counts as two words), and with the private-use bullet glyphs of
Symbol and Wingdings fonts read as the visible marks the rebuilt document shows (pdftotext passes
them through). With the Word file the PDF was printed from: LibreOffice's text of that file
against the rebuilt document's (a table whose cells hold several lines reads cell by cell in
both), and the number of top-level tables of both documents. With --stellen, the stretches where
the words differ, with a few words of context, for the text and the print in the plain order.

    tools/pdf_nach_word_pruefen.py QUELLE.pdf NEU.docx [QUELLE.docx] [--stellen]
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
UMFELD = 4


LESARTEN = ("", "-layout", "-raw")


def pdf_woerter(pfad, lesart):
    aufruf = ["pdftotext", "-enc", "UTF-8"] + ([lesart] if lesart else []) + [pfad, "-"]
    return subprocess.run(aufruf, check=True, capture_output=True, text=True).stdout.split()


def libreoffice(pfad, ziel, ordner):
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{ordner}/profil", "--convert-to", ziel,
                    "--outdir", ordner, pfad], check=True, capture_output=True, timeout=180)
    return os.path.join(ordner, os.path.splitext(os.path.basename(pfad))[0])


def docx_text(pfad):
    """The words of LibreOffice's plain-text export of the document."""
    with tempfile.TemporaryDirectory() as ordner:
        with open(libreoffice(pfad, "txt:Text (encoded):UTF8", ordner) + ".txt", encoding="utf-8-sig") as f:
            return f.read().split()


def docx_druck(pfad):
    """LibreOffice's print of the document, kept beside it; returns its path."""
    with tempfile.TemporaryDirectory() as ordner:
        gedruckt = os.path.splitext(pfad)[0] + ".gedruckt.pdf"
        os.replace(libreoffice(pfad, "pdf", ordner) + ".pdf", gedruckt)
        return gedruckt


def ohne_leitpunkte(woerter):
    """Words without the dot leaders of contents lines (four or more points in a row), a word cut
    where its leader was."""
    return [t for w in woerter for t in re.split(r"\.{4,}", w) if t]


PRIVATZEICHEN = str.maketrans({0xF0B7: "\u2022", 0xF06C: "\u2022", 0xF0D8: "\u2022", 0xF0A1: "\u2022", 0xF075: "\u2022",
                               0xF0A7: "\u25AA", 0xF0A8: "\u25AB", 0xF0FC: "\u2713", 0xF02D: "-", 0xF0BE: "-"})


def sichtbar(woerter):
    """Words with the private-use bullets of Symbol and Wingdings fonts as their visible marks."""
    return [w.translate(PRIVATZEICHEN) for w in woerter]


def vergleich(name, quelle, neu, stellen=False):
    m = difflib.SequenceMatcher(None, quelle, neu, autojunk=False)
    gleich = sum(b.size for b in m.get_matching_blocks())
    print(f"{name}: words source {len(quelle)}, docx {len(neu)}; ratio {m.ratio():.4f}; "
          f"source words found in order {gleich / max(1, len(quelle)):.4f}")
    if not stellen:
        return
    for art, i1, i2, j1, j2 in m.get_opcodes():
        if art == "equal":
            continue
        davor = " ".join(quelle[max(0, i1 - UMFELD):i1])
        print(f"  {art} source {i1}:{i2} docx {j1}:{j2}  ... {davor} [{' '.join(quelle[i1:i2])}] -> "
              f"[{' '.join(neu[j1:j2])}] {' '.join(quelle[i2:i2 + UMFELD])} ...")


def fassungen(name, quelle, neu, stellen):
    vergleich(name, quelle, neu, stellen)
    vergleich(name + ", dot leaders left out", ohne_leitpunkte(quelle), ohne_leitpunkte(neu))
    vergleich(name + ", dot leaders left out, bullets as shown", sichtbar(ohne_leitpunkte(quelle)), ohne_leitpunkte(neu))


def tabellen(pfad):
    with zipfile.ZipFile(pfad) as z:
        koerper = ET.fromstring(z.read("word/document.xml")).find(W + "body")
    return sum(1 for e in koerper.iter(W + "tbl") if e is not None) - sum(
        1 for t in koerper.iter(W + "tbl") for _ in t.iter(W + "tbl") if _ is not t)


def main():
    stellen = "--stellen" in sys.argv[1:]
    argumente = [a for a in sys.argv[1:] if a != "--stellen"]
    if len(argumente) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pdf, neu = argumente[0], argumente[1]
    text = docx_text(neu)
    gedruckt = docx_druck(neu)
    for lesart in LESARTEN:
        art = " " + lesart if lesart else ""
        quelle = pdf_woerter(pdf, lesart)
        fassungen(f"docx text against pdftotext{art}", quelle, text, stellen and not lesart)
        fassungen(f"print of the docx against the PDF, both pdftotext{art}", quelle, pdf_woerter(gedruckt, lesart),
                  stellen and not lesart)
    if len(argumente) == 3:
        vergleich("docx text against the source Word file's text", docx_text(argumente[2]), text)
        print(f"tables: source {tabellen(argumente[2])}, rebuilt {tabellen(neu)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
