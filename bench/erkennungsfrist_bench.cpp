// A long scan under a recognition time limit: a generated image-only PDF (300 pages by default)
// is read the way the document reader reads it, under a run's watch with the limit given, and the
// program prints the progress lines of the watch, the pages read when the limit ended the reading,
// how far past the limit the reading ran, and what a second reading of the same file (the pages
// read first come from the result cache; the limit again) adds.
//
//   build/bench/bench_erkennungsfrist [pages] [seconds]     default: 300 pages, 20 s
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/eigene_wurzel.hpp"
#include "bench/systemlast.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/aufsicht.hpp"
#include "quarvel/ocr/leseranbindung.hpp"
#include "quarvel/ocr/ocrwort.hpp"
#include "quarvel/reading/texterkennung.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;
using Sekunden = std::chrono::duration<double>;

namespace {

// One limited reading: the pages read and the seconds it took.
std::pair<int, double> lesen(const fs::path& pdf, const std::vector<int>& nummern, double frist) {
    quarvel::ocr::Erkennungsaufsicht aufsicht(
        {.frist = Sekunden(frist), .melden = [](const quarvel::ocr::Seitenstand& s, Sekunden seit) {
             std::printf("  %d of %d pages read (%.0f s)\n", s.gelesen, s.gesamt, seit.count());
             std::fflush(stdout);
         }});
    const auto anfang = std::chrono::steady_clock::now();
    try {
        const quarvel::ocr::Aufsichtsbindung bindung(aufsicht);
        quarvel::reading::texterkennung().seiten_lesen(pdf, nummern, "auto", "de", 8);
    } catch (const quarvel::ocr::OcrCancelled&) {
    }
    return {aufsicht.summe().gelesen, Sekunden(std::chrono::steady_clock::now() - anfang).count()};
}

}  // namespace

int main(int argc, char** argv) {
    const int seiten = argc > 1 ? std::atoi(argv[1]) : 300;
    const double frist = argc > 2 ? std::atof(argv[2]) : 20.0;
    const fs::path wurzel = eigene_wurzel("semvora_fristbench_");
    if (wurzel.empty() || seiten <= 0 || !(frist > 0)) return 1;
    quarvel::ocr::beim_leser_anmelden();

    const fs::path pdf = wurzel / "scan.pdf";
    std::vector<quarvel::testing::Scanseite> liste;
    std::vector<int> nummern;
    for (int i = 0; i < seiten; ++i) {
        liste.push_back(quarvel::testing::vertragsseite(i + 1));
        nummern.push_back(i);
    }
    const auto erzeugt = std::chrono::steady_clock::now();
    quarvel::testing::scan_pdf(pdf, liste, 150);
    std::printf("scan: %d pages (made in %.1f s, %.1f MB); limit %.1f s; load before: %s\n", seiten,
                Sekunden(std::chrono::steady_clock::now() - erzeugt).count(),
                static_cast<double>(fs::file_size(pdf)) / 1e6, frist, systemlast().c_str());

    int rc = 0;
    for (const char* lauf : {"first reading", "second reading"}) {
        std::printf("%s:\n", lauf);
        const auto [gelesen, sekunden] = lesen(pdf, nummern, frist);
        std::printf("%s: %d of %d pages read in %.2f s, %.2f s past the limit; load after: %s\n", lauf, gelesen, seiten,
                    sekunden, sekunden - frist, systemlast().c_str());
        if (gelesen >= seiten) rc = 1;  // the limit was meant to end the reading
    }
    quarvel::laufspuren_entfernen();
    std::error_code ec;
    fs::remove_all(wurzel, ec);
    return rc;
}
