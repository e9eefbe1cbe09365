// Benchmarks of the block matcher and the word-opcode layer, the innermost loop of every
// comparison.
//
//   bench_engine [benchmark options]        synthetic token streams
//   bench_engine --opcodes A B              matches two token files (one UTF-8 token per line)
//                                           with the block matcher (popular-element rule on)
//                                           and prints {"seconds": s, "opcodes": [...]} as
//                                           JSON; bench/matcher_vs_difflib.py compares that
//                                           with difflib on the same inputs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/wortopcodes.hpp"

namespace {

using quarvel::engine::BlockMatcher;
using quarvel::engine::Opcode;

// A text of n words over a vocabulary with a long tail (frequent function words, rare terms),
// separated by blanks, and a revision of it with replaced, inserted, deleted and moved stretches.
std::pair<std::vector<std::u32string>, std::vector<std::u32string>> synthetic(std::size_t words) {
    // The fixed seed gives each call with the same word count the same pair, so both benchmarks
    // using it work on equal input and their timings stay comparable between runs of one build.
    std::mt19937 rng(20261214);
    // The weights 60, 30 and 10 shape the tail. The bounds below are inclusive, so 60 % of the
    // draws fall on 41 words: at 50,000 words each of them appears about 730 times, while a rare
    // one mostly appears once or not at all.
    std::discrete_distribution<int> klasse({60, 30, 10});
    std::uniform_int_distribution<int> haeufig(0, 40);
    std::uniform_int_distribution<int> mittel(0, 3000);
    std::uniform_int_distribution<int> selten(0, 200000);
    const auto wort = [&] {
        switch (klasse(rng)) {
            case 0: return U"w" + quarvel::text::from_utf8(std::to_string(haeufig(rng)));
            case 1: return U"m" + quarvel::text::from_utf8(std::to_string(mittel(rng)));
            default: return U"r" + quarvel::text::from_utf8(std::to_string(selten(rng)));
        }
    };
    std::vector<std::u32string> a;
    for (std::size_t k = 0; k < words; ++k) {
        a.push_back(wort());
        // Separators are tokens of their own, so n words give 2n tokens. Every 60th word is
        // followed by a paragraph separator in place of the blank.
        a.push_back(k % 60 == 59 ? U"\u2029" : U" ");
    }
    std::vector<std::u32string> b = a;
    std::uniform_int_distribution<std::size_t> stelle(0, b.size() - 1);
    // One edit per 200 words, the four kinds in turn: 2,000 words get 10 edits, 50,000 get 250,
    // and fewer than 200 words leave the revision equal to the original.
    for (std::size_t e = 0; e < words / 200; ++e) {
        // The distribution keeps the range of the initial length while the edits change the size
        // of b; the remainder keeps p a valid index. It can fall on a separator as well as on a
        // word.
        const std::size_t p = stelle(rng) % b.size();
        switch (e % 4) {
            case 0: b[p] = wort(); break;
            case 1: b.insert(b.begin() + static_cast<std::ptrdiff_t>(p), {wort(), U" "}); break;
            case 2: b.erase(b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), p + 6))); break;
            default: {
                // A move takes up to 80 tokens, about 40 words. The stretch is copied before the
                // erase, which would destroy it, and the target is drawn from the shortened text,
                // with + 1 so that the end is possible too.
                const std::size_t ende = std::min(b.size(), p + 80);
                std::vector<std::u32string> stueck(b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(ende));
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(p), b.begin() + static_cast<std::ptrdiff_t>(ende));
                const std::size_t ziel = stelle(rng) % (b.size() + 1);
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(ziel), stueck.begin(), stueck.end());
            }
        }
    }
    return {a, b};
}

void BM_BlockMatcherWords(benchmark::State& state) {
    const auto [a, b] = synthetic(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Built anew in each iteration, so the timing covers the matcher's construction as well as
        // its opcodes.
        BlockMatcher<std::u32string> m(a, b);
        benchmark::DoNotOptimize(m.opcodes().size());
    }
    // Items are the tokens of both sides, so the reported rate is tokens per second, separators
    // included.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size() + b.size()));
}
BENCHMARK(BM_BlockMatcherWords)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_WordLevelOpcodes(benchmark::State& state) {
    const auto [a, b] = synthetic(static_cast<std::size_t>(state.range(0)));
    // Decided by the tokens of both sides together, not by words: the argument 2000 gives about
    // 8,000 of them.
    const bool gross = a.size() + b.size() > quarvel::engine::LARGE_DOC_TOKENS;
    for (auto _ : state) benchmark::DoNotOptimize(quarvel::engine::_word_level_opcodes(a, b, gross).size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size() + b.size()));
}
BENCHMARK(BM_WordLevelOpcodes)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_CharacterRatio(benchmark::State& state) {
    const std::u32string a = U"Der Verkäufer haftet nicht für Mängel, die der Käufer bei Vertragsschluss kannte.";
    const std::u32string b = U"Der Verkäufer haftet nicht für Sachmängel, die dem Käufer bei Vertragsschluss bekannt waren.";
    for (auto _ : state) benchmark::DoNotOptimize(BlockMatcher<char32_t>(a, b).ratio());
}
BENCHMARK(BM_CharacterRatio);

// Empty lines are kept as empty tokens, so positions match line numbers. A file that cannot be
// opened gives an empty list, just as an empty file does.
std::vector<std::u32string> read_tokens(const char* path) {
    std::ifstream in(path);
    std::vector<std::u32string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(quarvel::text::from_utf8(line));
    return out;
}

int print_opcodes(const char* path_a, const char* path_b) {
    const auto a = read_tokens(path_a);
    const auto b = read_tokens(path_b);
    // The clock starts after both files are read and stops before the JSON is built, so only the
    // matching is measured.
    const auto start = std::chrono::steady_clock::now();
    const BlockMatcher<std::u32string> m(a, b);
    const std::vector<Opcode> ops = m.opcodes();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    nlohmann::json out{{"seconds", seconds}, {"opcodes", nlohmann::json::array()}};
    // Each opcode becomes an array of tag, i1, i2, j1, j2, the order of difflib's own tuples.
    for (const Opcode& o : ops)
        out["opcodes"].push_back({quarvel::engine::tag_name(o.tag), o.i1, o.i2, o.j1, o.j2});
    std::cout << out.dump() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before the benchmark library sees the arguments. Without exactly two files after the
    // option, the program goes on to the benchmarks.
    if (argc == 4 && std::strcmp(argv[1], "--opcodes") == 0) return print_opcodes(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
