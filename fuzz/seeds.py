#!/usr/bin/env python3
"""Seed corpora of every fuzz target, written below a folder of the build (never into the
checkout):

  fuzz/seeds.py OUT [SHARED]

Which target reads which folder is listed in fuzz/ziele.txt.

  OUT/docx   Word packages: every DOCX of the shared corpus (when SHARED/corpus exists) and
             small packages made here from the structure-aware cases below
  OUT/teile  WordprocessingML parts: the document, header, footer and notes parts of those
             packages and the cases below, each also indented as a pretty-printing tool saves it
  OUT/ketten chains of versions for geschichte_fuzz (an options byte, then the versions separated
             by U+0001, their paragraphs by line feeds): the cases below and, from the corpus, the
             beginnings of the two versions of every text pair, in both orders and back again
  OUT/notizen   a main part, a comments part and a header part separated by NUL bytes
  OUT/rtf       the corpus RTF files and a few written here
  OUT/pdf       the smaller corpus PDFs and a few written here
  OUT/nachweis  a form byte (0 certificate, 1 Word package, 2 PDF) and the file
  OUT/mappen    the corpus XLSX and XLSM workbooks as they are
  OUT/mappe_wege  a way-in byte and the file or part (see mappe_fuzz.cpp)
  OUT/mappenpaare two workbooks as CSV texts (see mappenvergleich_fuzz.cpp)
  OUT/absaetze  stretches of text for the page layout (see layout_fuzz.cpp)
  OUT/zeichen8, OUT/zeichen9  pages of character records, 8 and 9 bytes each (lines of words)
  OUT/striche   strokes and characters for the table finder
  OUT/bilder, OUT/ocr, OUT/scan, OUT/lnk, OUT/manifest  the inputs of the image comparison,
             the recognised words, the scanned lines, the shortcut reader and the update manifest

The cases are the shapes that tree edits get wrong: blank text beside every element, runs nested
in a field's runs, text boxes in field results, revisions nested in revisions, nested move ranges,
two change records in one property element, comment marks sharing a run, pictures, VML shapes and
an OLE object referencing relationships that resolve, are missing, leave the package or are external.

Run a target on them, for example:
  build/fuzz/docx_fuzz -max_total_time=600 OUT/docx.neu OUT/docx
"""
import hashlib
import pathlib
import struct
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


# --- inputs of the other targets ---------------------------------------------------------------

def schreiben(ordner, name, daten):
    ordner.mkdir(parents=True, exist_ok=True)
    (ordner / name).write_bytes(daten if isinstance(daten, bytes) else daten.encode("utf-8"))


def zufall(n, saat):
    """n reproducible bytes."""
    x = saat * 2654435761 + 1
    out = bytearray()
    for _ in range(n):
        x = (x * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        out.append(x >> 56)
    return bytes(out)


def kleines_pdf(zeilen, seiten=1, drehung=0):
    """A PDF of Helvetica lines, written here with a correct cross-reference table."""
    objekte = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kinder = []
    for s in range(seiten):
        inhalt = "".join("BT /F1 11 Tf 72 %d Td (%s) Tj ET\n" % (760 - 16 * i, z) for i, z in enumerate(zeilen))
        inhalt += "0 0 1 RG 70 100 m 300 100 l S\n"
        objekte.append("<< /Length %d >>\nstream\n%sendstream" % (len(inhalt), inhalt))
        objekte.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate %d /Contents %d 0 R "
                       "/Resources << /Font << /F1 3 0 R >> >> >>" % (drehung, len(objekte)))
        kinder.append(len(objekte))
    objekte[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kinder), len(kinder))
    out = b"%PDF-1.4\n"
    lagen = []
    for i, o in enumerate(objekte):
        lagen.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, o)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objekte) + 1)).encode()
    out += "".join("%010d 00000 n \n" % l for l in lagen).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objekte) + 1, xref)).encode()
    return out


def zeichenzeilen(satzbreite, woerter, seiten=2):
    """Pages of character records in lines of words: two bytes of page size, then one record of
    `satzbreite` bytes per character, 0xFF between pages."""
    out = bytearray([120, 150])
    for s in range(seiten):
        if s:
            out.append(0xFF)
        for zeile in range(12):
            x = 60
            for w in range(woerter):
                for c in range(1 + (zeile + w) % 6):
                    top = 80 + zeile * 18 + (s * 3)
                    satz = [x & 0xFF, x >> 8, 24, top & 0xFF, top >> 8, 0x8C, (zeile * 7 + w * 3 + c) % 0xF0, zeile % 4]
                    if satzbreite == 9:
                        satz.append(3)
                    out += bytes(satz)
                    x += 7
                x += 6
    return bytes(out)


def weitere(aus, korpus):
    # comments and watermarks
    kommentare = ('%s<w:comments xmlns:w="%s"><w:comment w:id="9" w:author="A"><w:p><w:r><w:t>Bitte pruefen</w:t>'
                  '</w:r></w:p></w:comment><w:comment w:id="8" w:author="B"/></w:comments>' % (KOPF, W))
    zeichen = dokument('<w:p><w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml" id="PowerPlusWaterMarkObject1">'
                       '<v:textpath string="ENTWURF"/></v:shape></w:pict></w:r></w:p>', "hdr", None)
    for name in ("kommentare", "objekte", "feld_kasten", "zwei_fassungen"):
        schreiben(aus / "notizen", name + ".bin", "\0".join((dokument(FAELLE[name]), kommentare, zeichen)))

    rtf = {"schlicht": r"{\rtf1\ansi\deff0{\fonttbl{\f0 Times;}}\pard Der Vertrag\par\b fett\b0 und \u252?ber\par}",
           "tabelle": r"{\rtf1\ansi\trowd\cellx1000\cellx2000\intbl a\cell b\cell\row\pard Ende\par}",
           "fussnote": r"{\rtf1\ansi Text{\super\chftn}{\footnote\pard\plain\chftn Note}\par{\*\annotation x}}",
           "bild": r"{\rtf1{\pict\pngblip\picw1\pich1 89504e470d0a1a0a}{\field{\*\fldinst HYPERLINK x}{\fldrslt y}}}"}
    for name, text in rtf.items():
        schreiben(aus / "rtf", name + ".rtf", text)

    pdfs = {"eine_seite": kleines_pdf(["Der Vertrag (1) gilt.", "Zweite Zeile mit \\(Klammern\\)."]),
            "drei_seiten": kleines_pdf(["Seite mit Kopf", "1. Gegenstand"], 3),
            "gedreht": kleines_pdf(["Quer gelegt"], 1, 90)}
    for name, daten in pdfs.items():
        schreiben(aus / "pdf", name + ".pdf", daten)

    nachweis = {"leer": b"\0{}",
                "zertifikat": ('\0{"id":"x","claim":{"id":"x","output":{"sha256":"%s"},"inputs":[]},'
                               '"signature":"AAAA","signature_alg":"ed25519","signer":"installation"}' % ("0" * 64)).encode()}
    for name, daten in nachweis.items():
        schreiben(aus / "nachweis", name + ".bin", daten)
    for i, docx in enumerate(sorted((aus / "docx").glob("[a-z]*.docx"))[:6]):
        schreiben(aus / "nachweis", "docx_%d.bin" % i, b"\1" + docx.read_bytes())
    for name, daten in pdfs.items():
        schreiben(aus / "nachweis", name + ".bin", b"\2" + daten)

    schreiben(aus / "mappe_wege", "csv.bin", b"\7a,b,c\n1,\"2,5\",=A1+B1\n;x;\n")
    schreiben(aus / "mappe_wege", "blatt.bin", b'\2<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
              b'<c r="B1"><f>A1*2</f><v>4</v></c></row></sheetData><mergeCells><mergeCell ref="A1:B2"/></mergeCells></worksheet>')
    schreiben(aus / "mappenpaare", "einfach.bin", "\0a,b,c\n1,2,3\n#Zwei\nx,=A1|5\n\xffa,b,c\n1,2,4\n#Zwei\nx,=A1|6\n!\n1, 2\n"
              .encode("latin-1"))
    schreiben(aus / "mappenpaare", "grenzen.bin", "\x30a,b\n+weit unten\n>weit rechts\n\xffa,b\nc,d\n".encode("latin-1"))

    schreiben(aus / "absaetze", "einfach.bin", "\x01Vertrag\0\x10Die Parteien vereinbaren Folgendes.\0\x22Ende\u00e4"
              .encode("utf-8"))
    schreiben(aus / "absaetze", "breit.bin", b"\x00" + "Wort ".encode() * 200 + b"\0\x7f\xff\xfe kaputt")

    for breite in (8, 9):
        schreiben(aus / ("zeichen%d" % breite), "zeilen.bin", zeichenzeilen(breite, 6))
        schreiben(aus / ("zeichen%d" % breite), "spalten.bin", zeichenzeilen(breite, 2, 3))
        for i in range(4):
            schreiben(aus / ("zeichen%d" % breite), "zufall_%d.bin" % i, zufall(64 << i, breite * 10 + i))
    # 12 strokes making a grid, then characters in its cells
    gitter = bytearray([12])
    for i in range(6):
        gitter += bytes([0, 20 + 30 * i, 200, 20 + 30 * i, 1, 0, 0])
    for i in range(6):
        gitter += bytes([1, 20 + 30 * i, 20, 20 + 30 * i, 170, 0, 0])
    for i in range(40):
        gitter += bytes([25 + (i % 6) * 30, 25 + (i // 6) * 30, 8, 10, 65 + i % 26, 0])
    schreiben(aus / "striche", "gitter.bin", bytes(gitter))
    for i in range(3):
        schreiben(aus / "striche", "zufall_%d.bin" % i, zufall(100 << i, 70 + i))

    for i in range(5):
        schreiben(aus / "bilder", "zufall_%d.bin" % i, zufall(40 << i, 90 + i))

    tsv = ("level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
           "1\t1\t0\t0\t0\t0\t0\t0\t2480\t3508\t-1\t\n"
           "5\t1\t1\t1\t1\t1\t300\t400\t220\t48\t96.1\tVertrag\n"
           "5\t1\t1\t1\t1\t2\t540\t400\t90\t48\t91.0\t\u00a7 3\n"
           "5\t1\t1\t1\t2\t1\t300\t470\t500\t48\t12.5\t.....\n")
    schreiben(aus / "ocr", "tabelle.bin", "\0" + tsv)
    schreiben(aus / "ocr", "gespeichert.bin", '\1[{"x0":1,"top":2,"x1":30,"bottom":12,"text":"Wort","conf":88}]')
    schreiben(aus / "ocr", "zeilen.bin", "\2Z\u00e4hlung\n\x10___\n\x50Seite 3 von 9\n")

    def scanwort(x, y, b, h, conf, text):
        return bytes([x >> 8, x & 0xFF, y >> 8, y & 0xFF, b, h, conf]) + text.encode("utf-8")
    seite_a = b"\n".join(scanwort(20 + 60 * (i % 5), 30 + 20 * (i // 5), 50, 14, 90, w)
                         for i, w in enumerate("Der Mieter zahlt die Miete am ersten Tag des Monats".split()))
    seite_b = seite_a.replace(b"ersten", b"dritten").replace(b"Monats", b"Quartals")
    schreiben(aus / "scan", "zwei_seiten.bin", seite_a + b"\f" + seite_b)
    schreiben(aus / "scan", "leer_und_voll.bin", b"\f" + seite_a)

    def lnk(flags, texte, linkinfo=b""):
        kopf = (struct.pack("<I", 76) + bytes.fromhex("0114020000000000c000000000000046") + struct.pack("<I", flags)
                + bytes(76 - 24))
        rumpf = linkinfo
        for t in texte:
            rumpf += struct.pack("<H", len(t)) + t.encode("utf-16-le")
        return kopf + rumpf
    ziel = "C:\\Programme\\Semvora\\semvora.exe".encode("utf-16-le") + b"\0\0"
    info = struct.pack("<IIIIIIIII", 36 + len(ziel), 36, 1, 0, 0, 0, 0, 36, 0) + ziel
    schreiben(aus / "lnk", "texte.lnk", lnk(0x80 | 0x10 | 0x20 | 0x40, ["C:\\Daten", "--gui \"a b\"", "C:\\s.ico,0"]))
    schreiben(aus / "lnk", "ziel.lnk", lnk(0x80 | 0x02 | 0x20, ["--vergleich"], info))

    schreiben(aus / "manifest", "gueltig.json", '{"version":"4.10.2","url":"https://semvora.test/d/x.exe",'
              '"sha256":"%s","signature":"%s"}' % ("ab" * 32, "A" * 88))
    schreiben(aus / "manifest", "fremd.json", '{"version":"4.9.0-rc1","url":"http://semvora.test.evil/x","sha256":""}')
    schreiben(aus / "manifest", "kein_objekt.json", "[1,2]")

    if not korpus.is_dir():
        return
    for datei in sorted(korpus.rglob("*.rtf")):
        if datei.stat().st_size <= 150000:
            schreiben(aus / "rtf", "korpus_" + sha(datei) + ".rtf", datei.read_bytes())
    for datei in sorted(korpus.rglob("*.pdf")):
        if datei.stat().st_size <= 210000:  # the larger ones only slow every run down; the tests read them
            schreiben(aus / "pdf", "korpus_" + sha(datei) + ".pdf", datei.read_bytes())
            if datei.stat().st_size <= 80000:
                schreiben(aus / "nachweis", "korpus_" + sha(datei) + ".bin", b"\2" + datei.read_bytes())
    wege = {".xlsx": 0, ".xlsm": 0, ".ods": 1, ".xls": 6, ".csv": 7}
    for datei in sorted(korpus.rglob("*")):
        endung = datei.suffix.lower()
        if endung not in wege or datei.stat().st_size > 250000:
            continue
        daten = datei.read_bytes()
        schreiben(aus / "mappe_wege", "korpus_%s%s.bin" % (sha(datei), endung), bytes([wege[endung]]) + daten)
        if endung in (".xlsx", ".xlsm"):
            schreiben(aus / "mappen", "korpus_%s.xlsx" % sha(datei), daten)
            try:
                z = zipfile.ZipFile(datei)
                teile = [n for n in z.namelist() if n.startswith("xl/worksheets/sheet") and n.endswith(".xml")]
                if teile and z.getinfo(teile[0]).file_size < 100000:
                    schreiben(aus / "mappe_wege", "korpus_%s_blatt.bin" % sha(datei), b"\2" + z.read(teile[0]))
            except (zipfile.BadZipFile, KeyError):
                pass
    for a in sorted(korpus.glob("pairs/csv-*/a.csv")):
        alt, neu = a.read_bytes()[:6000], a.with_name("b.csv").read_bytes()[:6000]
        schreiben(aus / "mappenpaare", "korpus_%s.bin" % sha(a), b"\x20" + alt + b"\xff" + neu)
    for i, a in enumerate(sorted(korpus.glob("pairs/txt-*/a.txt"))):
        text = a.read_bytes()[:4000].replace(b"\0", b"")
        schreiben(aus / "absaetze", "korpus_%d.bin" % i, b"\0".join(bytes([j * 37 % 256]) + absatz
                                                                    for j, absatz in enumerate(text.split(b"\n\n"))))


def sha(datei):
    return hashlib.sha1(str(datei).encode() + datei.read_bytes()).hexdigest()[:16]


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
    weitere(aus, korpus)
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
