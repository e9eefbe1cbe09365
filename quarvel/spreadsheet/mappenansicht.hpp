// A workbook result read through the common view of comparison results (see
// quarvel/engine/ergebnisansicht.hpp). Entries of kinds beginning "folge_" are follow-on entries;
// the number in brackets at the end of their cell is the number of cells they stand for.
#pragma once

#include "quarvel/engine/ergebnisansicht.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet {

class Mappenansicht final : public engine::Ergebnisansicht {
public:
    explicit Mappenansicht(const WorkbookDiff& d) : d_(d) {}
    std::string_view art() const override { return "tabelle"; }
    bool identisch() const override { return d_.identical; }
    double aehnlichkeit() const override { return d_.similarity; }
    std::size_t anzahl_eintraege() const override { return d_.changes.size(); }
    engine::Eintragsansicht eintrag(std::size_t i) const override;
    engine::Zaehlungen zaehlungen() const override;
    std::vector<std::string> warnungen() const override;

private:
    const WorkbookDiff& d_;
};

}  // namespace quarvel::spreadsheet
