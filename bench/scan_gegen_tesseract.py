#!/usr/bin/env python3
"""Two scans compared by the program against plain Tesseract on the same pages and processors.

Usage: bench/scan_gegen_tesseract.py [--seiten 10] [--kerne 4] [--paare 3] [--programm build/semvora]
                                      [--vorher OTHER_BUILD/semvora] [--sprache en] [--ohne-nacheinander]
                                      [--behalten]

Makes a scan pair the way a user gets one: the GPL 3 text of the corpus and a copy with seeded
edits (a word, a number, a comma, a deleted sentence) are printed by LibreOffice, the first
SEITEN pages of each rendered by pdftoppm at 300 dpi and put back as image-only PDFs by img2pdf.
Then, on the same KERNE processors (taskset) and in pairs A B A B:
  - plain Tesseract: "tesseract PAGE.pgm OUT -l eng" on all pages of both scans, KERNE children
    at a time, each with one thread (OMP_THREAD_LIMIT=1), the pages rendered by pdftoppm to
    grey images beforehand and not timed; and (unless --ohne-nacheinander) once one page after the other with
    Tesseract's own threads, the faster of the two being the baseline;
  - Tesseract alone doing the program's recognition: the same pages, KERNE children at a time,
    with the language and options the program gave its own children in the cold run before
    (in automatic mode it reads the report language's models plus German and English);
  - the program, cold: "semvora ALT NEU --pdf --lang SPRACHE" as a new user (an empty result
    cache), and warm: the same run again with the result cache of the cold run.
With --vorher, a second build (an earlier one) runs cold and warm right after the program in
every pair, as a user of its own, on the same scans and processors, and is set against the same
Tesseract runs: two builds compared in the same minutes of a shared machine.
For each it prints the medians of wall time and CPU seconds, the CPU seconds of the Tesseract
children the program started (counted by a stand-in on PATH that runs the real program under
/usr/bin/time) against the program's own, and the ratios program / Tesseract of every pair with
their median; the warm run also per page. The image-anchored PDF of the first run is kept in the
folder named at the end when --behalten is given; otherwise every temporary file is removed.
"""
import argparse
import concurrent.futures
import os
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KORPUS = os.path.join(os.environ.get("SEMVORA_SHARED", os.path.join(WURZEL, "..", "shared")), "corpus", "pairs")
QUELLE = os.path.join(KORPUS, "txt-gpl-2-vs-gpl-3", "b.txt")

# Seeded edits of the new version: (old wording, new wording); an empty new wording deletes it.
EDITS = [
    ("Everyone is permitted to copy and distribute verbatim copies", "Everyone may copy and distribute verbatim copies"),
    ("Version 3, 29 June 2007", "Version 3, 29 June 2008"),
    ("For the developers' and authors' protection, the GPL clearly explains",
     "For the developers' and authors' protection; the GPL clearly explains"),
    ("  Finally, every program is threatened constantly by software patents.\n", ""),
]


def rusage_kinder():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def ausfuehren(befehl, **kw):
    return subprocess.run(befehl, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def scans_machen(ordner, seiten):
    text = open(QUELLE, encoding="utf-8").read()
    neu = text
    for alt_wortlaut, neu_wortlaut in EDITS:
        if alt_wortlaut not in neu:
            sys.exit("edit not found in the source: " + alt_wortlaut)
        neu = neu.replace(alt_wortlaut, neu_wortlaut, 1)
    for name, inhalt in (("alt", text), ("neu", neu)):
        with open(os.path.join(ordner, name + ".txt"), "w", encoding="utf-8") as f:
            f.write(inhalt)
    profil = "file://" + os.path.join(ordner, "lo-profil")
    ausfuehren(["soffice", "-env:UserInstallation=" + profil, "--headless", "--convert-to", "pdf", "--outdir",
                os.path.join(ordner, "gedruckt"), os.path.join(ordner, "alt.txt"), os.path.join(ordner, "neu.txt")],
               timeout=300)
    pngs = []
    for name in ("alt", "neu"):
        gedruckt = os.path.join(ordner, "gedruckt", name + ".pdf")
        bilder = os.path.join(ordner, "bilder_" + name)
        os.makedirs(bilder)
        ausfuehren(["pdftoppm", "-r", "300", "-gray", "-jpeg", "-f", "1", "-l", str(seiten), gedruckt,
                    os.path.join(bilder, "s")])
        jpegs = sorted(os.path.join(bilder, b) for b in os.listdir(bilder))
        ausfuehren(["img2pdf", "--pagesize", "A4", "-o", os.path.join(ordner, name + ".pdf")] + jpegs)
        # The pages Tesseract reads in the baseline, as a user's script renders them (pdftoppm's
        # own uncompressed grey format, which Tesseract reads fastest).
        ausfuehren(["pdftoppm", "-r", "300", "-gray", os.path.join(ordner, name + ".pdf"), os.path.join(bilder, "p")])
        pngs += sorted(os.path.join(bilder, b) for b in os.listdir(bilder) if b.endswith(".pgm"))
    return pngs


def kerne_waehlen(anzahl):
    eigene = sorted(os.sched_getaffinity(0))
    if len(eigene) < anzahl:
        sys.exit(f"only {len(eigene)} processors available")
    # The last ones: the machine's first processors take most interrupts.
    return eigene[-anzahl:]


def tesseract_parallel(pngs, kerne, ordner, optionen=("-l", "eng")):
    liste = ",".join(map(str, kerne))
    umgebung = dict(os.environ, OMP_THREAD_LIMIT="1")
    cpu = rusage_kinder()
    anfang = time.monotonic()

    def eine(png):
        subprocess.run(["taskset", "-c", liste, "tesseract", png, os.path.join(ordner, os.path.basename(png)), *optionen],
                       check=True, env=umgebung, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    with concurrent.futures.ThreadPoolExecutor(len(kerne)) as pool:
        list(pool.map(eine, pngs))
    return time.monotonic() - anfang, rusage_kinder() - cpu


def tesseract_nacheinander(pngs, kerne, ordner):
    liste = ",".join(map(str, kerne))
    cpu = rusage_kinder()
    anfang = time.monotonic()
    for png in pngs:
        subprocess.run(["taskset", "-c", liste, "tesseract", png, os.path.join(ordner, os.path.basename(png)), "-l", "eng"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - anfang, rusage_kinder() - cpu


def stellvertreter(ordner):
    """A "tesseract" first on PATH that runs the real one under /usr/bin/time and notes its CPU seconds."""
    echt = shutil.which("tesseract")
    werkzeug = os.path.join(ordner, "werkzeug")
    os.makedirs(werkzeug, exist_ok=True)
    protokoll = os.path.join(ordner, "tesseract_cpu.txt")
    optionen = os.path.join(ordner, "tesseract_optionen.txt")
    pfad = os.path.join(werkzeug, "tesseract")
    with open(pfad, "w") as f:
        # The options of a page read (all but the image and the output base) are noted too.
        f.write(f'#!/bin/sh\ncase "$1" in -*) ;; *) i=0; for a in "$@"; do i=$((i + 1)); '
                f'[ $i -gt 2 ] && printf "%s\\n" "$a"; done > "{optionen}.$$"; mv "{optionen}.$$" "{optionen}";; esac\n')
        f.write(f'exec /usr/bin/time -a -o "{protokoll}" -f "%U %S" "{echt}" "$@"\n')
    os.chmod(pfad, 0o755)
    return werkzeug, protokoll, optionen


def optionen_des_programms(datei):
    """The language and options the program gave its last page read, its own model folder left out
    (it holds copies of the installed models)."""
    teile = open(datei).read().splitlines()
    aus = []
    i = 0
    while i < len(teile):
        if teile[i] == "--tessdata-dir":
            i += 2
            continue
        aus.append(teile[i])
        i += 1
    return aus


def kinder_cpu(protokoll):
    if not os.path.exists(protokoll):
        return 0.0
    summe = 0.0
    for zeile in open(protokoll):
        teile = zeile.split()
        if len(teile) == 2 and all(re.fullmatch(r"[0-9.]+", t) for t in teile):
            summe += float(teile[0]) + float(teile[1])
    os.remove(protokoll)
    return summe


def programm_lauf(programm, alt, neu, kerne, heim, aus, werkzeug, protokoll, sprache):
    os.makedirs(aus, exist_ok=True)
    for d in ("home", "tmp", "run"):
        os.makedirs(os.path.join(heim, d), mode=0o700, exist_ok=True)
    umgebung = dict(os.environ, HOME=os.path.join(heim, "home"), TMPDIR=os.path.join(heim, "tmp"),
                    XDG_RUNTIME_DIR=os.path.join(heim, "run"), PATH=werkzeug + ":" + os.environ["PATH"])
    for v in ("APPDATA", "LOCALAPPDATA", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        umgebung.pop(v, None)
    cpu = rusage_kinder()
    anfang = time.monotonic()
    r = subprocess.run(["taskset", "-c", ",".join(map(str, kerne)), programm, alt, neu, "--pdf", "--lang", sprache, "-o", aus],
                       env=umgebung, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    wand = time.monotonic() - anfang
    gesamt = rusage_kinder() - cpu
    if r.returncode != 0:
        sys.exit("the program failed:\n" + r.stdout)
    return wand, gesamt, kinder_cpu(protokoll), r.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seiten", type=int, default=10)
    ap.add_argument("--kerne", type=int, default=4)
    ap.add_argument("--paare", type=int, default=3)
    ap.add_argument("--programm", default=os.path.join(WURZEL, "build", "semvora"))
    ap.add_argument("--vorher", help="a second build measured in the same pairs (e.g. the one before a change)")
    ap.add_argument("--sprache", default="en")
    ap.add_argument("--behalten", action="store_true", help="keep the folder with the scans and the outputs")
    ap.add_argument("--ohne-nacheinander", action="store_true", help="leave out Tesseract one page after the other")
    a = ap.parse_args()
    # A time limit's SIGTERM still removes the temporary folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    for p in ("soffice", "pdftoppm", "img2pdf", "tesseract", "taskset"):
        if not shutil.which(p):
            sys.exit(p + " is not installed")
    kerne = kerne_waehlen(a.kerne)
    ordner = tempfile.mkdtemp(prefix="semvora_scan_gegen_tesseract_")
    try:
        pngs = scans_machen(ordner, a.seiten)
        alt, neu = os.path.join(ordner, "alt.pdf"), os.path.join(ordner, "neu.pdf")
        print(f"scan pair: {len(pngs)} pages at 300 dpi (two versions of {a.seiten} pages), processors {kerne}, "
              f"load {os.getloadavg()[0]:.1f}", flush=True)
        werkzeug, protokoll, optionen = stellvertreter(ordner)
        tess_aus = os.path.join(ordner, "tess")
        os.makedirs(tess_aus)
        programme = [("", a.programm)] + ([("_vorher", a.vorher)] if a.vorher else [])
        figuren = {k: [] for k in ("tess_par", "tess_wie", "tess_seq")}
        for name, _ in programme:
            figuren["kalt" + name] = []
            figuren["warm" + name] = []
        def notieren(k, wert):
            figuren[k].append(wert)
            print(f"  {k}: wall {wert[0]:.1f} s, CPU {wert[1]:.1f} s" +
                  (f" (Tesseract children {wert[2]:.1f} s)" if len(wert) > 2 else "") +
                  f", load {os.getloadavg()[0]:.1f}", flush=True)

        for i in range(a.paare):
            print(f"pair {i + 1}", flush=True)
            notieren("tess_par", tesseract_parallel(pngs, kerne, tess_aus))
            heim = os.path.join(ordner, f"nutzer{i}")
            notieren("kalt", programm_lauf(a.programm, alt, neu, kerne, heim, os.path.join(ordner, f"aus{i}k"), werkzeug,
                                           protokoll, a.sprache)[:3])
            # Tesseract alone doing the program's recognition: the language and options it gave
            # its children (in automatic mode the report language's models plus German and
            # English) on the same pages.
            wie = optionen_des_programms(optionen)
            notieren("tess_wie", tesseract_parallel(pngs, kerne, tess_aus, wie))
            if not a.ohne_nacheinander:
                notieren("tess_seq", tesseract_nacheinander(pngs, kerne, tess_aus))
            notieren("warm", programm_lauf(a.programm, alt, neu, kerne, heim, os.path.join(ordner, f"aus{i}w"), werkzeug,
                                           protokoll, a.sprache)[:3])
            for name, programm in programme[1:]:
                heim_b = os.path.join(ordner, f"nutzer{i}{name}")
                notieren("kalt" + name, programm_lauf(programm, alt, neu, kerne, heim_b, os.path.join(ordner, f"aus{i}k{name}"),
                                                      werkzeug, protokoll, a.sprache)[:3])
                notieren("warm" + name, programm_lauf(programm, alt, neu, kerne, heim_b, os.path.join(ordner, f"aus{i}w{name}"),
                                                      werkzeug, protokoll, a.sprache)[:3])

        def median(k, i):
            return statistics.median(f[i] for f in figuren[k])

        basis = "tess_par"
        print(f"plain tesseract, {a.kerne} children at a time: wall {median('tess_par', 0):.1f} s, CPU {median('tess_par', 1):.1f} s")
        print(f"tesseract with the program's options ({' '.join(wie)}), {a.kerne} children "
              f"at a time: wall {median('tess_wie', 0):.1f} s, CPU {median('tess_wie', 1):.1f} s")
        if figuren["tess_seq"]:
            print(f"plain tesseract, one after the other: wall {median('tess_seq', 0):.1f} s, CPU {median('tess_seq', 1):.1f} s")
            if median("tess_seq", 0) < median("tess_par", 0):
                basis = "tess_seq"

        def ausgeben(name):
            for k, art in (("kalt" + name, "cold"), ("warm" + name, "warm")):
                print(f"program {art}: wall {median(k, 0):.1f} s, CPU {median(k, 1):.1f} s "
                      f"(its Tesseract children {median(k, 2):.1f} s, its own {median(k, 1) - median(k, 2):.1f} s)")
            ratios = [p[0] / t[0] for p, t in zip(figuren["kalt" + name], figuren[basis])]
            print("cold / tesseract (wall), pair by pair: " + ", ".join(f"{r:.2f}" for r in ratios) +
                  f"; median {statistics.median(ratios):.2f}")
            cpu_ratios = [p[1] / t[1] for p, t in zip(figuren["kalt" + name], figuren["tess_par"])]
            print("cold / tesseract (CPU seconds), pair by pair: " + ", ".join(f"{r:.2f}" for r in cpu_ratios) +
                  f"; median {statistics.median(cpu_ratios):.2f}")

        ausgeben("")
        for i, art in ((0, "wall"), (1, "CPU seconds")):
            r = [p[i] / t[i] for p, t in zip(figuren["kalt"], figuren["tess_wie"])]
            print(f"cold / tesseract with the program's options ({art}), pair by pair: " + ", ".join(f"{x:.2f}" for x in r) +
                  f"; median {statistics.median(r):.2f}")
        print(f"warm: {median('warm', 0) / len(pngs) * 2:.2f} s per page pair, {median('warm', 0) / len(pngs):.2f} s per page")
        for name, programm in programme[1:]:
            print(f"the other build ({programm}), against the same Tesseract runs:")
            ausgeben(name)
        if a.behalten:
            print("kept:", ordner)
    finally:
        if not a.behalten:
            shutil.rmtree(ordner, ignore_errors=True)


if __name__ == "__main__":
    main()
