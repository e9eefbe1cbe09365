// semvora-pdf-nach-word PDF DOCX [--schrift FAMILY] [--ohne-erkennung]: rebuilds the PDF as a
// formatted Word document with the program's own reconstruction and prints the written path and
// whether it came from the reconstruction cache. Text recognition reads pages without a text layer
// unless --ohne-erkennung is given. Exit status 0 on success, 1 when the rebuild fails, 2 for wrong
// arguments.
#include <chrono>
#include <iostream>

#include <CLI/CLI.hpp>

#include "quarvel/faithful/pdf_to_docx.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/leseranbindung.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Rebuilds a text PDF as a formatted Word document."};
    std::string pdf, docx, schrift;
    bool ohne_erkennung = false;
    app.add_option("PDF", pdf, "the PDF to rebuild")->required();
    app.add_option("DOCX", docx, "the Word document to write")->required();
    app.add_option("--schrift", schrift, "base font family (default: the PDF's own)");
    app.add_flag("--ohne-erkennung", ohne_erkennung, "no text recognition of pages without text");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (!ohne_erkennung) quarvel::ocr::beim_leser_anmelden();
    int status = 0;
    try {
        const auto start = std::chrono::steady_clock::now();
        const auto pfad = quarvel::faithful::build_docx_from_pdf(pdf, docx, schrift);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << pfad.string() << " (" << s << " s)\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        status = 1;
    }
    quarvel::laufspuren_entfernen();
    return status;
}
