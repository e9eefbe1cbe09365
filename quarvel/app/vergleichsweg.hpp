// The steps of the document road of a run (quarvel/app/lauf.hpp) when the result comes from reading
// + engine: the Word working copy of a DOC or RTF file, reading a pair and handing it to the
// engine; and the provenance rows of the checksums. The road decides, by the front end's
// conventions, what it does with the readers' warnings and which options it passes.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/engine/compare.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::kommandozeile {

// The path the document road reads: a DOC or RTF file (any case) becomes its DOCX working copy,
// every other path stays as it is. A failed conversion passes to the caller.
std::filesystem::path arbeitspfad(const std::filesystem::path& pfad);
// Whether arbeitspfad converts the path.
bool wird_umgewandelt(const std::filesystem::path& pfad);

// The failure as the command lines print it: its kind and its message in parentheses and single
// quotes ("LeserFehlt('...')"); "Exception" for failures from outside the program.
std::string darstellung(const std::exception& e);
// The failure's message, or its kind (as darstellung names it) when the message is empty; a
// failure a full disk caused gives the sentence that says so and where (platte_voll).
std::string grund(const std::exception& e);

// Whether the failure says that an input file cannot be read (damaged, incomplete, locked by a
// password or refused as hostile: a workbook, Word file, PDF or package that fails while it is
// read), is of a kind the program does not read, or is a text file that holds no text. The
// command lines answer it as they answer a file the input check refused.
bool eingabe_unlesbar(const std::exception& e);

// True when the document's text comes from text recognition, now or in an earlier layer.
bool _aus_erkennung(const reading::ExtractedDocument& dokument);

// The provenance rows of a report that carries the checksums of both files and no certificate.
reports::Herkunftsangaben pruefsummen_herkunft();

struct Lesepaar {
    reading::ExtractedDocument alt;
    reading::ExtractedDocument neu;
};

// Reads both working paths; bare counting paragraph numbers are kept when both are PDFs.
Lesepaar paar_lesen(const std::filesystem::path& alt, const std::filesystem::path& neu, const std::string& warn_lang,
                    const std::string& revision_mode = "final");

// Compares a read pair of the working paths with the readers' formats and character runs; the
// warnings, when given, go to the result's warnings. The engine's language is the one given;
// when both sides come from text recognition their size estimates are aligned and the options
// are switched to lenient matching (the caller's options record is changed, so that its reports
// name what was used). Outline markers only one version carries as text leave it, for every
// pair; with markenhinweis a German note says so among the warnings. The structure counts as
// reliable only for two DOCX files. should_cancel, when given, is polled by the engine.
engine::CompareResult paar_vergleichen(Lesepaar paar, const std::filesystem::path& alt, const std::filesystem::path& neu,
                                       engine::CompareOptions& options, const std::string& lang,
                                       std::optional<std::vector<std::string>> warnungen, bool markenhinweis,
                                       engine::CancelCallback should_cancel = {});

}  // namespace quarvel::kommandozeile
