// Benchmarks of the Word reader on the largest documents of the shared corpus (a 39,000-word
// contract with 21 tables and the 45-page docx4j guide), in both versions of tracked changes,
// and of the cost bounds on hostile input at 1x, 10x and 100x: a chain of indented paragraphs
// whose marks were deleted (all merge into the last one), and a text of blank lines.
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

#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/reading/docx.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/revisions.hpp"
#include "quarvel/reading/txt.hpp"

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

// n paragraphs, indented as a pretty-printing tool writes them, each with a deleted mark and an
// inserted run.
std::string kette(std::int64_t n) {
    std::string body;
    for (std::int64_t i = 0; i < n; ++i)
        body += "\n    <w:p>\n      <w:pPr><w:rPr><w:del w:id=\"" + std::to_string(i) +
                "\" w:author=\"A\"/></w:rPr></w:pPr>\n      <w:r><w:t>Absatz mit Text </w:t></w:r>\n"
                "      <w:ins w:id=\"" + std::to_string(n + i) + "\" w:author=\"A\"><w:r><w:t>neu</w:t></w:r></w:ins>\n    </w:p>";
    return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
           "\n  </w:body></w:document>";
}

void BM_KetteAnnehmen(benchmark::State& state) {
    const std::string teil = kette(state.range(0));
    for (auto _ : state) {
        const auto doc = quarvel::reading::xml_aus_text(teil);
        quarvel::wml::merge_deleted_paragraph_marks(doc.root());
        quarvel::wml::flatten_revisions(doc.root());
    }
    state.SetComplexityN(state.range(0));
}

void BM_KetteVerwerfen(benchmark::State& state) {
    const std::string teil = kette(state.range(0));
    for (auto _ : state) {
        const auto doc = quarvel::reading::xml_aus_text(teil);
        quarvel::reading::verwerfe_in_teil(doc.root());
    }
    state.SetComplexityN(state.range(0));
}

void BM_Leerzeilen(benchmark::State& state) {
    const std::u32string text(static_cast<std::size_t>(state.range(0)), U'\n');
    for (auto _ : state) benchmark::DoNotOptimize(quarvel::reading::aus_text(text, "leer.txt", "TXT"));
    state.SetComplexityN(state.range(0));
}

// One walk over the docx4j guide's main part (about 29,000 elements): a build walks it some
// hundred times, so the cost per node counts.
void durchlaufen(benchmark::State& state, bool mit_praedikat) {
    const fs::path pfad = korpus("pairs/docx-docx4j-getting-started-8.0-vs-8.2/b.docx");
    if (!fs::exists(pfad)) {
        state.SkipWithError("shared corpus not found");
        return;
    }
    const auto teil = quarvel::reading::teil_lesen(quarvel::zip::Archive::open(pfad), "word/document.xml");
    const auto doc = quarvel::reading::xml_aus_text(*teil);
    for (auto _ : state) {
        const auto treffer = mit_praedikat ? quarvel::wml::suche(doc.root(), [](const quarvel::xml::Node& n) {
            return quarvel::wml::ist(n, "ins") || quarvel::wml::ist(n, "del");
        })
                                           : quarvel::wml::alle(doc.root(), "p");
        benchmark::DoNotOptimize(treffer.size());
    }
}

void BM_DurchlaufAlle(benchmark::State& state) { durchlaufen(state, false); }
void BM_DurchlaufSuche(benchmark::State& state) { durchlaufen(state, true); }

}  // namespace

BENCHMARK(BM_DurchlaufAlle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DurchlaufSuche)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KetteAnnehmen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_KetteVerwerfen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Leerzeilen)->Arg(500000)->Arg(5000000)->Arg(50000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_GrosserVertrag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Handbuch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AenderungenVerworfen)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
