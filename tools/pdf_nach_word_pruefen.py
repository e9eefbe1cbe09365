#!/usr/bin/env python3
"""Checks a Word document rebuilt from a PDF against that PDF: LibreOffice's reading of the
rebuilt document (its plain-text export) against pdftotext's words of the PDF (in its own reading
order, and with -layout in the page's physical line order, which reads a table row by row),
and the words of LibreOffice's print of the rebuilt document (headers and footers included; the
print is kept as NEU.gedruckt.pdf for a look), as difflib's ratio
on words and the share of the PDF's words found in order; the same once more with the dot leaders
of contents lines left out on both sides (the rebuilt document draws them as a tab's leader, which
has no text; pdftotext runs the leader into the title and the number, "Title.....12", which here
counts as two words), and once more with the private-use bullet glyphs of Symbol and Wingdings
fonts read as the visible marks the rebuilt document shows (pdftotext passes them through). With the Word file the PDF was printed from: LibreOffice's text of that file against
the rebuilt document's (a table whose cells hold several lines reads cell by cell in both, where
pdftotext reads the page line by line), and the number of top-level tables of both documents.

    tools/pdf_nach_word_pruefen.py QUELLE.pdf NEU.docx [QUELLE.docx]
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


def pdf_woerter(pfad, layout):
    aufruf = ["pdftotext", "-enc", "UTF-8"] + (["-layout"] if layout else []) + [pfad, "-"]
    return subprocess.run(aufruf, check=True, capture_output=True, text=True).stdout.split()


def docx_woerter(pfad, druck):
    """LibreOffice's text of the document, or (druck) the words of LibreOffice's print of it,
    which hold the header and footer of every page; the print is kept beside the document."""
    with tempfile.TemporaryDirectory() as ordner:
        ziel = "pdf" if druck else "txt:Text (encoded):UTF8"
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{ordner}/profil", "--convert-to",
                        ziel, "--outdir", ordner, pfad], check=True, capture_output=True, timeout=180)
        name = os.path.splitext(os.path.basename(pfad))[0]
        if druck:
            gedruckt = os.path.splitext(pfad)[0] + ".gedruckt.pdf"
            os.replace(os.path.join(ordner, name + ".pdf"), gedruckt)
            return pdf_woerter(gedruckt, True)
        with open(os.path.join(ordner, name + ".txt"), encoding="utf-8-sig") as f:
            return f.read().split()


def ohne_leitpunkte(woerter):
    """Words without the dot leaders of contents lines (four or more points in a row), a word cut
    where its leader was."""
    return [t for w in woerter for t in re.split(r"\.{4,}", w) if t]


PRIVATZEICHEN = str.maketrans({0xF0B7: "\u2022", 0xF06C: "\u2022", 0xF0D8: "\u2022", 0xF0A1: "\u2022", 0xF075: "\u2022",
                               0xF0A7: "\u25AA", 0xF0A8: "\u25AB", 0xF0FC: "\u2713", 0xF02D: "-", 0xF0BE: "-"})


def sichtbar(woerter):
    """Words with the private-use bullets of Symbol and Wingdings fonts as their visible marks."""
    return [w.translate(PRIVATZEICHEN) for w in woerter]


def vergleich(name, quelle, neu):
    m = difflib.SequenceMatcher(None, quelle, neu, autojunk=False)
    gleich = sum(b.size for b in m.get_matching_blocks())
    print(f"{name}: words source {len(quelle)}, docx {len(neu)}; ratio {m.ratio():.4f}; "
          f"source words found in order {gleich / max(1, len(quelle)):.4f}")


def tabellen(pfad):
    with zipfile.ZipFile(pfad) as z:
        koerper = ET.fromstring(z.read("word/document.xml")).find(W + "body")
    return sum(1 for e in koerper.iter(W + "tbl") if e is not None) - sum(
        1 for t in koerper.iter(W + "tbl") for _ in t.iter(W + "tbl") if _ is not t)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for druck in (False, True):
        neu = docx_woerter(sys.argv[2], druck)
        for layout in (False, True):
            quelle = pdf_woerter(sys.argv[1], layout)
            name = f"{'print of the docx' if druck else 'docx text'} against pdftotext{' -layout' if layout else ''}"
            vergleich(name, quelle, neu)
            vergleich(name + ", dot leaders left out", ohne_leitpunkte(quelle), ohne_leitpunkte(neu))
            vergleich(name + ", dot leaders left out, bullets as shown", sichtbar(ohne_leitpunkte(quelle)), ohne_leitpunkte(neu))
    if len(sys.argv) == 4:
        vergleich("docx text against the source Word file's text", docx_woerter(sys.argv[3], False), docx_woerter(sys.argv[2], False))
        print(f"tables: source {tabellen(sys.argv[3])}, rebuilt {tabellen(sys.argv[2])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
