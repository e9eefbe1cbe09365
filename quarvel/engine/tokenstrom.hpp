// The token stream between alignment and result paragraphs: pairs of operation and token.
// Tokens are those of tokenize(), the whole text of a paragraph that is unchanged, inserted or
// deleted as a whole, or PARA_BREAK, which ends a result paragraph and whose operation becomes
// that paragraph's break_op. "equal" tokens carry the revised text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::engine {

struct StromToken {
    Tag op = Tag::equal;  // equal, insert or delete_
    std::u32string token;
    friend bool operator==(const StromToken&, const StromToken&) = default;
};
using Tokenstrom = std::vector<StromToken>;

// The text as "equal", then an "equal" paragraph mark.
void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text);
// The text with op (equal, insert or delete_), then a paragraph mark with the same op.
void _emit_side_paragraph(Tokenstrom& stream, std::u32string_view text, Tag op);
// A lone paragraph mark.
void _emit_mark(Tokenstrom& stream, Tag op);

}  // namespace quarvel::engine
