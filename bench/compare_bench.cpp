// Benchmarks of the whole comparison (every stage of compare, not only the matcher) on
// synthetic contracts.
//
//   bench_compare [benchmark options]   the timings: a typical pair of ~50,000-word contracts
//                                       (about 100 pages each) with edits, two moved clauses,
//                                       split and merged paragraphs; the same contract against
//                                       itself; two unrelated 25,000-word texts (the worst
//                                       case); short paragraphs in rising numbers, without
//                                       and with blank lines between them, lines of one
//                                       repeated text ("x.") with the last ten changed, and
//                                       nearly identical numbered items against three times as
//                                       many (numbered, or equal copies), whose times show how
//                                       the cost grows.
//   bench_compare --speicher NAME       runs one comparison and prints its processor time, a
//                                       digest of its result (equal digests: equal result
//                                       paragraphs and change list) and the peak resident
//                                       memory of the process in MB. NAME: typisch, fremd, or
//                                       a kind with its number of paragraphs: kurzN (short
//                                       paragraphs), leerN (the same with blank lines between
//                                       them), vorlagenN (near-copies of a few patterns),
//                                       wiederholtN (lines "x." with the last ten changed),
//                                       naheN (N numbered items against 3N with one word
//                                       changed), kopienN (N numbered items against 3N equal
//                                       copies with one word changed).
//   bench_compare --abbruch [NAME]      cancels a comparison (default typisch) from a second
//                                       thread at 40 moments spread over its run and prints
//                                       the longest time from the request to the end of
//                                       compare.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "bench/synthetische_vertraege.hpp"
#include "quarvel/engine/compare.hpp"

namespace {

using quarvel::engine::compare;
using quarvel::engine::CompareInputs;
using semvora::bench::Absaetze;
using semvora::bench::Vertragsgenerator;

struct Paar {
    Absaetze alt;
    Absaetze neu;
};

Paar typisch() {
    Vertragsgenerator g(20261214);
    Paar p;
    p.alt = g.vertrag(50000);
    p.neu = g.ueberarbeitung(p.alt);
    return p;
}

Paar fremd() {
    Paar p;
    p.alt = Vertragsgenerator(1).vertrag(25000);
    p.neu = Vertragsgenerator(2).vertrag(25000);
    return p;
}

// Paragraphs of one kind of the generator and their revision.
Paar ueberarbeitet(Absaetze (Vertragsgenerator::*art)(std::size_t), std::size_t anzahl) {
    Vertragsgenerator g(7);
    Paar p;
    p.alt = (g.*art)(anzahl);
    p.neu = g.ueberarbeitung(p.alt);
    return p;
}

Paar kurz(std::size_t anzahl) { return ueberarbeitet(&Vertragsgenerator::kurze_absaetze, anzahl); }

Paar vorlagen(std::size_t anzahl) { return ueberarbeitet(&Vertragsgenerator::vorlagenabsaetze, anzahl); }

// The same with a blank line after every paragraph, as a text file or a PDF reading gives them.
Paar mit_leerzeilen(Paar p) {
    for (auto* seite : {&p.alt, &p.neu}) {
        Absaetze mit;
        for (auto& a : *seite) {
            mit.push_back(std::move(a));
            mit.emplace_back();
        }
        *seite = std::move(mit);
    }
    return p;
}

// A text of n lines "x." against the same with its last ten lines changed: one key repeated
// thousands of times, read one paragraph per line as from a text file.
Paar wiederholt(std::size_t zeilen) {
    Paar p;
    p.alt.assign(zeilen, U"x.");
    p.neu = p.alt;
    for (std::size_t k = 0; k < 10 && k < zeilen; ++k)
        p.neu[zeilen - 1 - k] = U"Line " + quarvel::text::from_utf8(std::to_string(k)) + U" changed.";
    return p;
}

// Nearly identical paragraphs, as in a schedule of items: n numbered copies of one clause
// against 3n numbered copies of it with one word changed (`nummeriert`), or against 3n equal
// copies with one word changed and without numbers.
Paar nahe(std::size_t anzahl, bool nummeriert) {
    using quarvel::text::from_utf8;
    const std::u32string klausel = U"The Contractor shall deliver the goods to the site within thirty days of the order.";
    const std::u32string geaendert = U"The Contractor shall deliver the goods to the site within sixty days of the order.";
    Paar p;
    for (std::size_t k = 1; k <= anzahl; ++k) p.alt.push_back(U"Item " + from_utf8(std::to_string(k)) + U": " + klausel);
    for (std::size_t k = 1; k <= 3 * anzahl; ++k)
        p.neu.push_back(nummeriert ? U"Item " + from_utf8(std::to_string(k)) + U": " + geaendert : U"Item: " + geaendert);
    return p;
}

void laufen(benchmark::State& state, const Paar& p) {
    std::size_t woerter = 0;
    for (const auto* seite : {&p.alt, &p.neu})
        for (const auto& a : *seite) woerter += quarvel::text::split(a).size();
    for (auto _ : state) benchmark::DoNotOptimize(compare(p.alt, p.neu).changes.size());
    state.counters["paragraphs"] = static_cast<double>(p.alt.size() + p.neu.size());
    state.counters["words"] = static_cast<double>(woerter);
}

void BM_CompareTypicalPair(benchmark::State& state) { laufen(state, typisch()); }
BENCHMARK(BM_CompareTypicalPair)->Unit(benchmark::kMillisecond);

void BM_CompareIdentical(benchmark::State& state) {
    Paar p = typisch();
    p.neu = p.alt;
    laufen(state, p);
}
BENCHMARK(BM_CompareIdentical)->Unit(benchmark::kMillisecond);

void BM_CompareUnrelatedTexts(benchmark::State& state) { laufen(state, fremd()); }
BENCHMARK(BM_CompareUnrelatedTexts)->Unit(benchmark::kMillisecond);

void BM_CompareShortParagraphs(benchmark::State& state) { laufen(state, kurz(static_cast<std::size_t>(state.range(0)))); }
BENCHMARK(BM_CompareShortParagraphs)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CompareShortParagraphsBlankLines(benchmark::State& state) {
    laufen(state, mit_leerzeilen(kurz(static_cast<std::size_t>(state.range(0)))));
}
BENCHMARK(BM_CompareShortParagraphsBlankLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CompareRepeatedLines(benchmark::State& state) {
    laufen(state, wiederholt(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CompareRepeatedLines)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CompareNearlyIdenticalItems(benchmark::State& state) {
    laufen(state, nahe(static_cast<std::size_t>(state.range(0)), true));
}
BENCHMARK(BM_CompareNearlyIdenticalItems)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CompareNearlyIdenticalCopies(benchmark::State& state) {
    laufen(state, nahe(static_cast<std::size_t>(state.range(0)), false));
}
BENCHMARK(BM_CompareNearlyIdenticalCopies)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// typisch, fremd, or a kind with its number of (original) paragraphs: kurzN, leerN, vorlagenN,
// wiederholtN, naheN, kopienN.
Paar nach_name(const std::string& name) {
    if (name == "typisch") return typisch();
    if (name == "fremd") return fremd();
    const auto ziffer = name.find_first_of("0123456789");
    if (ziffer == std::string::npos || ziffer == 0) return {};
    const std::string art = name.substr(0, ziffer);
    const std::size_t n = std::stoul(name.substr(ziffer));
    if (art == "kurz") return kurz(n);
    if (art == "leer") return mit_leerzeilen(kurz(n));
    if (art == "vorlagen") return vorlagen(n);
    if (art == "wiederholt") return wiederholt(n);
    if (art == "nahe") return nahe(n, true);
    if (art == "kopien") return nahe(n, false);
    return {};
}

// FNV-1a over the result paragraphs (paragraph marks, segment operations, texts, move ids),
// the change list and the moved words.
std::uint64_t pruefsumme(const quarvel::engine::CompareResult& r) {
    std::uint64_t summe = 14695981039346656037ull;
    auto zahl = [&](std::uint64_t x) { summe = (summe ^ x) * 1099511628211ull; };
    auto text = [&](const auto& t) {
        zahl(t.size());
        for (auto c : t) zahl(static_cast<std::uint64_t>(c));
    };
    for (const auto& a : r.paragraphs) {
        text(a.break_op);
        for (const auto& seg : a.segments) {
            text(seg.op);
            text(seg.text);
            zahl(static_cast<std::uint64_t>(seg.move_id));
        }
    }
    for (const auto& c : r.changes) {
        text(c.kind);
        text(c.old_text);
        text(c.new_text);
        text(c.context);
        zahl(static_cast<std::uint64_t>(c.paragraph_index));
        zahl(static_cast<std::uint64_t>(c.move_from_par));
    }
    zahl(static_cast<std::uint64_t>(r.words_moved));
    return summe;
}

int speicher(const std::string& name) {
    const Paar p = nach_name(name);
    if (p.alt.empty()) return 2;
    rusage vorher{};
    getrusage(RUSAGE_SELF, &vorher);
    const auto r = compare(p.alt, p.neu);
    rusage nachher{};
    getrusage(RUSAGE_SELF, &nachher);
    auto sekunden = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    const double s = sekunden(nachher.ru_utime) + sekunden(nachher.ru_stime) - sekunden(vorher.ru_utime) -
                     sekunden(vorher.ru_stime);
    const bool wortweise = std::find(r.warnings.begin(), r.warnings.end(), quarvel::engine::WORTSTROM_WARNUNG) !=
                           r.warnings.end();
    std::cout << name << ": " << s << " s processor time, " << r.changes.size() << " changes, digest " << std::hex << pruefsumme(r) << std::dec
              << (wortweise ? " (whole-document word stream)" : "") << ", peak " << nachher.ru_maxrss / 1024
              << " MB (inputs " << vorher.ru_maxrss / 1024 << " MB)\n";
    return 0;
}

int abbruch(const std::string& name) {
    const Paar p = nach_name(name);
    if (p.alt.empty()) return 2;
    const auto start = std::chrono::steady_clock::now();
    (void)compare(p.alt, p.neu);
    const double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double laengste = 0.0;
    for (int k = 0; k < 40; ++k) {
        const auto warten = std::chrono::duration<double>(dauer * k / 40.0);
        std::atomic<bool> halt{false};
        std::atomic<long long> angefordert{0};
        CompareInputs in;
        in.should_cancel = [&] { return halt.load(std::memory_order_relaxed); };
        std::thread t([&] {
            std::this_thread::sleep_for(warten);
            angefordert = std::chrono::steady_clock::now().time_since_epoch().count();
            halt = true;
        });
        bool abgebrochen = false;
        try {
            (void)compare(p.alt, p.neu, in);
        } catch (const quarvel::engine::CompareAbgebrochen&) {
            abgebrochen = true;
        }
        const auto ende = std::chrono::steady_clock::now().time_since_epoch().count();
        t.join();
        if (!abgebrochen) continue;
        const double latenz = std::chrono::duration<double>(std::chrono::steady_clock::duration(ende - angefordert)).count();
        laengste = std::max(laengste, latenz);
        std::cout << "cancel after " << warten.count() << " s: ended " << latenz * 1000 << " ms later\n";
    }
    std::cout << "full run " << dauer << " s; longest cancellation " << laengste * 1000 << " ms\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--speicher") == 0) return speicher(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--abbruch") == 0) return abbruch(argc == 3 ? argv[2] : "typisch");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
