#!/usr/bin/python3
"""Edits found in scans: the program's scan comparison against Tesseract + difflib on the same pages.

    bench/scan_funde.py [--arbeit DIR] [--programm PATH] [--rastern PATH] [--nur NAME ...]

Corpus Word files (and the Apache licence text, made a Word file by LibreOffice) get seeded edits
in their XML: words replaced, a comma made a semicolon or dropped, numbers changed, a phrase put
in, a sentence deleted and a page inserted. LibreOffice prints the original and the revised
file; each print is rendered in grey and put back as an image-only PDF (bench_scan_rastern) in
two variants: the original at 300 dpi and the revision at 200 dpi turned 0.4 degrees and
shifted, then the original at 200 dpi and the revision at 300 dpi turned -0.3 degrees and
shifted the other way. A third pair is the original against a rescan of itself (200 dpi, turned
and shifted): every entry there is false. The set "umbrueche" takes the licence text with a blank
page (a scanned back side) in both versions and edits that move text between pages: a paragraph
deleted so that the revision is a page shorter, a sentence deleted on the old last page, words
deleted where the print breaks a line (found only when an entry names exactly those words, or
words whose deletion leaves the same text) and phrases put in that re-wrap their paragraphs.

Each pair is compared twice: by the program (semvora-scan-vergleich, report language en,
recognition language auto) and by a user's script: every page rendered at 300 dpi and read by
plain `tesseract -l eng`, the words of all pages of each version compared by difflib. An edit
counts as found when an entry (a change record of the program, a non-equal opcode of difflib)
names its changed words on the side it changed: the replaced or put-in word, the word carrying
the new or the lost punctuation, the number; half of the longer words of a deleted sentence or
an inserted page (for the program an "Inserted page" entry counts). An entry naming none of the
edits but a difference of the two prints that no edit explains (their pdftotext words compared by
difflib: a footer's page count the inserted page changed) is a real change beyond the edits;
entries naming neither are counted as other entries. Prints a line per pair and the totals; exit
code 0 when the program finds at least as many edits as the script and gives no entry on the rescans.

Needs LibreOffice, Tesseract with English, pdftoppm and the built programs (build/); the corpus
from SEMVORA_SHARED, else ../shared beside the checkout. The recognition cache goes to a folder
of the run, so every run is cold. --arbeit keeps the files (scans, annotated PDFs, JSON); a run
in a kept folder takes the edits, prints and scans found there and reads each scan with
Tesseract only once (its words are kept beside it), so runs of two builds compare the same pages.
"""
import argparse
import concurrent.futures
import copy
import difflib
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import zipfile

from lxml import etree

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def q(tag):
    return "{%s}%s" % (W, tag)


def korpus():
    geteilt = os.environ.get("SEMVORA_SHARED") or os.path.join(WURZEL, "..", "shared")
    return os.path.join(geteilt, "corpus")


QUELLEN = [
    ("vereinbarung", "pairs/docx-docx4j-contributor-agreement-2013-vs-2018/a.docx"),
    ("apache", "single/txt/Apache-2.0.txt"),
    ("studie", "single/docx/60329.docx"),
    # the licence again, with the edits that move text between pages (umbrueche_bearbeiten)
    ("umbrueche", "single/txt/Apache-2.0.txt"),
]

ERSATZWOERTER = ["provider", "customer", "schedule", "delivery", "purchase", "business", "property", "tenant",
                 "landlord", "warranty", "invoice", "payment"]
EINSCHUB = ["and its affiliates", "without undue delay", "in writing"]
NEUE_SEITE = ("Schedule A. This schedule lists the documents handed over with this agreement. The recipient "
              "confirms that the keys to the office in the garden street, the alarm codes and the register of "
              "tenants were received in full. Any document missing from this list shall be delivered within "
              "fourteen days. The parties agree that the schedule forms part of the agreement and that a copy "
              "signed by both of them is kept with each original.")

VARIANTEN = [
    # name, original (dpi, angle, dx, dy, seed), revision (dpi, angle, dx, dy, seed)
    ("300/200", (300, 0.0, 0, 0, 11), (200, 0.4, -5, 3, 12)),
    ("200/300", (200, 0.0, 0, 0, 21), (300, -0.3, 4, -2, 22)),
]
NEUSCAN = (200, 0.4, -5, 3, 31)


def lauf(befehl, **kw):
    return subprocess.run(befehl, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


class LibreOffice:
    def __init__(self, ordner):
        self.profil = "file://" + os.path.join(ordner, "lo_profil")

    def umwandeln(self, datei, ziel_ordner, format_):
        lauf(["soffice", "-env:UserInstallation=" + self.profil, "--headless", "--norestore", "--convert-to", format_,
              "--outdir", ziel_ordner, datei], timeout=600)
        name = os.path.splitext(os.path.basename(datei))[0] + "." + format_.split(":")[0]
        pfad = os.path.join(ziel_ordner, name)
        if not os.path.exists(pfad):
            raise RuntimeError("LibreOffice made no %s of %s" % (format_, datei))
        return pfad


# --- seeding the edits ------------------------------------------------------------------------------

def absaetze(koerper):
    """Body paragraphs (table cells included) outside text boxes, with their w:t elements."""
    aus = []
    for p in koerper.iter(q("p")):
        if any(etree.QName(a).localname == "txbxContent" for a in p.iterancestors()):
            continue
        texte = [t for t in p.iter(q("t")) if t.text]
        if sum(len(t.text) for t in texte) >= 40:
            aus.append((p, texte))
    return aus


def woerter(text):
    return text.split()


def saeubern(token):
    token = unicodedata.normalize("NFKC", token).replace("\u2019", "'").replace("\u2018", "'")
    return token.replace("\u201c", '"').replace("\u201d", '"').strip("\"'()[]")


def bearbeiten(dokument_xml, rng):
    """The edits made in the document's XML; returns (new XML, edits)."""
    baum = etree.fromstring(dokument_xml)
    koerper = baum.find(q("body"))
    frei = absaetze(koerper)
    rng.shuffle(frei)
    benutzt = set()
    edits = []

    def naechster(muster):
        for p, texte in frei:
            if id(p) in benutzt:
                continue
            for t in texte:
                treffer = [m for m in re.finditer(muster, t.text)]
                if treffer:
                    benutzt.add(id(p))
                    return p, t, rng.choice(treffer)
        return None

    for _ in range(2):
        f = naechster(r"(?<![\w\-/.])([a-z]{5,})(?=[ ,.;:])")
        if f:
            _, t, m = f
            alt = m.group(1)
            neu = rng.choice([w for w in ERSATZWOERTER if difflib.SequenceMatcher(None, w, alt).ratio() < 0.5])
            t.text = t.text[:m.start(1)] + neu + t.text[m.end(1):]
            edits.append({"art": "word", "alt": [alt], "neu": [neu]})
    f = naechster(r"(?<![\w\-/.])([A-Za-z]{3,}),(?= [a-z])")
    if f:
        _, t, m = f
        t.text = t.text[:m.end(1)] + ";" + t.text[m.end(1) + 1:]
        edits.append({"art": "punct", "alt": [m.group(1) + ","], "neu": [m.group(1) + ";"]})
    f = naechster(r"(?<![\w\-/.])([A-Za-z]{3,}),(?= [a-z])")
    if f:
        _, t, m = f
        t.text = t.text[:m.end(1)] + t.text[m.end(1) + 1:]
        edits.append({"art": "punct", "alt": [m.group(1) + ","], "neu": [m.group(1)], "seite": "alt"})
    for _ in range(2):
        f = naechster(r"(?<![\w.,/\-])(\d{1,4})(?![\w/\-]|[.,]\d)")
        if f:
            _, t, m = f
            alt = m.group(1)
            neu = str(int(alt) + rng.choice([3, 7, 11])) if len(alt) < 4 else str(int(alt) + 1)
            t.text = t.text[:m.start(1)] + neu + t.text[m.end(1):]
            edits.append({"art": "number", "alt": [alt], "neu": [neu]})
    f = naechster(r"(?<![\w\-])(the|a|any) ([a-z]{4,})(?=[ ,.;])")
    if f:
        _, t, m = f
        einschub = rng.choice(EINSCHUB)
        t.text = t.text[:m.end(2)] + " " + einschub + t.text[m.end(2):]
        edits.append({"art": "phrase", "alt": [], "neu": woerter(einschub)})
    f = naechster(r"(?<=[.;:] )([A-Z][^.;:]{40,240}\.) (?=[A-Z(])")
    if f:
        _, t, m = f
        t.text = t.text[:m.start(1)] + t.text[m.end(1) + 1:]
        edits.append({"art": "sentence", "alt": woerter(m.group(1)), "neu": []})
    # A page inserted after the middle paragraph of the body.
    alle = [p for p in koerper if p.tag == q("p")]
    if alle:
        stelle = alle[len(alle) // 2]
        neu = etree.Element(q("p"))
        r = etree.SubElement(neu, q("r"))
        etree.SubElement(r, q("br")).set(q("type"), "page")
        r = etree.SubElement(neu, q("r"))
        t = etree.SubElement(r, q("t"))
        t.text = NEUE_SEITE
        r = etree.SubElement(neu, q("r"))
        etree.SubElement(r, q("br")).set(q("type"), "page")
        stelle.addnext(neu)
        edits.append({"art": "page", "alt": [], "neu": woerter(NEUE_SEITE)})
    return etree.tostring(baum, xml_declaration=True, encoding="UTF-8", standalone=True), edits


def docx_bearbeiten(quelle, ziel, rng):
    with zipfile.ZipFile(quelle) as ein, zipfile.ZipFile(ziel, "w", zipfile.ZIP_DEFLATED) as aus:
        edits = []
        for info in ein.infolist():
            daten = ein.read(info.filename)
            if info.filename == "word/document.xml":
                daten, edits = bearbeiten(daten, rng)
            aus.writestr(info, daten)
    return edits


def seitenzeilen(pdf):
    """The text lines of each page of a print (pdftotext), blank lines left out."""
    seiten = int(re.search(r"Pages:\s+(\d+)", lauf(["pdfinfo", pdf]).stdout.decode()).group(1))
    return [[z.strip() for z in lauf(["pdftotext", "-f", str(s), "-l", str(s), pdf, "-"]).stdout.decode("utf-8", "replace").splitlines()
             if z.strip()] for s in range(1, seiten + 1)]


def seitenumbruch():
    p = etree.Element(q("p"))
    etree.SubElement(etree.SubElement(p, q("r")), q("br")).set(q("type"), "page")
    return p


def umbrueche_bearbeiten(lo, d, quelle_docx, original, revision):
    """The edits that move text over page breaks, on the licence text: a blank page (a scanned
    back side) after the first third of the paragraphs, in both versions; the text cut at a
    paragraph end so that its last page holds a few lines only; then a paragraph deleted after the
    blank page that pulls the last page back onto the one before it (the new print is a page
    shorter), a sentence deleted on the old last page, words deleted where the print breaks a
    line (the last two words of one line and the first two of the next) and phrases put in that
    re-wrap their paragraphs. Writes both Word files and returns the edits."""
    with zipfile.ZipFile(quelle_docx) as z:
        xml = z.read("word/document.xml")
    basis = etree.fromstring(xml)
    koerper = basis.find(q("body"))
    absaetze_alle = [p for p in koerper if p.tag == q("p")]
    leer_nach = absaetze_alle[len(absaetze_alle) // 3]
    leer_nach.addnext(seitenumbruch())
    leer_nach.getnext().addnext(seitenumbruch())
    text_von = lambda p: "".join(t.text or "" for t in p.iter(q("t")))

    def schreiben(baum, ziel):
        with zipfile.ZipFile(quelle_docx) as ein, zipfile.ZipFile(ziel, "w", zipfile.ZIP_DEFLATED) as aus:
            for info in ein.infolist():
                daten = ein.read(info.filename)
                if info.filename == "word/document.xml":
                    daten = etree.tostring(baum, xml_declaration=True, encoding="UTF-8", standalone=True)
                aus.writestr(info, daten)

    # The last page a few lines long: paragraphs taken off the end until it is.
    for _ in range(40):
        schreiben(basis, original)
        seiten = seitenzeilen(lo.umwandeln(original, d, "pdf"))
        if len(seiten) >= 4 and 2 <= len(seiten[-1]) <= 6:
            break
        letzte = [p for p in koerper if p.tag == q("p") and text_von(p).strip()]
        koerper.remove(letzte[-1])
    else:
        raise RuntimeError("umbrueche: no cut leaves a short last page")
    rng = random.Random("umbrueche")
    baum = copy.deepcopy(basis)
    koerper = baum.find(q("body"))
    absaetze_jetzt = [p for p in koerper if p.tag == q("p")]
    leer = next(i for i, p in enumerate(absaetze_jetzt) if p.find(".//" + q("br")) is not None)
    seitentext = [" ".join(z) for z in seiten]
    benutzt = set()
    edits = []
    zeichen_je_zeile = max(40, sum(len(z) for z in seiten[0]) / max(1, len(seiten[0])))

    def seite_von(p):
        t = " ".join(text_von(p).split())
        for k, st in enumerate(seitentext):
            if t[:40] in st and t[-40:] in st:
                return k
        return None

    # A paragraph after the blank page, before the last page, longer than the last page.
    kandidaten = [(len(text_von(p)), i) for i, p in enumerate(absaetze_jetzt)
                  if i > leer + 1 and seite_von(p) is not None and seite_von(p) < len(seiten) - 1
                  and len(text_von(p)) / zeichen_je_zeile > len(seiten[-1]) + 1]
    if kandidaten:
        _, i = max(kandidaten)
        p = absaetze_jetzt[i]
        edits.append({"art": "sentence", "alt": woerter(text_von(p)), "neu": []})
        benutzt.add(id(p))
        koerper.remove(p)
    # A sentence on the last page.
    for p in absaetze_jetzt:
        if id(p) in benutzt or seite_von(p) != len(seiten) - 1:
            continue
        for t in p.iter(q("t")):
            m = re.search(r"(?<=[.;:] )([A-Z][^.;:]{30,240}\.) ?", t.text or "")
            if m:
                t.text = t.text[:m.start(1)] + t.text[m.end(0):]
                edits.append({"art": "sentence", "alt": woerter(m.group(1)), "neu": []})
                benutzt.add(id(p))
                break
        if id(p) in benutzt:
            break
    # Words deleted over line breaks, one before and one after the blank page.
    for seiten_wahl in (range(0, 2), range(2, len(seiten) - 1)):
        fertig = False
        for k in seiten_wahl:
            zeilen = seiten[k] if k < len(seiten) else []
            for a, b in zip(zeilen, zeilen[1:]):
                wa, wb = a.split(), b.split()
                if len(a) < 50 or len(b) < 50 or len(wa) < 4 or len(wb) < 4:
                    continue
                phrase = " ".join(wa[-2:] + wb[:2])
                for p in absaetze_jetzt:
                    if id(p) in benutzt:
                        continue
                    for t in p.iter(q("t")):
                        if t.text and t.text.count(phrase) == 1 and text_von(p).count(phrase) == 1:
                            t.text = t.text.replace(phrase + " ", "", 1) if phrase + " " in t.text else t.text.replace(" " + phrase, "", 1)
                            edits.append({"art": "span", "alt": phrase.split(), "neu": []})
                            benutzt.add(id(p))
                            fertig = True
                            break
                    if fertig:
                        break
                if fertig:
                    break
            if fertig:
                break
    # Phrases put in, each re-wrapping its paragraph.
    for _ in range(2):
        for p in rng.sample(absaetze_jetzt, len(absaetze_jetzt)):
            if id(p) in benutzt:
                continue
            t = next((t for t in p.iter(q("t")) if t.text and re.search(r"(?<![\w\-])(the|a|any) ([a-z]{4,})(?=[ ,.;])", t.text)), None)
            if t is None:
                continue
            m = rng.choice(list(re.finditer(r"(?<![\w\-])(the|a|any) ([a-z]{4,})(?=[ ,.;])", t.text)))
            einschub = rng.choice(EINSCHUB)
            t.text = t.text[:m.end(2)] + " " + einschub + t.text[m.end(2):]
            edits.append({"art": "phrase", "alt": [], "neu": woerter(einschub)})
            benutzt.add(id(p))
            break
    schreiben(baum, revision)
    return edits


def txt_absaetze(quelle, ziel):
    """A hard-wrapped text with its lines joined into one line per paragraph."""
    with open(quelle, encoding="utf-8") as f:
        bloecke = re.split(r"\n\s*\n", f.read())
    with open(ziel, "w", encoding="utf-8") as f:
        f.write("\n\n".join(" ".join(z.strip() for z in b.splitlines() if z.strip()) for b in bloecke))


# --- scoring -----------------------------------------------------------------------------------------

def lang_genug(token):
    return len(re.sub(r"\W", "", token)) > 3


SEITE = "\x00inserted page"


def gefunden(edit, eintraege):
    """Whether an edit is named by the entries [(old words, new words)]; the program's entry of an
    inserted page is ([], [SEITE])."""
    art = edit["art"]
    if art == "span":
        # words deleted over a line break: an entry naming exactly them, and nothing put in
        kern = lambda w: re.sub(r"^\W+|\W+$", "", saeubern(w)).lower()
        ziele = [[kern(w) for w in edit["alt"]]] + edit.get("gleichwertig", [])
        return any([kern(w) for w in e[0]] in ziele and not e[1] for e in eintraege)
    if art in ("sentence", "page", "phrase"):
        seite = 0 if art == "sentence" else 1
        kern = lambda w: re.sub(r"^\W+|\W+$", "", saeubern(w)).lower()
        ziel = {kern(w) for w in edit["alt" if seite == 0 else "neu"] if art == "phrase" or lang_genug(w)}
        if art == "page" and any(SEITE in e[1] for e in eintraege):
            return True
        gedeckt = set()
        for e in eintraege:
            teil = {kern(w) for w in e[seite]} & ziel
            if len(teil) >= min(2, len(ziel)):
                gedeckt |= teil
        return len(gedeckt) * 2 >= len(ziel)
    if art == "number":
        zahl = lambda w: re.sub(r"^\W+|\W+$", "", w)
        return any(edit["neu"][0] in map(zahl, e[1]) or edit["alt"][0] in map(zahl, e[0]) for e in eintraege)
    if art == "punct":
        alt, neu = edit["alt"][0], edit["neu"][0]
        for e in eintraege:
            if alt in map(saeubern, e[0]) and (edit.get("seite") == "alt" or neu in map(saeubern, e[1])):
                return True
            if edit.get("seite") != "alt" and neu in map(saeubern, e[1]):
                return True
        return False
    wort = lambda w: re.sub(r"\W", "", w).lower()
    return any(edit["neu"][0] in map(wort, e[1]) or edit["alt"][0] in map(wort, e[0]) for e in eintraege)


def gleichwertige_spannen(edits, druck_a):
    """For each deletion over a line break, the other runs of words whose deletion leaves the same
    text (in the old print's words, pdftotext): "the original version of" deleted from "including
    the original version of the Work" is the deletion of "original version of the"."""
    kern = lambda w: re.sub(r"^\W+|\W+$", "", saeubern(w)).lower()
    text = [kern(w) for w in woerter(lauf(["pdftotext", druck_a, "-"]).stdout.decode("utf-8", "replace"))]
    for e in edits:
        if e["art"] != "span":
            continue
        ziel = [kern(w) for w in e["alt"]]
        n = len(ziel)
        gleich = []
        for p in range(len(text) - n + 1):
            if text[p:p + n] != ziel:
                continue
            for k in range(1, n):
                if p - k >= 0 and text[p - k:p] == text[p + n - k:p + n]:
                    gleich.append(text[p - k:p + n - k])
                if text[p:p + k] == text[p + n:p + n + k]:
                    gleich.append(text[p + k:p + n + k])
        e["gleichwertig"] = gleich


def druckunterschiede(druck_a, druck_b, edits):
    """The differences of the two prints that no seeded edit explains (a footer's page count that
    the inserted page changed, "of 3" -> "of 5"): the words of both prints (pdftotext) compared by
    difflib, the differing stretches a seeded edit names left out; each as (old words, new words),
    cleaned and in lower case."""
    kern = lambda w: re.sub(r"^\W+|\W+$", "", saeubern(w)).lower()
    a = woerter(lauf(["pdftotext", druck_a, "-"]).stdout.decode("utf-8", "replace"))
    b = woerter(lauf(["pdftotext", druck_b, "-"]).stdout.decode("utf-8", "replace"))
    aus = []
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag != "equal" and not any(gefunden(e, [(a[i1:i2], b[j1:j2])]) for e in edits):
            aus.append(({kern(w) for w in a[i1:i2]} - {""}, {kern(w) for w in b[j1:j2]} - {""}))
    return aus


def zuordnen(edits, eintraege, wahre=()):
    """(edits found, entries that name no edit, entries that name a true difference of the prints
    beyond the edits: a word of its old side among that difference's old words, or of its new
    side among its new words). Those are real changes, not other entries."""
    funde = [gefunden(e, eintraege) for e in edits]
    fremd = echt = 0
    kern = lambda w: re.sub(r"^\W+|\W+$", "", saeubern(w)).lower()
    for e in eintraege:
        if any(gefunden(x, [e]) for x in edits):
            continue
        if any({kern(w) for w in e[0]} & alt or {kern(w) for w in e[1]} & neu for alt, neu in wahre):
            echt += 1
        else:
            fremd += 1
    return funde, fremd, echt


# --- the two readers ------------------------------------------------------------------------------

def programm(a, prog, alt, neu, ausgabe):
    r = subprocess.run([prog, alt, neu, ausgabe, "--lang", "en", "--ocr-lang", "auto"], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=a.umgebung, timeout=3600)
    if r.returncode != 0:
        raise RuntimeError("scan comparison failed: " + r.stderr.decode(errors="replace")[-500:])
    ergebnis = json.loads(r.stdout)
    with open(ausgabe + ".json", "w", encoding="utf-8") as f:
        json.dump(ergebnis, f, ensure_ascii=False, indent=1)
    eintraege = []
    for c in ergebnis["changes"]:
        if c["new"].startswith("Inserted page"):
            eintraege.append(([], [SEITE]))
        elif c["old"].startswith("Removed page"):
            eintraege.append(([], []))
        else:
            eintraege.append((woerter(c["old"]), woerter(c["new"])))
    return eintraege


def tesseract_woerter(pdf, ordner):
    # Kept beside the scan, tied to its bytes: a run that keeps its files reads each scan once.
    with open(pdf, "rb") as f:
        merkmal = hashlib.sha256(f.read()).hexdigest()
    gemerkt = pdf + ".tesseract.json"
    if os.path.exists(gemerkt):
        with open(gemerkt, encoding="utf-8") as f:
            alt = json.load(f)
        if alt.get("sha256") == merkmal:
            return alt["woerter"]
    basis = os.path.join(ordner, os.path.basename(pdf)[:-4])
    lauf(["pdftoppm", "-r", "300", "-gray", "-png", pdf, basis])
    bilder = sorted(f for f in os.listdir(ordner) if f.startswith(os.path.basename(basis) + "-") and f.endswith(".png"))

    # One thread per Tesseract child, the pages side by side: on a shared machine Tesseract's
    # spinning OpenMP threads slow every page down many times over.
    umgebung = dict(os.environ, OMP_THREAD_LIMIT="1", OMP_WAIT_POLICY="PASSIVE")

    def lesen(bild):
        return lauf(["tesseract", os.path.join(ordner, bild), "-", "-l", "eng", "quiet"],
                    env=umgebung).stdout.decode("utf-8", "replace")

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        texte = list(pool.map(lesen, bilder))
    for bild in bilder:
        os.remove(os.path.join(ordner, bild))
    ergebnis = woerter("\n".join(texte))
    with open(gemerkt, "w", encoding="utf-8") as f:
        json.dump({"sha256": merkmal, "woerter": ergebnis}, f)
    return ergebnis


def skript(alt, neu, ordner):
    a, b = tesseract_woerter(alt, ordner), tesseract_woerter(neu, ordner)
    eintraege = []
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag != "equal":
            eintraege.append((a[i1:i2], b[j1:j2]))
    return eintraege


# --- the run -----------------------------------------------------------------------------------------

def main():
    teiler = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    teiler.add_argument("--arbeit", help="folder for the files of the run (kept); default: a temporary one")
    teiler.add_argument("--programm", default=os.path.join(WURZEL, "build", "tools", "scan_vergleich", "semvora-scan-vergleich"))
    teiler.add_argument("--rastern", default=os.path.join(WURZEL, "build", "bench", "bench_scan_rastern"))
    teiler.add_argument("--nur", nargs="*", help="only these sources (%s)" % ", ".join(n for n, _ in QUELLEN))
    a = teiler.parse_args()
    for werkzeug in (a.programm, a.rastern):
        if not os.path.exists(werkzeug):
            print("scan_funde: %s not built" % werkzeug, file=sys.stderr)
            return 2
    if not os.path.isdir(korpus()):
        print("scan_funde: corpus not found at %s" % korpus(), file=sys.stderr)
        return 2
    ordner = a.arbeit or tempfile.mkdtemp(prefix="scan_funde_")
    os.makedirs(ordner, exist_ok=True)
    a.umgebung = dict(os.environ, LOCALAPPDATA=os.path.join(ordner, "cache"))
    lo = LibreOffice(ordner)
    summe = {"edits": 0, "programm": 0, "skript": 0, "p_fremd": 0, "s_fremd": 0, "p_echt": 0, "s_echt": 0, "neuscan_p": 0, "neuscan_s": 0}
    try:
        for name, pfad in QUELLEN:
            if a.nur and name not in a.nur:
                continue
            d = os.path.join(ordner, name)
            os.makedirs(d, exist_ok=True)
            quelle = os.path.join(korpus(), pfad)
            if quelle.endswith(".txt") and not os.path.exists(os.path.join(d, "edits.json")):
                txt = os.path.join(d, "quelle.txt")
                txt_absaetze(quelle, txt)
                quelle = lo.umwandeln(txt, d, "docx")
            original = os.path.join(d, "a.docx")
            gemerkt = os.path.join(d, "edits.json")
            if os.path.exists(gemerkt):
                with open(gemerkt, encoding="utf-8") as f:
                    edits = json.load(f)
            elif name == "umbrueche":
                edits = umbrueche_bearbeiten(lo, d, quelle, original, os.path.join(d, "b.docx"))
                with open(gemerkt, "w", encoding="utf-8") as f:
                    json.dump(edits, f, ensure_ascii=False, indent=1)
            else:
                shutil.copyfile(quelle, original)
                edits = docx_bearbeiten(original, os.path.join(d, "b.docx"), random.Random(name))
                with open(gemerkt, "w", encoding="utf-8") as f:
                    json.dump(edits, f, ensure_ascii=False, indent=1)
            druck_a, druck_b = os.path.join(d, "a.pdf"), os.path.join(d, "b.pdf")
            if not os.path.exists(druck_a) or not os.path.exists(druck_b):
                druck_a, druck_b = lo.umwandeln(original, d, "pdf"), lo.umwandeln(os.path.join(d, "b.docx"), d, "pdf")
            gleichwertige_spannen(edits, druck_a)
            wahre = druckunterschiede(druck_a, druck_b, edits)

            def scan(druck, ziel, art):
                if not os.path.exists(ziel):
                    lauf([a.rastern, druck, ziel] + [str(x) for x in art])
                return ziel

            for variante, art_a, art_b in VARIANTEN:
                tag = variante.replace("/", "_")
                sa, sb = scan(druck_a, os.path.join(d, "scan_a_%s.pdf" % tag), art_a), scan(druck_b, os.path.join(d, "scan_b_%s.pdf" % tag), art_b)
                p_eintraege = programm(a, a.programm, sa, sb, os.path.join(d, "vergleich_%s.pdf" % tag))
                s_eintraege = skript(sa, sb, d)
                p_funde, p_fremd, p_echt = zuordnen(edits, p_eintraege, wahre)
                s_funde, s_fremd, s_echt = zuordnen(edits, s_eintraege, wahre)
                print("%-12s %-8s edits %2d  program %2d found, %2d other entries, %d beyond the edits  |  "
                      "tesseract + difflib %2d found, %2d other entries, %d beyond the edits"
                      % (name, variante, len(edits), sum(p_funde), p_fremd, p_echt, sum(s_funde), s_fremd, s_echt))
                for e, p, s in zip(edits, p_funde, s_funde):
                    if not p or not s:
                        print("    %-8s %-40s program %-5s script %s" % (e["art"], (" ".join(e["alt"][:4]) + " -> " + " ".join(e["neu"][:4]))[:40],
                                                                       "yes" if p else "no", "yes" if s else "no"))
                summe["edits"] += len(edits)
                summe["programm"] += sum(p_funde)
                summe["skript"] += sum(s_funde)
                summe["p_fremd"] += p_fremd
                summe["s_fremd"] += s_fremd
                summe["p_echt"] += p_echt
                summe["s_echt"] += s_echt
            neuscan = scan(druck_a, os.path.join(d, "scan_a_neu.pdf"), NEUSCAN)
            sa = os.path.join(d, "scan_a_300_200.pdf")
            p_eintraege = programm(a, a.programm, sa, neuscan, os.path.join(d, "vergleich_neuscan.pdf"))
            s_eintraege = skript(sa, neuscan, d)
            print("%-12s rescan   program %2d entries  |  tesseract + difflib %2d entries" % (name, len(p_eintraege), len(s_eintraege)))
            summe["neuscan_p"] += len(p_eintraege)
            summe["neuscan_s"] += len(s_eintraege)
        print("total: %d edits; program %d found, %d other entries, %d beyond the edits; tesseract + difflib %d found, "
              "%d other entries, %d beyond the edits; rescans: program %d entries, tesseract + difflib %d"
              % (summe["edits"], summe["programm"], summe["p_fremd"], summe["p_echt"], summe["skript"], summe["s_fremd"], summe["s_echt"],
                 summe["neuscan_p"], summe["neuscan_s"]))
    finally:
        if not a.arbeit:
            shutil.rmtree(ordner, ignore_errors=True)
    return 0 if summe["programm"] >= summe["skript"] and summe["neuscan_p"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
