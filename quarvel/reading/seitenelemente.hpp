// Tests on the text of a line alone: is it page furniture (a page number, a spelled-out page
// count, a page ornament, a letterhead line, a fill line of a scanned form), and the outline
// markers ("2.", "(a)", "2.2.3") that a Word document would carry as automatic numbering.
// Where a test may only be used in the margin bands of a page, the caller checks the position
// (in_randzone or its own rule). Every PDF road uses the same page-number tests, so that they
// all drop the same lines.
//
// "Collapsed" below means every run of white space replaced by one blank and both ends trimmed.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/text.hpp"

namespace quarvel::reading {

// The outline marker at the start of a text, after optional white space: a multi-level number
// ("2.2.3", "(1.2)"), a number with "." or ")" ("2.", "(3)"), one letter in brackets ("(a)",
// "b)") or a Roman numeral of i, v, x in brackets ("(iv)"), followed by blanks or tabs (the gap)
// and a character that is not white space. Group 1 is the marker, group 2 the gap. A letter or
// Roman numeral followed by a full stop is no marker, nor is a section sign.
const text::Regex& enum_marker();

// The line is only a page number: one to four digits, bare or between dashes or brackets, two
// numbers around "/" or "|", "Seite 5 von 12" and its kin, the same short number read twice, or
// a titled page line (misread page words admitted). Collapsed; at most 48 characters.
bool ist_seitenzahlzeile(std::u32string_view text);
// The line spells out a page count (page word and number, possibly behind a short title);
// unscharf admits misread page words.
bool ist_seitenzaehlung_ausgesprochen(std::u32string_view text, bool unscharf = false);
// A short line of page word and number, possibly behind a title of up to three words. Sheet
// words ("Blatt", "folio", ...) count only without a title; "Jahr", "Tage" and the like never.
bool seitenzeile_mit_titel(std::u32string_view text, bool unscharf = false);
// Telephone or internet address anywhere, or a postal address in a short line (at most 12 words,
// not ending with "." or ";"). At most 120 characters.
bool ist_briefkopfzeile(std::u32string_view text);
// "page / total" without a word, page not above total, between at most four ornament characters.
bool ist_seitenbruchzeile(std::u32string_view text);
// One number (or the same number twice) between ornament characters.
bool ist_nackte_zahlzeile(std::u32string_view text);
// Only page number, ornaments, file or document references and at most two short foreign words.
bool ist_seitenzier(std::u32string_view text);
// The vertical middle of a line lies in the top 14 % or the bottom 16 % of the page.
bool in_randzone(std::optional<double> ymid, double seitenhoehe);

// The text without fill runs (four or more of "-", "_", dashes, bullets, dots), blanks collapsed.
std::u32string strip_ocr_fill(std::u32string_view text);
// The text without up to four leading outline markers with their gaps, trimmed.
std::u32string strip_list_markers(std::u32string_view text);
// A line with exactly one tab: both cells freed of their markers; any other text unchanged.
std::u32string marken_je_spalte_entfernen(std::u32string_view text);
// The indexes of the paragraphs whose leading bare number ("3 Text") belongs to the document's
// running count 1, 2, 3, ... (at least three taken, starting at a 1); otherwise none.
std::set<std::size_t> nackte_markenstellen(const std::vector<std::u32string>& texte);
// The text without its leading bare number and gap.
std::u32string nackte_marke_entfernen(std::u32string_view text);

}  // namespace quarvel::reading
