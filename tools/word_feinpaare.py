#!/usr/bin/python3
"""Small Word pairs for places where a redline must be exact to the character:

    word_feinpaare.py OUT [--fall NAME ...]

For every case, OUT/NAME/a.docx is the original and OUT/NAME/b.docx the revised version, both
written here from scratch as a writer of Word files would leave them. OUT/faelle.json lists the
cases: {"name", "entries": {kind: number}} with the entries the change list is expected to show.

Cases:
  format_blanks   a phrase made bold behind a run of five blanks
  blank_runs      a changed form line whose leading blanks and inner runs of blanks must stay
  merge_blank_run two paragraphs merged, the blank between them typed as a run of its own
  note_separators a word changed in a footnote and in an endnote; both parts have separator and
                  continuation-separator notes
  blank_only      blanks that differ in unchanged text: a paragraph whose wording stayed (a run of
                  two blanks, a no-break space, a blank at its end), and a changed form line whose
                  leading blanks and inner run of blanks differ too
  no_r_prefix     a changed paragraph; the root of word/document.xml declares no r: prefix
  doctype         a changed paragraph; word/document.xml and word/styles.xml of both versions
                  start with a DOCTYPE declaring entities (one of them used in the text of an unchanged paragraph);
                  a_lesbar.docx and b_lesbar.docx are the same without DOCTYPE and reference
Exit code 0 when every case was made.
"""
import argparse
import json
import os
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
SECT = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1417" w:bottom="1134" '
        'w:left="1417" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="708"/></w:sectPr>')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT = "application/vnd.openxmlformats-officedocument.wordprocessingml."


def run(text, rpr=""):
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (("<w:rPr>%s</w:rPr>" % rpr) if rpr else "", text)


def para(*runs):
    return "<w:p>%s</w:p>" % "".join(runs)


def document(body, r_prefix=True, vorspann=DECL):
    ns = 'xmlns:w="%s"' % W + (' xmlns:r="%s"' % R if r_prefix else "")
    return vorspann + "<w:document %s><w:body>%s%s</w:body></w:document>" % (ns, body, SECT)


def notes(art, texts):
    """A footnotes or endnotes part: separator, continuation separator, then one note per text."""
    sep = ('<w:{a} w:type="separator" w:id="-1"><w:p><w:pPr><w:spacing w:after="0" w:line="240" '
           'w:lineRule="auto"/></w:pPr><w:r><w:separator/></w:r></w:p></w:{a}>'
           '<w:{a} w:type="continuationSeparator" w:id="0"><w:p><w:pPr><w:spacing w:after="0" w:line="240" '
           'w:lineRule="auto"/></w:pPr><w:r><w:continuationSeparator/></w:r></w:p></w:{a}>').format(a=art)
    real = "".join(
        '<w:{a} w:id="{n}"><w:p><w:pPr><w:pStyle w:val="{s}Text"/></w:pPr><w:r><w:rPr><w:rStyle '
        'w:val="{s}Reference"/></w:rPr><w:{a}Ref/></w:r>{r}</w:p></w:{a}>'.format(
            a=art, n=i + 1, s="Footnote" if art == "footnote" else "Endnote", r=run(" " + t))
        for i, t in enumerate(texts))
    return DECL + '<w:%ss xmlns:w="%s" xmlns:r="%s">%s%s</w:%ss>' % (art, W, R, sep, real, art)


STYLES = (DECL + '<w:styles xmlns:w="%s"><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr>'
          '</w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
          '<w:name w:val="Normal"/></w:style>'
          '<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/></w:style>'
          '<w:style w:type="paragraph" w:styleId="EndnoteText"><w:name w:val="endnote text"/></w:style>'
          '<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/>'
          '<w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>'
          '<w:style w:type="character" w:styleId="EndnoteReference"><w:name w:val="endnote reference"/>'
          '<w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style></w:styles>') % W


def paket(pfad, document_xml, footnotes=None, endnotes=None, styles=STYLES):
    overrides = [("/word/document.xml", CT + "document.main+xml"), ("/word/styles.xml", CT + "styles+xml")]
    rels = [("styles", "styles.xml")]
    teile = [("word/document.xml", document_xml), ("word/styles.xml", styles)]
    for art, inhalt in (("footnotes", footnotes), ("endnotes", endnotes)):
        if inhalt is None:
            continue
        overrides.append(("/word/%s.xml" % art, CT + art + "+xml"))
        rels.append((art, art + ".xml"))
        teile.append(("word/%s.xml" % art, inhalt))
    types = (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>' +
             "".join('<Override PartName="%s" ContentType="%s"/>' % o for o in overrides) + "</Types>")
    haupt = (DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="%sofficeDocument" Target="word/document.xml"/></Relationships>' % REL)
    doc_rels = (DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
                "".join('<Relationship Id="rId%d" Type="%s%s" Target="%s"/>' % (i + 1, REL, t, z)
                        for i, (t, z) in enumerate(rels)) + "</Relationships>")
    os.makedirs(os.path.dirname(pfad), exist_ok=True)
    with zipfile.ZipFile(pfad, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", haupt)
        for name, inhalt in teile[:1]:
            z.writestr(name, inhalt)
        z.writestr("word/_rels/document.xml.rels", doc_rels)
        for name, inhalt in teile[1:]:
            z.writestr(name, inhalt)


RAHMEN = para(run("This agreement is made between the parties named below.")) + \
    para(run("It enters into force on the day of its signature."))


def format_blanks(ordner):
    satz = "The seller     shall deliver "
    a = RAHMEN + para(run(satz + "the goods to the buyer."))
    b = RAHMEN + para(run(satz), run("the goods", "<w:b/>"), run(" to the buyer."))
    paket(os.path.join(ordner, "a.docx"), document(a))
    paket(os.path.join(ordner, "b.docx"), document(b))
    return {"format": 1}


def blank_runs(ordner):
    a = RAHMEN + para(run("    Name:    Uma entrada"))
    b = RAHMEN + para(run("    Name:    Uma saida"))
    paket(os.path.join(ordner, "a.docx"), document(a))
    paket(os.path.join(ordner, "b.docx"), document(b))
    return {"repl": 1}


def blank_only(ordner):
    a = RAHMEN + para(run("The seller  shall deliver the goods under Section\u00a05. ")) + \
        para(run("    Name:  Uma entrada"))
    b = RAHMEN + para(run("The seller shall deliver the goods under Section 5.")) + \
        para(run("  Name:    Uma saida"))
    paket(os.path.join(ordner, "a.docx"), document(a))
    paket(os.path.join(ordner, "b.docx"), document(b))
    return {"repl": 1}


def merge_blank_run(ordner):
    a = RAHMEN + para(run("Delivery.")) + para(run("The seller shall deliver the goods within ten days."))
    b = RAHMEN + para(run("Delivery."), run(" "), run("The seller shall deliver the goods within ten days."))
    paket(os.path.join(ordner, "a.docx"), document(a))
    paket(os.path.join(ordner, "b.docx"), document(b))
    return {}


def note_separators(ordner):
    def body():
        return (para(run("The price is due on delivery."),
                     '<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/></w:r>') +
                para(run("Interest accrues at the statutory rate."),
                     '<w:r><w:rPr><w:rStyle w:val="EndnoteReference"/></w:rPr><w:endnoteReference w:id="1"/></w:r>'))
    paket(os.path.join(ordner, "a.docx"), document(body()),
          notes("footnote", ["See the schedule for the price."]), notes("endnote", ["The rate is fixed each year."]))
    paket(os.path.join(ordner, "b.docx"), document(body()),
          notes("footnote", ["See the annex for the price."]), notes("endnote", ["The rate is fixed each month."]))
    return {"repl": 2}


def no_r_prefix(ordner):
    a = RAHMEN + para(run("The buyer shall pay the price within thirty days."))
    b = RAHMEN + para(run("The buyer shall pay the price within sixty days."))
    paket(os.path.join(ordner, "a.docx"), document(a, r_prefix=False))
    paket(os.path.join(ordner, "b.docx"), document(b, r_prefix=False))
    return {"repl": 1}


def doctype(ordner):
    vorspann = DECL + ('<!DOCTYPE w:document [\n<!ENTITY firm "Acme Trading Ltd">\n'
                       '<!ENTITY ext SYSTEM "file:///etc/hostname">\n]>\n')
    a = para(run("This agreement is made with &firm; as the seller.")) + \
        para(run("The buyer shall pay the price within thirty days."))
    b = para(run("This agreement is made with &firm; as the seller.")) + \
        para(run("The buyer shall pay the price within sixty days."))
    # The styles part, which the build carries as it is, declares one too.
    styles = STYLES.replace(DECL, DECL + '<!DOCTYPE w:styles [\n<!ENTITY firm "Acme Trading Ltd">\n]>\n', 1)
    paket(os.path.join(ordner, "a.docx"), document(a, vorspann=vorspann), styles=styles)
    paket(os.path.join(ordner, "b.docx"), document(b, vorspann=vorspann), styles=styles)
    # What a reader that takes no DTD can read of them: the same parts without the declaration,
    # the reference left out (LibreOffice refuses to open the inputs themselves).
    for name, body in (("a", a), ("b", b)):
        paket(os.path.join(ordner, name + "_lesbar.docx"), document(body.replace("&firm;", "")))
    return {"repl": 1}


FAELLE = {f.__name__: f for f in (format_blanks, blank_runs, blank_only, merge_blank_run, note_separators, no_r_prefix, doctype)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--fall", nargs="*", default=list(FAELLE))
    args = parser.parse_args()
    liste = []
    for name in args.fall:
        if name not in FAELLE:
            print("unknown case: " + name, file=sys.stderr)
            return 1
        liste.append({"name": name, "entries": FAELLE[name](os.path.join(args.out, name))})
    with open(os.path.join(args.out, "faelle.json"), "w", encoding="utf-8") as f:
        json.dump(liste, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
