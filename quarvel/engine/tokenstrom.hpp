// The token stream between alignment and result paragraphs: pairs of operation and token.
// Tokens are those of tokenize(), the whole text of a paragraph that is unchanged, inserted or
// deleted as a whole, or PARA_BREAK, which ends a result paragraph and whose operation becomes
// that paragraph's break_op. "equal" tokens carry the revised text and, where the original
// spells it differently, the original's own.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::engine {

struct StromToken {
    Tag op = Tag::equal;  // equal, insert or delete_
    std::u32string token;
    std::optional<std::u32string> original;  // "equal" only: the original's spelling where it differs
    friend bool operator==(const StromToken&, const StromToken&) = default;
};
using Tokenstrom = std::vector<StromToken>;

// The text as "equal", then an "equal" paragraph mark.
void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text);
// The same for a revised paragraph whose original counterpart matched it as equal: where the
// two differ, token by token, each carrying its original spelling (_emit_equal_tokens).
void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text, std::u32string_view original);
// For revised tokens that matched a range of the original's tokens as equal: each one's original
// spelling, or no value where it is the same. Words pair in order; original white space without
// a revised counterpart goes with the next word (original tokens left over go with the last);
// revised white space without an original counterpart keeps its own. So the original spellings
// joined give back the original tokens joined, white space the original lacks aside.
std::vector<std::optional<std::u32string>> _originalschreibungen(std::span<const std::u32string> neu,
                                                                 std::span<const std::u32string> alt);
// The revised tokens as "equal", each with its original spelling (_originalschreibungen); the
// revised tokens are moved into the stream.
void _emit_equal_tokens(Tokenstrom& stream, std::span<std::u32string> neu, std::span<const std::u32string> alt);
// The text with op (equal, insert or delete_), then a paragraph mark with the same op.
void _emit_side_paragraph(Tokenstrom& stream, std::u32string_view text, Tag op);
// A lone paragraph mark.
void _emit_mark(Tokenstrom& stream, Tag op);

}  // namespace quarvel::engine
