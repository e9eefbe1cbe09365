// Paragraph splits and merges. The comparison aligns the original's paragraph boundaries to the
// revised version's before it compares, so a paragraph the reviser split reaches the writer as
// unchanged pieces and two paragraphs the reviser merged as one unchanged paragraph: the
// boundary change itself is gone from the result. It is recovered here from the wording (white
// space ignored) and marked in the tracked build so that rejecting all changes restores the
// original paragraphs: the pieces of a split get an inserted paragraph mark and the white space
// lost at the split as deleted text; a merged paragraph is cut at each seam and the parts before
// the seams get a deleted paragraph mark.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

struct Absatzgrenzen {
    // Result paragraph index (from 0) whose mark is new, to the white space that stood at the
    // split point in the original paragraph (possibly empty). The last piece has no entry.
    std::map<std::size_t, std::u32string> teilungen;
    // Result paragraph index to its seam positions, ascending: non-white-space characters of its
    // old wording before each paragraph mark the merge removed.
    std::map<std::size_t, std::vector<std::size_t>> naehte;
    // For each such paragraph, seam by seam: the original's empty paragraphs between the two
    // paragraphs the seam joined (their indices among the original's paragraphs).
    std::map<std::size_t, std::vector<std::vector<std::size_t>>> leere_an_naehten;
    // For each such paragraph: the original's empty paragraphs right after the last one merged.
    std::map<std::size_t, std::size_t> leere_nach_naehten;
};

// Splits and seams of a result against the original's paragraph elements, given by their
// paragraph texts (paragraph_text).
Absatzgrenzen absatzgrenzen_ableiten(const engine::CompareResult& result, const std::vector<std::u32string>& old_texts);

// A split piece: the lost white space as deleted text after the paragraph's content, its mark
// inserted.
void teilung_kennzeichnen(Baukontext& ctx, const xml::Node& element, const std::u32string& leerraum);

// Cuts the paragraph at one seam (non-white-space characters of its old wording, runs in
// insertions not counted): the part before goes into a new paragraph right before it, with a
// deleted mark; white space the reviser typed at the join is marked inserted. Returns the new
// paragraph, or an empty node when there was nothing to cut.
xml::Node absatz_an_naht_teilen(Baukontext& ctx, const xml::Node& element, std::size_t stelle_alt);

// All seams of one paragraph, from the last to the first, each further cut in the part that
// holds the wording before the previous one.
// leere, when given, holds for each seam the original's empty paragraphs that stood there: they
// come back between the parts as empty paragraphs with a deleted mark, each in its own paragraph
// format (no section break, list membership or tracked change of it).
void naehte_kennzeichnen(Baukontext& ctx, const xml::Node& element, const std::vector<std::size_t>& stellen,
                         const std::vector<std::vector<xml::Node>>* leere = nullptr);

}  // namespace quarvel::native
