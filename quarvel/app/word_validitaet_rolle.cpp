/*
 * Checks the named Word files one after another with printing::pruefe and reports each on out. The
 * exit status gathers the results: it starts at 0, and one file with findings sets it to 1 for
 * good. A file that cannot be checked stops the loop at once.
 */
#include "quarvel/app/word_validitaet_rolle.hpp"

#include <exception>
#include <ostream>

#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/printing/word_validitaet.hpp"

namespace quarvel {

int word_validitaet_main(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    if (argv.size() < 2) {
        const std::string programm = argv.empty() ? "semvora --word-validitaet" : "semvora " + argv[0];
        out << "Aufruf: " << programm << " DATEI.docx [DATEI.docx ...]\n"
            << "Prueft geschriebene Word-Dateien auf bekannte Ausloeser der Reparaturmeldung von Microsoft Word\n"
            << "(fehlende Pflichtteile, fehlerhaftes XML, Elementreihenfolge, Aenderungsmarkierungen, Felder und\n"
            << "Bereiche, Beziehungen, Inhaltstypen, Formatvorlagen, Nummerierung, Kommentare).\n"
            << "Exit-Status: 0 ohne Befund, 1 mit Befund oder bei nicht pruefbarer Datei, 2 ohne Datei.\n";
        return 2;
    }
    int status = 0;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        std::vector<std::string> befunde;
        try {
            befunde = printing::pruefe(utf8_pfad(argv[i]));
        } catch (const std::exception& e) {
            // out is flushed before err is written, so that the lines keep their order when both
            // go to the same place.
            out << std::flush;
            err << "FEHLER  " << argv[i] << ": nicht pruefbar: " << e.what() << '\n' << std::flush;
            // Paths after this one are not checked and get no line.
            return 1;
        }
        if (befunde.empty()) {
            out << "OK      " << argv[i] << '\n';
            continue;
        }
        status = 1;
        out << "FEHLER  " << argv[i] << '\n';
        for (const std::string& b : befunde) out << "   - " << b << '\n';
    }
    out << std::flush;
    return status;
}

}  // namespace quarvel
