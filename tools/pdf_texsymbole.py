#!/usr/bin/python3
"""A small pair of PDFs set like TeX sets its symbols, for the glyph-to-character reading:

    pdf_texsymbole.py OUT

Writes OUT/a.pdf and OUT/b.pdf. Their text is set in Helvetica; the symbols between come from a
Type 1 font of our own, embedded without ToUnicode, as pdfTeX embeds its math fonts:
- once with only the font program's own encoding (pdfTeX's usual case, "Builtin"),
- once with an /Encoding dictionary whose /Differences name the glyphs (as pdfTeX writes
  subsets of the same fonts elsewhere, "Custom").
The glyph names are TeX's: some are in the standard glyph list (bullet, arrowright, lessequal,
element, minus), some only in TeX's own list (circlecopyrt, prime, negationslash, owner,
angbracketleft, angbracketright), and one ("zzspecial") in none. TeX's copyright sign is the
large circle with a "c" of the text face set inside it.

Each page line of a.pdf (b.pdf replaces "seven" by "eight" in line 2):
  1  "Copyright" (circlecopyrt + "c" inside it) "2009 ACM"        [built-in encoding]
  2  "f" prime "(x) = seven" negationslash "=" ...                  [built-in encoding]
  3  bullet "item" arrowright "next" lessequal element minus        [differences]
  4  owner angbracketleft "a" angbracketright zzspecial "end"        [differences]
and six lines of plain text below. The glyph of every symbol is a plain box; the fonts render.
"""
import os
import sys

# -- Type 1 font program -------------------------------------------------------------------

SYMBOLE = {  # code: glyph name, as in a TeX symbol font's own encoding
    0x0D: "circlecopyrt", 0x30: "prime", 0x36: "negationslash", 0x0F: "bullet", 0x21: "arrowright",
    0x14: "lessequal", 0x32: "element", 0x00: "minus", 0x33: "owner", 0x68: "angbracketleft",
    0x69: "angbracketright", 0x7F: "zzspecial",
}
BREITE = 600  # every glyph's advance, per 1000 of the size; the circle 1000, the slash 0 (as TeX's)
BREITE_KREIS = 1000


def breite(name):
    return BREITE_KREIS if name == "circlecopyrt" else 0 if name == "negationslash" else BREITE


def zahl(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 0xFF])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 0xFF])
    return bytes([255]) + (v & 0xFFFFFFFF).to_bytes(4, "big")


def befehl(*teile):
    aus = b""
    for t in teile:
        aus += zahl(t) if isinstance(t, int) else t
    return aus


HSBW, RMOVETO, RLINETO, CLOSEPATH, ENDCHAR, RETURN = b"\x0d", b"\x15", b"\x05", b"\x09", b"\x0e", b"\x0b"


def kasten(vorschub):
    """A glyph of a box 50 units in from both sides (of 600 where it advances by nothing), from the
    baseline to 500."""
    innen = (vorschub or 600) - 100
    return befehl(0, vorschub, HSBW, 50, 0, RMOVETO, innen, 0, RLINETO, 0, 500, RLINETO, -innen, 0, RLINETO,
                  CLOSEPATH, ENDCHAR)


def verschluesseln(daten, r, vorsatz=4):
    aus = bytearray()
    for b in bytes(vorsatz) + daten:
        c = b ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        aus.append(c)
    return bytes(aus)


def type1_schrift(name):
    """(cleartext, encrypted part, trailer) of a Type 1 font whose own encoding names SYMBOLE."""
    klar = (
        "%!PS-AdobeFont-1.0: " + name + " 001.000\n"
        "11 dict begin\n"
        "/FontInfo 1 dict dup begin /FullName (" + name + ") readonly def end readonly def\n"
        "/FontName /" + name + " def\n/PaintType 0 def\n/FontType 1 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 -250 1000 750} readonly def\n"
        "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        + "".join("dup %d /%s put\n" % (c, n) for c, n in sorted(SYMBOLE.items()))
        + "readonly def\ncurrentdict end\ncurrentfile eexec\n").encode("latin-1")
    glyphen = {".notdef": befehl(0, 0, HSBW, ENDCHAR)}
    for n in SYMBOLE.values():
        glyphen[n] = kasten(breite(n))
    privat = (b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
              b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
              b"/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n")
    ret = verschluesseln(RETURN, 4330)
    privat += b"/Subrs 1 array\ndup 0 %d RD " % len(ret) + ret + b" NP\nND\n"
    privat += b"2 index /CharStrings %d dict dup begin\n" % len(glyphen)
    for n, cs in glyphen.items():
        e = verschluesseln(cs, 4330)
        privat += b"/%s %d RD " % (n.encode(), len(e)) + e + b" ND\n"
    privat += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    schluss = (("0" * 64 + "\n") * 8 + "cleartomark\n").encode()
    return klar, verschluesseln(privat, 55665), schluss


# -- PDF ----------------------------------------------------------------------------------

def pdf_schreiben(pfad, inhalt):
    objekte = []

    def obj(text):
        objekte.append(text if isinstance(text, bytes) else text.encode("latin-1"))
        return len(objekte)

    def strom(woerterbuch, daten):
        return obj(b"<< " + woerterbuch.encode() + b" /Length %d >>\nstream\n" % len(daten) + daten + b"\nendstream")

    klar, geheim, schluss = type1_schrift("TQSYMB+TexSymbole")
    datei = strom("/Length1 %d /Length2 %d /Length3 %d" % (len(klar), len(geheim), len(schluss)), klar + geheim + schluss)
    beschreibung = obj("<< /Type /FontDescriptor /FontName /TQSYMB+TexSymbole /Flags 4 /FontBBox [0 -250 1000 750] "
                       "/ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 700 /StemV 80 /FontFile %d 0 R >>" % datei)
    breiten = " ".join(str(breite(SYMBOLE[c]) if c in SYMBOLE else 0) for c in range(0, 128))
    eigen = obj("<< /Type /Font /Subtype /Type1 /BaseFont /TQSYMB+TexSymbole /FirstChar 0 /LastChar 127 "
                "/Widths [%s] /FontDescriptor %d 0 R >>" % (breiten, beschreibung))
    unterschiede = " ".join("%d /%s" % (c, n) for c, n in sorted(SYMBOLE.items()))
    differenzen = obj("<< /Type /Font /Subtype /Type1 /BaseFont /TQSYMB+TexSymbole /FirstChar 0 /LastChar 127 "
                      "/Widths [%s] /FontDescriptor %d 0 R /Encoding << /Type /Encoding /Differences [0 /.notdef %s] >> >>"
                      % (breiten, beschreibung, unterschiede))
    helvetica = obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    inhalt_nr = strom("", inhalt.encode("latin-1"))
    seiten_nr = len(objekte) + 2
    seite = obj("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources << /Font << "
                "/H %d 0 R /S %d 0 R /D %d 0 R >> >> >>" % (seiten_nr, inhalt_nr, helvetica, eigen, differenzen))
    obj("<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % seite)
    katalog = obj("<< /Type /Catalog /Pages %d 0 R >>" % seiten_nr)

    aus = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    lagen = []
    for i, o in enumerate(objekte, 1):
        lagen.append(len(aus))
        aus += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(aus)
    aus += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objekte) + 1)
    for l in lagen:
        aus += b"%010d 00000 n \n" % l
    aus += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objekte) + 1, katalog, xref)
    with open(pfad, "wb") as f:
        f.write(aus)


def zeichen(codes):
    return "".join("\\%03o" % c for c in codes)


def seiteninhalt(zahlwort):
    c = {n: k for k, n in SYMBOLE.items()}
    z = []
    # Line 1: the copyright sign as TeX builds it: the circle (10 wide at 10 pt), the "c" set inside.
    z.append("BT /H 10 Tf 72 700 Td (Copyright) Tj ET")
    z.append("BT /S 10 Tf 121 700 Td (%s) Tj ET" % zeichen([c["circlecopyrt"]]))
    z.append("BT /H 10 Tf 123.5 700 Td (c) Tj ET")
    z.append("BT /H 10 Tf 135 700 Td (2009 ACM) Tj ET")
    # Line 2: f'(x) = seven, then "not equal" built from negationslash over "=".
    z.append("BT /H 10 Tf 72 680 Td (f) Tj /S 10 Tf (%s) Tj /H 10 Tf ((x) = %s) Tj ET" % (zeichen([c["prime"]]), zahlwort))
    z.append("BT /H 10 Tf 72 660 Td (a ) Tj /S 10 Tf (%s) Tj /H 10 Tf (= b holds) Tj ET" % zeichen([c["negationslash"]]))
    # Line 3: symbols of the standard glyph list, in the font whose encoding names them.
    z.append("BT /D 10 Tf 72 640 Td (%s) Tj /H 10 Tf ( item ) Tj /D 10 Tf (%s) Tj /H 10 Tf ( next ) Tj "
             "/D 10 Tf (%s) Tj ET" % (zeichen([c["bullet"]]), zeichen([c["arrowright"]]),
                                      zeichen([c["lessequal"], c["element"], c["minus"]])))
    # Line 4: TeX-only names, and one glyph whose name no list knows.
    z.append("BT /D 10 Tf 72 620 Td (%s) Tj /H 10 Tf (a) Tj /D 10 Tf (%s) Tj /H 10 Tf ( ) Tj /D 10 Tf (%s) Tj "
             "/H 10 Tf ( end) Tj ET" % (zeichen([c["owner"], c["angbracketleft"]]), zeichen([c["angbracketright"]]),
                                         zeichen([c["zzspecial"]])))
    # A body of plain text below, so that the page holds enough text for every redline.
    for i, satz in enumerate(FUELLTEXT):
        z.append("BT /H 10 Tf 72 %d Td (%s) Tj ET" % (590 - 14 * i, satz))
    return "\n".join(z) + "\n"


FUELLTEXT = [
    "The compiler records the types of the values a loop sees and specializes its trace.",
    "A guard checks at each entry that the types still hold; when one fails, the trace exits.",
    "Nested loops are traced one inside the other, so that the inner trace is called as a unit.",
    "The interpreter keeps running the rest of the program until a loop becomes hot again.",
    "Every trace is compiled once and reused for as long as its guards keep holding.",
    "The measurements show the traced code running several times faster than the interpreter.",
]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    pdf_schreiben(os.path.join(sys.argv[1], "a.pdf"), seiteninhalt("seven"))
    pdf_schreiben(os.path.join(sys.argv[1], "b.pdf"), seiteninhalt("eight"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
