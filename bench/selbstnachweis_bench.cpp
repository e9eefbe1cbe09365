// The self-checks of a written tracked DOCX on a synthetic contract of about 5,000 words and on
// the same ten and a hundred times as long: the recoverability check (both versions read back
// from the file and measured against the result), the whole self-proof that enters its block
// into the file, and the check against the source documents
// (every part read, resolved and matched paragraph by paragraph). The generic Word writer makes
// the comparison file and, with a result without changes, each source. The counter "absaetze"
// gives the paragraphs of the revised version; the cost should grow about linearly with it.
//
//   bench_selbstnachweis [benchmark options]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "bench/synthetische_vertraege.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/rueckgewinnung_quellen.hpp"
#include "quarvel/reports/output_docx.hpp"

namespace {

namespace fs = std::filesystem;
namespace rg = quarvel::printing::rueckgewinnung;

struct Fall {
    fs::path ordner, vergleich, alt, neu;
    quarvel::engine::CompareResult result;
    std::size_t absaetze = 0;
};

// One set of files per size, made once and removed at the end of the process.
const Fall& fall(std::size_t woerter) {
    static std::map<std::size_t, Fall> faelle;
    static const struct Aufraeumen {
        ~Aufraeumen() {
            for (const auto& [n, f] : faelle) {
                std::error_code egal;
                fs::remove_all(f.ordner, egal);
            }
        }
    } aufraeumen;
    auto [it, neu] = faelle.try_emplace(woerter);
    Fall& f = it->second;
    if (!neu) return f;
    semvora::bench::Vertragsgenerator gen(20261215);
    const auto alt = gen.vertrag(woerter);
    const auto revidiert = gen.ueberarbeitung(alt);
    f.ordner = fs::temp_directory_path() / ("quarvel_bench_selbstnachweis_" + std::to_string(woerter));
    fs::create_directories(f.ordner);
    f.vergleich = f.ordner / "vergleich.docx";
    f.alt = f.ordner / "alt.docx";
    f.neu = f.ordner / "neu.docx";
    f.result = quarvel::engine::compare(alt, revidiert);
    f.absaetze = revidiert.size();
    quarvel::engine::CompareResult nur_alt = quarvel::engine::compare(alt, alt);
    quarvel::engine::CompareResult nur_neu = quarvel::engine::compare(revidiert, revidiert);
    quarvel::reports::build_trackchanges_docx(
        {.result = f.result, .output_path = f.vergleich, .file_old = f.alt, .file_new = f.neu, .lang = "en"});
    quarvel::reports::build_trackchanges_docx(
        {.result = nur_alt, .output_path = f.alt, .file_old = f.alt, .file_new = f.alt, .lang = "en"});
    quarvel::reports::build_trackchanges_docx(
        {.result = nur_neu, .output_path = f.neu, .file_old = f.neu, .file_new = f.neu, .lang = "en"});
    return f;
}

void BM_Rueckgewinnung(benchmark::State& state) {
    const Fall& f = fall(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rg::pruefen(f.vergleich, f.result));
    state.counters["absaetze"] = static_cast<double>(f.absaetze);
}

// The whole self-proof of the comparison file: the check, the entry of the proof block and the
// check of the file as written, each time on a fresh copy of the file.
void BM_Nachweisen(benchmark::State& state) {
    const Fall& f = fall(static_cast<std::size_t>(state.range(0)));
    const fs::path kopie = f.ordner / "nachweis.docx";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(f.vergleich, kopie, fs::copy_options::overwrite_existing);
        quarvel::engine::CompareResult result = f.result;
        state.ResumeTiming();
        if (!rg::nachweisen(kopie, result, "en").eingetragen) state.SkipWithError("proof not entered");
    }
    state.counters["absaetze"] = static_cast<double>(f.absaetze);
}

void BM_FassungenPruefen(benchmark::State& state) {
    const Fall& f = fall(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rg::fassungen_pruefen(f.vergleich, f.alt, f.neu, "en"));
    state.counters["absaetze"] = static_cast<double>(f.absaetze);
}

}  // namespace

BENCHMARK(BM_Rueckgewinnung)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nachweisen)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FassungenPruefen)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
