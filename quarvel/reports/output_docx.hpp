// The generated tracked-changes DOCX: any comparison result (also of PDF, RTF or text files)
// becomes a standalone Word document in which every difference is a genuine tracked change
// (insertion, deletion, move, paragraph-mark insertion or deletion) that Word can accept or
// reject, followed by the report appendix. The writer emits WordprocessingML as text, following
// the revised version's paragraph structure; consecutive tab rows become Word tables. The flat
// variant writes the same revisions and additionally colours every changed run in the change
// colours and draws a coloured bar at the left edge of every changed paragraph.
//
// Revisions are numbered from 101 by one counter per build; their dates are UTC. Formatting
// changes of unchanged text are shown in the new formatting without a revision (the list of
// changes, the summary and, in the flat variant, the bar report them). No paragraph style is
// referenced; a heading is marked by its outline level and direct formatting.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/reports/report_appendix.hpp"
#include "quarvel/reports/schreibauftrag.hpp"

namespace quarvel::reports {

// Writes the document (with flat: the coloured variant) to a.output_path and returns that path.
// The appendix shows the base names and checksums of a.file_old and a.file_new; a revised file
// ending in ".pdf" with mostly landscape pages gives a landscape page. An empty author gives
// empty author attributes on the revisions and the product name on format records. The
// package is written to a side file beside the output and moved over it only when complete,
// so a failed build leaves an existing file untouched and no partial file behind. Failures
// (of the body or of writing) propagate. The result is only read.
std::filesystem::path build_trackchanges_docx(const Dokumentauftrag& a, bool flat = false);

// The main document part (XML text) that build_trackchanges_docx packs.
std::string document_xml(const engine::CompareResult& result, const std::filesystem::path& file_old,
                         const std::filesystem::path& file_new, std::string_view author, std::string_view lang,
                         bool detail, const std::optional<engine::CompareOptions>& options, bool flat,
                         const Herkunftsangaben& herkunft = {});

// --- tab rows as tables ------------------------------------------------------------------------

inline constexpr int TAB_MIN_ZEILEN = 2;
inline constexpr int TAB_MAX_SPALTEN = 20;
// Indents are clamped to 0..IND_MAX twips.
inline constexpr int IND_MAX = 31680;

// Consecutive result paragraphs written as one table.
struct Tabellenbereich {
    std::vector<int> zeilen;   // paragraph indices (0-based), consecutive
    int spalten = 0;
    std::vector<int> breiten;  // fiftieths of a per cent, summing to 5000
};

using Segmente = std::vector<engine::Segment>;

// Runs of at least TAB_MIN_ZEILEN paragraphs with 3 or more cells (or 2 cells after such a row
// or in a paragraph the reader marked as a table row) and 2..TAB_MAX_SPALTEN columns.
std::vector<Tabellenbereich> tabellenbereiche(const std::vector<engine::DiffParagraph>& paragraphs);
// The cell count of a paragraph: tabs + 1 of its new side when that holds non-blank text,
// else of its old side.
int zellenzahl(const engine::DiffParagraph& paragraph);
// Content-weighted column widths (each at least 400; the rounding remainder goes to the widest
// column, the leftmost on a tie).
std::vector<int> spaltenbreiten(const std::vector<engine::DiffParagraph>& paragraphs, const std::vector<int>& zeilen,
                                int spalten);
// The operations whose tabs separate cells: only equal, insert and move_to when the new side
// holds non-blank text and a tab, else all five.
std::set<std::string> teilende_seite(const engine::DiffParagraph& paragraph);
// A paragraph's segments as table rows: a struck stretch (deletions and move sources) with
// tabs at the start or end becomes a row of its own when the rest also holds cells.
std::vector<Segmente> zeilengruppen(const Segmente& segments);
// The cells of one row group, exactly spalten of them: extra cells are merged into the last
// column with single blanks between them, missing ones are empty. Tabs of segments whose
// operation does not split become blanks.
std::vector<Segmente> segmente_in_zellen(const Segmente& segments, const std::set<std::string>& teilend, int spalten);
// A copy of the segment with every tab (in text and runs) replaced by a blank.
engine::Segment ersetze_tab(const engine::Segment& segment);
// True when the path ends in ".pdf" (any case) and more than half of its pages are wider than
// high. Never fails: anything that cannot be read gives false.
bool quelle_querformat(const std::filesystem::path& path);

}  // namespace quarvel::reports
