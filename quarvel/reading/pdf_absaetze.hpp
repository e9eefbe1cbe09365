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
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/pdf_bloecke.hpp"

namespace quarvel::reading {

struct Absatzstufe {
    bool kopf_fuss_entfernen = true;  // recurring headers and footers leave the text
    bool erkannt = false;             // pages were recognised: sizes are guesses, layout is refined
    bool marken_behalten = false;     // outline markers stay in the text
    bool laeufe = false;              // the emphasis of words becomes character runs
    std::string warn_lang = "de";
};

// What the paragraph stage knows beside the texts and formats.
struct Absatzbeigaben {
    // Per paragraph its character runs (words in bold or italic), when Absatzstufe::laeufe is
    // set; each joins to its paragraph's text exactly.
    std::vector<std::vector<Lauf>> laeufe;
    // The line-end hyphens met where lines were joined, in paragraph order.
    std::vector<Trennstelle> trennstellen;
    // The running heads and feet left out: per page the texts of its blocks in the set, each
    // with whether it stands in the upper half of the page.
    std::vector<std::vector<std::pair<std::u32string, bool>>> kopf_fuss;
};

// The paragraph texts and their formats (equal length) of a document's blocks, page by page.
// May append the notice that recurring headers and footers were left out.
//
// Lines are joined where the layout shows that the text wrapped (the first word of a line would
// not have fitted at the end of the one before, and no paragraph gap lies between), and parted
// where a line ended early or a gap lies between; where the layout tells nothing (recognised
// pages, tables, the first line after a heading) the text decides. Line-end hyphens are decided
// from the words of the document before the line-end rule.
std::pair<std::vector<std::u32string>, std::vector<engine::ParaFormat>> _absatzstufe(
    const std::vector<std::vector<PageBlock>>& seiten, const Absatzstufe& o, std::vector<std::string>& warnings,
    Absatzbeigaben* beigaben = nullptr);

// Two pieces of one line or cell: both trimmed; one empty gives the other; else the hyphen join
// when it applies, or both joined by one blank.
std::u32string _anfuegen(std::u32string_view a, std::u32string_view b);

// A contents line ("1.2 Title ........ 5"): the first dot leader becomes one tab and a leading
// outline marker is followed by one tab, so that marker, title and page number are cells. Any
// other text is returned unchanged.
std::u32string _verzeichniszeile(std::u32string_view text);

}  // namespace quarvel::reading
