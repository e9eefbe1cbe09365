// The comparison result carried over to the words of the revised PDF. The engine compares the
// paragraph texts the document reader produced; a redline drawn in the look of the PDF marks PDF
// words. This module decides, for every word of the revised PDF, its status (unchanged,
// inserted, moved here, format changed), the deleted words that stand before it and the outline
// numbers of the result that the PDF carries only as pictures, so that the PDF redlines show the
// same changes as the Word redline of the same comparison. When the result does not fit the
// PDF's words, there is no mapping and the caller compares the PDFs itself.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::faithful {

// Word distance within which an inserted word the matcher left unplaced finds its PDF word.
inline constexpr std::size_t _WAISEN_FENSTER = 60;
// Share of the PDF's words that must pair as equal for the result to fit.
inline constexpr double _ANNAHME_ANTEIL = 0.85;
// The text of a break entry between the deleted words of two result paragraphs.
inline constexpr std::u32string_view _ABSATZ = U"\n";

// A word of the revised PDF: its text, the comparison text that replaces it when present and
// not empty, the result paragraph (from 1) the mapping paired it with (0: none), and whether it
// counts for the share of words that must pair (words looked at only to place changes do not).
struct PdfWort {
    std::u32string t;
    std::optional<std::u32string> key;
    int absatz = 0;
    bool zaehlt = true;
};

// A deleted word waiting for its place: from the footnote area (never for the result's
// deletions), the moved-away wording at the source of a move, a break entry (text _ABSATZ)
// between the deletions of two result paragraphs, and the result paragraph it belongs to (0 for
// break entries).
struct Loeschung {
    std::u32string text;
    bool fussnote = false;
    bool verschoben = false;
    bool umbruch = false;
    int absatz = 0;
    friend bool operator==(const Loeschung&, const Loeschung&) = default;
};

// Per word of the flat list: its status ("eq", "ins", "mov" or "fmt"); the deletions that stand
// before a word; the deletions that stand after a word (deleted at the end of the word's
// paragraph); the outline numbers (text, status) that stand before a word without a word of
// their own in the PDF.
struct Zuordnung {
    std::vector<std::string> status;
    std::map<std::size_t, std::vector<Loeschung>> pend;
    std::map<std::size_t, std::vector<Loeschung>> nach;
    std::map<std::size_t, std::vector<std::pair<std::u32string, std::string>>> vor;
};

using Normierer = std::function<std::u32string(std::u32string_view)>;

// The comparison form of a word: its letters, digits and underscores, lower-cased.
std::u32string _norm(std::u32string_view wort);

// An outline or list marker (1 to 12 characters after stripping): "3", "3.2", "(1)", "12)",
// "1.2.3."; "a)", "(b)"; "(ii)", "IV)"; a single bullet or the hyphen-minus.
bool _ist_gliederungsmarke(std::u32string_view text);

// The mapping of the result onto the flat word list of the revised PDF (in reading order),
// matching both in their normal forms: nothing when the result is absent, has no paragraphs or
// no words, or when fewer than 85 % of the PDF's counting words pair as equal. Writes the result paragraph
// of every paired word into its record (also when the mapping is then refused); a word of a
// replaced range takes the paragraph of the result word at the same share of the range.
std::optional<Zuordnung> _zuordnung_aus_ergebnis(const engine::CompareResult* result, std::vector<PdfWort>& woerter,
                                                 const Normierer& norm);

}  // namespace quarvel::faithful
