#!/usr/bin/env python3
"""The workbook comparison against a table-diff tool on the CSV form, both as whole processes:

    bench/tabellen_gegen_sqldiff.py [--zeilen 5000,50000,200000] [--runs 3] [--ordner DIR]

For each size a pair of CSV files of that many rows by 20 columns is made (a running number, a
text, 18 amounts) whose revision changes one cell in every 500th row (rows past the 20,000-row
cell limit included). Compared by
  semvora-cli --json         the comparison alone, its change list as JSON
  semvora-cli --out r.xlsx   the comparison and the result workbook (the grid workbook of a CSV pair)
  semvora-cli xlsx --out     the same table as XLSX workbooks (written here as plain SpreadsheetML,
                             the numbers as numbers), compared and written as the annotated copy of
                             the revised workbook
  sqlite3 + sqldiff          both files imported into SQLite databases and diffed row by row
  daff                       the table-diff tool daff (npm package, Node.js) on the CSV files, its
                             diff with the rows' numbers (--index)
Prints, per size and tool, the median wall time, the median CPU time (user and system) and the
peak memory (maximum resident set of the run, from /usr/bin/time -v), and how many of the seeded edits each names: a change entry of the
program names its cell's row (an entry beyond the limit its rows), an UPDATE of sqldiff its rowid,
a modified row of daff its number in the revised table.
The files are made in a scratch folder and removed afterwards.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape

WURZEL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPALTEN = 20
JEDE = 500  # one edited cell per this many rows


def paar_schreiben(ordner, zeilen):
    """alt.csv and neu.csv; returns the set of edited data rows (1-based sheet rows, header row 1)."""
    bearbeitet = set()
    with open(os.path.join(ordner, "alt.csv"), "w") as alt, open(os.path.join(ordner, "neu.csv"), "w") as neu:
        kopf = ";".join(["Nr", "Posten"] + ["Betrag%d" % s for s in range(3, SPALTEN + 1)]) + "\n"
        alt.write(kopf)
        neu.write(kopf)
        for k in range(1, zeilen + 1):
            felder = [str(k), "Posten %d" % k] + ["%d" % (k * 31 + s * 7) for s in range(3, SPALTEN + 1)]
            alt.write(";".join(felder) + "\n")
            if k % JEDE == JEDE // 2:
                spalte = 2 + k // JEDE % (SPALTEN - 2)
                felder[spalte] = str(int(felder[spalte]) + 1)
                bearbeitet.add(k + 1)
            neu.write(";".join(felder) + "\n")
    return bearbeitet


def spalte(n):
    s = ""
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def xlsx_schreiben(csv_pfad, xlsx_pfad):
    """The CSV table as a workbook of one sheet: numbers as numbers, texts inline."""
    zeilen = []
    with open(csv_pfad) as f:
        for r, zeile in enumerate(f, 1):
            zellen = []
            for s, feld in enumerate(zeile.rstrip("\n").split(";"), 1):
                ref = "%s%d" % (spalte(s), r)
                if feld.lstrip("-").isdigit():
                    zellen.append('<c r="%s"><v>%s</v></c>' % (ref, feld))
                else:
                    zellen.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(feld)))
            zeilen.append('<row r="%d">%s</row>' % (r, "".join(zellen)))
    kopf = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    typ = "application/vnd.openxmlformats-officedocument.spreadsheetml."
    with zipfile.ZipFile(xlsx_pfad, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", kopf + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
                   '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/></Types>' % (typ, typ, typ))
        z.writestr("_rels/.rels", kopf + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
        z.writestr("xl/workbook.xml", kopf + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Tabelle" sheetId="1" '
                   'r:id="rId1"/></sheets></workbook>' % (main, rel))
        z.writestr("xl/_rels/workbook.xml.rels", kopf + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/></Relationships>' % (rel, rel))
        z.writestr("xl/styles.xml", kopf + '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/>'
                   '</font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill '
                   'patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/>'
                   '</border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>'
                   '</cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
                   '</cellXfs></styleSheet>' % main)
        z.writestr("xl/worksheets/sheet1.xml", kopf + '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
                   % (main, "".join(zeilen)))


def gemessen(befehl, **kw):
    """((wall seconds, CPU seconds), peak MB, completed process) of a command under /usr/bin/time -v.
    The CPU seconds (user and system, the command's children included) say more than the wall
    time on a machine that others share."""
    r = subprocess.run(["/usr/bin/time", "-v"] + befehl, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(befehl), r.stderr[-2000:]))
    zeit = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
    sekunden = (int(zeit.group(1) or 0) * 3600 + int(zeit.group(2)) * 60 + float(zeit.group(3)))
    mb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1)) / 1024.0
    cpu = sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % art, r.stderr).group(1)) for art in ("User", "System"))
    return (sekunden, cpu), mb, r


def zeilen_des_programms(j):
    """The sheet rows the change entries of the program name."""
    genannt = set()
    for e in j["abweichungen"]:
        if e["art"] in ("change", "typ", "zell_ins", "zell_del"):
            genannt.add(int(re.match(r"[A-Z]+(\d+)", e["bezug"]).group(1)))
        elif e["art"] == "jenseits":
            for teil in re.findall(r"\d+(?:-\d+)?", e["neu"] or e["alt"]):
                von, _, bis = teil.partition("-")
                genannt.update(range(int(von), int(bis or von) + 1))
    return genannt


def lauf_programm(cli, ordner, mit_mappe, endung="csv"):
    worte = [cli, os.path.join(ordner, "alt." + endung), os.path.join(ordner, "neu." + endung), "--json"]
    if mit_mappe:
        worte += ["--out", os.path.join(ordner, "r.xlsx")]
    sekunden, mb, r = gemessen(worte)
    return sekunden, mb, zeilen_des_programms(json.loads(r.stdout))


def lauf_sqldiff(ordner):
    skript = os.path.join(ordner, "sqldiff.sh")
    with open(skript, "w") as s:
        s.write("set -e\ncd %s\nrm -f a.db b.db\n" % ordner)
        s.write("sqlite3 a.db -cmd '.separator ;' '.import alt.csv t'\n")
        s.write("sqlite3 b.db -cmd '.separator ;' '.import neu.csv t'\n")
        s.write("sqldiff a.db b.db\n")
    sekunden, mb, r = gemessen(["sh", skript])
    # An UPDATE names the rowid of a data row; the header is not a row of the table.
    genannt = {int(z) + 1 for z in re.findall(r"WHERE rowid=(\d+)", r.stdout)}
    return sekunden, mb, genannt


def lauf_daff(ordner):
    sekunden, mb, r = gemessen(["daff", "diff", "--input-format", "ssv", "--index", "--output",
                                os.path.join(ordner, "daff.csv"), os.path.join(ordner, "alt.csv"),
                                os.path.join(ordner, "neu.csv")])
    # A modified row: "old:new;->;..."; new counts the data rows from 1, after the header row.
    genannt = set()
    with open(os.path.join(ordner, "daff.csv")) as f:
        for zeile in f:
            felder = zeile.split(";", 2)
            if len(felder) > 2 and felder[1] == "->" and ":" in felder[0]:
                neu = felder[0].split(":")[1]
                if neu.isdigit():
                    genannt.add(int(neu) + 1)
    return sekunden, mb, genannt


def main():
    teiler = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    teiler.add_argument("--zeilen", default="5000,50000,200000")
    teiler.add_argument("--runs", type=int, default=3)
    teiler.add_argument("--cli", default=os.path.join(WURZEL, "build", "semvora-cli"))
    teiler.add_argument("--ordner", default=None, help="scratch folder (default: a new temporary one)")
    a = teiler.parse_args()
    for p in ("sqlite3", "sqldiff", "daff"):
        if not shutil.which(p):
            print("tabellen_gegen_sqldiff: %s missing (scripts/install-deps installs it)" % p, file=sys.stderr)
            return 1
    ordner = a.ordner or tempfile.mkdtemp(prefix="semvora-tabellen-")
    os.makedirs(ordner, exist_ok=True)
    try:
        print("%8s  %-22s %9s %9s %9s  %s" % ("rows", "tool", "median s", "cpu s", "peak MB", "seeded edits named"))
        for zeilen in (int(z) for z in a.zeilen.split(",")):
            bearbeitet = paar_schreiben(ordner, zeilen)
            for n in ("alt", "neu"):
                xlsx_schreiben(os.path.join(ordner, n + ".csv"), os.path.join(ordner, n + ".xlsx"))
            laeufe = {
                "semvora-cli --json": lambda: lauf_programm(a.cli, ordner, False),
                "semvora-cli --out xlsx": lambda: lauf_programm(a.cli, ordner, True),
                "semvora-cli xlsx --out": lambda: lauf_programm(a.cli, ordner, True, "xlsx"),
                "sqlite3 + sqldiff": lambda: lauf_sqldiff(ordner),
                "daff": lambda: lauf_daff(ordner),
            }
            ergebnisse = {name: [] for name in laeufe}
            for _ in range(a.runs):  # A B C A B C ...
                for name, lauf in laeufe.items():
                    ergebnisse[name].append(lauf())
            for name, liste in ergebnisse.items():
                genannt = liste[-1][2]
                print("%8d  %-22s %9.2f %9.2f %9.0f  %d of %d (%d more rows named)" % (
                    zeilen, name, statistics.median(x[0][0] for x in liste), statistics.median(x[0][1] for x in liste),
                    max(x[1] for x in liste),
                    len(bearbeitet & genannt), len(bearbeitet), len(genannt - bearbeitet)))
    finally:
        if not a.ordner:
            shutil.rmtree(ordner, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
