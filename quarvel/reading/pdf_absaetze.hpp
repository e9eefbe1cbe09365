// The paragraph stage of PDF reading: the blocks of all pages (after the page stage) become the
// document's paragraphs with one ParaFormat each. Recurring headers and footers leave them; the
// document's base size, body left edge, indentation levels and type-area width are measured;
// every block gets its format; the rows of a two-column table are carried over page breaks;
// footnote areas are set apart and placed behind the paragraph in which their page ended;
// paragraphs that a line or page break cut apart are joined again; and the visible outline
// markers that a Word document would carry as numbering are stripped (unless both compared
// documents are PDFs, where they are real, comparable text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/formats.hpp"
#include "quarvel/reading/pdf_bloecke.hpp"

namespace quarvel::reading {

struct Absatzstufe {
    bool kopf_fuss_entfernen = true;  // recurring headers and footers leave the text
    bool erkannt = false;             // pages were recognised: sizes are guesses, layout is refined
    bool marken_behalten = false;     // outline markers stay in the text
    std::string warn_lang = "de";
};

// The paragraph texts and their formats (equal length) of a document's blocks, page by page.
// May append the notice that recurring headers and footers were left out.
std::pair<std::vector<std::u32string>, std::vector<engine::ParaFormat>> _absatzstufe(
    const std::vector<std::vector<PageBlock>>& seiten, const Absatzstufe& o, std::vector<std::string>& warnings);

// Two pieces of one line or cell: both trimmed; one empty gives the other; else the hyphen join
// when it applies, or both joined by one blank.
std::u32string _anfuegen(std::u32string_view a, std::u32string_view b);

// A contents line ("1.2 Title ........ 5"): the first dot leader becomes one tab and a leading
// outline marker is followed by one tab, so that marker, title and page number are cells. Any
// other text is returned unchanged.
std::u32string _verzeichniszeile(std::u32string_view text);

}  // namespace quarvel::reading
