#!/usr/bin/python3
"""Accept-all / reject-all round trip of tracked-changes DOCX files through LibreOffice.

    docx_roundtrip.py A.docx [B.docx ...] [--expect A.json [B.json ...]] [--felder] [--zeilen] [--timeout 600]

For every file, LibreOffice (headless, with a fresh profile in a private temp folder) loads
it twice, accepts all tracked changes once and rejects them once, and reads the body text up
to the report appendix (the first empty paragraph with a page break before it). Paragraphs
are compared in a normal form: text of table rows joined by tabs with empty cells left out,
line breaks as "\\n", empty paragraphs dropped. With --felder every field is computed anew before
reading. With --zeilen only the table rows are read, every cell kept (empty ones as empty texts), so
that a row whose cells are all empty still counts.

Without --expect the two texts are printed as JSON ({"accept": [...], "reject": [...]} per
file). With --expect (one JSON file of that shape per document), the texts are compared and
the first differences are printed; the exit code is 0 when every document matches, 1 when
one does not, 2 when LibreOffice cannot be run. Everything it starts is ended and everything
it creates is removed, also when the time limit expires.
"""
import argparse
import json
import sys

import uno  # noqa: F401  (python3-uno, before any com.sun.star import)

from lo_sitzung import Sitzung, bis_anhang, body


def normal(text):
    text = text.replace("\r\n", "\n").replace("\r", "\n").replace("\u000b", "\n").replace("\u2029", "")
    cells = [c for c in text.split("\t") if c.strip()]
    return "\t".join(cells)


def body_paragraphs(doc):
    out = []
    for kind, item in bis_anhang(doc):
        out.append("\t".join(item) if kind == "row" else item.getString())
    return [p for p in (normal(t) for t in out) if p.strip()]


def zeilen_lesen(doc):
    return ["\t".join(normal(c) for c in item) for kind, item in bis_anhang(doc) if kind == "row"]


def differences(label, got, want):
    lines = []
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else "<none>"
        w = want[i] if i < len(want) else "<none>"
        if g != w:
            lines.append("%s paragraph %d:\n  got:  %r\n  want: %r" % (label, i + 1, g, w))
            if len(lines) >= 5:
                break
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docx", nargs="+")
    parser.add_argument("--expect", nargs="*", default=[])
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--felder", action="store_true", help="every field computed anew before reading")
    parser.add_argument("--zeilen", action="store_true", help="the table rows with their empty cells instead")
    args = parser.parse_args()
    if args.expect and len(args.expect) != len(args.docx):
        parser.error("--expect needs one file per document")

    status = 0
    with Sitzung(args.timeout, "docxrt_") as office:
        try:
            office.start()
            results = []
            for i, path in enumerate(args.docx):
                got = office.fassungen(path, zeilen_lesen if args.zeilen else body_paragraphs, felder=args.felder)
                if not args.expect:
                    results.append({"file": path, **got})
                    continue
                with open(args.expect[i], encoding="utf-8") as f:
                    want = json.load(f)
                problems = []
                for side in ("accept", "reject"):
                    expected = [p for p in (normal(t) for t in want[side]) if p.strip()]
                    problems += differences(side, got[side], expected)
                if problems:
                    status = 1
                    print("%s: MISMATCH" % path)
                    print("\n".join(problems))
                else:
                    print("%s: ok (%d / %d paragraphs)" % (path, len(got["accept"]), len(got["reject"])))
            if results:
                json.dump(results, sys.stdout, ensure_ascii=False, indent=1)
                print()
        except Exception as e:  # LibreOffice missing, crashed or too slow
            print("docx_roundtrip: %s" % office.grund(e), file=sys.stderr)
            status = 2
    return status


if __name__ == "__main__":
    sys.exit(main())
