/*
 * Restores section signs that recognition misread as another character or lost. For a single page,
 * seite_reparieren first rewrites confusable characters from their height and neighbouring words,
 * then measures the ink left of numbers that begin a line and marks the likely gaps. The two
 * functions that take all pages work across the document: one turns those marks into inserted
 * signs, the other rewrites lines holding nothing but an outline mark. Both act only when the
 * document shows at least two clear section signs of its own. The marks travel in the words
 * themselves, so the page step has to run before signs can be inserted.
 */
#include "quarvel/ocr/paragraphzeichen.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/ocr/rauschfilter.hpp"
#include "quarvel/ocr/seitenbild.hpp"

namespace quarvel::ocr {

namespace {

// Stable keys of the diagnostic log (the numbers are part of the keys, not line numbers).
constexpr std::string_view ORT_PARAGRAPHZEICHEN = "ocr.korrigiere_paragraphzeichen:1473";
constexpr std::string_view ORT_SEITENWOERTER = "ocr.ocr_pdf_page_words:1184";

// Characters taken as a possible section sign when they stand alone or begin a one-word heading
// line.
constexpr std::u32string_view VERWECHSLUNGEN = U"$&3568S";
// The narrower set for a sign fused with its number. 3, 5 and 6 are left out, so an ordinary "35"
// or "612" in running text is not split.
constexpr std::u32string_view VERSCHMELZBAR = U"$&8S";
constexpr std::u32string_view PRAEFIXE = U"([{«„“\"'";

// Words that make a section sign likely right after them. Entries are lower case without outer
// punctuation, because kontextwort brings the page's words into that form before the lookup.
const std::set<std::u32string>& vorwoerter() {
    static const std::set<std::u32string> s = {U"des",   U"der",  U"dem",  U"den",  U"nach", U"gemäß", U"gemaess", U"gem",
                                               U"isd",   U"isv",  U"ivm",  U"laut", U"entsprechend", U"siehe", U"vgl",
                                               U"sowie", U"iso",  U"abs",  U"gegen", U"ggf", U"zit",   U"arg",  U"analog"};
    return s;
}

// Words expected after a section number; the comparison also strips round brackets, so "(Abs."
// matches "abs".
const std::set<std::u32string>& nachwoerter() {
    static const std::set<std::u32string> s = {U"abs", U"absatz", U"z",   U"ziffer", U"lit",    U"satz",     U"ff",
                                               U"f",   U"leg",    U"cit", U"sublit", U"zi",     U"abschnitt"};
    return s;
}

bool ziffer(char32_t c) { return c >= U'0' && c <= U'9'; }

bool nur_ziffern(std::u32string_view t) { return !t.empty() && std::all_of(t.begin(), t.end(), ziffer); }

double hoehe(const OcrWord& w) { return std::max(0.0, w.bottom - w.top); }

std::u32string kontextwort(const OcrWord& w, std::u32string_view zeichen) {
    return text::strip(text::lower(text::strip(w.text)), zeichen);
}

// "§" or "§§" / "8", "$", "&" or "S" (gewuenscht), blanks, 1-3 digits, an optional letter a-z,
// an optional final ".": the sign, the number with its letter and whether a "." ended it.
std::optional<std::tuple<std::u32string, std::u32string, bool>> marke(std::u32string_view t, bool richtig) {
    std::size_t i = 0;
    std::u32string zeichen;
    if (richtig) {
        if (t.substr(0, 2) == U"§§") zeichen = U"§§";
        else if (t.substr(0, 1) == U"§") zeichen = U"§";
        else return std::nullopt;
    } else {
        if (t.empty() || std::u32string_view(U"8$&S").find(t[0]) == std::u32string_view::npos) return std::nullopt;
        zeichen = std::u32string(1, t[0]);
    }
    i = zeichen.size();
    while (i < t.size() && text::is_space(t[i])) ++i;
    // Up to four digits are read although three are allowed, so that a fourth one is noticed and
    // the text rejected: "81234" gives no mark, "8123" gives sign "8" and number "123".
    const std::size_t anfang = i;
    while (i < t.size() && ziffer(t[i]) && i - anfang < 4) ++i;
    const std::size_t n = i - anfang;
    if (n < 1 || n > 3) return std::nullopt;
    if (i < t.size() && t[i] >= U'a' && t[i] <= U'z') ++i;
    std::u32string nummer(t.substr(anfang, i - anfang));
    bool punkt = false;
    if (i < t.size() && t[i] == U'.') {
        punkt = true;
        ++i;
    }
    // The whole text has to be used up. "8 12a." gives "8", "12a" and a final point, while "§ 5
    // Abs" gives nothing.
    if (i != t.size()) return std::nullopt;
    return std::make_tuple(zeichen, nummer, punkt);
}

}  // namespace

// Groups words into bands of 4 points by their centre: ymid 99 and 101 both give 25, 103 gives 26.
long _zeilenschluessel(const OcrWord& w) { return static_cast<long>(std::nearbyint(w.ymid / 4.0)); }

// Splits off leading brackets and quotes so that they survive a rewrite: "(85" becomes "(" and
// "85". The second part is empty when the text holds nothing else.
std::pair<std::u32string, std::u32string> _paragraph_zerlegen(std::u32string_view t) {
    const std::u32string s = text::strip(t);
    std::size_t i = 0;
    while (i < s.size() && PRAEFIXE.find(s[i]) != std::u32string_view::npos) ++i;
    return {s.substr(0, i), s.substr(i)};
}

// Takes 2 to 10 letters with at least two capitals as the abbreviation of a statute: "StGB," and
// "(ABGB)" pass, "Abs." with its single capital does not.
bool _ist_gesetzeskuerzel(std::u32string_view t) {
    const std::u32string s = text::strip(text::strip(t), U".,;:()");
    if (s.size() < 2 || s.size() > 10) return false;
    if (!std::all_of(s.begin(), s.end(), [](char32_t c) { return text::is_alpha(c); })) return false;
    return std::count_if(s.begin(), s.end(), [](char32_t c) { return text::is_upper(c); }) >= 2;
}

Woerter korrigiere_paragraphzeichen(Woerter words, std::string_view language) {
    if (words.empty()) return words;
    std::string sprache;
    for (char c : language) sprache.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    while (!sprache.empty() && std::isspace(static_cast<unsigned char>(sprache.front()))) sprache.erase(sprache.begin());
    // The first two letters decide, so "deu+eng" is handled as German. An empty language is let
    // through as well; other values return the words unchanged.
    const std::string zwei = sprache.substr(0, 2);
    if (!zwei.empty() && zwei != "de" && zwei != "at" && zwei != "ch") return words;

    auto mitte = [&](std::size_t i) { return (words[i].top + words[i].bottom) / 2.0; };
    std::vector<std::size_t> ordnung(words.size());
    std::iota(ordnung.begin(), ordnung.end(), 0);
    // A NaN would break the strict ordering that the sorts below require, so a page with a
    // non-finite coordinate is returned as it came.
    for (const OcrWord& w : words)
        if (!std::isfinite(w.top) || !std::isfinite(w.bottom) || !std::isfinite(w.x0)) return words;
    std::stable_sort(ordnung.begin(), ordnung.end(), [&](std::size_t a, std::size_t b) {
        if (mitte(a) != mitte(b)) return mitte(a) < mitte(b);
        return words[a].x0 < words[b].x0;
    });
    std::vector<double> hoehen;
    for (const OcrWord& w : words)
        if (hoehe(w) > 0) hoehen.push_back(hoehe(w));
    if (hoehen.empty()) return words;
    // Words belong to one line when their centres differ by at most about half a typical word
    // height: 5.5 points at a height of 10.
    const double toleranz = std::max(1.0, 0.55 * _obermedian(hoehen));

    std::vector<std::vector<std::size_t>> zeilen;
    for (std::size_t i : ordnung) {
        // The comparison is with the first word of the line, not the latest, so that a line cannot
        // drift downwards word by word. With a tolerance of 5.5, centres 100 and 104 share a line
        // and 107 begins a new one.
        if (!zeilen.empty() && std::abs(mitte(i) - mitte(zeilen.back().front())) <= toleranz)
            zeilen.back().push_back(i);
        else
            zeilen.push_back({i});
    }
    std::vector<std::size_t> lesefolge;
    for (auto& z : zeilen) {
        std::stable_sort(z.begin(), z.end(), [&](std::size_t a, std::size_t b) { return words[a].x0 < words[b].x0; });
        lesefolge.insert(lesefolge.end(), z.begin(), z.end());
    }
    // The inverse of lesefolge: for each word index its place in reading order.
    std::vector<std::size_t> stelle(words.size());
    for (std::size_t k = 0; k < lesefolge.size(); ++k) stelle[lesefolge[k]] = k;
    // Neighbours are counted across line ends, so a sign at the end of one line finds its number
    // at the start of the next. Beyond the first or last word the answer is null. The pointers
    // stay valid because words is not resized while they are in use.
    auto nachbar = [&](std::size_t i, long versatz) -> const OcrWord* {
        const long k = static_cast<long>(stelle[i]) + versatz;
        if (k < 0 || k >= static_cast<long>(lesefolge.size())) return nullptr;
        return &words[lesefolge[static_cast<std::size_t>(k)]];
    };

    // One-word lines: a heading read as "85." becomes "§ 5.".
    for (const auto& z : zeilen) {
        if (z.size() != 1) continue;
        OcrWord& w = words[z.front()];
        const std::u32string t = text::strip(w.text);
        // No height or context is asked for here. "812." becomes "§ 12."; "12." stays because 1 is
        // not confusable, and "8." stays because no digit would be left.
        if ((t.size() == 3 || t.size() == 4) && t.back() == U'.' && t[0] != U'§' &&
            VERWECHSLUNGEN.find(t[0]) != std::u32string_view::npos && nur_ziffern(std::u32string_view(t).substr(1, t.size() - 2)))
            w.text = U"§ " + t.substr(1);
    }

    for (const auto& z : zeilen) {
        // Words of at least three characters give the reference height of the line, so the suspect
        // single characters do not set their own measure. A line without such a word is skipped.
        std::vector<double> bezug;
        for (std::size_t i : z)
            if (text::strip(words[i].text).size() >= 3 && hoehe(words[i]) > 0) bezug.push_back(hoehe(words[i]));
        if (bezug.empty()) continue;
        const double median = _obermedian(bezug);
        if (median == 0) continue;
        for (std::size_t pos = 0; pos < z.size(); ++pos) {
            OcrWord& w = words[z[pos]];
            const auto [praefix, kern] = _paragraph_zerlegen(w.text);
            const bool einzeln = kern.size() == 1 && kern[0] != U'§' && VERWECHSLUNGEN.find(kern[0]) != std::u32string_view::npos;
            // A fused token is a confusable character and one to three digits, such as "85" or
            // "S12". "85." does not qualify here because of its point.
            const bool verschmolzen = kern.size() >= 2 && kern.size() <= 4 &&
                                      VERSCHMELZBAR.find(kern[0]) != std::u32string_view::npos &&
                                      nur_ziffern(std::u32string_view(kern).substr(1));
            if (!einzeln && !verschmolzen) continue;
            const OcrWord* vor = nachbar(z[pos], -1);
            const OcrWord* nach = nachbar(z[pos], 1);
            const bool zahl_folgt = nach && !text::strip(nach->text).empty() && ziffer(text::strip(nach->text)[0]);
            // A lone character has to be followed by a number, or an ordinary "S" or "&" would be
            // rewritten.
            if (einzeln && !zahl_folgt) continue;
            if (vor) {
                const std::u32string v = text::strip(vor->text);
                // A number right after another number is more likely a row of figures than a
                // section sign.
                if (praefix.empty() && !v.empty() && ziffer(v.back())) continue;
                // The sign is already there. Since earlier words are corrected first, in "$ 85
                // ABGB" the "$" becomes "§" and thereby protects the "85" from being split.
                if (!v.empty() && v.back() == U'§') continue;
            }
            // A section sign stands taller than the text around it: at a reference height of 10
            // the word needs 10.8. An opening bracket or quote would distort the height, so a
            // prefix rules this evidence out.
            const bool form = hoehe(w) >= 1.08 * median && praefix.empty();
            const std::u32string davor = vor ? kontextwort(*vor, U".,;:") : U"";
            // The context is looked for behind the number. A fused token contains the number, so
            // the next two words count; after a lone sign the next word is the number, and the two
            // beyond it count.
            std::vector<const OcrWord*> danach = verschmolzen ? std::vector<const OcrWord*>{nach, nachbar(z[pos], 2)}
                                                              : std::vector<const OcrWord*>{nachbar(z[pos], 2), nachbar(z[pos], 3)};
            bool stark = vorwoerter().count(davor) > 0 || (pos == 0 && z.size() <= 6);
            for (const OcrWord* d : danach)
                if (d && (nachwoerter().count(kontextwort(*d, U".,;:()")) || _ist_gesetzeskuerzel(d->text))) stark = true;
            if (!form && !stark) continue;
            if (verschmolzen) {
                // Height alone is not enough for a fused token, because "85" is also a plain
                // number.
                if (!stark) continue;
                // "88" before a number stands for a double sign. Without one it is read as sign
                // and number, giving "§ 8", just as "(812" gives "(§ 12".
                if (kern == U"88" && zahl_folgt) w.text = praefix + U"§§";
                else w.text = praefix + U"§ " + kern.substr(1);
            } else {
                w.text = praefix + U"§";
            }
        }
        for (std::size_t pos = 0; pos + 1 < z.size(); ++pos) {
            OcrWord& a = words[z[pos]];
            OcrWord& b = words[z[pos + 1]];
            if (a.text == U"§" && b.text == U"§") {
                if (!std::isfinite(a.x1) || !std::isfinite(b.x0)) {
                    stille_ausnahme(ORT_PARAGRAPHZEICHEN);
                    continue;
                }
                // Two separate signs are joined when the gap is at most 0.6 of the reference
                // height, 6 points at a height of 10. The second word is emptied rather than
                // erased, because the index lists of the lines still refer to positions in words.
                if (b.x0 - a.x1 <= 0.6 * median) {
                    a.text = U"§§";
                    b.text.clear();
                }
            }
        }
    }
    Woerter aus;
    for (OcrWord& w : words)
        if (!w.text.empty()) aus.push_back(std::move(w));
    return aus;
}

// The share of pixels darker than schwelle in a pixel box, cut to the image: 200 dark pixels out
// of 1000 give 0.2. The answer -1 means that nothing of the box lies in the image, which is
// distinct from 0 for a box without ink.
double _spur_anteil(const cv::Mat& g, int schwelle, std::array<double, 4> box) {
    const int l = std::max(0, static_cast<int>(box[0])), o = std::max(0, static_cast<int>(box[1]));
    const int r = std::min(g.cols, static_cast<int>(box[2])), u = std::min(g.rows, static_cast<int>(box[3]));
    if (r <= l || u <= o) return -1.0;
    const cv::Mat teil = g(cv::Rect(l, o, r - l, u - o));
    return static_cast<double>(cv::countNonZero(teil < schwelle)) / static_cast<double>(teil.total());
}

// Looks for a word with a section sign that overlaps the number's height and ends near its left
// side. For a number at x0 100 with height 10 and a limit of 80, its right edge has to lie between
// 70 and 105.
bool _paragraph_links_vorhanden(const Woerter& words, const OcrWord& zahl, double linke_grenze) {
    const double h = std::max(1.0, hoehe(zahl));
    for (const OcrWord& w : words) {
        if (w.text.find(U'§') == std::u32string::npos) continue;
        const bool rechts_passt = w.x1 >= linke_grenze - h && w.x1 <= zahl.x0 + h / 2.0;
        const double ueberlappung = std::min(w.bottom, zahl.bottom) - std::max(w.top, zahl.top);
        if (rechts_passt && ueberlappung > 0) return true;
    }
    return false;
}

int messe_paragraphspur(Woerter& words, const Bildquelle& bild, double scale) {
    if (words.empty() || !bild || scale == 0) return 0;
    std::map<long, std::vector<std::size_t>> gruppen;
    for (std::size_t i = 0; i < words.size(); ++i) gruppen[_zeilenschluessel(words[i])].push_back(i);
    std::vector<std::size_t> zahlen;
    for (const auto& [k, g] : gruppen) {
        // Lines with more than eight words are passed over, and of the others only the leftmost
        // word is examined, if it consists of one to three digits.
        if (g.size() > 8) continue;
        const std::size_t links = *std::min_element(g.begin(), g.end(), [&](std::size_t a, std::size_t b) { return words[a].x0 < words[b].x0; });
        const std::u32string t = text::strip(words[links].text);
        if (t.size() >= 1 && t.size() <= 3 && nur_ziffern(t)) zahlen.push_back(links);
    }
    if (zahlen.empty()) return 0;
    // The page image is asked for only once there is a number to measure.
    std::optional<cv::Mat> seite = bild();
    if (!seite || seite->empty()) return 0;
    const cv::Mat g = grau(*seite);
    // The ink limit follows the brightness of the page: a mean grey of 240 gives 172, so a darker
    // scan gets a lower limit.
    const int schwelle = static_cast<int>(0.72 * cv::mean(g)[0]);
    int markiert = 0;
    for (std::size_t i : zahlen) {
        OcrWord& zahl = words[i];
        // The width the missing sign is expected to have, in points. Next to the number lies the
        // strip where its ink should be; further left lies a second strip that has to be nearly
        // empty.
        const double zeichenbreite = std::max(6.0, 0.9 * (zahl.x1 - zahl.x0));
        const double mess_rechts = zahl.x0 - 1.5;
        const double mess_links = mess_rechts - _PARAGRAPH_SPUR_NAH * zeichenbreite;
        const double frei_links = mess_links - _PARAGRAPH_SPUR_FERN * zeichenbreite;
        // Without room on the page for the second strip, it cannot be shown that the line begins
        // here.
        if (frei_links <= 0) continue;
        if (_paragraph_links_vorhanden(words, zahl, mess_links)) continue;
        // Words are in points and the image in pixels, so dividing by scale leads from one to the
        // other; one point is added above and below.
        const double oben = (zahl.top - 1.0) / scale, unten = (zahl.bottom + 1.0) / scale;
        const double mess = _spur_anteil(g, schwelle, {mess_links / scale, oben, mess_rechts / scale, unten});
        const double frei = _spur_anteil(g, schwelle, {frei_links / scale, oben, mess_links / scale, unten});
        if (mess < _PARAGRAPH_SPUR_MIN || mess > _PARAGRAPH_SPUR_MAX) continue;
        // Ink further left means that other content precedes the number. A negative share means
        // that the strip could not be measured, which does not count as empty.
        if (frei < 0 || frei > _PARAGRAPH_SPUR_FREI) continue;
        zahl.paragraph_spur = mess;
        // The box for a later sign is one expected width wide and ends 1.5 points before the
        // number: a number from 100 to 110 gives a width of 9 and a box from 89.5 to 98.5.
        zahl.paragraph_kasten = std::array<double, 4>{mess_rechts - zeichenbreite, zahl.top, mess_rechts, zahl.bottom};
        ++markiert;
    }
    return markiert;
}

// The text correction has to come first: a sign it restores is then found by
// _paragraph_links_vorhanden, and the number beside it is not marked for another one.
Woerter seite_reparieren(Woerter words, std::string_view language, const Bildquelle& bild, double scale) {
    words = korrigiere_paragraphzeichen(std::move(words), language);
    // The measurement marks words one by one, so a failure midway would leave some marks behind.
    // The copy returns the corrected words without them.
    Woerter sicherung = words;
    try {
        messe_paragraphspur(words, bild, scale);
    } catch (const std::exception&) {
        stille_ausnahme(ORT_SEITENWOERTER);
        return sicherung;
    }
    return words;
}

int ergaenze_paragraphzeichen(std::vector<Woerter>& pages) {
    if (pages.empty()) return 0;
    int belege = 0;
    std::vector<std::pair<std::size_t, std::size_t>> kandidaten;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Woerter& ws = pages[p];
        if (ws.empty()) continue;
        std::vector<std::size_t> ordnung(ws.size());
        std::iota(ordnung.begin(), ordnung.end(), 0);
        std::stable_sort(ordnung.begin(), ordnung.end(), [&](std::size_t a, std::size_t b) {
            const long ka = _zeilenschluessel(ws[a]), kb = _zeilenschluessel(ws[b]);
            if (ka != kb) return ka < kb;
            return ws[a].x0 < ws[b].x0;
        });
        // A "§" word directly followed by a word of digits counts as evidence. A sign and number
        // held in one word, such as "§ 5.", do not count here.
        for (std::size_t k = 0; k + 1 < ordnung.size(); ++k)
            if (text::strip(ws[ordnung[k]].text) == U"§" && nur_ziffern(text::strip(ws[ordnung[k + 1]].text))) ++belege;
        for (std::size_t i = 0; i < ws.size(); ++i)
            if (ws[i].paragraph_spur) kandidaten.emplace_back(p, i);
    }
    if (belege < 2 || kandidaten.empty()) {
        // Too little evidence: the marks are removed, so none of them stays in the words.
        for (auto [p, i] : kandidaten) {
            pages[p][i].paragraph_spur.reset();
            pages[p][i].paragraph_kasten.reset();
        }
        return 0;
    }
    int eingefuegt = 0;
    // Candidates are kept as page and index because appending may move the words in memory. New
    // signs go to the end of the page, so the indexes stay right until sorting, which waits until
    // the last insertion.
    for (auto [p, i] : kandidaten) {
        OcrWord& zahl = pages[p][i];
        const auto kasten = zahl.paragraph_kasten;
        const auto conf = zahl.conf;
        zahl.paragraph_spur.reset();
        zahl.paragraph_kasten.reset();
        if (!kasten) continue;
        // The inserted sign takes over the confidence of its number, or 80 when the number has
        // none.
        OcrWord neu = wort((*kasten)[0], (*kasten)[1], (*kasten)[2], (*kasten)[3], U"§", conf.value_or(80.0));
        neu.paragraph_ergaenzt = true;
        pages[p].push_back(std::move(neu));
        ++eingefuegt;
    }
    if (eingefuegt > 0)
        for (Woerter& ws : pages)
            std::stable_sort(ws.begin(), ws.end(), [](const OcrWord& a, const OcrWord& b) {
                // Words are ordered in bands of 6 points by their upper edge. The new sign has the
                // same upper edge as its number and a smaller x0, which places it before the
                // number.
                const double ka = std::nearbyint(a.top / 6.0), kb = std::nearbyint(b.top / 6.0);
                if (ka != kb) return ka < kb;
                return a.x0 < b.x0;
            });
    return eingefuegt;
}

// Finds lines of one or two words that together form nothing but an outline mark, with a true
// section sign or a confusable character. A plain "85" also comes out, as sign "8" and number "5";
// whether it really is a mark is decided by vereinheitliche_gliederungsmarken.
std::vector<Markenzeile> _markenzeilen(const Woerter& words) {
    std::map<long, std::vector<std::size_t>> gruppen;
    // A non-finite ymid cannot be turned into a line key, since its conversion to long would be
    // undefined; such words are left out.
    for (std::size_t i = 0; i < words.size(); ++i)
        if (std::isfinite(words[i].ymid)) gruppen[_zeilenschluessel(words[i])].push_back(i);
    std::vector<Markenzeile> zeilen;
    for (auto& [k, g] : gruppen) {
        if (g.size() > 2) continue;
        std::stable_sort(g.begin(), g.end(), [&](std::size_t a, std::size_t b) { return words[a].x0 < words[b].x0; });
        // The words are joined without a blank, so "8" and "5." are tested as "85.", the same as a
        // line read as one word.
        std::u32string verbunden;
        for (std::size_t i : g) verbunden += text::strip(words[i].text);
        auto m = marke(verbunden, true);
        if (!m) m = marke(verbunden, false);
        if (!m) continue;
        zeilen.push_back({g, std::get<0>(*m), std::get<1>(*m), std::get<2>(*m)});
    }
    return zeilen;
}

int vereinheitliche_gliederungsmarken(std::vector<Woerter>& pages) {
    if (pages.empty()) return 0;
    // A mark line with its page, the greatest height among its words and their smallest left edge.
    struct Eintrag {
        std::size_t seite;
        Markenzeile zeile;
        double hoehe, links;
    };
    std::vector<Eintrag> belege, kandidaten;
    // Lines with a true section sign become the evidence that sets height and position; those with
    // a confusable character are the candidates measured against it.
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (Markenzeile& z : _markenzeilen(pages[p])) {
            double h = 0, l = 1e300;
            for (std::size_t i : z.woerter) {
                h = std::max(h, hoehe(pages[p][i]));
                l = std::min(l, pages[p][i].x0);
            }
            (z.zeichen[0] == U'§' ? belege : kandidaten).push_back({p, std::move(z), h, l});
        }
    if (belege.size() < 2 || kandidaten.empty()) return 0;
    std::vector<double> hs, ls;
    for (const Eintrag& e : belege) {
        hs.push_back(e.hoehe);
        ls.push_back(e.links);
    }
    const double mh = _obermedian(hs), ml = _obermedian(ls);
    if (mh <= 0) return 0;
    int hergestellt = 0;
    for (const Eintrag& e : kandidaten) {
        // The height has to be close to that of the true marks: at 10 points, from 6.5 to 13.5.
        if (e.hoehe < 0.65 * mh || e.hoehe > 1.35 * mh) continue;
        // The left edge has to fit as well, within three mark heights but at least 24 points: 30
        // points at a height of 10. This keeps out short numbers elsewhere on the page, such as
        // one at the far margin.
        if (std::abs(e.links - ml) > std::max(24.0, 3.0 * mh)) continue;
        Woerter& ws = pages[e.seite];
        OcrWord& erstes = ws[e.zeile.woerter[0]];
        if (e.zeile.woerter.size() == 1) {
            erstes.text = U"§ " + e.zeile.nummer;
        } else {
            // Sign and number are shared out anew between the two words, wherever the reading had
            // split them: "85" and "a." become "§" and "5a.".
            erstes.text = U"§";
            ws[e.zeile.woerter[1]].text = e.zeile.nummer + (e.zeile.punkt ? U"." : U"");
        }
        erstes.marke_hergestellt = true;
        ++hergestellt;
    }
    return hergestellt;
}

}  // namespace quarvel::ocr
