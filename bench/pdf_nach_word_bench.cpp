// The PDF-to-Word reconstruction of a synthetic contract PDF (numbered clauses under centred
// section headings, a running head and page numbers) of about 100 pages and of one ten times as
// long, on one core. The PDF's time stamp moves before every run, so that no run is answered by
// the reconstruction cache. The counter "seiten" gives the pages read.
//
//   bench_pdf_nach_word [benchmark options]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "bench/synthetische_vertraege.hpp"
#include "bench/vertrag_setzen.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/faithful/pdf_to_docx.hpp"

namespace {

namespace fs = std::filesystem;
const fs::path& pdf(int faktor) {
    static std::map<int, fs::path> pfade;
    auto [it, neu] = pfade.try_emplace(faktor);
    if (neu) {
        const fs::path ordner = fs::temp_directory_path() / ("semvora_bench_pdf_nach_word_" + std::to_string(faktor));
        fs::create_directories(ordner);
        semvora::bench::Vertragsgenerator g(20261215);
        it->second = ordner / "vertrag.pdf";
        semvora::bench::vertrag_setzen(g.vertrag(static_cast<std::size_t>(faktor) * 53000), it->second,
                                       "Rahmenvertrag - Entwurf vom 1. März");
    }
    return it->second;
}

void BM_PdfNachWord(benchmark::State& state) {
    const fs::path& p = pdf(static_cast<int>(state.range(0)));
    long zeit = std::time(nullptr) - 100000;
    for (auto _ : state) {
        state.PauseTiming();
        const struct timespec z[2] = {{++zeit, 0}, {zeit, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), z, 0);
        state.ResumeTiming();
        quarvel::faithful::build_docx_from_pdf(p, p.parent_path() / "vertrag.docx");
    }
    state.counters["seiten"] = quarvel::pdf::Dokument::oeffnen(p).seitenzahl();
}
BENCHMARK(BM_PdfNachWord)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
