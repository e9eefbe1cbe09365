// Benchmarks of the PDF layout steps (clean-up, columns, line fragments, blocks, page furniture,
// running heads) and of the paragraph stage after them (formats, tables over page breaks,
// footnotes, rejoined paragraphs, outline markers) on the text layers of the shared corpus's three-column Federal Register issue
// and the 145-page RISC-V instruction-set manual, once as they are and with every page repeated ten
// times (the 15-page issue also a hundred times): the time per page must stay about the same.
//
//   bench_pdf_layout [benchmark options]
//
// The pages are read from the file once, outside the timing. The corpus is looked for in
// SEMVORA_SHARED, else beside the checkout; without it the benchmarks say so and do nothing.
#include <benchmark/benchmark.h>

#include "korpus.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "quarvel/reading/pdf_absaetze.hpp"
#include "quarvel/reading/pdf_seitenstufe.hpp"

namespace {

namespace fs = std::filesystem;

// The pages of a corpus file, state.range(0) times over; nothing (and the benchmark marked) when
// the corpus is absent.
std::optional<quarvel::reading::PdfSeiten> seiten_mal(benchmark::State& state, const std::string& datei) {
    const fs::path pfad = korpus(datei);
    if (!fs::exists(pfad)) {
        state.SkipWithError("shared corpus not found");
        return std::nullopt;
    }
    const auto einmal = quarvel::reading::pdf_page_data(pfad);
    quarvel::reading::PdfSeiten seiten;
    for (long mal = 0; mal < state.range(0); ++mal) seiten.insert(seiten.end(), einmal->begin(), einmal->end());
    return seiten;
}

// Pages, what they gave, and the time per page.
void zaehlen(benchmark::State& state, std::size_t seiten, const char* was, std::size_t anzahl) {
    state.counters["pages"] = static_cast<double>(seiten);
    state.counters[was] = static_cast<double>(anzahl);
    state.counters["per_page"] = benchmark::Counter(static_cast<double>(seiten),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void layout(benchmark::State& state, const std::string& datei) {
    const auto gelesen = seiten_mal(state, datei);
    if (!gelesen) return;
    const quarvel::reading::PdfSeiten& seiten = *gelesen;
    std::size_t bloecke = 0;
    for (auto _ : state) {
        const auto ebene = quarvel::reading::textebene_lesen(seiten);
        bloecke = 0;
        for (const auto& b : ebene.stufe.bloecke) bloecke += b.size();
        benchmark::DoNotOptimize(bloecke);
    }
    zaehlen(state, seiten.size(), "blocks", bloecke);
}

// The paragraph stage alone, on the blocks of the page stage.
void absaetze(benchmark::State& state, const std::string& datei) {
    const auto gelesen = seiten_mal(state, datei);
    if (!gelesen) return;
    const quarvel::reading::PdfSeiten& seiten = *gelesen;
    const auto ebene = quarvel::reading::textebene_lesen(seiten);
    std::size_t absaetze = 0;
    for (auto _ : state) {
        std::vector<std::string> hinweise;
        absaetze = quarvel::reading::_absatzstufe(ebene.stufe.bloecke, {}, hinweise).first.size();
        benchmark::DoNotOptimize(absaetze);
    }
    zaehlen(state, seiten.size(), "paragraphs", absaetze);
}

void BM_AbsaetzeHandbuch(benchmark::State& state) { absaetze(state, "pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/b.pdf"); }
void BM_AbsaetzeAmtsblatt(benchmark::State& state) { absaetze(state, "single/pdf/federal-register-2020-17221.pdf"); }

void BM_DreispaltigesAmtsblatt(benchmark::State& state) { layout(state, "single/pdf/federal-register-2020-17221.pdf"); }
void BM_Handbuch(benchmark::State& state) { layout(state, "pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/b.pdf"); }

}  // namespace

BENCHMARK(BM_DreispaltigesAmtsblatt)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Handbuch)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbsaetzeHandbuch)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbsaetzeAmtsblatt)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
