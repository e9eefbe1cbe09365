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
#include <memory>
#include <string>

#include "bench/synthetische_vertraege.hpp"
#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/faithful/pdf_to_docx.hpp"

namespace {

namespace fs = std::filesystem;
namespace layout = quarvel::layout;
namespace text = quarvel::text;

void setzen(const semvora::bench::Absaetze& absaetze, const fs::path& ziel) {
    layout::Absatzstil klausel;
    klausel.familie = "Liberation Serif";
    klausel.groesse = 11;
    klausel.zeilenabstand = 13.5;
    klausel.ausrichtung = layout::Ausrichtung::block;
    klausel.abstand_nach = 6;
    layout::Absatzstil abschnitt = klausel;
    abschnitt.fett = true;
    abschnitt.ausrichtung = layout::Ausrichtung::mitte;
    abschnitt.abstand_vor = 8;
    layout::Story story;
    for (const auto& a : absaetze)
        story.push_back(std::make_shared<layout::Absatz>(layout::Text{{text::to_utf8(a), {}, ""}},
                                                         text::starts_with(a, U"§") ? abschnitt : klausel));
    layout::Seitenvorlage v = layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 72, 72, 72, 72);
    v.bei_seite = [](layout::Leinwand& l) {
        l.text(72, 40, "Rahmenvertrag - Entwurf vom 1. März", "Liberation Serif", 9, {});
        l.text(290, l.seitenhoehe() - 30, std::to_string(l.seite()), "Liberation Serif", 9, {});
    };
    quarvel::pdf_write::fertigstellen(layout::setzen(story, v).pdf, {}, ziel);
}

const fs::path& pdf(int faktor) {
    static std::map<int, fs::path> pfade;
    auto [it, neu] = pfade.try_emplace(faktor);
    if (neu) {
        const fs::path ordner = fs::temp_directory_path() / ("semvora_bench_pdf_nach_word_" + std::to_string(faktor));
        fs::create_directories(ordner);
        semvora::bench::Vertragsgenerator g(20261215);
        it->second = ordner / "vertrag.pdf";
        setzen(g.vertrag(static_cast<std::size_t>(faktor) * 53000), it->second);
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
