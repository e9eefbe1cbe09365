// The styles part of the annotated copy: cell formats with a mark laid over them, the font of a
// cell format for a rich text, and cell formats taken over from another workbook's styles.
// Internal to the spreadsheet library.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "quarvel/base/xml.hpp"
#include "quarvel/spreadsheet/zellmarken.hpp"

namespace quarvel::spreadsheet::kopie {

// The font parts a rich-text run takes from its cell.
struct Grundschrift {
    std::string name;
    std::string groesse;
    std::string farbe;  // an explicit RGB value, or empty
};

class Stile {
public:
    // The styles part of the copy; a part without the lists a cell format needs raises.
    explicit Stile(xml::Document& doc);

    // The cell format xf with the fill, font colour and lines, and border of the mark.
    int markiert(int xf, const marken::Aussehen& a);
    Grundschrift schrift(int xf);
    // The index in this part of cell format xf of the styles part fremd (its font, fill, border
    // and number format copied along).
    int uebernommen(const xml::Document& fremd, int xf);
    int anzahl() const;

private:
    xml::Node liste(std::string_view name);
    xml::Node eintrag(std::string_view liste, int index);
    int anhaengen(std::string_view liste, xml::Detached d);

    xml::Document& doc_;
    std::map<std::pair<int, marken::Aussehen>, int> marken_;
    std::map<std::pair<const void*, int>, int> fremde_;
};

}  // namespace quarvel::spreadsheet::kopie
