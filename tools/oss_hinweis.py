#!/usr/bin/env python3
"""The component table of the open-source notice, made from what the program is linked with.

Usage: tools/oss_hinweis.py LINKED_FILES.txt OUTPUT.hpp

LINKED_FILES.txt holds one file per line: the libraries the linker is given and the configuration
files of header-only packages (quarvel/gui/komponenten.cmake writes it). Each file is traced to the
Debian package that owns it; the packages of one source package form one component. Name, licence
and holder come from the package's copyright file ("Files: *" of the machine-readable format; for a
file in free text its first dated copyright line, and the file itself in place of a licence), and
a sentence that a licence requires to be shown ('... must state that "..."') follows as the
attribution.
"""
import collections
import os
import re
import subprocess
import sys


def paket_von(datei):
    """The binary package owning the file (merged /usr tried both ways), or None."""
    kandidaten = []
    for p in (os.path.realpath(datei), datei):
        kandidaten += [p, p[4:] if p.startswith("/usr/") else "/usr" + p]
    for p in kandidaten:
        r = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
        if r.returncode == 0 and r.stdout:
            zeile = r.stdout.splitlines()[0]
            if ", " not in zeile.split(": ", 1)[0]:
                return zeile.split(": ", 1)[0].split(":")[0]
    return None


def quellpaket(paket):
    r = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package}", paket], capture_output=True, text=True)
    return r.stdout.strip() or paket


def stanzen(text):
    """The paragraphs of a machine-readable copyright file as dicts (field -> value lines)."""
    ergebnis = []
    for absatz in re.split(r"\n\s*\n", text):
        felder, name = {}, None
        for zeile in absatz.splitlines():
            m = re.match(r"^([A-Za-z-]+):\s?(.*)$", zeile)
            if m and not zeile.startswith((" ", "\t")):
                name = m.group(1).lower()
                felder[name] = [m.group(2).strip()]
            elif name and zeile.startswith((" ", "\t")):
                felder[name].append(zeile.strip())
        if felder:
            ergebnis.append(felder)
    return ergebnis


def erste_zeile(werte):
    for w in werte:
        if w and w != ".":
            return w
    return ""


def aus_copyright(paket):
    """(upstream name or "", licence, holder, attribution) from the package's copyright file."""
    pfad = f"/usr/share/doc/{paket}/copyright"
    try:
        with open(pfad, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return "", "", "", ""
    name = lizenz = inhaber = ""
    if text.startswith("Format:"):
        teile = stanzen(text)
        name = erste_zeile(teile[0].get("upstream-name", [])) if teile else ""
        for s in teile:
            if "files" in s and s["files"][0].split()[:1] == ["*"]:
                lizenz = erste_zeile(s.get("license", []))
                inhaber = erste_zeile(s.get("copyright", []))
                break
    if not lizenz:
        # A copyright file in free text: its licence is not guessed from the words, the notice
        # points to the file itself.
        lizenz = pfad
    if not inhaber:
        m = re.search(r"Copyright\b\s*(?:\(C\)|©)?\s*(\d{4}.*)$", text, re.M | re.I)
        inhaber = m.group(1).strip() if m else ""
    inhaber = re.sub(r"^[:\s]*(?:Copyright\s*)?(?:\(C\)|©)?\s*", "", inhaber, flags=re.I)
    if len(inhaber) > 120:
        inhaber = inhaber[:117].rstrip() + "..."
    hinweis = ""
    m = re.search(r'must\s+state\s+that\s+"([^"]+)"', text, re.I)
    if m:
        satz = " ".join(m.group(1).split())
        hinweis = satz[:1].upper() + satz[1:]
        if not hinweis.endswith("."):
            hinweis += "."
    return name, lizenz, inhaber, hinweis


def cpp(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def main():
    liste, ausgabe = sys.argv[1], sys.argv[2]
    with open(liste, encoding="utf-8") as f:
        dateien = [z.strip() for z in f if z.strip()]
    komponenten = collections.OrderedDict()
    for datei in dateien:
        paket = paket_von(datei)
        if not paket:
            print(f"oss_hinweis: no package owns {datei}", file=sys.stderr)
            return 1
        quelle = quellpaket(paket)
        eintrag = komponenten.setdefault(quelle, {"pakete": [], "dateien": []})
        if paket not in eintrag["pakete"]:
            eintrag["pakete"].append(paket)
        eintrag["dateien"].append(os.path.basename(os.path.realpath(datei)))
    zeilen = []
    for quelle, eintrag in komponenten.items():
        name, lizenz, inhaber, hinweis = aus_copyright(eintrag["pakete"][0])
        zeilen.append((name or quelle, lizenz or "?", inhaber or "?", hinweis, quelle, " ".join(eintrag["pakete"])))
    zeilen.sort(key=lambda z: z[0].lower())
    with open(ausgabe + ".tmp", "w", encoding="utf-8") as f:
        f.write("// Generated by tools/oss_hinweis.py from the files the program is linked with.\n")
        f.write("#pragma once\n\n#include <array>\n#include <string_view>\n\nnamespace quarvel::gui {\n\n")
        f.write("struct Komponente {\n    std::string_view name, lizenz, inhaber, hinweis, quelle, pakete;\n};\n\n")
        f.write(f"inline constexpr std::array<Komponente, {len(zeilen)}> KOMPONENTEN = {{{{\n")
        for z in zeilen:
            f.write("    {" + ", ".join(cpp(t) for t in z) + "},\n")
        f.write("}};\n\n}  // namespace quarvel::gui\n")
    os.replace(ausgabe + ".tmp", ausgabe)
    return 0


if __name__ == "__main__":
    sys.exit(main())
