#!/usr/bin/python3
"""The list numbers LibreOffice displays in the body of Word files, paragraph by paragraph.

    lo_listennummern.py A.docx [B.docx ...] [--fassungen] [--timeout 600]

One headless LibreOffice (see lo_sitzung.py) loads every file and prints one JSON list:
[{"file": ..., "labels": [...]}, ...], or with --fassungen [{"file": ..., "accept": [...],
"reject": [...]}, ...] for the file with all tracked changes accepted and with all rejected.
Each list holds, in document order, the number label of every body paragraph that shows one
(ListLabelString), table cells row by row and left to right included; bullets and paragraphs
without a label are left out. Headers, footers, notes and frames are not part of the body.
Exit code 0 on success, 2 when LibreOffice cannot be run.
"""
import argparse
import json
import sys

from lo_sitzung import Sitzung


def cell_order(table):
    names = []
    for name in table.getCellNames():
        letters = "".join(ch for ch in name if ch.isalpha())
        row = int("".join(ch for ch in name if ch.isdigit()))
        names.append((row, len(letters), letters, name))
    return [n[3] for n in sorted(names)]


def labels_of(text, out):
    items = text.createEnumeration()
    while items.hasMoreElements():
        item = items.nextElement()
        if item.supportsService("com.sun.star.text.TextTable"):
            for name in cell_order(item):
                labels_of(item.getCellByName(name).getText(), out)
            continue
        try:
            label = item.getPropertyValue("ListLabelString")
        except Exception:
            label = ""
        if label and any(ch.isalnum() for ch in label):
            out.append(label)


def labels(doc):
    out = []
    labels_of(doc.getText(), out)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docx", nargs="+")
    parser.add_argument("--fassungen", action="store_true")
    parser.add_argument("--timeout", type=int, default=600)
    args = parser.parse_args()

    status = 0
    with Sitzung(args.timeout, "svnummern_") as office:
        try:
            office.start()
            results = []
            for path in args.docx:
                if args.fassungen:
                    results.append({"file": path, **office.fassungen(path, labels)})
                else:
                    results.append({"file": path, "labels": office.lesen(path, labels)})
            json.dump(results, sys.stdout, ensure_ascii=False, indent=1)
            print()
        except Exception as e:  # LibreOffice missing, crashed or too slow
            print("lo_listennummern: %s" % office.grund(e), file=sys.stderr)
            status = 2
    return status


if __name__ == "__main__":
    sys.exit(main())
