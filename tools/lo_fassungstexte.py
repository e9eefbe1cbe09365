#!/usr/bin/python3
"""Body texts of Word files with all tracked changes accepted and with all rejected, read by LibreOffice.

    lo_fassungstexte.py A.docx [B.docx ...] [--timeout 150]

One headless LibreOffice (fresh profile in a private temp folder, macros off) loads every file
twice, accepts all tracked changes once and rejects them once, and prints one JSON list:
[{"file": ..., "accept": [...], "reject": [...]}, ...]. Each list holds the body paragraphs in
order: a table row is one entry with its cells joined by tabs, line breaks are blanks, and
empty entries are left out. Headers, footers, notes and text frames are not part of the body.
With --teile each side is instead an object of the texts outside the body: "kopf" and "fuss"
(the headers and footers of the page styles that have them, by style name), "fussnoten" and
"endnoten" (one entry per note, its paragraphs joined by blanks).
A file LibreOffice cannot load gets "error" instead of the two lists. LibreOffice only ever
sees private copies of the inputs. Exit code 0 on success,
2 when LibreOffice cannot be run. Everything it starts is ended and everything it creates is
removed, also when the time limit expires.
"""
import argparse
import json
import sys

from lo_sitzung import Sitzung, body


def clean(text):
    for ch in ("\r\n", "\r", "\n", "\u000b", "\u2028", "\u00a0"):
        text = text.replace(ch, " ")
    return " ".join(text.replace("\u2029", " ").split(" ")).strip()


def body_paragraphs(doc):
    out = ["\t".join(item) if kind == "row" else clean(item.getString()) for kind, item in body(doc, clean)]
    return [p for p in out if p.strip()]


def other_parts(doc):
    out = {"kopf": {}, "fuss": {}, "fussnoten": [], "endnoten": []}
    styles = doc.getStyleFamilies().getByName("PageStyles")
    for name in sorted(styles.getElementNames()):
        style = styles.getByName(name)
        if not style.isInUse():
            continue
        for on, key, prop in (("HeaderIsOn", "kopf", "HeaderText"), ("FooterIsOn", "fuss", "FooterText")):
            if style.getPropertyValue(on):
                out[key][name] = clean(style.getPropertyValue(prop).getString())
    for key, notes in (("fussnoten", doc.getFootnotes()), ("endnoten", doc.getEndnotes())):
        for i in range(notes.getCount()):
            out[key].append(clean(notes.getByIndex(i).getString()))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docx", nargs="+")
    parser.add_argument("--timeout", type=int, default=150)
    parser.add_argument("--teile", action="store_true", help="headers, footers and notes instead of the body")
    args = parser.parse_args()

    status = 0
    with Sitzung(args.timeout, "svfassung_") as office:
        try:
            office.start()
            results = []
            for path in args.docx:
                try:
                    results.append({"file": path, **office.fassungen(path, other_parts if args.teile else body_paragraphs)})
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
