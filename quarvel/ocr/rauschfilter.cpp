#include "quarvel/ocr/rauschfilter.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

#include "quarvel/base/text.hpp"

namespace quarvel::ocr {

namespace {

bool ist_fuellzeichen(char32_t c) {
    switch (c) {
        case U'-': case U'\u2010': case U'\u2011': case U'\u2012': case U'\u2013': case U'\u2014':
        case U'.': case U'_': case U'=': case U'*': case U'~':
            return true;
        default:
            return false;
    }
}

constexpr std::u32string_view VOKALE = U"aeiouäöüáàâéèêíìîóòôúùûAEIOUÄÖÜ";
constexpr std::u32string_view FUELLBUCHSTABEN = U"nmeuwirv";

const std::set<std::u32string>& kurzmarken() {
    static const std::set<std::u32string> m = [] {
        std::set<std::u32string> s = {U"B.", U"S.", U"s.", U"u.", U"v.", U"z.", U"Nr", U"am", U"an", U"da",
                                      U"dh", U"du", U"er", U"es", U"ff", U"im", U"in", U"je", U"ob", U"so",
                                      U"ua", U"wo", U"zu"};
        for (char32_t c = U'a'; c <= U'j'; ++c) {
            s.insert(std::u32string{c, U')'});
            s.insert(std::u32string{c, U'.'});
        }
        return s;
    }();
    return m;
}

// Real words made of fill letters, which a fill-line reading never is. Besides the words of the
// original list, common words that the letter rules would otherwise take for fill lines whatever
// their confidence: German "er", "Nr", "neue", "neuen", "neuer", "neuem", "neun", "nein"; English
// "we", "me", "re", "Mr", "i.e.", "were", "ever", "even", "nine", "mere", "veer".
const std::set<std::u32string>& echte_woerter() {
    static const std::set<std::u32string> m = {
        U"in",    U"im",    U"um",    U"nun",   U"wir",   U"wie",    U"wenn",   U"nie",   U"nur",   U"vier",
        U"wein",  U"ein",   U"eine",  U"einem", U"einen", U"einer",  U"wem",    U"wen",   U"mir",   U"wurde",
        U"immer", U"meine", U"reine", U"innere", U"nenne", U"nennen", U"er",    U"nr",    U"neue",  U"neuen",
        U"neuer", U"neuem", U"neun",  U"nein",  U"we",    U"me",     U"re",     U"mr",    U"ie",    U"were",
        U"ever",  U"even",  U"nine",  U"mere",  U"veer"};
    return m;
}

double sicherheit(const OcrWord& w) { return w.conf.value_or(-1.0); }

bool hat_ziffer(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_digit(c); });
}

bool behaltenes_symbol(std::u32string_view t) {
    return std::find(std::begin(BEHALTENE_SYMBOLE), std::end(BEHALTENE_SYMBOLE), t) != std::end(BEHALTENE_SYMBOLE);
}

// Words grouped into lines in the order (ymid, x0): indices into words.
std::vector<std::vector<std::size_t>> zeilen(const Woerter& words, double toleranz) {
    std::vector<std::size_t> ordnung(words.size());
    std::iota(ordnung.begin(), ordnung.end(), 0);
    std::stable_sort(ordnung.begin(), ordnung.end(), [&](std::size_t a, std::size_t b) {
        if (words[a].ymid != words[b].ymid) return words[a].ymid < words[b].ymid;
        return words[a].x0 < words[b].x0;
    });
    std::vector<std::vector<std::size_t>> liste;
    for (std::size_t i : ordnung) {
        if (!liste.empty() && std::abs(words[i].ymid - words[liste.back().front()].ymid) <= toleranz)
            liste.back().push_back(i);
        else
            liste.push_back({i});
    }
    return liste;
}

bool ist_gliederungsmarke(std::u32string_view t) {
    auto ascii_alnum = [](char32_t c) {
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    };
    if (t == U"-" || t == U"\u2013" || t == U"\u2022" || t == U"*") return true;
    // (optional "(" or "[") 1-3 ASCII letters or digits, one closing ".", ")" or "]"
    {
        std::size_t i = 0;
        if (i < t.size() && (t[i] == U'(' || t[i] == U'[')) ++i;
        std::size_t n = 0;
        while (i < t.size() && ascii_alnum(t[i]) && n < 4) ++i, ++n;
        if (n >= 1 && n <= 3 && i + 1 == t.size() && (t[i] == U'.' || t[i] == U')' || t[i] == U']')) return true;
    }
    // 1-5 of i, v, x (either case) and "."
    if (t.size() >= 2 && t.size() <= 6 && t.back() == U'.') {
        const std::u32string_view kern = t.substr(0, t.size() - 1);
        if (std::all_of(kern.begin(), kern.end(), [](char32_t c) { return std::u32string_view(U"ivxIVX").find(c) != std::u32string_view::npos; }))
            return true;
    }
    return false;
}

}  // namespace

double _obermedian(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

double _zeilentoleranz(const Woerter& words) {
    if (words.empty()) return 2.0;
    std::vector<double> hoehen;
    for (const OcrWord& w : words) hoehen.push_back(std::max(1.0, w.bottom - w.top));
    return std::max(2.0, 0.6 * _obermedian(hoehen));
}

std::u32string _ohne_fuellstrich(std::u32string_view t) {
    std::u32string aus;
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t j = i;
        while (j < t.size() && ist_fuellzeichen(t[j])) ++j;
        if (j - i >= 3 && t.substr(i, j - i) != U"...") {
            i = j;
        } else if (j > i) {
            aus.append(t.substr(i, j - i));
            i = j;
        } else {
            aus.push_back(t[i++]);
        }
    }
    return text::strip(aus);
}

bool _sieht_aus_wie_wort(std::u32string_view t) {
    const std::u32string kern = text::strip(t, U" .,;:()[]{}\"'\u201E\u201C\u201D-");
    if (kern.size() < WORT_MINDESTLAENGE) return false;
    const auto buchstaben = static_cast<std::size_t>(std::count_if(kern.begin(), kern.end(), [](char32_t c) { return text::is_alpha(c); }));
    if (buchstaben * 5 < kern.size() * 4) return false;
    if (std::none_of(kern.begin(), kern.end(), [](char32_t c) { return VOKALE.find(c) != std::u32string_view::npos; }))
        return false;
    for (std::size_t i = 2; i < kern.size(); ++i)
        if (kern[i] == kern[i - 1] && kern[i] == kern[i - 2]) return false;
    return true;
}

bool _ist_schlichtes_wort(std::u32string_view t) {
    const std::u32string kern = text::strip(t, U" .,;:!?()[]{}\"'\u201E\u201C\u201D\u2018\u2019-");
    std::size_t buchstaben = 0, ziffern = 0;
    for (char32_t c : kern) {
        if (text::is_alpha(c))
            ++buchstaben;
        else if (text::is_digit(c))
            ++ziffern;
        else if (std::u32string_view(U"./-:'&@_\u2019").find(c) == std::u32string_view::npos)
            return false;
    }
    if (buchstaben == 0 && ziffern > 0) return true;  // a figure ("1" of "Page 1 of 5")
    if (buchstaben < 2) return false;
    if (std::any_of(kern.begin(), kern.end(), [](char32_t c) { return VOKALE.find(c) != std::u32string_view::npos || c == U'y' || c == U'Y'; }))
        return true;
    // Without a vowel ("http:", "http://www.", "BGB"): three letters or more that are no fill-line
    // reading ("nnn", "mmnm").
    return buchstaben >= 3 && !_ist_fuelllinienlesung(kern);
}

std::optional<std::pair<std::u32string, bool>> _zeilenregel(std::u32string_view t, double conf) {
    const std::u32string ohne = _ohne_fuellstrich(t);
    if (conf < ZEILE_SICHERHEIT) {
        // Tesseract gives some words of a plain text line a low confidence ("of", "that", a
        // word in quotes, a web address) and prints them all the same: such a word stays,
        // flagged uncertain, so that the line check keeps it beside the sure words of its line.
        if (!_sieht_aus_wie_wort(ohne) && !_ist_schlichtes_wort(ohne)) return std::nullopt;
        return std::make_pair(ohne, true);
    }
    const bool traegt = std::any_of(ohne.begin(), ohne.end(), [](char32_t c) { return text::is_alnum(c); });
    if (!ohne.empty() && traegt) return std::make_pair(ohne, false);
    return std::make_pair(std::u32string(t), false);
}

Woerter _unsichere_pruefen(Woerter words) {
    if (std::none_of(words.begin(), words.end(), [](const OcrWord& w) { return w.unsicher; })) return words;
    const double toleranz = _zeilentoleranz(words);
    std::vector<bool> behalten(words.size(), true);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const OcrWord& w = words[i];
        if (!w.unsicher) continue;
        const std::u32string kern = text::strip(text::strip(w.text), U" .,;:()[]{}");
        behalten[i] = kern.size() >= WORT_MINDESTLAENGE;
        for (std::size_t j = 0; !behalten[i] && j < words.size(); ++j) {
            const OcrWord& v = words[j];
            if (j == i || v.unsicher || sicherheit(v) < 70.0 || text::strip(v.text).size() < 3) continue;
            const bool hoch_genug = w.bottom - w.top >= _UNSICHER_HOEHE * (v.bottom - v.top);
            if (std::abs(v.ymid - w.ymid) <= toleranz && hoch_genug) behalten[i] = true;
        }
    }
    // A word between two kept words of its row, each within a word gap (at most the height of
    // the higher word) of it, is a piece of the same token: a web address read as
    // "http://www." "apache." "org/licenses/" keeps its middle, or the line falls into two.
    const auto nachbar = [&](std::size_t i, bool links) {
        const OcrWord& w = words[i];
        for (std::size_t j = 0; j < words.size(); ++j) {
            const OcrWord& v = words[j];
            if (j == i || !behalten[j] || std::abs(v.ymid - w.ymid) > toleranz) continue;
            const double luecke = links ? w.x0 - v.x1 : v.x0 - w.x1;
            if (luecke >= -1.0 && luecke <= std::max(w.bottom - w.top, v.bottom - v.top)) return true;
        }
        return false;
    };
    std::vector<bool> zwischen(words.size(), false);
    for (std::size_t i = 0; i < words.size(); ++i)
        zwischen[i] = !behalten[i] && nachbar(i, true) && nachbar(i, false);
    Woerter aus;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (behalten[i] || zwischen[i]) {
            aus.push_back(words[i]);
            aus.back().unsicher = false;
        }
    return aus;
}

bool _ist_rauschzeichen(const OcrWord& word) {
    const std::u32string t = text::strip(word.text);
    if (t.empty() || t.size() > 2 || hat_ziffer(t)) return false;
    if (kurzmarken().count(t) || kurzmarken().count(text::lower(t))) return false;
    return sicherheit(word) < RAUSCH_SICHERHEIT;
}

bool _ist_symbolrauschen(std::u32string_view t) {
    return std::none_of(t.begin(), t.end(), [](char32_t c) { return text::is_alnum(c); });
}

bool _ist_fuelllinienlesung(std::u32string_view t) {
    std::u32string kern;
    for (char32_t c : text::lower(t))
        if (text::is_alpha(c)) kern.push_back(c);
    if (kern.empty() || echte_woerter().count(kern)) return false;
    const std::set<char32_t> verschieden(kern.begin(), kern.end());
    const auto n = std::count(kern.begin(), kern.end(), U'n'), m = std::count(kern.begin(), kern.end(), U'm');
    if (kern.size() >= 3 && verschieden.size() <= 2 && (n >= 2 || m >= 2)) return true;
    for (char32_t c : verschieden)
        if (FUELLBUCHSTABEN.find(c) == std::u32string_view::npos) return false;
    if (verschieden.size() > 3) return false;
    if (kern.size() >= 4) return true;
    if (kern.size() == 2) return kern != U"in" && kern != U"im" && kern != U"um" && kern != U"nu";
    return false;
}

std::u32string _ohne_fuelllinienrest(std::u32string_view t) {
    const std::u32string getrimmt = text::strip(t);
    const std::u32string klein = text::lower(getrimmt);
    // three or more fill letters, one letter a-z and ")"
    if (klein.size() >= 5 && klein.back() == U')' && klein[klein.size() - 2] >= U'a' && klein[klein.size() - 2] <= U'z') {
        const std::u32string_view teil = std::u32string_view(klein).substr(0, klein.size() - 2);
        const bool fuell = std::all_of(teil.begin(), teil.end(), [](char32_t c) { return FUELLBUCHSTABEN.find(c) != std::u32string_view::npos; });
        if (fuell && _ist_fuelllinienlesung(teil)) return getrimmt.substr(getrimmt.size() - 2);
    }
    if (_ist_fuelllinienlesung(t)) return U"";
    if (getrimmt.size() >= 4 && getrimmt[0] >= U'a' && getrimmt[0] <= U'z') {
        std::size_t i = 1;
        while (i < getrimmt.size() && getrimmt[i] == getrimmt[0]) ++i;
        if (i >= 3 && i < getrimmt.size()) {
            const char32_t c = getrimmt[i];
            if ((c >= U'A' && c <= U'Z') || c == U'Ä' || c == U'Ö' || c == U'Ü') return getrimmt.substr(i);
        }
    }
    return std::u32string(t);
}

Woerter _entferne_linienrauschen(Woerter words) {
    if (words.size() < 4) return words;
    const double toleranz = _zeilentoleranz(words);
    std::vector<bool> weg(words.size(), false);
    for (const std::vector<std::size_t>& zeile : zeilen(words, toleranz)) {
        std::vector<bool> rausch;
        for (std::size_t i : zeile) rausch.push_back(_ist_rauschzeichen(words[i]));
        if (zeile.size() >= 2 && std::all_of(rausch.begin(), rausch.end(), [](bool b) { return b; })) {
            for (std::size_t i : zeile) weg[i] = true;
            continue;
        }
        for (std::size_t a = 0; a < zeile.size();) {
            std::size_t b = a;
            while (b < zeile.size() && rausch[b]) ++b;
            if (b - a >= 4)
                for (std::size_t k = a; k < b; ++k) weg[zeile[k]] = true;
            a = b > a ? b : a + 1;
        }
    }
    Woerter aus;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (weg[i]) continue;
        OcrWord& w = words[i];
        const std::u32string t = text::strip(w.text);
        if (_ist_symbolrauschen(w.text) && t.size() <= 4 && !behaltenes_symbol(t)) continue;
        const std::u32string rest = _ohne_fuelllinienrest(w.text);
        // A fill line is read with little confidence; a word Tesseract is sure of, such as
        // "(ii)", "NON-" or "mm", is kept even where its letters are those a fill line is
        // misread as.
        if (text::strip(rest).empty() && sicherheit(w) < SICHER_GELESEN) continue;
        if (text::strip(rest).empty()) {
            aus.push_back(std::move(w));
            continue;
        }
        if (rest != w.text) w.text = rest;
        aus.push_back(std::move(w));
    }
    return aus;
}

void _entferne_randlesungen(Woerter& words) {
    if (words.size() < 12) return;
    const auto sicher = [](const OcrWord& w) { return sicherheit(w) >= 80.0 && text::strip(w.text).size() >= 3; };
    if (std::count_if(words.begin(), words.end(), sicher) < 10) return;
    // The text block's edges are those of its rows, each row from its first to its last sure word:
    // on ragged lines of many words the ends of a line lie far right of most words.
    const double toleranz = _zeilentoleranz(words);
    std::vector<double> links, rechts;
    for (const std::vector<std::size_t>& zeile : zeilen(words, toleranz)) {
        std::optional<double> von, bis;
        for (std::size_t i : zeile)
            if (sicher(words[i])) {
                von = std::min(von.value_or(words[i].x0), words[i].x0);
                bis = std::max(bis.value_or(words[i].x1), words[i].x1);
            }
        if (!von) continue;
        links.push_back(*von);
        rechts.push_back(*bis);
    }
    std::sort(links.begin(), links.end());
    std::sort(rechts.begin(), rechts.end());
    const std::size_t n = links.size();
    const double block_links = links[n / 10];
    const double block_rechts = rechts[n - 1 - n / 10];
    std::vector<double> hoehen;
    for (const OcrWord& w : words) hoehen.push_back(std::max(1.0, w.bottom - w.top));
    const double wortluecke = _obermedian(hoehen);
    // A word a word gap (no more than a line's height) beside another word of its row goes on
    // that line: the short last word of a line reaching past the others ("is", "a") is text.
    const auto setzt_zeile_fort = [&](const OcrWord& w) {
        return std::any_of(words.begin(), words.end(), [&](const OcrWord& v) {
            if (&v == &w || v.randlesung || std::abs(v.ymid - w.ymid) > toleranz) return false;
            const double luecke = std::max(v.x0 - w.x1, w.x0 - v.x1);
            return luecke <= wortluecke;
        });
    };
    for (OcrWord& w : words) {
        const std::u32string t = text::strip(w.text);
        const double c = sicherheit(w);
        if (t.empty() || t.size() > 4 || c < 0 || c >= _RAND_SICHERHEIT || hat_ziffer(t) || ist_gliederungsmarke(t)) continue;
        if ((w.x1 < block_links - _RAND_ABSTAND || w.x0 > block_rechts + _RAND_ABSTAND) && !setzt_zeile_fort(w)) w.randlesung = true;
    }
}

Woerter ohne_randlesungen(const Woerter& words) {
    Woerter aus;
    for (const OcrWord& w : words)
        if (!w.randlesung) aus.push_back(w);
    return aus;
}

}  // namespace quarvel::ocr
