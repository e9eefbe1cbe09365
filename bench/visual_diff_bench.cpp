// The visual comparison of two PDFs with the machine command line's summary settings (110 dpi,
// analysis side 750, text layers left out): the first 100 pages of the two versions of the RISC-V
// unprivileged manual from the shared corpus, then the same pages ten times over (1,000
// pages a side, put together with qpdf), to show that the cost grows in step with the pages.
// Rendering takes turns behind the render lock; the pairs are compared on up to eight threads.
//
//   build/bench/bench_visual_diff [pages]      default 100
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/korpus.hpp"
#include "bench/systemlast.hpp"
#include "quarvel/ocr/visual_diff.hpp"

namespace fs = std::filesystem;
using quarvel::ocr::VisualDiffOptions;

namespace {


// The first `seiten` pages of the file, `mal` times one after the other.
bool zusammensetzen(const fs::path& quelle, int seiten, int mal, const fs::path& ziel) {
    std::string befehl = "qpdf --empty --pages";
    for (int i = 0; i < mal; ++i) befehl += " '" + quelle.string() + "' 1-" + std::to_string(seiten);
    befehl += " -- '" + ziel.string() + "'";
    return std::system(befehl.c_str()) == 0;
}

double lauf(const fs::path& alt, const fs::path& neu, std::size_t& befunde) {
    VisualDiffOptions o;
    o.analysis_long_side = 750;
    const auto t0 = std::chrono::steady_clock::now();
    befunde = quarvel::ocr::compare_pdf_pages(alt, neu, 110, o, std::nullopt, true).size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int seiten = argc > 1 ? std::atoi(argv[1]) : 100;
    const fs::path a = korpus("pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/a.pdf");
    const fs::path b = korpus("pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/b.pdf");
    if (!fs::exists(a) || !fs::exists(b)) {
        std::fprintf(stderr, "corpus pair not found (SEMVORA_SHARED)\n");
        return 1;
    }
    std::string vorlage = (fs::temp_directory_path() / "semvora_bildbench_XXXXXX").string();
    if (::mkdtemp(vorlage.data()) == nullptr) return 1;
    const fs::path ordner = vorlage;
    int rc = 0;
    std::printf("%u processors; load before: %s\n", std::thread::hardware_concurrency(), systemlast().c_str());
    double einfach = 0;
    for (int mal : {1, 10}) {
        const fs::path x = ordner / ("a" + std::to_string(mal) + ".pdf"), y = ordner / ("b" + std::to_string(mal) + ".pdf");
        if (!zusammensetzen(a, seiten, mal, x) || !zusammensetzen(b, seiten, mal, y)) {
            rc = 1;
            break;
        }
        std::size_t befunde = 0;
        const double s = lauf(x, y, befunde);
        if (mal == 1) einfach = s;
        std::printf("%5d pages a side: %7.2f s, %zu findings%s; load: %s\n", seiten * mal, s, befunde,
                    mal == 1 ? "" : (", " + std::to_string(s / einfach).substr(0, 5) + " x the time of one").c_str(),
                    systemlast().c_str());
    }
    fs::remove_all(ordner);
    return rc;
}
