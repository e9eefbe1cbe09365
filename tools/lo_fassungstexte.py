#!/usr/bin/python3
"""Body texts of Word files with all tracked changes accepted and with all rejected, read by LibreOffice.

    lo_fassungstexte.py A.docx [B.docx ...] [--timeout 600]

One headless LibreOffice (fresh profile in a private temp folder, macros off) loads every file
twice, accepts all tracked changes once and rejects them once, and prints one JSON list:
[{"file": ..., "accept": [...], "reject": [...]}, ...]. Each list holds the body paragraphs in
order: a table row is one entry with its cells joined by tabs, line breaks are blanks, and
empty entries are left out. Headers, footers, notes and text frames are not part of the body.
With --teile each side is instead an object of the texts outside the body: "kopf" and "fuss"
(the headers and footers of the page styles that have them, by style name), "fussnoten" and
"endnoten" (one entry per note, its paragraphs joined by blanks), and "bilder": the number of
pictures, drawings and frames anchored in each of those headers and footers (table cells
included), by "kopf " or "fuss " and the style name.
With --bestand each side is instead the inventory of the body's paragraphs (table cells
included) as LibreOffice holds it: one entry per paragraph that has any, {"text": ..., "links":
[target of each hyperlink, neighbouring portions of one target counting once], "felder": number
of text fields, "bilder": number of pictures, drawings and frames anchored in it}.
With --bis-anhang the body ends where the report appendix of a redline begins.
With --felder every field is computed anew before reading (as LibreOffice does with the fields
that rejecting changes puts back), so fields read alike on both sides of a comparison.
A file LibreOffice cannot load gets "error" instead of the two lists. LibreOffice only ever
sees private copies of the inputs. Exit code 0 on success,
2 when LibreOffice cannot be run. Everything it starts is ended and everything it creates is
removed, also when the time limit expires.
"""
import argparse
import json
import sys

from lo_sitzung import Sitzung, body, ist_markenkopf, table_rows


def clean(text):
    for ch in ("\r\n", "\r", "\n", "\u000b", "\u2028", "\u00a0"):
        text = text.replace(ch, " ")
    return " ".join(text.replace("\u2029", " ").split(" ")).strip()


def body_paragraphs(doc):
    out = ["\t".join(item) if kind == "row" else clean(item.getString()) for kind, item in body(doc, clean)]
    return [p for p in out if p.strip()]


def other_parts(doc):
    out = {"kopf": {}, "fuss": {}, "fussnoten": [], "endnoten": [], "bilder": {}}
    styles = doc.getStyleFamilies().getByName("PageStyles")
    for name in sorted(styles.getElementNames()):
        style = styles.getByName(name)
        if not style.isInUse():
            continue
        for on, key, prop in (("HeaderIsOn", "kopf", "HeaderText"), ("FooterIsOn", "fuss", "FooterText")):
            if style.getPropertyValue(on):
                text = style.getPropertyValue(prop)
                out[key][name] = clean(teiltext(text))
                out["bilder"][key + " " + name] = sum(absatz_bestand(par)[2] for par in absaetze_von(text))
    for key, notes in (("fussnoten", doc.getFootnotes()), ("endnoten", doc.getEndnotes())):
        for i in range(notes.getCount()):
            out[key].append(clean(notes.getByIndex(i).getString()))
    return out


def teiltext(text):
    """The string of a header or footer; one that begins with a table gives none as a whole, its
    paragraphs (cells included) are then joined by blanks."""
    try:
        return text.getString()
    except Exception:
        return " ".join(par.getString() for par in absaetze_von(text))


def absatz_bestand(par):
    links, felder, bilder = [], 0, 0
    vorige = ""
    portions = par.createEnumeration()
    while portions.hasMoreElements():
        portion = portions.nextElement()
        art = portion.TextPortionType
        url = portion.getPropertyValue("HyperLinkURL") if art in ("Text", "TextField", "Frame") else ""
        if url and url != vorige:
            links.append(url)
        vorige = url
        if art == "TextField":
            felder += 1
        elif art == "Frame":
            bilder += 1
    inhalte = par.createContentEnumeration("com.sun.star.text.TextContent")
    while inhalte.hasMoreElements():
        inhalte.nextElement()
        bilder += 1
    return links, felder, bilder


def absaetze_von(text):
    items = text.createEnumeration()
    while items.hasMoreElements():
        item = items.nextElement()
        if item.supportsService("com.sun.star.text.TextTable"):
            for name in item.getCellNames():
                yield from absaetze_von(item.getCellByName(name))
        else:
            yield item


def koerper_elemente(doc, bis_zum_anhang):
    """The body's top-level paragraphs and tables, with bis_zum_anhang up to the report appendix
    (found as bis_anhang finds it)."""
    from com.sun.star.style.BreakType import PAGE_BEFORE

    elemente = []
    items = doc.getText().createEnumeration()
    while items.hasMoreElements():
        elemente.append(items.nextElement())
    if not bis_zum_anhang:
        return elemente
    for i, item in enumerate(elemente):
        if item.supportsService("com.sun.star.text.TextTable"):
            zeilen = table_rows(item, lambda text: text)
            if zeilen and ist_markenkopf(zeilen[0]):
                return elemente[:i]
    for i, item in enumerate(elemente):
        try:
            if (not item.supportsService("com.sun.star.text.TextTable") and item.getString() == ""
                    and item.getPropertyValue("BreakType") == PAGE_BEFORE):
                return elemente[:i]
        except Exception:
            pass
    return elemente


def bestand(doc, bis_zum_anhang):
    out = []
    for element in koerper_elemente(doc, bis_zum_anhang):
        if element.supportsService("com.sun.star.text.TextTable"):
            absaetze = list(absaetze_von_tabelle(element))
        else:
            absaetze = [element]
        for par in absaetze:
            links, felder, bilder = absatz_bestand(par)
            if links or felder or bilder:
                out.append({"text": clean(par.getString()), "links": links, "felder": felder, "bilder": bilder})
    return out


def bestand_ganz(doc):
    return bestand(doc, False)


def bestand_bis_anhang(doc):
    return bestand(doc, True)


def absaetze_von_tabelle(table):
    for name in table.getCellNames():
        yield from absaetze_von(table.getCellByName(name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docx", nargs="+")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--teile", action="store_true", help="headers, footers and notes instead of the body")
    parser.add_argument("--bestand", action="store_true", help="links, fields and pictures instead of texts")
    parser.add_argument("--bis-anhang", action="store_true", help="the body up to a redline's report appendix")
    parser.add_argument("--felder", action="store_true", help="every field computed anew before reading")
    args = parser.parse_args()

    status = 0
    with Sitzung(args.timeout, "svfassung_") as office:
        try:
            office.start()
            results = []
            for path in args.docx:
                try:
                    if args.bestand:
                        lesen = bestand_bis_anhang if args.bis_anhang else bestand_ganz
                    else:
                        lesen = other_parts if args.teile else body_paragraphs
                    results.append({"file": path, **office.fassungen(path, lesen, felder=args.felder)})
                except Exception as e:
                    if office.abgelaufen():
                        raise
                    # A file that brings LibreOffice down must not cost the files after it.
                    results.append({"file": path, "error": str(e)})
                    office.restart()
            json.dump(results, sys.stdout, ensure_ascii=False, indent=1)
            print()
        except Exception as e:  # LibreOffice missing, crashed or too slow
            print("lo_fassungstexte: %s" % office.grund(e), file=sys.stderr)
            status = 2
    return status


if __name__ == "__main__":
    sys.exit(main())
