#!/usr/bin/python3
"""PDF pairs on real layouts with seeded edits, made from texts of the shared corpus:

    pdf_layoutsatz.py CORPUS OUT [--timeout 600] [--art NAME ...] [--nachbarn] [--weitere] [--zufall]

Writes, for every kind, OUT/KIND/a.pdf and b.pdf (b carrying the seeded edits) and OUT/satz.json:
the kinds, each with its pair, its edits ({"art": "ersetzt"|"eingefuegt"|"geloescht", "alt":
words of a, "neu": words of b}) and, for a -> b and b -> a, what a user's crude script finds:
pdftotext on both files, the words split at white space, difflib's opcodes on the two word lists
("difflib": [{"gefunden": edits found, "unerklaert": changed opcodes that explain no edit}]), and of a
kind set under a running head or over a running foot the words every one begins with ("laufkopf"),
of a kind with lines of their own (indented address lines) those lines ("zeilen").
CORPUS is the shared corpus folder (its pairs/ and single/).

The kinds:
- spalten: sections 2 and 3 of the Mozilla Public License 2.0 set in two columns below a title
  across the page (a Word file printed by LibreOffice), three small edits in both columns;
- kurz: the Apache License 2.0 as a short document of three pages in 12.5-point type (printed by
  LibreOffice), its heading "TERMS AND CONDITIONS ..." the second line of page 1 and a line of
  section 4 much like it ("... license terms and conditions for use, reproduction, or
  distribution") the first of page 3, where an edit is seeded;
- tabelle: the definitions of the Mozilla Public License 2.0 as a ruled table of three columns
  (term, meaning, fee) whose meaning cells wrap over several lines (printed by LibreOffice), the
  amounts on their rows' first lines; one edit makes a meaning wrap otherwise;
- vertrag, einschub, drei, kopf, fuss, anschrift: invented wording written as flat OpenDocument texts
  (tools/layoutsatz_fodt.py) and printed by LibreOffice: twelve clauses in two columns under a
  title across the page with three words changed; seventeen clauses in two columns whose right
  column gains a clause among six other edits; a newsletter of six stories in three columns with
  column breaks; three pages whose running head (fuss: running foot) names the current part, long
  paragraphs running across the page breaks; a letter with indented address lines and a ruled table;
- eng: two tables with wrapped cells padded 0.02 cm (LibreOffice's default is 0.1 cm), one without
  any rule, one ruled around and between its rows only, three edits;
- reihen, rahmen: a table of three columns ruled only above and below its rows (rahmen: framed about
  them too), LibreOffice's default cell padding, no rule between its columns, its descriptions
  wrapping; three edits (words across a wrapped cell's line break, a short cell, the paragraph above);
  --nachbarn adds their neighbours (two to four columns, other widths, wrapping in other columns,
  with and without the frame; named as layoutsatz_fodt.NACHBARN tells); --weitere adds a wider set
  (layoutsatz_fodt.WEITERE: five columns, every column wrapping, two columns of the same texts);
  --zufall adds a set drawn with seed 8383 (layoutsatz_fodt.ZUFALL_NACHBARN): twelve random layouts
  of those tables, ruled and framed, and the kinds vertrag, einschub, drei, kopf, fuss, anschrift
  and eng set at 9.5 and 12.5 points ("einschub_12p5");
  eng_gross, f5l (layoutsatz_fodt.EIGENE_NACHBARN): eng at 12.5 points; five columns of short
  labels, the first and the last of the same words, only the last 1.8 cm wide one breaking words;
- latex: the pdfTeX paper of the corpus (two columns, no space characters in its text), its
  revision made by editing the words in its page content (qpdf --qdf, then fix-qdf).
Exit code 0 on success, 2 when LibreOffice cannot be run.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile

from lxml import etree

import uno  # noqa: F401  (python3-uno)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layoutsatz_fodt import EIGENE_ZEILEN, FODT_ARTEN, LAUFKOEPFE, QUELLWOERTER, REIHEN_NACHBARN, WEITERE_NACHBARN, ZUFALL_NACHBARN  # noqa: E402
from layoutsatz_zaehlung import difflib_zaehlen, umgekehrt  # noqa: E402
from lo_sitzung import Sitzung, prop  # noqa: E402
from pdf_lesesatz import (CONTENT_TYPES, DOC_RELS, NUMBERING, RELS, STYLES, R, W, el,  # noqa: E402
                          p, paragraph_xml, w)

SEITE_BREITE = 11906 - 2 * 1440  # twips between the margins


def sektion(pe_or_body, spalten, fortlaufend):
    sect = el(pe_or_body, "sectPr")
    if fortlaufend:
        el(sect, "type", val="continuous")
    el(sect, "pgSz", w=11906, h=16838)
    el(sect, "pgMar", top=1440, right=1440, bottom=1440, left=1440, header=708, footer=708, gutter=0)
    el(sect, "cols", num=spalten, space=567)
    return sect


def tabelle_xml(body, t):
    """t: {"breiten": [twips ...], "kopf": [texts], "zeilen": [[texts]], "rechts": {column indices}}"""
    tbl = el(body, "tbl")
    tpr = el(tbl, "tblPr")
    el(tpr, "tblW", w=sum(t["breiten"]), type="dxa")
    rand = el(tpr, "tblBorders")
    for seite in ("top", "left", "bottom", "right", "insideH", "insideV"):
        el(rand, seite, val="single", sz=4, space=0, color="000000")
    el(tpr, "tblLayout", type="fixed")
    grid = el(tbl, "tblGrid")
    for b in t["breiten"]:
        el(grid, "gridCol", w=b)
    for k, zeile in enumerate([t["kopf"]] + t["zeilen"]):
        tr = el(tbl, "tr")
        for i, text in enumerate(zeile):
            tc = el(tr, "tc")
            tcpr = el(tc, "tcPr")
            el(tcpr, "tcW", w=t["breiten"][i], type="dxa")
            para = p([(text, {"b": True} if k == 0 else {})], jc="right" if i in t.get("rechts", ()) and k else None)
            paragraph_xml(tc, para)


def docx_schreiben(pfad, teile, groesse=None):
    """teile: paragraphs (dicts of pdf_lesesatz.p), tables ({"tabelle": ...}) and section ends
    ({"sektion": columns}); the body's last section is one column unless a "spalten" entry says.
    groesse: the body's font size in points (11 when not given)."""
    root = etree.Element(w("document"), nsmap={"w": W, "r": R})
    body = el(root, "body")
    letzte_spalten = 1
    for teil in teile:
        if "tabelle" in teil:
            tabelle_xml(body, teil["tabelle"])
        elif "sektion_ende" in teil:
            # the section so far ends with an empty paragraph that carries its properties
            pe = el(body, "p")
            sektion(el(pe, "pPr"), teil["sektion_ende"], False)
        elif "spalten" in teil:
            letzte_spalten = teil["spalten"]
        else:
            paragraph_xml(body, teil)
    sektion(body, letzte_spalten, letzte_spalten > 1)
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/_rels/document.xml.rels", DOC_RELS)
        z.writestr("word/styles.xml", STYLES if groesse is None else
                   STYLES.replace('<w:sz w:val="22"/>', '<w:sz w:val="%d"/>' % round(2 * groesse)))
        z.writestr("word/numbering.xml", NUMBERING)
        z.writestr("word/document.xml", etree.tostring(root, xml_declaration=True, encoding="UTF-8", standalone=True))


# ---------------------------------------------------------------------------------------------
# Corpus texts as paragraphs.

def absaetze(text):
    """Paragraphs of a plain-text licence: blocks between blank lines, lines joined, underlines
    of '=' and '-' left out."""
    aus = []
    for block in re.split(r"\n\s*\n", text):
        zeilen = [z.strip() for z in block.splitlines() if z.strip() and not re.fullmatch(r"[=\-]+", z.strip())]
        if zeilen:
            aus.append(" ".join(zeilen))
    return aus


def ersetzen(text, alt, neu):
    if text.count(alt) != 1:
        raise RuntimeError("seeded edit %r found %d times" % (alt, text.count(alt)))
    return text.replace(alt, neu)


def anwenden(absatzliste, edits):
    """The paragraphs with every edit's "stelle" (old wording in context) replaced by "ersatz"."""
    ganz = "\n".join(absatzliste)
    for e in edits:
        ganz = ersetzen(ganz, e["stelle"], e["ersatz"])
    return ganz.split("\n")


def oeffentlich(edits):
    return [{k: e[k] for k in ("art", "alt", "neu")} for e in edits]


def mpl(korpus):
    with open(os.path.join(korpus, "pairs", "txt-mpl-1.1-vs-2.0", "b.txt"), encoding="utf-8") as f:
        return absaetze(f.read())


def spalten(korpus):
    alle = mpl(korpus)
    anfang = alle.index("2. License Grants and Conditions")
    ende = alle.index("3.4. Notices")
    text = alle[anfang:ende]
    edits = [
        {"art": "ersetzt", "alt": "become effective", "neu": "take effect",
         "stelle": "Contribution become effective for each", "ersatz": "Contribution take effect for each"},
        {"art": "eingefuegt", "alt": "", "neu": "written",
         "stelle": "in the absence of its Contributions", "ersatz": "in the absence of its written Contributions"},
        {"art": "ersetzt", "alt": "reasonable means", "neu": "appropriate means",
         "stelle": "by reasonable means in a timely", "ersatz": "by appropriate means in a timely"},
    ]

    def fassung(absatzliste):
        teile = [p("Mozilla Public License Version 2.0", style="Title"),
                 p("Sections 2 and 3, set in two columns", jc="center"), {"sektion_ende": 1}]
        for a in absatzliste:
            if re.fullmatch(r"\d\. .*|\d\.\d\. .*", a) and len(a) < 60:
                teile.append(p(a, style="Heading2"))
            else:
                teile.append(p(a, jc="both"))
        teile.append({"spalten": 2})
        return teile

    return fassung(text), fassung(anwenden(text, edits)), oeffentlich(edits)


def kurz(korpus):
    with open(os.path.join(korpus, "single", "txt", "Apache-2.0.txt"), encoding="utf-8") as f:
        alle = absaetze(f.read())
    # the three heading lines of the licence are one block of centred lines; the title goes first,
    # the terms heading second
    kopf = alle[0]
    rest = alle[1:]
    ende = next(i for i, a in enumerate(rest) if a.startswith("END OF TERMS AND CONDITIONS"))
    text = rest[:ende + 1]
    edits = [
        {"art": "ersetzt", "alt": "perpetual", "neu": "non-terminable",
         "stelle": "Contributor hereby grants to You a perpetual, worldwide, non-exclusive, no-charge, royalty-free, "
                   "irrevocable copyright license",
         "ersatz": "Contributor hereby grants to You a non-terminable, worldwide, non-exclusive, no-charge, "
                   "royalty-free, irrevocable copyright license"},
        {"art": "ersetzt", "alt": "fifty percent (50%)", "neu": "sixty percent (60%)",
         "stelle": "fifty percent (50%)", "ersatz": "sixty percent (60%)"},
        {"art": "eingefuegt", "alt": "", "neu": "written",
         "stelle": "You must cause any modified files to carry prominent notices",
         "ersatz": "You must cause any modified files to carry prominent written notices"},
        {"art": "geloescht", "alt": "and grossly negligent", "neu": "",
         "stelle": "deliberate and grossly negligent acts", "ersatz": "deliberate acts"},
        {"art": "ersetzt", "alt": "additional or different license terms", "neu": "additional or other license terms",
         "stelle": "may provide additional or different license terms", "ersatz": "may provide additional or other license terms"},
        {"art": "ersetzt", "alt": "Licensor", "neu": "Copyright Holder",
         "stelle": "Unless required by applicable law or agreed to in writing, Licensor provides",
         "ersatz": "Unless required by applicable law or agreed to in writing, Copyright Holder provides"},
    ]

    def fassung(absatzliste):
        teile = [p(kopf.replace(" http", ", http"), jc="center")]
        for a in absatzliste:
            teile.append(p(a, jc="both" if len(a) > 90 else None))
        return teile

    return fassung(text), fassung(anwenden(text, edits)), oeffentlich(edits)


GEBUEHREN = ["1,200", "850", "3,750", "2,400", "975", "1,650", "4,100", "600", "2,250", "1,375", "3,050", "725",
             "1,990", "5,400"]


def tabelle(korpus):
    alle = mpl(korpus)
    zeilen = []
    for i, a in enumerate(alle):
        m = re.fullmatch(r"(1\.\d+)\. \"([^\"]+)\"(.*)", a)
        if not m:
            continue
        bedeutung = (m.group(3).strip() + " " if m.group(3).strip() else "")
        # the meaning and its lettered items are the paragraphs up to the next definition
        k = i + 1
        teile = []
        while k < len(alle) and not re.match(r"1\.\d+\. |2\. ", alle[k]):
            teile.append(alle[k])
            k += 1
        bedeutung += " ".join(teile)
        zeilen.append([m.group(1) + " " + m.group(2), bedeutung.strip(), GEBUEHREN[len(zeilen) % len(GEBUEHREN)]])
    edits = [
        {"art": "eingefuegt", "alt": "", "neu": "or of its affiliates",
         "zeile": 1, "spalte": 1, "stelle": "Contributions of others (if any)", "ersatz": "Contributions of others or of its affiliates (if any)"},
        {"art": "ersetzt", "alt": "3,750", "neu": "4,250", "zeile": 2, "spalte": 2, "ersatz_zelle": "4,250"},
        {"art": "ersetzt", "alt": "particular Contributor", "neu": "single Contributor",
         "zeile": 2, "spalte": 1, "stelle": "of a particular Contributor", "ersatz": "of a single Contributor"},
        {"art": "eingefuegt", "alt": "", "neu": "electronic",
         "zeile": 6, "spalte": 1, "stelle": "in a separate file or files", "ersatz": "in a separate electronic file or files"},
        {"art": "ersetzt", "alt": "maximum extent", "neu": "fullest extent",
         "zeile": 8, "spalte": 1, "stelle": "to the maximum extent possible", "ersatz": "to the fullest extent possible"},
        {"art": "ersetzt", "alt": "1,375", "neu": "1,475", "zeile": 9, "spalte": 2, "ersatz_zelle": "1,475"},
    ]
    neu = [list(z) for z in zeilen]
    for e in edits:
        zelle = neu[e["zeile"]][e["spalte"]]
        if "ersatz_zelle" in e:
            if zelle != e["alt"]:
                raise RuntimeError("fee %r is %r" % (e["alt"], zelle))
            neu[e["zeile"]][e["spalte"]] = e["ersatz_zelle"]
        else:
            neu[e["zeile"]][e["spalte"]] = ersetzen(zelle, e["stelle"], e["ersatz"])

    def fassung(z):
        return [p("Schedule of Licence Fees", style="Title"),
                p("The fees below are payable once per calendar year for each defined item of the Mozilla Public "
                  "License 2.0 that the Licensee uses.", jc="both"),
                {"tabelle": {"breiten": [2200, 5426, 1400], "kopf": ["Item", "Description", "Fee (EUR)"],
                             "zeilen": z, "rechts": {2}}},
                p("All fees are exclusive of value added tax.")]

    return fassung(zeilen), fassung(neu), oeffentlich(edits)


# ---------------------------------------------------------------------------------------------
# The pdfTeX paper: its words changed in the page content. Each edit replaces one run of a
# text-showing operator's operands (unique in the file) by another; the glyphs used are in the
# fonts' subsets. A justified line is not set again, so words are replaced by words of about their
# width and inserted only in a paragraph's short last line: as re-set by TeX, no line runs into
# the gutter.

LATEX_EDITS = [
    {"art": "ersetzt", "alt": "10x", "neu": "12x", "roh": b"(10x)", "ersatz": b"(12x)"},
    {"art": "ersetzt", "alt": "typed ones", "neu": "bound ones",
     "roh": b"(statically)-275(typed)-275(ones.)", "ersatz": b"(statically)-275(bound)-275(ones.)"},
    {"art": "geloescht", "alt": "cheap", "neu": "", "roh": b"(pro)15(vides)-232(cheap)-232(inter)",
     "ersatz": b"(pro)15(vides)-232(inter)"},
    {"art": "eingefuegt", "alt": "", "neu": "today", "roh": b"(benchmark)]TJ 0 -9.9626 Td[(programs.)]TJ",
     "ersatz": b"(benchmark)]TJ 0 -9.9626 Td[(programs)-250(today.)]TJ"},
    {"art": "ersetzt", "alt": "optimize", "neu": "compile", "roh": b"(to)-361(optimize)-361(for)",
     "ersatz": b"(to)-361(compile)-361(for)"},
    {"art": "ersetzt", "alt": "linear time", "neu": "constant time", "roh": b"(linear)-383(time)",
     "ersatz": b"(constant)-383(time)"},
]


def latex(korpus, ordner):
    quelle = os.path.join(korpus, "pairs", "pdf-tracemonkey-plus-comments", "a.pdf")
    with tempfile.TemporaryDirectory(prefix="svlayoutsatz_") as tmp:
        qdf = os.path.join(tmp, "a.qdf.pdf")
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", quelle, qdf], check=True)
        with open(qdf, "rb") as f:
            daten = f.read()
        for e in LATEX_EDITS:
            if daten.count(e["roh"]) != 1:
                raise RuntimeError("seeded edit %r found %d times" % (e["roh"], daten.count(e["roh"])))
            daten = daten.replace(e["roh"], e["ersatz"])
        geaendert = os.path.join(tmp, "b.qdf.pdf")
        with open(geaendert, "wb") as f:
            f.write(daten)
        fest = os.path.join(tmp, "b.fest.pdf")
        with open(fest, "wb") as aus:
            subprocess.run(["fix-qdf", geaendert], check=True, stdout=aus)
        subprocess.run(["qpdf", quelle, os.path.join(ordner, "a.pdf")], check=True)
        # qpdf exits 3 for warnings it repaired
        r = subprocess.run(["qpdf", fest, os.path.join(ordner, "b.pdf")])
        if r.returncode not in (0, 3):
            raise RuntimeError("qpdf failed on the edited paper")
    return [{k: e[k] for k in ("art", "alt", "neu")} for e in LATEX_EDITS]


def richtungen(art):
    """Both directions of a kind's pair: (old PDF, new PDF, the edits as seen in that direction)."""
    return [(art["alt"], art["neu"], art["edits"]), (art["neu"], art["alt"], [umgekehrt(e) for e in art["edits"]])]


ARTEN = {"spalten": spalten, "kurz": kurz, "tabelle": tabelle}
# The body's font size per kind (11 points when not named).
GROESSE = {"kurz": 12.5}


def drucken(office, docx, pdf):
    url = uno.systemPathToFileUrl(os.path.abspath(docx))
    doc = office.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
    if doc is None:
        raise RuntimeError("cannot load %s" % docx)
    try:
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(pdf)), (prop("FilterName", "writer_pdf_Export"),))
    finally:
        doc.close(True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("korpus")
    parser.add_argument("out")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--art", action="append", choices=list(ARTEN) + list(FODT_ARTEN) + ["latex"])
    parser.add_argument("--nachbarn", action="store_true", help="the neighbours of the tables ruled between their rows only")
    parser.add_argument("--weitere", action="store_true", help="a wider set of those neighbours")
    parser.add_argument("--zufall", action="store_true", help="random table layouts and other type sizes (seed 8383)")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    wahl = (args.art or ([] if args.nachbarn or args.weitere or args.zufall else list(ARTEN) + ["latex"])) + \
        (list(REIHEN_NACHBARN) if args.nachbarn else []) + (list(WEITERE_NACHBARN) if args.weitere else []) + \
        (list(ZUFALL_NACHBARN) if args.zufall else [])
    satz = {"arten": []}
    # a set written before keeps the kinds not made again
    if os.path.exists(os.path.join(out, "satz.json")):
        with open(os.path.join(out, "satz.json"), encoding="utf-8") as f:
            satz["arten"] = [a for a in json.load(f)["arten"] if a["name"] not in wahl]
    office_arten = [a for a in wahl if a in ARTEN or a in FODT_ARTEN]
    if office_arten:
        with Sitzung(args.timeout, "svlayoutsatz_") as office:
            try:
                office.start()
            except Exception as e:
                print("LibreOffice cannot be run: %s" % office.grund(e), file=sys.stderr)
                return 2
            for name in office_arten:
                ordner = os.path.join(out, name)
                os.makedirs(ordner, exist_ok=True)
                if name in FODT_ARTEN:
                    alt, neu, edits = FODT_ARTEN[name]()
                    edits = oeffentlich(edits)
                    for stamm, inhalt in (("a", alt), ("b", neu)):
                        quelle = os.path.join(ordner, stamm + ".fodt")
                        with open(quelle, "w", encoding="utf-8") as f:
                            f.write(inhalt)
                        drucken(office, quelle, os.path.join(ordner, stamm + ".pdf"))
                else:
                    alt, neu, edits = ARTEN[name](args.korpus)
                    for stamm, teile in (("a", alt), ("b", neu)):
                        docx = os.path.join(ordner, stamm + ".docx")
                        docx_schreiben(docx, teile, GROESSE.get(name))
                        drucken(office, docx, os.path.join(ordner, stamm + ".pdf"))
                satz["arten"].append({"name": name, "alt": os.path.join(ordner, "a.pdf"),
                                      "neu": os.path.join(ordner, "b.pdf"), "edits": edits})
                if name in LAUFKOEPFE:
                    satz["arten"][-1]["laufkopf"] = LAUFKOEPFE[name]
                if name in EIGENE_ZEILEN:
                    satz["arten"][-1]["zeilen"] = EIGENE_ZEILEN[name]
                if name in QUELLWOERTER:
                    satz["arten"][-1]["quellwoerter"] = QUELLWOERTER[name]
    if "latex" in wahl:
        ordner = os.path.join(out, "latex")
        os.makedirs(ordner, exist_ok=True)
        edits = latex(args.korpus, ordner)
        satz["arten"].append({"name": "latex", "alt": os.path.join(ordner, "a.pdf"),
                              "neu": os.path.join(ordner, "b.pdf"), "edits": edits})
    for art in satz["arten"]:
        art["difflib"] = []
        for alt, neu, edits in richtungen(art):
            gefunden, unerklaert, _ = difflib_zaehlen(alt, neu, edits)
            art["difflib"].append({"gefunden": gefunden, "unerklaert": unerklaert})
    with open(os.path.join(out, "satz.json"), "w", encoding="utf-8") as f:
        json.dump(satz, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
