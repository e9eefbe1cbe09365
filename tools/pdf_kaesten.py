#!/usr/bin/env python3
"""Draws the page model of a PDF page over poppler's own rendering of it, for a look at whether
the boxes sit on the glyphs:

    tools/pdf_kaesten.py FILE.pdf PAGE OUT.png [--dpi 100] [--bereinigt] [--tool build/tools/pdf_seiten/semvora-pdf-seiten]

Characters are framed red (characters the page clean-up removes: orange, with --bereinigt),
lines blue, rectangles green, curves cyan, images magenta. The page is rendered by pdftoppm
(the media box, as the page model measures it); the records come from semvora-pdf-seiten.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

FARBEN = {"chars": (220, 0, 0), "entfernt": (255, 140, 0), "lines": (0, 0, 230), "rects": (0, 160, 0),
          "curves": (0, 170, 170), "images": (200, 0, 200)}


def ppm_lesen(pfad):
    with open(pfad, "rb") as f:
        daten = f.read()
    felder, pos = [], 0
    while len(felder) < 4:
        while daten[pos:pos + 1].isspace():
            pos += 1
        if daten[pos:pos + 1] == b"#":
            pos = daten.index(b"\n", pos) + 1
            continue
        ende = pos
        while not daten[ende:ende + 1].isspace():
            ende += 1
        felder.append(daten[pos:ende])
        pos = ende
    breite, hoehe = int(felder[1]), int(felder[2])
    return breite, hoehe, bytearray(daten[pos + 1:pos + 1 + breite * hoehe * 3])


def png_schreiben(pfad, breite, hoehe, pixel):
    roh = b"".join(b"\0" + bytes(pixel[y * breite * 3:(y + 1) * breite * 3]) for y in range(hoehe))

    def block(art, inhalt):
        return struct.pack(">I", len(inhalt)) + art + inhalt + struct.pack(">I", zlib.crc32(art + inhalt) & 0xFFFFFFFF)

    with open(pfad, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + block(b"IHDR", struct.pack(">IIBBBBB", breite, hoehe, 8, 2, 0, 0, 0))
                + block(b"IDAT", zlib.compress(roh, 6)) + block(b"IEND", b""))


def rahmen(pixel, breite, hoehe, x0, y0, x1, y1, farbe):
    x0, x1 = sorted((int(round(x0)), int(round(x1))))
    y0, y1 = sorted((int(round(y0)), int(round(y1))))

    def setzen(x, y):
        if 0 <= x < breite and 0 <= y < hoehe:
            pixel[(y * breite + x) * 3:(y * breite + x) * 3 + 3] = bytes(farbe)

    for x in range(x0, x1 + 1):
        setzen(x, y0)
        setzen(x, y1)
    for y in range(y0, y1 + 1):
        setzen(x0, y)
        setzen(x1, y)


def main():
    teiler = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    teiler.add_argument("pdf")
    teiler.add_argument("seite", type=int)
    teiler.add_argument("ausgabe")
    teiler.add_argument("--dpi", type=float, default=100)
    teiler.add_argument("--bereinigt", action="store_true")
    teiler.add_argument("--tool", default=os.path.join(os.path.dirname(__file__), "..", "build", "tools", "pdf_seiten",
                                                     "semvora-pdf-seiten"))
    a = teiler.parse_args()
    worte = [a.tool, a.pdf, "--seite", str(a.seite), "--kurven"] + (["--bereinigt"] if a.bereinigt else [])
    seite = json.loads(subprocess.run(worte, check=True, capture_output=True).stdout)[0]
    with tempfile.TemporaryDirectory(prefix="sv_kaesten_") as ordner:
        stamm = os.path.join(ordner, "seite")
        subprocess.run(["pdftoppm", "-r", str(a.dpi), "-f", str(a.seite), "-l", str(a.seite), "-singlefile", a.pdf, stamm],
                       check=True)
        breite, hoehe, pixel = ppm_lesen(stamm + ".ppm")
    f = a.dpi / 72.0
    for art in ("images", "rects", "lines", "curves", "chars"):
        for o in seite.get(art, []):
            farbe = FARBEN["entfernt" if o.get("entfernt") else art]
            rahmen(pixel, breite, hoehe, o["x0"] * f, o["top"] * f, o["x1"] * f, o["bottom"] * f, farbe)
    png_schreiben(a.ausgabe, breite, hoehe, pixel)
    print("%s: %d characters, %d lines, %d rectangles, %d curves, %d images" % (
        a.ausgabe, len(seite["chars"]), len(seite["lines"]), len(seite["rects"]), len(seite.get("curves", [])),
        len(seite["images"])))


if __name__ == "__main__":
    sys.exit(main())
