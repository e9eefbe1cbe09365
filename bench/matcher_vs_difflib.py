#!/usr/bin/env python3
"""Times the block matcher against CPython's difflib on the same word sequences, in one run.

Inputs: two ~50,000-word synthetic contracts (bench/synthetic_contracts.py) and
/usr/share/common-licenses/GPL-2 against GPL-3, both as words with a paragraph-mark token
between paragraphs. Both sides match with the popular-element rule on (difflib's default). The
opcodes must be identical; the script prints both times and the speed-up and exits non-zero on
any difference.

    bench/matcher_vs_difflib.py [--bench build/bench/bench_engine] [--repeat 3]
"""
import argparse
import difflib
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synthetic_contracts import contract_pair  # noqa: E402

PARA_BREAK = "\u2029"


def as_words(paragraphs):
    out = []
    for p in paragraphs:
        out.extend(p.split())
        out.append(PARA_BREAK)
    return out


def license_paragraphs(path):
    with open(path, encoding="utf-8") as f:
        return [p for p in f.read().split("\n\n") if p.strip()]


def ours(bench, a, b, repeat, folder):
    paths = []
    for name, seq in (("a", a), ("b", b)):
        path = os.path.join(folder, name + ".tok")
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(t + "\n" for t in seq))
        paths.append(path)
    best, ops = None, None
    for _ in range(repeat):
        run = subprocess.run([bench, "--opcodes"] + paths, check=True, capture_output=True, text=True)
        result = json.loads(run.stdout)
        best = result["seconds"] if best is None else min(best, result["seconds"])
        ops = result["opcodes"]
    return best, ops


def theirs(a, b, repeat):
    best, ops = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        found = difflib.SequenceMatcher(None, a, b).get_opcodes()
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
        ops = [list(o) for o in found]
    return best, ops


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=os.path.join(root, "build", "bench", "bench_engine"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    inputs = [("contracts 50k words", *[as_words(p) for p in contract_pair(50000, 1)])]
    gpl2, gpl3 = "/usr/share/common-licenses/GPL-2", "/usr/share/common-licenses/GPL-3"
    if os.path.exists(gpl2) and os.path.exists(gpl3):
        inputs.append(("GPL-2 vs GPL-3", as_words(license_paragraphs(gpl2)), as_words(license_paragraphs(gpl3))))
    failed = False
    with tempfile.TemporaryDirectory(prefix="semvora-bench-") as folder:
        for name, a, b in inputs:
            ours_s, ours_ops = ours(args.bench, a, b, args.repeat, folder)
            theirs_s, theirs_ops = theirs(a, b, args.repeat)
            same = ours_ops == theirs_ops
            failed |= not same
            print("%-20s %6d + %6d words  ours %8.4f s  difflib %8.4f s  speed-up %6.1fx  opcodes %s (%d)" % (
                name, len(a), len(b), ours_s, theirs_s, theirs_s / ours_s, "identical" if same else "DIFFER",
                len(theirs_ops)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
