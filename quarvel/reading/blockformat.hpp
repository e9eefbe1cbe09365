// The pieces with which PDF blocks become paragraphs: line-shape tests (a heading rather than a
// sentence, a short outline heading), the comparison form of a header or footer line, the
// paragraph format of a block (size, emphasis and a heading level from the font metrics, refined
// for recognised pages where sizes are guesses), and the rejoining of paragraphs that a line end,
// a block end or a page break cut apart: the decisive step for German legal text, where a
// continuation often begins with a capital letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/formats.hpp"
#include "quarvel/reading/bereinigung.hpp"
#include "quarvel/reading/pdf_bloecke.hpp"

namespace quarvel::reading {

// Non-empty, at most 12 words, not ending with ".", ",", ";" or ":", and no second sentence
// (a full stop and white space followed by an upper-case start of at least three words).
bool ist_ueberschriftenzeile(std::u32string_view text);

// Every run of digits becomes "#", white space one blank, trimmed and lower case: page numbers
// do not keep two footers apart.
std::u32string normalize_hf(std::u32string_view text);

// At most 70 characters, beginning with an outline marker whose rest is non-empty, at most 8
// words without ",", ";", ":", ".", "!" or "?", does not end on a word after which a line cannot
// end ("der", "and", ...), and ends with a letter or ")".
bool ist_kurze_gliederungszeile(std::u32string_view text);

// A word after which a line ends neither a sentence nor a heading ("der", "and", ...); compared
// as given, so callers lower-case it first.
bool ist_umbruchwort(std::u32string_view wort);

// The text ends like a sentence: ".", "!", "?", ":", ";", a closing quote, ")" or "]", trailing
// white space allowed.
bool endet_wie_satz(std::u32string_view text);

// The paragraph format of a block: source "pdf", its emphasis, font and uncertain readings; from
// a positive size its half points and a heading level (1 from 1.5 times the base size, 2 from
// 1.25 times, 3 from 1.1 times when bold).
engine::ParaFormat _pdf_block_format(const PageBlock& block, double grundgroesse);

// For recognised pages, where sizes are guesses: 11 pt and no heading by size; a lone section
// marker ("§ 3") becomes a bold level-2 heading, a short capitalised title a level-1 heading, a
// heading-shaped line ("Artikel 3", or free of both margins) a level-2 heading; a short line
// standing in the middle is centred, a long one justified. A block alone on its page with at most
// 15 characters gets no heading.
engine::ParaFormat& _refine_ocr_layout(engine::ParaFormat& format, const PageBlock& block, double koerper_links,
                                       double seite_rechts, bool allein);

// What the layout of the page says of the break before a line: nothing, the line continues the
// one before (the text wrapped there), or a new paragraph begins (the line before ended early,
// or a paragraph gap lies between).
enum class Umbruch { unbekannt, umlauf, absatz };

class Trennbelege;

// What the layout and the document's words add to the joining, each optional.
struct Fuegehilfen {
    const std::vector<Umbruch>* umbrueche = nullptr;  // per pair: the break before it
    const Trennbelege* belege = nullptr;              // evidence for line-end hyphens
    // Receives, per joined pair, the line-end hyphens met inside it, in order.
    std::vector<std::vector<Trennung>>* trennungen = nullptr;
};

// Joins pairs that a line end, a block end or a page break cut apart. Where the layout tells,
// it decides: a line into which the text wrapped continues the paragraph before (also after a
// full stop, or in capitals), a line after an early line end or a paragraph gap begins a new
// one. Elsewhere the text decides: when the previous text does not end like a sentence (or has
// an open bracket, or a full stop after an abbreviation, or under recognised layout a misread
// colon), and the continuation begins with a lower-case letter or the previous text ends with a
// lower-case letter, hyphen or comma. Never after or before a heading or centred line, never
// before an outline marker or a bullet, never with a tab in either text. A hyphen at the joint
// is decided from the evidence when given, else by the line-end rule. anfaenge, when given,
// receives the input index at which each joined pair starts.
std::vector<Absatzpaar> _rejoin_split_pairs(const std::vector<Absatzpaar>& paare, bool ocr_layout = false,
                                            std::vector<std::size_t>* anfaenge = nullptr, const Fuegehilfen& hilfen = {});

}  // namespace quarvel::reading
