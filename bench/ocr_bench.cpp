// Recognition of a generated 10-page scan at 300 dpi (German and English contract text, every
// other page laid 1.5 degrees askew), timed with one thread and with one per processor. Each run
// starts with empty result caches and includes the language decision on the first page.
//
//   build/bench/bench_ocr [pages] [threads...]     default: 10 pages, 1 and all processors
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/eigene_wurzel.hpp"
#include "bench/systemlast.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/ocr.hpp"
#include "quarvel/ocr/sprachwahl.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int seiten = argc > 1 ? std::atoi(argv[1]) : 10;
    std::vector<int> threads;
    for (int i = 2; i < argc; ++i) threads.push_back(std::atoi(argv[i]));
    const int kerne = static_cast<int>(std::thread::hardware_concurrency());
    if (threads.empty()) threads = {1, kerne};

    const fs::path wurzel = eigene_wurzel("semvora_ocrbench_");
    if (wurzel.empty()) return 1;

    const fs::path pdf = wurzel / "scan.pdf";
    std::vector<quarvel::testing::Scanseite> liste;
    for (int i = 0; i < seiten; ++i) liste.push_back(quarvel::testing::vertragsseite(i + 1, i % 2 ? 1.5 : 0.0));
    quarvel::testing::scan_pdf(pdf, liste, 300);
    std::vector<int> nummern;
    for (int i = 0; i < seiten; ++i) nummern.push_back(i);

    std::printf("scan: %d pages at 300 dpi, %d processors; load before: %s\n", seiten, kerne, systemlast().c_str());
    int rc = 0;
    for (int t : threads) {
        quarvel::ocr::ocr_cache_leeren();
        quarvel::ocr::_doc_langs_vergessen();
        const auto anfang = std::chrono::steady_clock::now();
        const auto ergebnis = quarvel::ocr::ocr_pdf_seiten_lesen(pdf, nummern, "auto", "de", nullptr, nullptr, t);
        const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
        std::size_t woerter = 0;
        for (const auto& s : ergebnis) woerter += s.woerter.size();
        if (woerter == 0) rc = 1;
        std::printf("threads %2d: %7.2f s  %5.2f pages/s  %zu words  load after: %s\n", t, sekunden, seiten / sekunden,
                    woerter, systemlast().c_str());
    }
    quarvel::laufspuren_entfernen();
    std::error_code ec;
    fs::remove_all(wurzel, ec);
    return rc;
}
