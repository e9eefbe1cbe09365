#!/usr/bin/env python3
"""A folder batch over real corpus documents, end to end, against its single runs.

Usage: bench/stapel_lauf.py [PROGRAMM] [--ohne-einzel]

Copies 21 version pairs of the corpus (documents, PDFs and workbooks) into two temporary folders
under names a person gives versions (dates, "_v2", "final", "(2)", a "#" and a "%"; one pair with
only weakly alike names that its wording must confirm; one pair of two kinds that must fail),
runs "PROGRAMM stapel ALT NEU --ja --json" under /usr/bin/time, and prints:
  - how many of the hand-made truth pairs the pairing found, and which it missed or added;
  - that every report exists and "PROGRAMM verify" accepts it, and that the failed pair is red
    in the overview and the status is 1;
  - the overview converted to CSV by LibreOffice, and every link of its sheet pointing at an
    existing report;
  - wall time and peak memory of the batch against the sum and the largest of the single runs
    of the same pairs ("PROGRAMM alt neu --pdf", or --docx for workbooks), unless --ohne-einzel;
    each single run reads its own fresh copies, so that it, like the batch, finds no recognition
    results of an earlier run.
The temporary folders are removed at the end.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zipfile

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KORPUS = os.path.join(os.environ.get("SEMVORA_SHARED", os.path.join(WURZEL, "..", "shared")), "corpus", "pairs")

# (corpus pair folder, extension, name of the original, name of the revised version)
PAARE = [
    ("txt-gfdl-1.2-vs-1.3", "txt", "GFDL Lizenz 2002-11-01", "GFDL Lizenz 2008-11-03"),
    ("txt-gpl-2-vs-gpl-3", "txt", "GNU GPL Fassung", "GNU GPL Fassung final"),
    ("txt-lgpl-2.0-vs-2.1", "txt", "Protokoll Sitzung", "Niederschrift Sitzung"),
    ("txt-mpl-1.1-vs-2.0", "txt", "Mozilla Lizenz", "Mozilla Lizenz (2)"),
    ("txt-rfc2822-vs-rfc5322", "txt", "Internet Message Format Entwurf", "Internet Message Format"),
    ("txt-github-privacy-statement-2019", "txt", "Datenschutzerklaerung_v1", "Datenschutzerklaerung_v2"),
    ("txt-github-terms-of-service-2019", "txt", "Nutzungsbedingungen 01.03.2019", "Nutzungsbedingungen 13.11.2019 final"),
    ("docx-docx4j-contributor-agreement-2013-vs-2018", "docx", "Contributor Agreement 2013", "Contributor Agreement 2018"),
    ("docx-docx4j-getting-started-8.0-vs-8.2", "docx", "Getting Started Handbuch V 8.0", "Getting Started Handbuch V 8.2"),
    ("docx-pandoc-inline-formatting-one-word", "docx", "Inline Formatierung", "Inline Formatierung ueberarbeitet"),
    ("docx-pandoc-lists-resaved-no-text-change", "docx", "Listen Entwurf", "Listen"),
    ("docx-poi-testdocument-sentence-added", "docx", "Testdokument #1", "Testdokument #1 (2)"),
    ("doc-poi-testrange-delete-vs-replacement", "doc", "Bereich Vorlage", "Bereich Vorlage_v2"),
    ("rtf-pandoc-writer-2007-content-added", "rtf", "Pandoc Testsuite 20070501", "Pandoc Testsuite 20070701"),
    ("rtf-pandoc-writer-2022-vs-2026-list-table", "rtf", "Writer Listen 100%", "Writer Listen 100% neu"),
    ("pdf-tracemonkey-plus-comments", "pdf", "Tracemonkey Aufsatz", "Tracemonkey Aufsatz kommentiert"),
    ("pdf-docx4j-getting-started-8.0-vs-8.2", "pdf", "Docx4j Anleitung_v1", "Docx4j Anleitung_v2"),
    ("xls-poi-lookup-cell-cleared-rows-added", "xls", "Lookup Testfaelle 2020", "Lookup Testfaelle 2023"),
    ("csv-sp500-constituents-2024-vs-2025", "csv", "SP500 Bestand 2024-12-02", "SP500 Bestand 2025-08-12"),
    ("ods-calamine-issues-sheet-and-names-added", "ods", "Issues Mappe", "Issues Mappe final"),
    ("xlsx-poi-numberformat-row-moved", "xlsx", "Zahlenformate Entwurf", "Zahlenformate"),
]
# A pair by name of two kinds: it must fail with its red row.
FALSCH = (("pdf-tracemonkey-plus-comments", "a.pdf", "Vertrag.pdf"), ("xlsx-poi-numberformat-row-moved", "b.xlsx", "Vertrag.xlsx"))


def gemessen(befehl):
    """Runs the command under /usr/bin/time -v: (status, stdout, seconds, peak kB)."""
    start = time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-v"] + befehl, capture_output=True, text=True)
    dauer = time.monotonic() - start
    spitze = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr).group(1))
    return p.returncode, p.stdout, dauer, spitze


def main():
    programm = os.path.abspath(next((a for a in sys.argv[1:] if not a.startswith("--")), os.path.join(WURZEL, "semvora")))
    einzel = "--ohne-einzel" not in sys.argv
    if not os.path.isdir(KORPUS):
        print("Kein Korpus unter", KORPUS)
        return 0
    tmp = tempfile.mkdtemp(prefix="stapel_lauf_")
    try:
        alt, neu = os.path.join(tmp, "alt"), os.path.join(tmp, "neu")
        os.makedirs(alt)
        os.makedirs(neu)
        wahr = set()
        for ordner, ext, a, b in PAARE:
            shutil.copy(os.path.join(KORPUS, ordner, "a." + ext), os.path.join(alt, a + "." + ext))
            shutil.copy(os.path.join(KORPUS, ordner, "b." + ext), os.path.join(neu, b + "." + ext))
            wahr.add((a + "." + ext, b + "." + ext))
        (oa, da, na), (ob, db, nb) = FALSCH
        shutil.copy(os.path.join(KORPUS, oa, da), os.path.join(alt, na))
        shutil.copy(os.path.join(KORPUS, ob, db), os.path.join(neu, nb))
        wahr.add((na, nb))
        print(f"{len(os.listdir(alt)) + len(os.listdir(neu))} Dateien, {len(wahr)} wahre Paare")

        status, aus, dauer, spitze = gemessen([programm, "stapel", alt, neu, "--ja", "--json"])
        ergebnis = json.loads(aus)
        gefunden = {(os.path.basename(p["alt"]), os.path.basename(p["neu"])) for p in ergebnis["paare"]}
        print(f"Paarung: {len(wahr & gefunden)} von {len(wahr)} wahren Paaren gefunden; "
              f"fehlend {sorted(wahr - gefunden)}, zusaetzlich {sorted(gefunden - wahr)}")
        print(f"Status {status} (1 erwartet: ein Paar zweier Arten)")
        fehler = 0
        for p in ergebnis["paare"]:
            if p["befund"]:
                print(f"  Befund {os.path.basename(p['neu'])}: {p['befund']}")
                continue
            v = subprocess.run([programm, "verify", p["bericht"]], capture_output=True, text=True)
            if not os.path.isfile(p["bericht"]) or v.returncode != 0:
                fehler += 1
                print(f"  NICHT BESTAETIGT: {p['bericht']}: {v.stdout.strip()}")
        print(f"Berichte: {sum(1 for p in ergebnis['paare'] if p['bericht'])}, davon {fehler} nicht bestaetigt")

        uebersicht = ergebnis["uebersicht"]
        with zipfile.ZipFile(uebersicht) as z:
            rels = z.read("xl/worksheets/_rels/sheet1.xml.rels").decode()
        ziele = re.findall(r'Target="(file://[^"]*)"', rels)
        kaputt = [t for t in ziele if not os.path.isfile(urllib.parse.unquote(urllib.parse.urlparse(t).path))]
        print(f"Links der Uebersicht: {len(ziele)}, davon ohne Datei {len(kaputt)} {kaputt[:3]}")
        csv = os.path.join(tmp, "csv")
        subprocess.run(["soffice", "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                        "--outdir", csv, uebersicht], capture_output=True, timeout=300)
        for zeile in open(os.path.join(csv, os.path.splitext(os.path.basename(uebersicht))[0] + ".csv"), encoding="utf-8"):
            print("  |", zeile.rstrip())

        print(f"Stapel: {dauer:.1f} s, Spitze {spitze / 1024:.0f} MiB")
        if einzel:
            summe, groesste = 0.0, 0
            for i, (ordner, ext, a, b) in enumerate(PAARE):
                art = "--docx" if ext in ("xls", "csv", "ods", "xlsx") else "--pdf"
                # Fresh copies: text recognition keeps its results by path, and a single run on the
                # batch's files would find them there and be measured without recognition.
                einzeln = os.path.join(tmp, "einzeln", str(i))
                os.makedirs(einzeln)
                ea, en = os.path.join(einzeln, "a." + ext), os.path.join(einzeln, "b." + ext)
                shutil.copy(os.path.join(KORPUS, ordner, "a." + ext), ea)
                shutil.copy(os.path.join(KORPUS, ordner, "b." + ext), en)
                _, _, d, s = gemessen([programm, ea, en, art, "-o", einzeln])
                summe += d
                groesste = max(groesste, s)
            print(f"Einzelne Laeufe: Summe {summe:.1f} s, groesste Spitze {groesste / 1024:.0f} MiB")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
