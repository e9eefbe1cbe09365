#include "quarvel/engine/tokenstrom.hpp"

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

void _emit_mark(Tokenstrom& stream, Tag op) { stream.push_back({op, std::u32string(1, PARA_BREAK)}); }

void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text) {
    _emit_side_paragraph(stream, text, Tag::equal);
}

void _emit_side_paragraph(Tokenstrom& stream, std::u32string_view text, Tag op) {
    // All tokens of the paragraph share one operation, so the paragraphs built from the stream
    // merge them into one segment anyway: the text goes in as one token.
    if (!text.empty()) stream.push_back({op, std::u32string(text)});
    _emit_mark(stream, op);
}

}  // namespace quarvel::engine
