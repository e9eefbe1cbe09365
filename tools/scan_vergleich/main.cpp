// semvora-scan-vergleich ALT.pdf NEU.pdf AUSGABE.pdf [--lang de] [--ocr-lang auto] [--autor NAME]:
// compares two scanned PDFs page image by page image and writes the annotated copy of the new
// version (markers on the changed places, a band naming each change); prints the change list,
// the word counts and the warnings as JSON on standard output and the progress on standard error.
// Ctrl-C cancels the run (nothing is written). Exit status 0 on success, 1 when the comparison
// fails, 2 for wrong arguments, 3 when cancelled.
//
// semvora-scan-vergleich --woerter SCAN.pdf [--lang de] [--ocr-lang auto]: prints the words the
// comparison reads on each page (page made level, read, filtered) as JSON, one array per page,
// each word [text, confidence, x0, top, x1, bottom] in pixels at 300 dpi.
#include <atomic>
#include <csignal>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/scan_compare.hpp"
#include "quarvel/ocr/seitenbild.hpp"

namespace {

std::atomic<bool> abbrechen{false};

extern "C" void unterbrochen(int) { abbrechen = true; }

nlohmann::ordered_json als_json(const quarvel::engine::CompareResult& r) {
    using quarvel::text::to_utf8;
    nlohmann::ordered_json j;
    j["changes"] = nlohmann::ordered_json::array();
    for (const quarvel::engine::ChangeRecord& c : r.changes)
        j["changes"].push_back({{"number", c.number},
                                {"kind", c.kind},
                                {"old", to_utf8(c.old_text)},
                                {"new", to_utf8(c.new_text)},
                                {"paragraph_index", c.paragraph_index},
                                {"context", to_utf8(c.context)}});
    j["words_inserted"] = r.words_inserted;
    j["words_deleted"] = r.words_deleted;
    j["words_total_old"] = r.words_total_old;
    j["words_total_new"] = r.words_total_new;
    j["warnings"] = r.warnings;
    return j;
}

int woerter_zeigen(const std::string& scan, const std::string& lang, const std::string& ocr_lang) {
    namespace o = quarvel::ocr;
    nlohmann::json seiten = nlohmann::json::array();
    for (int i = 0; i < o::_page_count(scan); ++i) {
        nlohmann::json liste = nlohmann::json::array();
        if (auto [grau, farbe] = o::_page_gray(scan, i, nullptr, false); grau)
            for (const o::OcrWord& w : o::_page_words(o::_gerade_seite(*grau).grau, ocr_lang, lang))
                liste.push_back({quarvel::text::to_utf8(w.text), w.conf.value_or(-1), w.x0, w.top, w.x1, w.bottom});
        seiten.push_back(std::move(liste));
    }
    std::cout << seiten.dump() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Compares two scanned PDFs and writes the annotated copy of the new one."};
    std::string alt, neu, ausgabe, lang = "de", ocr_lang = "auto", autor;
    bool woerter = false;
    app.add_option("ALT", alt, "the old scan")->required();
    app.add_option("NEU", neu, "the new scan");
    app.add_option("AUSGABE", ausgabe, "the annotated PDF to write");
    app.add_flag("--woerter", woerter, "print the words read on each page of ALT");
    app.add_option("--lang", lang, "report language (de)");
    app.add_option("--ocr-lang", ocr_lang, "recognition language (auto)");
    app.add_option("--autor", autor, "name in the band note (Semvora)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (woerter) return woerter_zeigen(alt, lang, ocr_lang);
    if (neu.empty() || ausgabe.empty()) {
        std::cerr << "NEU and AUSGABE are required\n";
        return 2;
    }
    std::signal(SIGINT, unterbrochen);
    int status = 0;
    try {
        const auto [pfad, ergebnis] = quarvel::ocr::build_scan_annotated_pdf(
            alt, neu, ausgabe, autor, lang, ocr_lang,
            [](int erledigt, int gesamt, std::string_view phase) {
                std::cerr << phase << ' ' << erledigt << '/' << gesamt << '\n';
            },
            [] { return abbrechen.load(); });
        std::cout << als_json(ergebnis).dump(2) << '\n';
    } catch (const quarvel::ocr::OcrCancelled& e) {
        std::cerr << e.what() << '\n';
        status = 3;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        status = 1;
    }
    quarvel::laufspuren_entfernen();
    return status;
}
