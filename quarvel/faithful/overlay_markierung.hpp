// The marking of the overlay redline: every word of the revised PDF gets its status (unchanged,
// inserted, moved here, format changed), the deleted words drawn before or after it and the
// outline numbers of the result that the PDF shows only as pictures. The comparison result is
// carried over to the PDF's words where it fits them; otherwise the two PDFs' words are compared
// directly, body text and footnotes apart. Also the face each word is drawn in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/faithful/overlay_woerter.hpp"

namespace quarvel::faithful {

// The words of the old PDF in reading order as (comparison text, from the footnote area), second
// halves of hyphenated words left out.
using AlteWoerter = std::vector<std::pair<std::u32string, bool>>;
AlteWoerter _old_word_list(const OverlayDokument& alt, const std::vector<std::optional<double>>& grenzen);

// A line lies in the footnote area when its top is at or below the page's boundary.
bool in_fussnote(const OverlayZeile& zeile, const std::optional<double>& grenze);

// Sets _st, _del, _nach, _vor and _absatz on every word of the revised PDF. Returns true when the
// marking was taken from the result, false when the PDFs were compared directly.
bool woerter_markieren(OverlayDokument& neu, const std::vector<std::optional<double>>& grenzen, const AlteWoerter& alt,
                       const engine::CompareResult* result);

// The words of deleted texts, each break entry standing alone.
std::vector<Loeschung> _woerter_mit_umbruch(const std::vector<Loeschung>& loeschungen);

// True when the revised PDF's words vote sans by the class their font names tell (a tie and no
// votes give sans).
bool sans_schrift(const OverlayDokument& doc);

// A face to draw in: a family with bold and italic.
struct Gesicht {
    std::string familie;
    bool fett = false;
    bool kursiv = false;
};
// The substitute face of a word: the sans or serif family by the class its source font's name
// tells, else by the PDF's class; bold and italic by the source font's name (URW's "Medi" cut is
// its bold, TeX's bold-extended and italic faces count as well).
Gesicht ersatzgesicht(const OverlayWort& wort, const std::string& sans, const std::string& serif, bool sans_pdf);

}  // namespace quarvel::faithful
