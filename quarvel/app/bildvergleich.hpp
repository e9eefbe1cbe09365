// The visual comparison a command line adds for two PDFs: by default its summary at 110 dpi on
// pages analysed at 750 pixels, on request also the report at 150 dpi on pages of 1,000 pixels
// ("<result or revised file without extension>_visuell.pdf", written only when something was
// found), the text-layer areas left out unless the full report is asked for. The road of a run
// (quarvel/app/lauf.hpp) calls it when the run record asks for it; it keeps nothing between calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quarvel/ocr/visual_diff.hpp"

namespace quarvel::kommandozeile {

// What is asked: nothing, the summary, or the report besides (with the text areas left out or not).
enum class Bildwunsch { aus, zusammenfassung, bericht, bericht_voll };

struct Bildvergleich {
    ocr::VisualSummary zusammenfassung;
    std::optional<std::filesystem::path> bericht;  // the report written
    // Why a wanted report was not written although there were findings: the refusal of a path
    // that names a compared file, as kind and message (see darstellung).
    std::optional<std::string> berichtsfehler;
};

// The report's path: the result file's path (without one, the revised file's) without its
// extension, followed by "_visuell.pdf".
std::filesystem::path bildbericht_pfad(const std::filesystem::path& ergebnis_oder_neu);

// Compares two PDFs visually as asked (not aus). A report whose path would name one of the
// compared files is not written (berichtsfehler says so; the summary stays). Other failures are
// raised, for the caller's notice.
Bildvergleich bildvergleich(const std::filesystem::path& alt, const std::filesystem::path& neu, Bildwunsch wunsch,
                            const std::optional<std::filesystem::path>& ergebnisdatei);

}  // namespace quarvel::kommandozeile
