// The faithful and the overlay redline of a long contract PDF pair: a synthetic contract
// (numbered clauses under centred section headings, a running head and page numbers) of about
// 100 pages and its revision (edited, split, merged and moved clauses), both set as PDFs, read
// and compared once before timing as a comparison run does; timed is each redline built from
// the two PDFs and the comparison result, with the characters taken from the reading cache the
// comparison filled. And the same ten times as long. The counter "seiten" gives the pages
// written.
//
//   bench_faithful [benchmark options]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/synthetische_vertraege.hpp"
#include "bench/vertrag_setzen.hpp"
#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/faithful/output_pdf_faithful.hpp"
#include "quarvel/faithful/output_pdf_overlay.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/pdf_seiten.hpp"

namespace {

namespace fs = std::filesystem;

struct Paar {
    fs::path alt, neu, aus;
    quarvel::engine::CompareResult ergebnis;
};

const Paar& paar(int faktor) {
    static std::map<int, Paar> paare;
    auto [it, neu] = paare.try_emplace(faktor);
    if (neu) {
        const fs::path ordner = fs::temp_directory_path() / ("semvora_bench_faithful_" + std::to_string(faktor));
        fs::create_directories(ordner);
        semvora::bench::Vertragsgenerator g(20261215);
        const auto alt = g.vertrag(static_cast<std::size_t>(faktor) * 53000);
        const auto revision = g.ueberarbeitung(alt);
        Paar& p = it->second;
        p.alt = ordner / "alt.pdf";
        p.neu = ordner / "neu.pdf";
        p.aus = ordner / "redline.pdf";
        semvora::bench::vertrag_setzen(alt, p.alt, "Rahmenvertrag - Entwurf vom 1. März");
        semvora::bench::vertrag_setzen(revision, p.neu, "Rahmenvertrag - Entwurf vom 3. März");
        quarvel::reading::ExtractOptions o;
        o.marken_behalten = true;
        p.ergebnis = quarvel::engine::compare(quarvel::reading::extract(p.alt, o).paragraphs,
                                              quarvel::reading::extract(p.neu, o).paragraphs);
    }
    return it->second;
}

void BM_Faithful(benchmark::State& state) {
    const Paar& p = paar(static_cast<int>(state.range(0)));
    // The comparison has just read both files: their pages are in the reading cache.
    quarvel::reading::pdf_page_data(p.alt);
    quarvel::reading::pdf_page_data(p.neu);
    for (auto _ : state) {
        quarvel::engine::CompareResult r = p.ergebnis;
        quarvel::faithful::build_faithful_redline_pdf(p.alt, p.neu, p.aus, &r);
    }
    state.counters["eingabeseiten"] = quarvel::pdf::Dokument::oeffnen(p.neu).seitenzahl();
    state.counters["seiten"] = quarvel::pdf::Dokument::oeffnen(p.aus).seitenzahl();
    state.counters["aenderungen"] = static_cast<double>(p.ergebnis.changes.size());
}
BENCHMARK(BM_Faithful)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Overlay(benchmark::State& state) {
    const Paar& p = paar(static_cast<int>(state.range(0)));
    quarvel::reading::pdf_page_data(p.alt);
    quarvel::reading::pdf_page_data(p.neu);
    const fs::path aus = p.aus.parent_path() / "overlay.pdf";
    for (auto _ : state) {
        quarvel::engine::CompareResult r = p.ergebnis;
        quarvel::faithful::build_overlay_redline_pdf(p.alt, p.neu, aus, &r);
    }
    state.counters["eingabeseiten"] = quarvel::pdf::Dokument::oeffnen(p.neu).seitenzahl();
    state.counters["seiten"] = quarvel::pdf::Dokument::oeffnen(aus).seitenzahl();
}
BENCHMARK(BM_Overlay)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
