// The look every PDF of the program shares: its colours, six paragraph styles on one base font
// family, the page-number footer, the document metadata, the highlight colours of inline text,
// and the fonts named in a document's paragraph formats resolved to installed families (with
// metric substitutes) and turned into paragraph styles.
//
// Fonts are found through fontconfig. The base family is DejaVu Sans (Latin, Greek and
// Cyrillic, so names from all over Europe print); without its four faces the base is
// Helvetica, which fontconfig substitutes. Resolved families and paragraph styles are cached
// for the process behind a lock, so a long document resolves each font and style once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/engine/formats.hpp"

namespace quarvel::reports {

// A colour of the layout layer from six hexadecimal digits (black for anything else).
layout::Farbe farbe(std::string_view hex);

inline const layout::Farbe NAVY = farbe("1F3864");                        // headings, table header text
inline const layout::Farbe RED = farbe(engine::COLOR_DELETE);             // deletions
inline const layout::Farbe BLUE = farbe(engine::COLOR_INSERT);            // insertions
inline const layout::Farbe GREY = farbe("595959");                        // meta text, footers
inline const layout::Farbe GREEN = farbe(engine::COLOR_MOVE);             // moves
inline const layout::Farbe VIOLET = farbe(engine::COLOR_FORMAT);          // format changes
inline const layout::Farbe ORANGE = farbe(engine::COLOR_NUMBERING);       // numbering changes
inline constexpr std::string_view BAR_MIXED = "10233D";                   // drawn as a red and blue double bar

// The base family: "DejaVu Sans" when fontconfig has its regular, bold, oblique and bold
// oblique faces, else "Helvetica". Decided once per process.
const std::string& register_unicode_fonts();

// The characters of text, in order and with repeats, that the family's font cannot show
// (whitespace is skipped); the base family by default. Empty when the font cannot be found.
std::u32string zeichen_ohne_glyphe(std::u32string_view text, std::string_view familie = {});

// The installed family for a font a document names: the family itself when fontconfig has it
// (names compared in lower case without blanks and hyphens), else its metric substitute (Arial
// and Helvetica: Liberation Sans; Times New Roman and Times: Liberation Serif; Courier New:
// Liberation Mono; Calibri: Carlito; Cambria: Caladea), else the base family. Cached.
std::string resolve_font(std::string_view family);

// The six paragraph styles.
struct PdfStile {
    layout::Absatzstil body, h1, h2, meta, cell, cell_head;
};
const PdfStile& pdf_stile();

// The paragraph style of a paragraph format (body without one): size, font, alignment,
// indents and spacing from the format; bold and italic are left to the inline text. Styles of
// equal (size, alignment, heading level, font, indents) are made once and named "Fmt<n>".
layout::Absatzstil para_style(const std::optional<engine::ParaFormat>& fmt);

// The footer of every page: the page word, a blank and the page number at 7.5 pt in grey,
// ending 2.2 cm from the right edge with its baseline 1.1 cm above the bottom edge.
std::function<void(layout::Leinwand&)> make_footer(std::string page_word);

// The two-letter language code of the document ("de" for anything else).
std::string pdf_sprache(std::string_view lang);
// "Semvora®: " and the base names of both files joined by " / " (the translated "Summary of
// changes" when both are empty).
std::string pdf_titel(const std::filesystem::path& file_old, const std::filesystem::path& file_new,
                      std::string_view lang);
// The author every report PDF names: the configured publisher, or the product when none is
// configured (never the author of a compared document).
std::string pdf_autor();
// Title, author (pdf_autor), creator and producer (product and version), subject and language of
// every report PDF.
pdf_write::Metadaten metadaten_angaben(const std::filesystem::path& file_old, const std::filesystem::path& file_new,
                                       std::string_view lang = "de");

// The background of a run's highlight: a WordprocessingML highlight name, or "#" and six
// hexadecimal digits of a shading, which is used as it is; nothing for "none" and unknown names.
std::optional<std::string> highlight_hex(std::string_view highlight);

}  // namespace quarvel::reports
