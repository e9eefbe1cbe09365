// Benchmarks of the Word reader on the largest documents of the shared corpus (a 39,000-word
// contract with 21 tables and the 45-page docx4j guide), in both versions of tracked changes.
//
//   bench_reading [benchmark options]
//
// The corpus is looked for in SEMVORA_SHARED, else beside the checkout; without it the
// benchmarks say so and do nothing.
#include <benchmark/benchmark.h>

#include "korpus.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quarvel/reading/docx.hpp"

namespace {

namespace fs = std::filesystem;

void lesen(benchmark::State& state, const std::string& datei, const std::string& modus) {
    const fs::path pfad = korpus(datei);
    if (!fs::exists(pfad)) {
        state.SkipWithError("shared corpus not found");
        return;
    }
    std::size_t absaetze = 0;
    for (auto _ : state) {
        const auto doc = quarvel::reading::extract_docx(pfad, modus);
        absaetze = doc.paragraphs.size();
        benchmark::DoNotOptimize(absaetze);
    }
    state.counters["paragraphs"] = static_cast<double>(absaetze);
}

void BM_GrosserVertrag(benchmark::State& state) { lesen(state, "single/docx/bug65649.docx", "final"); }
void BM_Handbuch(benchmark::State& state) { lesen(state, "pairs/docx-docx4j-getting-started-8.0-vs-8.2/a.docx", "final"); }
void BM_AenderungenVerworfen(benchmark::State& state) { lesen(state, "single/docx/delins.docx", "original"); }

}  // namespace

BENCHMARK(BM_GrosserVertrag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Handbuch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AenderungenVerworfen)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
