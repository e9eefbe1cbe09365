// The version history of a chain of versions of a synthetic contract: building it (every
// transition matched, merged, moves recognised) and analysing it. Arguments are the words of one
// version: 4,000 (about ten pages), 40,000 (about a hundred pages: the target is under 2 s for
// the whole build of ten versions) and 400,000, and the number of versions (10 or 100); the cost
// should grow near-linearly with the total text. The history PDF of ten versions is timed last.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/synthetische_vertraege.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/batch/fassungsanalyse.hpp"
#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/batch/output_pdf_historie.hpp"

namespace {

using quarvel::batch::Fassung;

std::vector<Fassung> kette(std::size_t woerter, std::size_t fassungen = 10) {
    semvora::bench::Vertragsgenerator gen(4711);
    std::vector<Fassung> out(fassungen);
    out[0].absaetze = gen.vertrag(woerter);
    for (std::size_t i = 1; i < fassungen; ++i) out[i].absaetze = gen.ueberarbeitung(out[i - 1].absaetze);
    return out;
}

std::int64_t zeichen(const std::vector<Fassung>& k) {
    std::int64_t n = 0;
    for (const auto& f : k)
        for (const auto& p : f.absaetze) n += static_cast<std::int64_t>(p.size());
    return n;
}

void BM_GeschichteAufbauen(benchmark::State& state) {
    const auto k = kette(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(quarvel::batch::geschichte_aufbauen(k).stuecke.size());
    state.SetItemsProcessed(state.iterations() * zeichen(k));
}
BENCHMARK(BM_GeschichteAufbauen)
    ->Args({4000, 10})
    ->Args({40000, 10})
    ->Args({400000, 10})
    ->Args({4000, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Auswerten(benchmark::State& state) {
    const auto g = quarvel::batch::geschichte_aufbauen(kette(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(quarvel::batch::auswerten(g).posten.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g.stuecke.size()));
}
BENCHMARK(BM_Auswerten)->Arg(4000)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The history PDF of ten versions (the analysis made beforehand): 4,000 words a version (about ten
// pages) and 40,000 (about a hundred; the target is under 10 s).
void BM_HistorienPdf(benchmark::State& state) {
    const auto g = quarvel::batch::geschichte_aufbauen(kette(static_cast<std::size_t>(state.range(0))));
    const quarvel::batch::Historienangaben angaben{.auswertung = quarvel::batch::auswerten(g)};
    const std::filesystem::path ziel = std::filesystem::temp_directory_path() / "bench_historie.pdf";
    for (auto _ : state)
        quarvel::batch::build_historie_pdf({.result = g, .output_path = ziel, .lang = "de"}, angaben);
    state.counters["seiten"] = quarvel::pdf::Dokument::oeffnen(ziel).seitenzahl();
    std::filesystem::remove(ziel);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(g.stuecke.size()));
}
BENCHMARK(BM_HistorienPdf)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
