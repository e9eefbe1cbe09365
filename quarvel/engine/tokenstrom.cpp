#include "quarvel/engine/tokenstrom.hpp"

#include "quarvel/engine/records.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

void _emit_mark(Tokenstrom& stream, Tag op) { stream.push_back({op, std::u32string(1, PARA_BREAK)}); }

void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text) {
    _emit_side_paragraph(stream, text, Tag::equal);
}

void _emit_side_paragraph(Tokenstrom& stream, std::u32string_view text, Tag op) {
    for (auto& t : tokenize(text)) stream.push_back({op, std::move(t)});
    _emit_mark(stream, op);
}

}  // namespace quarvel::engine
