#include "quarvel/batch/stapel.hpp"

#include <string>
#include <system_error>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::batch {

namespace fs = std::filesystem;

bool ist_dokument(const fs::path& pfad) {
    std::error_code ec;
    if (pfad.empty() || !fs::is_regular_file(pfad, ec)) return false;
    return reading::SUPPORTED_EXTENSIONS.contains(kleine_endung(pfad));
}

namespace {

int zahl(std::u32string_view ziffern) {
    int wert = 0;
    for (char32_t c : ziffern) wert = wert * 10 + static_cast<int>(c - U'0');
    return wert;
}

std::optional<Datum> gueltig(int jahr, int monat, int tag) {
    if (monat < 1 || monat > 12 || tag < 1 || tag > 31) return std::nullopt;
    return Datum{jahr, monat, tag};
}

}  // namespace

std::optional<Datum> _datum_aus_name(std::string_view name) {
    // [0-9] rather than \d: a date is written in ASCII digits.
    static const text::Regex JAHR_ZUERST(R"((20[0-9]{2})[._-]?([0-9]{2})[._-]?([0-9]{2}))");
    static const text::Regex TAG_ZUERST(R"(\b([0-9]{1,2})[._-]([0-9]{1,2})[._-](20[0-9]{2}|[0-9]{2})\b)");
    const std::u32string n = text::from_utf8(name);
    if (const auto m = JAHR_ZUERST.search(n)) {
        if (auto d = gueltig(zahl(m->group(n, 1)), zahl(m->group(n, 2)), zahl(m->group(n, 3)))) return d;
        // An invalid first year-first date does not end the search: the day-first form may follow.
    }
    if (const auto m = TAG_ZUERST.search(n)) {
        const std::u32string jahr = m->group(n, 3);
        return gueltig(jahr.size() == 2 ? 2000 + zahl(jahr) : zahl(jahr), zahl(m->group(n, 2)), zahl(m->group(n, 1)));
    }
    return std::nullopt;
}

}  // namespace quarvel::batch
