// The page stage of PDF reading: a page's characters (or recognised words) become line fragments
// column by column, page furniture that survived the character clean-up leaves them (page numbers
// and ornaments in the margin bands, spelled-out page counts, letterhead lines), and the rest
// becomes the page's blocks, two-column pages rebuilt and two-column tables recognised across the
// document.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/reading/kopf_fusszeilen.hpp"
#include "quarvel/reading/pdf_columns.hpp"
#include "quarvel/reading/pdf_bloecke.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/pdf_zeilen.hpp"

namespace quarvel::reading {

// The line fragments of a page: with columns (spalten_erkennen), column by column with col set to
// the column's index (from 0, counting only the columns that hold characters; a head spanning the
// columns goes with the first); otherwise all at once.
std::vector<LineFragment> spalten_fragmente(const std::vector<Zeilenglied>& glieder, double page_width, double page_height);
// The same with the division of the page already made (no gutter: all at once).
std::vector<LineFragment> spalten_fragmente(const std::vector<Zeilenglied>& glieder, const Spaltenteilung& teilung,
                                            double page_height);

// One page as the page stage takes it.
struct Arbeitsseite {
    std::vector<LineFragment> fragmente;
    double hoehe = 0;      // page height in points; 0 when unknown
    bool erkannt = false;  // the fragments come from text recognition of the whole page
    // The rows of the page's ruled tables, read by their cells (tabellengitter.hpp); they go among
    // the blocks by their tops.
    std::vector<PageBlock> tabellenzeilen;
};

struct Seitenstufe {
    std::vector<std::vector<PageBlock>> bloecke;  // per page
    // The spelled-out page counts that were dropped, white space collapsed, each once, in the
    // order first seen (for the notice that names them).
    std::vector<std::u32string> seitenzaehlungen;
    // The furniture lines left out, per page, with their kind.
    std::vector<std::vector<std::pair<LineFragment, Randelement>>> entfernt;
};

// The page stage over all pages of a document, in page order.
Seitenstufe _seitenstufe(std::vector<Arbeitsseite> seiten);

// The text layers of all pages of a document through the page stage, without text recognition
// and number images: what the reading makes of a text PDF's pages, as the block dump shows it.
struct Textebene {
    Seitenstufe stufe;
    std::vector<int> spalten;               // columns found per page (1 for none)
    std::vector<std::vector<LineFragment>> fragmente;  // per page, before the furniture left them
    std::set<std::u32string> kopf_fuss;     // kopf_fuss_menge of the blocks
};
Textebene textebene_lesen(const PdfSeiten& seiten);

// The normalised texts of the recurring headers and footers of a document's blocks, as the
// reading leaves them out: empty for fewer than 2 pages, and empty when the blocks in the set
// would hold more than half of all characters (the document is mostly repeated text).
std::set<std::u32string> kopf_fuss_menge(const std::vector<std::vector<PageBlock>>& seiten);

// The blocks of each page whose normalised text (normalize_hf) is in menge (kopf_fuss_menge): per
// page their texts with whether they stand in the upper half of the page.
std::vector<std::vector<std::pair<std::u32string, bool>>> kopf_fuss_je_seite(const std::vector<std::vector<PageBlock>>& seiten,
                                                                            const std::set<std::u32string>& menge);

}  // namespace quarvel::reading
