// The redline PDF of a long contract: a synthetic comparison result of 650 paragraphs (body text
// with a replacement in every fourth paragraph and an insertion in every eighth, a move, format
// changes, tab-row tables) and its report appendix, about 100 pages in all, set by the simple
// layout and finished; and the same ten times as long. The counter "seiten" gives the pages
// written.
//
//   bench_redline_pdf [benchmark options]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include "quarvel/base/text.hpp"
#include "quarvel/reports/output_pdf.hpp"

namespace {

using quarvel::engine::ChangeRecord;
using quarvel::engine::CompareResult;
using quarvel::engine::DiffParagraph;
using quarvel::engine::Segment;

std::u32string woerter(std::mt19937& rng, int n) {
    static const char* const vorrat[] = {"der",     "Vertrag", "Mieter",  "Vermieter", "zahlt",    "monatlich",
                                         "Euro",    "Frist",   "Monate",  "Kündigung", "schriftlich", "Parteien",
                                         "Leistung", "gemäß",   "Absatz",  "vereinbart", "jeweils",  "spätestens"};
    std::uniform_int_distribution<std::size_t> wahl(0, std::size(vorrat) - 1);
    std::u32string t;
    for (int i = 0; i < n; ++i) t += (i ? U" " : U"") + quarvel::text::from_utf8(vorrat[wahl(rng)]);
    return t;
}

Segment seg(std::string op, std::u32string text, int move_id = 0) {
    Segment s;
    s.op = std::move(op);
    s.text = std::move(text);
    s.move_id = move_id;
    return s;
}

CompareResult vertrag(int absaetze) {
    std::mt19937 rng(20261214);
    CompareResult r;
    for (int i = 1; i <= absaetze; ++i) {
        DiffParagraph p;
        if (i % 40 == 1) {
            p.fmt = quarvel::engine::ParaFormat{};
            p.fmt->heading = 2;
            p.segments.push_back(seg("equal", U"§ " + quarvel::text::from_utf8(std::to_string(i / 40 + 1)) + U" " + woerter(rng, 4)));
        } else if (i % 40 >= 30 && i % 40 <= 33) {
            p.segments.push_back(seg("equal", woerter(rng, 2) + U"\t" + woerter(rng, 3) + U"\t"));
            p.segments.push_back(seg(i % 2 ? "insert" : "equal", woerter(rng, 2)));
        } else {
            p.segments.push_back(seg("equal", woerter(rng, 35) + U" "));
            if (i % 4 == 0) {
                p.segments.push_back(seg("delete", woerter(rng, 3)));
                p.segments.push_back(seg("insert", woerter(rng, 4)));
                r.changes.push_back({.number = 0, .kind = "repl", .old_text = p.segments[1].text,
                                     .new_text = p.segments[2].text, .paragraph_index = i});
            } else if (i % 4 == 2 && i % 8 == 2) {
                p.segments.push_back(seg("insert", woerter(rng, 6)));
                r.changes.push_back({.number = 0, .kind = "ins", .new_text = p.segments[1].text, .paragraph_index = i});
            }
            Segment rest = seg("equal", U" " + woerter(rng, 40));
            rest.fmt_changed = i % 25 == 0;
            p.segments.push_back(rest);
        }
        r.paragraphs.push_back(std::move(p));
    }
    r.paragraphs[99].segments.push_back(seg("move_from", U" " + woerter(rng, 12), 1));
    r.paragraphs[299].segments.push_back(seg("move_to", U" " + woerter(rng, 12), 1));
    r.changes.push_back({.number = 0, .kind = "move", .paragraph_index = 300, .move_from_par = 100});
    for (std::size_t i = 0; i < r.changes.size(); ++i) r.changes[i].number = static_cast<int>(i + 1);
    r.words_inserted = 900;
    r.words_deleted = 400;
    r.words_total_old = 45000;
    r.words_total_new = 45500;
    return r;
}

void BM_RedlinePdf(benchmark::State& state) {
    CompareResult r = vertrag(static_cast<int>(state.range(0)));
    const auto ziel = std::filesystem::temp_directory_path() / "semvora_bench_redline.pdf";
    for (auto _ : state) {
        quarvel::reports::build_redline_pdf(
            {.result = r, .output_path = ziel, .file_old = "Vertrag alt.docx", .file_new = "Vertrag neu.docx"});
    }
    QPDF pdf;
    pdf.processFile(ziel.c_str());
    state.counters["seiten"] = static_cast<double>(pdf.getAllPages().size());
    std::filesystem::remove(ziel);
}
// 650 paragraphs give the 100 pages the writer must finish in under 2 s; ten times as many show
// that the cost grows linearly.
BENCHMARK(BM_RedlinePdf)->Arg(650)->Arg(6500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
