#!/usr/bin/python3
"""Checks a version-history PDF against the files of its chain.

    historie_pruefen.py HISTORIE.pdf VERSION1 VERSION2 ... [--lang de] [--timeout 600]

The versions are read independently of the program (a .txt file as UTF-16 with its byte-order
mark, UTF-8, else Windows-1252, else Latin-1; a .pdf with poppler's pdftotext; a Word, RTF or
other office file through LibreOffice, its body with all tracked changes accepted, as the program
reads the final version), the report with pdftotext and qpdf:

- qpdf --check finds no error and no warning.
- The contents list (read with pdftotext -layout from its pages) names the seven sections, and
  every entry's page, read alone (pdftotext -f N -l N), holds the entry's title.
- Every word of every version stands in the full-text section (from the page of section 5 to
  the page before section 6), in order: difflib matches the version's words against the section's
  words with the version markers ([+2], [-3], [+2-4]; each ends a word) and the page footers
  taken out; the words left over are listed.
- The destinations "k1" to "k7" exist, the outline's first entries jump to them in order, and
  every outline entry and every link jumps to a destination that exists.

Prints the figures and "ok", or what failed; exit code 0 when every check passed, 1 otherwise.
"""
import argparse
import json
import re
import subprocess
import sys
from pathlib import Path

from faithful_pruefen import TOKEN, abgleich, luecken, tokens, ziele_und_verweise

MARKE = re.compile(r"\[[+-]\d+(?:-\d+)?\]")
EINTRAG = re.compile(r"^\s*(\S.*?)\s*(?:\.\s*){2,}\s*(\d+)\s*$")


def uebersetzung(lang):
    tabelle = Path(__file__).resolve().parent.parent / "i18n" / f"{lang}.json"
    return json.loads(tabelle.read_text(encoding="utf-8"))


def pdftotext(pdf, *optionen):
    return subprocess.run(["pdftotext", "-enc", "UTF-8", *optionen, str(pdf), "-"], check=True,
                          capture_output=True).stdout.decode("utf-8")


def gefaltet(text):
    return " ".join(text.split())


def woerter(text):
    """Runs of letters and digits in lower case."""
    return [w.lower() for w in TOKEN.findall(text)]


def textdatei(pfad):
    """A text file's text as the program decodes it: UTF-16 with its byte-order mark, UTF-8 (a
    byte-order mark dropped), else Windows-1252, else Latin-1."""
    roh = Path(pfad).read_bytes()
    if roh[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return roh.decode("utf-16")
    for kodierung in ("utf-8-sig", "cp1252"):
        try:
            return roh.decode(kodierung)
        except UnicodeDecodeError:
            pass
    return roh.decode("latin-1")


def bueroversionen(pfade, timeout):
    """{path: words} of the office files among the versions, each read by one private LibreOffice
    with all tracked changes accepted; a file it cannot load stops the check."""
    bueros = [p for p in pfade if Path(p).suffix.lower() not in (".txt", ".pdf")]
    if not bueros:
        return {}
    from lo_fassungstexte import body_paragraphs
    from lo_sitzung import Sitzung

    woerter_von = {}
    with Sitzung(timeout, "svhistorie_") as office:
        try:
            office.start()
            for p in bueros:
                woerter_von[p] = woerter("\n".join(office.fassungen(p, body_paragraphs)["accept"]))
        except Exception as e:
            sys.exit("historie_pruefen: LibreOffice could not read the versions: %s" % office.grund(e))
    return woerter_von


def fassungswoerter(pfad, bueros):
    """A PDF's words with its typeset line-end hyphens joined (as the reader joins them), a text
    file's and an office file's words as they stand."""
    if pfad in bueros:
        return bueros[pfad]
    if Path(pfad).suffix.lower() == ".pdf":
        return tokens(pdftotext(pfad))
    return woerter(textdatei(pfad))


def verzeichnis(seiten_layout, inhalt_titel, k1_titel):
    """The (title, page) entries of the contents pages: from the page with the contents heading
    to the page where section 1 begins; a title wrapped over lines is joined."""
    eintraege, offen, drin = [], "", False
    for seite in seiten_layout:
        zeilen = [z for z in seite.splitlines() if z.strip()]
        if not drin and zeilen and zeilen[0].strip() == inhalt_titel:
            drin, zeilen = True, zeilen[1:]
        elif drin and zeilen and gefaltet(zeilen[0]).startswith(gefaltet(k1_titel)) and not EINTRAG.match(zeilen[0]):
            break
        if not drin:
            continue
        for z in zeilen:
            m = EINTRAG.match(z)
            if m:
                eintraege.append((gefaltet(offen + " " + m.group(1)), int(m.group(2))))
                offen = ""
            elif not re.fullmatch(r"\s*\S+\s+\d+\s*", z):  # not the page footer
                offen += " " + z
    return eintraege


def main():
    p = argparse.ArgumentParser()
    p.add_argument("historie")
    p.add_argument("fassungen", nargs="+")
    p.add_argument("--lang", default="de")
    p.add_argument("--zeigen", type=int, default=10)
    p.add_argument("--timeout", type=int, default=600, help="time limit of LibreOffice for the office files")
    a = p.parse_args()
    t = uebersetzung(a.lang)
    fehler = []
    bueros = bueroversionen(a.fassungen, a.timeout)

    pruefung = subprocess.run(["qpdf", "--check", a.historie], capture_output=True, text=True)
    if pruefung.returncode != 0 or "WARNING" in pruefung.stdout + pruefung.stderr:
        fehler.append("qpdf --check: " + (pruefung.stdout + pruefung.stderr).strip().splitlines()[-1])

    seiten_layout = pdftotext(a.historie, "-layout").split("\f")
    titel = [f"{n}  {t[f'khist_k{n}']}" for n in range(1, 8)]
    eintraege = verzeichnis(seiten_layout, t["khist_inhalt"], titel[0])
    seite_von = {}
    for name, seite in eintraege:
        seite_von.setdefault(name, seite)
    for n, ti in enumerate(titel, 1):
        if gefaltet(ti) not in seite_von:
            fehler.append(f"Abschnitt {n} fehlt im Inhaltsverzeichnis")
    falsch = []
    seitentext = {}
    for name, seite in eintraege:
        if seite not in seitentext:
            seitentext[seite] = gefaltet(pdftotext(a.historie, "-f", str(seite), "-l", str(seite)))
        if name not in seitentext[seite]:
            falsch.append(f"{name!r} nicht auf Seite {seite}")
    if falsch:
        fehler.append(f"{len(falsch)} von {len(eintraege)} Verzeichniseintraegen zeigen falsche Seiten: " + "; ".join(falsch[:a.zeigen]))
    print(f"Verzeichnis: {len(eintraege)} Eintraege, {len(eintraege) - len(falsch)} auf ihrer Seite")

    von, bis = seite_von.get(gefaltet(titel[4])), seite_von.get(gefaltet(titel[5]))
    if von and bis and von < bis:
        # -layout: the plain mode joins a word broken after a real hyphen at a line end.
        seiten = [re.sub(r"-[ \t]*\n[ \t]*", "-", s) for s in seiten_layout]
        fusszeile = re.compile(rf"^\s*{re.escape(t['page'])}\s+\d+\s*$", re.M)
        # A marker ends its piece: a deleted word and the word put in its place stand side by side
        # with only their markers between them ("monatlich[-2]jaehrlich[+2]").
        gesamt = woerter(fusszeile.sub("", MARKE.sub(" ", "\n".join(seiten[von - 1:bis - 1]))))
        for pfad in a.fassungen:
            soll = fassungswoerter(pfad, bueros)
            getroffen = abgleich(soll, gesamt)
            fehlend = getroffen.count(False)
            print(f"{Path(pfad).name}: {len(soll) - fehlend} von {len(soll)} Woertern im Gesamttext")
            if fehlend:
                fehler.append(f"{Path(pfad).name}: {fehlend} Woerter fehlen im Gesamttext: " + " | ".join(luecken(soll, getroffen, a.zeigen)))
    else:
        fehler.append("Gesamttext nicht gefunden")

    namen, verweise, gliederung = ziele_und_verweise(a.historie)
    abschnitte = [f"k{n}" for n in range(1, 8)]
    if [g for g in gliederung if g in abschnitte] != abschnitte:
        fehler.append("Gliederung: die Abschnitte stehen nicht in ihrer Folge")
    fehlende = [z for z in abschnitte if z not in namen]
    fehlende += [z for z in gliederung + verweise if z not in namen]
    if fehlende:
        fehler.append(f"{len(fehlende)} Ziele fehlen: " + ", ".join(map(str, fehlende[:a.zeigen])))
    print(f"Ziele: {len(namen)}, Gliederung: {len(gliederung)}, Verweise: {len(verweise)}")

    for f in fehler:
        print("FEHLER:", f)
    if not fehler:
        print("ok")
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main())
