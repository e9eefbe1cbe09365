#!/usr/bin/env python3
"""Runs one comparison again and again under an address-space limit swept over a range and
says, per limit, how the run ended: done (status 0 and its outputs), short of memory (status 1,
the memory sentence, the output folder as it was) or anything else, which is a fault: a signal,
another status, a sentence missing, a file left in the output folder or in the temp folder.

    tools/speichergrenze.py build/semvora alt.xlsx neu.xlsx --von 150 --bis 400 --schritt 10 -- --pdf

The limits are in MB (10^6 bytes). The program runs as a new user would start it: its own home,
runtime and temp folders under a scratch folder. Ends with status 1 when any limit gave a fault.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile

SATZ = "Der Arbeitsspeicher reichte für diesen Vergleich nicht aus"


def lauf(programm, alt, neu, extra, grenze, wurzel):
    aus = os.path.join(wurzel, "aus")
    shutil.rmtree(aus, ignore_errors=True)
    os.makedirs(aus)
    tmp = os.path.join(wurzel, "tmp")
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    umgebung = dict(os.environ, HOME=os.path.join(wurzel, "home"), TMPDIR=tmp,
                    XDG_RUNTIME_DIR=os.path.join(wurzel, "run"), LANG="de_DE.UTF-8")
    os.makedirs(umgebung["HOME"], exist_ok=True)
    os.makedirs(umgebung["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)

    def begrenzen():
        if grenze:
            resource.setrlimit(resource.RLIMIT_AS, (grenze, grenze))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    p = subprocess.run([programm, alt, neu, "-o", aus] + extra, env=umgebung, preexec_fn=begrenzen,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    text = p.stdout.decode("utf-8", "replace")
    dateien = sorted(os.listdir(aus))
    rest = sorted(os.path.relpath(os.path.join(d, f), tmp) for d, _, fs in os.walk(tmp) for f in fs)
    return p.returncode, text, dateien, rest


def urteil(status, text, dateien, rest):
    """'ok', 'speicher' or the fault in words."""
    if status == 0:
        return "ok" if dateien else "status 0 ohne Ausgabe"
    if status < 0:
        return f"Signal {-status}"
    if status != 1:
        return f"Status {status}"
    if SATZ not in text:
        return "Status 1 ohne Speichersatz: " + text.strip().splitlines()[-1:][0] if text.strip() else "Status 1 stumm"
    if dateien:
        return "im Ausgabeordner geblieben: " + ", ".join(dateien)
    if rest:
        return "im Temp-Ordner geblieben: " + ", ".join(rest[:5])
    return "speicher"


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("programm")
    a.add_argument("alt")
    a.add_argument("neu")
    a.add_argument("--von", type=int, default=150)
    a.add_argument("--bis", type=int, default=400)
    a.add_argument("--schritt", type=int, default=10)
    w, w.extra = a.parse_known_args()
    if w.extra[:1] == ["--"]:
        w.extra = w.extra[1:]
    fehler = 0
    with tempfile.TemporaryDirectory(prefix="speichergrenze_") as wurzel:
        for mb in range(w.von, w.bis + 1, w.schritt):
            status, text, dateien, rest = lauf(w.programm, w.alt, w.neu, w.extra, mb * 1000000, wurzel)
            u = urteil(status, text, dateien, rest)
            # A limit below what the loader needs to map the program's libraries ends before the
            # program runs (status 127): no fault of the program, but said as what it is.
            if status == 127 and "error while loading shared libraries" in text:
                u = "Lader"
            elif u not in ("ok", "speicher"):
                fehler += 1
            print(f"{mb:6d} MB  {u}", flush=True)
    sys.exit(1 if fehler else 0)


if __name__ == "__main__":
    main()
