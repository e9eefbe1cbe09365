#!/usr/bin/env python3
"""Structural check of an XLSX package, independent of the program that wrote it (lxml only).

    xlsx_pruefen.py FILE.xlsx      prints one line per fault; exit status 1 when there is any

Checked: content types (every part has one, every override names a part), relationships (parsable,
unique ids, internal targets exist), the sheets of the workbook part, style indexes of cells and
of the cell formats, shared-string indexes, rows and cell references in ascending order and inside
their row, merged ranges without overlap, comments (each cell reference once, a legacy drawing with
one note shape per comment at the same cell), tables (ref, one column per cell of the header row,
the header cells holding the column names), defined names bound to existing sheets, the active tab,
and drawing anchors inside the sheet's limits.
"""
import posixpath
import re
import sys
import zipfile

from lxml import etree

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
VML_X = "urn:schemas-microsoft-com:office:excel"
ZELLE = re.compile(r"^\$?([A-Z]{1,3})\$?([0-9]+)$")
PARSER = etree.XMLParser(resolve_entities=False, no_network=True, huge_tree=False)


def spalte(buchstaben):
    n = 0
    for c in buchstaben:
        n = n * 26 + ord(c) - 64
    return n


def bezug(text):
    m = ZELLE.match(text or "")
    if not m:
        return None
    return int(m.group(2)), spalte(m.group(1))


def bereich(text):
    teile = (text or "").split(":")
    if len(teile) == 1:
        teile = teile * 2
    if len(teile) != 2:
        return None
    a, b = bezug(teile[0]), bezug(teile[1])
    if not a or not b:
        return None
    return a[0], a[1], b[0], b[1]


def q(ns, name):
    return "{%s}%s" % (ns, name)


class Pruefung:
    def __init__(self, pfad):
        self.fehler = []
        self.zip = zipfile.ZipFile(pfad)
        self.namen = set(self.zip.namelist())
        self.xml = {}
        self.shared = []

    def melde(self, text):
        self.fehler.append(text)

    def lies(self, name):
        if name not in self.xml:
            try:
                self.xml[name] = etree.fromstring(self.zip.read(name), PARSER)
            except Exception as e:  # noqa: BLE001
                self.melde("%s: nicht lesbar (%s)" % (name, e))
                self.xml[name] = None
        return self.xml[name]

    def beziehungen(self, teil):
        ordner, datei = posixpath.split(teil)
        rels = posixpath.join(ordner, "_rels", datei + ".rels")
        if rels not in self.namen:
            return {}
        wurzel = self.lies(rels)
        if wurzel is None:
            return {}
        aus = {}
        for r in wurzel.findall(q(PKG, "Relationship")):
            rid = r.get("Id")
            if rid in aus:
                self.melde("%s: Beziehung %s doppelt" % (rels, rid))
            ziel = r.get("Target", "")
            if r.get("TargetMode") == "External":
                aus[rid] = (r.get("Type", ""), None)
                continue
            pfad = ziel[1:] if ziel.startswith("/") else posixpath.normpath(posixpath.join(ordner, ziel))
            if pfad not in self.namen:
                self.melde("%s: Ziel %s von %s fehlt" % (rels, pfad, rid))
            aus[rid] = (r.get("Type", ""), pfad)
        return aus

    def inhaltstypen(self):
        wurzel = self.lies("[Content_Types].xml")
        if wurzel is None:
            return
        endungen = {d.get("Extension", "").lower() for d in wurzel.findall(q(CT, "Default"))}
        ueber = set()
        for o in wurzel.findall(q(CT, "Override")):
            teil = o.get("PartName", "").lstrip("/")
            ueber.add(teil)
            if teil not in self.namen:
                self.melde("[Content_Types].xml: Override fuer fehlenden Teil %s" % teil)
        for name in self.namen:
            if name.endswith("/") or name == "[Content_Types].xml":
                continue
            datei = posixpath.basename(name)
            endung = datei.rsplit(".", 1)[1].lower() if "." in datei else ""
            if name not in ueber and endung not in endungen:
                self.melde("%s: ohne Inhaltstyp" % name)

    def pruefen(self):
        self.inhaltstypen()
        for name in sorted(self.namen):
            if name.endswith(".rels"):
                self.lies(name)
        wurzel_rels = self.beziehungen("")
        mappe = next((p for t, p in wurzel_rels.values() if t.endswith("/officeDocument")), None)
        if not mappe:
            self.melde("Paket ohne Arbeitsmappe")
            return self.fehler
        wb = self.lies(mappe)
        rels = self.beziehungen(mappe)
        stile = next((p for t, p in rels.values() if t.endswith("/styles")), None)
        sst = next((p for t, p in rels.values() if t.endswith("/sharedStrings")), None)
        if sst:
            s = self.lies(sst)
            self.shared = s.findall(q(MAIN, "si")) if s is not None else []
        xf_zahl = self.stile(stile)
        blaetter = wb.find(q(MAIN, "sheets")) if wb is not None else None
        liste = blaetter.findall(q(MAIN, "sheet")) if blaetter is not None else []
        if not liste:
            self.melde("%s: keine Blaetter" % mappe)
        for b in liste:
            rid = b.get(q(REL, "id"))
            if rid not in rels:
                self.melde("Blatt %s: Beziehung %s fehlt" % (b.get("name"), rid))
                continue
            self.blatt(rels[rid][1], xf_zahl)
        if wb is not None:
            for n in wb.iter(q(MAIN, "definedName")):
                lokal = n.get("localSheetId")
                if lokal is not None and not 0 <= int(lokal) < len(liste):
                    self.melde("Name %s: Blatt %s fehlt" % (n.get("name"), lokal))
            for v in wb.iter(q(MAIN, "workbookView")):
                if int(v.get("activeTab", "0")) >= len(liste) or int(v.get("firstSheet", "0")) >= len(liste):
                    self.melde("%s: aktives Blatt ausserhalb" % mappe)
        return self.fehler

    def stile(self, teil):
        if not teil:
            return 1
        s = self.lies(teil)
        if s is None:
            return 1

        def zahl(eltern, kind):
            e = s.find(q(MAIN, eltern))
            return len(e.findall(q(MAIN, kind))) if e is not None else 0

        fonts, fills, borders = zahl("fonts", "font"), zahl("fills", "fill"), zahl("borders", "border")
        formate = {int(n.get("numFmtId")) for n in s.iter(q(MAIN, "numFmt"))}
        xfs = s.find(q(MAIN, "cellXfs"))
        liste = xfs.findall(q(MAIN, "xf")) if xfs is not None else []
        stilxf = zahl("cellStyleXfs", "xf")
        for i, xf in enumerate(liste):
            for attr, grenze in (("fontId", fonts), ("fillId", fills), ("borderId", borders), ("xfId", stilxf)):
                if xf.get(attr) is not None and int(xf.get(attr)) >= max(grenze, 1):
                    self.melde("%s: xf %d: %s %s ausserhalb" % (teil, i, attr, xf.get(attr)))
            nf = int(xf.get("numFmtId", "0"))
            if nf >= 164 and nf not in formate:
                self.melde("%s: xf %d: Zahlenformat %d fehlt" % (teil, i, nf))
        return len(liste)

    def blatt(self, teil, xf_zahl):
        ws = self.lies(teil)
        if ws is None:
            return
        zellen = {}
        letzte_zeile = 0
        for zeile in ws.iter(q(MAIN, "row")):
            r = int(zeile.get("r", "0"))
            if r <= letzte_zeile:
                self.melde("%s: Zeile %d nicht aufsteigend" % (teil, r))
            letzte_zeile = r
            if zeile.get("s") is not None and int(zeile.get("s")) >= xf_zahl:
                self.melde("%s: Zeile %d: Stil ausserhalb" % (teil, r))
            letzte_spalte = 0
            for c in zeile.findall(q(MAIN, "c")):
                ref = bezug(c.get("r"))
                if not ref or ref[0] != r:
                    self.melde("%s: Zelle %s nicht in Zeile %d" % (teil, c.get("r"), r))
                    continue
                if ref[1] <= letzte_spalte:
                    self.melde("%s: Zelle %s nicht aufsteigend" % (teil, c.get("r")))
                letzte_spalte = ref[1]
                if int(c.get("s", "0")) >= max(xf_zahl, 1):
                    self.melde("%s: Zelle %s: Stil %s ausserhalb" % (teil, c.get("r"), c.get("s")))
                wert = c.find(q(MAIN, "v"))
                if c.get("t") == "s" and wert is not None and not 0 <= int(wert.text) < len(self.shared):
                    self.melde("%s: Zelle %s: Zeichenkette %s fehlt" % (teil, c.get("r"), wert.text))
                zellen[ref] = c
        verbunden = []
        for m in ws.iter(q(MAIN, "mergeCell")):
            b = bereich(m.get("ref"))
            if not b:
                self.melde("%s: Verbund %s ungueltig" % (teil, m.get("ref")))
                continue
            for a in verbunden:
                if not (b[2] < a[0] or b[0] > a[2] or b[3] < a[1] or b[1] > a[3]):
                    self.melde("%s: Verbund %s ueberlappt" % (teil, m.get("ref")))
            verbunden.append(b)
        rels = self.beziehungen(teil)
        kommentare = [p for t, p in rels.values() if t.endswith("/comments")]
        vml = [p for t, p in rels.values() if t.endswith("/vmlDrawing")]
        for k in kommentare:
            self.kommentare(teil, k, vml, ws, rels)
        for t, p in rels.values():
            if t.endswith("/table") and p:
                self.tabelle(teil, p, zellen)
            if t.endswith("/drawing") and p:
                self.zeichnung(p)

    def kommentare(self, blatt, teil, vml, ws, rels):
        k = self.lies(teil)
        if k is None:
            return
        orte = []
        autoren = len(k.findall(".//" + q(MAIN, "author")))
        for c in k.iter(q(MAIN, "comment")):
            ref = bezug(c.get("ref"))
            if not ref:
                self.melde("%s: Kommentar %s ungueltig" % (teil, c.get("ref")))
                continue
            if ref in orte:
                self.melde("%s: Kommentar %s doppelt" % (teil, c.get("ref")))
            if int(c.get("authorId", "0")) >= autoren:
                self.melde("%s: Kommentar %s: Autor fehlt" % (teil, c.get("ref")))
            orte.append(ref)
        alt = ws.find(q(MAIN, "legacyDrawing"))
        if alt is None or alt.get(q(REL, "id")) not in rels or not vml:
            self.melde("%s: Kommentare ohne Zeichnung" % blatt)
            return
        formen = set()
        for p in vml:
            v = self.lies(p)
            if v is None:
                continue
            for d in v.iter(q(VML_X, "ClientData")):
                if d.get("ObjectType") != "Note":
                    continue
                z, s = d.find(q(VML_X, "Row")), d.find(q(VML_X, "Column"))
                if z is not None and s is not None:
                    formen.add((int(z.text) + 1, int(s.text) + 1))
        for ref in orte:
            if ref not in formen:
                self.melde("%s: Kommentar bei %s ohne Form in der Zeichnung" % (teil, ref))
        if len(formen) != len(set(orte)):
            self.melde("%s: %d Formen fuer %d Kommentare" % (blatt, len(formen), len(set(orte))))

    def zelltext(self, c):
        if c is None:
            return ""
        if c.get("t") == "s":
            si = self.shared[int(c.find(q(MAIN, "v")).text)]
            return "".join(si.itertext())
        if c.get("t") == "inlineStr":
            return "".join(c.find(q(MAIN, "is")).itertext())
        v = c.find(q(MAIN, "v"))
        return v.text if v is not None and v.text else ""

    def tabelle(self, blatt, teil, zellen):
        t = self.lies(teil)
        if t is None:
            return
        b = bereich(t.get("ref"))
        if not b:
            self.melde("%s: Bereich %s ungueltig" % (teil, t.get("ref")))
            return
        spalten = t.findall(".//" + q(MAIN, "tableColumn"))
        if len(spalten) != b[3] - b[1] + 1:
            self.melde("%s: %d Spalten fuer Bereich %s" % (teil, len(spalten), t.get("ref")))
        if t.get("headerRowCount", "1") != "0":
            for i, s in enumerate(spalten):
                text = self.zelltext(zellen.get((b[0], b[1] + i)))
                if text != s.get("name"):
                    self.melde("%s: Kopf %s steht nicht in %s (%r)" % (teil, s.get("name"), blatt, text))
        af = t.find(q(MAIN, "autoFilter"))
        if af is not None:
            f = bereich(af.get("ref"))
            if not f or f[0] != b[0] or f[1] != b[1] or f[3] != b[3]:
                self.melde("%s: Filter %s passt nicht zu %s" % (teil, af.get("ref"), t.get("ref")))

    def zeichnung(self, teil):
        d = self.lies(teil)
        if d is None:
            return
        for anker in d.iter(q(XDR, "from"), q(XDR, "to")):
            z, s = anker.find(q(XDR, "row")), anker.find(q(XDR, "col"))
            if z is None or s is None or not 0 <= int(z.text) < 1048576 or not 0 <= int(s.text) < 16384:
                self.melde("%s: Anker ausserhalb" % teil)
        self.beziehungen(teil)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    fehler = Pruefung(sys.argv[1]).pruefen()
    for f in fehler:
        print(f)
    return 1 if fehler else 0


if __name__ == "__main__":
    sys.exit(main())
