#!/usr/bin/python3
"""The cases of word_gestaltpaare.py through the program and LibreOffice:

    word_gestaltpruefung.py OUT [--programm build/semvora] [--jobs 3] [--offices 2] [--liste]

For every case of OUT/faelle.json the program compares OUT/NNNNN/a.docx with b.docx (its Word
redline and its JSON result go into OUT/NNNNN/aus); then
- the redline must pass the schema kit (../shared/ooxml/validate-docx, or SEMVORA_SHARED);
- LibreOffice (headless, fresh profiles) accepts all tracked changes once and rejects them once,
  and must survive both;
- accepting must give the revised input's text and rejecting the original's, as LibreOffice reads
  the inputs, element for element and character for character: every body paragraph (empty ones
  included) up to the report appendix, every table row cell by cell (a cell's paragraphs joined
  by line ends, so empty paragraphs in cells count), every footnote and every endnote; where
  LibreOffice's reading of a body's first or last table differs from what Word shows, Word's
  counts (see wie_word);
- the change list must hold the entries of the edit script (by kind, one per edit; none for a
  merge or a split) and no other;
- a redline exact both ways must carry no warning of the program's own checks (such a warning is
  a false warning: a failure of the case, and counted).

Prints one line per case that fails a check, then the figures: cases, program failures, LibreOffice
deaths, schema failures, exact Accept All, exact Reject All, entries matching the script, false warnings. With
--liste every case's line is printed. Exit code 0 when every case passes every check (with
--ueberleben: when the program wrote every redline, the schema kit passed each and LibreOffice
survived each; the other figures are then reported only), 1 otherwise.
"""
import argparse
import collections
import concurrent.futures
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.dirname(HIER)


def geteilt():
    return os.environ.get("SEMVORA_SHARED") or os.path.join(WURZEL, "..", "shared")


# --- reading inside LibreOffice (top-level functions: they run inside the office) ---------------

def _lesen(doc, bis):
    from lo_sitzung import bis_anhang, body
    teile = bis_anhang(doc) if bis else list(body(doc))
    koerper = [["row", item] if kind == "row" else ["p", item.getString()] for kind, item in teile]
    fn, en = doc.getFootnotes(), doc.getEndnotes()
    return {"body": koerper, "fn": [fn.getByIndex(i).getString() for i in range(fn.getCount())],
            "en": [en.getByIndex(i).getString() for i in range(en.getCount())]}


def gestalt_ganz(doc):
    return _lesen(doc, False)


def gestalt_bis_anhang(doc):
    return _lesen(doc, True)


def lo_teil(auftraege, ergebnisdatei, timeout):
    """Reads the inputs and both sides of the redline of every case through LibreOffice; a new
    office after every 25 cases and after every death."""
    import uno  # noqa: F401
    from lo_sitzung import Sitzung

    ergebnisse = {}
    office = None
    gelesen = 0
    for auftrag in auftraege:
        r = {}
        for schluessel, pfad, seite in (("a", auftrag["a"], None), ("b", auftrag["b"], None),
                                         ("accept", auftrag["redline"], "accept"), ("reject", auftrag["redline"], "reject")):
            if pfad is None:
                continue
            if office is None or gelesen >= 25:
                if office is not None:
                    office.__exit__(None, None, None)
                office = Sitzung(timeout, "svrgestalt_").__enter__()
                gelesen = 0
            try:
                if office.proc is None:
                    office.start()
                if seite is None:
                    r[schluessel] = office.lesen(pfad, gestalt_ganz)
                else:
                    r[schluessel] = office.fassung(pfad, seite, gestalt_bis_anhang)
            except Exception as e:  # the office died or hung
                r[schluessel] = {"error": office.grund(e) or type(e).__name__}
                office.__exit__(None, None, None)
                office = None
        gelesen += 1
        ergebnisse[str(auftrag["nr"])] = r
    if office is not None:
        office.__exit__(None, None, None)
    with open(ergebnisdatei, "w", encoding="utf-8") as f:
        json.dump(ergebnisse, f, ensure_ascii=False)


# --- the run -------------------------------------------------------------------------------------

def koerper_raender(pfad, seite=None):
    """Whether the body of a Word file ends with a table, and, once that side of its changes is
    taken (seite "accept" or "reject"; None: the file as it is), for every table of the body in
    order, the number of empty paragraphs LibreOffice's reading must show
    right before its first row for one of them to be its own (0: none is): 1 where the table opens
    the body or follows a paragraph that ends a section once the paragraphs that taking the side
    removes whole (their mark and all they show in revisions of that side) are left out (2 when
    that paragraph shows nothing itself), and 1 where right before it stands a paragraph that the
    side empties, its mark kept, after one whose mark the side removes while it keeps some of what
    it shows (the two then join into one that is not empty)."""
    with zipfile.ZipFile(pfad) as z:
        koerper = ET.fromstring(z.read("word/document.xml")).find(W + "body")
    weg = {"accept": ("del", "moveFrom"), "reject": ("ins", "moveTo")}.get(seite, ())

    def marke_weg(p):
        marke = p.find(W + "pPr/" + W + "rPr")
        return marke is not None and any(marke.find(W + art) is not None for art in weg)

    def verschwindet(p):
        return marke_weg(p) and geleert(p)

    def geleert(p):
        for kind in p:
            name = kind.tag.replace(W, "")
            if name in ("pPr",) + weg or name.endswith("RangeStart") or name.endswith("RangeEnd") or name.startswith("bookmark"):
                continue
            if name != "r" or any(k.tag != W + "rPr" for k in kind):
                return False
        return True

    teile = [e for e in koerper if e.tag != W + "sectPr"]
    frei, weg_davor, anfang, zuvor = [], 0, True, None
    for j, e in enumerate(teile):
        if e.tag == W + "p" and verschwindet(e):
            weg_davor += 1
            continue
        if e.tag == W + "tbl":
            davor = teile[j - 2:j] if j >= 2 else []
            if anfang:
                frei.append(2 if zuvor is not None and geleert(zuvor) else 1)
            else:
                frei.append(1 if weg_davor == 0 and len(davor) == 2 and all(d.tag == W + "p" for d in davor) and
                            marke_weg(davor[0]) and not geleert(davor[0]) and not marke_weg(davor[1]) and
                            geleert(davor[1]) else 0)
        anfang = e.tag == W + "p" and e.find(W + "pPr/" + W + "sectPr") is not None
        zuvor = e
        weg_davor = 0
    return bool(teile) and teile[-1].tag == W + "tbl", frei


def notenabsaetze_ohne_marke(pfad, seite):
    """The places in LibreOffice's reading of a Word file, once that side of its changes is taken
    (seite "accept" or "reject"), of the body's paragraphs whose mark the side removes while they
    keep a footnote or endnote reference. Word joins such a paragraph to the one after it, as it
    does any paragraph whose mark is removed; LibreOffice's reader leaves out the revision of the
    mark of a paragraph that holds a note reference (its list of changes shows none) and keeps the
    two apart. Counted in the reading: a table by its rows, a paragraph the side removes whole or
    whose mark it removes (LibreOffice joins that one) by nothing."""
    with zipfile.ZipFile(pfad) as z:
        koerper = ET.fromstring(z.read("word/document.xml")).find(W + "body")
    weg = {"accept": ("del", "moveFrom"), "reject": ("ins", "moveTo")}[seite]
    orte, stelle = [], 0
    for e in koerper:
        if e.tag == W + "tbl":
            stelle += len(e.findall(W + "tr"))
            continue
        if e.tag != W + "p":
            continue
        marke = e.find(W + "pPr/" + W + "rPr")
        if marke is None or not any(marke.find(W + art) is not None for art in weg):
            stelle += 1
            continue
        bleibende = [k for k in e if k.tag not in tuple(W + art for art in weg)]
        if any(n.tag in (W + "footnoteReference", W + "endnoteReference") for k in bleibende for n in k.iter()):
            orte.append(stelle)
            stelle += 1
    return orte


def wie_word(lesung, pfad, seite=None):
    """LibreOffice's reading of a Word file (seite: of which side of its changes) brought to what
    Word shows: before a table that opens the body or a section, LibreOffice may set or keep an
    empty paragraph of its own, and Word shows none (seen where the body holds a note reference,
    and where taking a side removes whole the paragraphs before such a table whose first cell is
    empty or holds several paragraphs, or which follows a section break); so it may where the side
    joins an emptied paragraph right before a table to the one before it (seen where that one
    holds a note reference); a paragraph whose mark the side removes while it keeps a note
    reference LibreOffice keeps apart from the next one, and Word joins the two (see
    notenabsaetze_ohne_marke); where the body ends in a table
    (the whole file read), Word shows the empty paragraph every body ends in, and LibreOffice none;
    a cell holding only a zero-width joiner the file does not hold is empty (see joiner_im_text)."""
    if "error" in lesung:
        return lesung
    hinten, frei = koerper_raender(pfad, seite)
    koerper = list(lesung["body"])
    anfaenge = [i for i, teil in enumerate(koerper) if teil[0] == "row" and (i == 0 or koerper[i - 1][0] != "row")]
    if len(anfaenge) <= len(frei):
        for i, leere in reversed(list(zip(anfaenge, frei))):
            if leere and i >= leere and all(teil == ["p", ""] for teil in koerper[i - leere:i]):
                del koerper[i - 1]
    if seite is not None:
        for i in reversed(notenabsaetze_ohne_marke(pfad, seite)):
            if i + 1 < len(koerper) and koerper[i][0] == "p" and koerper[i + 1][0] == "p":
                koerper[i:i + 2] = [["p", koerper[i][1] + koerper[i + 1][1]]]
    if seite is None and hinten and koerper and koerper[-1][0] == "row":
        koerper.append(["p", ""])
    if seite is not None and not joiner_im_text(pfad):
        koerper = [["row", ["" if zelle == JOINER else zelle for zelle in teil[1]]] if teil[0] == "row" else teil
                   for teil in koerper]
    return dict(lesung, body=koerper)


JOINER = "\u200d"


def joiner_im_text(pfad):
    """Whether the body of a Word file holds a zero-width joiner. LibreOffice puts one of its own
    into an empty cell of a table row tracked as inserted or deleted (to hang the row's change
    on) and keeps it when the row stays; a cell that holds only such a joiner while the file
    holds none is empty as Word shows it."""
    with zipfile.ZipFile(pfad) as z:
        return JOINER in z.read("word/document.xml").decode("utf-8")


def programm_lauf(programm, ordner):
    aus = os.path.join(ordner, "aus")
    shutil.rmtree(aus, ignore_errors=True)
    os.makedirs(aus)
    j = os.path.join(aus, "ergebnis.json")
    lauf = subprocess.run([programm, os.path.join(ordner, "a.docx"), os.path.join(ordner, "b.docx"), "-o", aus,
                           "--json-out", j, "--lang", "en"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=300)
    redlines = glob.glob(os.path.join(aus, "*.docx"))
    if lauf.returncode != 0 or len(redlines) != 1 or not os.path.exists(j):
        return None, None, lauf.stdout.decode("utf-8", "replace")[-2000:]
    with open(j, encoding="utf-8") as f:
        return redlines[0], json.load(f), lauf.stdout.decode("utf-8", "replace")


def eintraege(ergebnis):
    return collections.Counter(c.get("art") for c in ergebnis.get("abweichungen", []))


def erster_unterschied(ist, soll):
    """The first difference of two readings (body, footnotes, endnotes) as a line, or None."""
    for teil in ("body", "fn", "en"):
        a, b = ist.get(teil, []), soll.get(teil, [])
        for i in range(max(len(a), len(b))):
            x = a[i] if i < len(a) else "<none>"
            y = b[i] if i < len(b) else "<none>"
            if x != y:
                return "%s %d: %s instead of %s" % (teil, i + 1, json.dumps(x, ensure_ascii=False)[:160],
                                                    json.dumps(y, ensure_ascii=False)[:160])
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--programm", default=os.path.join(WURZEL, "build", "semvora"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--offices", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=900)
    parser.add_argument("--liste", action="store_true")
    parser.add_argument("--ueberleben", action="store_true")
    parser.add_argument("--lo-teil", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.lo_teil:
        with open(args.lo_teil[0], encoding="utf-8") as f:
            lo_teil(json.load(f), args.lo_teil[1], args.timeout)
        return 0

    with open(os.path.join(args.out, "faelle.json"), encoding="utf-8") as f:
        faelle = json.load(f)
    ordner = {fall["nr"]: os.path.join(args.out, fall.get("ordner") or "%05d" % fall["nr"]) for fall in faelle}

    # The program, several cases at a time.
    laeufe = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for nr, ergebnis in zip(ordner, pool.map(lambda nr: programm_lauf(args.programm, ordner[nr]), ordner)):
            laeufe[nr] = ergebnis

    # The schema kit, over all redlines at once.
    redlines = {nr: r[0] for nr, r in laeufe.items() if r[0]}
    schema = {}
    liste = list(redlines.items())
    for k in range(0, len(liste), 50):
        stueck = liste[k:k + 50]
        lauf = subprocess.run([os.path.join(geteilt(), "ooxml", "validate-docx")] + [p for _, p in stueck],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        zeilen = lauf.stdout.decode("utf-8", "replace").splitlines()
        for nr, pfad in stueck:
            schema[nr] = [z for z in zeilen if z.startswith(pfad) and not z.endswith(": 0 problems")]

    # LibreOffice, in a few offices side by side.
    auftraege = [{"nr": nr, "a": os.path.join(ordner[nr], "a.docx"), "b": os.path.join(ordner[nr], "b.docx"),
                  "redline": redlines.get(nr)} for nr in ordner]
    lo = {}
    with tempfile.TemporaryDirectory(prefix="gestalt_") as tmp:
        teile = [auftraege[i::args.offices] for i in range(args.offices)]
        prozesse = []
        for i, teil in enumerate(teile):
            ein, aus = os.path.join(tmp, "ein%d.json" % i), os.path.join(tmp, "aus%d.json" % i)
            with open(ein, "w", encoding="utf-8") as f:
                json.dump(teil, f)
            prozesse.append((subprocess.Popen(["/usr/bin/python3", os.path.abspath(__file__), args.out, "--lo-teil", ein, aus,
                                               "--timeout", str(args.timeout)]), aus))
        for proc, aus in prozesse:
            proc.wait()
            if os.path.exists(aus):
                with open(aus, encoding="utf-8") as f:
                    lo.update(json.load(f))

    zahlen = collections.Counter()
    fehler = False
    for fall in faelle:
        nr = fall["nr"]
        zahlen["cases"] += 1
        redline, ergebnis, ausgabe = laeufe[nr]
        probleme = []
        if not redline:
            zahlen["program failures"] += 1
            probleme.append("program failed: " + ausgabe.strip().splitlines()[-1:][0] if ausgabe.strip() else "program failed")
        else:
            if schema.get(nr):
                zahlen["schema failures"] += 1
                probleme.append("schema: " + schema[nr][0])
            r = lo.get(str(nr), {})
            if r:
                r = {seite: wie_word(lesung, redline, seite) if seite in ("accept", "reject") else
                     wie_word(lesung, os.path.join(ordner[nr], seite + ".docx")) for seite, lesung in r.items()}
            if not r:
                zahlen["not read"] += 1
                probleme.append("not read through LibreOffice")
            tot = [s for s in ("accept", "reject") if r and "error" in r.get(s, {"error": "not read"})]
            if tot:
                zahlen["LibreOffice deaths"] += 1
                probleme.append("LibreOffice died on " + " and ".join(tot))
            eingaben_da = "error" not in r.get("a", {"error": 1}) and "error" not in r.get("b", {"error": 1})
            vorher = zahlen["exact Accept All"] + zahlen["exact Reject All"]
            for seite, quelle, name in (("accept", "b", "exact Accept All"), ("reject", "a", "exact Reject All")):
                if not r or seite in tot or not eingaben_da:
                    continue
                u = erster_unterschied(r[seite], r[quelle])
                if u is None:
                    zahlen[name] += 1
                else:
                    probleme.append(seite + ": " + u)
            # A warning of the program's own checks on a redline that round-trips exactly both ways
            # is a false alarm.
            warnungen = ergebnis.get("warnungen", [])
            if warnungen and zahlen["exact Accept All"] + zahlen["exact Reject All"] == vorher + 2:
                zahlen["false warnings"] += 1
                probleme.append("warning on an exact redline: " + warnungen[0][:120])
            soll = collections.Counter()
            for e in fall["edits"]:
                soll.update(e["entries"])
            ist = eintraege(ergebnis)
            if ist == soll:
                zahlen["entries matching"] += 1
            else:
                probleme.append("entries %s instead of %s" % (dict(ist), dict(soll)))
        if probleme:
            fehler = True
        if probleme or args.liste:
            print("%s %s [%s]: %s" % (fall.get("ordner") or "%05d" % nr, "+".join(e["art"] for e in fall["edits"]), ",".join(fall["shapes"]),
                                        "; ".join(probleme) or "ok"))
    for name in ("cases", "program failures", "not read", "LibreOffice deaths", "schema failures", "exact Accept All",
                 "exact Reject All", "entries matching", "false warnings"):
        print("%s: %d" % (name, zahlen[name]))
    if args.ueberleben:
        return 1 if zahlen["program failures"] or zahlen["not read"] or zahlen["LibreOffice deaths"] or \
            zahlen["schema failures"] else 0
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main())
