/*
 * Connects page, region and line recognition to the reading subsystem by filling a table of
 * callbacks and handing it over. Whole pages are read in parallel under the watch bound to the
 * calling thread, then repaired with the words of the whole document in view, and last converted
 * to the reader's own word type. Regions and lines are converted directly, without those
 * document-wide repairs. The watch supplies the cancel test for pages and regions.
 */
#include "quarvel/ocr/leseranbindung.hpp"

#include <algorithm>
#include <opencv2/core.hpp>

#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/aufsicht.hpp"
#include "quarvel/ocr/erkennung.hpp"
#include "quarvel/ocr/lesungen.hpp"
#include "quarvel/ocr/ocr.hpp"
#include "quarvel/ocr/paragraphzeichen.hpp"
#include "quarvel/ocr/sprachdaten.hpp"
#include "quarvel/ocr/sprachwahl.hpp"
#include "quarvel/reading/texterkennung.hpp"

namespace quarvel::ocr {

namespace fs = std::filesystem;

namespace {

reading::Erkanntwort lesewort(const OcrWord& w) {
    return {w.x0, w.x1, w.top, w.bottom, w.text, w.conf.value_or(-1.0)};
}

std::vector<reading::Erkanntwort> lesewoerter(const Woerter& woerter) {
    std::vector<reading::Erkanntwort> aus;
    aus.reserve(woerter.size());
    for (const OcrWord& w : woerter) aus.push_back(lesewort(w));
    return aus;
}

// The cancel test of the watch of the run on this thread (none without one).
CancelTest abbruchtest(Erkennungsaufsicht* aufsicht) {
    if (!aufsicht) return nullptr;
    return [aufsicht] { return aufsicht->soll_enden(); };
}

// The pages read in parallel under the watch of the run on this thread, margin noise left out,
// then the repairs that need every page of the document: readings unified over all words, section
// signs completed and outline marks restored over the pages that gave words.
std::vector<reading::Seitenerkennung> seiten_lesen(const fs::path& path, const std::vector<int>& seiten,
                                                   std::string_view lang, std::string_view ui_hint, int threads) {
    Erkennungsaufsicht* aufsicht = gebundene_aufsicht();
    Seitenfortschritt fortschritt;
    // The destructor ends the watch on every way out, also when the reading throws OcrCancelled;
    // without a watch it does nothing.
    struct Ende {
        Erkennungsaufsicht* aufsicht;
        ~Ende() {
            if (aufsicht) aufsicht->beenden();
        }
    } ende{aufsicht};
    if (aufsicht) {
        aufsicht->beginnen(path, seiten);
        fortschritt = [aufsicht, &path](int seite, int, int) { aufsicht->gelesen(path, seite); };
    }
    std::vector<Seitenlesung> lesungen =
        ocr_pdf_seiten_lesen(path, seiten, lang, ui_hint, abbruchtest(aufsicht), fortschritt, threads);
    // Margin words go first so that they cannot serve as evidence for the unification or the later
    // repairs.
    for (Seitenlesung& l : lesungen)
        std::erase_if(l.woerter, [](const OcrWord& w) { return w.randlesung; });

    // The unification works on a copy, so a failure inside it leaves the pages as read. Copying
    // back by position relies on it keeping the number and order of the words.
    try {
        Woerter alle;
        for (const Seitenlesung& l : lesungen) alle.insert(alle.end(), l.woerter.begin(), l.woerter.end());
        vereinheitliche_lesungen(alle);
        auto it = alle.begin();
        for (Seitenlesung& l : lesungen)
            for (OcrWord& w : l.woerter) w = std::move(*it++);
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:2177");
    }
    // Entry i of both lists belongs to the same page. The words are moved out of the pages, so the
    // loop after the repairs must run even when a repair fails; that is why each repair catches
    // its own exceptions.
    std::vector<Seitenlesung*> mit_woertern;
    std::vector<Woerter> listen;
    for (Seitenlesung& l : lesungen)
        if (!l.woerter.empty()) {
            mit_woertern.push_back(&l);
            listen.push_back(std::move(l.woerter));
        }
    try {
        ergaenze_paragraphzeichen(listen);
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:2186");
    }
    try {
        vereinheitliche_gliederungsmarken(listen);
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_pdf:2195");
    }
    for (std::size_t i = 0; i < listen.size(); ++i) mit_woertern[i]->woerter = std::move(listen[i]);

    std::vector<reading::Seitenerkennung> aus;
    for (const Seitenlesung& l : lesungen) aus.push_back({l.seite, lesewoerter(l.woerter), l.text, l.hoehe});
    return aus;
}

std::vector<reading::Erkanntwort> zeile_lesen(const pdf::Rasterbild& bild, std::string_view lang, int psm,
                                              std::string_view whitelist) {
    if (bild.breite <= 0 || bild.hoehe <= 0 ||
        bild.pixel.size() < static_cast<std::size_t>(bild.breite) * static_cast<std::size_t>(bild.hoehe) * 3)
        return {};
    // The matrix borrows the pixel buffer without copying it, with rows packed at three bytes a
    // pixel; a 100 x 20 image therefore needs the 6000 bytes tested above.
    const cv::Mat rgb(bild.hoehe, bild.breite, CV_8UC3, const_cast<std::uint8_t*>(bild.pixel.data()));
    // Scale 1.0 leaves the boxes in pixels of the line image.
    return lesewoerter(_tesseract_words(rgb, lang, 1.0, psm, std::string(whitelist)));
}

}  // namespace

void beim_leser_anmelden() {
    reading::Texterkennung t;
    t.verfuegbar = [] { return is_ocr_available(); };
    t.sprachdaten_sicherstellen = [](const std::vector<std::string>& sprachen) { return sprachdaten::sicherstellen(sprachen); };
    t.seiten_lesen = seiten_lesen;
    // The bound watch is looked up at each call, on the thread that asks for the region, not when
    // the entries are installed.
    t.region_lesen = [](const fs::path& path, int seite, const std::array<double, 4>& region, std::string_view lang,
                        std::string_view ui_hint) {
        return lesewoerter(
            ocr_pdf_region_words(path, seite, region, lang, ui_hint, nullptr, abbruchtest(gebundene_aufsicht())));
    };
    t.zeile_lesen = zeile_lesen;
    t.backend = [] { return ocr_available_backend(); };
    t.sprachen = [] { return available_ocr_languages(); };
    t.letzter_fehler = [] { return last_ocr_error(); };
    t.diagnose = [] { return ocr_diagnostics(); };
    reading::texterkennung_eintragen(std::move(t));
}

}  // namespace quarvel::ocr
