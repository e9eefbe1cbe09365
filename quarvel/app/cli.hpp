// The main command line: "Semvora alt neu [options]" compares one original with one revised
// version and writes a tracked-changes DOCX and a redline PDF (for two workbooks a result workbook
// and, with --pdf, the spreadsheet PDF), prints what it did line by line in German,
// optionally writes a JSON result and files the signed comparison certificate in every output. It
// is also the door to "verify" and to "stapel" and "kette" (quarvel/app/stapel_cli.hpp).
//
// The command line only parses: the options become one run record for the one road of
// quarvel/app/lauf.hpp, which decides once where the result comes from (the native Word build or
// reading + engine), gives that result to every writer asked for and reports what happened; this
// module words each event as its line, as it happens, and the outcome as the closing lines
// (timing, the result's warnings, checksums, summary, JSON result, certificate).
//
// A road this build does not contain is not called. Where it has a fallback the run takes it
// with a "Hinweis:" line: a DOC or RTF file that cannot be converted is read as it is, the native
// Word mode falls back to the generic Word writer, the printed PDF and a failed annotated PDF to
// the redline PDF router (which names its own fallbacks in the result's warnings); a failed
// spreadsheet PDF is named and the run goes on. A failure of reading, of the comparison, of the generic Word writer or of the
// redline router passes to the caller (status 1); optional steps never end a finished run. Every written
// DOCX gets the validity check ("WORD-PRUEFUNG" lines) and, with --nachspeichern, Word's re-save,
// which off Windows is reported as not done.
//
// Exit status: 0 finished run (also "-h"), 1 a failed run, and a finished run whose JSON result
// or certificate file was asked for and could not be written (its outputs stay), 2 usage error
// or refused input, 3 from verify only.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/base/error.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::lauf {
struct Meldung;
}

namespace quarvel::kommandozeile {

using Worte = std::vector<std::string>;
using Pfad = std::filesystem::path;

// The notice for a revised file that is no Word file, in the language given (no line break);
// shared with the other front ends.
std::string fidelity_notice(std::string_view lang);

// Runs the command line; every line goes to out, parser errors to err.
int _cli(const Worte& argv, std::ostream& out, std::ostream& err);
int _cli(const Worte& argv);

// The usage line of the option parser, ending with a line break.
std::string nutzung();

// An event of a run as the line(s) the command line prints for it, as it happens.
void meldung_ausgeben(std::ostream& out, const lauf::Meldung& meldung);

// True when the path ends in the extension (given in lower case with its dot), in any case.
bool endet_auf(const Pfad& pfad, std::string_view endung);

// True only when both paths end in ".docx" (any case): only Word files carry real paragraph marks.
bool _struktur_verlaesslich(const Pfad& alt, const Pfad& neu);

// The output base name of a pair (frame/util.hpp), shared with the window.
using quarvel::ausgabe_basisname;

// A number with one decimal place, independent of the process locale ("87.5", "100.0").
std::string dezimal(double wert, int stellen = 1);
// A count in the German lines of the console: "1 Paar", "2 Paare", the form chosen by German's
// plural rule.
std::string anzahl_de(long n, std::string_view einzahl, std::string_view mehrzahl);
// The value rounded to that many decimal places (correctly rounded on its decimal text).
double gerundet(double wert, int stellen);

// "Zeiten: " and the entries of 0.05 s or more, each "name 1.2 s", joined by " | "; empty when
// no entry is that long (a line with nothing after "Zeiten: " says nothing).
std::string zeitenzeile(const std::vector<std::pair<std::string, double>>& zeiten);

// The checksum object: "ursprungsfassung" and "vergleichsfassung" (empty text for an
// unreadable file); an empty object when computing fails.
nlohmann::ordered_json _pruefsummen_json(const Pfad& alt, const Pfad& neu);

// The JSON result of a document comparison (see the usage text); display paths are written
// absolute.
nlohmann::ordered_json dokument_json(const engine::CompareResult& result, const Pfad& alt, const Pfad& neu);

// The JSON result of a workbook comparison: every change entry with sheet, cell, kind, old and
// new; format signatures written in words of the language.
nlohmann::ordered_json tabellen_json(const spreadsheet::WorkbookDiff& diff, const Pfad& alt, const Pfad& neu,
                                     std::string_view lang);

// Writes the JSON text (two-blank indentation, non-ASCII as itself, no final line break) to
// the path, replacing an existing file (never through a link planted under its name). Throws
// AusgabedateiFehler naming the cause when it cannot.
void json_schreiben(const Pfad& pfad, const nlohmann::ordered_json& wert);

}  // namespace quarvel::kommandozeile
