#!/usr/bin/env python3
"""Seed corpora for the Word fuzz targets and the version history's target, written below a
folder of the build (never into the checkout):

  fuzz/seeds.py OUT [SHARED]

  OUT/docx   Word packages: every DOCX of the shared corpus (when SHARED/corpus exists) and
             small packages made here from the structure-aware cases below
  OUT/teile  WordprocessingML parts: the document, header, footer and notes parts of those
             packages and the cases below, each also indented as a pretty-printing tool saves it
  OUT/ketten chains of versions for geschichte_fuzz (an options byte, then the versions separated
             by U+0001, their paragraphs by line feeds): the cases below and, from the corpus, the
             beginnings of the two versions of every text pair, in both orders and back again

The cases are the shapes that tree edits get wrong: blank text beside every element, runs nested
in a field's runs, text boxes in field results, revisions nested in revisions, nested move ranges,
two change records in one property element, comment marks sharing a run, pictures, VML shapes and
an OLE object referencing relationships that resolve, are missing, leave the package or are external.

Run a target on them, for example:
  build/fuzz/docx_fuzz -max_total_time=600 OUT/docx.neu OUT/docx
"""
import pathlib
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
KOPF = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
TEILE = ("document", "header", "footer", "footnotes", "endnotes")


def feld(anweisung, ergebnis):
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> %s </w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>%s<w:r><w:fldChar w:fldCharType="end"/></w:r>'
            % (anweisung, ergebnis))


def absatz(text, ppr=""):
    return '<w:p>%s<w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % (
        "<w:pPr>%s</w:pPr>" % ppr if ppr else "", text)


def marke(art, nummer):
    return '<w:pPr><w:rPr><w:%s w:id="%d" w:author="A"/></w:rPr></w:pPr>' % (art, nummer)


def bild(rid, docpr=1):
    return ('<w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">'
            '<wp:extent cx="9525" cy="9525"/><wp:docPr id="%d" name="Bild"/>'
            '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
            '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:blipFill>'
            '<a:blip r:embed="%s"/></pic:blipFill><pic:spPr><a:prstGeom prst="rect"/></pic:spPr></pic:pic>'
            '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>' % (docpr, rid))


VML = ('<w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml" style="width:10pt"><v:imagedata r:id="rId2"/>'
       '</v:shape></w:pict></w:r>')
OLE = ('<w:r><w:object><v:shape xmlns:v="urn:schemas-microsoft-com:vml"/><o:OLEObject '
       'xmlns:o="urn:schemas-microsoft-com:office:office" r:id="rId5"/></w:object></w:r>')
KASTEN = '<w:r><w:txbxContent>%s</w:txbxContent></w:r>' % absatz("im Kasten")
FAELLE = {
    "objekte": '<w:p><w:r><w:t>Bild eins</w:t></w:r>%s</w:p><w:p>%s<w:r><w:t>zwei</w:t></w:r>%s</w:p><w:p>%s%s</w:p>'
               '<w:p><w:ins w:id="1" w:author="A">%s</w:ins><w:del w:id="2" w:author="A">%s</w:del></w:p>'
               % (bild("rId1"), bild("rId2", 2), bild("rId3", 3), bild("rId4", 4), VML, bild("rIdSvAlt2", 90003),
                  OLE),
    "feld_geschachtelt": '<w:p><w:r><w:fldChar w:fldCharType="begin"/><w:r><w:t>innen</w:t></w:r></w:r>'
                         '<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>',
    "feld_kasten": "<w:p>%s</w:p>" % feld("DATE", KASTEN),
    "feld_in_feld": "<w:p>%s</w:p>" % feld("IF 1", feld("PAGE", '<w:r><w:t>3</w:t></w:r>')),
    "felder_ohne_ergebnis": '<w:p><w:r><w:t xml:space="preserve">Betrag </w:t></w:r>%s<w:r><w:t xml:space="preserve"> '
                            'und </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> XE "x" '
                            '</w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t>Ende</w:t></w:r></w:p>'
                            % feld("MERGEFIELD Betrag", '<w:r><w:t></w:t></w:r>'),
    "einfaches_feld": '<w:p><w:fldSimple w:instr=" NUMPAGES "><w:r><w:t>9</w:t></w:r>%s</w:fldSimple></w:p>' % KASTEN,
    "marken": '<w:p>%s<w:r><w:t>a</w:t></w:r></w:p><w:p>%s<w:ins w:id="3" w:author="A"><w:r><w:t>b</w:t></w:r></w:ins></w:p>'
              '<w:bookmarkEnd w:id="0"/><w:p>%s<w:r><w:t>c</w:t></w:r></w:p>%s'
              % (marke("del", 1), marke("moveFrom", 2), marke("ins", 4), absatz("d")),
    "revision_in_revision": '<w:p><w:ins w:id="1" w:author="A"><w:del w:id="2" w:author="A"><w:ins w:id="3" w:author="A">'
                            '<w:r><w:delText>x</w:delText></w:r></w:ins></w:del><w:moveTo w:id="4" w:author="A"><w:r>'
                            '<w:t>y</w:t></w:r></w:moveTo></w:ins><w:moveFrom w:id="5" w:author="A"><w:ins w:id="6" '
                            'w:author="A"><w:r><w:t>z</w:t></w:r></w:ins></w:moveFrom></w:p>',
    "bereiche_geschachtelt": '<w:p><w:moveFromRangeStart w:id="5" w:name="m"><w:moveToRangeStart w:id="6" w:name="n">'
                             '<w:moveFromRangeEnd w:id="5"/></w:moveToRangeStart></w:moveFromRangeStart>'
                             '<w:r><w:t>a</w:t></w:r></w:p>',
    "zwei_aenderungen": '<w:p><w:pPr><w:jc w:val="left"/><w:pPrChange w:id="1" w:author="A"><w:pPr/></w:pPrChange>'
                        '<w:pPrChange w:id="2" w:author="A"><w:pPr><w:jc w:val="right"/></w:pPr></w:pPrChange></w:pPr>'
                        '<w:r><w:rPr><w:i/><w:rPrChange w:id="3" w:author="A"><w:rPr><w:b/></w:rPr></w:rPrChange>'
                        '<w:rPrChange w:id="4" w:author="A"><w:rPr><w:rPrChange w:id="5" w:author="A"/></w:rPr>'
                        '</w:rPrChange></w:rPr><w:t>t</w:t></w:r></w:p>',
    "kommentare": '<w:p><w:commentRangeStart w:id="9"/><w:ins w:id="1" w:author="A"><w:commentRangeStart w:id="8"/>'
                  '<w:r><w:t>n</w:t></w:r></w:ins><w:r><w:commentReference w:id="9"/><w:commentReference w:id="9"/>'
                  '<w:commentRangeStart w:id="7"/></w:r><w:commentRangeEnd w:id="8"/>'
                  '<w:r><w:commentReference w:id="8"/></w:r></w:p>',
    "tabelle": '<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:trPr><w:ins w:id="1" w:author="A"/>'
               '</w:trPr><w:tc><w:p/></w:tc></w:tr><w:tr><w:trPr><w:del w:id="2" w:author="A"/></w:trPr>'
               '<w:tc><w:tcPr><w:cellIns w:id="3" w:author="A"/></w:tcPr>%s</w:tc><w:tc><w:tcPr><w:cellDel '
               'w:id="4" w:author="A"/><w:vMerge/></w:tcPr><w:tbl><w:tr><w:tc>%s</w:tc></w:tr></w:tbl></w:tc></w:tr>'
               '</w:tbl>' % (absatz("z", marke("ins", 5)[7:-8]), absatz("innen")),
    "tabelle_einfach": '<w:tbl><w:tblGrid><w:gridCol w:w="900"/><w:gridCol w:w="900"/><w:gridCol w:w="900"/></w:tblGrid>'
                       + "".join('<w:tr><w:tc>%s</w:tc><w:tc>%s</w:tc><w:tc>%s%s</w:tc></w:tr>'
                                 % (absatz("r%d a" % i), absatz("r%d b" % i), absatz("r%d c" % i),
                                    '<w:p><w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/'
                                    'drawingml/2006/wordprocessingDrawing"><wp:docPr id="%d" name="d"/></wp:inline>'
                                    '</w:drawing></w:r></w:p>' % i) for i in range(1, 6)) + '</w:tbl>',
    # Neighbouring paragraphs as two versions of one: links, simple and complex fields that only
    # one of them has, or has around other words.
    "zwei_fassungen": ('<w:p><w:r><w:t xml:space="preserve">We have </w:t></w:r><w:hyperlink w:anchor="a"><w:r>'
                       '<w:t>another</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> here.</w:t></w:r></w:p>'
                       + absatz("We have another here, too.")
                       + '<w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r><w:fldSimple w:instr=" PAGE "><w:r>'
                       '<w:t>3</w:t></w:r></w:fldSimple><w:r><w:t xml:space="preserve"> of the deed</w:t></w:r></w:p>'
                       + absatz("Page 3 of this deed")
                       + '<w:p><w:r><w:t xml:space="preserve">see </w:t></w:r>%s<w:r><w:t xml:space="preserve"> above'
                       '</w:t></w:r></w:p>' % feld("REF x", '<w:r><w:t>6.1</w:t></w:r>')
                       + '<w:p><w:r><w:t xml:space="preserve">see </w:t></w:r>%s<w:r><w:t xml:space="preserve"> below'
                       '</w:t></w:r></w:p>' % feld("REF x", '<w:r><w:t>6.2</w:t></w:r>')
                       + '<w:p><w:r><w:t xml:space="preserve">Read </w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:t>'
                       'the terms</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> today.</w:t></w:r></w:p>'
                       + absatz("Read today.")),
    "leere_huellen": '<w:p><w:hyperlink><w:ins w:id="1" w:author="A"><w:smartTag/></w:ins></w:hyperlink>'
                    '<w:sdt><w:sdtContent><w:del w:id="2" w:author="A"/></w:sdtContent></w:sdt></w:p>',
}


def eingerueckt(xml):
    """Blank text between every two elements, as pretty-printing tools save a part."""
    out = []
    for i, c in enumerate(xml):
        if c == "<" and i > 0 and xml[i - 1] == ">":
            out.append("\n    ")
        out.append(c)
    return "".join(out)


def dokument(body, wurzel="document", inhalt="body"):
    innen = "<w:%s>%s</w:%s>" % (inhalt, body, inhalt) if inhalt else body
    return '%s<w:%s xmlns:w="%s" xmlns:r="%s">%s</w:%s>' % (KOPF, wurzel, W, R, innen, wurzel)


def paket(pfad, document, header=None):
    rels = ""
    sect = ""
    if header is not None:
        rels = ('<Relationship Id="rIdK" Type="%s/header" Target="header1.xml"/>' % R)
        sect = '<w:sectPr><w:headerReference w:type="default" r:id="rIdK"/></w:sectPr>'
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", KOPF + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels", KOPF + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="word/document.xml"/></Relationships>' % R)
        z.writestr("word/_rels/document.xml.rels", KOPF + '<Relationships xmlns="http://schemas.openxmlformats.org/package/'
                   '2006/relationships">%s</Relationships>' % rels)
        z.writestr("word/document.xml", document.replace("</w:body>", sect + "</w:body>"))
        if header is not None:
            z.writestr("word/header1.xml", header)


# Chains that a transition gets wrong most easily: a paragraph inserted and removed, quotation
# marks and white space on one side only, a paragraph mark inside a text, empty paragraphs, a
# moved sentence, letter case under ignore_case (options byte 1).
KETTEN = {
    "absatz_rein_raus": (0, ["Vorwort.\nDie Frist laeuft.", "Vorwort.\nDie Parteien sind einig.\nDie Frist laeuft.", "Vorwort.\nDie Frist laeuft."]),
    "anfuehrung": (0, ["Er sagte \u201eja\u201c und ging.", "Er sagte \u201e ja \u201c und ging. ", "Er sagte ja und ging."]),
    "absatzzeichen": (4, ["a\nb", "a\u2029b", "a\n\nb"]),
    "leer": (0, ["", "\n\n", "x"]),
    "verschoben": (0, ["Eins ist gesagt.\nZwei bleibt stehen hier.\nDrei.", "Zwei bleibt stehen hier.\nDrei.\nEins ist gesagt."]),
    "schreibung": (1, ["Der Vertrag gilt.", "Der vertrag gilt.", "DER VERTRAG GILT."]),
}


def ketten(aus, korpus):
    (aus / "ketten").mkdir(parents=True, exist_ok=True)
    for name, (optionen, fassungen) in KETTEN.items():
        (aus / "ketten" / (name + ".txt")).write_bytes(bytes([optionen]) + "\x01".join(fassungen).encode("utf-8"))
    if not korpus.is_dir():
        return
    for i, a in enumerate(sorted(korpus.glob("pairs/*/a.txt"))):
        alt = a.read_bytes()[:3000].decode("utf-8", "ignore")
        neu = a.with_name("b.txt").read_bytes()[:3000].decode("utf-8", "ignore")
        for j, folge in enumerate(([alt, neu, alt], [neu, alt])):
            (aus / "ketten" / ("korpus_%02d_%d.txt" % (i, j))).write_bytes(bytes([i % 16]) + "\x01".join(folge).encode("utf-8"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    aus = pathlib.Path(sys.argv[1])
    geteilt = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(__file__).resolve().parents[2] / "shared"
    (aus / "docx").mkdir(parents=True, exist_ok=True)
    (aus / "teile").mkdir(parents=True, exist_ok=True)

    for name, body in FAELLE.items():
        for art, text in (("", body), ("_eingerueckt", eingerueckt(body))):
            (aus / "teile" / ("%s%s.xml" % (name, art))).write_text(dokument(text), encoding="utf-8")
            (aus / "teile" / ("%s%s_kopf.xml" % (name, art))).write_text(dokument(text, "hdr", None), encoding="utf-8")
            paket(aus / "docx" / ("%s%s.docx" % (name, art)), dokument(text), dokument(text, "hdr", None))

    korpus = geteilt / "corpus"
    ketten(aus, korpus)
    if not korpus.is_dir():
        print("seeds: no shared corpus at %s, only the cases made here" % korpus)
        return
    for i, datei in enumerate(sorted(korpus.rglob("*.docx"))):
        daten = datei.read_bytes()
        if len(daten) <= 150000:  # larger ones slow every run down; the tests read them all
            (aus / "docx" / ("korpus_%02d.docx" % i)).write_bytes(daten)
        try:
            z = zipfile.ZipFile(datei)
        except zipfile.BadZipFile:
            continue
        for eintrag in z.namelist():
            stamm = eintrag.rsplit("/", 1)[-1].split(".")[0].rstrip("0123456789")
            if not eintrag.startswith("word/") or not eintrag.endswith(".xml") or stamm not in TEILE:
                continue
            inhalt = z.read(eintrag)
            if len(inhalt) > 200000:  # the tests read the large parts; here they would only slow runs down
                continue
            ziel = aus / "teile" / ("korpus_%02d_%s" % (i, eintrag.replace("/", "_")))
            ziel.write_bytes(inhalt)
            if len(inhalt) < 100000:
                text = inhalt.decode("utf-8", "replace")
                ziel.with_name(ziel.stem + "_eingerueckt.xml").write_text(eingerueckt(text), encoding="utf-8")


if __name__ == "__main__":
    main()
