/*
 * Derives from PDF font names the plain family and the serif class, and from body paragraphs the
 * dominant class and base size. A family request asks the embedded font first and puts whichever
 * name results through one text rule, whose answers are kept in a mutex-guarded table for the
 * process. The serif test works on the name alone and feeds the weighing of paragraphs. Bold and
 * italic questions go straight to the reading layer, while two small functions translate between a
 * family with a bold flag and a face name.
 */
#include "quarvel/faithful/schriften.hpp"

// Font classes, sizes and the family, bold and italic of PDF font names. The choice and
// registration of the substitute families is in schriftwahl.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/reading/schriftnamen.hpp"
#include "quarvel/reading/schriftstil.hpp"

namespace quarvel::faithful {

namespace {

// Hints are sought anywhere in a lower-cased name, so entries here and in the lists below must be
// lower-case to match.
constexpr std::array<std::u32string_view, 10> SANS_HINWEISE = {U"verdana", U"arial",  U"helvetica", U"calibri",
                                                                U"sans",    U"tahoma", U"segoe",     U"frutiger",
                                                                U"univers", U"gill"};
constexpr std::array<std::u32string_view, 9> SERIF_HINWEISE = {U"times",    U"serif",        U"georgia",
                                                                U"garamond", U"minion",       U"cambria",
                                                                U"book antiqua", U"palatino", U"roman"};

// Faces of typesetters whose names carry no family word: URW's Nimbus and the TeX Gyre
// families, and the prefixes of the short TeX names (Computer Modern, PSNFSS).
constexpr std::array<std::u32string_view, 6> SANS_TEX = {U"nimbussan", U"heros", U"adventor", U"cmss", U"lmss", U"phv"};
constexpr std::array<std::u32string_view, 14> SERIF_TEX = {U"nimbusrom", U"termes",  U"pagella", U"bonum", U"schola",
                                                           U"bookman",   U"century", U"charter", U"utopia", U"libertine",
                                                           U"stix",      U"caladea", U"tinos",   U"gelasio"};
// These count only at the start of the name, because such short letter groups could turn up inside
// unrelated words.
constexpr std::array<std::u32string_view, 10> SERIF_TEX_ANFANG = {U"cmr", U"cmbx", U"cmti", U"cmsl", U"cmcsc",
                                                                  U"cmmi", U"ptm", U"ppl", U"pnc",  U"bch"};

struct BekannteFamilie {
    std::u32string_view praefix;
    std::string_view familie;
};
// The prefixes hold lower-case letters only, like the key they are compared with; a blank or digit
// in one would keep it from matching. The first match wins, so a longer prefix with a different
// family must stand before a shorter one.
constexpr std::array<BekannteFamilie, 18> BEKANNTE_FAMILIEN = {{
    {U"timesnewroman", "Times New Roman"}, {U"liberationserif", "Times New Roman"}, {U"liberationsans", "Arial"},
    {U"times", "Times New Roman"},         {U"arialmt", "Arial"},                   {U"arial", "Arial"},
    {U"calibri", "Calibri"},               {U"cambria", "Cambria"},                 {U"verdana", "Verdana"},
    {U"georgia", "Georgia"},               {U"garamond", "Garamond"},               {U"helvetica", "Helvetica"},
    {U"couriernew", "Courier New"},        {U"courier", "Courier New"},             {U"tahoma", "Tahoma"},
    {U"segoeui", "Segoe UI"},              {U"palatino", "Palatino Linotype"},      {U"bookantiqua", "Book Antiqua"},
}};

constexpr std::array<std::u32string_view, 10> SCHNITTWOERTER = {U"bold",  U"italic", U"oblique", U"regular", U"black",
                                                                 U"heavy", U"semibold", U"light", U"medium", U"roman"};

template <std::size_t N>
bool hat_hinweis(std::u32string_view name, const std::array<std::u32string_view, N>& hinweise) {
    return std::any_of(hinweise.begin(), hinweise.end(), [&](std::u32string_view h) { return text::contains(name, h); });
}

const text::Regex& einfacher_name() {
    static const text::Regex re("[A-Za-z][A-Za-z ]{1,40}");
    return re;
}

// "ABCDEF+TimesNewRomanPS-BoldMT" loses its prefix and everything from the hyphen, leaving
// "TimesNewRomanPS"; its key "timesnewromanps" begins with a known prefix and gives "Times New
// Roman".
std::string familienregel(std::string_view fontname) {
    std::u32string name = text::from_utf8(fontname);
    if (const auto plus = name.find(U'+'); plus != std::u32string::npos) name.erase(0, plus + 1);
    std::replace(name.begin(), name.end(), U'_', U' ');
    name = text::strip(name);
    if (const auto strich = name.find(U'-'); strich != std::u32string::npos) name.erase(strich);
    if (const auto komma = name.find(U','); komma != std::u32string::npos) name.erase(komma);
    // One style word at the very end; of two that end there ("Semibold", "bold") the longer.
    auto endet_auf = [&](std::u32string_view w) {
        // Without this guard the unsigned subtraction below would wrap for a name shorter than the
        // style word.
        if (name.size() < w.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            char32_t c = name[name.size() - w.size() + i];
            // Only the compared character is folded; the name keeps its own case because it may be
            // returned as it stands.
            if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
            if (c != w[i]) return false;
        }
        return true;
    };
    std::size_t weg = 0;
    for (std::u32string_view w : SCHNITTWOERTER)
        if (w.size() > weg && endet_auf(w)) weg = w.size();
    // "TimesNewRoman" loses "Roman" here, yet its key "timesnew" still matches the prefix "times".
    // A name that is only "Bold" becomes empty and ends as "".
    name.erase(name.size() - weg);
    name = text::strip(name);
    std::u32string schluessel;
    for (char32_t c : text::lower(name))
        if (text::is_alpha(c)) schluessel.push_back(c);
    for (const BekannteFamilie& f : BEKANNTE_FAMILIEN)
        if (text::starts_with(schluessel, f.praefix)) return std::string(f.familie);
    if (einfacher_name().fullmatch(name)) return text::to_utf8(name);
    return {};
}

}  // namespace

std::optional<bool> _serifenschrift(std::string_view fontname) {
    std::u32string name = text::lower(text::from_utf8(fontname));
    // The subset prefix must go before the tests, or "abcdef+cmr10" would not begin with "cmr".
    if (const auto plus = name.find(U'+'); plus != std::u32string::npos) name.erase(0, plus + 1);
    const auto beginnt = [&](std::u32string_view p) { return text::starts_with(name, p); };
    // The sans lists must be asked first: "Microsoft Sans Serif" also contains "serif" and would
    // otherwise count as a serif face.
    if (hat_hinweis(name, SANS_HINWEISE) || hat_hinweis(name, SANS_TEX)) return false;
    if (hat_hinweis(name, SERIF_HINWEISE) || hat_hinweis(name, SERIF_TEX) ||
        std::any_of(SERIF_TEX_ANFANG.begin(), SERIF_TEX_ANFANG.end(), beginnt))
        return true;
    return std::nullopt;
}

std::string fetter_schnitt(std::string_view familie) {
    if (familie == "Times-Roman") return "Times-Bold";
    if (familie == "Helvetica") return "Helvetica-Bold";
    return std::string(familie) + "-Bold";
}

Schnitt schnitt_aus_name(std::string_view schnittname) {
    // Needs its own case, since the general suffix rule would turn "Times-Bold" into the family
    // "Times" instead of "Times-Roman".
    if (schnittname == "Times-Bold") return {"Times-Roman", true};
    if (schnittname == "Helvetica-Bold") return {"Helvetica", true};
    constexpr std::string_view FETT = "-Bold";
    // The strict comparison keeps a bare "-Bold" as a family name rather than giving an empty one;
    // "SVSerif-Bold" gives "SVSerif" with the flag set.
    if (schnittname.size() > FETT.size() && schnittname.substr(schnittname.size() - FETT.size()) == FETT)
        return {std::string(schnittname.substr(0, schnittname.size() - FETT.size())), true};
    return {std::string(schnittname), false};
}

std::pair<std::string, int> _dominant_font_and_size(const std::vector<Absatz>& absaetze) {
    double sans = 0, serif = 0;
    std::map<double, double> gewicht_je_groesse;
    // Keeps the sizes in order of first appearance, which the map sorted by size would lose; it
    // decides ties below.
    std::vector<double> reihe;
    for (const Absatz& a : absaetze) {
        if (a.kind != Art::body) continue;
        // An empty paragraph still weighs 1, so its font and size are not ignored.
        const double gewicht = std::max<double>(1, static_cast<double>(a.text.size()));
        // A font whose class the name does not tell adds to neither side, though its size still
        // counts.
        if (const std::optional<bool> mit_serifen = _serifenschrift(a.fontfam))
            (*mit_serifen ? serif : sans) += gewicht;
        if (a.size > 0) {
            // Rounding pools near sizes: 10.6 and 11.2 both add to 11, while 10.5 goes to 10.
            const double g = std::nearbyint(a.size);
            if (!gewicht_je_groesse.count(g)) reihe.push_back(g);
            gewicht_je_groesse[g] += gewicht;
        }
    }
    double groesse = 11, beste = -1;
    // With weight 300 at 10 and 500 at 12 the result is 12; at equal weights the size met first
    // stays, because only a greater weight replaces it.
    for (double g : reihe)
        if (gewicht_je_groesse[g] > beste) {
            beste = gewicht_je_groesse[g];
            groesse = g;
        }
    // Equal weights, including none at all, give "serif"; a dominant size of 16 is cut to 13 and
    // one of 7 raised to 9.
    return {sans > serif ? "sans" : "serif", std::clamp(static_cast<int>(groesse), 9, 13)};
}

bool _is_bold_name(std::string_view fontname) { return reading::_bold_aus_name(fontname); }
bool _is_italic_name(std::string_view fontname) { return reading::_italic_aus_name(fontname); }
bool _is_bold_font(std::string_view fontname) { return reading::_is_bold_font(fontname); }
bool _is_italic_font(std::string_view fontname) { return reading::_is_italic_font(fontname); }

std::string _font_family(std::string_view fontname) {
    std::optional<std::string> eingebettet;
    try {
        eingebettet = reading::familie(fontname);
    } catch (const std::exception&) {
        // A failed query is treated like a font without an embedded family, so the internal name
        // decides.
        eingebettet.reset();
    }
    if (eingebettet && !eingebettet->empty()) {
        std::string regel = _font_family_aus_name(*eingebettet);
        return regel.empty() ? *eingebettet : regel;
    }
    return _font_family_aus_name(fontname);
}

std::string _font_family_aus_name(std::string_view fontname) {
    // The table is keyed by the text of the name and holds only what the name rule gives, so no
    // embedded font's answer can leak into another document. Entries are not removed.
    static std::mutex sperre;
    static std::unordered_map<std::string, std::string> gedaechtnis;
    const std::string name(fontname);
    {
        std::lock_guard<std::mutex> halten(sperre);
        if (const auto t = gedaechtnis.find(name); t != gedaechtnis.end()) return t->second;
    }
    // The rule runs outside the lock, so two threads may work out the same name at once; both get
    // the same answer, and emplace keeps the entry already there.
    std::string aus = familienregel(fontname);
    std::lock_guard<std::mutex> halten(sperre);
    gedaechtnis.emplace(name, aus);
    return aus;
}

}  // namespace quarvel::faithful
