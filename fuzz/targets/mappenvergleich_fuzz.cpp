// Foreign contents through the workbook comparison. The input holds an old and a new workbook,
// separated by the first byte 0xFF; each is a CSV text in which a line "#" starts another sheet
// (its name is the rest of that line) and a field beginning with "=" is a formula whose stored
// value follows a "|". A line "!" followed by "zeile, spalte" hides that row or merges it with
// the next. A line "+" followed by text is a row beyond the row limit, a line ">" followed by
// text the cells beyond the column limit of the sheet's last row, both known by a digest of that
// text only, as the readers leave them. The first byte chooses the options (rounding, an excluded
// column, a key column).
#include <cstddef>
#include <cstdint>
#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/spreadsheet/csv.hpp"
#include "quarvel/spreadsheet/mappenansicht.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace {

namespace s = quarvel::spreadsheet;
namespace text = quarvel::text;

s::Workbook mappe(const std::string& bytes) {
    s::Workbook buch;
    s::Sheet* blatt = &buch.sheets.emplace_back();
    blatt->name = U"Blatt";
    const std::u32string inhalt = text::from_utf8(bytes);
    for (const auto& satz : s::csv_zerlegen(inhalt, U';', 400)) {
        if (!satz.empty() && !satz[0].empty() && satz[0][0] == U'#') {
            blatt = &buch.sheets.emplace_back();
            blatt->name = satz[0].substr(1);
            continue;
        }
        if (!satz.empty() && !satz[0].empty() && (satz[0][0] == U'+' || satz[0][0] == U'>')) {
            // Few distinct digests, so that equal rows are common.
            const std::uint64_t digest = satz[0].size() > 1 ? 1 + satz[0][1] % 7 : 0;
            s::Ueberhang& u = blatt->ueberhang;
            if (satz[0][0] == U'+') {
                u.danach.emplace_back(digest, satz.size() > 1 ? digest * 3 : 0);
                u.zeilen = s::MAX_ROWS_PER_SHEET + static_cast<int>(u.danach.size());
            } else if (!blatt->rows.empty()) {
                u.rechts.resize(blatt->rows.size(), 0);
                u.rechts_zellen.resize(blatt->rows.size(), 0);
                u.rechts.back() = digest;
                u.rechts_zellen.back() = static_cast<int>(satz.size());
                u.spalten = s::MAX_COLS_PER_SHEET + 1;
            }
            blatt->truncated = true;
            continue;
        }
        if (satz.size() >= 2 && !satz[0].empty() && satz[0][0] == U'!') {
            const int zeile = static_cast<int>(satz[0].size());
            const int spalte = static_cast<int>(satz[1].size()) + 1;
            blatt->zeilen_versteckt.insert(zeile);
            blatt->merges.push_back({zeile, 1, zeile + 1, spalte});
            continue;
        }
        s::Zeile& zeile = blatt->rows.emplace_back();
        for (const std::u32string& feld : satz) {
            if (zeile.size() >= 40) break;
            if (!feld.empty() && feld[0] == U'=') {
                const std::size_t k = feld.rfind(U'|');
                zeile.emplace_back(k == std::u32string::npos ? U"" : feld.substr(k + 1), U"", feld.substr(0, k));
            } else {
                zeile.push_back(s::_csv_zelle(feld, -1));
                if (feld.size() > 1 && feld[0] == U'*') zeile.back().set_fmt(feld.substr(1, 3));
            }
        }
    }
    for (s::Sheet& b : buch.sheets) s::_trim_grid(b.rows);
    buch.namen[U"Name"] = inhalt.substr(0, 12);
    return buch;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarvel::diagnose_ordner_festlegen("/nonexistent/semvora-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t trenner = rest.find('\xFF');
    const std::string alt = rest.substr(0, trenner);
    const std::string neu = trenner == std::string::npos ? std::string() : rest.substr(trenner + 1);
    s::Optionen optionen;
    optionen.rundung = data[0] % 4 == 0 ? 2 : -1;
    if (data[0] & 0x10) optionen.ausschluss = {U"B"};
    if (data[0] & 0x20) optionen.schluessel = U"a";
    if (data[0] & 0x40) optionen.masse = false;
    const s::WorkbookDiff d = s::compare_workbooks(mappe(alt), mappe(neu), optionen);
    const s::Mappenansicht ansicht(d);
    ansicht.folgen();
    for (const s::ChangeRecord& c : d.changes)
        if (c.kind == "format") s::_describe_format(c.neu, "en");
    return 0;
}
