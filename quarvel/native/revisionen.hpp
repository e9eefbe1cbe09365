// The small set of primitives every writer of the native Word road uses to make a revision or a
// run inside a WordprocessingML tree: revision wrappers, the run builder with its flat
// decoration, the schema order of run properties, the emphasis (bold, italic, caps) rules for
// text that moves between paragraphs, the character format map of a paragraph and the test that
// keeps field paragraphs away from a word-level rebuild.
//
// New elements are created in the WordprocessingML namespace of the element they are placed
// next to, so a part in the Strict form stays in that form.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

// Emphasis that a style chain or explicit run properties give: each value present only where
// something sets it.
struct Betonung {
    std::optional<bool> b;
    std::optional<bool> i;
    std::optional<bool> caps;
    bool operator==(const Betonung&) const = default;
};

// Style id to the resolved emphasis of its style chain; the empty key holds the document
// defaults.
using Stilbetonung = std::map<std::string, Betonung, std::less<>>;

// One entry per character of a paragraph's visible text: the character and the w:rPr that
// formats it (an empty node for none). Entries of one run share the very same element; a new
// piece of formatting begins where the node differs, so identity, not content, is a boundary.
using Zeichenformate = std::vector<std::pair<char32_t, xml::Node>>;

// The schema order of the children of w:rPr (38 names).
extern const std::vector<std::string_view> RPR_ORDER;

// A new element tag (ins, del, moveFrom, moveTo) with w:id (next id), w:author and w:date, in
// this order, holding child; it takes child's place when child has a parent.
xml::Node wrap(Baukontext& ctx, std::string_view tag, const xml::Node& child);

// A new w:r, created as the last child of parent (move it where it belongs). Its properties
// are a deep copy of vorlage (none for an empty node); in the flat build with a style operation
// they get the flat decoration of that operation. The text goes into w:t (w:delText when
// deleted), cut at tabs (w:tab) and at U+000B (w:br); an empty text gives one empty element.
xml::Node make_run(Baukontext& ctx, const xml::Node& parent, std::u32string_view text, const xml::Node& vorlage,
                   bool deleted, std::string_view stil_op = {});

// Flat decoration: removes w:strike, w:dstrike, w:color and w:u, then adds the change colour
// and, when decorating, the decoration of the operation ("insert", "delete", "move_from",
// "move_to"); any other operation adds nothing. Then schema order.
void apply_revision_style(const xml::Node& rpr, std::string_view op, bool decorate = true);
// Stable reorder of the children of a w:rPr by RPR_ORDER, unknown names last.
void sort_rpr(const xml::Node& rpr);

// An on/off property: absent gives no value; w:val "0", "false" or "off" false; else true.
std::optional<bool> toggle_val(const xml::Node& element);

// The emphasis of every style of a styles part (word/styles.xml); an unreadable or missing part
// gives only the empty key with empty defaults.
Stilbetonung load_style_props(const std::filesystem::path& styles_xml);
Stilbetonung load_style_props(const xml::Node& styles_root);
// The emphasis of a paragraph's style (its w:pStyle, the empty key when absent).
Betonung element_effective_props(const xml::Node& paragraph, const Stilbetonung& stile);

// A copy of rpr (a new empty w:rPr when empty) with b, i and caps added where absent and the
// emphasis says true; kept in ctx. ort: an element of the document to create the copy in.
xml::Node bake_props_into_rpr(Baukontext& ctx, const xml::Node& rpr, const Betonung& betonung, const xml::Node& ort);
// A copy of rpr with b, bCs, i, iCs, caps replaced by the wanted values, leaving out what the
// target paragraph's emphasis already gives; w:val "0" for a wanted false.
xml::Node apply_explicit_props(Baukontext& ctx, const xml::Node& rpr, const Betonung& gewollt,
                               const std::optional<Betonung>& ziel, const xml::Node& ort);
xml::Node force_plain_rpr(Baukontext& ctx, const xml::Node& rpr, const std::optional<Betonung>& ziel,
                          const xml::Node& ort);
// A deep copy without b, bCs, i, iCs, u, strike, dstrike (a new object each call); empty stays empty.
xml::Node rpr_without_emphasis(Baukontext& ctx, const xml::Node& rpr);
// A copy of the w:rPr of the paragraph's first run holding text, or an empty node.
xml::Node first_rpr(Baukontext& ctx, const xml::Node& paragraph);

// The runs of a paragraph in document order, outside nested paragraphs (text boxes) and
// mc:Fallback.
std::vector<xml::Node> eigene_laeufe(const xml::Node& paragraph);

// The character format map of a paragraph, aligned to its visible text (paragraph_text).
Zeichenformate char_format_map(Baukontext& ctx, const xml::Node& paragraph);
// The same aligned to absatztext: where the runs' own normalisation gives another text, each
// character of absatztext takes the next entry of that character, or the last entry when none
// is left.
Zeichenformate char_format_map(Baukontext& ctx, const xml::Node& paragraph, std::u32string_view absatztext);

// The map of char_format_map whose emphasis-free copies are only made when an entry's
// properties are asked for: the same characters, and the same nodes in the same places (entries
// that share one copy in that map share it here too), for a reader that looks at few of them.
class Zeichenkarte {
public:
    Zeichenkarte(const xml::Node& paragraph, std::u32string_view absatztext);
    std::size_t size() const { return zeichen_.size(); }
    bool empty() const { return zeichen_.empty(); }
    char32_t zeichen(std::size_t i) const { return zeichen_[i].first; }
    // The w:rPr of entry i, its emphasis-free copy made (and kept in ctx) on first use.
    xml::Node rpr(Baukontext& ctx, std::size_t i);

private:
    struct Platz {
        xml::Node rpr;
        bool ohne_betonung = false;
        std::optional<xml::Node> kopie;
    };
    std::vector<std::pair<char32_t, std::size_t>> zeichen_;  // character, index of its slot
    std::vector<Platz> plaetze_;
};

// Whether a paragraph is kept whole instead of being rebuilt word by word: it holds a
// table-of-contents field, or nothing visible besides fields.
bool has_field(const xml::Node& paragraph);

}  // namespace quarvel::native
