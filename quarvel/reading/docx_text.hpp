// The raw text of Word paragraphs: which elements are blocks, which runs a version takes, and
// what text each run element stands for. The paragraph text and the formatted runs of a
// paragraph come from the same walk, so both always give the same raw text.
//
// Elements are recognised by their local name whatever their namespace (so the runs of an
// equation, m:r with m:t, read like ordinary runs); only mc:Fallback is matched with its
// namespace and skipped with everything below it, because its mc:Choice sibling is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/xml.hpp"

namespace quarvel::reading::docx {

// The children of a container that are blocks (w:p, w:tbl), in document order; w:sdt,
// w:customXml, w:sdtContent and w:smartTag are looked into (into the w:sdtContent child when
// there is one) to any depth; everything else is passed over.
std::vector<xml::Node> blockelemente(const xml::Node& container);

// A line break inside a paragraph (w:br of the text-wrapping kind, w:cr) in the raw text: the
// vertical tab, which Word itself uses for it and the run writer turns back into w:br.
inline constexpr char32_t ZEILENUMBRUCH = U'\v';

// One piece of a paragraph's raw text and the run it comes from.
struct Stueck {
    std::u32string text;
    xml::Node lauf;
};

// The pieces of a paragraph for a version: in the original version (original = true) deleted
// and moved-away runs are taken and inserted and moved-here runs left out; otherwise the
// reverse. Text boxes (w:txbxContent) are skipped, hidden runs are left out and, when verborgen
// is given, counted there. Each taken run gives one piece per text element: w:t and w:delText
// their text, w:tab and w:ptab a tab, a line break (w:cr, w:br without a page or column type)
// ZEILENUMBRUCH and any other w:br a blank, the special hyphens their
// characters, w:sym its symbol character; field instructions, references and drawings nothing.
std::vector<Stueck> absatz_stuecke(const xml::Node& p, bool original, int* verborgen = nullptr);
// The pieces joined.
std::u32string absatz_rohtext(const xml::Node& p, bool original, int* verborgen = nullptr);

// Whether the run's own properties hide it (w:vanish not switched off); styles are not asked.
bool lauf_verborgen(const xml::Node& lauf);

// The character of a w:sym element: Symbol, Wingdings and the like, and codes in Word's private
// symbol range (F000 to F0FF), are looked up by their low byte (a code without entry gives a
// bullet); any other printable code is its own character; else nothing (empty).
std::u32string symbolzeichen(const xml::Node& sym);

// Whether a node is an mc:Fallback element.
bool ist_fallback(const xml::Node& n);
// Whether an ancestor of n (starting at its parent) is an mc:Fallback.
bool is_in_fallback(const xml::Node& n);

// Every w:p below the container outside mc:Fallback branches, in document order.
std::vector<xml::Node> absaetze_unter(const xml::Node& container);

// The visible text of a paragraph, as the native Word road and its checks read it: w:t text,
// TAB for a w:tab without w:val, U+000B for a text-wrapping break; nested paragraphs and
// mc:Fallback skipped. No-break spaces become spaces, runs of spaces one space, spaces around
// tabs vanish; spaces are stripped from both ends, tabs only when nothing else remains.
std::u32string paragraph_text(const xml::Node& p);

// The text of a w:t or w:delText (m:t alike) as Word and LibreOffice read it: white space (blank,
// tab, line feed, carriage return) at either end counts only where the element itself says
// xml:space="preserve"; without it those characters are dropped, and inner ones always kept.
std::string lauftext(const xml::Node& t);
// Writes that reading into the tree: every such text without xml:space="preserve" loses its white
// space at both ends (a text of nothing but white space becomes empty), so that a writer that later
// marks edge white space preserved keeps what the applications showed. Returns the number changed.
int randleerraum_aufloesen(const xml::Node& root);

// Replaces every w:noBreakHyphen by U+2011 and every w:softHyphen by U+00AD as a text element of
// its own (w:delText inside deleted content, else w:t). Returns the number replaced.
int sonderzeichen_aufloesen(const xml::Node& root);

}  // namespace quarvel::reading::docx
