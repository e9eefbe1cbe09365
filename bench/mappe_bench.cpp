// Reading a large workbook: a sheet of 20,000 rows by 50 columns (numbers, shared texts, dates
// and formulas with their results), written with libxlsxwriter into a temporary folder.
// ReadXlsx reports the time and, as the counter peak_rss_mb, the process's peak memory after
// reading (the file is written by a child process); LibreOfficeToCsv (only where soffice is installed) converts the same file to CSV
// with a fresh profile, the yardstick for the reading time: a conversion that fails or writes
// another number of rows ends it with an error instead of a time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int ZEILEN = 20000;
constexpr int SPALTEN = 50;

struct Mappe {
    fs::path ordner;
    fs::path datei;
    Mappe() {
        ordner = fs::temp_directory_path() / ("semvora_bench_mappe_" + std::to_string(::getpid()));
        fs::create_directories(ordner);
        datei = ordner / "gross.xlsx";
        // Written by a child process, so that the writer's memory does not count in the
        // reader's peak.
        const pid_t kind = ::fork();
        if (kind == 0) {
            schreiben();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(kind, &status, 0);
    }
    void schreiben() const {
        lxw_workbook_options optionen{};
        optionen.constant_memory = LXW_FALSE;
        lxw_workbook* buch = workbook_new_opt(datei.c_str(), &optionen);
        lxw_worksheet* blatt = workbook_add_worksheet(buch, "Daten");
        lxw_format* datum = workbook_add_format(buch);
        format_set_num_format(datum, "dd.mm.yyyy");
        lxw_format* betrag = workbook_add_format(buch);
        format_set_num_format(betrag, "#,##0.00");
        format_set_bold(betrag);
        for (lxw_row_t r = 0; r < ZEILEN; ++r)
            for (lxw_col_t c = 0; c < SPALTEN; ++c) {
                switch (c % 5) {
                    case 0: worksheet_write_number(blatt, r, c, r * 1.25 + c, nullptr); break;
                    case 1:
                        worksheet_write_string(blatt, r, c, ("Posten " + std::to_string((r * 7 + c) % 5000)).c_str(), nullptr);
                        break;
                    case 2: worksheet_write_number(blatt, r, c, 40000 + (r % 3000), datum); break;
                    case 3: worksheet_write_number(blatt, r, c, (r % 997) * 3.5, betrag); break;
                    default: {
                        const std::string formel = "=A" + std::to_string(r + 1) + "*2";
                        worksheet_write_formula_num(blatt, r, c, formel.c_str(), nullptr, (r * 1.25) * 2);
                    }
                }
            }
        workbook_close(buch);
    }
    ~Mappe() {
        std::error_code ec;
        fs::remove_all(ordner, ec);
    }
};

const Mappe& mappe() {
    static const Mappe m;
    return m;
}

void ReadXlsx(benchmark::State& state) {
    const fs::path datei = mappe().datei;
    for (auto _ : state) {
        const quarvel::spreadsheet::Workbook buch = quarvel::spreadsheet::read_workbook(datei);
        benchmark::DoNotOptimize(buch.sheets.front().rows.size());
    }
    rusage nutzung{};
    getrusage(RUSAGE_SELF, &nutzung);
    state.counters["peak_rss_mb"] = static_cast<double>(nutzung.ru_maxrss) / 1024.0;
    state.counters["cells"] = ZEILEN * SPALTEN;
}
BENCHMARK(ReadXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

// The lines of a CSV file (none when it is missing).
long csv_zeilen(const fs::path& csv) {
    std::ifstream ein(csv, std::ios::binary);
    long n = 0;
    for (std::string zeile; std::getline(ein, zeile);) ++n;
    return n;
}

void LibreOfficeToCsv(benchmark::State& state) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        state.SkipWithError("soffice not installed");
        return;
    }
    const Mappe& m = mappe();
    const std::string befehl = "cd '" + m.ordner.string() + "' && HOME='" + m.ordner.string() +
                               "' timeout 300 soffice -env:UserInstallation=file://" + m.ordner.string() +
                               "/profil --headless --norestore --convert-to csv --outdir '" + m.ordner.string() +
                               "/csv' gross.xlsx >/dev/null 2>&1";
    const fs::path csv = m.ordner / "csv" / "gross.csv";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(csv, ec);
        state.ResumeTiming();
        const int status = std::system(befehl.c_str());
        state.PauseTiming();
        // A conversion that failed, or wrote no or half a table, is no yardstick.
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("LibreOffice failed (status " + std::to_string(status) + ")").c_str());
            break;
        }
        if (const auto zeilen = csv_zeilen(csv); zeilen != ZEILEN) {
            state.SkipWithError(("LibreOffice wrote " + std::to_string(zeilen) + " CSV lines, not " +
                                 std::to_string(ZEILEN)).c_str());
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(LibreOfficeToCsv)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
