// The redline PDF of a real Word pair from the two DOCX files to the finished PDF: the flat print
// template of the native road, then the print chain (LibreOffice print, change bars, links and
// bookmarks, compaction). The pair is the docx4j Getting Started guide 8.0 vs 8.2 (about 45 pages)
// of the shared corpus. Counters: the seconds of the template build ("Vorlage") and of every
// chain stage, and the pages written.
//
//   SEMVORA_SHARED=/work/shared bench_druckkette [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include "bench/korpus.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/printing/druckkette.hpp"

namespace {

namespace fs = std::filesystem;

void BM_DruckketteDocx4jGuide(benchmark::State& state) {
    const fs::path a = korpus("pairs/docx-docx4j-getting-started-8.0-vs-8.2/a.docx");
    const fs::path b = korpus("pairs/docx-docx4j-getting-started-8.0-vs-8.2/b.docx");
    if (!fs::exists(a) || !fs::exists(b)) {
        state.SkipWithError("corpus not found (SEMVORA_SHARED)");
        return;
    }
    const fs::path ordner = fs::temp_directory_path() / "semvora_bench_druckkette";
    fs::create_directories(ordner);
    const fs::path ziel = ordner / "redline.pdf";
    double vorlage_sekunden = 0;
    quarvel::printing::Druckbefund befund;
    for (auto _ : state) {
        quarvel::native::NativeAuftrag auftrag;
        auftrag.old_path = a;
        auftrag.new_path = b;
        auftrag.output_path = ordner / "vorlage.docx";
        auftrag.flat = true;
        const auto start = std::chrono::steady_clock::now();
        quarvel::native::NativeErgebnis vorlage = quarvel::native::build_native_trackchanges_docx(auftrag);
        vorlage_sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        befund = quarvel::printing::redline_pdf_drucken(
            {vorlage.pfad, vorlage.kommentare},
            {.result = vorlage.result, .output_path = ziel, .file_old = a, .file_new = b});
    }
    state.counters["Vorlage"] = vorlage_sekunden;
    for (const auto& [stufe, sekunden] : befund.zeiten) state.counters[stufe] = sekunden;
    QPDF pdf;
    pdf.processFile(ziel.c_str());
    state.counters["seiten"] = static_cast<double>(pdf.getAllPages().size());
    fs::remove_all(ordner);
}
BENCHMARK(BM_DruckketteDocx4jGuide)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
