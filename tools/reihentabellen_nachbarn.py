#!/usr/bin/python3
"""Neighbours of the tables ruled only above and below their rows (tools/layoutsatz_fodt.py,
reihentabelle): a set of PDF pairs in the format of tools/pdf_layoutsatz.py, for
bench/pdf_gegen_pdftotext.py --satz OUT/satz.json [--fenster]:

    reihentabellen_nachbarn.py OUT [--timeout 600]

Each pair is one table of two to four columns of several widths, its long (wrapping) texts in
different columns, with and without a frame about the rows, under a paragraph and over another,
printed by LibreOffice; three edits (words inside a wrapped cell, a short cell, the paragraph
above). Its name tells its make: columns, the wrapping columns, "r" framed or "l" rules only.
Exit code 0 on success, 2 when LibreOffice cannot be run.
"""
import argparse
import json
import os
import sys

import uno  # noqa: F401  (python3-uno)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layoutsatz_fodt import reihentabelle  # noqa: E402
from layoutsatz_zaehlung import difflib_zaehlen  # noqa: E402
from lo_sitzung import Sitzung  # noqa: E402
from pdf_layoutsatz import drucken, richtungen  # noqa: E402

# (widths in cm, wrapping columns): the text between the margins is 16 cm wide
NACHBARN = [
    ([4.0, 12.0], {1}),
    ([9.0, 3.0], {0}),
    ([7.0, 7.0], {0, 1}),
    ([2.5, 10.5, 2.5], {1}),
    ([6.0, 3.5, 2.5], {0}),
    ([3.0, 6.0, 6.0], {1, 2}),
    ([2.5, 3.5, 6.5, 2.0], {2}),
    ([5.5, 2.5, 5.5, 2.0], {0, 2}),
    ([2.0, 2.5, 2.5, 8.0], {3}),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    satz = {"arten": []}
    with Sitzung(args.timeout, "svreihen_") as office:
        try:
            office.start()
        except Exception as e:
            print("LibreOffice cannot be run: %s" % office.grund(e), file=sys.stderr)
            return 2
        for breiten, lang in NACHBARN:
            for rahmen in ("linien", "rahmen"):
                name = "%d%s%s" % (len(breiten), "".join(str(c) for c in sorted(lang)), rahmen[0])
                ordner = os.path.join(out, name)
                os.makedirs(ordner, exist_ok=True)
                alt, neu, edits = reihentabelle(breiten, rahmen, lang)
                for stamm, inhalt in (("a", alt), ("b", neu)):
                    quelle = os.path.join(ordner, stamm + ".fodt")
                    with open(quelle, "w", encoding="utf-8") as f:
                        f.write(inhalt)
                    drucken(office, quelle, os.path.join(ordner, stamm + ".pdf"))
                satz["arten"].append({"name": name, "alt": os.path.join(ordner, "a.pdf"),
                                      "neu": os.path.join(ordner, "b.pdf"), "edits": edits})
    for art in satz["arten"]:
        art["difflib"] = []
        for alt, neu, edits in richtungen(art):
            gefunden, unerklaert, _ = difflib_zaehlen(alt, neu, edits)
            art["difflib"].append({"gefunden": gefunden, "unerklaert": unerklaert})
    with open(os.path.join(out, "satz.json"), "w", encoding="utf-8") as f:
        json.dump(satz, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
