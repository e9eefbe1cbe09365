#!/usr/bin/env python3
"""The program against pdftotext on PDFs, as whole processes: reading speed, and edits found.

    bench/pdf_gegen_pdftotext.py [--runs 9] [--bench build/bench/bench_pdf_seiten] [FILE.pdf]
    bench/pdf_gegen_pdftotext.py --satz OUT/satz.json [--programm build/semvora] [--bilder DIR] [--fenster]

Speed: runs the page-data reader and pdftotext in turn (one warm-up each, then A B A B ...),
prints each one's median wall time and the median of the pair-by-pair ratios. The default file is
the 145-page RISC-V instruction-set manual of the shared corpus (SEMVORA_SHARED, else ../shared
beside the checkout); the goal is a ratio below 2.

Edits (--satz, a set written by tools/pdf_layoutsatz.py): compares every pair in both directions
as a user would (the program with --json-out) and, for the same pair, runs the script a user could
write in minutes: pdftotext on both files, the words split at white space, difflib's opcodes on
the two word lists. Per pair and direction it prints the seeded edits each finds and the entries
(the program's differences, difflib's changed opcodes) that explain no seeded edit. An edit counts
as found by the program when an entry's old text holds the edit's old words and its new text does
not (and the other way round for the new words); by difflib when a changed opcode holds some of
its words with the edit's words in its context. An entry is explained when it finds an edit or
its words on each side are part of one edit's words on that side. With --bilder the program also
writes the redline PDF of each pair (--pdf) and every page of it is rendered there (pdftoppm,
50 dpi) for looking at. With --fenster each pair also takes the window's road: both PDFs rebuilt
as Word files (build/tools/pdf_nach_word/semvora-pdf-nach-word), the two Word files compared; its
edits found and unexplained entries stand in two more columns.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(WURZEL, "tools"))


def korpus_datei():
    geteilt = os.environ.get("SEMVORA_SHARED") or os.path.join(WURZEL, "..", "shared")
    return os.path.join(geteilt, "corpus", "pairs", "pdf-riscv-unprivileged-spec-2.1-vs-2.2", "b.pdf")


def zeit(befehl):
    anfang = time.perf_counter()
    subprocess.run(befehl, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - anfang


def geschwindigkeit(a):
    if not os.path.exists(a.pdf):
        print("pdf_gegen_pdftotext: %s not found (shared corpus absent?)" % a.pdf, file=sys.stderr)
        return 1
    unser = [a.bench, a.pdf]
    ihr = ["pdftotext", "-q", a.pdf, os.devnull]
    zeit(unser), zeit(ihr)
    unsere, ihre, verhaeltnisse = [], [], []
    for _ in range(a.runs):
        u, i = zeit(unser), zeit(ihr)
        unsere.append(u)
        ihre.append(i)
        verhaeltnisse.append(u / i)
    print("page data:  median %.3f s (min %.3f)" % (statistics.median(unsere), min(unsere)))
    print("pdftotext:  median %.3f s (min %.3f)" % (statistics.median(ihre), min(ihre)))
    print("ratio:      median %.2f (min %.2f, max %.2f) over %d pairs" % (
        statistics.median(verhaeltnisse), min(verhaeltnisse), max(verhaeltnisse), a.runs))
    return 0


# ---------------------------------------------------------------------------------------------
# Edits found (the counting of tools/layoutsatz_zaehlung.py)

def programm_lauf(programm, alt_pdf, neu_pdf, ordner, pdf):
    json_pfad = os.path.join(ordner, "ergebnis.json")
    befehl = [programm, alt_pdf, neu_pdf, "--json-out", json_pfad, "--lang", "en", "-o", ordner]
    if pdf:
        befehl.append("--pdf")
    r = subprocess.run(befehl, capture_output=True, text=True)
    if not os.path.exists(json_pfad):
        raise RuntimeError("the program wrote no result (%d): %s" % (r.returncode, r.stdout + r.stderr))
    with open(json_pfad, encoding="utf-8") as f:
        return json.load(f)


def fensterweg(a, alt_pdf, neu_pdf, ordner):
    """The program's result on the two PDFs rebuilt as Word files, as the window compares them."""
    docx = []
    for name, pdf in (("alt", alt_pdf), ("neu", neu_pdf)):
        ziel = os.path.join(ordner, name + ".docx")
        subprocess.run([a.rekonstruktion, pdf, ziel, "--ohne-erkennung"], check=True, capture_output=True)
        docx.append(ziel)
    aus = os.path.join(ordner, "fenster")
    os.makedirs(aus)
    return programm_lauf(a.programm, docx[0], docx[1], aus, False)


def saetze(a):
    from layoutsatz_zaehlung import difflib_zaehlen, erklaert, findet, umgekehrt, worte
    with open(a.satz, encoding="utf-8") as f:
        satz = json.load(f)
    summe = {"edits": 0, "wir": 0, "difflib": 0, "wir_unerklaert": 0, "difflib_unerklaert": 0}
    summe.update({"fenster": 0, "fenster_unerklaert": 0})
    print("%-9s %-6s %6s %8s %8s %10s %10s" % ("pair", "dir", "edits", "program", "difflib", "prog.unexp", "diff.unexp") +
          (" %8s %10s" % ("window", "win.unexp") if a.fenster else ""))
    for art in satz["arten"]:
        for richtung in ("a->b", "b->a"):
            alt_pdf, neu_pdf = (art["alt"], art["neu"]) if richtung == "a->b" else (art["neu"], art["alt"])
            edits = art["edits"] if richtung == "a->b" else [umgekehrt(e) for e in art["edits"]]
            with tempfile.TemporaryDirectory(prefix="svbench_") as tmp:
                ergebnis = programm_lauf(a.programm, alt_pdf, neu_pdf, tmp, bool(a.bilder))
                fenster = fensterweg(a, alt_pdf, neu_pdf, tmp) if a.fenster else None
                if a.bilder:
                    pdfs = [n for n in os.listdir(tmp) if n.endswith(".pdf")]
                    for n in pdfs:
                        ziel = os.path.join(a.bilder, "%s_%s" % (art["name"], richtung.replace("->", "")))
                        subprocess.run(["pdftoppm", "-r", "50", "-png", os.path.join(tmp, n), ziel], check=True)
            eintraege = [(worte(x["alt"]), worte(x["neu"]), x) for x in ergebnis["abweichungen"]]
            wir = sum(any(findet(al, ne, e) for al, ne, _ in eintraege) for e in edits)
            unerklaert = [x for al, ne, x in eintraege if not erklaert(al, ne, edits)]
            d_wir, d_unerklaert, _ = difflib_zaehlen(alt_pdf, neu_pdf, edits)
            zeile = "%-9s %-6s %6d %8d %8d %10d %10d" % (art["name"], richtung, len(edits), wir, d_wir, len(unerklaert),
                                                         d_unerklaert)
            if fenster is not None:
                f_eintraege = [(worte(x["alt"]), worte(x["neu"])) for x in fenster["abweichungen"]]
                f_wir = sum(any(findet(al, ne, e) for al, ne in f_eintraege) for e in edits)
                f_unerklaert = sum(not erklaert(al, ne, edits) for al, ne in f_eintraege)
                zeile += " %8d %10d" % (f_wir, f_unerklaert)
                summe["fenster"] += f_wir
                summe["fenster_unerklaert"] += f_unerklaert
            print(zeile)
            if a.zeigen:
                for e in edits:
                    if not any(findet(al, ne, e) for al, ne, _ in eintraege):
                        print("    missed: %s [%s -> %s]" % (e["art"], e["alt"], e["neu"]))
                for x in unerklaert:
                    print("    unexplained: %s | %s | %s" % (x["art"], x["alt"][:90], x["neu"][:90]))
            summe["edits"] += len(edits)
            summe["wir"] += wir
            summe["difflib"] += d_wir
            summe["wir_unerklaert"] += len(unerklaert)
            summe["difflib_unerklaert"] += d_unerklaert
    print("%-9s %-6s %6d %8d %8d %10d %10d" % ("all", "", summe["edits"], summe["wir"], summe["difflib"],
                                                summe["wir_unerklaert"], summe["difflib_unerklaert"]) +
          (" %8d %10d" % (summe["fenster"], summe["fenster_unerklaert"]) if a.fenster else ""))
    return 0


def main():
    teiler = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    teiler.add_argument("pdf", nargs="?", default=korpus_datei())
    teiler.add_argument("--runs", type=int, default=9)
    teiler.add_argument("--bench", default=os.path.join(WURZEL, "build", "bench", "bench_pdf_seiten"))
    teiler.add_argument("--satz", help="satz.json of tools/pdf_layoutsatz.py: count edits found instead of timing")
    teiler.add_argument("--programm", default=os.path.join(WURZEL, "build", "semvora"))
    teiler.add_argument("--bilder", help="folder for the rendered pages of each pair's redline PDF")
    teiler.add_argument("--zeigen", action="store_true", help="list the edits missed and the unexplained entries")
    teiler.add_argument("--fenster", action="store_true", help="also the window's road: both PDFs rebuilt as Word files")
    teiler.add_argument("--rekonstruktion", default=os.path.join(WURZEL, "build", "tools", "pdf_nach_word", "semvora-pdf-nach-word"))
    a = teiler.parse_args()
    if a.satz:
        if a.bilder:
            os.makedirs(a.bilder, exist_ok=True)
        return saetze(a)
    return geschwindigkeit(a)


if __name__ == "__main__":
    sys.exit(main())
