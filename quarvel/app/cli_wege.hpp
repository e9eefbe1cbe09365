// The roads the main command line calls, as one table of functions that the start-up fills
// with whatever this build contains. The command line belongs to the application frame and
// knows neither the engine's nor the readers' records: documents and results travel as opaque
// handles, and the command line reads a result through the record `Befund` that the table
// makes from it.
//
// An empty entry is a road this build does not have. The command line treats it like a road
// that failed: it takes the fallback of that road and prints the notice of that fallback, and
// never writes a file in its place. Where the road has no fallback (reading, comparing, the
// generic Word writer, the redline PDF router, the workbook comparison and its result workbook),
// the run ends with status 1 and a sentence that names the missing part.
#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::kommandozeile {

using Worte = std::vector<std::string>;
using Pfad = std::filesystem::path;

// The options of one document comparison as the command line sets them. The fields the
// command line leaves alone keep the engine's defaults; they are named like the engine's so
// that the certificate records the same settings.
struct Vergleichsoptionen {
    int xl_rundung = -1;
    std::vector<std::string> xl_ausschluss;
    std::string xl_schluessel;
    bool ignore_case = false;
    bool ignore_punctuation = false;
    bool ignore_formatting = false;
    bool ignore_multiple_spaces = true;
    bool case_sensitive = false;
    bool ocr_tolerant = false;
    std::string ocr_lang;
    bool zeichen_streng = false;
};

// One read document. The record itself stays with the reader; copies of the handle share it.
struct Dokument {
    std::any inhalt;
    std::vector<std::string> warnings;  // the reader's notices, in the notice language
    bool aus_erkennung = false;         // text from recognition or from a foreign recognition layer
};

// A comparison result. The record belongs to the subsystem that made it; copies of the handle
// share it, so a warning added through one handle shows through every other.
struct Ergebnis {
    std::any inhalt;
};

// One entry of the list of changes as the command line reports it.
struct Aenderung {
    int number = 0;
    std::string kind;
    std::string old_text;  // UTF-8
    std::string new_text;
    int paragraph_index = 0;
};

// What the command line reads of a document result, taken when asked (writers may have added
// warnings since the last reading).
struct Befund {
    bool identisch = false;
    double similarity = 0.0;
    double bestand_unveraendert = 0.0;
    double neuer_umfang = 0.0;
    long words_inserted = 0;
    long words_deleted = 0;
    long words_moved = 0;
    long format_changes = 0;
    std::vector<Aenderung> changes;
    std::vector<std::string> warnings;
    // Embedded objects inserted and removed; set only by the native Word road.
    std::optional<long> objekte_eingefuegt;
    std::optional<long> objekte_entfallen;
};

// A workbook comparison result (opaque, like Ergebnis) and what the command line reads of it.
struct Tabellenergebnis {
    std::any inhalt;
};
struct Zellaenderung {
    std::string sheet;
    std::string cell;
    std::string kind;
    std::string old;
    std::string neu;
};
struct Tabellenbefund {
    bool identisch = false;
    double similarity = 0.0;
    std::vector<Zellaenderung> changes;
    std::vector<std::string> warnings;
};

// The recoverability figures of one written Word file ("alt_zeichen", "neu_zeichen", gaps and
// surpluses); empty when nothing could be measured.
using Rueckgewinnungswerte = std::map<std::string, long>;

// What a writer of the generic roads is given besides the result.
struct Schreibauftrag {
    Pfad ziel;
    Pfad anzeige_alt;  // the paths as the user gave them
    Pfad anzeige_neu;
    std::string author;
    std::string lang;
    bool detail = true;
    Vergleichsoptionen options;
};

// What a road that reads and compares by itself (native Word, printed PDF) is given.
struct Eigenauftrag {
    Pfad alt;  // working paths
    Pfad neu;
    Pfad ziel;
    Vergleichsoptionen options;
    std::string author;
    std::string lang;
    bool detail = true;
    Pfad anzeige_alt;
    Pfad anzeige_neu;
};

struct NativesPaar {
    Pfad docx;
    std::optional<Pfad> druckvorlage;  // no value when the flat template failed
    Ergebnis ergebnis;
};

struct Wege {
    // --- reading and comparing ---
    // The pre-check sentence, or empty text when the file can be compared.
    std::function<std::string(const Pfad&, const std::string& lang)> eingabe_pruefen;
    // DOC and RTF to a DOCX working copy; other paths unchanged. Throws when no conversion works.
    std::function<Pfad(const Pfad&)> ensure_docx;
    std::function<Dokument(const Pfad&, const std::string& lang, bool marken_behalten)> lesen;
    std::function<void(Dokument&, Dokument&)> erkennungsgroessen_angleichen;
    // The number of paragraphs whose outline marks were aligned.
    std::function<int(Dokument&, Dokument&)> gliederungsmarken_angleichen;
    std::function<Ergebnis(const Dokument& alt, const Dokument& neu, const Vergleichsoptionen&,
                           const std::vector<std::string>& warnings, bool structure_reliable)>
        vergleichen;
    std::function<Befund(const Ergebnis&)> befund;
    std::function<void(const Ergebnis&, const std::string& warnung)> warnung_anfuegen;
    // Stores the recoverability figures on the result (empty figures remove them).
    std::function<void(const Ergebnis&, const Rueckgewinnungswerte&)> rueckgewinnung_setzen;

    // --- workbooks ---
    std::function<bool(const Pfad&)> ist_tabelle;
    std::function<Tabellenergebnis(const Pfad& alt, const Pfad& neu)> tabellen_vergleichen;
    std::function<Tabellenbefund(const Tabellenergebnis&)> tabellenbefund;
    // (result, output path, original, revised, author, lang) -> written path.
    std::function<Pfad(const Tabellenergebnis&, const Pfad&, const Pfad&, const Pfad&, const std::string&,
                       const std::string&)>
        ergebnismappe;
    std::function<Pfad(const Tabellenergebnis&, const Pfad&, const Pfad&, const Pfad&, const std::string&,
                       const std::string&)>
        tabellen_pdf;
    // A format signature in words of the language.
    std::function<std::string(const std::string& signatur, const std::string& lang)> format_beschreiben;

    // --- native Word road ---
    std::function<std::pair<Pfad, Ergebnis>(const Eigenauftrag&)> native_docx;
    // The tracked DOCX at auftrag.ziel and the flat print template at the given path.
    std::function<NativesPaar(const Eigenauftrag&, const Pfad& druckvorlage)> native_paar;

    // --- generic writers ---
    std::function<Pfad(const Ergebnis&, const Schreibauftrag&)> docx_schreiben;
    // The router over the PDF roads; it may add route notices to the result.
    std::function<Pfad(const Ergebnis&, const Schreibauftrag&)> redline_pdf;
    std::function<bool(const Pfad& alt, const Pfad& neu, const Ergebnis&)> annotierte_pdf_empfohlen;
    // (original, revised, output, result, author, lang) -> (written path, comments entered).
    std::function<std::pair<Pfad, int>(const Pfad&, const Pfad&, const Pfad&, const Ergebnis&, const std::string&,
                                       const std::string&)>
        annotierte_pdf;

    // --- printing and self-checks ---
    // (template, output, result, lang) -> written path; the result is the one given.
    std::function<Pfad(const Pfad&, const Pfad&, const Ergebnis&, const std::string&)> pdf_aus_druckvorlage;
    // Prints a PDF from a comparison of its own: (written path, that comparison's result).
    std::function<std::pair<Pfad, Ergebnis>(const Eigenauftrag&)> native_redline_pdf;
    // The stage seconds of the last print, by stage name.
    std::function<std::map<std::string, double>()> letzte_pdf_zeiten;
    std::function<std::vector<std::string>(const Pfad&)> docx_pruefen;
    // Lets Word re-save the file: (success, reason text).
    std::function<std::pair<bool, std::string>(const Pfad&)> word_nachspeichern;
    std::function<Rueckgewinnungswerte(const Pfad&, const Ergebnis&)> rueckgewinnung_messen;
    std::function<long(const Rueckgewinnungswerte&)> beanstandet;
    std::function<bool(const Pfad&, const Rueckgewinnungswerte&, const std::string& lang)> nachweis_eintragen;

    // --- batch and chain ---
    std::function<int(const Worte&, const std::string& betriebsart)> stapel;
};

}  // namespace quarvel::kommandozeile
