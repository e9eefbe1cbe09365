#include "quarvel/engine/tokenstrom.hpp"

#include "quarvel/base/text.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

void _emit_mark(Tokenstrom& stream, Tag op) { stream.push_back({op, std::u32string(1, PARA_BREAK)}); }

void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text) {
    _emit_side_paragraph(stream, text, Tag::equal);
}

std::vector<std::optional<std::u32string>> _originalschreibungen(std::span<const std::u32string> neu,
                                                                 std::span<const std::u32string> alt) {
    std::vector<std::optional<std::u32string>> out;
    out.reserve(neu.size());
    std::vector<std::u32string> eigene;
    eigene.reserve(neu.size());
    std::size_t i = 0;
    for (const std::u32string& n : neu) {
        std::u32string eigenes;
        if (text::is_space(n)) {
            // Where the original has no white space (two of its paragraphs run on in the word
            // stream), the revised white space stands for the break, so no two words join.
            eigenes = i < alt.size() && text::is_space(alt[i]) ? alt[i++] : n;
        } else {
            while (i < alt.size() && text::is_space(alt[i])) eigenes += alt[i++];
            if (i < alt.size()) eigenes += alt[i++];
        }
        eigene.push_back(std::move(eigenes));
    }
    if (!eigene.empty())
        for (; i < alt.size(); ++i) eigene.back() += alt[i];
    for (std::size_t j = 0; j < neu.size(); ++j)
        out.push_back(eigene[j] == neu[j] ? std::nullopt : std::optional(std::move(eigene[j])));
    return out;
}

void _emit_equal_tokens(Tokenstrom& stream, std::span<const std::u32string> neu, std::span<const std::u32string> alt) {
    auto originale = _originalschreibungen(neu, alt);
    for (std::size_t j = 0; j < neu.size(); ++j) stream.push_back({Tag::equal, neu[j], std::move(originale[j])});
}

void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text, std::u32string_view original) {
    if (text == original) return _emit_equal_paragraph(stream, text);
    const auto neu = tokenize(text), alt = tokenize(original);
    _emit_equal_tokens(stream, neu, alt);
    _emit_mark(stream, Tag::equal);
}

void _emit_side_paragraph(Tokenstrom& stream, std::u32string_view text, Tag op) {
    // All tokens of the paragraph share one operation, so the paragraphs built from the stream
    // merge them into one segment anyway: the text goes in as one token.
    if (!text.empty()) stream.push_back({op, std::u32string(text)});
    _emit_mark(stream, op);
}

}  // namespace quarvel::engine
