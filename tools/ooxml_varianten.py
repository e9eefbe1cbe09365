#!/usr/bin/python3
"""Writes the broken DOCX variants of the shared schema kit's self-test into a folder.

Usage: ooxml_varianten.py SELFTEST OUTDIR [CORPUS_DIR]

SELFTEST is the kit's selftest script; its cases are built exactly as it builds them, from the
Word-written corpus files it names, as OUTDIR/caseNN.docx (NN counted from 01 in its order).
One line per case goes to standard output: the file name and the case's name.
"""

import importlib.machinery
import importlib.util
import os
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    selftest, ausgabe = sys.argv[1], sys.argv[2]
    lader = importlib.machinery.SourceFileLoader("ooxml_selftest", selftest)
    spez = importlib.util.spec_from_loader("ooxml_selftest", lader)
    kit = importlib.util.module_from_spec(spez)
    # The kit reads its corpus folder from its own command line when it loads.
    worte, sys.argv = sys.argv, [selftest]
    try:
        lader.exec_module(kit)
    finally:
        sys.argv = worte
    docx = os.path.join(sys.argv[3], "single", "docx") if len(sys.argv) > 3 else kit.DOCX
    for i, (name, quelle, teil, aenderung, weitere, _) in enumerate(kit.CASES, 1):
        ziel = os.path.join(ausgabe, "case%02d.docx" % i)
        kit.variant(os.path.join(docx, quelle), ziel, teil, aenderung, weitere)
        print("case%02d.docx\t%s" % (i, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
