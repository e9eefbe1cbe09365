// Comparing two large workbooks. A sheet of 20,000 rows by 30 columns (running number, texts,
// amounts, dates and a formula per row) against its revision with 200 scattered cell edits,
// 50 inserted rows (running numbers and formulas carried along) and one column moved to the end.
//   CompareWorkbooks/n      the comparison of the two read workbooks of n rows (edits and inserted
//                           rows in proportion), for 200, 2,000 and 20,000 rows: the cost in the
//                           size of the sheets
//   CompareFiles            the same pair written as XLSX (by a child process) and compared from
//                           the files, reading included
//   ResultWorkbook/n/copy   the result workbook of that pair of n rows: the annotated copy of the
//                           revised XLSX (copy 1) or the grid workbook (copy 0), for 2,000 and
//                           20,000 rows: the cost in the size of the sheets
//   SpreadsheetPdf/n/text   the spreadsheet PDF of the comparison of the two read workbooks of n
//                           rows, for 2,000, 20,000 and 200,000 rows (beyond what a reader takes
//                           from a file, to show the cost in the size of the sheets); with text 1
//                           every cell holds a few words that wrap in its column
//   BandWithoutAnchors      the row matching of 20,000 rows whose every fingerprint differs (a
//                           changed value in each row, no key values), so that the whole sheet
//                           goes through the banded alignment
//   BeyondTheLimit/n        two XLSX files of n rows by 20 columns with a formula per row and one
//                           edited cell per 500 rows, compared from the files: the first 20,000 rows
//                           cell by cell, the rest through one digest per row, for 20,000, 50,000,
//                           200,000 and 500,000 rows: the cost of the rows past the limit
// Counters: peak_rss_mb is the process's peak memory after the run; rss_growth_mb how much the run
// raised it above what the process held before (the workbooks themselves included where built).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"
#include "quarvel/spreadsheet/tabellen_zuordnung.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"

namespace {

namespace fs = std::filesystem;
namespace s = quarvel::spreadsheet;

constexpr int ZEILEN = 20000;
constexpr int SPALTEN = 30;
constexpr int AENDERUNGEN_JE = 100;   // one edited cell per 100 rows
constexpr int EINGEFUEGT_JE = 400;    // one inserted row per 400 rows
constexpr int VERSCHOBEN = 5;  // 0-based column moved to the end

double peak_mb() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_maxrss) / 1024.0;
}

std::u32string zahl(long n) {
    const std::string t = std::to_string(n);
    return std::u32string(t.begin(), t.end());
}

// The text of a cell in column c of data row r (1-based, the header is row 1).
std::u32string wert(int r, int c, int variante) {
    switch (c % 6) {
        case 1: return U"Kunde " + zahl((r * 7919L + c) % 9973 + variante);
        case 2: return zahl((r * 31L + c * 17) % 100000 + variante);
        case 3: return zahl(40000 + (r * 13L + c) % 3000 + variante);
        case 4: return U"Ort " + zahl((r + c * 101L) % 500 + variante);
        default: return zahl((r * 104729L + c * 7L) % 1000003 + variante);
    }
}

struct Zeilenquelle {
    int daten = 0;  // the data row it came from (1-based); 0 for an inserted row
};

// Builds a sheet from its row sources; the running number and the formula follow each row's place.
s::Sheet blatt(const std::vector<Zeilenquelle>& quellen, const std::set<std::pair<int, int>>& geaendert,
               bool verschoben, bool jede_zeile) {
    s::Sheet b;
    b.name = U"Daten";
    std::vector<int> spalten;
    for (int c = 0; c < SPALTEN; ++c)
        if (!verschoben || c != VERSCHOBEN) spalten.push_back(c);
    if (verschoben) spalten.push_back(VERSCHOBEN);
    s::Zeile kopf;
    for (int c : spalten) kopf.emplace_back(U"Spalte " + zahl(c));
    b.rows.push_back(std::move(kopf));
    for (std::size_t i = 0; i < quellen.size(); ++i) {
        const int r = quellen[i].daten;
        const int blattzeile = static_cast<int>(i) + 2;
        s::Zeile z;
        for (int c : spalten) {
            int variante = r == 0 ? 500000 + static_cast<int>(i) : 0;
            if (r != 0 && geaendert.count({r, c})) variante = 7;
            if (jede_zeile && r != 0 && c == 2) variante = 3;
            if (c == 0) {
                z.emplace_back(zahl(static_cast<long>(i) + 1));
            } else if (c == SPALTEN - 1) {
                const std::u32string n = zahl(blattzeile);
                s::Cell f(zahl(r * 3L), {}, U"=C" + n + U"+D" + n);
                z.push_back(std::move(f));
            } else {
                z.emplace_back(wert(r == 0 ? static_cast<int>(i) : r, c, variante));
            }
        }
        b.rows.push_back(std::move(z));
    }
    return b;
}

struct Paar {
    s::Workbook alt, neu;
};

Paar paar(int zeilen, bool jede_zeile) {
    std::vector<Zeilenquelle> alt, neu;
    for (int r = 1; r < zeilen; ++r) alt.push_back({r});
    for (int r = 1; r < zeilen; ++r) {
        if (!jede_zeile && r % EINGEFUEGT_JE == EINGEFUEGT_JE / 2) neu.push_back({0});
        neu.push_back({r});
    }
    std::set<std::pair<int, int>> geaendert;
    if (!jede_zeile)
        for (int k = 0; k < zeilen / AENDERUNGEN_JE; ++k) geaendert.emplace(37 + k * (AENDERUNGEN_JE - 1), 1 + k % 27);
    Paar p;
    p.alt.sheets.push_back(blatt(alt, {}, false, false));
    p.neu.sheets.push_back(blatt(neu, geaendert, !jede_zeile, jede_zeile));
    return p;
}

void CompareWorkbooks(benchmark::State& state) {
    const double vorher = peak_mb();
    const Paar p = paar(static_cast<int>(state.range(0)), false);
    std::size_t eintraege = 0;
    for (auto _ : state) {
        const s::WorkbookDiff d = s::compare_workbooks(p.alt, p.neu);
        eintraege = d.changes.size();
        benchmark::DoNotOptimize(d.similarity);
    }
    state.counters["entries"] = static_cast<double>(eintraege);
    state.counters["peak_rss_mb"] = peak_mb();
    state.counters["rss_growth_mb"] = peak_mb() - vorher;
}
BENCHMARK(CompareWorkbooks)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(200)->Arg(2000)->Arg(ZEILEN);

void schreiben(const s::Workbook& w, const fs::path& datei) {
    lxw_workbook* buch = workbook_new(datei.c_str());
    lxw_worksheet* blatt = workbook_add_worksheet(buch, "Daten");
    const s::Sheet& b = w.sheets.front();
    for (std::size_t r = 0; r < b.rows.size(); ++r)
        for (std::size_t c = 0; c < b.rows[r].size(); ++c) {
            const s::Cell& z = b.rows[r][c];
            const std::string v(z.value().begin(), z.value().end());
            const auto zeile = static_cast<lxw_row_t>(r);
            const auto spalte = static_cast<lxw_col_t>(c);
            if (!z.formula().empty()) {
                const std::string f(z.formula().begin(), z.formula().end());
                worksheet_write_formula_num(blatt, zeile, spalte, f.c_str(), nullptr, std::stod(v));
            } else if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos) {
                worksheet_write_number(blatt, zeile, spalte, std::stod(v), nullptr);
            } else {
                worksheet_write_string(blatt, zeile, spalte, v.c_str(), nullptr);
            }
        }
    workbook_close(buch);
}

void CompareFiles(benchmark::State& state) {
    const fs::path ordner = fs::temp_directory_path() / ("semvora_bench_vergleich_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    // Written by a child process, so that building and writing do not count in the peak.
    const pid_t kind = ::fork();
    if (kind == 0) {
        const Paar p = paar(ZEILEN, false);
        schreiben(p.alt, ordner / "alt.xlsx");
        schreiben(p.neu, ordner / "neu.xlsx");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(kind, &status, 0);
    const double vorher = peak_mb();
    for (auto _ : state) {
        const s::WorkbookDiff d = s::compare_files(ordner / "alt.xlsx", ordner / "neu.xlsx");
        benchmark::DoNotOptimize(d.similarity);
    }
    state.counters["peak_rss_mb"] = peak_mb();
    state.counters["rss_growth_mb"] = peak_mb() - vorher;
    fs::remove_all(ordner);
}
BENCHMARK(CompareFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

void ResultWorkbook(benchmark::State& state) {
    const int zeilen = static_cast<int>(state.range(0));
    const bool kopie = state.range(1) != 0;
    const fs::path ordner = fs::temp_directory_path() / ("semvora_bench_ergebnis_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const pid_t kind = ::fork();
    if (kind == 0) {
        const Paar p = paar(zeilen, false);
        schreiben(p.alt, ordner / "alt.xlsx");
        schreiben(p.neu, ordner / "neu.xlsx");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(kind, &status, 0);
    const s::WorkbookDiff diff = s::compare_files(ordner / "alt.xlsx", ordner / "neu.xlsx");
    // The road follows the revised file's extension; a name ending in .csv takes the grid.
    const fs::path neu = kopie ? ordner / "neu.xlsx" : ordner / "neu.csv";
    const double vorher = peak_mb();
    for (auto _ : state) {
        s::WorkbookDiff d = diff;
        s::build_result_workbook({.result = d, .output_path = ordner / "ergebnis.xlsx", .file_old = ordner / "alt.xlsx",
                                  .file_new = neu});
        state.PauseTiming();
        if (!d.downgrade_msg.empty()) state.SkipWithError("the annotated copy failed");
        fs::remove(ordner / "ergebnis.xlsx");
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(diff.changes.size());
    state.counters["peak_rss_mb"] = peak_mb();
    state.counters["rss_growth_mb"] = peak_mb() - vorher;
    fs::remove_all(ordner);
}
BENCHMARK(ResultWorkbook)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Args({2000, 1})
    ->Args({ZEILEN, 1})
    ->Args({2000, 0})
    ->Args({ZEILEN, 0});

// A cell text as words: every digit spelled out ("Kunde 42" -> "Kunde vier zwei"), so that a
// cell holds a short sentence that wraps in its column.
std::u32string in_worten(const std::u32string& wert) {
    static const char32_t* const ziffern[] = {U"null", U"eins", U"zwei", U"drei", U"vier", U"fünf", U"sechs", U"sieben", U"acht", U"neun"};
    std::u32string aus;
    for (char32_t c : wert) {
        if (c < U'0' || c > U'9') continue;
        if (!aus.empty()) aus += U' ';
        aus += ziffern[c - U'0'];
    }
    return aus.empty() ? wert : aus;
}

void SpreadsheetPdf(benchmark::State& state) {
    const fs::path ordner = fs::temp_directory_path() / ("semvora_bench_tabellenpdf_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    s::WorkbookDiff diff = [&] {
        Paar p = paar(static_cast<int>(state.range(0)), false);
        if (state.range(1) != 0)
            for (s::Workbook* w : {&p.alt, &p.neu})
                for (s::Zeile& z : w->sheets.front().rows)
                    for (std::size_t c = 1; c + 1 < z.size(); ++c) z[c] = s::Cell(in_worten(z[c].value()));
        return s::compare_workbooks(p.alt, p.neu);
    }();
    const double vorher = peak_mb();
    for (auto _ : state) {
        s::build_spreadsheet_pdf(
            {.result = diff, .output_path = ordner / "tabellen.pdf", .file_old = ordner / "alt.xlsx", .file_new = ordner / "neu.xlsx"});
        state.PauseTiming();
        state.counters["pdf_mb"] = static_cast<double>(fs::file_size(ordner / "tabellen.pdf")) / 1e6;
        fs::remove(ordner / "tabellen.pdf");
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(diff.changes.size());
    state.counters["peak_rss_mb"] = peak_mb();
    state.counters["rss_growth_mb"] = peak_mb() - vorher;
    fs::remove_all(ordner);
}
BENCHMARK(SpreadsheetPdf)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Args({2000, 0})
    ->Args({ZEILEN, 0})
    ->Args({10 * ZEILEN, 0})
    ->Args({2000, 1})
    ->Args({ZEILEN, 1});

void BandWithoutAnchors(benchmark::State& state) {
    const Paar p = paar(ZEILEN, true);
    const s::Sheet& a = p.alt.sheets.front();
    const s::Sheet& n = p.neu.sheets.front();
    s::Spaltenpaarung spalten;
    for (int c = 1; c <= SPALTEN; ++c) spalten.emplace_back(c, c);
    std::vector<std::u32string> fa, fb;
    for (const s::Zeile& z : a.rows) fa.push_back(s::_row_key(z, spalten, "old"));
    for (const s::Zeile& z : n.rows) fb.push_back(s::_row_key(z, spalten, "new"));
    fb.front() += U"x";  // the header too, so that no edge is equal
    const double vorher = peak_mb();
    std::size_t gepaart = 0;
    for (auto _ : state) {
        const s::Zeilenpaarung paare = s::zeilen_zuordnen(fa, fb, [&](int i, int j) {
            return s::_row_similarity(a.rows[static_cast<std::size_t>(i)], n.rows[static_cast<std::size_t>(j)], spalten);
        });
        gepaart = static_cast<std::size_t>(
            std::count_if(paare.begin(), paare.end(), [](auto q) { return q.first >= 0 && q.second >= 0; }));
    }
    state.counters["paired"] = static_cast<double>(gepaart);
    state.counters["peak_rss_mb"] = peak_mb();
    state.counters["rss_growth_mb"] = peak_mb() - vorher;
}
BENCHMARK(BandWithoutAnchors)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// n rows of 20 columns: a running number, 18 texts and numbers, and =A*2; with `bearbeitet` every
// 500th row's second cell reads otherwise.
void weit_schreiben(const fs::path& datei, int n, bool bearbeitet) {
    lxw_workbook_options optionen{};
    optionen.constant_memory = LXW_TRUE;
    lxw_workbook* buch = workbook_new_opt(datei.c_str(), &optionen);
    lxw_worksheet* blatt = workbook_add_worksheet(buch, "Daten");
    for (lxw_row_t r = 0; r < static_cast<lxw_row_t>(n); ++r) {
        worksheet_write_number(blatt, r, 0, r + 1, nullptr);
        for (lxw_col_t c = 1; c < 19; ++c) {
            if (c % 3 == 1) {
                const std::string t = (bearbeitet && c == 1 && r % 500 == 250 ? "Bearbeitet " : "Posten ") +
                                      std::to_string(r * 7 + c);
                worksheet_write_string(blatt, r, c, t.c_str(), nullptr);
            } else {
                worksheet_write_number(blatt, r, c, (r * 104729.0 + c * 7.0), nullptr);
            }
        }
        const std::string f = "=A" + std::to_string(r + 1) + "*2";
        worksheet_write_formula_num(blatt, r, 19, f.c_str(), nullptr, 2.0 * (r + 1));
    }
    workbook_close(buch);
}

void BeyondTheLimit(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path ordner = fs::temp_directory_path() / ("semvora_bench_grenze_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const pid_t kind = ::fork();
    if (kind == 0) {
        weit_schreiben(ordner / "alt.xlsx", n, false);
        weit_schreiben(ordner / "neu.xlsx", n, true);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(kind, &status, 0);
    const double vorher = peak_mb();
    std::size_t jenseits = 0;
    for (auto _ : state) {
        const s::WorkbookDiff d = s::compare_files(ordner / "alt.xlsx", ordner / "neu.xlsx");
        jenseits = d.sheets.at(0).jenseits.zeilen_neu.size();
        benchmark::DoNotOptimize(d.similarity);
    }
    state.counters["rows_differing_beyond"] = static_cast<double>(jenseits);
    state.counters["peak_rss_mb"] = peak_mb();
    state.counters["rss_growth_mb"] = peak_mb() - vorher;
    fs::remove_all(ordner);
}
BENCHMARK(BeyondTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(20000)->Arg(50000)->Arg(200000)->Arg(500000);

BENCHMARK_MAIN();
