// semvora-scan-vergleich ALT.pdf NEU.pdf AUSGABE.pdf [--lang de] [--ocr-lang auto] [--autor NAME]:
// compares two scanned PDFs page image by page image and writes the annotated copy of the new
// version (markers on the changed places, a band naming each change); prints the change list,
// the word counts and the warnings as JSON on standard output and the progress on standard error.
// Ctrl-C cancels the run (nothing is written). Exit status 0 on success, 1 when the comparison
// fails, 2 for wrong arguments, 3 when cancelled.
//
// semvora-scan-vergleich --woerter SCAN.pdf [--lang de] [--ocr-lang auto]: prints the words the
// comparison reads on each page (page made level, read, filtered) as JSON, one array per page,
// each word [text, confidence, x0, top, x1, bottom] in pixels at 300 dpi; with --bilder DIR it also
// writes the image of each page as Tesseract gets it (DIR/seite-N.png).
//
// semvora-scan-vergleich ALT.pdf NEU.pdf --paar I J [--lang de] [--ocr-lang auto]: prints the
// line pairing of page I of ALT with page J of NEU (from 1) and the change items made of it, one
// line each; the pages' words are taken from the result cache when a comparison read them.
#include <atomic>
#include <csignal>
#include <iostream>

#include <opencv2/imgcodecs.hpp>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/scan_compare.hpp"
#include "quarvel/ocr/seitenbild.hpp"

namespace {

std::atomic<bool> abbrechen{false};

extern "C" void unterbrochen(int) { abbrechen = true; }

nlohmann::ordered_json als_json(const quarvel::engine::CompareResult& r) {
    using quarvel::text::to_utf8;
    nlohmann::ordered_json j;
    j["changes"] = nlohmann::ordered_json::array();
    for (const quarvel::engine::ChangeRecord& c : r.changes) {
        nlohmann::ordered_json e = {{"number", c.number},
                                    {"kind", c.kind},
                                    {"old", to_utf8(c.old_text)},
                                    {"new", to_utf8(c.new_text)},
                                    {"paragraph_index", c.paragraph_index},
                                    {"context", to_utf8(c.context)}};
        // the words of an inserted or removed page
        if (!c.kern_alt.empty()) e["kern_alt"] = to_utf8(c.kern_alt);
        if (!c.kern_neu.empty()) e["kern_neu"] = to_utf8(c.kern_neu);
        j["changes"].push_back(std::move(e));
    }
    j["words_inserted"] = r.words_inserted;
    j["words_deleted"] = r.words_deleted;
    j["words_total_old"] = r.words_total_old;
    j["words_total_new"] = r.words_total_new;
    j["warnings"] = r.warnings;
    return j;
}

int woerter_zeigen(const std::string& scan, const std::string& lang, const std::string& ocr_lang, const std::string& bilder) {
    namespace o = quarvel::ocr;
    nlohmann::json seiten = nlohmann::json::array();
    for (int i = 0; i < o::_page_count(scan); ++i) {
        nlohmann::json liste = nlohmann::json::array();
        if (auto [grau, farbe] = o::_page_gray(scan, i, nullptr, false); grau) {
            if (!bilder.empty()) cv::imwrite(bilder + "/seite-" + std::to_string(i + 1) + ".png", *grau);
            for (const o::OcrWord& w : o::_page_words(*grau, ocr_lang, lang, nullptr, o::_gerade_seite(*grau).drehung))
                liste.push_back({quarvel::text::to_utf8(w.text), w.conf.value_or(-1), w.x0, w.top, w.x1, w.bottom});
        }
        seiten.push_back(std::move(liste));
    }
    std::cout << seiten.dump() << '\n';
    return 0;
}

struct Gelesen {
    quarvel::ocr::GeradeSeite seite;
    quarvel::ocr::Woerter woerter;
};

Gelesen lesen(const std::string& scan, int i, const std::string& lang, const std::string& ocr_lang) {
    namespace o = quarvel::ocr;
    auto [grau, farbe] = o::_page_gray(scan, i, nullptr, false);
    if (!grau) throw std::runtime_error("page not rendered");
    Gelesen g{o::_gerade_seite(*grau), {}};
    const cv::Mat wie_gescannt = *grau;
    const auto schluessel = o::_ocr_cache_key("scan_gerade", scan, i, ocr_lang, lang);
    if (auto wert = o::_ocr_cache_get(schluessel))
        if (auto* w = std::get_if<o::Woerter>(&*wert)) g.woerter = *w;
    if (g.woerter.empty()) {
        g.woerter = o::_page_words(wie_gescannt, ocr_lang, lang, nullptr, g.seite.drehung);
        if (!g.woerter.empty()) o::_ocr_cache_put(schluessel, g.woerter);
    }
    return g;
}

int paar_zeigen(const std::string& alt, const std::string& neu, int i, int j, const std::string& lang, const std::string& ocr_lang) {
    namespace o = quarvel::ocr;
    using quarvel::text::to_utf8;
    const Gelesen a = lesen(alt, i - 1, lang, ocr_lang), b = lesen(neu, j - 1, lang, ocr_lang);
    std::vector<o::ScanLine> za = o::_words_to_lines(a.woerter), zb = o::_words_to_lines(b.woerter);
    o::_fragmente_angleichen(za, zb);
    std::vector<std::u32string> ka, kb;
    for (const o::ScanLine& l : za) ka.push_back(o::_line_key(l));
    for (const o::ScanLine& l : zb) kb.push_back(o::_line_key(l));
    const std::vector<o::Zeilenpaar> paare = o::_pair_lines(za, zb);
    for (const o::Zeilenpaar& p : paare)
        std::cout << p.kind << "\t" << (p.alt ? to_utf8(p.alt->text) : "") << "\t" << (p.neu ? to_utf8(p.neu->text) : "") << '\n';
    std::cout << "--- items\n";
    for (const o::ScanItem& it : o::_collect_items(paare, a.seite.grau, b.seite.grau, lang, ka, kb))
        std::cout << it.kind << "\t" << to_utf8(it.old_text) << "\t" << to_utf8(it.new_text) << "\ty " << it.y_ref << '\n';
    for (const o::ScanItem& it : o::_restflaechen_befunde(a.seite.grau, b.seite.grau, za, zb, lang, j))
        std::cout << it.kind << "\t" << to_utf8(it.new_text) << "\ty " << it.y_ref << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Compares two scanned PDFs and writes the annotated copy of the new one."};
    std::string alt, neu, ausgabe, lang = "de", ocr_lang = "auto", autor;
    bool woerter = false;
    std::vector<int> paar;
    std::string bilder;
    app.add_option("ALT", alt, "the old scan")->required();
    app.add_option("NEU", neu, "the new scan");
    app.add_option("AUSGABE", ausgabe, "the annotated PDF to write");
    app.add_flag("--woerter", woerter, "print the words read on each page of ALT");
    app.add_option("--bilder", bilder, "with --woerter: a folder for the page images Tesseract reads");
    app.add_option("--paar", paar, "print the line pairing of page I of ALT with page J of NEU")->expected(2);
    app.add_option("--lang", lang, "report language (de)");
    app.add_option("--ocr-lang", ocr_lang, "recognition language (auto)");
    app.add_option("--autor", autor, "name in the band note (Semvora)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (woerter) return woerter_zeigen(alt, lang, ocr_lang, bilder);
    if (paar.size() == 2) return paar_zeigen(alt, neu, paar[0], paar[1], lang, ocr_lang);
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
