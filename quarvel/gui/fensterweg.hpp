// The window's way to the program's one road of a run, and to the writer of a chain's history
// report. Both live above the window (quarvel/app); the start-up fills them in here through
// fensterweg_setzen and historienweg_setzen. The header holds no Qt type, so the start-up builds
// without Qt.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/batch/output_pdf_historie.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::gui {

using Pfad = std::filesystem::path;

// Ends a cancelled run of any window worker. Deliberately outside the std::exception hierarchy,
// so that the guards of optional steps never swallow it.
class VergleichAbgebrochen {};

// What the window asks of one run.
struct Fensterauftrag {
    Pfad alt;  // as the user chose them; also the names shown in the outputs
    Pfad neu;
    engine::CompareOptions optionen;
    spreadsheet::Optionen tabellen;
    bool word = false;  // the Word output (two workbooks: the result workbook)
    bool pdf = false;
    Pfad ordner;        // the outputs' folder, and their name without extension
    std::string basis;
    std::string author;
    std::string lang = "de";
    bool detail = true;
    // Word files with tracked changes are compared with all changes rejected ("original").
    bool aenderungen_verwerfen = false;
    // The PDF of two PDFs: "auto", "annotated" or "redline".
    std::string grafik = "auto";
};

struct Fensterausgang {
    std::variant<std::monostate, engine::CompareResult, spreadsheet::WorkbookDiff> ergebnis;
    std::vector<Pfad> ausgaben;  // in the order written
};

// The worker's report-and-check: a value from 0 to 100 moves the progress bar, -1 only logs the
// text. Throws VergleichAbgebrochen when the run was cancelled.
using Melder = std::function<void(int wert, const std::string& text)>;
// The road of a run: reports through the melder (in the run's language) and asks the cancel test
// while it works; a cancelled run ends with VergleichAbgebrochen or engine::CompareAbgebrochen,
// a failed one with its exception.
using Fensterweg =
    std::function<Fensterausgang(const Fensterauftrag&, const Melder&, const std::function<bool()>& abgebrochen)>;

void fensterweg_setzen(Fensterweg weg);
// The road filled in; empty before the start-up.
Fensterweg fensterweg_holen();

// What the window asks of a chain's report: the history, built and analysed, and where it goes.
struct Historienauftrag {
    const batch::Geschichte& geschichte;
    batch::Historienangaben angaben;
    Pfad ordner;
    std::string basis;  // the file name without ".pdf"
    std::string author;
    std::string lang = "de";
};
// Writes the history PDF under the first free name of the base in the folder and returns its
// path; a failure raises.
using Historienweg = std::function<Pfad(const Historienauftrag&)>;

void historienweg_setzen(Historienweg weg);
Historienweg historienweg_holen();

}  // namespace quarvel::gui
