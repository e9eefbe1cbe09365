#!/usr/bin/python3
"""Small Word pairs for the seam before the report appendix and for marks in the print template:

    naht_und_druckmarken.py OUT [--fall NAME ...]

For every case, OUT/NAME/a.docx is the original and OUT/NAME/b.docx the revised version, both
plain packages as a writer of Word files leaves them (no tracked changes). The cases:

- ende_hergezogen: the original's first paragraph moved to the end of the revised document, so
  that the redline's last body paragraph is a moved-to paragraph;
- ende_weggezogen: the original's last paragraph moved to the front, so that the redline's last
  body paragraph is the moved-away original with its mark deleted;
- bericht_bildunterschrift: a report that ends with a figure and its caption, after which the
  revised version places a paragraph moved there from the front;
- marken_nach_streichung: a footnote reference and an inline picture, each right after a word
  that follows deleted words, and a footnote reference after inserted words.

Exit code 0 when every case was made.
"""
import argparse
import os
import struct
import sys
import zipfile
import zlib
from xml.sax.saxutils import escape

NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"')
KOPF = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
SEKTION = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1417" w:bottom="1134" '
           'w:left="1417" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="708"/></w:sectPr>')


def lauf(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % escape(text)


def absatz(*inhalt, stil=None):
    ppr = '<w:pPr><w:pStyle w:val="%s"/></w:pPr>' % stil if stil else ""
    return "<w:p>%s%s</w:p>" % (ppr, "".join(inhalt))


def text(t, stil=None):
    return absatz(lauf(t), stil=stil)


def fussnote(nummer):
    return ('<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="%d"/></w:r>'
            % nummer)


def bild(nummer, breite_cm=1.0):
    emu = int(breite_cm * 360000)
    return ('<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="%d" cy="%d"/>'
            '<wp:docPr id="%d" name="Bild %d"/><a:graphic><a:graphicData '
            'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr>'
            '<pic:cNvPr id="%d" name="punkt.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>'
            '<a:blip r:embed="rIdBild"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>'
            '<a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/>'
            '</a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
            % (emu, emu, nummer, nummer, nummer, emu, emu))


def png(breite=8, hoehe=8, farbe=(0x1E, 0x50, 0xB3)):
    """A small one-coloured PNG."""
    def block(art, daten):
        return struct.pack(">I", len(daten)) + art + daten + struct.pack(">I", zlib.crc32(art + daten) & 0xFFFFFFFF)
    zeilen = b"".join(b"\x00" + bytes(farbe) * breite for _ in range(hoehe))
    return (b"\x89PNG\r\n\x1a\n" + block(b"IHDR", struct.pack(">IIBBBBB", breite, hoehe, 8, 2, 0, 0, 0)) +
            block(b"IDAT", zlib.compress(zeilen)) + block(b"IEND", b""))


STILE = (KOPF + '<w:styles %s><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" '
         'w:hAnsi="Liberation Serif"/><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>'
         '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
         '<w:style w:type="paragraph" w:styleId="Caption"><w:name w:val="caption"/><w:basedOn w:val="Normal"/>'
         '<w:rPr><w:i/><w:sz w:val="20"/></w:rPr></w:style>'
         '<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/>'
         '<w:basedOn w:val="Normal"/><w:rPr><w:sz w:val="20"/></w:rPr></w:style>'
         '<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/>'
         '<w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style></w:styles>' % NS)


def noten(texte):
    """The footnotes part: the two separators, then one note per text (ids from 1)."""
    teile = ['<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>',
             '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r>'
             '</w:p></w:footnote>']
    for i, t in enumerate(texte, 1):
        teile.append('<w:footnote w:id="%d"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr><w:r><w:rPr>'
                     '<w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r>%s</w:p></w:footnote>'
                     % (i, lauf(" " + t)))
    return KOPF + "<w:footnotes %s>%s</w:footnotes>" % (NS, "".join(teile))


def paket(pfad, absaetze, notentexte=None, mit_bild=False):
    typen = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
             '<Default Extension="xml" ContentType="application/xml"/>',
             '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
             'wordprocessingml.document.main+xml"/>',
             '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.'
             'wordprocessingml.styles+xml"/>']
    rels = ['<Relationship Id="rIdStile" Type="%sstyles" Target="styles.xml"/>' % REL]
    teile = {"word/styles.xml": STILE}
    if notentexte is not None:
        typen.append('<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-'
                     'officedocument.wordprocessingml.footnotes+xml"/>')
        rels.append('<Relationship Id="rIdNoten" Type="%sfootnotes" Target="footnotes.xml"/>' % REL)
        teile["word/footnotes.xml"] = noten(notentexte)
    if mit_bild:
        typen.append('<Default Extension="png" ContentType="image/png"/>')
        rels.append('<Relationship Id="rIdBild" Type="%simage" Target="media/punkt.png"/>' % REL)
        teile["word/media/punkt.png"] = png()
    teile["[Content_Types].xml"] = (KOPF + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                                    'content-types">%s</Types>' % "".join(typen))
    teile["_rels/.rels"] = (KOPF + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                            'relationships"><Relationship Id="rId1" Type="%sofficeDocument" '
                            'Target="word/document.xml"/></Relationships>' % REL)
    teile["word/_rels/document.xml.rels"] = (KOPF + '<Relationships xmlns="http://schemas.openxmlformats.org/'
                                             'package/2006/relationships">%s</Relationships>' % "".join(rels))
    teile["word/document.xml"] = (KOPF + "<w:document %s><w:body>%s%s</w:body></w:document>"
                                  % (NS, "".join(absaetze), SEKTION))
    os.makedirs(os.path.dirname(pfad), exist_ok=True)
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ("[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml"):
            z.writestr(name, teile.pop(name))
        for name, inhalt in teile.items():
            z.writestr(name, inhalt)


# A licence's provisions, each long enough to be recognised as moved when it changes place.
KLAUSELN = [
    "Subject to the terms of this licence, each contributor grants you a worldwide, royalty-free, "
    "non-exclusive licence to reproduce and distribute the work.",
    "You may add your own copyright statement to your modifications and may provide additional terms "
    "for use, reproduction or distribution of your modifications.",
    "Unless required by applicable law or agreed to in writing, the licensor provides the work on an "
    "as is basis, without warranties or conditions of any kind.",
    "In no event and under no legal theory shall any contributor be liable to you for damages, "
    "including any direct, indirect, special or consequential damages.",
]


def ende_hergezogen(aus):
    paket(os.path.join(aus, "a.docx"), [text(k) for k in KLAUSELN])
    paket(os.path.join(aus, "b.docx"), [text(k) for k in KLAUSELN[1:] + KLAUSELN[:1]])


def ende_weggezogen(aus):
    paket(os.path.join(aus, "a.docx"), [text(k) for k in KLAUSELN])
    paket(os.path.join(aus, "b.docx"), [text(k) for k in KLAUSELN[-1:] + KLAUSELN[:-1]])


def bericht_bildunterschrift(aus):
    titel = text("Annual report of the working group")
    bericht = [text(k) for k in KLAUSELN]
    figur = [absatz(bild(1, 3.0)), text("Figure 1: Distribution of contributions per quarter", stil="Caption")]
    paket(os.path.join(aus, "a.docx"), [titel] + bericht + figur, mit_bild=True)
    paket(os.path.join(aus, "b.docx"), [titel] + bericht[1:] + figur + bericht[:1], mit_bild=True)


def marken_nach_streichung(aus):
    noten_texte = ["As published on the project's site.", "Counted in calendar days."]
    alt = [
        absatz(lauf("This licence applies to every contributor for the purposes of these terms"), fussnote(1),
               lauf(". Each contributor keeps the copyright in its contribution.")),
        absatz(lauf("Notices must name the original licensors:"), bild(1), lauf(" and every contributor.")),
        absatz(lauf("Payment is due within thirty days"), fussnote(2), lauf(" of the invoice.")),
    ]
    neu = [
        absatz(lauf("This licence applies to every contributor for these terms"), fussnote(1),
               lauf(". Each contributor keeps the copyright in its contribution.")),
        absatz(lauf("Notices must name the licensors:"), bild(1), lauf(" and every contributor.")),
        absatz(lauf("Payment is due within thirty calendar days"), fussnote(2), lauf(" of the invoice.")),
    ]
    paket(os.path.join(aus, "a.docx"), alt, notentexte=noten_texte, mit_bild=True)
    paket(os.path.join(aus, "b.docx"), neu, notentexte=noten_texte, mit_bild=True)


FAELLE = {f.__name__: f for f in (ende_hergezogen, ende_weggezogen, bericht_bildunterschrift, marken_nach_streichung)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--fall", nargs="*", default=sorted(FAELLE))
    args = parser.parse_args()
    for name in args.fall:
        if name not in FAELLE:
            print("unknown case %s" % name, file=sys.stderr)
            return 1
        FAELLE[name](os.path.join(args.out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
