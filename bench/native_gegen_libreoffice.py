#!/usr/bin/python3
"""The native Word redline against LibreOffice's own Compare Document on the same pair:

    bench/native_gegen_libreoffice.py [--runs 3] [--programm build/semvora] [A.docx B.docx]

Ours: the whole main command line (reading, comparing, the native redline with its appendix and
certificate) as one process per run, its wall time and peak memory (maximum resident set).
LibreOffice: per run one headless office (fresh profile) that loads the revised file, compares it
with the original (.uno:CompareDocuments) and saves the redline as a Word file: the whole job a
user runs, timed from the office's start to the saved file, and, inside it, the comparison alone
(from loading the revised file to the end of the comparison); its peak memory is the office
process's high-water mark at the end. Prints the medians and the ratios of the medians (whole
job against whole job, and LibreOffice's comparison alone against our whole job). The default pair is the docx4j getting-started
guide of the shared corpus (45 pages; SEMVORA_SHARED, else ../shared beside the checkout); the
goal is a ratio of at least 10 and a peak memory of ours under 300 MB.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(WURZEL, "tools"))

import uno  # noqa: E402  (python3-uno, before any com.sun.star import)
from com.sun.star.beans import PropertyValue  # noqa: E402

from lo_sitzung import Sitzung  # noqa: E402


def korpus_paar():
    geteilt = os.environ.get("SEMVORA_SHARED") or os.path.join(WURZEL, "..", "shared")
    ordner = os.path.join(geteilt, "corpus", "pairs", "docx-docx4j-getting-started-8.0-vs-8.2")
    return os.path.join(ordner, "a.docx"), os.path.join(ordner, "b.docx")


def eigenschaft(name, wert):
    p = PropertyValue()
    p.Name = name
    p.Value = wert
    return p


def unser_lauf(programm, alt, neu, ordner):
    """Wall time (s) and peak resident set (MB) of one run of the command line."""
    aus = tempfile.mkdtemp(prefix="bench_", dir=ordner)
    anfang = time.perf_counter()
    proc = subprocess.Popen([programm, alt, neu, "-o", aus], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ausgabe = proc.stdout.read().decode("utf-8", "replace")
    _, status, nutzung = os.wait4(proc.pid, 0)
    dauer = time.perf_counter() - anfang
    if status != 0 or "nativer Word-Modus nicht moeglich" in ausgabe:
        sys.exit("the native road did not run:\n" + ausgabe)
    shutil.rmtree(aus, ignore_errors=True)
    return dauer, nutzung.ru_maxrss / 1024.0


def hochwasser_mb(pgid):
    """The largest VmHWM of the processes of the office's session (it runs as soffice.bin)."""
    hoechst = 0
    for eintrag in os.listdir("/proc"):
        if not eintrag.isdigit():
            continue
        try:
            if os.getpgid(int(eintrag)) != pgid:
                continue
            for zeile in open("/proc/%s/status" % eintrag):
                if zeile.startswith("VmHWM:"):
                    hoechst = max(hoechst, int(zeile.split()[1]))
        except OSError:
            pass
    return hoechst / 1024.0


def libreoffice_lauf(office, alt, neu, ordner, start):
    """Seconds of the whole job (from start, the office's start, to the saved redline), of the
    comparison alone, and the number of changes found."""
    kopie = os.path.join(ordner, "neu_lo.docx")
    ziel = os.path.join(ordner, "redline_lo.docx")
    shutil.copyfile(neu, kopie)
    anfang = time.perf_counter()
    doc = office.desktop.loadComponentFromURL(uno.systemPathToFileUrl(kopie), "_blank", 0,
                                              (eigenschaft("Hidden", True),))
    try:
        helfer = office.ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", office.ctx)
        rahmen = doc.getCurrentController().getFrame()
        helfer.executeDispatch(rahmen, ".uno:CompareDocuments", "", 0,
                               (eigenschaft("URL", uno.systemPathToFileUrl(alt)),))
        dauer = time.perf_counter() - anfang
        aenderungen = doc.getRedlines().getCount() if hasattr(doc, "getRedlines") else -1
        doc.storeToURL(uno.systemPathToFileUrl(ziel), (eigenschaft("FilterName", "MS Word 2007 XML"),))
        ganz = time.perf_counter() - start
    finally:
        try:
            doc.close(True)
        except Exception:
            doc.dispose()
    os.remove(kopie)
    os.remove(ziel)
    return ganz, dauer, aenderungen


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("paar", nargs="*")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--programm", default=os.path.join(WURZEL, "build", "semvora"))
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    alt, neu = args.paar if len(args.paar) == 2 else korpus_paar()
    ordner = tempfile.mkdtemp(prefix="semvora_bench_")
    try:
        unser_lauf(args.programm, alt, neu, ordner)  # warm-up
        unsere = [unser_lauf(args.programm, alt, neu, ordner) for _ in range(args.runs)]
        lo, lo_speicher = [], 0.0
        for _ in range(args.runs):
            # A fresh office per run: a second comparison in one office may bring it down.
            with Sitzung(args.timeout, "svbench_") as office:
                start = time.perf_counter()
                office.start()
                lo.append(libreoffice_lauf(office, alt, neu, ordner, start))
                lo_speicher = max(lo_speicher, hochwasser_mb(office.proc.pid))
    finally:
        shutil.rmtree(ordner, ignore_errors=True)
    wir = statistics.median(d for d, _ in unsere)
    wir_speicher = max(m for _, m in unsere)
    sie_ganz = statistics.median(g for g, _, _ in lo)
    sie = statistics.median(d for _, d, _ in lo)
    print("pair: %s | %s" % (alt, neu))
    print("native road (whole command line): median %.2f s, peak memory %.0f MB" % (wir, wir_speicher))
    print("LibreOffice, whole job (start, load both, compare, save): median %.2f s, peak memory %.0f MB (%d changes)"
          % (sie_ganz, lo_speicher, lo[-1][2]))
    print("LibreOffice, Compare Document alone: median %.2f s" % sie)
    print("ratio LibreOffice / native, whole job: %.1f; comparison alone: %.1f" % (sie_ganz / wir, sie / wir))


if __name__ == "__main__":
    main()
