// Two adjustments that need both versions of a comparison, made after both are read and before
// the engine sees them; they change presentation only, never wording:
// - outline markers ("(7)", "2.", "a)"): a recognised PDF keeps them as text, a typeset PDF
//   loses them unless both inputs are PDFs, a Word file carries them as numbering outside the
//   text. When one version carries markers and the other practically none, they go from the one
//   that carries them, so that they do not all show as insertions or deletions;
// - recognition sizes: two scans of one typeface give different size estimates, so the sizes of
//   the original are mapped onto the size structure of the revised version.
// The front ends call the marker alignment for every pair and the size alignment when both
// documents come from text recognition.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quarvel/reading/extract.hpp"

namespace quarvel::reading {

inline constexpr std::size_t _MARKEN_MINDESTZAHL = 4;  // markers the carrying version needs
inline constexpr double _MARKEN_ANTEIL = 0.25;         // the other's largest share that counts as none

// The number of changed paragraphs. For a PDF against a Word document, the list numbers and
// bullets printed at the start of the PDF's paragraphs leave those whose rest begins like a
// numbered or bulleted Word paragraph (whose labels are numbering, not text). Then the markers of
// the version that carries at least 4 of them, against at most a quarter as many in the other,
// leave its paragraph texts (and the fronts of their runs).
std::size_t gliederungsmarken_angleichen(ExtractedDocument& alt_doc, ExtractedDocument& neu_doc);

// Line-end hyphens of PDFs decided again with the words of both documents (trennbelege.hpp):
// where the evidence of both says otherwise than the reader decided alone, the hyphen goes or
// comes back in the paragraph text (and its runs). Returns the number of hyphens changed.
std::size_t trennungen_angleichen(ExtractedDocument& alt_doc, ExtractedDocument& neu_doc);

// Two PDFs: the running heads and feet and the recurring letterhead lines each left out as page
// furniture are compared. A line (its page numbers aside) that only one version carries, or
// that reads differently in the other, goes back into that version's paragraphs, marked as in a
// Word file: "[Kopfzeile] " in front of the first paragraph, "[Fußzeile] " behind the last,
// so that the comparison reports the difference instead of two versions that read identical.
// Returns the number of paragraphs added.
std::size_t randzeilen_angleichen(ExtractedDocument& alt_doc, ExtractedDocument& neu_doc);

// The original's paragraph and run sizes scaled by the ratio of the two documents' most frequent
// paragraph sizes, in whole points, at least 4 pt.
void erkennungsgroessen_angleichen(ExtractedDocument& alt_doc, const ExtractedDocument& neu_doc);

// The paragraphs that begin with an outline marker.
std::size_t _marken_zaehlen(const std::vector<std::u32string>& paragraphs);
// The runs without their first `anzahl` characters.
std::vector<Lauf> _runs_kuerzen(std::vector<Lauf> runs, long anzahl);

}  // namespace quarvel::reading
