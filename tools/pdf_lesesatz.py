#!/usr/bin/python3
"""Word files with known edits, printed to PDF by LibreOffice, and what pdftotext and difflib find:

    pdf_lesesatz.py OUT [--timeout 600]

Writes, for every kind of document, OUT/KIND/a.docx and b.docx (the revised version carrying the
known edits), each saved by LibreOffice after its indexes were updated, the PDF LibreOffice prints
of each, and OUT/satz.json: the pairs to compare (PDF against PDF, Word against PDF and PDF
against Word in both directions, and every PDF against the Word file it was printed from), each
with its known edits and whether a user's crude script finds them: pdftotext on a PDF (the text
LibreOffice saves of a Word file), the words split at white space, difflib's opcodes on the two
word lists. An edit counts as found when a changed opcode holds its old words on the old side or
its new words on the new side; a bold phrase is never found by a text comparison.

The kinds: web and mail addresses on lines near the top and bottom of pages and at 86 % of the
page height; compounds with hyphens and soft-hyphenated words at line ends; justified paragraphs
in capitals; numbered clauses (Word numbering); a contents page whose page numbers shift; bold
phrases made in the revised version. Exit code 0 on success, 2 when LibreOffice cannot be run.
"""
import argparse
import difflib
import io
import json
import os
import subprocess
import sys
import zipfile

from lxml import etree

import uno  # noqa: F401  (python3-uno)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lo_sitzung import Sitzung, prop  # noqa: E402

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS = {"w": W}


def w(tag):
    return "{%s}%s" % (W, tag)


def el(parent, tag, **attrs):
    e = etree.SubElement(parent, w(tag))
    for k, v in attrs.items():
        e.set(w(k), str(v))
    return e


# ---------------------------------------------------------------------------------------------
# Paragraphs: dicts with "runs" (list of (text, {"b": True})), optional "style", "num" (ilvl),
# "jc", "break" (page break before), "before" (spacing before in twips), "toc" (a contents field).

def p(text, **kw):
    runs = text if isinstance(text, list) else [(text, {})]
    return dict(runs=runs, **kw)


def run_xml(parent, text, fmt):
    r = el(parent, "r")
    if fmt:
        rpr = el(r, "rPr")
        if fmt.get("b"):
            el(rpr, "b")
    # a soft hyphen is written as Word writes it
    teile = text.split("\u00ad")
    for i, teil in enumerate(teile):
        if i:
            el(r, "softHyphen")
        if teil:
            t = el(r, "t")
            t.text = teil
            t.set("{http://www.w3.org/XML/1998/namespace}space", "preserve")


def paragraph_xml(body, para):
    pe = el(body, "p")
    ppr = el(pe, "pPr")
    if para.get("style"):
        el(ppr, "pStyle", val=para["style"])
    if para.get("break"):
        el(ppr, "pageBreakBefore")
    if "num" in para:
        numpr = el(ppr, "numPr")
        el(numpr, "ilvl", val=para["num"])
        el(numpr, "numId", val=1)
    if para.get("before") is not None:
        el(ppr, "spacing", before=para["before"])
    if para.get("jc"):
        el(ppr, "jc", val=para["jc"])
    if para.get("toc"):
        for art, inhalt in (("begin", None), ("instr", ' TOC \\o "1-2" \\h '), ("separate", None),
                            ("text", "Contents will be updated."), ("end", None)):
            r = el(pe, "r")
            if art == "instr":
                t = el(r, "instrText")
                t.text = inhalt
                t.set("{http://www.w3.org/XML/1998/namespace}space", "preserve")
            elif art == "text":
                el(r, "t").text = inhalt
            else:
                el(r, "fldChar", fldCharType=art)
        return
    for text, fmt in para["runs"]:
        run_xml(pe, text, fmt)


STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="%s">
 <w:docDefaults>
  <w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" w:cs="Liberation Serif"/>
   <w:sz w:val="22"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>
  <w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault>
 </w:docDefaults>
 <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
 <w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>
  <w:pPr><w:jc w:val="center"/><w:spacing w:after="240"/></w:pPr><w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style>
 <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>
  <w:next w:val="Normal"/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr>
  <w:rPr><w:b/><w:sz w:val="28"/></w:rPr></w:style>
 <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>
  <w:next w:val="Normal"/><w:pPr><w:keepNext/><w:spacing w:before="120" w:after="60"/><w:outlineLvl w:val="1"/></w:pPr>
  <w:rPr><w:b/><w:sz w:val="24"/></w:rPr></w:style>
</w:styles>""" % W

NUMBERING = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:numbering xmlns:w="%s">
 <w:abstractNum w:abstractNumId="0">
  <w:multiLevelType w:val="multilevel"/>
  <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%%1."/><w:lvlJc w:val="left"/>
   <w:pPr><w:ind w:left="567" w:hanging="567"/></w:pPr><w:rPr><w:b/></w:rPr></w:lvl>
  <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%%1.%%2"/><w:lvlJc w:val="left"/>
   <w:pPr><w:ind w:left="567" w:hanging="567"/></w:pPr></w:lvl>
  <w:lvl w:ilvl="2"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="(%%3)"/><w:lvlJc w:val="left"/>
   <w:pPr><w:ind w:left="1134" w:hanging="567"/></w:pPr></w:lvl>
 </w:abstractNum>
 <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
</w:numbering>""" % W

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
 <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
 <Default Extension="xml" ContentType="application/xml"/>
 <Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
 <Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
 <Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>
</Types>"""

RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>"""

DOC_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
 <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
 <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>
</Relationships>"""


def docx_schreiben(pfad, absaetze):
    root = etree.Element(w("document"), nsmap={"w": W, "r": R})
    body = el(root, "body")
    for para in absaetze:
        paragraph_xml(body, para)
    sect = el(body, "sectPr")
    el(sect, "pgSz", w=11906, h=16838)
    el(sect, "pgMar", top=1440, right=1440, bottom=1440, left=1440, header=708, footer=708, gutter=0)
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/_rels/document.xml.rels", DOC_RELS)
        z.writestr("word/styles.xml", STYLES)
        z.writestr("word/numbering.xml", NUMBERING)
        z.writestr("word/document.xml", etree.tostring(root, xml_declaration=True, encoding="UTF-8", standalone=True))


# ---------------------------------------------------------------------------------------------
# The prose the documents are made of.

SAETZE = [
    "The Licensor grants the Licensee a non-exclusive, non-transferable right to use the Software "
    "for its internal business purposes during the term of this Agreement.",
    "The Licensee shall not sublicense, rent or lease the Software, and shall not remove any notice "
    "of copyright or other proprietary rights from it.",
    "Updates made available by the Licensor during the term form part of the Software and are "
    "governed by the same conditions unless they are accompanied by separate terms.",
    "Each party shall keep confidential all information that the other party marks as confidential "
    "or that by its nature should be treated as confidential.",
    "The obligation of confidentiality survives the end of this Agreement for a period of five "
    "years and does not apply to information that is or becomes public without fault.",
    "Fees are payable within thirty days of the date of invoice; amounts not paid when due bear "
    "interest at the statutory rate from the day after the due date.",
    "Either party may terminate this Agreement by written notice if the other party commits a "
    "material breach that is not remedied within thirty days of a notice describing it.",
    "On termination the Licensee shall stop using the Software, delete all copies in its possession "
    "and confirm the deletion in writing within fourteen days.",
    "Notices under this Agreement must be in writing and are effective when delivered to the address "
    "that the receiving party last designated for that purpose.",
    "Neither party is liable for a delay or failure caused by events beyond its reasonable control, "
    "provided that it informs the other party without undue delay.",
    "This Agreement is governed by the laws of the place where the Licensor has its registered "
    "office, and the courts of that place have exclusive jurisdiction.",
    "If any provision of this Agreement is held invalid, the remaining provisions stay in force and "
    "the parties shall replace the invalid provision by a valid one of similar effect.",
]


def prosa(start, anzahl):
    """A paragraph of `anzahl` sentences taken in turn from SAETZE beginning at `start`."""
    return " ".join(SAETZE[(start + i) % len(SAETZE)] for i in range(anzahl))


# ---------------------------------------------------------------------------------------------
# The kinds. Each returns (original paragraphs, revised paragraphs, known edits). An edit:
# {"art": "ersetzt"|"eingefuegt"|"geloescht"|"fett", "alt": words of the original, "neu": words of
# the revision}; "fett" names the phrase made bold in "neu".

def netz():
    def fassung(rev):
        a = [p("Hosting Terms", style="Title"),
             p(prosa(0, 4), jc="both"),
             p(prosa(4, 3), jc="both"),
             p("The current price list is published at https://www.example.org/prices/ and may change.", jc="both"),
             p(prosa(7, 4), jc="both"),
             p(prosa(11, 3), jc="both")]
        # page 2: an address line as the first line of the page
        a.append(p("The service terms at https://terms.example.org/v2/ apply from %s onwards."
                   % ("1 April" if rev else "1 March"), jc="both", **{"break": True}))
        a.append(p(prosa(2, 4), jc="both"))
        a.append(p(prosa(5, 3), jc="both"))
        # near the foot of page 2, placed by its spacing
        a.append(p("Requests for support go to %s during business hours." %
                   ("help@example.org" if rev else "support@example.org"), before=9600))
        # page 3: flowing text, then an address line at 86 % of the page height; the revision
        # deletes a paragraph above it, so that the line moves out of the margin band
        a.append(p(prosa(8, 3), jc="both", **{"break": True}))
        a.append(p(prosa(1, 3), jc="both"))
        if not rev:
            a.append(p("Service credits are the Licensee's sole remedy for a failure to meet the agreed "
                       "availability, and they are granted only on a written request made within thirty "
                       "days after the end of the month in which the failure occurred.", jc="both"))
        a.append(p(prosa(6, 3), jc="both"))
        a.append(p("", before=7000))
        a.append(p("Security advisories are listed at https://security.example.org/advisories for all versions."))
        a.append(p(prosa(9, 3), jc="both"))
        a.append(p("The %s may be downloaded from www.example.org/manual without charge." %
                   ("user guide" if rev else "manual"), jc="both"))
        return a

    edits = [
        {"art": "ersetzt", "alt": "1 March", "neu": "1 April"},
        {"art": "ersetzt", "alt": "support@example.org", "neu": "help@example.org"},
        {"art": "geloescht", "alt": "Service credits are the Licensee's sole remedy", "neu": ""},
        {"art": "ersetzt", "alt": "The manual may", "neu": "The user guide may"},
    ]
    return fassung(False), fassung(True), edits


# Compounds that stay hyphenated, and soft-hyphenated words that are one word.
VERBUNDEN = ["interface-compatible", "state-of-the-art", "royalty-free", "third-party", "machine-readable",
             "follow-up", "cross-border", "long-term", "well-known", "fixed-price", "back-office",
             "pre-existing", "time-critical", "non-binding", "high-availability", "open-source"]


def trenn():
    def fassung(rev):
        a = [p("Technical Annex", style="Title")]
        einschub = ["promptly ", "in due course ", "at its own cost ", "where reasonable ", "expressly "]
        for k in range(10):
            w1, w2, w3, w4 = (VERBUNDEN[(k * 3 + i) % len(VERBUNDEN)] for i in range(4))
            vor = einschub[k % len(einschub)] if rev and k % 2 == 0 else ""
            a.append(p("The supplier shall %sdeliver %s components and %s documentation, keep a %s "
                       "record of every %s change, and provide %s support for all %s systems that "
                       "depend on them, together with %s reports for the customer's %s team." %
                       (vor, w1, w2, w3, w4, VERBUNDEN[(k + 5) % 16], VERBUNDEN[(k + 7) % 16],
                        VERBUNDEN[(k + 9) % 16], VERBUNDEN[(k + 11) % 16]), jc="both"))
        a.append(p("Vertragsbestimmungen", style="Heading1"))
        gegenstand = ["des Wartungsvertrags", "der Lizenz", "des Mietvertrags", "der Vereinbarung",
                      "des Rahmenvertrags", "der Beauftragung"]
        for k in range(6):
            vor = "ausdr\u00fccklich " if rev and k == 3 else ""
            a.append(p("Die Vertrags\u00adlaufzeit %s beginnt mit der Unter\u00adzeichnung; die %sVertrags"
                       "\u00adparteien k\u00f6nnen die Vertragslaufzeit durch Nach\u00adtrag um %d Monate "
                       "verl\u00e4ngern, wobei die K\u00fcndigungs\u00adfrist und die Gew\u00e4hrleistungs"
                       "\u00adfrist unber\u00fchrt bleiben und die Unterzeichnung schriftlich erfolgt."
                       % (gegenstand[k], vor, 3 + 6 * k), jc="both"))
        return a

    edits = [{"art": "eingefuegt", "alt": "", "neu": w.strip()} for w in
             ("promptly", "in due course", "at its own cost", "where reasonable", "expressly")]
    edits.append({"art": "eingefuegt", "alt": "", "neu": "ausdr\u00fccklich"})
    return fassung(False), fassung(True), edits


VERSAL = ("THE SOFTWARE IS PROVIDED \u201cAS IS\u201d, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
          "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR "
          "PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR "
          "ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, "
          "ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.")
VERSAL2 = ("TO THE EXTENT PERMITTED BY LAW, THE ENTIRE RISK AS TO THE QUALITY AND PERFORMANCE OF THE SOFTWARE "
           "IS WITH THE LICENSEE. SHOULD THE SOFTWARE PROVE DEFECTIVE, THE LICENSEE ASSUMES THE COST OF ALL "
           "NECESSARY SERVICING, REPAIR OR CORRECTION, AND THE LICENSOR SHALL NOT BE LIABLE FOR ANY INDIRECT "
           "OR CONSEQUENTIAL LOSS.")


def versal():
    def fassung(rev):
        a = [p("Disclaimer", style="Title"), p(prosa(0, 3), jc="both"),
             p(VERSAL.replace("ANY CLAIM", "ANY CLAIM, LOSS") if rev else VERSAL, jc="both"),
             p(prosa(3, 2), jc="both"),
             p(VERSAL2.replace("INDIRECT", "SPECIAL, INDIRECT") if rev else VERSAL2, jc="both"),
             p(prosa(6, 2), jc="both")]
        return a

    edits = [{"art": "eingefuegt", "alt": "", "neu": "LOSS"},
             {"art": "eingefuegt", "alt": "", "neu": "SPECIAL"}]
    return fassung(False), fassung(True), edits


def nummern():
    def fassung(rev):
        a = [p("Framework Agreement", style="Title"),
             p("Subject matter", num=0),
             p(SAETZE[0], num=1, jc="both"),
             p(SAETZE[1] if not rev else SAETZE[1].replace("rent or lease", "rent, lend or lease"), num=1, jc="both"),
             p("Obligations of the supplier", num=0),
             p(SAETZE[2], num=1, jc="both"),
             p("The supplier shall in particular:", num=1),
             p("deliver the components on the agreed dates;", num=2),
             p("maintain the quality system described in the annex;", num=2),
             p("inform the customer of any delay without undue delay.", num=2),
             p(SAETZE[3], num=1, jc="both"),
             p("Fees and payment", num=0),
             p(SAETZE[5].replace("thirty", "forty-five") if rev else SAETZE[5], num=1, jc="both"),
             p(SAETZE[6], num=1, jc="both"),
             p("Term and termination", num=0),
             p(SAETZE[7], num=1, jc="both"),
             p(SAETZE[8], num=1, jc="both")]
        if rev:
            a.append(p("The customer may audit compliance once a year with reasonable notice.", num=1, jc="both"))
        a += [p("Final provisions", num=0), p(SAETZE[10], num=1, jc="both"), p(SAETZE[11], num=1, jc="both")]
        return a

    edits = [{"art": "ersetzt", "alt": "rent or lease", "neu": "rent, lend or lease"},
             {"art": "ersetzt", "alt": "within thirty days of the date of invoice", "neu": "within forty-five days"},
             {"art": "eingefuegt", "alt": "", "neu": "The customer may audit compliance once a year"}]
    return fassung(False), fassung(True), edits


def verzeichnis():
    def fassung(rev):
        a = [p("Service Agreement", style="Title"), p("Contents", style="Title"), p("", toc=True)]
        titel = ["Definitions", "Scope of services", "Service levels", "Payment terms", "Liability",
                 "Confidentiality", "Term and termination", "Miscellaneous"]
        for k, t in enumerate(titel):
            if rev and t == "Payment terms":
                t = "Payment and invoicing terms"
            a.append(p(t, style="Heading1", num=0, **({"break": True} if k == 0 else {})))
            a.append(p(prosa(k, 4), jc="both"))
            a.append(p("General", style="Heading2", num=1))
            a.append(p(prosa(k + 4, 4), jc="both"))
            if rev and k == 1:
                a.append(p("The supplier shall also provide a dedicated contact person who coordinates all "
                           "services, attends the quarterly review meetings and reports on the service levels "
                           "achieved. " + prosa(3, 14), jc="both"))
            a.append(p(prosa(k + 8, 3), jc="both"))
        return a

    edits = [{"art": "eingefuegt", "alt": "", "neu": "dedicated contact person"},
             {"art": "ersetzt", "alt": "Payment terms", "neu": "Payment and invoicing terms"}]
    return fassung(False), fassung(True), edits


def fett():
    phrasen = [(0, "non-transferable right"), (1, "proprietary rights"), (3, "all information"),
               (5, "thirty days"), (7, "delete all copies")]

    def fassung(rev):
        a = [p("Licence Terms", style="Title")]
        for k in range(8):
            satz = prosa(k, 2)
            treffer = [ph for (i, ph) in phrasen if i == k and rev]
            if treffer and treffer[0] in satz:
                vor, nach = satz.split(treffer[0], 1)
                runs = [(vor, {}), (treffer[0], {"b": True}), (nach, {})]
            else:
                runs = [(satz, {})]
            if rev and k == 2:
                runs[-1] = (runs[-1][0].replace("separate terms", "separate licence terms"), {})
            a.append(p(runs, jc="both"))
        return a

    edits = [{"art": "fett", "alt": "", "neu": ph} for (_, ph) in phrasen]
    edits.append({"art": "ersetzt", "alt": "separate terms", "neu": "separate licence terms"})
    return fassung(False), fassung(True), edits


ARTEN = {"netz": netz, "trenn": trenn, "versal": versal, "nummern": nummern, "verzeichnis": verzeichnis, "fett": fett}


# ---------------------------------------------------------------------------------------------

def drucken(office, docx, pdf, txt):
    """Loads the Word file, updates its indexes, saves it again as Word, prints it to PDF and
    saves its text."""
    url = uno.systemPathToFileUrl(os.path.abspath(docx))
    doc = office.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
    if doc is None:
        raise RuntimeError("cannot load %s" % docx)
    try:
        indexe = doc.getDocumentIndexes()
        for i in range(indexe.getCount()):
            indexe.getByIndex(i).update()
        doc.storeToURL(url, (prop("FilterName", "MS Word 2007 XML"),))
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(pdf)), (prop("FilterName", "writer_pdf_Export"),))
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(txt)),
                       (prop("FilterName", "Text (encoded)"), prop("FilterOptions", "UTF8,LF")))
    finally:
        doc.close(True)


def woerter(pfad):
    if pfad.endswith(".pdf"):
        text = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", pfad, "-"], capture_output=True,
                              check=True).stdout.decode("utf-8")
    else:
        with open(pfad[:-5] + ".txt", encoding="utf-8-sig") as f:
            text = f.read()
    return text.split()


def norm(wort):
    """A word without the punctuation around it, for finding edits."""
    return wort.strip(".,;:!?()\u201c\u201d\"'")


def worte_von(teil):
    return {norm(x) for x in teil.split()}


def enthaelt(worte, teil):
    """Whether the word list holds the words of `teil` in a row (punctuation around words ignored)."""
    worte = [norm(x) for x in worte]
    such = [norm(x) for x in teil.split()]
    n = len(such)
    return n > 0 and any(worte[i:i + n] == such for i in range(len(worte) - n + 1))


def difflib_findet(alt, neu, edit):
    if edit["art"] == "fett":
        return False
    m = difflib.SequenceMatcher(None, alt, neu)
    for tag, i1, i2, j1, j2 in m.get_opcodes():
        if tag == "equal":
            continue
        # a changed opcode with some context: the words around it on each side
        a = alt[max(0, i1 - 4):i2 + 4]
        b = neu[max(0, j1 - 4):j2 + 4]
        kern_a, kern_b = alt[i1:i2], neu[j1:j2]
        if edit["alt"] and enthaelt(a, edit["alt"]) and any(norm(x) in worte_von(edit["alt"]) for x in kern_a):
            return True
        if edit["neu"] and enthaelt(b, edit["neu"]) and any(norm(x) in worte_von(edit["neu"]) for x in kern_b):
            return True
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    satz = {"arten": []}
    with Sitzung(args.timeout, "svlesesatz_") as office:
        try:
            office.start()
        except Exception as e:
            print("LibreOffice cannot be run: %s" % office.grund(e), file=sys.stderr)
            return 2
        for name, bau in ARTEN.items():
            ordner = os.path.join(out, name)
            os.makedirs(ordner, exist_ok=True)
            alt, neu, edits = bau()
            for stamm, absaetze in (("a", alt), ("b", neu)):
                docx = os.path.join(ordner, stamm + ".docx")
                docx_schreiben(docx, absaetze)
                drucken(office, docx, os.path.join(ordner, stamm + ".pdf"), os.path.join(ordner, stamm + ".txt"))
            paare = []
            for a, b in (("a.pdf", "b.pdf"), ("a.docx", "b.pdf"), ("a.pdf", "b.docx")):
                wa, wb = woerter(os.path.join(ordner, a)), woerter(os.path.join(ordner, b))
                paare.append({"alt": os.path.join(ordner, a), "neu": os.path.join(ordner, b),
                              "difflib": [difflib_findet(wa, wb, e) for e in edits]})
            selbst = [{"alt": os.path.join(ordner, a), "neu": os.path.join(ordner, b)}
                      for a, b in (("a.docx", "a.pdf"), ("a.pdf", "a.docx"), ("b.docx", "b.pdf"), ("b.pdf", "b.docx"))]
            satz["arten"].append({"name": name, "edits": edits, "paare": paare, "selbst": selbst})
    with open(os.path.join(out, "satz.json"), "w", encoding="utf-8") as f:
        json.dump(satz, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
