// PDF to Word reconstruction: a text PDF rebuilt as a formatted Word document (fonts, sizes, bold
// and italic runs, the paragraphs of the line analysis, hanging indents of numbered paragraphs,
// centred and section headings, contents lines with a dotted right tab and their current page
// number, tables as Word tables with the source's column edges, the running header and footer
// with a page-number field, footnotes and margin comments collected at the end, page size,
// margins, line and paragraph spacing). Pages without a text layer are read by text recognition.
// A PDF pair rebuilt this way takes the native Word road of the window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quarvel/faithful/rekonstruktion_analyse.hpp"

namespace quarvel::faithful {

// Writes the DOCX to output (atomically) and returns output. default_font empty: the family most
// fonts of the PDF carry, else "Times New Roman". A PDF that cannot be read, a failure of the
// line analysis, of writing or of saving is thrown; every other step is optional. Served from the
// reconstruction cache when the same PDF was rebuilt before.
std::filesystem::path build_docx_from_pdf(const std::filesystem::path& pdf, const std::filesystem::path& output,
                                          std::string default_font = {});

// The Word runs of the reconstruction (WordprocessingML text).

// A run formatted with size (points, 0 none), bold, family, italic and raised (superscript),
// holding text without tabs.
std::string _lauf(std::u32string_view text, double size, bool bold, std::string_view fam, bool italic = false,
                  bool hoch = false);
// A run holding one tab element, formatted like _lauf (unformatted with size 0, not bold, no family).
std::string _tab_run(double size = 0, bool bold = false, std::string_view fam = {});
// Text cut at its tabs: a run per non-empty piece and a tab run between the pieces.
std::string _mit_tabs(std::u32string_view text, double size, bool bold, std::string_view fam, bool italic = false,
                      bool hoch = false);
// The five runs of a PAGE field.
std::string _seitenzahl_feld();
// A header or footer template as runs: each SEITE_PLATZHALTER a page-number field.
std::string _fuelle_kopf_fuss(std::u32string_view vorlage);
// The content of a paragraph record: its style runs, or with nur_text that text, in the base format.
// A raised footnote number is written raised in the base size (its own smaller size would shrink
// it twice).
struct Emitbasis {
    std::optional<bool> bold;
    std::optional<double> size;
    std::string fam;
    std::optional<std::u32string> nur_text;
};
std::string _emit(const Absatz& a, const Emitbasis& basis, std::string_view default_font);
// The title runs of a contents line.
std::string _emit_toc_titel(const Absatz& a, std::u32string_view titel, std::string_view default_font);

}  // namespace quarvel::faithful
