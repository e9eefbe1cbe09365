#!/usr/bin/python3
"""Text pairs whose empty lines move, checked through LibreOffice against the two inputs:

    textpaare_leerzeilen.py OUT [--von 0] [--anzahl 200] [--fall N ...] [--saat 89] [--rtf]
                            [--programm build/semvora [--jobs 2] [--timeout 900]]

Case N is built from a random generator seeded with (SAAT, N) alone, so any case is rebuilt by its
number. OUT/NNNNN/a.txt is the original, OUT/NNNNN/b.txt the revised version (with --rtf both as
plain RTF files, a.rtf and b.rtf, one RTF paragraph per line). OUT/faelle.json lists the cases:
{"nr", "edits": [...]}.

The original is a few paragraphs of words with 0 to 3 empty lines at the start, between any two
and at the end. The edits: a run of empty lines inserted, removed or changed in length; a
paragraph inserted among, before or after empty lines, with empty lines of its own around it; a
paragraph deleted with or without the empty lines after it; words added at the end or the start
of a paragraph, or one replaced, beside a changed run of empty lines; two paragraphs merged
across their empty lines; one split with empty lines between its halves.

With --programm every pair runs through the program as a user starts it, and one headless
LibreOffice accepts and rejects all tracked changes of each redline: accepting must give the
revised lines and rejecting the original lines, paragraph for paragraph, word for word (case
folded, as the program reads text files), empty lines between paragraphs with words counting as
paragraphs (those before the first and after the last aside). Prints one line per case that
fails, then "cases N, exact accept A, exact reject R, no redline X"; exit code 0 when every case
is exact, 1 when one is not, 2 when LibreOffice cannot be run.
"""
import argparse
import concurrent.futures
import json
import os
import random
import subprocess
import sys

WOERTER = (
    "agreement party buyer seller goods price delivery notice term clause payment invoice warranty "
    "liability damages breach remedy consent assignment licence territory product service supplier "
    "customer order quantity schedule date month year period renewal termination default interest "
    "amount sum fee cost tax duty account record audit report data licensee licensor software source "
    "object code copy version section article annex exhibit schedule recital witness signature"
).split()


def satz(rng, n=None):
    n = n or rng.randint(3, 9)
    w = [rng.choice(WOERTER) for _ in range(n)]
    w[0] = w[0].capitalize()
    return " ".join(w) + "."


def original(rng):
    """[(lines before the first paragraph), paragraph, gap, paragraph, gap, ..., paragraph, end]:
    a list of ("text", t) and ("leer", n) alternating, starting and ending with ("leer", n)."""
    teile = [("leer", rng.choice((0, 0, 1, 2, 3)))]
    for i in range(rng.randint(3, 6)):
        if i:
            teile.append(("leer", rng.choice((0, 1, 1, 1, 2, 3))))
        teile.append(("text", satz(rng)))
    teile.append(("leer", rng.choice((0, 0, 1, 2, 3))))
    return teile


def zeilen(teile):
    out = []
    for art, wert in teile:
        if art == "leer":
            out += [""] * wert
        else:
            out.append(wert)
    return out


def normal(teile):
    """Adjacent runs of empty lines joined, so that texts and runs alternate again."""
    out = []
    for art, wert in teile:
        if art == "leer" and out and out[-1][0] == "leer":
            out[-1] = ("leer", out[-1][1] + wert)
        elif art == "text" and out and out[-1][0] == "text":
            out.append(("leer", 0))
            out.append((art, wert))
        else:
            out.append((art, wert))
    if not out or out[0][0] != "leer":
        out.insert(0, ("leer", 0))
    if out[-1][0] != "leer":
        out.append(("leer", 0))
    return out


def bearbeiten(rng, teile):
    """One edit of the parts, in place; returns its name."""
    texte = [i for i, (art, _) in enumerate(teile) if art == "text"]
    luecken = [i for i, (art, _) in enumerate(teile) if art == "leer"]
    art = rng.choice(("leer", "leer", "absatz_neu", "absatz_neu", "absatz_weg", "wort_ende", "wort_ende",
                      "wort_anfang", "wort_ersetzt", "zusammen", "geteilt"))
    if art == "leer":
        i = rng.choice(luecken)
        alt = teile[i][1]
        teile[i] = ("leer", rng.choice([n for n in range(5) if n != alt]))
        return "leer %d->%d" % (alt, teile[i][1])
    if art == "absatz_neu":
        i = rng.choice(luecken)
        n = teile[i][1]
        vor = rng.randint(0, n)
        um = (rng.choice((0, 0, 1, 2)), rng.choice((0, 0, 1, 2)))
        teile[i:i + 1] = [("leer", vor + um[0]), ("text", satz(rng)), ("leer", n - vor + um[1])]
        return "absatz_neu %d+%d|%d+%d" % (vor, um[0], n - vor, um[1])
    if art == "absatz_weg":
        if len(texte) < 2:
            return None
        i = rng.choice(texte)
        nach = rng.choice(("bleibt", "weg", "anders"))
        if nach == "bleibt":
            teile[i] = ("leer", 0)
        elif nach == "weg":
            teile[i:i + 2] = [("leer", 0)]
        else:
            teile[i:i + 2] = [("leer", rng.randint(0, 3))]
        return "absatz_weg " + nach
    i = rng.choice(texte)
    w = teile[i][1][:-1].split()
    if art == "wort_ende":
        w += [rng.choice(WOERTER) for _ in range(rng.randint(1, 3))]
    elif art == "wort_anfang":
        w = [rng.choice(WOERTER).capitalize()] + [w[0].lower()] + w[1:]
    elif art == "wort_ersetzt":
        k = rng.randrange(len(w))
        w[k] = rng.choice([x for x in WOERTER if x != w[k].lower()])
    elif art == "zusammen":
        if i + 2 >= len(teile) or teile[i + 2][0] != "text":
            return None
        teile[i:i + 3] = [("text", " ".join(w) + " " + teile[i + 2][1][0].lower() + teile[i + 2][1][1:])]
        return "zusammen"
    elif art == "geteilt":
        if len(w) < 4:
            return None
        k = rng.randint(2, len(w) - 2)
        teile[i:i + 1] = [("text", " ".join(w[:k]) + "."), ("leer", rng.randint(0, 2)),
                          ("text", w[k].capitalize() + " " + " ".join(w[k + 1:]) + ".")]
        return "geteilt"
    teile[i] = ("text", " ".join(w) + ".")
    # Words edited beside a run of empty lines that changes too.
    j = i + rng.choice((-1, 1))
    if 0 <= j < len(teile) and rng.random() < 0.7:
        teile[j] = ("leer", rng.choice([n for n in range(4) if n != teile[j][1]]))
        return art + " leer"
    return art


def fall(saat, nr):
    rng = random.Random("%d/%d" % (saat, nr))
    teile = original(rng)
    neu = list(teile)
    edits = []
    while not edits or (len(edits) < 3 and rng.random() < 0.4):
        e = bearbeiten(rng, neu)
        if e:
            edits.append(e)
            neu = normal(neu)
    return zeilen(teile), zeilen(neu), edits


def rtf(lines):
    def esc(t):
        return t.replace("\\", "\\\\").replace("{", "\\{").replace("}", "\\}")
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n" + "".join(
        "{\\pard %s\\par}\n" % esc(t) for t in lines) + "}\n"


def schreiben(out, saat, nummern, als_rtf):
    faelle = []
    for nr in nummern:
        a, b, edits = fall(saat, nr)
        ordner = os.path.join(out, "%05d" % nr)
        os.makedirs(ordner, exist_ok=True)
        for name, lines in (("a", a), ("b", b)):
            with open(os.path.join(ordner, name + (".rtf" if als_rtf else ".txt")), "w", encoding="utf-8") as f:
                f.write(rtf(lines) if als_rtf else "\n".join(lines) + "\n")
        faelle.append({"nr": nr, "edits": edits, "a": a, "b": b})
    with open(os.path.join(out, "faelle.json"), "w", encoding="utf-8") as f:
        json.dump(faelle, f, indent=1)
    return faelle


def programm_lauf(programm, ordner, endung):
    aus = os.path.join(ordner, "aus")
    os.makedirs(aus, exist_ok=True)
    for name in os.listdir(aus):
        os.remove(os.path.join(aus, name))
    subprocess.run([programm, os.path.join(ordner, "a" + endung), os.path.join(ordner, "b" + endung), "-o", aus,
                    "--lang", "en"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    docx = [n for n in os.listdir(aus) if n.endswith(".docx")]
    return os.path.join(aus, docx[0]) if docx else None


def pruefen(out, faelle, args):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from lo_sitzung import Sitzung
    from redline_gegen_eingaben import absaetze_bis_anhang, absatzunterschiede

    endung = ".rtf" if args.rtf else ".txt"
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        redlines = list(pool.map(lambda f: programm_lauf(args.programm, os.path.join(out, "%05d" % f["nr"]), endung),
                                 faelle))
    zahl = {"accept": 0, "reject": 0, "ohne": 0}
    with Sitzung(args.timeout, "svleer_") as office:
        try:
            office.start()
            for f, redline in zip(faelle, redlines):
                if redline is None:
                    zahl["ohne"] += 1
                    print("%05d: no redline (%s)" % (f["nr"], "; ".join(f["edits"])))
                    continue
                fassungen = office.fassungen(redline, absaetze_bis_anhang)
                probleme = []
                for seite, quelle in (("accept", f["b"]), ("reject", f["a"])):
                    p = absatzunterschiede(seite, fassungen[seite], quelle, True, True)
                    zahl[seite] += not p
                    probleme += p
                if probleme:
                    print("%05d: %s\n   %s" % (f["nr"], "; ".join(f["edits"]), "\n   ".join(probleme)), flush=True)
        except Exception as e:  # LibreOffice missing, crashed or too slow
            print("textpaare_leerzeilen: %s" % office.grund(e), file=sys.stderr)
            return 2
    print("cases %d, exact accept %d, exact reject %d, no redline %d" % (
        len(faelle), zahl["accept"], zahl["reject"], zahl["ohne"]))
    return 0 if zahl["accept"] == zahl["reject"] == len(faelle) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--von", type=int, default=0)
    parser.add_argument("--anzahl", type=int, default=200)
    parser.add_argument("--fall", type=int, nargs="*", help="only these case numbers")
    parser.add_argument("--saat", type=int, default=89)
    parser.add_argument("--rtf", action="store_true")
    parser.add_argument("--programm")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    nummern = args.fall if args.fall else range(args.von, args.von + args.anzahl)
    faelle = schreiben(args.out, args.saat, nummern, args.rtf)
    return pruefen(args.out, faelle, args) if args.programm else 0


if __name__ == "__main__":
    sys.exit(main())
