// Result paragraphs from the token stream, the canonical segment shape every pass restores,
// and the two passes that keep a paragraph-mark difference in the data without showing it.
#pragma once
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/engine/tokenstrom.hpp"

namespace quarvel::engine {

// A plain segment: operation and text, no move, runs or format details.
Segment _segment(std::string op, std::u32string_view text);
// The paragraphs of the stream: a paragraph mark closes a paragraph with its operation as
// break_op; tokens after the last mark form a final paragraph with an "equal" mark. The tokens
// come out in the shape _coalesce gives them (neighbours of one operation merged, a blank
// between two insertions inserted), as if each had been a segment of its own.
std::vector<DiffParagraph> _stream_to_paragraphs(const Tokenstrom& stream);
// Whitespace-only "equal" segments between two insertions (or two move targets) of the same
// kind take that kind (never between deletions: the revised wording keeps its whitespace); then
// neighbours with equal op, move number and format flag merge (runs kept only when both spell
// their texts; the first part's format details and uncertainty flag are kept).
void _coalesce(std::vector<DiffParagraph>& paragraphs);
// Inserted or deleted marks of paragraphs holding nothing but whitespace are not shown.
void _suppress_blank_line_marks(std::vector<DiffParagraph>& paragraphs);
// No inserted or deleted mark is shown (paragraph structure not reliable).
void _suppress_ocr_break_marks(std::vector<DiffParagraph>& paragraphs);
// Lays the original's paragraph ends over the result, so that rejecting every change gives the
// original paragraph for paragraph: a mark the original lacks becomes an inserted one (the
// white space the original has there comes back as deleted text), a paragraph end of the
// original inside a result paragraph cuts it there with a deleted mark (unchanged white space
// at the head of the rest marked inserted), an inserted mark where the original has its end
// becomes unchanged; blanks between two characters of unchanged text that the original has
// otherwise become an insertion beside a deletion of the original's (no entry: the comparison
// reads them alike). Paragraphs without characters take no part. Nothing changes, and false
// comes back, when the result's original wording (white space aside) is not the original's or a
// deleted mark stands where the original has no end.
bool _absatzgrenzen_herstellen(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& original);
// The empty lines of that pass alone, for results whose paragraph ends are laid over elsewhere:
// at each place between two of the original's paragraphs with characters, the original's
// version of the result holds as many empty paragraphs as the original (surplus ones show an
// inserted mark, missing ones come back as deleted empty paragraphs). Nothing changes, and false
// comes back, when the result's original wording (white space aside) is not the original's.
bool _leerzeilen_herstellen(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& original);

// The operation names of a segment and of a paragraph mark.
std::string op_name(Tag op);

}  // namespace quarvel::engine
