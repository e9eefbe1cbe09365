// Benchmarks of the PDF layout steps (clean-up, columns, line fragments, blocks, page furniture,
// running heads) on the text layers of the shared corpus's three-column Federal Register issue
// and the 145-page RISC-V specification, once as they are and once with every page repeated ten
// times: the time per page must stay about the same.
//
//   bench_pdf_layout [benchmark options]
//
// The pages are read from the file once, outside the timing. The corpus is looked for in
// SEMVORA_SHARED, else beside the checkout; without it the benchmarks say so and do nothing.
#include <benchmark/benchmark.h>

#include "korpus.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quarvel/reading/pdf_seitenstufe.hpp"

namespace {

namespace fs = std::filesystem;

void layout(benchmark::State& state, const std::string& datei) {
    const fs::path pfad = korpus(datei);
    if (!fs::exists(pfad)) {
        state.SkipWithError("shared corpus not found");
        return;
    }
    const auto einmal = quarvel::reading::pdf_page_data(pfad);
    quarvel::reading::PdfSeiten seiten;
    for (long mal = 0; mal < state.range(0); ++mal) seiten.insert(seiten.end(), einmal->begin(), einmal->end());
    std::size_t bloecke = 0;
    for (auto _ : state) {
        const auto ebene = quarvel::reading::textebene_lesen(seiten);
        bloecke = 0;
        for (const auto& b : ebene.stufe.bloecke) bloecke += b.size();
        benchmark::DoNotOptimize(bloecke);
    }
    state.counters["pages"] = static_cast<double>(seiten.size());
    state.counters["blocks"] = static_cast<double>(bloecke);
    state.counters["per_page"] = benchmark::Counter(static_cast<double>(seiten.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DreispaltigesAmtsblatt(benchmark::State& state) { layout(state, "single/pdf/federal-register-2020-17221.pdf"); }
void BM_Spezifikation(benchmark::State& state) { layout(state, "pairs/pdf-riscv-unprivileged-spec-2.1-vs-2.2/b.pdf"); }

}  // namespace

BENCHMARK(BM_DreispaltigesAmtsblatt)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spezifikation)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
