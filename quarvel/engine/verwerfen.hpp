// Withdrawal of doubtful moves and of self-cancelling changes. Local misalignment produces
// findings that are no changes: a move over a few paragraphs that is really a comment or
// footnote a PDF reader put elsewhere, or a sentence given once to the previous and once to
// the next paragraph; a move among identical list items; the same wording deleted and inserted
// side by side, within a paragraph, across a paragraph boundary or as whole blocks. A withdrawn
// move falls back to a deletion and an insertion, so its text stays visible as changed (never
// silently removed); a self-cancelling pair keeps the revised text once as unchanged. The
// operation of a paragraph mark is never changed here, but for the one case below.
#pragma once
#include <set>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Least share of a paragraph's text that a moved piece holds for a whole-paragraph move.
inline constexpr double ABSATZUMSTELLUNG_ANTEIL = 0.8;
// Least length of the wording of doubled paragraph blocks.
inline constexpr std::size_t VERDOPPELT_MINDESTLAENGE = 20;

// Without reliable paragraph structure: a move whose source and target lie fewer than
// max(3, min(20, 5 % of the paragraphs)) paragraphs apart goes back to a deletion and an
// insertion when its source is a PDF artefact or it only crosses a paragraph boundary;
// protected numbers (proven reorderings) and whole-paragraph moves stay. Coalesces on change.
void _verwerfe_nahe_verschiebungen(std::vector<DiffParagraph>& paragraphs, const std::set<int>& protected_moves,
                                   bool structure_reliable);
// Sources and targets as (paragraph, segment): both sides complete and of the same wording.
bool _ist_absatzumstellung(const std::vector<DiffParagraph>& paragraphs,
                           const std::vector<std::pair<std::size_t, std::size_t>>& sources,
                           const std::vector<std::pair<std::size_t, std::size_t>>& targets);
// Every source paragraph would be empty without the moved part, or its old text starts like a
// comment, a note or a footnote; a source starting with an outline mark is never one.
bool _quelle_pdf_artefakt(const std::vector<DiffParagraph>& paragraphs,
                          const std::vector<std::pair<std::size_t, std::size_t>>& sources);
// The moved text left the end of one paragraph for the start of its neighbour (or back).
bool _grenzartefakt(const std::vector<DiffParagraph>& paragraphs,
                    const std::vector<std::pair<std::size_t, std::size_t>>& sources,
                    const std::vector<std::pair<std::size_t, std::size_t>>& targets);
// A move whose wording (lower-cased, whitespace collapsed) equals that of some unchanged
// segment cannot be told from the other copies: the pairing is withdrawn and the text stays as
// a deletion at its old place and an insertion at its new one. Coalesces on change.
void _verwerfe_mehrdeutige_verschiebungen(std::vector<DiffParagraph>& paragraphs);
// Both texts whitespace without paragraph marks, at least one of them non-empty.
bool _nur_leerraumart(std::u32string_view old_text, std::u32string_view new_text);
// A deletion and an insertion side by side whose texts differ in whitespace only become one
// unchanged segment with the revised text. Blanks at their ends count: a blank that separates a
// word from its neighbour in one version only is a change. Always coalesces.
void _verwerfe_identische_paare(std::vector<DiffParagraph>& paragraphs);
// Runs of deletions and insertions (bridging whitespace-only unchanged segments, across
// paragraphs, stopped by move pieces and format changes) whose deleted and inserted wordings are
// equal (blanks at the ends counting), or whose equal single segments pair up from the back and
// the front, keep the revised text as unchanged and drop the deleted copy, as long as the
// original's words stay as they were. Where the two copies stand on either side of an unchanged
// paragraph mark that would then cut a word of the original in two ("lower-" ending a revised
// line, "level" starting the next, where the original reads "lower-level"), that mark becomes an
// inserted one and is shown, so rejecting the changes joins the word again; a run that would
// still change the original's words stays as it is. Coalesces on change.
void _verwerfe_identische_bloecke(std::vector<DiffParagraph>& paragraphs);
// A block of deleted paragraphs directly beside a block of inserted paragraphs of the same
// wording (20 characters or more; blank lines between allowed, unchanged text not): the
// inserted paragraphs become unchanged and the deleted ones lose their text.
void _verwerfe_verdoppelte_absaetze(std::vector<DiffParagraph>& paragraphs);
// Two neighbouring paragraphs that the reviser merged: a move whose only source is the whole
// wording of a paragraph whose mark was deleted, and whose only target is, with the same words,
// the first wording of the paragraph right after it or the last wording of the one right
// before it. The target becomes unchanged text and the source paragraph keeps only its blanks
// with its mark's change not shown, as for any merge. Then the merges whose pieces were shown
// as deleted (or moved-away) wording and inserted (or moved-in) again anywhere in the merged
// paragraph: where a paragraph's wording is, word for word, the old wording of the pieces with
// deleted marks before it, its own and that of such pieces after it (moves kept among them),
// it becomes unchanged text, the nearest piece stays emptied with its mark's change not shown
// and the others go, their blanks and tabs moved into the merged paragraph. Coalesces on change.
void _verschmelzungen_erkennen(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine
