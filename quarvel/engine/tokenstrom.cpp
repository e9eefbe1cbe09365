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
    std::vector<std::optional<std::u32string>> out(neu.size());
    // Each revised token's spelling is its own (only white space without an original
    // counterpart) followed by the original tokens [von, bis); it is built only where it differs.
    const auto schreibung = [&](std::size_t j, bool eigen, std::size_t von, std::size_t bis) {
        const std::u32string& n = neu[j];
        std::size_t laenge = eigen ? n.size() : 0;
        for (std::size_t k = von; k < bis; ++k) laenge += alt[k].size();
        if (laenge == n.size()) {
            std::u32string_view rest(n);
            bool gleich = true;
            if (eigen) rest.remove_prefix(n.size());
            for (std::size_t k = von; k < bis && gleich; ++k) {
                gleich = rest.starts_with(alt[k]);
                rest.remove_prefix(alt[k].size());
            }
            if (gleich) return;
        }
        std::u32string eigenes;
        eigenes.reserve(laenge);
        if (eigen) eigenes = n;
        for (std::size_t k = von; k < bis; ++k) eigenes += alt[k];
        out[j] = std::move(eigenes);
    };
    std::size_t i = 0;
    for (std::size_t j = 0; j < neu.size(); ++j) {
        const std::size_t von = i;
        bool eigen = false;
        if (text::is_space(neu[j])) {
            // Where the original has no white space (two of its paragraphs run on in the word
            // stream), the revised white space stands for the break, so no two words join.
            if (i < alt.size() && text::is_space(alt[i]))
                ++i;
            else
                eigen = true;
        } else {
            while (i < alt.size() && text::is_space(alt[i])) ++i;
            if (i < alt.size()) ++i;
        }
        // Original tokens left over go with the last revised one.
        if (j + 1 == neu.size()) i = alt.size();
        schreibung(j, eigen, von, i);
    }
    return out;
}

void _emit_equal_tokens(Tokenstrom& stream, std::span<std::u32string> neu, std::span<const std::u32string> alt) {
    auto originale = _originalschreibungen(neu, alt);
    for (std::size_t j = 0; j < neu.size(); ++j) stream.push_back({Tag::equal, std::move(neu[j]), std::move(originale[j])});
}

void _emit_equal_paragraph(Tokenstrom& stream, std::u32string_view text, std::u32string_view original) {
    if (text == original) return _emit_equal_paragraph(stream, text);
    auto neu = tokenize(text);
    const auto alt = tokenize(original);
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
