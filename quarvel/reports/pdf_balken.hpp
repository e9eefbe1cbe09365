// Change bars in the margin of the PDF: a paragraph gets a bar beside each run of changed lines
// (a paragraph of fifteen lines with one inserted word gets a blue bar beside that one line),
// a table a bar beside each changed row. A line counts as changed when a stretch on it has one
// of the six change colours; two different change colours on one line make it mixed. The bar's
// centre lies 12 pt left of the text, 2.2 pt wide; a mixed bar is a red and a blue stroke side by
// side. Bars are artifact content, outside the text of the page.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::reports {

// The bar colour of a result paragraph as six hexadecimal digits, or nothing when it is
// unchanged (the one rule of the engine: move, mixed, insertion, deletion, numbering, style,
// format).
std::optional<std::string> bar_color_for(const engine::DiffParagraph& paragraph);

// The values a bar of this colour is drawn in: the mixed colour as red and blue, any other
// colour as its hexadecimal digits in capitals, an unreadable one as the format colour.
std::vector<std::string> hexwerte(std::string_view farbe);

// Colour of every line of a laid-out paragraph (nothing for a line without a change colour),
// or nothing at all when no line shows one. zusatzfarben (six hexadecimal digits each) count as
// change colours besides the six.
std::optional<std::vector<std::optional<std::string>>> zeilenfarben(const layout::Absatzbild& bild,
                                                                    const std::vector<std::string>& zusatzfarben = {});

// One bar centred at x from oben to unten (points from the page's top) in the bar values (see
// engine::balken_zeichnen); the caller opens the artifact section around it.
void balken_auf_leinwand(layout::Leinwand& l, double x, double oben, double unten, const std::vector<std::string>& werte);

// Gives the paragraph its bars: beside every run of consecutive changed lines, in the colour of
// the run's first line, reaching 1 pt beyond it; when no line shows a change colour, one bar
// over the whole paragraph in bar_farbe. Both parts of a paragraph split at a page end keep
// their bars.
struct Balkenart {
    std::vector<std::string> zusatzfarben;  // further change colours of the caller's text (zeilenfarben)
    // Bars beside changed lines only: a part of a split paragraph without a changed line gets none
    // (for text whose every change is coloured).
    bool nur_zeilen = false;
};
void bar_paragraph(layout::Absatz& absatz, std::string bar_farbe, Balkenart art = {});

// The bar values of a table row from the colours of its cells' text: a move alone green,
// insertion and deletion red and blue, one of them alone its colour, a format change violet;
// nothing for an unchanged row.
std::vector<std::string> zeilenwerte(const layout::Tabellenzeile& zeile);

// Gives the table a bar beside every changed row, on every page the table reaches.
void bar_table(layout::Tabelle& tabelle);

}  // namespace quarvel::reports
