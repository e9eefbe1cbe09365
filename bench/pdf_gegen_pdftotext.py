#!/usr/bin/env python3
"""Reading a PDF into page data against pdftotext on the same file, both as whole processes:

    bench/pdf_gegen_pdftotext.py [--runs 9] [--bench build/bench/bench_pdf_seiten] [FILE.pdf]

Runs the two in turn (one warm-up each, then A B A B ...), prints each one's median wall time
and the median of the pair-by-pair ratios. The default file is the 145-page RISC-V
instruction-set manual of the shared corpus (SEMVORA_SHARED, else ../shared beside the checkout); the
goal is a ratio below 2.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def korpus_datei():
    geteilt = os.environ.get("SEMVORA_SHARED") or os.path.join(WURZEL, "..", "shared")
    return os.path.join(geteilt, "corpus", "pairs", "pdf-riscv-unprivileged-spec-2.1-vs-2.2", "b.pdf")


def zeit(befehl):
    anfang = time.perf_counter()
    subprocess.run(befehl, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - anfang


def main():
    teiler = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    teiler.add_argument("pdf", nargs="?", default=korpus_datei())
    teiler.add_argument("--runs", type=int, default=9)
    teiler.add_argument("--bench", default=os.path.join(WURZEL, "build", "bench", "bench_pdf_seiten"))
    a = teiler.parse_args()
    if not os.path.exists(a.pdf):
        print("pdf_gegen_pdftotext: %s not found (shared corpus absent?)" % a.pdf, file=sys.stderr)
        return 1
    unser = [a.bench, a.pdf]
    ihr = ["pdftotext", "-q", a.pdf, os.devnull]
    zeit(unser), zeit(ihr)
    unsere, ihre, verhaeltnisse = [], [], []
    for _ in range(a.runs):
        u, i = zeit(unser), zeit(ihr)
        unsere.append(u)
        ihre.append(i)
        verhaeltnisse.append(u / i)
    print("page data:  median %.3f s (min %.3f)" % (statistics.median(unsere), min(unsere)))
    print("pdftotext:  median %.3f s (min %.3f)" % (statistics.median(ihre), min(ihre)))
    print("ratio:      median %.2f (min %.2f, max %.2f) over %d pairs" % (
        statistics.median(verhaeltnisse), min(verhaeltnisse), max(verhaeltnisse), a.runs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
