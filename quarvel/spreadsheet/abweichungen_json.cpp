#include "quarvel/spreadsheet/abweichungen_json.hpp"

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"

namespace quarvel::spreadsheet {

nlohmann::ordered_json abweichungen_json(const WorkbookDiff& diff, std::string_view lang) {
    nlohmann::ordered_json liste = nlohmann::ordered_json::array();
    for (const ChangeRecord& c : diff.changes) {
        auto [alt, neu] = _befundwerte(c, lang);
        liste.push_back({{"blatt", text::to_utf8(c.sheet)},
                         {"bezug", text::to_utf8(c.cell)},
                         {"art", c.kind},
                         {"alt", std::move(alt)},
                         {"neu", std::move(neu)}});
    }
    return liste;
}

}  // namespace quarvel::spreadsheet
