#!/usr/bin/python3
"""Small Word pairs made of the shapes real documents have, each with an edit script applied:

    word_gestaltpaare.py OUT [--von 0] [--anzahl 200] [--fall N ...] [--saat 89]

Case N is built from a random generator seeded with (SAAT, N) alone, so any case is rebuilt by its
number. OUT/NNNNN/a.docx is the original, OUT/NNNNN/b.docx the revised version, both minimal
packages written as a Word writer would (no tracked changes). OUT/faelle.json lists the cases:
{"nr", "shapes": [...], "edits": [{"art", "entries": {kind: count}}]}, where "entries" is what
the change list should show for the edit (a merge or a split shows only in the paragraph marks:
none).

Shapes: trailing empty paragraphs (none, one, two), empty paragraphs between paragraphs, a table
first, last, after an empty paragraph or in the middle, cells with several paragraphs, empty
cells, a form table (label | empty value), a cell holding only a no-break space, numbered and
bulleted lists, footnotes and endnotes, a section break inside the body, headings, runs with
double blanks, tabs, bold and italic.

Edits: a word replaced, inserted or deleted; a paragraph inserted, deleted or moved (to the front,
to the end, to just before a table, to just before an empty paragraph); two paragraphs merged, one
split; a table row inserted or deleted; a word in a cell changed; a label of a form table
changed; a footnote added, removed or changed; a word made bold.
"""
import argparse
import copy
import json
import os
import random
import sys
import zipfile
from xml.sax.saxutils import escape

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
KOPF = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
NBSP = "\u00a0"

WOERTER = (
    "agreement party buyer seller goods price delivery notice term clause payment invoice warranty "
    "liability damages breach remedy consent assignment licence territory product service supplier "
    "customer contract schedule annex obligation right interest period month year date office court "
    "law dispute claim loss cost fee rate tax duty insurance property premises landlord tenant rent "
    "deposit security guarantee release waiver amendment termination renewal confidential information "
    "data record account report audit review approval request order shipment carrier risk title "
    "quality defect repair replacement refund credit discount volume forecast plan budget milestone"
).split()
ERSATZ = "annual written prompt formal final joint sole prior further express general special".split()
LABELS = ["Name", "Mailing Address", "Telephone", "Email", "Company", "Position", "Signature", "Date"]
LABEL_NEU = {"Telephone": "Phone", "Mailing Address": "Postal Address", "Email": "E-mail", "Company": "Firm",
             "Position": "Role", "Signature": "Signed", "Date": "Dated", "Name": "Full Name"}


# --- the document model --------------------------------------------------------------------------
# A document is a list of blocks:
#   {"t": "p", "runs": [run, ...], "style": None | "Heading1", "num": None | 1 (bullets) | 2 (numbers),
#    "sect": bool (a section break ends the paragraph)}
#   {"t": "tbl", "rows": [[[paragraph text, ...] per cell] per row], "form": bool}
# A run is {"text": str, "fmt": "" | "b" | "i"} (a tab in the text is a tab), or {"fn": text} /
# {"en": text}, a footnote or endnote reference with the note's text.

def satz(rng, n=None):
    n = n or rng.randint(5, 11)
    w = [rng.choice(WOERTER) for _ in range(n)]
    w[0] = w[0].capitalize()
    return " ".join(w) + "."


def absatz(text, **kw):
    p = {"t": "p", "runs": [{"text": text, "fmt": ""}], "style": None, "num": None, "sect": False}
    p.update(kw)
    return p


def text_von(p):
    return "".join(r.get("text", "") for r in p["runs"])


def leer(b):
    return b["t"] == "p" and not text_von(b) and not any("fn" in r or "en" in r for r in b["runs"]) and not b["sect"]


def schlicht(b, mindestens=4):
    """A body paragraph of one plain run with at least that many words, not a heading or list item,
    that no edit of the case touched yet: a second edit of a paragraph already inserted, moved,
    merged, split or reworded would be part of the first one's entry (a word inserted into a
    paragraph that is then removed shows as that paragraph removed)."""
    return (b["t"] == "p" and not b.get("bearbeitet") and len(b["runs"]) == 1 and "text" in b["runs"][0] and not b["runs"][0]["fmt"]
            and "\t" not in b["runs"][0]["text"] and "  " not in b["runs"][0]["text"] and not b["style"]
            and not b["num"] and not b["sect"] and len(b["runs"][0]["text"].split()) >= mindestens)


def gestalt(rng):
    """The original document of a case and the names of its shapes."""
    shapes = []
    body = []

    def text_absatz():
        return absatz(" ".join(satz(rng) for _ in range(rng.randint(1, 3))))

    # Plain paragraphs, some with formats, blanks and tabs, some headings, some empty between.
    for _ in range(rng.randint(3, 6)):
        body.append(text_absatz())
    if rng.random() < 0.4:
        shapes.append("heading")
        body.insert(rng.randint(0, len(body)), absatz(" ".join(rng.choice(WOERTER).capitalize() for _ in range(2)),
                                                       style="Heading1"))
    if rng.random() < 0.4:
        shapes.append("formats")
        a, b, c = satz(rng, 4)[:-1], " ".join(rng.choice(WOERTER) for _ in range(3)), satz(rng, 4)
        p = absatz("")
        p["runs"] = [{"text": a + " ", "fmt": ""}, {"text": b, "fmt": rng.choice("bi")}, {"text": " " + c, "fmt": ""}]
        body.insert(rng.randint(0, len(body)), p)
    if rng.random() < 0.3:
        shapes.append("blanks_tabs")
        w = satz(rng, 6).split(" ")
        body.insert(rng.randint(0, len(body)), absatz(w[0] + "\t" + " ".join(w[1:3]) + "  " + " ".join(w[3:])))
    if rng.random() < 0.35:
        shapes.append("list")
        num = rng.choice([1, 2])
        stelle = rng.randint(0, len(body))
        for k in range(rng.randint(2, 4)):
            body.insert(stelle + k, absatz(satz(rng, rng.randint(3, 7)), num=num))
    if rng.random() < 0.35:
        shapes.append("notes")
        for _ in range(rng.randint(1, 2)):
            kandidaten = [b for b in body if schlicht(b)]
            if not kandidaten:
                break
            p = rng.choice(kandidaten)
            art = "fn" if rng.random() < 0.7 else "en"
            p["runs"].append({art: satz(rng, rng.randint(3, 6))})
            p["runs"].append({"text": " " + satz(rng, 3), "fmt": ""})
    if rng.random() < 0.5:
        shapes.append("empty_between")
        for _ in range(rng.randint(1, 2)):
            body.insert(rng.randint(1, len(body)), absatz(""))
    if rng.random() < 0.2:
        shapes.append("section_break")
        stelle = rng.randint(1, len(body) - 1)
        body.insert(stelle, absatz(satz(rng), sect=True))
    # A table, of one of the kinds real documents have, in one of the places they stand.
    if rng.random() < 0.6:
        art = rng.choice(["plain", "multi", "empty_cells", "form", "nbsp"])
        shapes.append("table_" + art)
        spalten = rng.randint(2, 4)
        rows = []
        if art == "form":
            for label in rng.sample(LABELS, rng.randint(3, 4)):
                rows.append([[label], [""]])
        else:
            for _ in range(rng.randint(2, 4)):
                zeile = []
                for _ in range(spalten):
                    if art == "multi" and rng.random() < 0.5:
                        zeile.append([satz(rng, 3) for _ in range(rng.randint(2, 3))])
                    elif art == "empty_cells" and rng.random() < 0.4:
                        zeile.append([""])
                    else:
                        zeile.append([" ".join(rng.choice(WOERTER).capitalize() for _ in range(rng.randint(1, 3)))])
                rows.append(zeile)
            if art == "nbsp":
                rows[0][1 % spalten] = [NBSP]
        tbl = {"t": "tbl", "rows": rows, "form": art == "form"}
        ort = rng.choice(["first", "last", "after_empty", "middle"])
        shapes.append("table_" + ort)
        if ort == "first":
            body.insert(0, tbl)
        elif ort == "last":
            body.append(tbl)
        elif ort == "after_empty":
            stelle = rng.randint(1, len(body))
            body[stelle:stelle] = [absatz(""), tbl]
        else:
            body.insert(rng.randint(1, len(body)), tbl)
    nachlauf = rng.choice([0, 1, 1, 2])
    shapes.append("trailing_empty_%d" % nachlauf)
    body += [absatz("") for _ in range(nachlauf)]
    if body[-1]["t"] == "tbl":
        body.append(absatz(""))  # a body never ends in a table
    return body, shapes


# --- edits --------------------------------------------------------------------------------------

def stellen(body, pruefung):
    return [i for i, b in enumerate(body) if pruefung(b)]


def neues_wort(rng, alt):
    while True:
        w = rng.choice(ERSATZ)
        if w != alt:
            return w


def wort_edit(rng, body, art):
    ziele = stellen(body, lambda b: schlicht(b, 5))
    if not ziele:
        return None
    p = body[rng.choice(ziele)]
    w = p["runs"][0]["text"].split(" ")
    k = rng.randint(1, len(w) - 2)
    if art == "word_repl":
        w[k] = neues_wort(rng, w[k])
    elif art == "word_ins":
        w.insert(k, rng.choice(ERSATZ))
    else:
        del w[k]
    p["runs"][0]["text"] = " ".join(w)
    p["bearbeitet"] = True
    return {"word_repl": "repl", "word_ins": "ins", "word_del": "del"}[art]


def ziel_stelle(rng, body, wohin):
    """An index of the body to insert at: the front, the end (before trailing empty paragraphs),
    before a table, before an empty paragraph, or anywhere."""
    if wohin == "front":
        return 0
    if wohin == "end":
        i = len(body)
        while i > 0 and leer(body[i - 1]):
            i -= 1
        return i
    if wohin == "before_table":
        t = stellen(body, lambda b: b["t"] == "tbl")
        return rng.choice(t) if t else None
    if wohin == "before_empty":
        e = stellen(body, leer)
        return rng.choice(e) if e else None
    return rng.randint(0, len(body))


def absatz_edit(rng, body, art, wohin):
    if art == "para_ins":
        i = ziel_stelle(rng, body, wohin)
        if i is None:
            return None
        body.insert(i, absatz(" ".join(satz(rng) for _ in range(2)), bearbeitet=True, eingefuegt=True))
        return "ins"
    # Deleted or moved: a plain paragraph; a deleted one preferably right before the table or
    # an empty paragraph when that is the place asked for.
    if art == "para_del":
        if wohin == "before_table":
            ziele = [i for i in range(len(body) - 1) if schlicht(body[i]) and (
                body[i + 1]["t"] == "tbl" or (leer(body[i + 1]) and i + 2 < len(body) and body[i + 2]["t"] == "tbl"))]
        elif wohin == "before_empty":
            ziele = [i for i in range(len(body) - 1) if schlicht(body[i]) and leer(body[i + 1])]
        else:
            ziele = stellen(body, schlicht)
        if not ziele:
            return None
        del body[rng.choice(ziele)]
        return "del"
    ziele = stellen(body, lambda b: schlicht(b, 8))
    if len(ziele) < 1:
        return None
    quelle = rng.choice(ziele)
    if wohin == "away_before_empty":
        kandidaten = [i for i in ziele if i + 1 < len(body) and leer(body[i + 1])]
        if not kandidaten:
            return None
        quelle = rng.choice(kandidaten)
        p = body.pop(quelle)
        ziel = ziel_stelle(rng, body, "front") if quelle > 1 else ziel_stelle(rng, body, "end")
    else:
        p = body.pop(quelle)
        ziel = ziel_stelle(rng, body, wohin)
        if ziel is None:
            return None
    if all(body[k]["t"] == "p" and (leer(body[k]) or body[k].get("eingefuegt"))
           for k in range(min(ziel, quelle), max(ziel, quelle))):
        return None  # not moved past any text of the original: no move, or an insertion on the other side
    p["bearbeitet"] = True
    body.insert(ziel, p)
    return "move"


def merge_split(rng, body, art):
    if art == "merge":
        ziele = [i for i in range(len(body) - 1) if schlicht(body[i]) and schlicht(body[i + 1])]
        if not ziele:
            return None
        i = rng.choice(ziele)
        body[i]["runs"][0]["text"] += " " + body[i + 1]["runs"][0]["text"]
        body[i]["bearbeitet"] = True
        del body[i + 1]
        return ""
    ziele = stellen(body, lambda b: schlicht(b) and b["runs"][0]["text"].count(". ") >= 1)
    if not ziele:
        return None
    i = rng.choice(ziele)
    saetze = body[i]["runs"][0]["text"].split(". ")
    k = rng.randint(1, len(saetze) - 1)
    body[i]["runs"][0]["text"] = ". ".join(saetze[:k]) + "."
    body[i]["bearbeitet"] = True
    body.insert(i + 1, absatz(". ".join(saetze[k:]), bearbeitet=True))
    return ""


def tabellen_edit(rng, body, art):
    """A row inserted or deleted, a word of a cell replaced, a form label changed. The cells an edit
    of the case wrote (in "bearbeitet" of their table) take no second one: a word replaced twice
    is one replacement, a row removed with its changed word one removal."""
    tabellen = [b for b in body if b["t"] == "tbl"]
    if not tabellen:
        return None
    t = rng.choice(tabellen)
    bearbeitet = t.setdefault("bearbeitet", [])

    def frei(zelle):
        return not any(zelle is b for b in bearbeitet)
    if art == "row_ins":
        vorlage = rng.choice(t["rows"])
        zeile = []
        for zelle in vorlage:
            if t["form"]:
                zeile.append([rng.choice(["Reference", "Department", "Country"])] if not zeile else [""])
            elif len(zelle) > 1:
                zeile.append([satz(rng, 3) for _ in zelle])
            elif zelle == [""] or zelle == [NBSP]:
                zeile.append(list(zelle))
            else:
                zeile.append([" ".join(rng.choice(WOERTER).capitalize() for _ in range(2))])
        t["rows"].insert(rng.randint(0, len(t["rows"])), zeile)
        bearbeitet += zeile
        return "ins"
    if art == "row_del":
        if len(t["rows"]) < 2:
            return None
        z = rng.randrange(len(t["rows"]))
        if not all(frei(zelle) for zelle in t["rows"][z]):
            return None
        del t["rows"][z]
        return "del"
    if art == "form_label":
        if not t["form"]:
            return None
        zeile = rng.choice(t["rows"])
        if zeile[0][0] not in LABEL_NEU or not frei(zeile[0]):
            return None
        alt, neu = zeile[0][0], LABEL_NEU[zeile[0][0]]
        zeile[0] = [neu]
        bearbeitet.append(zeile[0])
        # "Name" -> "Full Name" is a word inserted, "Email" -> "E-mail" a change of form only
        # (letter case and punctuation), the others a word replaced.
        if neu.endswith(" " + alt):
            return "ins"
        return "schreibweise" if "".join(ch for ch in neu.lower() if ch.isalnum()) == alt.lower() else "repl"
    zellen = [(z, s) for z, zeile in enumerate(t["rows"]) for s, zelle in enumerate(zeile)
              if len(zelle) == 1 and zelle[0].strip() and zelle[0] != NBSP and frei(zelle)]
    if not zellen:
        return None
    z, s = rng.choice(zellen)
    w = t["rows"][z][s][0].split(" ")
    k = rng.randrange(len(w))
    w[k] = neues_wort(rng, w[k].lower()).capitalize()
    t["rows"][z][s] = [" ".join(w)]
    bearbeitet.append(t["rows"][z][s])
    return "repl"


def noten_edit(rng, body, art):
    mit = [b for b in body if b["t"] == "p" and not b.get("bearbeitet") and any("fn" in r for r in b["runs"])]
    if art == "fn_add":
        ziele = [b for b in body if schlicht(b, 5)]
        if not ziele:
            return None
        p = rng.choice(ziele)
        w = p["runs"][0]["text"]
        p["runs"] = [{"text": w, "fmt": ""}, {"fn": satz(rng, 4)}]
        p["bearbeitet"] = True
        return "ins"
    if not mit:
        return None
    p = rng.choice(mit)
    k = next(i for i, r in enumerate(p["runs"]) if "fn" in r)
    p["bearbeitet"] = True
    if art == "fn_del":
        del p["runs"][k]
        return "del"
    w = p["runs"][k]["fn"].rstrip(".").split(" ")
    i = rng.randrange(len(w))
    w[i] = neues_wort(rng, w[i])
    p["runs"][k]["fn"] = " ".join(w) + "."
    return "repl"


def format_edit(rng, body):
    ziele = stellen(body, lambda b: schlicht(b, 5))
    if not ziele:
        return None
    p = body[rng.choice(ziele)]
    w = p["runs"][0]["text"].split(" ")
    k = rng.randint(1, len(w) - 2)
    p["runs"] = [{"text": " ".join(w[:k]) + " ", "fmt": ""}, {"text": w[k], "fmt": "b"},
                 {"text": " " + " ".join(w[k + 1:]), "fmt": ""}]
    p["bearbeitet"] = True
    return "format"


EDITS = [
    ("word_repl", None), ("word_ins", None), ("word_del", None),
    ("para_ins", "any"), ("para_ins", "end"), ("para_ins", "before_table"), ("para_ins", "before_empty"),
    ("para_del", "any"), ("para_del", "before_table"), ("para_del", "before_empty"),
    ("para_move", "front"), ("para_move", "end"), ("para_move", "before_table"), ("para_move", "before_empty"),
    ("para_move", "away_before_empty"),
    ("merge", None), ("split", None),
    ("row_ins", None), ("row_del", None), ("cell_word", None), ("form_label", None),
    ("fn_add", None), ("fn_del", None), ("fn_change", None), ("format", None),
]


def bearbeiten(rng, body, art, wohin):
    if art.startswith("word_"):
        return wort_edit(rng, body, art)
    if art.startswith("para_"):
        return absatz_edit(rng, body, art, wohin)
    if art in ("merge", "split"):
        return merge_split(rng, body, art)
    if art in ("row_ins", "row_del", "cell_word", "form_label"):
        return tabellen_edit(rng, body, art)
    if art.startswith("fn_"):
        return noten_edit(rng, body, art)
    return format_edit(rng, body)


def noetige_verschiebungen(alt, neu):
    """The fewest moves that turn the original's order into the revised one's: the elements both
    versions hold unchanged (empty paragraphs aside) less their longest common run in order."""
    def teile(body):
        return [json.dumps(b["rows"]) if b["t"] == "tbl" else text_von(b) for b in body if not leer(b)]
    a, b = teile(alt), teile(neu)
    gemeinsam = [x for x in a if x in b]
    folge = [x for x in b if x in a]
    lcs = [[0] * (len(folge) + 1) for _ in range(len(gemeinsam) + 1)]
    for i, x in enumerate(gemeinsam):
        for j, y in enumerate(folge):
            lcs[i + 1][j + 1] = lcs[i][j] + 1 if x == y else max(lcs[i][j + 1], lcs[i + 1][j])
    return len(gemeinsam) - lcs[-1][-1]


def fall(saat, nr):
    """The original, the revised version, the shapes and the edits of case nr."""
    rng = random.Random("%d/%d" % (saat, nr))
    while True:
        alt, shapes = gestalt(rng)
        neu = copy.deepcopy(alt)
        edits = []
        for _ in range(1 if rng.random() < 0.75 else 2):
            # Half of the edits go where the shapes of the case are (its table, its notes).
            passend = [e for e in EDITS if
                       (e[0] in ("row_ins", "row_del", "cell_word") and any(s.startswith("table_") for s in shapes))
                       or (e[0] == "form_label" and "table_form" in shapes)
                       or (e[0] in ("fn_del", "fn_change") and "notes" in shapes)
                       or (e[1] in ("before_table", "before_empty", "away_before_empty"))]
            for _versuch in range(20):
                art, wohin = rng.choice(passend if passend and rng.random() < 0.5 else EDITS)
                if "table_form" in shapes and rng.random() < 0.3:
                    art, wohin = "form_label", None
                vorher = copy.deepcopy(neu)
                kind = bearbeiten(rng, neu, art, wohin)
                schon = sum(e["entries"].get("move", 0) for e in edits)
                if kind == "move" and schon and noetige_verschiebungen(alt, neu) < 1 + schon:
                    kind = None  # a second move that, with the first, is one move (or none) in the end
                if kind is not None:
                    name = art + ("_" + wohin if wohin and wohin != "any" else "")
                    edits.append({"art": name, "entries": {kind: 1} if kind else {}})
                    break
                neu = vorher
        if edits:
            return alt, neu, shapes, edits


# --- writing -------------------------------------------------------------------------------------

# "k": a run whose properties stand out of schema order, as some converters write them.
RPR = {"": "", "b": "<w:rPr><w:b/></w:rPr>", "i": "<w:rPr><w:i/></w:rPr>",
       "k": '<w:rPr><w:kern w:val="2"/><w:lang w:val="en-GB"/><w:rFonts w:ascii="Liberation Sans" '
            'w:hAnsi="Liberation Sans"/><w:sz w:val="22"/><w:b/></w:rPr>'}


def t_runs(text, fmt):
    rpr = RPR[fmt]
    teile = ['<w:t xml:space="preserve">%s</w:t>' % escape(t) if t else "" for t in text.split("\t")]
    return "<w:r>%s%s</w:r>" % (rpr, "<w:tab/>".join(teile)) if text else ""


class Schreiber:
    def __init__(self):
        self.fn = []
        self.en = []

    def absatz(self, p):
        ppr = []
        if p["style"]:
            ppr.append('<w:pStyle w:val="%s"/>' % p["style"])
        if p["num"]:
            ppr.append('<w:numPr><w:ilvl w:val="0"/><w:numId w:val="%d"/></w:numPr>' % p["num"])
        if p.get("unordnung"):
            # Paragraph properties out of schema order: alignment and spacing before the style.
            ppr.insert(0, '<w:spacing w:after="120"/>')
            ppr.insert(0, '<w:jc w:val="both"/>')
        if p["sect"]:
            ppr.append('<w:sectPr><w:type w:val="nextPage"/><w:pgSz w:w="11906" w:h="16838"/>'
                       '<w:pgMar w:top="1417" w:right="1417" w:bottom="1134" w:left="1417" w:header="708" '
                       'w:footer="708" w:gutter="0"/></w:sectPr>')
        aus = ["<w:p>"]
        if ppr:
            aus.append("<w:pPr>%s</w:pPr>" % "".join(ppr))
        for r in p["runs"]:
            if "text" in r:
                aus.append(t_runs(r["text"], r["fmt"]))
            elif "fn" in r:
                self.fn.append(r["fn"])
                aus.append('<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="%d"/></w:r>'
                           % len(self.fn))
            else:
                self.en.append(r["en"])
                aus.append('<w:r><w:rPr><w:rStyle w:val="EndnoteReference"/></w:rPr><w:endnoteReference w:id="%d"/></w:r>'
                           % len(self.en))
        aus.append("</w:p>")
        return "".join(aus)

    def tabelle(self, t):
        spalten = max(len(z) for z in t["rows"])
        aus = ['<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>']
        aus += ['<w:gridCol w:w="%d"/>' % (9000 // spalten) for _ in range(spalten)]
        aus.append("</w:tblGrid>")
        for zeile in t["rows"]:
            aus.append("<w:tr>")
            for zelle in zeile:
                aus.append('<w:tc><w:tcPr><w:tcW w:w="%d" w:type="dxa"/></w:tcPr>' % (9000 // spalten))
                aus += [self.absatz(absatz(x)) for x in zelle]
                aus.append("</w:tc>")
            aus.append("</w:tr>")
        aus.append("</w:tbl>")
        return "".join(aus)

    def noten(self, art, texte):
        tag = "footnote" if art == "fn" else "endnote"
        ref = "FootnoteReference" if art == "fn" else "EndnoteReference"
        stil = "FootnoteText" if art == "fn" else "EndnoteText"
        aus = ['<w:%ss xmlns:w="%s" xmlns:r="%s">' % (tag, W, R),
               '<w:%s w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:%s>' % (tag, tag),
               '<w:%s w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:%s>'
               % (tag, tag)]
        for i, text in enumerate(texte, 1):
            aus.append('<w:%s w:id="%d"><w:p><w:pPr><w:pStyle w:val="%s"/></w:pPr><w:r><w:rPr><w:rStyle w:val="%s"/>'
                       '</w:rPr><w:%sRef/></w:r><w:r><w:t xml:space="preserve"> %s</w:t></w:r></w:p></w:%s>'
                       % (tag, i, stil, ref, tag, escape(text), tag))
        aus.append("</w:%ss>" % tag)
        return KOPF + "".join(aus)


STILE = KOPF + (
    '<w:styles xmlns:w="%s"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" '
    'w:hAnsi="Liberation Serif"/><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>'
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>'
    '<w:next w:val="Normal"/><w:pPr><w:keepNext/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/>'
    '</w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/><w:basedOn w:val="Normal"/>'
    '<w:rPr><w:sz w:val="20"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="EndnoteText"><w:name w:val="endnote text"/><w:basedOn w:val="Normal"/>'
    '<w:rPr><w:sz w:val="20"/></w:rPr></w:style>'
    '<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/>'
    '<w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>'
    '<w:style w:type="character" w:styleId="EndnoteReference"><w:name w:val="endnote reference"/>'
    '<w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>'
    '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:tblPr><w:tblBorders>'
    '<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '</w:tblBorders></w:tblPr></w:style></w:styles>' % W)

NUMMERN = KOPF + (
    '<w:numbering xmlns:w="%s">'
    '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/>'
    '<w:lvlText w:val="\u2022"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>'
    '</w:abstractNum>'
    '<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>'
    '<w:lvlText w:val="%%1."/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>'
    '</w:abstractNum>'
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>'
    '</w:numbering>' % W)


def schreiben(pfad, body):
    s = Schreiber()
    nummern = NUMMERN
    if any(b.get("unordnung") for b in body):
        # A list level out of schema order: its number format after its text.
        nummern = nummern.replace('<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/>',
                                  '<w:lvlText w:val="%1."/><w:numFmt w:val="decimal"/>')
    koerper = "".join(s.absatz(b) if b["t"] == "p" else s.tabelle(b) for b in body)
    typ = "application/vnd.openxmlformats-officedocument.wordprocessingml."
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    teile = [("document", "word/document.xml", "document.main+xml", None), ("styles", "word/styles.xml", "styles+xml", "styles"),
             ("numbering", "word/numbering.xml", "numbering+xml", "numbering")]
    if s.fn:
        teile.append(("footnotes", "word/footnotes.xml", "footnotes+xml", "footnotes"))
    if s.en:
        teile.append(("endnotes", "word/endnotes.xml", "endnotes+xml", "endnotes"))
    eintraege = {
        "[Content_Types].xml": KOPF + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>' +
        "".join('<Override PartName="/%s" ContentType="%s%s"/>' % (p, typ, c) for _, p, c, _ in teile) + "</Types>",
        "_rels/.rels": KOPF + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="%sofficeDocument" Target="word/document.xml"/></Relationships>' % rel,
        "word/document.xml": KOPF + '<w:document xmlns:w="%s" xmlns:r="%s"><w:body>%s'
        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1417" w:bottom="1134" '
        'w:left="1417" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>' % (W, R, koerper),
        "word/_rels/document.xml.rels": KOPF +
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        "".join('<Relationship Id="rId%d" Type="%s%s" Target="%s"/>' % (i, rel, r, p[5:])
                for i, (_, p, _, r) in enumerate(teile[1:], 1)) + "</Relationships>",
        "word/styles.xml": STILE,
        "word/numbering.xml": nummern,
    }
    if s.fn:
        eintraege["word/footnotes.xml"] = s.noten("fn", s.fn)
    if s.en:
        eintraege["word/endnotes.xml"] = s.noten("en", s.en)
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        for name, inhalt in eintraege.items():
            z.writestr(name, inhalt)


# --- named pairs of shapes that went wrong -------------------------------------------------------

def _text(n):
    """The nth fixed paragraph text: long enough for the comparison to see it moved."""
    w = ["clause", "party", "notice", "price", "goods", "term", "delivery", "invoice", "payment", "warranty"]
    return "Paragraph %d holds the %s of the %s and the %s under this agreement for the buyer." % (
        n, w[n % 10], w[(n + 3) % 10], w[(n + 7) % 10])


def _tabelle(rows, form=False):
    return {"t": "tbl", "rows": [[zelle if isinstance(zelle, list) else [zelle] for zelle in z] for z in rows], "form": form}


def fixturen():
    """name -> (original, revised, entries): the shapes of faults met on real files."""
    P = [absatz(_text(i)) for i in range(8)]
    leer_ = absatz("")
    tab = _tabelle([["Item", "Amount"], ["Goods", "100"]])
    c = copy.deepcopy
    f = {}
    # A paragraph moved to, or inserted at, the end of a body that ends in one empty paragraph.
    f["move_to_end_before_trailing_empty"] = ([P[1], P[2], P[3], P[4], leer_], [P[1], P[3], P[4], P[2], leer_], {"move": 1})
    f["insert_at_end_before_trailing_empty"] = ([P[1], P[2], P[3], leer_], [P[1], P[2], P[3], P[5], leer_], {"ins": 1})
    # The body's last paragraph inserted, deleted, moved there or moved away, without an empty
    # paragraph after it.
    f["inserted_last"] = ([P[1], P[2], P[3]], [P[1], P[2], P[3], P[5]], {"ins": 1})
    f["deleted_last"] = ([P[1], P[2], P[3]], [P[1], P[2]], {"del": 1})
    f["moved_to_last"] = ([P[1], P[2], P[3], P[4]], [P[2], P[3], P[4], P[1]], {"move": 1})
    f["moved_away_from_last"] = ([P[1], P[2], P[3], P[4]], [P[4], P[1], P[2], P[3]], {"move": 1})
    f["two_inserted_last"] = ([P[1], P[2]], [P[1], P[2], P[5], P[6]], {"ins": 2})
    # A body whose last section holds one empty paragraph alone.
    bruch = absatz(_text(3), sect=True)
    f["empty_last_section"] = ([P[1], P[2], bruch, leer_], [P[1], absatz(_text(2).replace("holds", "keeps")), bruch, leer_],
                               {"repl": 1})
    f["deleted_before_empty_last_section"] = ([P[1], P[2], bruch, leer_], [P[1], bruch, leer_], {"del": 1})
    # The same where the last section opens with a table: LibreOffice keeps the empty paragraph.
    umbruch = absatz(_text(7), sect=True)
    geaendert = c(P[1])
    geaendert["runs"][0]["text"] = geaendert["runs"][0]["text"].replace("holds", "keeps")
    f["table_first_insert_at_end_before_trailing_empty"] = ([tab, P[1], P[2], leer_], [tab, P[1], P[2], P[5], leer_],
                                                            {"ins": 1})
    f["section_opening_with_table_before_trailing_empty"] = ([P[0], umbruch, tab, P[1], leer_],
                                                             [P[0], umbruch, tab, geaendert, leer_], {"repl": 1})
    # A paragraph deleted or moved away right before a table, also with an empty paragraph between.
    f["deleted_before_table"] = ([P[1], P[2], tab, P[3]], [P[1], tab, P[3]], {"del": 1})
    f["deleted_first_before_table"] = ([P[2], tab, P[3]], [tab, P[3]], {"del": 1})
    f["inserted_first_before_table"] = ([tab, P[3]], [P[5], tab, P[3]], {"ins": 1})
    f["two_inserted_first_before_table"] = ([tab, P[3]], [P[5], P[6], tab, P[3]], {"ins": 2})
    f["moved_first_before_table"] = ([tab, P[1], P[2], P[3], P[4], leer_], [P[4], tab, P[1], P[2], P[3], leer_],
                                     {"move": 1})
    f["moved_away_from_first_before_table"] = ([P[2], tab, P[1], P[3], leer_], [tab, P[1], P[3], P[2], leer_],
                                               {"move": 1})
    # The same in a body that holds a note (LibreOffice then sets an empty paragraph of its own
    # before a table that opens a section).
    genotet = c(P[1])
    genotet["runs"] += [{"fn": "A note of the clause."}, {"text": " Rest.", "fmt": ""}]
    f["inserted_first_before_table_with_a_note"] = ([tab, genotet, P[2], leer_], [P[5], tab, genotet, P[2], leer_],
                                                    {"ins": 1})
    zweiter = c(P[2])
    zweiter["runs"][0]["text"] = zweiter["runs"][0]["text"].replace("holds", "keeps")
    f["table_first_with_a_note_before_trailing_empty"] = ([tab, genotet, P[2], leer_], [tab, genotet, zweiter, leer_],
                                                          {"repl": 1})
    # A paragraph inserted before a table that opens a section, and one deleted before a table
    # right after a paragraph with a note.
    f["inserted_before_table_opening_a_section"] = ([P[0], umbruch, tab, P[1], leer_],
                                                    [P[0], umbruch, P[5], tab, P[1], leer_], {"ins": 1})
    f["moved_before_table_opening_a_section_with_a_note"] = ([P[0], umbruch, tab, genotet, P[3], leer_],
                                                             [P[0], umbruch, P[3], tab, genotet, leer_], {"move": 1})
    # A table that opens the last section, the note in an earlier section only: LibreOffice sets
    # no empty paragraph of its own before the table and keeps the empty paragraph at the end.
    f["table_opening_last_section_after_a_note"] = ([genotet, umbruch, tab, P[1], P[2], leer_],
                                                    [genotet, umbruch, tab, P[1], zweiter, leer_], {"repl": 1})
    f["deleted_before_table_after_a_note"] = ([P[0], genotet, P[2], tab, P[3], leer_], [P[0], genotet, tab, P[3], leer_],
                                              {"del": 1})
    # The same before a table whose first cell is empty: LibreOffice survives, though it keeps
    # an empty paragraph before the table.
    leer_zelle = _tabelle([["", "Amount"], ["Goods", "100"]])
    f["deleted_before_empty_and_table_with_empty_first_cell"] = ([P[1], P[2], leer_, leer_zelle, P[3]],
                                                                 [P[1], leer_, leer_zelle, P[3]], {"del": 1})
    f["inserted_first_before_table_with_empty_first_cell"] = ([leer_zelle, P[3]], [P[5], leer_zelle, P[3]], {"ins": 1})
    f["moved_first_before_table_with_empty_first_cell"] = ([leer_zelle, P[1], P[2], P[3], P[4], leer_],
                                                           [P[4], leer_zelle, P[1], P[2], P[3], leer_], {"move": 1})
    # A paragraph removed right before a paragraph moved (or inserted) to just before a table whose
    # first cell is empty.
    fremd = absatz("Completely different wording of a new clause that shares nothing with the others at all.")
    leer_zelle_lang = _tabelle([["", "Amount"], ["", "Goods and services rendered"]])
    weg = absatz("Each notice under this clause shall be given in writing and signed by both parties.")
    wandert = absatz("The seller bears all costs of shipment until the goods reach the premises named.")
    f["deleted_and_moved_before_table_with_empty_first_cell"] = ([P[1], weg, leer_zelle_lang, wandert, P[4], leer_],
                                                                 [P[1], wandert, leer_zelle_lang, P[4], leer_],
                                                                 {"del": 1, "move": 1})
    f["deleted_and_inserted_before_table_with_empty_first_cell"] = ([P[1], P[2], leer_zelle, P[3]],
                                                                    [P[1], fremd, leer_zelle, P[3]],
                                                                    {"del": 1, "ins": 1})
    # A paragraph moved across a form table (also from right after it), its labels too short to
    # hold the alignment.
    form_ = _tabelle([["Name", ""], ["Company", ""], ["Mailing Address", ""]], form=True)
    f["moved_across_form_table"] = ([P[0], form_, P[2], P[3], P[4], leer_], [P[0], P[3], form_, P[2], P[4], leer_],
                                    {"move": 1})
    f["moved_from_after_form_table"] = ([P[0], form_, P[3], P[2], P[4], leer_], [P[0], P[3], form_, P[2], P[4], leer_],
                                        {"move": 1})
    geaendert_1 = c(P[1])
    geaendert_1["runs"][0]["text"] = geaendert_1["runs"][0]["text"].replace("holds", "keeps")
    f["deleted_before_empty_and_table"] = ([P[1], P[2], leer_, tab, P[3]], [P[1], leer_, tab, P[3]], {"del": 1})
    f["moved_away_before_table"] = ([P[1], P[2], P[3], P[4], tab, P[5]], [P[4], P[1], P[2], P[3], tab, P[5]], {"move": 1})
    f["inserted_before_table"] = ([P[1], P[2], tab, P[3]], [P[1], P[2], P[5], tab, P[3]], {"ins": 1})
    f["two_inserted_before_table"] = ([P[1], tab, P[3]], [P[1], P[5], P[6], tab, P[3]], {"ins": 2})
    f["moved_before_table"] = ([P[1], P[2], P[3], P[4], tab, P[5]], [P[2], P[3], P[4], P[1], tab, P[5]], {"move": 1})
    # A paragraph deleted or moved away right before an empty paragraph.
    liste = [absatz("Number bullet %d" % i, num=2) for i in (1, 2, 3)]
    f["deleted_before_empty"] = ([P[1], liste[0], liste[1], liste[2], leer_, P[2]],
                                 [P[1], liste[0], liste[1], leer_, P[2]], {"del": 1})
    f["moved_away_before_empty"] = ([P[1], P[2], P[3], leer_, P[4]], [P[3], P[1], P[2], leer_, P[4]], {"move": 1})
    # A paragraph moved past another one, each with an empty paragraph on a different side in
    # the two versions: each version's empty paragraphs stand where they stood.
    f["moved_away_and_deleted_before_empty"] = ([P[1], P[2], P[3], P[4], leer_, P[5]], [P[3], P[1], P[2], leer_, P[5]],
                                               {"move": 1, "del": 1})
    f["moved_past_empty_paragraphs"] = ([P[1], P[2], leer_, P[3], P[4], leer_, P[5]],
                                        [P[1], P[2], P[4], leer_, P[3], leer_, P[5]], {"move": 1})
    # Paragraphs inserted (or moved) on both sides of an empty paragraph that stays.
    f["inserted_on_both_sides_of_empty"] = ([P[1], leer_, leer_, P[2]], [P[1], P[5], leer_, P[6], leer_, P[2]],
                                            {"ins": 2})
    f["moved_and_inserted_around_empty"] = ([P[1], P[2], P[3], leer_, P[4]], [P[2], P[3], P[1], leer_, P[5], P[4]],
                                            {"move": 1, "ins": 1})
    # A long paragraph moved to just after a short heading (a paragraph after the heading deleted
    # too), and two paragraphs moved to the end past a heading: the long paragraphs are what moved.
    kopf = absatz("Claim Year", style="Heading1")
    f["moved_past_heading_and_deleted_before_empty"] = ([P[0], P[1], P[2], kopf, weg, leer_, leer_],
                                                        [P[0], P[1], kopf, P[2], leer_, leer_], {"move": 1, "del": 1})
    f["two_moved_to_end_past_heading"] = ([P[0], P[1], P[2], P[3], P[6], kopf], [P[0], P[2], P[3], kopf, P[6], P[1]],
                                          {"move": 2})
    # A paragraph moved to the end, one worded much like it inserted in its place.
    f["moved_to_end_and_alike_inserted_in_its_place"] = ([P[0], P[1], P[2], P[3], P[4], P[5]],
                                                         [P[0], P[1], P[2], P[7], P[4], P[5], P[3]], {"move": 1, "ins": 1})
    # A paragraph removed right after an empty paragraph, another inserted right before it.
    f["deleted_after_empty_inserted_before_it"] = ([P[1], P[2], leer_, weg, P[4]], [P[1], P[2], fremd, leer_, P[4]],
                                                   {"del": 1, "ins": 1})
    # Two paragraphs merged across the empty paragraphs between them (one, two; also in a cell).
    vorn = "The buyer pays the price within thirty days of the invoice."
    hinten = "The seller delivers the goods to the premises named in the order."
    f["merged_across_empty"] = ([P[1], absatz(vorn), leer_, absatz(hinten), P[4]],
                                [P[1], absatz(vorn + " " + hinten), P[4]], {})
    f["merged_across_two_empty"] = ([P[1], absatz(vorn), leer_, leer_, absatz(hinten), P[4], leer_],
                                    [P[1], absatz(vorn + " " + hinten), P[4], leer_], {})
    f["merged_across_empty_in_cell"] = ([P[1], _tabelle([[["Scope", "", "of the work"], "Price"], ["Goods", "100"]]), P[4]],
                                        [P[1], _tabelle([["Scope of the work", "Price"], ["Goods", "100"]]), P[4]], {})
    # Paragraphs deleted together with the empty paragraphs between them (plain, list items, at
    # the body's end): each empty paragraph comes back where it stood.
    f["deleted_across_empty"] = ([P[0], P[1], leer_, P[2], leer_, P[3], P[4]], [P[0], P[4]], {"del": 3})
    f["list_items_deleted_across_empty"] = ([P[0], liste[0], leer_, liste[1], leer_, liste[2], P[4]],
                                            [P[0], liste[0], P[4]], {"del": 2})
    f["deleted_across_empty_at_end"] = ([P[0], P[1], leer_, P[2], leer_, P[3], leer_], [P[0], leer_], {"del": 3})
    # Paragraphs inserted or deleted at the end of a cell (one, two; also after a merge across an
    # empty paragraph in the cell).
    weiter = "The parties agree that notices are given in writing."
    def zelle(*absaetze):
        return _tabelle([[list(absaetze), "Price"], ["Goods", "100"]])
    f["inserted_at_cell_end"] = ([P[1], zelle(vorn), P[4]], [P[1], zelle(vorn, weiter), P[4]], {"ins": 1})
    f["two_inserted_at_cell_end"] = ([P[1], zelle(vorn), P[4]], [P[1], zelle(vorn, weiter, hinten), P[4]], {"ins": 2})
    f["deleted_at_cell_end"] = ([P[1], zelle(vorn, weiter), P[4]], [P[1], zelle(vorn), P[4]], {"del": 1})
    f["merged_across_empty_in_cell_and_inserted_after"] = ([P[1], zelle(vorn, "", hinten), P[4]],
                                                          [P[1], zelle(vorn + " " + hinten, weiter), P[4]], {"ins": 1})
    # A merge with a paragraph inserted right before the joined one; a cell's short pieces merged
    # with a paragraph added after them.
    f["merged_with_inserted_before"] = ([P[1], absatz(vorn), absatz(hinten), P[4]],
                                        [P[1], P[5], absatz(vorn + " " + hinten), P[4]], {"ins": 1})
    f["short_cell_pieces_merged_and_inserted_after"] = (
        [P[1], _tabelle([[["Scope", "", "of the work"], "Price"], ["Goods", "100"]]), P[4]],
        [P[1], _tabelle([[["Scope of the work", "Delivery to the site"], "Price"], ["Goods", "100"]]), P[4]], {"ins": 1})
    # A footnote added beside one that stays, and one removed.
    def mit_note(text, note, rest):
        p = absatz(text)
        p["runs"] += [{"fn": note}, {"text": rest, "fmt": ""}]
        return p
    eins = mit_note("The first clause has a note", "The first note stays as it is.", " here.")
    f["footnote_added"] = ([eins, P[2], absatz("The second clause ends here end."), P[3]],
                           [eins, P[2], mit_note("The second clause ends here", "The added note explains it.", " end."), P[3]],
                           {"ins": 1})
    f["first_footnote_added"] = ([P[1], absatz("The second clause ends here end."), P[3]],
                                 [P[1], mit_note("The second clause ends here", "The added note explains it.", " end."), P[3]],
                                 {"ins": 1})
    # A footnote added to a body that opens with a table; the last paragraph after a table moved
    # to the front, so that the revised body ends in the table.
    f["footnote_added_to_body_opening_with_table"] = (
        [tab, P[1], absatz("The second clause ends here end."), leer_],
        [tab, P[1], mit_note("The second clause ends here", "The added note explains it.", " end."), leer_], {"ins": 1})
    f["moved_away_from_after_last_table"] = ([P[1], P[2], P[3], tab, P[4]], [P[4], P[1], P[2], P[3], tab], {"move": 1})
    f["footnote_removed"] = ([eins, P[2], mit_note("The second clause ends here", "The removed note explained it.", " end."), P[3]],
                             [eins, P[2], absatz("The second clause ends here end."), P[3]], {"del": 1})
    # The first word of a note's text replaced or deleted.
    f["footnote_first_word_replaced"] = ([eins, P[2], mit_note("The second clause ends here", "Territory forecast law.", " end.")],
                                         [eins, P[2], mit_note("The second clause ends here", "Joint forecast law.", " end.")],
                                         {"repl": 1})
    f["footnote_first_word_deleted"] = ([eins, P[2], mit_note("The second clause ends here", "Security final approval.", " end.")],
                                        [eins, P[2], mit_note("The second clause ends here", "final approval.", " end.")],
                                        {"del": 1})
    # The body's last paragraph inserted or deleted right after a paragraph with a note, whose
    # mark then carries the revision.
    zweite = mit_note("The second clause ends here", "The note stays as it is.", " end.")
    f["inserted_last_after_a_note"] = ([P[1], zweite], [P[1], zweite, P[5]], {"ins": 1})
    f["deleted_last_after_a_note"] = ([P[1], zweite, P[5]], [P[1], zweite], {"del": 1})
    # A row inserted whose cells hold several paragraphs.
    mehr = _tabelle([[["Scope", "of the work"], ["Price", "per unit"]], [["Delivery", "to the site"], ["Payment", "in thirty days"]]])
    mehr_neu = c(mehr)
    mehr_neu["rows"].insert(1, [["Warranty", "for two years"], ["Notice", "in writing"]])
    f["row_inserted_with_paragraphs_in_cells"] = ([P[1], mehr, P[2]], [P[1], mehr_neu, P[2]], {"ins": 1})
    # A row of empty cells only, inserted or deleted (also the last row).
    mit_leerer = _tabelle([["Item", "Amount"], ["", ""], ["Goods", "100"]])
    f["empty_row_inserted"] = ([P[1], tab, P[2]], [P[1], mit_leerer, P[2]], {"ins": 1})
    f["empty_row_deleted"] = ([P[1], mit_leerer, P[2]], [P[1], tab, P[2]], {"del": 1})
    leer_am_ende = _tabelle([["Item", "Amount"], ["Goods", "100"], ["", ""]])
    f["empty_last_row_inserted"] = ([P[1], tab, P[2]], [P[1], leer_am_ende, P[2]], {"ins": 1})
    # An empty row that changes place (from the middle to the end): deleted where it was, inserted
    # where it is, so that both sides keep their row order.
    f["empty_row_moved_to_end"] = ([P[1], mit_leerer, P[2]], [P[1], leer_am_ende, P[2]], {"del": 1, "ins": 1})
    # A word replaced in the cell after one that holds only a no-break space.
    zeit = _tabelle([["Time", NBSP, "Survival", "Failure"], ["Year one", "12", "0.95", "0.05"]])
    zeit_neu = c(zeit)
    zeit_neu["rows"][0][2] = ["Endurance"]
    f["word_after_nbsp_cell"] = ([P[1], zeit, P[2]], [P[1], zeit_neu, P[2]], {"repl": 1})
    # A row inserted into a table whose rows hold a cell of a no-break space alone.
    zeit_zeile = c(zeit)
    zeit_zeile["rows"].append([["Year two"], [NBSP], ["0.90"], ["0.10"]])
    f["row_inserted_with_nbsp_cell"] = ([P[1], zeit, P[2]], [P[1], zeit_zeile, P[2]], {"ins": 1})
    # A row opening with empty cells inserted above rows that open with an empty cell too: the
    # comparison may take the new row's empty cell for the old row's and mark the latter's.
    leere_spalte = _tabelle([["", "Waiver Supplier", "Fee"], ["", "", "Licence"]])
    leere_spalte_neu = c(leere_spalte)
    leere_spalte_neu["rows"].insert(0, [[""], [""], ["Month Warranty"]])
    f["row_inserted_above_empty_first_cells"] = ([P[1], leer_, leere_spalte, leer_, P[2]],
                                                 [P[1], leer_, leere_spalte_neu, leer_, P[2]], {"ins": 1})
    # A label of a form table beside its empty value cell.
    form = _tabelle([["Name", ""], ["Mailing Address", ""], ["Telephone", ""]], form=True)
    form_neu = c(form)
    form_neu["rows"][2][0] = ["Phone"]
    f["form_label_beside_empty_value"] = ([P[1], form, P[2]], [P[1], form_neu, P[2]], {"repl": 1})
    # Children out of schema order in both inputs (run and paragraph properties, a list level):
    # a word replaced in such a run, such a paragraph deleted, one inserted.
    def ungeordnet(text, **kw):
        p = absatz(text, unordnung=True, **kw)
        p["runs"][0]["fmt"] = "k"
        return p
    u = [ungeordnet(_text(i)) for i in range(4)] + [ungeordnet("Number item %d" % i, num=2) for i in (1, 2)]
    u_neu = c(u)
    u_neu[0]["runs"][0]["text"] = u_neu[0]["runs"][0]["text"].replace("holds", "keeps")
    del u_neu[2]
    u_neu.insert(3, ungeordnet(_text(6)))
    f["children_out_of_schema_order"] = (u + [leer_], u_neu + [leer_], {"repl": 1, "del": 1, "ins": 1})
    # Paragraphs removed on both sides of an empty paragraph, with empty paragraphs left in the
    # revised version after them (up to the body's end or a table): rejecting gives each removed
    # paragraph back on its own side of the empty ones.
    f["deleted_on_both_sides_of_empty_at_end"] = ([P[1], P[2], leer_, P[3], leer_], [P[1], leer_, leer_], {"del": 2})
    f["moved_away_and_deleted_around_empty_at_end"] = ([P[0], P[1], leer_, P[2], P[3], leer_, P[4], leer_],
                                                      [P[3], P[0], P[1], leer_, P[2], leer_, leer_],
                                                      {"move": 1, "del": 1})
    f["reworded_and_deleted_after_empty_at_end"] = ([P[0], P[1], leer_, P[2], leer_], [P[0], geaendert_1, leer_, leer_],
                                                    {"repl": 1, "del": 1})
    f["deleted_on_both_sides_of_empty_before_table"] = ([P[0], P[1], P[2], leer_, P[3], leer_, tab, leer_],
                                                        [P[0], P[1], leer_, leer_, tab, leer_], {"del": 2})
    # A row of empty cells appended to a table followed by empty paragraphs: those stay.
    leer_zeilen = _tabelle([["", ""], ["Goods", "100"], ["", ""]])
    leer_zeilen_neu = c(leer_zeilen)
    leer_zeilen_neu["rows"].append([[""], [""]])
    f["empty_row_appended_before_empty_paragraphs"] = ([P[1], leer_, leer_zeilen, leer_, leer_],
                                                       [P[1], leer_, leer_zeilen_neu, leer_, leer_], {"ins": 1})
    # A paragraph moved from before a form table to after it, before an empty paragraph, while a
    # label of the table's last row is reworded (the comparison then pairs the original's empty
    # cell with the empty paragraph after the table).
    formular = _tabelle([["Mailing Address", ""], ["Name", ""], ["Signature", ""]])
    formular_neu = c(formular)
    formular_neu["rows"][2][0] = ["Signed"]
    f["moved_past_form_table_with_label_reworded"] = ([P[1], P[2], formular, leer_], [P[1], formular_neu, P[2], leer_],
                                                      {"move": 1, "repl": 1})
    f["moved_past_form_table_before_two_empty_with_label_reworded"] = (
        [P[1], P[2], P[3], formular, leer_, leer_], [P[1], P[3], formular_neu, leer_, P[2], leer_], {"move": 1, "repl": 1})
    # A row with a label appended to a form table followed by an empty paragraph and text.
    formular_dazu = c(formular)
    formular_dazu["rows"].append([["Country"], [""]])
    f["labelled_row_appended_before_empty_paragraph"] = ([P[1], leer_, formular, leer_, P[2], P[3]],
                                                         [P[1], leer_, formular_dazu, leer_, P[2], P[3]], {"ins": 1})
    # Labels of a form table renamed beside empty value cells: each pairs in its own row, also
    # with a paragraph moved around the table, and where a row is inserted beside a respelt one.
    formular = _tabelle([["Email", ""], ["Company", ""], ["Position", ""]], form=True)
    formular_neu = c(formular)
    formular_neu["rows"][1][0], formular_neu["rows"][2][0] = ["Firm"], ["Role"]
    f["form_labels_renamed_in_adjacent_rows"] = ([formular, P[1], P[2], leer_], [formular_neu, P[1], P[2], leer_],
                                                 {"repl": 2})
    formular_rolle = c(formular)
    formular_rolle["rows"][2][0] = ["Role"]
    f["moved_away_after_form_table_first_and_label_renamed"] = ([formular, P[1], leer_, leer_, P[2], P[3]],
                                                                [formular_rolle, leer_, leer_, P[2], P[3], P[1]],
                                                                {"move": 1, "repl": 1})
    formular_datum = _tabelle([["Date", ""], ["Company", ""], ["Position", ""]], form=True)
    formular_datum_neu = c(formular_datum)
    formular_datum_neu["rows"][0][0] = ["Special"]
    f["moved_before_form_table_first_and_label_replaced"] = ([formular_datum, P[1], P[2], P[3], leer_, leer_],
                                                             [P[2], formular_datum_neu, P[1], P[3], leer_, leer_],
                                                             {"move": 1, "repl": 1})
    anschrift = _tabelle([["Email", ""], ["Mailing Address", ""], ["Company", ""]], form=True)
    anschrift_neu = c(anschrift)
    anschrift_neu["rows"][0][0] = ["E-mail"]
    anschrift_neu["rows"].insert(0, [["Reference"], [""]])
    f["form_label_respelt_beside_inserted_row"] = ([P[0], anschrift, leer_, P[1]], [P[0], anschrift_neu, leer_, P[1]],
                                                   {"schreibweise": 1, "ins": 1})
    return {name: tuple(c(x) for x in wert[:2]) + (wert[2],) for name, wert in f.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--von", type=int, default=0)
    parser.add_argument("--anzahl", type=int, default=200)
    parser.add_argument("--fall", type=int, nargs="*", help="only these case numbers")
    parser.add_argument("--saat", type=int, default=89)
    parser.add_argument("--fixturen", nargs="*", help="the named pairs instead (all without names)")
    args = parser.parse_args()
    nummern = args.fall if args.fall else range(args.von, args.von + args.anzahl)
    os.makedirs(args.out, exist_ok=True)
    faelle = []
    if args.fixturen is not None:
        alle = fixturen()
        for name in args.fixturen or alle:
            alt, neu, entries = alle[name]
            os.makedirs(os.path.join(args.out, name), exist_ok=True)
            schreiben(os.path.join(args.out, name, "a.docx"), alt)
            schreiben(os.path.join(args.out, name, "b.docx"), neu)
            faelle.append({"nr": name, "ordner": name, "shapes": [], "edits": [{"art": name, "entries": entries}]})
        nummern = []
    for nr in nummern:
        alt, neu, shapes, edits = fall(args.saat, nr)
        ordner = os.path.join(args.out, "%05d" % nr)
        os.makedirs(ordner, exist_ok=True)
        schreiben(os.path.join(ordner, "a.docx"), alt)
        schreiben(os.path.join(ordner, "b.docx"), neu)
        faelle.append({"nr": nr, "shapes": shapes, "edits": edits})
    with open(os.path.join(args.out, "faelle.json"), "w", encoding="utf-8") as f:
        json.dump(faelle, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
