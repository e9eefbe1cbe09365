#include "quarvel/reading/blockformat.hpp"

#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/seitenelemente.hpp"

namespace quarvel::reading {

namespace {

// Words after which a line ends neither a sentence nor a heading.
const std::set<std::u32string>& umbruchwoerter() {
    static const std::set<std::u32string> woerter = {
        U"der",    U"die",   U"das",  U"des",    U"dem",   U"den",      U"ein",     U"eine",    U"einer",  U"eines",
        U"einem",  U"einen", U"und",  U"oder",   U"bzw",   U"sowie",    U"von",     U"vom",     U"zu",     U"zur",
        U"zum",    U"im",    U"in",   U"an",     U"am",    U"auf",      U"aus",     U"bei",     U"beim",   U"mit",
        U"nach",   U"durch", U"für",  U"fuer",   U"gegen", U"ohne",     U"um",      U"über",    U"ueber",  U"unter",
        U"vor",    U"zwischen", U"als", U"wie",  U"ist",   U"sind",     U"wird",    U"werden",  U"hat",    U"haben",
        U"kann",   U"können", U"koennen", U"muss", U"soll", U"sollen",  U"nicht",   U"und/oder", U"the",   U"a",
        U"of",     U"to",    U"on",   U"for",    U"by",    U"with",     U"and",     U"or",      U"as",     U"at",
        U"from",   U"is",    U"are",  U"be",     U"shall", U"will",     U"le",      U"la",      U"les",    U"de",
        U"du",     U"et",    U"ou",   U"il",     U"lo",    U"gli",      U"e",       U"di",      U"da",     U"el",
        U"los",    U"las",   U"y",    U"o",      U"en",    U"het",      U"van",     U"i",       U"w",      U"z"};
    return woerter;
}

}  // namespace

bool ist_ueberschriftenzeile(std::u32string_view roh) {
    const std::u32string t = text::strip(roh);
    if (t.empty() || text::split(t).size() > 12) return false;
    if (std::u32string_view(U".,;:").find(t.back()) != std::u32string_view::npos) return false;
    static const text::Regex satzende("\\.\\s+");
    for (const auto& m : satzende.find_all(t)) {
        const std::u32string_view rest = std::u32string_view(t).substr(m.end);
        if (!rest.empty() && text::is_upper(rest.front()) && text::split(rest).size() >= 3) return false;
    }
    return true;
}

std::u32string normalize_hf(std::u32string_view roh) {
    static const text::Regex ziffern("\\d+");
    static const text::Regex leerraum("\\s+");
    return text::lower(text::strip(leerraum.sub(ziffern.sub(roh, U"#"), U" ")));
}

bool ist_kurze_gliederungszeile(std::u32string_view roh) {
    const std::u32string t = text::strip(roh);
    if (t.empty() || t.size() > 70) return false;
    const auto m = enum_marker().match(t);
    if (!m) return false;
    const std::u32string rest = text::strip(std::u32string_view(t).substr(m->end));
    const auto woerter = text::split(rest);
    if (rest.empty() || woerter.size() > 8) return false;
    if (rest.find_first_of(U",;:.!?") != std::u32string::npos) return false;
    if (umbruchwoerter().count(text::strip(text::lower(woerter.back()), U"()"))) return false;
    return text::is_alpha(rest.back()) || rest.back() == U')';
}

}  // namespace quarvel::reading
