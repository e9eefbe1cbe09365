"""Flat OpenDocument texts for tools/pdf_layoutsatz.py: contracts and a newsletter of invented
wording set in columned sections under a title across the page, with column breaks, a running
head that names the current part (a chapter field), ruled tables and indented address lines.

A document is a list of parts: ("titel", text), ("h", text) a heading of outline level 1,
("p", text) a justified paragraph, ("links", text) a paragraph set flush left, ("adresse", text)
a line indented 2 cm, ("spalten", n, [parts]) a section of n columns, ("umbruch",) a column break
before the next paragraph, ("tabelle", [widths in cm], [[cell texts]]) a ruled table whose first
row is bold (a fourth item "offen": no rule and cell padding of 0.02 cm; "zeilen": the same padding,
ruled around the table and between its rows only; "linien": LibreOffice's default padding of 0.1 cm,
a rule above and below each row and none else; "rahmen": the same padding, ruled around the table and
between its rows only). kopf: the running head before the chapter field (None: no head).
"""
import random
from xml.sax.saxutils import escape

KOPF = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="0.18cm" fo:hyphenation-ladder-count="no-limit"/>
  <style:text-properties fo:font-family="'Liberation Serif'" fo:font-size="%(groesse)spt" fo:language="en" fo:country="GB"
   fo:hyphenate="false"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Titel" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.4cm"/>
  <style:text-properties fo:font-size="17pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:default-outline-level="1">
  <style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.15cm" fo:keep-with-next="always"/>
  <style:text-properties fo:font-size="12pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Kopf" style:family="paragraph">
  <style:paragraph-properties fo:text-align="end"/>
  <style:text-properties fo:font-size="9pt" fo:font-style="italic"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="PBlock" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="justify"/>
 </style:style>
 <style:style style:name="PLinks" style:family="paragraph" style:parent-style-name="Standard"/>
 <style:style style:name="PAdresse" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:margin-left="2cm" fo:margin-bottom="0cm"/>
 </style:style>
 <style:style style:name="PBlockUmbruch" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:text-align="justify" fo:break-before="column"/>
 </style:style>
 <style:style style:name="HUmbruch" style:family="paragraph" style:parent-style-name="Heading_20_1">
  <style:paragraph-properties fo:break-before="column"/>
 </style:style>
 <style:style style:name="Fett" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 %(zellstile)s
 %(auto)s
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm"
   fo:margin-bottom="2cm" fo:margin-left="2.5cm" fo:margin-right="2.5cm"/>
  <style:header-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-bottom="0.5cm"/></style:header-style>
  <style:footer-style><style:header-footer-properties fo:min-height="0.6cm" fo:margin-top="0.5cm"/></style:footer-style>
 </style:page-layout>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1">%(kopf)s</style:master-page>
</office:master-styles>
<office:body><office:text>
"""


def zellstil(name, abstand, ruler):
    """A table-cell style: padding in cm, ruler the sides ("oben", "unten", "links", "rechts") ruled."""
    seiten = (("top", "oben"), ("bottom", "unten"), ("left", "links"), ("right", "rechts"))
    rahmen = " ".join('fo:border-%s="%s"' % (s, "0.5pt solid #000000" if d in ruler else "none") for s, d in seiten)
    return ('<style:style style:name="%s" style:family="table-cell">\n  <style:table-cell-properties fo:padding="%scm" %s/>\n'
            ' </style:style>' % (name, abstand, rahmen))


ZEILEN = ("oben", "unten")
ZELLSTILE = "\n ".join([
    zellstil("Zelle", "0.08", ZEILEN + ("links", "rechts")), zellstil("EngOffen", "0.02", ()),
    zellstil("EngL", "0.02", ZEILEN + ("links",)), zellstil("EngM", "0.02", ZEILEN), zellstil("EngR", "0.02", ZEILEN + ("rechts",)),
    zellstil("LinieM", "0.1", ZEILEN), zellstil("RahmenL", "0.1", ZEILEN + ("links",)), zellstil("RahmenR", "0.1", ZEILEN + ("rechts",))])


def fodt(teile, kopf=None, groesse=11, fuss=None):
    auto = []
    koerper = []
    zaehler = [0]

    def neu(name):
        zaehler[0] += 1
        return "%s%d" % (name, zaehler[0])

    def schreiben(liste):
        umbruch = False
        for t in liste:
            art = t[0]
            if art == "umbruch":
                umbruch = True
                continue
            if art == "titel":
                koerper.append('<text:p text:style-name="Titel">%s</text:p>' % escape(t[1]))
            elif art == "h":
                koerper.append('<text:h text:style-name="%s" text:outline-level="1">%s</text:h>'
                               % ("HUmbruch" if umbruch else "Heading_20_1", escape(t[1])))
            elif art in ("p", "links", "adresse"):
                stil = {"p": "PBlockUmbruch" if umbruch else "PBlock", "links": "PLinks", "adresse": "PAdresse"}[art]
                koerper.append('<text:p text:style-name="%s">%s</text:p>' % (stil, escape(t[1])))
            elif art == "spalten":
                name = neu("S")
                auto.append('<style:style style:name="%s" style:family="section"><style:section-properties>'
                            '<style:columns fo:column-count="%d" fo:column-gap="0.8cm"/></style:section-properties>'
                            '</style:style>' % (name, t[1]))
                koerper.append('<text:section text:style-name="%s" text:name="%s">' % (name, name))
                schreiben(t[2])
                koerper.append("</text:section>")
            elif art == "tabelle":
                name = neu("T")
                breiten = t[1]
                auto.append('<style:style style:name="%s" style:family="table"><style:table-properties '
                            'style:width="%.2fcm" table:align="left"/></style:style>' % (name, sum(breiten)))
                koerper.append('<table:table table:name="%s" table:style-name="%s">' % (name, name))
                for i, b in enumerate(breiten):
                    auto.append('<style:style style:name="%s.%d" style:family="table-column"><style:table-column-properties '
                                'style:column-width="%.2fcm"/></style:style>' % (name, i, b))
                    koerper.append('<table:table-column table:style-name="%s.%d"/>' % (name, i))
                rahmen = t[3] if len(t) > 3 else "ganz"
                for k, zeile in enumerate(t[2]):
                    koerper.append("<table:table-row>")
                    for i, zelle in enumerate(zeile):
                        inhalt = escape(zelle)
                        if k == 0:
                            inhalt = '<text:span text:style-name="Fett">%s</text:span>' % inhalt
                        stil = {"ganz": "Zelle", "offen": "EngOffen", "linien": "LinieM"}.get(rahmen) or (
                            ("RahmenL", "RahmenR", "LinieM") if rahmen == "rahmen" else ("EngL", "EngR", "EngM"))[
                            0 if i == 0 else 1 if i == len(zeile) - 1 else 2]
                        koerper.append('<table:table-cell table:style-name="%s" office:value-type="string">'
                                       '<text:p text:style-name="PLinks">%s</text:p></table:table-cell>' % (stil, inhalt))
                    koerper.append("</table:table-row>")
                koerper.append("</table:table>")
            else:
                raise ValueError(art)
            umbruch = False

    schreiben(teile)
    kopfxml = ""
    for wort, zeile in (("header", kopf), ("footer", fuss)):
        if zeile is not None:
            kopfxml += ('<style:%s><text:p text:style-name="Kopf">%s<text:chapter text:display="name" '
                        'text:outline-level="1"/></text:p></style:%s>' % (wort, escape(zeile), wort))
    return (KOPF % {"groesse": groesse, "auto": "\n ".join(auto), "kopf": kopfxml, "zellstile": ZELLSTILE} + "\n".join(koerper) +
            "\n</office:text></office:body>\n</office:document>\n")


# ---------------------------------------------------------------------------------------------
# Invented wording: clauses of a services contract and stories of a town newsletter.

THEMEN = ["Services", "Fees", "Invoices", "Confidentiality", "Personnel", "Subcontractors", "Audit",
          "Warranties", "Liability", "Insurance", "Termination", "Notices", "Assignment", "Records",
          "Disputes", "Governing Law", "Entire Agreement", "Force Majeure"]

SAETZE = [
    "The {t} obligations of the Supplier begin on the Effective Date and continue for as long as any order is open.",
    "Each party shall keep written evidence of every step it takes under this clause on {t}.",
    "Where the Customer asks for a change concerning {t}, the Supplier answers within ten working days.",
    "No failure to insist on strict performance of the {t} terms waives any right of either party.",
    "The Supplier bears its own costs of {t} unless the Customer agreed otherwise in writing.",
    "Any notice about {t} is given by letter to the address named in the schedule of contacts.",
]


def klausel(n, thema):
    """The text of clause n: three or four sentences about its topic, varied by n."""
    satz = [s.format(t=thema.lower()) for s in SAETZE]
    wahl = [satz[(n + k) % len(satz)] for k in range(3 + n % 2)]
    return " ".join(wahl)


def vertrag(anzahl):
    return [(str(i + 1) + ". " + THEMEN[i], klausel(i, THEMEN[i])) for i in range(anzahl)]


def ersetzen(text, alt, neu):
    if text.count(alt) != 1:
        raise RuntimeError("seeded edit %r found %d times" % (alt, text.count(alt)))
    return text.replace(alt, neu)


def bearbeiten(klauseln, edits):
    """The clauses (heading, text) with every edit's stelle replaced by its ersatz in the clause
    it names (edits with "einfuegen_nach" insert a clause after the one named instead)."""
    aus = [list(k) for k in klauseln]
    for e in edits:
        if "einfuegen_nach" in e:
            continue
        k = e["klausel"]
        aus[k][1] = ersetzen(aus[k][1], e["stelle"], e["ersatz"])
    for e in edits:
        if "einfuegen_nach" in e:
            aus.insert(e["einfuegen_nach"] + 1, [e["kopf"], e["neu"]])
    return [tuple(k) for k in aus]


def spaltenvertrag(klauseln, titel):
    innen = []
    for kopf, text in klauseln:
        innen += [("h", kopf), ("p", text)]
    return [("titel", titel), ("links", "made between Northwind Supplies Ltd and the Customer named below"),
            ("spalten", 2, innen)]


def zweispaltig(groesse=11):
    """Twelve clauses in two columns under a title across the page, three words changed."""
    alt = vertrag(12)
    edits = [
        {"art": "ersetzt", "alt": "ten", "neu": "fifteen", "klausel": 2,
         "stelle": "answers within ten working days", "ersatz": "answers within fifteen working days"},
        {"art": "ersetzt", "alt": "letter", "neu": "courier", "klausel": 9,
         "stelle": "is given by letter to", "ersatz": "is given by courier to"},
        {"art": "ersetzt", "alt": "written", "neu": "dated", "klausel": 11,
         "stelle": "Each party shall keep written evidence", "ersatz": "Each party shall keep dated evidence"},
    ]
    return (fodt(spaltenvertrag(alt, "Framework Services Agreement"), groesse=groesse),
            fodt(spaltenvertrag(bearbeiten(alt, edits), "Framework Services Agreement"), groesse=groesse), edits)


def einschub(groesse=11):
    """Seventeen clauses in two columns; the right column gains a clause (its heading and its
    text), six wordings change."""
    alt = vertrag(17)
    edits = [
        {"art": "ersetzt", "alt": "Effective Date", "neu": "Signature Date", "klausel": 0,
         "stelle": "begin on the Effective Date", "ersatz": "begin on the Signature Date"},
        {"art": "ersetzt", "alt": "in writing", "neu": "in signed form", "klausel": 4,
         "stelle": "the Customer agreed otherwise in writing", "ersatz": "the Customer agreed otherwise in signed form"},
        {"art": "ersetzt", "alt": "schedule of contacts", "neu": "list of contacts", "klausel": 5,
         "stelle": "named in the schedule of contacts", "ersatz": "named in the list of contacts"},
        {"art": "ersetzt", "alt": "strict", "neu": "exact", "klausel": 9,
         "stelle": "insist on strict performance of the insurance", "ersatz": "insist on exact performance of the insurance"},
        {"art": "eingefuegt", "alt": "", "neu": "Either party may ask for a meeting of senior managers before any claim",
         "einfuegen_nach": 11, "kopf": "12a. Escalation",
         "neu_text": None},
        {"art": "ersetzt", "alt": "ten", "neu": "twenty", "klausel": 14,
         "stelle": "answers within ten working days", "ersatz": "answers within twenty working days"},
        {"art": "geloescht", "alt": "own", "neu": "", "klausel": 16,
         "stelle": "bears its own costs", "ersatz": "bears its costs"},
    ]
    edits[4]["neu"] = ("Either party may ask for a meeting of senior managers before any claim is brought, "
                       "and the meeting takes place within fourteen days of the request.")
    return (fodt(spaltenvertrag(alt, "Master Supply Agreement"), groesse=groesse),
            fodt(spaltenvertrag(bearbeiten(alt, edits), "Master Supply Agreement"), groesse=groesse),
            [e for e in edits if "einfuegen_nach" not in e] +
            [{"art": "eingefuegt", "alt": "", "neu": "12a. Escalation"},
             {"art": "eingefuegt", "alt": "", "neu": "meeting of senior managers"}])


GESCHICHTEN = [
    ("Council approves ring road", "The city council voted on Tuesday to build the northern ring road in two stages. "
     "Work on the first stage starts next spring and should end before the autumn fair. "
     "Residents of the harbour quarter asked for a noise barrier, which the council promised to study. "
     "The cost of the first stage is put at four million euros, shared with the county."),
    ("School garden reopens", "The garden behind the old school opens again after two years of repairs. "
     "Pupils planted beans, potatoes and a row of apple trees donated by the bakery on Mill Lane. "
     "Volunteers water the beds during the summer holidays and sell the harvest at the Saturday market. "
     "Visitors are welcome on Wednesday afternoons."),
    ("Library extends hours", "From next month the town library stays open until eight in the evening. "
     "The reading room gains twelve new desks and a quiet corner for students preparing exams. "
     "Children's afternoons with stories and crafts move to Thursdays. "
     "Members can now borrow up to fifteen books at a time."),
    ("Harbour festival programme", "The harbour festival returns in August with boat races, music on the quay and "
     "a fish market that runs from dawn. The rowing clubs of three towns enter crews for the cup. "
     "A fireworks display over the water closes the last evening at ten o'clock."),
    ("New bus timetable", "Buses on the line to the station run every fifteen minutes on weekdays from the first of June. "
     "Late services on Friday and Saturday nights return after a trial last year drew many riders. "
     "Tickets bought in the new phone app are valid for ninety minutes."),
    ("Volunteers clean the river", "More than eighty volunteers cleared the river banks below the old bridge "
     "on Sunday. They collected bicycles, tyres and two shopping trolleys along with plastic waste. "
     "The angling club provided gloves and bags and served soup at noon."),
]


def newsletter(geschichten):
    innen = []
    for i, (kopf, text) in enumerate(geschichten):
        if i in (2, 4):
            innen.append(("umbruch",))
        innen += [("h", kopf), ("p", text)]
    return [("titel", "Harbourtown Weekly"), ("links", "News from the town hall, the schools and the clubs"),
            ("spalten", 3, innen)]


def dreispaltig(groesse=11):
    """Six stories in three columns (column breaks after every second story), seven edits."""
    alt = [list(g) for g in GESCHICHTEN]
    edits = [
        {"art": "ersetzt", "alt": "Tuesday", "neu": "Monday", "g": 0, "stelle": "voted on Tuesday", "ersatz": "voted on Monday"},
        {"art": "ersetzt", "alt": "four million", "neu": "five million", "g": 0,
         "stelle": "at four million euros", "ersatz": "at five million euros"},
        {"art": "ersetzt", "alt": "bakery", "neu": "butcher", "g": 1, "stelle": "donated by the bakery", "ersatz": "donated by the butcher"},
        {"art": "ersetzt", "alt": "twelve", "neu": "twenty", "g": 2, "stelle": "gains twelve new desks", "ersatz": "gains twenty new desks"},
        {"art": "geloescht", "alt": "from dawn", "neu": "", "g": 3, "stelle": "a fish market that runs from dawn.",
         "ersatz": "a fish market."},
        {"art": "ersetzt", "alt": "ninety", "neu": "sixty", "g": 4, "stelle": "valid for ninety minutes", "ersatz": "valid for sixty minutes"},
        {"art": "eingefuegt", "alt": "", "neu": "local", "g": 5, "stelle": "The angling club provided",
         "ersatz": "The local angling club provided"},
    ]
    neu = [list(g) for g in alt]
    for e in edits:
        neu[e["g"]][1] = ersetzen(neu[e["g"]][1], e["stelle"], e["ersatz"])
    return fodt(newsletter(alt), groesse=groesse), fodt(newsletter(neu), groesse=groesse), edits


TEILE = [("Part I Scope and Services", 0, 2), ("Part II Payment and Risk", 2, 7), ("Part III Term and Exit", 7, 13)]


def kopfvertrag(absaetze):
    teile = [("titel", "Master Services Agreement")]
    for kopf, a, e in TEILE:
        teile.append(("h", kopf))
        for k in range(a, e):
            teile.append(("p", absaetze[k]))
    return teile


def kopfzeile(art="kopf", groesse=11):
    """Three pages whose running head (art "kopf"; "fuss": running foot) names the part current at
    the top of the page (a chapter field: a different part on each page), long paragraphs running
    across the page breaks, four edits."""
    absaetze = []
    for k in range(13):
        thema = THEMEN[k]
        absaetze.append(" ".join([klausel(k, thema), klausel(k + 1, THEMEN[(k + 5) % len(THEMEN)]),
                                  klausel(k + 2, THEMEN[(k + 9) % len(THEMEN)])]))
    edits = [
        {"art": "ersetzt", "alt": "ten", "neu": "thirty", "a": 1, "stelle": "concerning fees, the Supplier answers within ten",
         "ersatz": "concerning fees, the Supplier answers within thirty"},
        {"art": "ersetzt", "alt": "letter", "neu": "email", "a": 7, "stelle": "is given by letter to the address",
         "ersatz": "is given by email to the address"},
        {"art": "geloescht", "alt": "written", "neu": "", "a": 10,
         "stelle": "keep written evidence of every step it takes under this clause on governing law",
         "ersatz": "keep evidence of every step it takes under this clause on governing law"},
        {"art": "ersetzt", "alt": "Effective Date", "neu": "Start Date", "a": 12,
         "stelle": "The assignment obligations of the Supplier begin on the Effective Date",
         "ersatz": "The assignment obligations of the Supplier begin on the Start Date"},
    ]
    neu = list(absaetze)
    for e in edits:
        neu[e["a"]] = ersetzen(neu[e["a"]], e["stelle"], e["ersatz"])
    zeile = {art: LAUFKOEPFE[art], "groesse": groesse}
    return fodt(kopfvertrag(absaetze), **zeile), fodt(kopfvertrag(neu), **zeile), edits


ADRESSEN = ["Harbour Logistics GmbH", "Dock Street 12", "24106 Kiel", "Germany"]


def anschrift(groesse=11):
    """A letter whose addresses are indented lines under running text, and a small ruled table
    with a wrapped cell that breaks "on-duty" at its hyphen; two edits."""
    def fassung(strasse, satz):
        return [("titel", "Notice of Assignment"),
                ("p", "The Supplier gives notice that the contract named below passes to the following company, "
                      "which takes over every right and duty from the first day of next month:"),
                ("adresse", ADRESSEN[0]), ("adresse", strasse), ("adresse", ADRESSEN[2]), ("adresse", ADRESSEN[3]),
                ("p", satz),
                ("tabelle", [3.5, 8.0, 3.0], [["Role", "Duties", "Hours"],
                                              ["Harbour master", "Plans the berths and the moorings, keeps the on-duty roster of the pilots "
                                               "and reports delays to the port office", "40"],
                                              ["Crane driver", "Loads and unloads the ships at the eastern quay", "38"]])]
    alt = fassung("Dock Street 12", "Payments made to the Supplier after that day are passed on within five days.")
    neu = fassung("Dock Street 14", "Payments made to the Supplier after that day are passed on within seven days.")
    edits = [{"art": "ersetzt", "alt": "12", "neu": "14"}, {"art": "ersetzt", "alt": "five", "neu": "seven"}]
    return fodt(alt, groesse=groesse), fodt(neu, groesse=groesse), edits


# Compounds whose first half has one to three letters: a narrow cell or column breaks them at
# their hyphen, which stays (hard hyphens, in documents whose typesetter divides no word).
KOMPOSITA = ["on-duty", "in-house", "e-mail", "re-entry", "co-owner", "by-law", "pre-tax", "non-binding", "off-site",
             "up-front"]
# Ordinary words with a soft hyphen where the typesetter may divide them; each stands whole
# elsewhere in the same document, which shows the division.
TEILBARE = ["indemni\u00adfication", "respon\u00adsibilities", "subcon\u00adtractor", "reorgan\u00adisation",
            "notwith\u00adstanding", "account\u00adability", "confiden\u00adtiality", "termin\u00adation"]


def schmal(teile, breite_cm):
    """The document on a narrow page whose text is breite_cm wide."""
    x = fodt(teile)
    return x.replace('fo:page-width="21cm"', 'fo:page-width="%.2fcm"' % (breite_cm + 5))


def trennung():
    """Compounds with short first halves broken at their hyphen in the cells of a ruled table and
    in the lines of a narrow text, the two versions wrapped differently (other cell widths, other
    text width); one edit."""
    def fassung(zelle, breite, wort):
        zeilen = [["Task", "Who", "Hours"]]
        for i, k in enumerate(KOMPOSITA):
            zeilen.append(["Item %d" % (i + 1), "the %s staff of the port" % k, str(30 + i)])
        text = " ".join("The %s list is kept by the clerk." % k for k in KOMPOSITA)
        return schmal([("titel", "Duties"), ("p", "Each %s named below keeps the list of the duties." % wort),
                       ("tabelle", [2.2, zelle, 1.5], zeilen), ("p", text)], breite)
    alt = fassung(1.4, 7.0, "team")
    neu = fassung(1.9, 8.5, "crew")
    return alt, neu, [{"art": "ersetzt", "alt": "team", "neu": "crew"}]


def silben():
    """Ordinary words divided by the typesetter at line ends of a narrow justified text, each also
    standing whole elsewhere; the two versions wrapped differently; one edit."""
    def fassung(breite, tage):
        ganz = " ".join(w.replace("\u00ad", "") for w in TEILBARE)
        saetze = ["The %s clause binds the parties for %s days." % (w, tage if i == 0 else "ninety") for i, w in enumerate(TEILBARE)]
        return schmal([("titel", "Schedule"), ("p", " ".join(saetze)), ("p", "Terms used: " + ganz + ".")], breite)
    alt = fassung(4.2, "thirty")
    neu = fassung(3.0, "sixty")
    return alt, neu, [{"art": "ersetzt", "alt": "thirty", "neu": "sixty"}]


def eng(groesse=11):
    """Two tables whose cells are padded far less than LibreOffice's default of 0.1 cm, so that the
    white space between two columns is barely wider than a blank where a cell's line fills it: one
    without any rule among running text, one ruled around and between its rows only (its columns
    parted by white space); cells that wrap; three edits; type of groesse points."""
    def fassung(stunden, wer, frist):
        kopf = ["Task", "Responsible party", "Description of the work", "Hours"]
        erste = [kopf,
                 ["Inspection", "Harbour master office", "Checks the moorings and the fenders of every berth on the "
                  "eastern quay before the ships arrive", stunden],
                 ["Maintenance", "Technical department", "Repairs the cranes, replaces worn cables and keeps the "
                  "logbook of every repair", "120"],
                 ["Cleaning", "External contractor", "Removes oil and waste from the water between the piers", "18"]]
        zweite = [kopf,
                  ["Security", wer, "Guards the gates at night and reports every incident to the port office", "64"],
                  ["Pilotage", "Licensed river pilots", "Bring every vessel longer than ninety metres through the "
                   "narrow channel", "210"],
                  ["Towage", "Tug operator", "Keeps two tugs ready at the outer basin during the tide", "96"]]
        return [("titel", "Schedule of Port Services"),
                ("p", "The parties agree on the following services, which are paid monthly within %s days of "
                      "the invoice." % frist),
                ("tabelle", [2.3, 3.2, 7.0, 1.2], erste, "offen"),
                ("p", "The services of the second year, with the hours each of them takes:"),
                ("tabelle", [2.3, 3.2, 7.0, 1.2], zweite, "zeilen"),
                ("p", "Any service not named above is ordered in writing.")]
    alt = fodt(fassung("40", "Night watch company", "thirty"), groesse=groesse)
    neu = fodt(fassung("44", "Port police unit", "fourteen"), groesse=groesse)
    return alt, neu, [{"art": "ersetzt", "alt": "40", "neu": "44"},
                      {"art": "ersetzt", "alt": "Night watch company", "neu": "Port police unit"},
                      {"art": "ersetzt", "alt": "thirty", "neu": "fourteen"}]


# Tables ruled only above and below their rows (with or without a frame around them), whose
# columns only white space parts: cells of short labels and numbers beside cells that wrap.
REIHEN_KURZ = [["Inspection", "Maintenance", "Cleaning", "Security", "Pilotage"],
               ["Harbour office", "Technical staff", "Contractor", "Night watch", "River pilots"],
               ["40", "120", "18", "64", "210"],
               ["Monday", "Tuesday", "Friday", "Sunday", "Daily"]]
REIHEN_KOPF = [["Task", "Party", "Hours", "Day"], ["Description of the work", "Conditions of the order"]]
REIHEN_LANG = [["Checks the moorings and the fenders of every berth on the eastern quay before the ships arrive",
                "Repairs the cranes, replaces worn cables and keeps the logbook of every repair in the workshop",
                "Removes oil and floating waste from the water between the piers after each storm",
                "Guards the gates at night and reports every incident to the port office by morning",
                "Brings every vessel longer than ninety metres through the narrow channel at high tide"],
               ["Ordered in writing by the harbour master at least one week before the work begins",
                "Paid within the month after the invoice unless the account is disputed in good faith",
                "Done only by staff who passed the safety course of the port within two years",
                "Covered by the insurance of the contractor up to the limit named in the schedule",
                "Cancelled without charge when a storm warning is in force for the outer basin"]]


def reihentabelle(breiten, rahmen, lang, titel="Schedule of Harbour Services"):
    """A table of len(breiten) columns (widths in cm) ruled in the way rahmen names ("linien" or
    "rahmen"), columns whose index is in lang holding long texts that wrap, the others short labels
    and numbers; under a title and a paragraph, a paragraph below it. Three edits: words in the
    middle of a wrapped cell (the first long column; else of a short one), a number in a short cell
    (the first short column), a word in the paragraph above."""
    n = len(breiten)
    kurz = [c for c in range(n) if c not in lang]
    kopf, k_kurz, k_lang = [], 0, 0
    for c in range(n):
        if c in lang:
            kopf.append(REIHEN_KOPF[1][k_lang % 2])
            k_lang += 1
        else:
            kopf.append(REIHEN_KOPF[0][k_kurz % 4])
            k_kurz += 1

    def zellen(r):
        zeile, k_kurz, k_lang = [], 0, 0
        for c in range(n):
            if c in lang:
                zeile.append(REIHEN_LANG[k_lang % 2][r])
                k_lang += 1
            else:
                zeile.append(REIHEN_KURZ[k_kurz % 4][r])
                k_kurz += 1
        return zeile

    alt = [kopf] + [zellen(r) for r in range(4)]
    neu = [list(z) for z in alt]
    edits = []
    if lang:
        c = min(lang)
        text = ersetzen(neu[2][c], "keeps the logbook of every repair", "keeps the register of each repair") if \
            "logbook" in neu[2][c] else ersetzen(neu[2][c], "unless the account is disputed", "unless the amount is contested")
        edits.append({"art": "ersetzt", "alt": "logbook of every" if "logbook" in neu[2][c] else "account is disputed",
                      "neu": "register of each" if "logbook" in neu[2][c] else "amount is contested"})
        neu[2][c] = text
    if kurz:
        c = kurz[0]
        alt_wort = neu[3][c]
        neu[3][c] = {"Cleaning": "Dredging", "Contractor": "Subcontractor", "18": "26", "Friday": "Thursday"}[alt_wort]
        edits.append({"art": "ersetzt", "alt": alt_wort, "neu": neu[3][c]})
    edits.append({"art": "ersetzt", "alt": "thirty", "neu": "fourteen"})

    def fassung(zeilen, frist):
        return [("titel", titel),
                ("p", "The parties agree on the following services, which are paid monthly within %s days of the "
                      "invoice." % frist),
                ("tabelle", breiten, zeilen, rahmen),
                ("p", "Any service not named above is ordered in writing.")]
    return fodt(fassung(alt, "thirty")), fodt(fassung(neu, "fourteen")), edits


# Neighbours of reihen and rahmen: (widths in cm, wrapping columns), the text between the margins
# 16 cm wide; each with a frame and without, named by its columns, its wrapping columns and "r"
# framed or "l" rules only ("31l": three columns, the second wrapping, rules only).
NACHBARN = [([4.0, 12.0], {1}), ([9.0, 3.0], {0}), ([7.0, 7.0], {0, 1}), ([2.5, 10.5, 2.5], {1}), ([6.0, 3.5, 2.5], {0}),
            ([3.0, 6.0, 6.0], {1, 2}), ([2.5, 3.5, 6.5, 2.0], {2}), ([5.5, 2.5, 5.5, 2.0], {0, 2}), ([2.0, 2.5, 2.5, 8.0], {3})]
REIHEN_NACHBARN = {"%d%s%s" % (len(b), "".join(str(c) for c in sorted(lang)), art[0]):
                   (lambda b=b, lang=lang, art=art: reihentabelle(b, art, lang))
                   for b, lang in NACHBARN for art in ("linien", "rahmen")}
# A wider set of neighbours, named as those with a "w" before ("w3012l"): two columns both
# wrapping, four and five columns, and layouts whose every column wraps, where two columns hold
# the same long texts and the edit stands in one of them only.
WEITERE = [([8.0, 8.0], {0, 1}), ([2.0, 7.0, 7.0], {1, 2}), ([4.0, 4.0, 4.0, 4.0], {0, 3}), ([1.8, 6.0, 6.2, 2.0], {1, 2}),
           ([6.0, 6.0, 4.0], {0, 1, 2}), ([4.0, 4.0, 4.0, 4.0], {0, 1, 2, 3}), ([5.0, 5.0, 6.0], {0, 1}), ([4.0, 4.0, 8.0], {0, 2}),
           ([3.0, 3.0, 3.0, 7.0], {1, 3}), ([10.0, 6.0], {0}), ([2.0, 3.5, 3.5, 3.5, 3.5], {1, 2, 3, 4})]
WEITERE_NACHBARN = {"w%d%s%s" % (len(b), "".join(str(c) for c in sorted(lang)), art[0]):
                    (lambda b=b, lang=lang, art=art: reihentabelle(b, art, lang))
                    for b, lang in WEITERE for art in ("linien", "rahmen")}

# Two more: eng set at 12.5 points, where its framed table's columns are parted by gaps narrower
# than a third of the type; five columns of short labels, the last 1.8 cm wide, whose first and last
# columns hold the same words and no cell but the last's broken words wraps ("Inspectio" / "n").
EIGENE_NACHBARN = {"eng_gross": lambda: eng(12.5),
                   "f5l": lambda: reihentabelle([2.6, 5.3, 2.6, 3.7, 1.8], "linien", set())}


def reihen():
    """A table of three columns ruled only above and below its rows, its middle column wrapping."""
    return reihentabelle([2.5, 10.5, 2.5], "linien", {1})


def rahmen():
    """The same table with a frame around it, ruled between its rows, no rule between its columns."""
    return reihentabelle([2.5, 10.5, 2.5], "rahmen", {1})


# The words each running head (or foot) of a kind begins with (the chapter field follows them).
LAUFKOEPFE = {"kopf": "Master Services Agreement \u2014 ", "fuss": "Master Services Agreement \u2014 "}
# Words of a kind that every reading must give as the source spells them: the compounds with their
# hyphen, the divided words whole.
QUELLWOERTER = {"trennung": KOMPOSITA, "silben": [w.replace("\u00ad", "") for w in TEILBARE]}
# Lines that stand on their own in both versions of a kind (indented address lines).
EIGENE_ZEILEN = {"anschrift": [ADRESSEN[0], ADRESSEN[2], ADRESSEN[3]]}

FODT_ARTEN = {"vertrag": zweispaltig, "einschub": einschub, "drei": dreispaltig, "kopf": kopfzeile,
              "fuss": lambda: kopfzeile("fuss"), "anschrift": anschrift, "trennung": trennung, "silben": silben, "eng": eng,
              "reihen": reihen, "rahmen": rahmen, **REIHEN_NACHBARN, **WEITERE_NACHBARN,
              **EIGENE_NACHBARN}


def zufallstabellen(saat=8383, anzahl=12):
    """Tables ruled between their rows of random layouts: two to five columns of random widths (at
    least 1.8 cm, 16 cm in all), each column of 3 cm or more wrapping at random; each layout ruled
    only ("l") and framed ("r"), named "n<i><l|r>_<widths>_<wrapping columns>"."""
    rnd = random.Random(saat)
    arten = {}
    for i in range(anzahl):
        n = rnd.choice([2, 3, 3, 4, 4, 5])
        while True:
            roh = [rnd.uniform(1.8, 9.0) for _ in range(n)]
            f = 16.0 / sum(roh)
            b = [round(x * f, 1) for x in roh]
            b[-1] = round(16.0 - sum(b[:-1]), 1)
            if min(b) >= 1.8:
                break
        lang = {c for c in range(n) if b[c] >= 3.0 and rnd.random() < 0.6}
        for art in ("linien", "rahmen"):
            name = "n%d%s_%s_%s" % (i, art[0], "-".join(str(x) for x in b), "".join(str(c) for c in sorted(lang)))
            arten[name] = (lambda b=b, lang=lang, art=art: reihentabelle(b, art, lang))
    return arten


# The set drawn with seed 8383: the random tables above, and the layouts of two columns, three
# columns, running heads and feet, the letter and the tightly padded tables at 9.5 and 12.5 points
# ("einschub_12p5").
GROESSEN_ARTEN = {"vertrag": zweispaltig, "einschub": einschub, "drei": dreispaltig, "kopf": kopfzeile,
                  "fuss": lambda groesse: kopfzeile("fuss", groesse), "anschrift": anschrift, "eng": eng}
ZUFALL_NACHBARN = dict(zufallstabellen())
for _groesse in (9.5, 12.5):
    for _art, _machen in GROESSEN_ARTEN.items():
        _name = "%s_%s" % (_art, str(_groesse).replace(".", "p"))
        ZUFALL_NACHBARN[_name] = (lambda m=_machen, g=_groesse: m(groesse=g))
        for _tabelle in (LAUFKOEPFE, EIGENE_ZEILEN, QUELLWOERTER):
            if _art in _tabelle:
                _tabelle[_name] = _tabelle[_art]
FODT_ARTEN.update(ZUFALL_NACHBARN)
