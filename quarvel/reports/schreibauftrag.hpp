// The one calling convention of the output writers: every writer of a comparison output (the
// Word and PDF writers here, the printed PDF, the result workbook) takes one writer record and
// returns what it wrote.
//
// The result is the run's one result, made before the first writer starts. Writers read it and
// add nothing but the notices of their own roads to its warnings (and the overlay its picture
// findings); none of them reads or compares the documents again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quarvel/engine/records.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::reports {

template <class Ergebnis>
struct Schreibauftrag {
    Ergebnis& result;
    // The file to write; an existing file there is replaced, through a side file, only when the
    // new one is complete.
    std::filesystem::path output_path;
    // The compared files as the user named them: their names and checksums are shown, and a road
    // that works on the files themselves (the annotated PDF, the format-faithful PDF) reads them.
    std::filesystem::path file_old;
    std::filesystem::path file_new;
    std::string author;  // empty: the writer's own default
    std::string lang = "de";
    bool detail = true;  // the appendix carries the list of changes
    std::optional<engine::CompareOptions> options;  // the options reported in the appendix
    Herkunftsangaben herkunft;  // provenance rows of the appendix
    // Progress (phase, done, total) and the cancel test of the writers that take long; either may
    // be empty.
    engine::ProgressCallback on_progress;
    engine::CancelCallback should_cancel;
};

// The writer record of a document comparison.
using Dokumentauftrag = Schreibauftrag<engine::CompareResult>;

}  // namespace quarvel::reports
