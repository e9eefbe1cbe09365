/*
 * Converts a workbook comparison into the data for JSON output: one function gives the changes as
 * objects, the other the warnings as a flat list of texts, both in UTF-8.
 */
#include "quarvel/spreadsheet/abweichungen_json.hpp"

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"

namespace quarvel::spreadsheet {

nlohmann::ordered_json abweichungen_json(const WorkbookDiff& diff, std::string_view lang) {
    nlohmann::ordered_json liste = nlohmann::ordered_json::array();
    for (const ChangeRecord& c : diff.changes) {
        auto [alt, neu] = _befundwerte(c, lang);
        // The ordered JSON type keeps the keys in the order written here.
        liste.push_back({{"blatt", text::to_utf8(c.sheet)},
                         {"bezug", text::to_utf8(c.cell)},
                         {"art", c.kind},
                         {"alt", std::move(alt)},
                         {"neu", std::move(neu)}});
    }
    return liste;
}

std::vector<std::string> mappenwarnungen(const WorkbookDiff& diff, std::string_view lang) {
    std::vector<std::string> w;
    for (const std::u32string& t : diff.warnings) w.push_back(text::to_utf8(t));
    // The notice on missing stored results stands between the comparison's warnings and its notes.
    if (diff.uncached) w.push_back(tr("xl_no_cache", lang));
    for (const std::u32string& t : diff.hinweise) w.push_back(text::to_utf8(t));
    return w;
}

}  // namespace quarvel::spreadsheet
