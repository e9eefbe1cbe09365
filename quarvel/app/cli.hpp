// The main command line: "Semvora alt neu [options]" compares one original with one revised
// version and writes a tracked-changes DOCX, a redline PDF or both (for two workbooks a result
// workbook and optionally a spreadsheet PDF), prints what it did line by line in German,
// optionally writes a JSON result and files the signed comparison certificate in every output.
// It is also the door to "verify", "stapel" and "kette".
//
// Roads are tried in a fixed order and fall back from one to the next with a "Hinweis:" line.
// Optional steps never end a finished run; a failure of reading, of the comparison itself, of
// the generic Word writer, of the redline PDF router or of the workbook comparison passes to the
// caller (status 1).
//
// Every output of a run comes from one comparison result, and so do the summary, the JSON
// result and the certificate. When the printed PDF is made by a comparison of its own, that
// comparison's result becomes the run's result, which is possible only while no other output
// has been written; otherwise the printed PDF is not made from a second comparison and the PDF
// takes the next road. Every PDF road after the print (annotated PDF, redline router) is given
// the run's result; none compares again.
//
// Exit status: 0 finished run (also "-h"), 2 usage error or refused input, 3 from verify only;
// stapel and kette return their own codes.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/base/error.hpp"
#include "quarvel/app/cli_wege.hpp"

namespace quarvel::kommandozeile {

// The notice for a revised file that is no Word file; shared with the other front ends.
inline constexpr std::string_view FIDELITY_NOTICE =
    "Das Vergleichsdokument ist keine Word-Datei; der originalgetreue Word-Vergleich ist nicht moeglich. Der "
    "Vergleich wird als vereinfachte Textfassung erstellt; Nummerierung, Einrueckung, Schriften sowie Fett-, "
    "Farb- und Hervorhebungsformatierungen bleiben dabei moeglicherweise nicht vollstaendig erhalten.\n";

// The message of a conversion to DOCX that no program could do.
inline constexpr std::string_view KONVERTIERUNG_UNMOEGLICH =
    "Die Datei konnte nicht nach DOCX konvertiert werden. Bitte installieren Sie Microsoft Word oder LibreOffice, "
    "oder speichern Sie die Datei als DOCX.";

// A road this build does not contain; the message names it.
class WegFehlt : public Error {
public:
    explicit WegFehlt(std::string_view weg);
    const char* kind() const noexcept override { return "WegFehlt"; }
};

// Runs the command line with the roads of this build; every line goes to out, parser errors
// to err.
int _cli(const Worte& argv, const Wege& wege, std::ostream& out, std::ostream& err);
int _cli(const Worte& argv, const Wege& wege);

// The usage line of the option parser, ending with a line break.
std::string nutzung();

// True when the path ends in the extension (given in lower case with its dot), in any case.
bool endet_auf(const Pfad& pfad, std::string_view endung);

// True only when both paths end in ".docx" (any case): only Word files carry real paragraph marks.
bool _struktur_verlaesslich(const Pfad& alt, const Pfad& neu);

// "Semvora {0} vs {1}" from the two file names without extension, each cut to its first 60
// code points, with \ / : * ? " < > | removed afterwards. When the name would take more than
// 200 bytes, the longer of the two names is cut further (by code points) until it fits, so that
// a numbered name with any output extension stays within the 255 bytes a file name may have.
std::string ausgabe_basisname(const Pfad& alt, const Pfad& neu);

// A number with one decimal place, independent of the process locale ("87.5", "100.0").
std::string dezimal(double wert, int stellen = 1);
// The value rounded to that many decimal places (correctly rounded on its decimal text).
double gerundet(double wert, int stellen);

// "Zeiten: " and the entries of 0.05 s or more, each "name 1.2 s", joined by " | ".
std::string zeitenzeile(const std::vector<std::pair<std::string, double>>& zeiten);

// The checksum object: "ursprungsfassung" and "vergleichsfassung" (empty text for an
// unreadable file); an empty object when computing fails.
nlohmann::ordered_json _pruefsummen_json(const Pfad& alt, const Pfad& neu);

// The JSON results (see the usage text); display paths are written absolute.
nlohmann::ordered_json dokument_json(const Befund& befund, const Pfad& alt, const Pfad& neu);
nlohmann::ordered_json tabellen_json(const Tabellenbefund& befund, const Pfad& alt, const Pfad& neu,
                                     const std::function<std::string(const std::string&)>& format_in_worten);

// Writes the JSON text (two-blank indentation, non-ASCII as itself, no final line break) to
// the path, replacing an existing file. Throws std::system_error when it cannot.
void json_schreiben(const Pfad& pfad, const nlohmann::ordered_json& wert);

}  // namespace quarvel::kommandozeile
