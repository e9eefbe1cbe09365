// The annotated comparison of two generated scans (German and English contract text at 300 dpi;
// the new version with one paragraph changed on every fifth page and every third page laid
// 0.5 degrees askew), run once per worker count in a child process that may use only that many
// processors, so that the recognition pool sizes itself to it. Each run starts with empty result
// caches. Prints the time, the pages per second, the peak memory of the comparing process and of
// the largest Tesseract child, and the machine's load.
//
//   build/bench/bench_scan_vergleich [pages] [workers...]     default: 20 pages, 1, 4 and 8
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/eigene_wurzel.hpp"
#include "bench/systemlast.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/scan_compare.hpp"
#include "tests/support/scanbau.hpp"

namespace fs = std::filesystem;

namespace {

// Keeps the first `anzahl` processors of the process's affinity mask; the number kept.
int prozessoren_beschraenken(int anzahl) {
    cpu_set_t maske, neu;
    CPU_ZERO(&neu);
    if (::sched_getaffinity(0, sizeof maske, &maske) != 0) return 0;
    int genommen = 0;
    for (int c = 0; c < CPU_SETSIZE && genommen < anzahl; ++c)
        if (CPU_ISSET(c, &maske)) {
            CPU_SET(c, &neu);
            ++genommen;
        }
    return ::sched_setaffinity(0, sizeof neu, &neu) == 0 ? genommen : 0;
}

int lauf(const fs::path& alt, const fs::path& neu, const fs::path& aus, int seiten, int arbeiter) {
    const int genommen = prozessoren_beschraenken(arbeiter);
    quarvel::ocr::ocr_cache_leeren();
    const std::string last_vorher = systemlast();
    const auto anfang = std::chrono::steady_clock::now();
    try {
        const auto [pfad, r] = quarvel::ocr::build_scan_annotated_pdf(alt, neu, aus, "", "en", "deu+eng");
        const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
        rusage selbst{}, kinder{};
        ::getrusage(RUSAGE_SELF, &selbst);
        ::getrusage(RUSAGE_CHILDREN, &kinder);
        std::printf("workers %d (processors %d): %7.1f s  %5.2f pages/s  %zu changes  peak RSS %.0f MiB (%.1f MiB per page "
                    "compared), largest Tesseract child %.0f MiB  load before %s, after %s\n",
                    arbeiter, genommen, sekunden, 2.0 * seiten / sekunden, r.changes.size(), selbst.ru_maxrss / 1024.0,
                    selbst.ru_maxrss / 1024.0 / (2.0 * seiten), kinder.ru_maxrss / 1024.0, last_vorher.c_str(),
                    systemlast().c_str());
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::printf("workers %d: failed: %s\n", arbeiter, e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seiten = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<int> arbeiter;
    for (int i = 2; i < argc; ++i) arbeiter.push_back(std::max(1, std::atoi(argv[i])));
    if (arbeiter.empty()) arbeiter = {1, 4, 8};

    const fs::path wurzel = eigene_wurzel("semvora_scanbench_");
    if (wurzel.empty()) return 1;

    std::vector<quarvel::testing::Scanseite> alte, neue;
    for (int i = 0; i < seiten; ++i) {
        alte.push_back(quarvel::testing::vertragsseite(i + 1));
        quarvel::testing::Scanseite s = quarvel::testing::vertragsseite(i + 1, i % 3 == 2 ? 0.5 : 0.0);
        if (i % 5 == 1) s.absaetze[1] = "(1) The buyer pays the price within twenty days of delivery by transfer to the seller's account.";
        neue.push_back(std::move(s));
    }
    const fs::path alt = wurzel / "alt.pdf", neu = wurzel / "neu.pdf";
    quarvel::testing::scan_pdf(alt, alte, 300);
    quarvel::testing::scan_pdf(neu, neue, 300);

    std::printf("scan pair: %d against %d pages at 300 dpi, %ld processors online\n", seiten, seiten, ::sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);
    int rc = 0;
    for (int k : arbeiter) {
        const pid_t kind = ::fork();
        if (kind < 0) return 1;
        if (kind == 0) ::_exit(lauf(alt, neu, wurzel / ("aus_" + std::to_string(k) + ".pdf"), seiten, k));
        int status = 0;
        ::waitpid(kind, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
    }
    quarvel::laufspuren_entfernen();
    std::error_code ec;
    fs::remove_all(wurzel, ec);
    return rc;
}
