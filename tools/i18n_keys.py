#!/usr/bin/env python3
"""Writes the machine-readable key list of the translation table.

Usage: tools/i18n_keys.py FAMILIES.md > tests/frame/fixtures/i18n_keys.json

FAMILIES.md holds one line per family of keys in the form
    - Family name (count): `key`, `key` (a, b), ...
with each key's placeholders in parentheses. The list is checked against the counts, the
certificate labels are moved to the end (they are merged into the table after all other keys),
and the decisions this program takes on top of the list are added: the keys that must stay
absent, the placeholders the callers fill into the disclaimers, and the texts whose leading or
trailing blanks are part of the text.
"""
import json
import re
import sys

TOTAL = 542
# Merged after the main table, in this order.
NACHWEIS = ["doc_nachweis_title", "doc_nachweis_id", "doc_nachweis_hint", "log_nachweis_eingebettet"]
# The report writers carry their own texts for these; the table must not have them.
ABSENT = ["kind_objekt_geaendert", "legend_objekt_geaendert", "summary_objekt_geaendert"]
# The disclaimers name the publisher through the configured company line, filled by the caller
# with the same values as doc_created (c publisher, a address, f register number,
# g register court, w web address).
CALLER_FILLED = {"disclaimer": ["a", "c", "f", "g", "w"], "xl_disclaimer": ["a", "c", "f", "g", "w"]}
# Keys this program adds to the list, each right after the key named: the disclaimers of a build
# whose publisher is not configured, which name no publisher; the further kinds of ranges the
# annotated copy of a workbook may have to remove (tables, filters, pivot tables).
ADDED = {"disclaimer": ["disclaimer_neutral"], "xl_disclaimer": ["xl_disclaimer_neutral"],
         "xl_regel_validation": ["xl_regel_tabelle", "xl_regel_filter", "xl_regel_pivot"]}
# Keys this program adds after the main table (before the certificate labels), with their
# placeholders: the command lines' own sentences, and the notices and refusals of the readers and
# writers that no family of the list covers.
APPENDED = [
    ("verify_schluesselliste_unbrauchbar", ["key"]),
    ("verify_einstellungen_unlesbar", ["f", "key"]),
    ("verify_ausgabe_abweichend", ["f"]),
    ("verify_ausgabe_bestaetigt", []),
    ("verify_ausgabe_ungebunden", ["f"]),
    ("ordner_fehlt", ["o"]),
    ("ausgabe_ist_eingabe", ["f"]),
    ("ausgabeordner_fehlt", ["o"]),
    ("ausgabe_geschuetzt", ["f"]),
    ("nachweisdatei_nicht_geschrieben", ["e"]),
    ("err_kein_word", ["f"]),
    ("err_format_fremd", ["e"]),
    ("weg_fehlt", []),
    ("weg_fehlt_leser", ["f"]),
    ("weg_fehlt_befehl", ["b"]),
    ("warn_docx_verborgen", ["n"]),
    ("warn_docx_tabellen", ["n"]),
    ("warn_pdf_rekonstruktion", ["reason"]),
    ("err_doc_umwandlung", []),
    ("warn_wortstrom", []),
    ("mappe_kennwort", ["f"]),
    ("mappe_ohne_mappe_paket", ["f"]),
    ("mappe_ohne_mappe_datei", ["f"]),
    ("mappe_ohne_tabelle", ["f"]),
    ("mappe_paket_beschaedigt", ["f", "t"]),
    ("mappe_xml", ["f"]),
    ("mappe_nicht_geoeffnet", ["f"]),
    ("mappe_kein_xls", ["f"]),
    ("mappe_zu_gross", ["f"]),
    ("mappe_beschaedigt", ["f"]),
    ("mappe_format", ["f"]),
    ("err_xlsb", []),
    ("err_tabellenformat_fremd", ["e"]),
    ("err_datei_nicht_lesbar", ["e"]),
    ("err_pdf_seite", ["n"]),
    ("err_pdf_kennwort", []),
    ("err_pdf_unlesbar", ["c"]),
    ("err_pdf_fehlt", []),
    ("err_pdf_objekte", ["n"]),
    ("err_ausgabe_anlegen", ["e", "f"]),
    ("err_ausgabe_schreiben", ["e", "f"]),
    ("err_ausgabe_platz", ["e", "f"]),
    ("err_markenbild", ["f"]),
    ("fidelity_notice", []),
    ("mcli_beschreibung", []),
    ("mcli_hilfe_alt", []),
    ("mcli_hilfe_neu", []),
    ("mcli_hilfe_out", []),
    ("mcli_hilfe_format", []),
    ("mcli_hilfe_json", []),
    ("mcli_hilfe_author", []),
    ("mcli_hilfe_lang", []),
    ("mcli_hilfe_visual_diff", []),
    ("mcli_hilfe_visual_diff_full", []),
    ("mcli_hilfe_no_visual_diff", []),
    ("mcli_datei_fehlt", ["f"]),
    ("mcli_typen_gemischt", []),
    ("mcli_format_abgelehnt", ["e"]),
    ("mcli_fehler", ["e"]),
    ("mcli_vergleich_fehler", ["e"]),
    ("mcli_nativ_nicht_moeglich", ["e"]),
    ("mcli_kommentiert_nicht_moeglich", ["e"]),
    ("mcli_bildvergleich_fehlt", ["e"]),
    ("mcli_bildvergleich_nur_pdf", []),
    ("mcli_ergebnis_geschrieben", ["f"]),
    ("mcli_geaenderte_stellen", ["n"]),
    ("mcli_bildunterschiede", ["n"]),
    ("mcli_bildbericht_anregung", []),
    ("mcli_bildvergleich_geschrieben", ["f"]),
    ("mcli_ziel_ist_ordner", ["f"]),
    ("xl_k_jenseits", []),
    ("xl_k_jenseits_offen", []),
    ("xl_grenze_zeilen", ["blatt", "grenze", "n"]),
    ("xl_grenze_spalten", ["blatt", "grenze", "n"]),
    ("xl_grenze_gleich", []),
    ("xl_grenze_abweichend", ["n"]),
    ("xl_grenze_nicht_verglichen", []),
    ("erkennung_stand", ["f", "m", "n", "s"]),
    ("erkennung_frist", ["m", "n", "s"]),
    ("erkennung_seiten_bleiben", []),
    ("erkennung_seiten_verworfen", []),
    ("mcli_hilfe_ocr_zeitlimit", []),
    ("knopf_schliessen", []),
    ("sys_ordner", []),
    ("sys_schreibschutz", []),
    ("sys_berechtigung", []),
    ("sys_fehlt", []),
    ("sys_kein_ordner", []),
    ("sys_voll", []),
    ("sys_name_lang", []),
    ("sys_belegt", []),
    ("sys_vorhanden", []),
    ("sys_datentraeger", []),
    ("sys_sonst", ["n"]),
]
# Blanks at the edges that belong to the text: (leading, trailing).
EDGES = {
    "note_comment_new": ["  ", ""],
    "note_comments_new_count": ["  ", ""],
    "note_comment_removed": ["  ", ""],
    "hint": ["", " "],
    "created": ["", " "],
    "mcli_bildbericht_anregung": ["  ", ""],
}

FAMILY = re.compile(r"^- (?P<name>.+?) \((?P<count>\d+)\): (?P<keys>.*)$")
KEY = re.compile(r"`(?P<key>[a-z0-9_]+)`(?: \((?P<ph>[^)]*)\))?")
PLACEHOLDERS = re.compile(r"^[a-z_]+(, [a-z_]+)*$")


def main(path):
    keys = []
    for line in open(path, encoding="utf-8"):
        match = FAMILY.match(line.rstrip("\n"))
        if not match:
            continue
        found = []
        for key in KEY.finditer(match.group("keys")):
            ph = key.group("ph") or ""
            # A parenthesis that is not a list of placeholder names is a remark on the key.
            names = sorted(ph.split(", ")) if PLACEHOLDERS.match(ph) else []
            found.append({"key": key.group("key"), "placeholders": names})
        if len(found) != int(match.group("count")):
            sys.exit(f"family {match.group('name')!r}: {len(found)} keys, {match.group('count')} announced")
        keys.extend(found)
    names = [k["key"] for k in keys]
    if len(keys) != TOTAL or len(set(names)) != TOTAL:
        sys.exit(f"{len(keys)} keys ({len(set(names))} distinct), {TOTAL} expected")
    for key in keys:
        if key["key"] in CALLER_FILLED:
            key["placeholders"] = CALLER_FILLED[key["key"]]
    with_added = []
    for key in keys:
        with_added.append(key)
        with_added.extend({"key": name, "placeholders": []} for name in ADDED.get(key["key"], []))
    keys = with_added + [{"key": key, "placeholders": ph} for key, ph in APPENDED]
    ordered = [k for k in keys if k["key"] not in NACHWEIS] + [next(k for k in keys if k["key"] == n) for n in NACHWEIS]
    # One key per line, so that a change of the list reads well in a diff.
    dump = lambda value: json.dumps(value, ensure_ascii=False)
    out = sys.stdout
    out.write('{\n "keys": [\n')
    out.write(",\n".join("  " + dump(k) for k in ordered))
    out.write('\n ],\n "absent": ' + dump(ABSENT) + ',\n "edges": ' + dump(EDGES) + "\n}\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
