/*
 * Decides bold, italic and family of a font from the thread's active font map and from rules on
 * the name. The map is asked first, through ohne_fehler, which turns an exception into "unknown"
 * so that the name rules still answer. Families from either source go through familienregel, whose
 * results Familiengedaechtnis keeps in one store for all threads.
 */
#include "quarvel/reading/schriftstil.hpp"

#include <array>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/schriftnamen.hpp"

namespace quarvel::reading {

namespace {

std::u32string klein(std::string_view s) { return text::lower(text::from_utf8(s)); }

bool enthaelt_eines(const std::u32string& s, std::initializer_list<std::u32string_view> teile) {
    for (std::u32string_view t : teile)
        if (s.find(t) != std::u32string::npos) return true;
    return false;
}

// A style word, with an optional "-" or "," and blanks before it, ending at a word boundary; it
// need not begin at one ("ArialMT" loses "MT").
const text::Regex& stilwort() {
    static const text::Regex re(
        "[-,]?\\s*(?:bold|black|heavy|semibold|light|medium|regular|italic|oblique|roman|book|condensed|mt|ps|std|pro)\\b",
        text::Regex::IgnoreCase);
    return re;
}

const text::Regex& einfacher_name() {
    static const text::Regex re("[A-Za-z][A-Za-z ]{1,30}");
    return re;
}

struct BekannteFamilie {
    std::u32string_view praefix;
    std::string_view familie;
};
// The first match wins, so where two prefixes begin alike but name different families, the longer
// has to come first. Prefixes contain only a to z, like the key they are compared with. The array
// size must equal the number of entries: a spare one would have an empty prefix, which begins
// every key.
constexpr std::array<BekannteFamilie, 16> BEKANNTE_FAMILIEN = {{
    {U"timesnewroman", "Times New Roman"}, {U"times", "Times New Roman"},  {U"arialmt", "Arial"},
    {U"arial", "Arial"},                   {U"verdana", "Verdana"},        {U"calibri", "Calibri"},
    {U"cambria", "Cambria"},               {U"georgia", "Georgia"},        {U"garamond", "Garamond"},
    {U"helvetica", "Helvetica"},           {U"couriernew", "Courier New"}, {U"courier", "Courier New"},
    {U"tahoma", "Tahoma"},                 {U"palatino", "Palatino Linotype"}, {U"bookantiqua", "Book Antiqua"},
    {U"segoeui", "Segoe UI"},
}};

// Example: "FAAABG+Verdana-BoldItalic" loses its prefix, then "Italic"; "Bold" stays, as no word
// boundary followed it. The hyphen becomes a blank, the key is "verdanabold", and its beginning
// gives "Verdana".
std::string familienregel(std::string_view fontname) {
    if (fontname.empty()) return {};
    std::u32string name = text::from_utf8(fontname);
    if (const auto plus = name.find(U'+'); plus != std::u32string::npos) name.erase(0, plus + 1);
    name = stilwort().sub(name, U"");
    for (char32_t& c : name)
        if (c == U',' || c == U'-') c = U' ';
    name = text::strip(name);
    std::u32string schluessel;
    for (char32_t c : text::lower(name))
        if (c >= U'a' && c <= U'z') schluessel.push_back(c);
    for (const BekannteFamilie& f : BEKANNTE_FAMILIEN)
        if (text::starts_with(schluessel, f.praefix)) return std::string(f.familie);
    const std::u32string gefaltet = text::join(text::split(name), U" ");
    // Digits fail the match, so "CIDFont+F1", cut down to "F1", gives an empty family.
    if (einfacher_name().fullmatch(gefaltet)) return text::to_utf8(gefaltet);
    return {};
}

// The last 512 names and their families, the least recently used dropped first.
class Familiengedaechtnis {
public:
    std::string familie(std::string_view fontname) {
        const std::string name(fontname);
        {
            std::lock_guard sperre(sperre_);
            if (const auto it = index_.find(name); it != index_.end()) {
                // splice moves the node without invalidating the iterators stored in index_.
                reihe_.splice(reihe_.begin(), reihe_, it->second);
                return it->second->second;
            }
        }
        // Computed without the lock, so other threads can go on with their look-ups.
        std::string ergebnis = familienregel(fontname);
        std::lock_guard sperre(sperre_);
        // Another thread may have stored the name meanwhile. A second node would be harmful:
        // dropping the older one later would erase the index entry of the newer.
        if (index_.count(name)) return ergebnis;
        reihe_.emplace_front(name, ergebnis);
        index_[name] = reihe_.begin();
        if (reihe_.size() > GROESSE) {
            // The index entry goes first, because its key is read from the node that pop_back
            // destroys.
            index_.erase(reihe_.back().first);
            reihe_.pop_back();
        }
        return ergebnis;
    }

private:
    static constexpr std::size_t GROESSE = 512;
    std::mutex sperre_;
    std::list<std::pair<std::string, std::string>> reihe_;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> index_;
};

// The callable has to return an optional, since a failure is reported as nullopt.
template <typename Nachschlagen>
auto ohne_fehler(Nachschlagen nachschlagen) -> decltype(nachschlagen()) {
    try {
        return nachschlagen();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool _bold_aus_name(std::string_view fontname) {
    return enthaelt_eines(klein(fontname), {U"bold", U"black", U"heavy", U"semibold", U"-bd", U",bd"});
}

bool _italic_aus_name(std::string_view fontname) {
    return enthaelt_eines(klein(fontname), {U"italic", U"oblique", U"-it", U",it", U"kursiv"});
}

std::string _font_family_aus_name(std::string_view fontname) {
    static Familiengedaechtnis gedaechtnis;
    return gedaechtnis.familie(fontname);
}

bool _is_bold_font(std::string_view fontname) {
    const std::optional<bool> karte = ohne_fehler([&] { return ist_fett(fontname); });
    // The map can add bold but not deny it: "Verdana-Bold" stays bold even if the map says
    // otherwise. _is_italic_font works the same way.
    return (karte && *karte) || _bold_aus_name(fontname);
}

bool _is_italic_font(std::string_view fontname) {
    const std::optional<bool> karte = ohne_fehler([&] { return ist_kursiv(fontname); });
    return (karte && *karte) || _italic_aus_name(fontname);
}

std::string _font_family(std::string_view fontname) {
    const std::optional<std::string> karte = ohne_fehler([&] { return familie(fontname); });
    if (karte && !karte->empty()) {
        // Brings map families into the same form as those from names: "Arial MT" becomes "Arial".
        // "Grotesk 55" gets nothing from the rule because of its digits and is kept as it stands.
        std::string regel = _font_family_aus_name(*karte);
        return regel.empty() ? *karte : regel;
    }
    return _font_family_aus_name(fontname);
}

}  // namespace quarvel::reading
