// Change location of the annotated PDF: pages of 400 words from a small vocabulary with one
// change per page (an inserted word between two unchanged ones, unique to its page), located
// page by page from the first with the pages' index (built in the timed loop); at 10, 100 and
// 1000 pages. The counter "gefunden" gives the
// changes located.
//
//   bench_annotated_pdf [benchmark options]
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/reports/pdf_verortung.hpp"

namespace {

namespace r = quarvel::reports;

std::u32string wort(std::mt19937& rng) {
    static const char32_t* const vorrat[] = {U"der", U"Vertrag", U"Mieter", U"zahlt", U"monatlich", U"Euro",
                                             U"Frist", U"Monate", U"Parteien", U"Leistung", U"gemäß", U"jeweils"};
    return vorrat[std::uniform_int_distribution<std::size_t>(0, std::size(vorrat) - 1)(rng)];
}

void BM_Verortung(benchmark::State& state) {
    const int seiten = static_cast<int>(state.range(0));
    std::mt19937 rng(7);
    std::vector<r::Seitenkarte_pdf> karten;
    std::vector<r::AenderungsItem> items;
    for (int s = 0; s < seiten; ++s) {
        std::vector<quarvel::reading::PdfWort> w;
        for (int i = 0; i < 400; ++i) w.push_back({wort(rng), 0, 10, 0, 10, i % 12 == 11});
        const std::u32string neu = U"Zusatz" + quarvel::text::from_utf8(std::to_string(s));
        w[200].text = neu;
        r::AenderungsItem item;
        item.kind = "insert";
        item.ctx_before = {w[198].text, w[199].text};
        item.ctx_after = w[201].text;
        item.new_words = {neu};
        items.push_back(item);
        karten.push_back(r::_page_charmap(std::move(w)));
    }
    int gefunden = 0;
    for (auto _ : state) {
        const r::Seitenindex index = r::_seitenindex(karten);
        std::vector<std::set<std::size_t>> benutzt;
        gefunden = 0;
        for (const auto& item : items) gefunden += r::_locate(karten, item, benutzt, &index).has_value();
        benchmark::DoNotOptimize(gefunden);
    }
    state.counters["gefunden"] = gefunden;
}
BENCHMARK(BM_Verortung)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
