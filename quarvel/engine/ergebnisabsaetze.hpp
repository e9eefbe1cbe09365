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

// The operation names of a segment and of a paragraph mark.
std::string op_name(Tag op);

}  // namespace quarvel::engine
