// semvora-redline-wege ALT.pdf NEU.pdf ORDNER [--lang en]: compares the two PDFs as the command
// line does and writes ORDNER/overlay.pdf and ORDNER/faithful.pdf, the overlay redline and the
// format-faithful redline of the same result, each by itself (the router writes only the first
// that succeeds). Prints each written path or the reason a road failed. Exit status 0 when both
// were written, 1 otherwise, 2 for wrong arguments.
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "quarvel/app/vergleichsweg.hpp"
#include "quarvel/faithful/anmeldung.hpp"
#include "quarvel/faithful/output_pdf_faithful.hpp"
#include "quarvel/faithful/output_pdf_overlay.hpp"
#include "quarvel/frame/spuren.hpp"

namespace fs = std::filesystem;
using namespace quarvel;

int main(int argc, char** argv) {
    CLI::App app{"Writes the overlay and the format-faithful redline of a PDF pair."};
    std::string alt, neu, ordner, lang = "de";
    app.add_option("ALT", alt, "the original PDF")->required();
    app.add_option("NEU", neu, "the revised PDF")->required();
    app.add_option("ORDNER", ordner, "the folder to write into")->required();
    app.add_option("--lang", lang, "language of the appendix");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    faithful::beim_leser_anmelden();  // as the program's start does
    int status = 0;
    try {
        fs::create_directories(ordner);
        engine::CompareOptions o;
        const engine::CompareResult ergebnis =
            kommandozeile::paar_vergleichen(kommandozeile::paar_lesen(alt, neu, lang), alt, neu, o, lang, std::nullopt, false);
        faithful::FaithfulOptionen fo;
        fo.lang = lang;
        fo.options = o;
        for (const bool overlay : {true, false}) {
            engine::CompareResult r = ergebnis;
            const fs::path ziel = fs::path(ordner) / (overlay ? "overlay.pdf" : "faithful.pdf");
            try {
                if (overlay)
                    faithful::build_overlay_redline_pdf(alt, neu, ziel, &r, fo);
                else
                    faithful::build_faithful_redline_pdf(alt, neu, ziel, &r, fo);
                std::cout << ziel.string() << " (" << r.changes.size() << " entries)\n";
            } catch (const std::exception& e) {
                std::cerr << ziel.string() << ": " << e.what() << '\n';
                status = 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        status = 1;
    }
    laufspuren_entfernen();
    return status;
}
