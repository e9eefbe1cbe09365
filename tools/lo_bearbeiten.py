#!/usr/bin/python3
"""A revised version of a Word file made by LibreOffice, as a reviser would edit it:

    lo_bearbeiten.py ORIGINAL.docx REVISED.docx [--tabellen] [--timeout 600] [--bild-weg] [--nebenteile]
    lo_bearbeiten.py ORIGINAL.docx RICHER.docx --noten-dazu

One headless LibreOffice (fresh profile in a private temp folder, macros off) opens a private
copy of the original with its tracked changes accepted, and in the body's ordinary paragraphs
(tables left alone) replaces one word, deletes a paragraph, inserts a new one, moves a paragraph
two places down and makes a phrase bold (with --bild-weg it also removes the body's first
picture; with --nebenteile it also replaces the first word of the first header in use and adds a
sentence to the first footnote); then it saves the result as Word 2007-365 at REVISED.
With --noten-dazu it makes no edit but adds footnotes, one at the end of each of the body's
ordinary paragraphs 1, 7 and 9 (counting from 1 among those that hold four words or more; the
seventh is the one the ordinary edits delete).
With --tabellen it edits tables instead: in the first table of at least four rows and three
columns that allows it, the second and the last data row and the second column are deleted.
Prints what it did, one line per edit; exit code 0 on success, 1 when the document has too few
paragraphs for the edits, 2 when LibreOffice cannot be run.
"""
import argparse
import os
import shutil
import sys

import uno  # noqa: F401  (python3-uno, before any com.sun.star import)
from com.sun.star.awt.FontWeight import BOLD
from com.sun.star.beans import PropertyValue
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK

from lo_sitzung import Sitzung


def eigenschaft(name, wert):
    p = PropertyValue()
    p.Name = name
    p.Value = wert
    return p


def absaetze(doc):
    """The body's paragraphs outside tables that hold at least four words."""
    out = []
    items = doc.getText().createEnumeration()
    while items.hasMoreElements():
        item = items.nextElement()
        if item.supportsService("com.sun.star.text.Paragraph") and len(item.getString().split()) >= 4:
            out.append(item)
    return out


def bearbeiten(doc):
    doc.getRedlines()  # the copy keeps no changes of its own
    doc.setPropertyValue("RecordChanges", False)
    text = doc.getText()
    liste = absaetze(doc)
    if len(liste) < 8:
        return None
    schritte = []
    # one word replaced
    p = liste[1]
    woerter = p.getString().split()
    wort = max(woerter, key=len)
    such = doc.createSearchDescriptor()
    such.setSearchString(wort)
    treffer = doc.findNext(p.getStart(), such)
    treffer.setString("Vertragsgegenstand")
    schritte.append("replaced %r" % wort)
    # a phrase made bold (its first two words)
    p = liste[2]
    cursor = text.createTextCursorByRange(p.getStart())
    cursor.gotoNextWord(False)
    cursor.gotoNextWord(True)
    cursor.setPropertyValue("CharWeight", BOLD)
    schritte.append("bold %r" % cursor.getString())
    # a paragraph moved two places down: its text inserted after the later one, the original removed
    quelle = liste[3]
    ziel = liste[5]
    inhalt = quelle.getString()
    cursor = text.createTextCursorByRange(ziel.getEnd())
    text.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)
    text.insertString(cursor, inhalt, False)
    schritte.append("moved %r" % inhalt[:40])
    # a paragraph deleted
    weg = liste[6]
    schritte.append("deleted %r" % weg.getString()[:40])
    text.removeTextContent(weg)
    text.removeTextContent(quelle)
    # a paragraph inserted
    cursor = text.createTextCursorByRange(liste[7].getEnd())
    text.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)
    text.insertString(cursor, "Die Parteien vereinbaren ergaenzend eine Frist von dreissig Tagen.", False)
    schritte.append("inserted a paragraph")
    return schritte


def tabellen_bearbeiten(doc):
    doc.setPropertyValue("RecordChanges", False)
    tabellen = doc.getTextTables()
    for i in range(tabellen.getCount()):
        t = tabellen.getByIndex(i)
        zeilen, spalten = t.getRows(), t.getColumns()
        if zeilen.getCount() < 4 or spalten.getCount() < 3:
            continue
        try:
            letzte = zeilen.getCount() - 1
            zeilen.removeByIndex(letzte, 1)
            zeilen.removeByIndex(2, 1)
            spalten.removeByIndex(1, 1)
        except Exception:
            continue
        return ["table %r: rows 3 and %d and column 2 deleted" % (t.getName(), letzte + 1)]
    return None


def bild_entfernen(doc):
    """Removes the first picture anchored in the body; None when the body has none."""
    bilder = doc.getGraphicObjects()
    for i in range(bilder.getCount()):
        bild = bilder.getByIndex(i)
        if bild.getAnchor().getText().getImplementationName() == doc.getText().getImplementationName():
            name = bild.getName()
            bild.dispose()
            return "removed picture %r" % name
    return None


def noten_dazu(doc):
    doc.setPropertyValue("RecordChanges", False)
    liste = absaetze(doc)
    if len(liste) < 9:
        return None
    schritte = []
    for nr, i in enumerate((0, 6, 8), 1):
        note = doc.createInstance("com.sun.star.text.Footnote")
        cursor = doc.getText().createTextCursorByRange(liste[i].getEnd())
        doc.getText().insertTextContent(cursor, note, False)
        note.setString("Anmerkung %d zu diesem Absatz des Vertrags." % nr)
        schritte.append("footnote %d after %r" % (nr, liste[i].getString()[:40]))
    return schritte


def nebenteile_bearbeiten(doc):
    """Replaces the first word of the first header in use and adds a sentence to the first
    footnote; None when the document lacks either."""
    schritte = []
    stile = doc.getStyleFamilies().getByName("PageStyles")
    for name in sorted(stile.getElementNames()):
        stil = stile.getByName(name)
        if not stil.isInUse() or not stil.getPropertyValue("HeaderIsOn"):
            continue
        kopf = stil.getPropertyValue("HeaderText")
        woerter = kopf.getString().split()
        if not woerter:
            continue
        such = kopf.createTextCursor()
        such.gotoStart(False)
        such.gotoEndOfWord(True)
        such.setString("Vertragsentwurf")
        schritte.append("header of %r: replaced %r" % (name, woerter[0]))
        break
    noten = doc.getFootnotes()
    if not schritte or noten.getCount() == 0:
        return None
    note = noten.getByIndex(0)
    note.getEnd().setString(" Dies gilt auch fuer Nachtraege.")
    schritte.append("footnote 1: sentence added")
    return schritte


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("original")
    parser.add_argument("revised")
    parser.add_argument("--tabellen", action="store_true")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--bild-weg", action="store_true", help="also remove the body's first picture")
    parser.add_argument("--nebenteile", action="store_true", help="also edit a header and a footnote")
    parser.add_argument("--noten-dazu", action="store_true", help="only add three footnotes")
    args = parser.parse_args()
    with Sitzung(args.timeout, "svbearbeiten_") as office:
        try:
            office.start()
            kopie = os.path.join(office.workdir, "eingabe.docx")
            shutil.copyfile(args.original, kopie)
            doc = office.desktop.loadComponentFromURL(uno.systemPathToFileUrl(kopie), "_blank", 0,
                                                      (eigenschaft("Hidden", True),))
            try:
                if doc.getRedlines().getCount():
                    office.ctx.ServiceManager.createInstanceWithContext(
                        "com.sun.star.frame.DispatchHelper", office.ctx).executeDispatch(
                        doc.getCurrentController().getFrame(), ".uno:AcceptAllTrackedChanges", "", 0, ())
                if args.noten_dazu:
                    schritte = noten_dazu(doc)
                else:
                    schritte = tabellen_bearbeiten(doc) if args.tabellen else bearbeiten(doc)
                if schritte is None:
                    print("no table to edit" if args.tabellen else "too few paragraphs to edit")
                    return 1
                if args.nebenteile:
                    weitere = nebenteile_bearbeiten(doc)
                    if weitere is None:
                        print("no header or no footnote to edit")
                        return 1
                    schritte += weitere
                if args.bild_weg:
                    bild = bild_entfernen(doc)
                    if bild is None:
                        print("no picture in the body")
                        return 1
                    schritte.append(bild)
                ziel = os.path.join(office.workdir, "ausgabe.docx")
                doc.storeToURL(uno.systemPathToFileUrl(ziel), (eigenschaft("FilterName", "MS Word 2007 XML"),))
            finally:
                doc.close(True)
            shutil.copyfile(ziel, args.revised)
        except Exception as e:
            print("LibreOffice failed: %s" % office.grund(e))
            return 2
    for s in schritte:
        print(s)
    return 0


if __name__ == "__main__":
    sys.exit(main())
