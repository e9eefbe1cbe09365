// Clean-up of reader text before it becomes a paragraph. Common to all four: no-break spaces
// (U+00A0) and the separators U+2028 and U+2029 become blanks, the byte-order mark U+FEFF goes,
// and the result is brought to Unicode normal form NFC. A line break (U+000B) becomes a blank
// except in clean_text_keep_breaks. "Blank" means U+0020.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/formats.hpp"

namespace quarvel::reading {

// Runs of blanks and tabs become one blank; leading and trailing white space goes.
std::u32string clean_text(std::u32string_view text);
// For ordinary Word paragraphs: runs of blanks become one blank; tabs and line breaks stay as
// they are; leading and trailing white space (tabs and breaks too) goes.
std::u32string clean_text_keep_breaks(std::u32string_view text);
// For two-cell lines: runs of blanks become one blank; a tab with the blanks before it and the
// blanks and tabs after it becomes one tab; leading and trailing white space (tabs too) goes.
std::u32string clean_text_keep_tabs(std::u32string_view text);
// For table rows: runs of blanks become one blank; a tab with the blanks around it becomes one
// tab, but tabs in a row stay (each is a cell boundary); only blanks are trimmed, so a leading
// or trailing tab (an empty first or last cell) stays.
std::u32string clean_text_keep_cells(std::u32string_view text);

using Absatzpaar = std::pair<std::u32string, engine::ParaFormat>;

// Removes pairs with empty text at the end and then at the start of the list (in place);
// empty pairs between others stay. Returns the texts and the formats.
std::pair<std::vector<std::u32string>, std::vector<engine::ParaFormat>> strip_pairs(std::vector<Absatzpaar>& pairs);

}  // namespace quarvel::reading
