#!/usr/bin/python3
"""Re-wrapped paragraphs in scans: words put into a paragraph, both versions printed and scanned,
compared by the program; every entry must name the words put in.

    bench/scan_einschuebe.py [--arbeit DIR] [--paare 24] [--programm PATH] [--rastern PATH] [--jobs 3]

Each pair is a page of a few consecutive paragraphs of the Apache licence text of the corpus, set
by LibreOffice from HTML in a font, size and alignment of its own; the revision has a phrase put
into one or two of its paragraphs, so that they re-wrap: their lines end elsewhere, a paragraph may
gain a line and push the rest of the page down. Both prints are rendered in grey and put back as
image-only PDFs (bench_scan_rastern): one at 300 dpi, the other at 200 dpi turned 0.1-0.7 degrees
either way and shifted, some stored as JPEG. The program (semvora-scan-vergleich, report language
en) compares each pair. An entry counts as found when it names the words of a phrase put in on the
new side; every other entry is false, an entry "Change outside the text" above all (the blank end
of a re-wrapped line is no change). Prints a line per pair with its false entries and the totals;
exit code 0 when every phrase is found and no entry is false.

Needs LibreOffice, pdftoppm and the built programs (build/); the corpus from SEMVORA_SHARED, else
../shared beside the checkout. --arbeit keeps the files (prints, scans, annotated PDFs, JSON); a
run in a kept folder takes the prints and scans found there.
"""
import argparse
import concurrent.futures
import html
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EINSCHUEBE = ["and its affiliates", "without undue delay", "in writing", "at its own expense and risk",
              "within thirty days of the request", "or any of its officers"]
SCHRIFTEN = ["Liberation Serif", "Liberation Sans", "Liberation Mono", "DejaVu Sans", "DejaVu Serif"]


def lauf(befehl, **kw):
    return subprocess.run(befehl, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def absaetze():
    geteilt = os.environ.get("SEMVORA_SHARED") or os.path.join(WURZEL, "..", "shared")
    with open(os.path.join(geteilt, "corpus", "single", "txt", "Apache-2.0.txt"), encoding="utf-8") as f:
        bloecke = re.split(r"\n\s*\n", f.read())
    return [t for t in (" ".join(z.strip() for z in b.splitlines() if z.strip()) for b in bloecke) if len(t) >= 120]


def paar(nummer, alle):
    """(original HTML, revision HTML, phrases put in) of one pair."""
    rng = random.Random("einschub-%d" % nummer)
    schrift, groesse = rng.choice(SCHRIFTEN), rng.choice([10, 11, 12, 13])
    ausrichtung = rng.choice(["left", "justify"])
    budget = {10: 3600, 11: 3000, 12: 2500, 13: 2100}[groesse] * (0.8 if "Mono" in schrift else 1.0)
    start = rng.randrange(len(alle))
    teil, laenge = [], 0
    for t in alle[start:] + alle[:start]:
        if laenge + len(t) > budget:
            if len(teil) >= 2:
                break
            t = t[:int(budget - laenge)].rsplit(" ", 1)[0] + "."
        teil.append(t)
        laenge += len(t)
    neu = list(teil)
    einschuebe = []
    for k in rng.sample(range(len(teil)), min(len(teil), rng.choice([1, 2]))):
        stellen = list(re.finditer(r"(?<![\w\-])(the|a|any) ([a-z]{4,})(?=[ ,.;])", neu[k]))
        if not stellen:
            continue
        m = rng.choice(stellen)
        e = rng.choice(EINSCHUEBE)
        neu[k] = neu[k][:m.end(2)] + " " + e + neu[k][m.end(2):]
        einschuebe.append(e)

    def seite(texte):
        stil = "font-family:'%s'; font-size:%dpt; text-align:%s" % (schrift, groesse, ausrichtung)
        return ("<html><head><meta charset=\"utf-8\"></head><body>\n" +
                "".join('<p style="%s">%s</p>\n' % (stil, html.escape(t)) for t in texte) + "</body></html>\n")

    return seite(teil), seite(neu), einschuebe, "%s %dpt %s" % (schrift, groesse, ausrichtung)


def scanart(nummer):
    rng = random.Random("scan-%d" % nummer)
    winkel = rng.choice([-1, 1]) * rng.uniform(0.1, 0.7)
    dx, dy = rng.randint(-6, 6), rng.randint(-4, 4)
    jpeg = rng.choice([0, 0, 85])
    glatt = (300, 0.0, 0, 0, 10 + nummer, 0)
    schief = (200, round(winkel, 2), dx, dy, 500 + nummer, jpeg)
    return (glatt, schief) if nummer % 2 == 0 else (schief, glatt)


def kern(w):
    return re.sub(r"^\W+|\W+$", "", w).lower()


def main():
    teiler = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    teiler.add_argument("--arbeit", help="folder for the files of the run (kept); default: a temporary one")
    teiler.add_argument("--paare", type=int, default=24)
    teiler.add_argument("--jobs", type=int, default=3)
    teiler.add_argument("--programm", default=os.path.join(WURZEL, "build", "tools", "scan_vergleich", "semvora-scan-vergleich"))
    teiler.add_argument("--rastern", default=os.path.join(WURZEL, "build", "bench", "bench_scan_rastern"))
    a = teiler.parse_args()
    for werkzeug in (a.programm, a.rastern):
        if not os.path.exists(werkzeug):
            print("scan_einschuebe: %s not built" % werkzeug, file=sys.stderr)
            return 2
    ordner = a.arbeit or tempfile.mkdtemp(prefix="scan_einschuebe_")
    os.makedirs(ordner, exist_ok=True)
    alle = absaetze()
    try:
        # Both versions of every pair printed by one LibreOffice.
        fehlend, faelle = [], []
        for n in range(a.paare):
            alt_html, neu_html, einschuebe, satz = paar(n, alle)
            faelle.append((n, einschuebe, satz))
            for name, inhalt in (("p%02d_a" % n, alt_html), ("p%02d_b" % n, neu_html)):
                if not os.path.exists(os.path.join(ordner, name + ".pdf")):
                    with open(os.path.join(ordner, name + ".html"), "w", encoding="utf-8") as f:
                        f.write(inhalt)
                    fehlend.append(os.path.join(ordner, name + ".html"))
        if fehlend:
            lauf(["soffice", "-env:UserInstallation=file://" + os.path.join(ordner, "lo_profil"), "--headless", "--norestore",
                  "--infilter=HTML (StarWriter)", "--convert-to", "pdf:writer_pdf_Export", "--outdir", ordner] + fehlend, timeout=1800)

        def ein_paar(fall):
            n, einschuebe, satz = fall
            art_a, art_b = scanart(n)
            scans = []
            for seite, art in (("a", art_a), ("b", art_b)):
                ziel = os.path.join(ordner, "p%02d_%s_scan.pdf" % (n, seite))
                if not os.path.exists(ziel):
                    lauf([a.rastern, os.path.join(ordner, "p%02d_%s.pdf" % (n, seite)), ziel] + [str(x) for x in art])
                scans.append(ziel)
            ausgabe = os.path.join(ordner, "p%02d_vergleich.pdf" % n)
            umgebung = dict(os.environ, LOCALAPPDATA=os.path.join(ordner, "cache"), OMP_THREAD_LIMIT="1")
            r = subprocess.run([a.programm, scans[0], scans[1], ausgabe, "--lang", "en", "--ocr-lang", "auto"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=umgebung, timeout=1800)
            if r.returncode != 0:
                return n, satz, einschuebe, None, r.stderr.decode(errors="replace")[-300:]
            ergebnis = json.loads(r.stdout)
            with open(ausgabe + ".json", "w", encoding="utf-8") as f:
                json.dump(ergebnis, f, ensure_ascii=False, indent=1)
            return n, satz, einschuebe, ergebnis["changes"], ""

        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            ergebnisse = list(pool.map(ein_paar, faelle))
        summe = {"einschuebe": 0, "gefunden": 0, "falsch": 0, "aussen": 0, "paare_aussen": 0}
        for n, satz, einschuebe, changes, fehler in ergebnisse:
            if changes is None:
                print("pair %02d failed: %s" % (n, fehler))
                summe["falsch"] += 1
                continue
            ziele = [[kern(w) for w in e.split()] for e in einschuebe]
            gefunden = [False] * len(ziele)
            falsch = []
            for c in changes:
                neu = [kern(w) for w in c["new"].split()]
                treffer = False
                for k, z in enumerate(ziele):
                    if all(w in neu for w in z):
                        gefunden[k] = treffer = True
                if not treffer:
                    falsch.append(c)
            aussen = [c for c in falsch if c["new"].startswith("Change outside the text")]
            summe["einschuebe"] += len(ziele)
            summe["gefunden"] += sum(gefunden)
            summe["falsch"] += len(falsch)
            summe["aussen"] += len(aussen)
            summe["paare_aussen"] += bool(aussen)
            print("pair %02d  %-26s phrases %d found %d  false entries %d (outside the text %d)"
                  % (n, satz, len(ziele), sum(gefunden), len(falsch), len(aussen)))
            for c in falsch:
                print("    %-4s %-50s | %-50s %s" % (c["kind"], c["old"][:50], c["new"][:50], c["context"]))
        print("total: %d pairs, %d phrases put in, %d found; %d false entries, %d of them outside the text (in %d pairs)"
              % (len(ergebnisse), summe["einschuebe"], summe["gefunden"], summe["falsch"], summe["aussen"], summe["paare_aussen"]))
        return 0 if summe["gefunden"] == summe["einschuebe"] and summe["falsch"] == 0 else 1
    finally:
        if not a.arbeit:
            shutil.rmtree(ordner, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
