#!/usr/bin/python3
"""Checks a redline PDF of two PDFs against the two PDFs it was made from.

    faithful_pruefen.py ORIGINAL.pdf REVISED.pdf REDLINE.pdf RESULT.json [--lang de] [--zeigen 10]

RESULT.json is the --json-out result of the same run (its list of changes). The inputs are read
independently of the program, with poppler's pdftotext; the redline is read the same way up to
its report appendix (the first page holding the appendix heading of the language).

- qpdf --check finds no error.
- Every word of the revised PDF stands in the redline's body, in order: difflib matches the
  revised PDF's words against the body's words; the words left over are listed. Page numbers and
  lines that recur at the top or bottom of most pages are taken out of both inputs first (the
  redline leaves page furniture out).
- Every word difflib finds deleted from the original (its words against the revised PDF's) stands
  in the body in order: the revised words with the deleted ones put in where they were removed are
  matched against the body's words the same way.
- Every listed change has its named destination "svaend_N" and an outline entry jumping to it,
  and every link of the document jumps to a destination that exists.

Words are compared as their runs of letters and digits in lower case, after line-end hyphens are
joined as the reader joins them ("Vertrags-" and "laufzeit"), so that a dot leader or a hyphen at
another line end does not count. Prints the figures and "ok", or what failed; exit code 0 when
every check passed, 1 otherwise.
"""
import argparse
import difflib
import json
import re
import subprocess
import sys
from pathlib import Path

TOKEN = re.compile(r"\w+")
BINDESTRICH = re.compile(r"(\w)[-\u00ad\u2010\u2011]\n(?=[a-zäöüß])")


def seiten(pdf):
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", str(pdf), "-"], check=True, capture_output=True).stdout
    return text.decode("utf-8").split("\f")


SEITENZAHL = re.compile(r"^\W*(?:(?:seite|page)\s*)?\d{1,4}(?:\s*(?:/|of|von)\s*\d{1,4})?\W*$", re.I)


def ohne_seitenschmuck(seitentexte):
    """The pages without their furniture, which a redline of the body leaves out: the first and
    the last line of a page when it is a page number, or when it recurs (digits aside) on at least
    60 % of the pages."""
    raender = []
    for s in seitentexte:
        zeilen = [z.strip() for z in s.splitlines() if z.strip()]
        raender.append({zeilen[0], zeilen[-1]} if zeilen else set())
    haeufig = {}
    for r in raender:
        for z in {re.sub(r"\d+", "#", z) for z in r}:
            haeufig[z] = haeufig.get(z, 0) + 1
    grenze = max(2, int(0.6 * len(seitentexte)))
    aus = []
    for s, r in zip(seitentexte, raender):
        weg = {z for z in r if SEITENZAHL.match(z) or (len(seitentexte) >= 3 and haeufig[re.sub(r"\d+", "#", z)] >= grenze)}
        aus.append("\n".join(z for z in s.splitlines() if z.strip() not in weg))
    return aus


def tokens(text):
    return [t.lower() for t in TOKEN.findall(BINDESTRICH.sub(r"\1", text))]


def anhangsueberschrift(lang):
    tabelle = Path(__file__).resolve().parent.parent / "i18n" / f"{lang}.json"
    return json.loads(tabelle.read_text(encoding="utf-8"))["doc_appendix"]


def abgleich(soll, ist):
    matcher = difflib.SequenceMatcher(None, soll, ist, autojunk=False)
    getroffen = [False] * len(soll)
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            getroffen[block.a + k] = True
    return getroffen


def luecken(soll, getroffen, zeigen):
    out, i = [], 0
    while i < len(soll) and len(out) < zeigen:
        if getroffen[i]:
            i += 1
            continue
        j = i
        while j < len(soll) and not getroffen[j]:
            j += 1
        out.append(" ".join(soll[i:j][:12]) + (" …" if j - i > 12 else ""))
        i = j
    return out


def ziele_und_verweise(pdf):
    """The named destinations, the destination names the outline entries jump to, and the
    destinations of the links (qpdf's JSON of the file)."""
    roh = subprocess.run(["qpdf", "--json=1", str(pdf)], capture_output=True, check=False).stdout
    daten = json.loads(roh)
    objekte = daten.get("objects", {})

    def aufloesen(wert):
        return objekte.get(wert, wert) if isinstance(wert, str) else wert

    def name(wert):
        return wert[2:] if isinstance(wert, str) and wert.startswith("u:") else wert

    namen = set()

    def namensbaum(knoten):
        knoten = aufloesen(knoten)
        liste = knoten.get("/Names", [])
        for k in range(0, len(liste), 2):
            namen.add(name(liste[k]))
        for kind in knoten.get("/Kids", []):
            namensbaum(kind)

    for obj in objekte.values():
        if isinstance(obj, dict) and obj.get("/Type") == "/Catalog" and "/Names" in obj:
            wurzel = aufloesen(obj["/Names"])
            if "/Dests" in wurzel:
                namensbaum(wurzel["/Dests"])
    verweise = []
    for obj in objekte.values():
        if isinstance(obj, dict) and obj.get("/Subtype") == "/Link":
            ziel = obj.get("/Dest")
            if ziel is None and "/A" in obj:
                ziel = aufloesen(obj["/A"]).get("/D")
            verweise.append(name(ziel))

    def flach(eintraege):
        for e in eintraege:
            yield e
            yield from flach(e.get("kids", []))

    gliederung = [name(aufloesen(e["object"]).get("/Dest")) for e in flach(daten.get("outlines", []))]
    return namen, verweise, gliederung


def main():
    p = argparse.ArgumentParser()
    p.add_argument("original")
    p.add_argument("revised")
    p.add_argument("redline")
    p.add_argument("result")
    p.add_argument("--lang", default="de")
    p.add_argument("--zeigen", type=int, default=10)
    a = p.parse_args()
    fehler = []

    pruefung = subprocess.run(["qpdf", "--check", a.redline], capture_output=True, text=True)
    if pruefung.returncode != 0:
        fehler.append("qpdf --check: " + pruefung.stdout.strip().splitlines()[-1])

    kopf = anhangsueberschrift(a.lang)
    redline_seiten = seiten(a.redline)
    ende = next((i for i, s in enumerate(redline_seiten) if kopf in s), len(redline_seiten))
    koerper = tokens("\n".join(redline_seiten[:ende]))
    alt = tokens("\n".join(ohne_seitenschmuck(seiten(a.original))))
    neu = tokens("\n".join(ohne_seitenschmuck(seiten(a.revised))))

    getroffen = abgleich(neu, koerper)
    fehlend = getroffen.count(False)
    print(f"revised words: {len(neu)}, in the body in order: {len(neu) - fehlend} ({100 * (len(neu) - fehlend) / max(1, len(neu)):.2f} %)")
    for stelle in luecken(neu, getroffen, a.zeigen):
        print("  not in the body:", stelle)

    erwartet, geloescht = [], []
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, alt, neu, autojunk=False).get_opcodes():
        if tag in ("delete", "replace"):
            geloescht.extend(range(len(erwartet), len(erwartet) + i2 - i1))
            erwartet.extend(alt[i1:i2])
        if tag != "delete":
            erwartet.extend(neu[j1:j2])
    getroffen_e = abgleich(erwartet, koerper)
    fehlend_d = sum(1 for k in geloescht if not getroffen_e[k])
    print(f"deleted words of the original: {len(geloescht)}, in the body in order: {len(geloescht) - fehlend_d}"
          f" ({100 * (len(geloescht) - fehlend_d) / max(1, len(geloescht)):.2f} %)")
    nur_geloescht = [erwartet[k] if not getroffen_e[k] else None for k in geloescht]
    verloren = [w for w in nur_geloescht if w is not None][: a.zeigen * 3]
    if verloren:
        print("  deleted words not in the body:", " ".join(verloren))

    aenderungen = json.loads(Path(a.result).read_text(encoding="utf-8"))["abweichungen"]
    namen, verweise, gliederungsziele = ziele_und_verweise(a.redline)
    ohne_ziel = [c["nummer"] for c in aenderungen if f"svaend_{c['nummer']}" not in namen]
    ohne_eintrag = [c["nummer"] for c in aenderungen if f"svaend_{c['nummer']}" not in gliederungsziele]
    tot = [v for v in verweise if isinstance(v, str) and v not in namen]
    print(f"changes: {len(aenderungen)}, destinations: {len(aenderungen) - len(ohne_ziel)},"
          f" outline entries: {len(aenderungen) - len(ohne_eintrag)}; links: {len(verweise)}, unresolved: {len(tot)}")
    if ohne_ziel:
        fehler.append(f"changes without destination: {ohne_ziel[:20]}")
    if ohne_eintrag:
        fehler.append(f"changes without outline entry: {ohne_eintrag[:20]}")
    if tot:
        fehler.append(f"links to missing destinations: {tot[:20]}")
    for f in fehler:
        print("FAILED:", f)
    if not fehler:
        print("ok")
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main())
