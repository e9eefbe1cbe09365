// Pairing the documents of two folders by name: n originals against n revised files whose names
// vary as people vary them (dates, version tags, draft words, copies numbered "(2)"). The name
// stage pairs equal cores through a map; of the files left open (here about half) it scores only
// the combinations that shared rare name tokens let through, band by band of the score.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quarvel/batch/stapel.hpp"

namespace {

const char* const WOERTER[] = {"Vertrag", "Anlage", "Protokoll", "Gutachten", "Satzung", "Vollmacht", "Bescheid",
                               "Mietvertrag", "Kaufvertrag", "Nachtrag", "Vereinbarung", "Schreiben", "Klage",
                               "Erwiderung", "Vergleich", "Beschluss"};

std::string name(int i, int seite) {
    const std::string kern = std::string(WOERTER[i % 16]) + " " + WOERTER[(i / 16) % 16] + " " + std::to_string(i);
    switch ((i + seite) % 4) {
        case 0: return kern + " 2023-05-12.docx";
        case 1: return kern + "_v2.docx";
        case 2: return kern + " final.pdf";
        default: return kern + " (2).docx";
    }
}

void BM_paare_bilden(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)) / 2;
    std::vector<std::filesystem::path> alt, neu;
    for (int i = 0; i < n; ++i) {
        alt.push_back("/nicht/da/alt/" + name(i, 0));
        neu.push_back("/nicht/da/neu/" + name(i, 1));
    }
    for (auto _ : state) {
        // The files do not exist: the content stage reads nothing, so this times the name stage.
        const auto p = quarvel::batch::paare_bilden(alt, neu);
        benchmark::DoNotOptimize(p.paare.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_paare_bilden)->Arg(100)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
