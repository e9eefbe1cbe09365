// semvora-mappe-dump FILE [--rundung N] [--sprache de]: prints the workbook as the spreadsheet
// comparison reads it, as JSON on standard output. A file that cannot be read gives its
// message on standard error and exit status 1.
#include <iostream>

#include <CLI/CLI.hpp>

#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/werte.hpp"
#include "tools/mappe_dump/mappe_dump.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Prints a workbook (XLSX, XLSM, XLS, ODS, CSV) as the spreadsheet comparison reads it, as JSON."};
    std::string pfad;
    std::string sprache;
    int rundung = -1;
    app.add_option("file", pfad, "workbook")->required();
    app.add_option("--rundung", rundung, "decimal places numbers are compared with (-1: exact)");
    app.add_option("--sprache", sprache, "report language of the display texts (de, en, fr, ...)");
    CLI11_PARSE(app, argc, argv);
    try {
        quarvel::spreadsheet::anzeigesprache_setzen(sprache);
        const auto buch = quarvel::spreadsheet::read_workbook(pfad, rundung);
        std::cout << semvora::tools::mappe_json(buch).dump(1) << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
