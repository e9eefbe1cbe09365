// Small sheets and workbooks written in a short notation for the comparison tests.
#pragma once

#include <string>
#include <vector>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::testing {

// "=F|v": formula F with stored value v; "'5": the text 5 (flagged as a text that reads like a
// number); anything else: the value itself, shown as it is.
inline spreadsheet::Cell zelle(const std::u32string& t) {
    if (!t.empty() && t[0] == U'=') {
        const std::size_t k = t.rfind(U'|');
        if (k == std::u32string::npos) return spreadsheet::Cell({}, {}, t);
        return spreadsheet::Cell(t.substr(k + 1), {}, t.substr(0, k));
    }
    if (!t.empty() && t[0] == U'\'') return spreadsheet::Cell(U"\u0001" + t.substr(1), t.substr(1));
    return spreadsheet::Cell(t);
}

inline spreadsheet::Sheet blatt(const std::vector<std::vector<std::u32string>>& zeilen, std::u32string name = U"Blatt") {
    spreadsheet::Sheet s;
    s.name = std::move(name);
    for (const auto& z : zeilen) {
        spreadsheet::Zeile& r = s.rows.emplace_back();
        for (const std::u32string& t : z) r.push_back(zelle(t));
    }
    return s;
}

inline spreadsheet::Workbook mappe(std::vector<spreadsheet::Sheet> blaetter) {
    spreadsheet::Workbook w;
    w.sheets = std::move(blaetter);
    return w;
}

// An ASCII number as text.
inline std::u32string zahl(long n) {
    const std::string s = std::to_string(n);
    return std::u32string(s.begin(), s.end());
}

// A table of `n` rows under the header: running number, a name and an amount per row.
inline std::vector<std::vector<std::u32string>> liste(int n, const std::u32string& praefix = U"Posten") {
    std::vector<std::vector<std::u32string>> z{{U"Nr", U"Name", U"Betrag"}};
    for (int i = 1; i <= n; ++i) {
        z.push_back({zahl(i), praefix + U" " + zahl(i), zahl(i * 37 % 1000 + 100)});
    }
    return z;
}

}  // namespace quarvel::testing
