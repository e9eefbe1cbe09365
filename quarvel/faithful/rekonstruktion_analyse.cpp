/*
 * Recovers what a reconstructed document needs besides its plain paragraphs: contents page
 * numbers, header and footer templates, recognised words as characters, and outline numbers from
 * the left margin. The margin step cuts a strip beside each candidate paragraph without a marker,
 * reads the strips page by page, possibly in parallel, and then runs one sequential numbering walk
 * over the whole document. That walk depends on document order, so it starts only after the worker
 * threads are joined. Strip results have three states that must stay distinct: no entry means
 * nothing usable was found, an empty optional means ink without a reading, and a value is a
 * reading.
 */
#include "quarvel/faithful/rekonstruktion_analyse.hpp"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <set>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/texterkennung.hpp"

namespace quarvel::faithful {

namespace {

// Only ASCII digits count, so a text that passes converts with std::stoll unless it is too long;
// digits of other scripts are ordinary characters here.
bool ist_ziffer(char32_t c) { return c >= U'0' && c <= U'9'; }

std::u32string getrimmt(std::u32string_view t) {
    // The two ends move towards each other and stop when they meet, so an empty text or one of
    // blanks only gives an empty string.
    std::size_t a = 0, b = t.size();
    while (a < b && text::is_space(t[a])) ++a;
    while (b > a && text::is_space(t[b - 1])) --b;
    return std::u32string(t.substr(a, b - a));
}

// With an even count this takes the upper of the two middle values, not their mean: 8, 10, 12, 14
// gives 12. The list must not be empty, since w[0] would then be read; both callers make sure of
// that. Sorting works on the parameter's own copy.
template <class T>
T oberer_median(std::vector<T> w) {
    std::sort(w.begin(), w.end());
    return w[w.size() / 2];
}

// Red and blue as a redline prints its old and new numbers.
bool blau(const pdf::Farbe* f) {
    // A missing colour or one without exactly three components is never blue. Blue must also lead
    // red by more than 0.25, so a greyish (0.3, 0.3, 0.5) fails although it passes the two fixed
    // limits.
    return f && f->size() == 3 && (*f)[0] < 0.35 && (*f)[2] > 0.45 && (*f)[2] > (*f)[0] + 0.25;
}
// A missing colour gives false here, which lets digits without colour information count as "not
// red" in _neue_seitenzahl_farbig.
bool rot(const pdf::Farbe* f) { return f && f->size() == 3 && (*f)[0] > 0.45 && (*f)[1] < 0.35 && (*f)[2] < 0.35; }

}  // namespace

std::u32string _toc_neue_seitenzahl(std::u32string_view seite) {
    const std::u32string t = getrimmt(seite);
    // Up to three digits can be an ordinary page number, so splitting starts at four.
    if (t.size() <= 3 || !std::all_of(t.begin(), t.end(), ist_ziffer)) return t;
    if (t.size() % 2 != 0) return t;
    const std::u32string alt = t.substr(0, t.size() / 2), neu = t.substr(t.size() / 2);
    // A page number has no leading zero, so "1001" is not split into 10 and 01.
    if (neu[0] == U'0') return t;
    try {
        const long long a = std::stoll(text::to_utf8(alt)), n = std::stoll(text::to_utf8(neu));
        // The closeness test tells a pair from a real long number: "119121" has halves 119 and 121
        // and gives "121", while "1216" differs by 4 and stays whole.
        if (std::llabs(a - n) <= 3) return neu;
    } catch (const std::exception&) {
        // std::stoll throws when a half exceeds the range of long long; control then falls through
        // to the return of the unchanged text.
        stille_ausnahme("pdf_to_docx._toc_neue_seitenzahl:190");
    }
    return t;
}

Inhaltsnummern _neue_seitenzahl_farbig(const Seitenliste& seiten) {
    Inhaltsnummern karte;
    for (std::size_t seite = 0; seite < seiten.size(); ++seite) {
        const auto& s = seiten[seite];
        std::vector<const reading::Zeichen*> ziffern;
        for (const auto& z : s.chars) {
            const std::u32string t = getrimmt(z.text);
            if (z.x0 > 0.72 * s.width && t.size() == 1 && ist_ziffer(t[0])) ziffern.push_back(&z);
        }
        // Sorting by top first puts the digits of one line next to each other, which the grouping
        // below relies on.
        std::sort(ziffern.begin(), ziffern.end(),
                  [](const auto* a, const auto* b) { return std::pair(a->top, a->x0) < std::pair(b->top, b->x0); });
        std::size_t i = 0;
        while (i < ziffern.size()) {
            // Each line is measured against its first, topmost digit and not against the
            // neighbour, so small offsets cannot add up and pull in the next line.
            std::size_t j = i + 1;
            while (j < ziffern.size() && std::abs(ziffern[j]->top - ziffern[i]->top) <= 3) ++j;
            std::vector<const reading::Zeichen*> zeile(ziffern.begin() + static_cast<long>(i), ziffern.begin() + static_cast<long>(j));
            // Digits of one line may differ slightly in top, so the order by top is not yet the
            // reading order; a second sort by x0 alone restores it.
            std::sort(zeile.begin(), zeile.end(), [](const auto* a, const auto* b) { return a->x0 < b->x0; });
            // One blue digit switches the whole line to blue only. With a red 16 and a blue 17 on
            // the line the result is "17"; with a red 16 and a black 17 the second rule also gives
            // "17".
            const bool hat_blau = std::any_of(zeile.begin(), zeile.end(), [](const auto* z) { return blau(z->non_stroking_color); });
            std::u32string zahl;
            for (const auto* z : zeile)
                if (hat_blau ? blau(z->non_stroking_color) : !rot(z->non_stroking_color)) zahl += getrimmt(z->text);
            // The key uses the top of the line's first digit even when that digit is red and
            // dropped: a red digit at 100.2 and blue ones at 101 are stored under 100. A line with
            // red digits only gets no entry.
            if (!zahl.empty()) karte[{static_cast<int>(seite), static_cast<long>(std::nearbyint(ziffern[i]->top))}] = zahl;
            i = j;
        }
    }
    return karte;
}

std::u32string _bandtext(std::vector<const reading::Zeichen*> chars) {
    // The stable sort keeps characters with equal x0 in the order they came in.
    std::stable_sort(chars.begin(), chars.end(), [](const auto* a, const auto* b) { return a->x0 < b->x0; });
    std::u32string t;
    const reading::Zeichen* vorher = nullptr;
    for (const auto* z : chars) {
        // The gap counts only if neither side already has a blank, so drawn blanks are not
        // doubled. At size 10 a gap above 2 adds one; sizes below 1 are treated as 1, which keeps
        // the limit at 0.2 or more.
        if (vorher && !t.empty() && t.back() != U' ' && !z->text.empty() && z->text[0] != U' ' &&
            z->x0 - vorher->x1 > 0.2 * std::max(1.0, z->size))
            t += U' ';
        t += z->text;
        vorher = z;
    }
    return getrimmt(t);
}

std::u32string _als_vorlage(std::u32string_view text) {
    std::u32string aus;
    for (std::size_t i = 0; i < text.size();) {
        // A whole run becomes one placeholder whatever its length, so "Page 9 of 12" and "Page 10
        // of 12" both become "Page {SEITE} of {SEITE}" and are counted as the same template.
        if (ist_ziffer(text[i])) {
            while (i < text.size() && ist_ziffer(text[i])) ++i;
            aus += SEITE_PLATZHALTER;
        } else {
            aus += text[i++];
        }
    }
    return aus;
}

// The k-th run returned here belongs to the k-th placeholder that _als_vorlage writes for the same
// text; _feste_ziffern depends on this pairing.
std::vector<std::u32string> _ziffernfolgen(std::u32string_view text) {
    std::vector<std::u32string> aus;
    for (std::size_t i = 0; i < text.size();) {
        if (!ist_ziffer(text[i])) {
            ++i;
            continue;
        }
        const std::size_t a = i;
        while (i < text.size() && ist_ziffer(text[i])) ++i;
        aus.emplace_back(text.substr(a, i - a));
    }
    return aus;
}

std::u32string _feste_ziffern(std::u32string_view vorlage, const std::vector<std::vector<std::u32string>>& folgen) {
    std::u32string aus;
    std::size_t k = 0, i = 0;
    // The search resumes at i, which the body has moved behind the placeholder just handled, and k
    // moves on with it.
    for (std::size_t p = vorlage.find(SEITE_PLATZHALTER); p != std::u32string::npos; p = vorlage.find(SEITE_PLATZHALTER, i), ++k) {
        aus += vorlage.substr(i, p - i);
        // The runs {1, 3} and {2, 3} turn "Page {SEITE} of {SEITE}" into "Page {SEITE} of 3". The
        // size tests come before the element access, so a list that is too short leaves the
        // placeholder in place, as does an empty folgen.
        const bool gleich = !folgen.empty() && std::all_of(folgen.begin(), folgen.end(), [&](const auto& f) {
            return k < f.size() && k < folgen[0].size() && f[k] == folgen[0][k];
        });
        aus += gleich ? folgen[0][k] : std::u32string(SEITE_PLATZHALTER);
        i = p + SEITE_PLATZHALTER.size();
    }
    return aus + std::u32string(vorlage.substr(i));
}

std::pair<std::optional<std::u32string>, std::optional<std::u32string>> _kopf_fuss_erkennen(const Seitenliste& seiten) {
    auto band = [&](bool oben) -> std::optional<std::u32string> {
        std::map<std::u32string, int> zahl;
        std::map<std::u32string, std::vector<std::vector<std::u32string>>> ziffern;
        std::map<std::u32string, std::size_t> laenge;  // the printed text's length where first met
        // Keeps the templates in order of first appearance, because the map would order them by
        // text.
        std::vector<std::u32string> reihe;
        for (const auto& s : seiten) {
            std::vector<const reading::Zeichen*> b;
            for (const auto& z : s.chars)
                if (oben ? z.top < 72 : z.top > s.height - 72) b.push_back(&z);
            const std::u32string t = _bandtext(std::move(b));
            if (t.empty()) continue;
            const std::u32string v = _als_vorlage(t);
            // The count is raised for each page, but order and length are recorded at the first
            // meeting only.
            if (zahl[v]++ == 0) {
                reihe.push_back(v);
                laenge[v] = t.size();
            }
            ziffern[v].push_back(_ziffernfolgen(t));
        }
        const std::u32string* bester = nullptr;
        int beste = 0;
        // The strict comparison lets the template met first win a tie.
        for (const auto& v : reihe)
            if (zahl[v] > beste) beste = zahl[v], bester = &v;
        // Integer division rounds down, so 7 pages need 3 occurrences. The minimum of 2 means that
        // a single page never yields a header or footer.
        const int schwelle = std::max(2, static_cast<int>(seiten.size()) / 2);
        // The length limit is the printed text's: a placeholder for a short page number or date
        // part must not push a running foot such as "Report Date: 5/2/2016 3:06:17 PM Page 1 of 3"
        // over it.
        if (!bester || beste < schwelle || laenge[*bester] > 80) return std::nullopt;
        return _feste_ziffern(*bester, ziffern[*bester]);
    };
    return {band(true), band(false)};
}

std::map<int, std::vector<reading::Zeichen>> _ocr_seitenzeichen(const std::filesystem::path& pdf, const std::vector<int>& seiten) {
    std::map<int, std::vector<reading::Zeichen>> aus;
    const reading::Texterkennung te = reading::texterkennung();
    try {
        // Both callables are tested before use, so absent recognition gives an empty map instead
        // of an exception from an empty std::function.
        if (seiten.empty() || !te.verfuegbar || !te.verfuegbar() || !te.seiten_lesen) return aus;
        // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into
        // 1.
        const int threads = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8));
        for (const reading::Seitenerkennung& s : te.seiten_lesen(pdf, seiten, "auto", "de", threads)) {
            std::vector<reading::Erkanntwort> ws;
            // Coordinates that are not finite must go before sorting, because a NaN would break
            // the ordering std::stable_sort requires.
            for (const auto& w : s.woerter)
                if (!getrimmt(w.text).empty() && std::isfinite(w.x0) && std::isfinite(w.x1) && std::isfinite(w.top) &&
                    std::isfinite(w.bottom))
                    ws.push_back(w);
            if (ws.empty()) continue;
            auto mitte = [](const reading::Erkanntwort& w) { return (w.top + w.bottom) / 2; };
            std::stable_sort(ws.begin(), ws.end(), [&](const auto& a, const auto& b) { return std::pair(mitte(a), a.x0) < std::pair(mitte(b), b.x0); });
            std::vector<double> h;
            for (const auto& w : ws) h.push_back(std::max(1.0, w.bottom - w.top));
            // Words share a line when their centres lie within 0.45 of the median height of the
            // first word's centre: 4.5 points at a median of 10. Very small print still gets 1.5
            // points.
            const double tol = std::max(1.5, 0.45 * oberer_median(h));
            std::vector<reading::Zeichen> zeichen;
            std::size_t i = 0;
            while (i < ws.size()) {
                std::size_t j = i + 1;
                while (j < ws.size() && std::abs(mitte(ws[j]) - mitte(ws[i])) <= tol) ++j;
                double oben = ws[i].top, unten = ws[i].bottom;
                for (std::size_t k = i; k < j; ++k) oben = std::min(oben, ws[k].top), unten = std::max(unten, ws[k].bottom);
                for (std::size_t k = i; k < j; ++k) {
                    reading::Zeichen z;
                    z.text = ws[k].text;
                    z.x0 = ws[k].x0;
                    z.x1 = ws[k].x1;
                    z.top = z.doctop = ws[k].top;
                    z.bottom = ws[k].bottom;
                    // All words of a line get the same size, the extent from its highest top to
                    // its lowest bottom, so a word without tall letters does not look like smaller
                    // type. The word's own height goes to z.height.
                    z.size = std::max(1.0, unten - oben);
                    z.height = std::max(1.0, ws[k].bottom - ws[k].top);
                    z.width = std::max(0.0, ws[k].x1 - ws[k].x0);
                    z.ocr_word = true;
                    zeichen.push_back(std::move(z));
                }
                i = j;
            }
            // The lines were built by centre, but the records are handed out by top and then x0,
            // so words of one line may change places here.
            std::stable_sort(zeichen.begin(), zeichen.end(), [](const auto& a, const auto& b) { return std::pair(a.top, a.x0) < std::pair(b.top, b.x0); });
            aus[s.seite] = std::move(zeichen);
        }
    } catch (const std::exception&) {
        // An exception discards the pages already gathered too; callers get all results or an
        // empty map.
        return {};
    }
    return aus;
}

void _raste_ocr_groessen(Seitenliste& seiten) {
    std::vector<double> g;
    for (const auto& s : seiten)
        for (const auto& z : s.chars)
            if (z.ocr_word.value_or(false) && z.size > 0) g.push_back(z.size);
    // With fewer than 20 words the sizes stay untouched, as a median from so few says little.
    if (g.size() < 20) return;
    const double m = oberer_median(g);
    for (auto& s : seiten)
        for (auto& z : s.chars)
            if (z.ocr_word.value_or(false) && z.size > 0)
                z.size = (z.size >= 0.62 * m && z.size <= 1.15 * m) ? m : std::nearbyint(z.size * 2) / 2;
}

// --- outline numbers in the margin ---------------------------------------------------------------

namespace {

const text::Regex& RANDFORM() {
    // These forms are meant for fullmatch on the whole strip. A bare number such as "12" also
    // fits, which is why _strip_lesung additionally asks for a point, a bracket or a section sign.
    static const text::Regex re(
        "\\(\\d{1,3}\\)|\\([a-z]{1,3}\\)|§ ?\\d+[a-z]?|\\d{1,2}(?:\\.\\d{1,2}){0,3}\\.?|[a-z]\\)|\\d{1,2}\\)");
    return re;
}
const text::Regex& MEHRSTUFIG() {
    // Only the first two levels are captured; deeper ones may follow but are not compared, so
    // "3.2.1" counts as 3 and 2.
    static const text::Regex re("(\\d{1,2})\\.(\\d{1,2})(?:\\.\\d{1,2})*\\.?");
    return re;
}

}  // namespace

std::optional<std::u32string> _strip_lesung(std::vector<Wort> ws) {
    std::stable_sort(ws.begin(), ws.end(), [](const Wort& a, const Wort& b) { return a.x0 < b.x0; });
    std::u32string t;
    for (const Wort& w : ws) t += w.text;
    t = getrimmt(t);
    // Recognition may split a number into several words or add blanks inside it; "3." and "1" are
    // joined to "3.1" before matching.
    std::erase_if(t, [](char32_t c) { return text::is_space(c); });
    if (t.empty()) return std::nullopt;
    // MARKER is tried first, and its first group alone is returned, so text after the marker is
    // dropped.
    if (const auto m = MARKER().match(t); m && m->groups[0]) return m->group(t, 1);
    if (RANDFORM().fullmatch(t) && t.find_first_of(U".()§") != std::u32string::npos) {
        // "3.1" becomes "3.1." while "(a)" and "3.1." stay as they are.
        if (ist_ziffer(t.back())) t += U'.';
        return t;
    }
    return std::nullopt;
}

std::vector<std::optional<std::u32string>> _rand_nummerierung(const std::vector<Randfolge>& folge, bool erkennung) {
    std::vector<std::optional<std::u32string>> aus(folge.size());
    // The next non-empty reading after each position, not looking past an anchor.
    std::vector<std::optional<std::u32string>> voraus(folge.size());
    std::optional<std::u32string> naechste;
    // Runs backwards and stores naechste before looking at entry i, so voraus[i] holds a reading
    // strictly after i. An anchor clears it, since a later section says nothing about a gap before
    // the anchor.
    for (std::size_t i = folge.size(); i-- > 0;) {
        voraus[i] = naechste;
        if (folge[i].art == Randfolge::Art::anker) naechste.reset();
        else if (folge[i].art == Randfolge::Art::lesung && folge[i].lesung && !folge[i].lesung->empty()) naechste = folge[i].lesung;
    }
    static const text::Regex anker_oben("^(\\d{1,2})\\.(?!\\d)");
    static const text::Regex anker_unter("^(\\d{1,2})\\.(\\d{1,2})");
    // The current position in the numbering: oben is the first level, unset until an anchor or an
    // accepted reading supplies it, and unter is the last second-level number used.
    std::optional<long> oben;
    long unter = 0;
    auto zahl = [](const std::u32string& t, const text::Match& m, int g) { return std::stol(text::to_utf8(m.group(t, g))); };
    for (std::size_t i = 0; i < folge.size(); ++i) {
        const Randfolge& f = folge[i];
        if (f.art == Randfolge::Art::anker) {
            std::u32string t = f.text;
            // For a text of blanks only, find_first_not_of returns npos and erase empties the
            // text, so neither pattern matches.
            t.erase(0, t.find_first_not_of(U" \t"));
            // "3.2 Scope" sets the state to 3 and 2, and "4. Term" sets it to 4 and 0 so that the
            // next number is 4.1. An anchor without such a number, like "(a)", leaves the state
            // alone.
            if (const auto m = anker_unter.match(t)) {
                oben = zahl(t, *m, 1);
                unter = zahl(t, *m, 2);
            } else if (const auto m2 = anker_oben.match(t)) {
                oben = zahl(t, *m2, 1);
                unter = 0;
            }
            continue;
        }
        if (f.art != Randfolge::Art::lesung) continue;
        if (f.lesung) {
            const std::u32string& l = *f.lesung;
            const auto m = MEHRSTUFIG().fullmatch(l);
            if (!m) continue;
            const long a = zahl(l, *m, 1), b = zahl(l, *m, 2);
            // Numbers may skip ahead but not go back or change the first level: after 3.2 a
            // reading of 3.4 is accepted, while 3.1 and 4.1 are refused and leave the state
            // unchanged. Before any state exists, the first multi-level reading is taken as the
            // start.
            if (!oben || (a == *oben && b >= unter + 1)) {
                oben = a;
                unter = b;
                aus[i] = l.back() == U'.' ? l : l + U'.';
            }
            continue;
        }
        if (!oben) continue;
        // From here on the strip had ink but no reading, so its number can only be inferred from
        // the count.
        const std::u32string naechster = text::from_utf8(std::to_string(*oben) + "." + std::to_string(unter + 1) + ".");
        bool annehmen = !erkennung;
        // With recognition at work, a guess needs proof from the next reading. After 3.1 the guess
        // is 3.2, and the next reading must start with 3.3; the digit test keeps 3.31 from
        // passing. Two unread strips in a row before 3.4 are therefore both left without a number.
        // Without recognition, each inked strip is simply counted on.
        if (erkennung && voraus[i]) {
            const std::u32string erwartet = text::from_utf8(std::to_string(*oben) + "." + std::to_string(unter + 2));
            const std::u32string& v = *voraus[i];
            annehmen = v.compare(0, erwartet.size(), erwartet) == 0 &&
                       (v.size() == erwartet.size() || !ist_ziffer(v[erwartet.size()]));
        }
        if (annehmen) {
            ++unter;
            aus[i] = naechster;
        }
    }
    return aus;
}

namespace {

constexpr double DPI = 300;
// Pixels per point, about 4.17; strip positions are in points and are multiplied by this to reach
// the rendered image.
constexpr double S = DPI / 72;
// Covers the characters of the forms in RANDFORM, with letters in lower case only.
constexpr std::string_view WHITELIST = "0123456789.()abcdefghijklmnopqrstuvwxyz§";

// The margin area beside one paragraph, in points. index is the paragraph's position in the record
// list and carries the result back to it. belegt starts as true, so pages without occupancy data
// have all their strips examined. bild is filled only for strips with enough ink.
struct Streifen {
    std::size_t index = 0;
    double x0 = 0, rechts = 0, top = 0, bottom = 0;
    bool belegt = true;
    cv::Mat bild;  // grey, enlarged
};

// A drawn object in the strip that ends before the paragraph's text: a box, a table rule or a
// shading that runs on under the text is no margin number.
bool belegt(const Baender& b, const Streifen& s) {
    // The same division by 4 as in Baender: a strip from 100 to 118 looks at bands 25 to 29.
    for (long band = static_cast<long>(std::floor(s.top / 4)); band <= static_cast<long>(std::floor(s.bottom / 4)); ++band) {
        auto it = b.find(band);
        if (it == b.end()) continue;
        // For a strip from 40 to 100, an object from 60 to 80 counts, but one from 50 to 500 does
        // not because it ends beyond 103.
        for (const auto& [a, e] : it->second)
            if (a < s.rechts && e > s.x0 && e <= s.rechts + 3) return true;
    }
    return false;
}

void autokontrast(cv::Mat& m) {
    int hist[256] = {};
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) ++hist[m.at<std::uint8_t>(y, x)];
    const long gesamt = static_cast<long>(m.total());
    int lo = 0, hi = 255;
    while (lo < 255 && hist[lo] == 0) ++lo;
    // Up to one per cent of the pixels at the bright end may be cut off, so a few bright specks do
    // not hold back the stretch. The dark end is not cut: lo is the darkest value present.
    long schnitt = gesamt / 100, summe = 0;
    while (hi > 0 && summe + hist[hi] <= schnitt) summe += hist[hi--];
    // A picture of a single grey value would otherwise divide by zero.
    if (hi <= lo) return;
    // Maps lo to 0 and hi to 255; the cut values above hi saturate at 255.
    m.convertTo(m, CV_8U, 255.0 / (hi - lo), -255.0 * lo / (hi - lo));
}

void unscharf(cv::Mat& m) {
    cv::Mat weich;
    // The blurred copy is finished before m is changed, so each difference is taken from original
    // pixels although m is overwritten in place.
    cv::GaussianBlur(m, weich, cv::Size(0, 0), 1.5);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            const int o = m.at<std::uint8_t>(y, x), d = o - weich.at<std::uint8_t>(y, x);
            // Differences below 2 are left alone so that flat areas do not gain noise. A pixel of
            // 100 with blurred surroundings of 120 becomes 72, which darkens strokes against the
            // paper.
            if (std::abs(d) >= 2) m.at<std::uint8_t>(y, x) = cv::saturate_cast<std::uint8_t>(o + d * 1.4);
        }
}

// One recognition pass over the open strips stacked on a white sheet: the readings by strip.
std::map<std::size_t, std::optional<std::u32string>> durchgang(const std::vector<Streifen*>& offen, int abstand, int weite,
                                                              bool verstaerken, const reading::Texterkennung& te) {
    // One gap above each strip and one below the last: two strips of 60 rows with a gap of 40 need
    // 240 rows and occupy 40 to 100 and 140 to 200.
    int breite = 0, hoehe = abstand * static_cast<int>(offen.size() + 1);
    std::vector<cv::Mat> bilder;
    for (Streifen* s : offen) {
        // The clone is needed because sharpening works in place and later passes start again from
        // the unsharpened strip.
        cv::Mat b = s->bild.clone();
        if (verstaerken) {
            autokontrast(b);
            unscharf(b);
        }
        breite = std::max(breite, b.cols);
        hoehe += b.rows;
        bilder.push_back(b);
    }
    cv::Mat blatt(hoehe, breite + 8, CV_8U, cv::Scalar(255));
    std::vector<std::pair<int, int>> slots;
    int y = abstand;
    for (const cv::Mat& b : bilder) {
        b.copyTo(blatt(cv::Rect(4, y, b.cols, b.rows)));
        slots.emplace_back(y, y + b.rows);
        y += b.rows + abstand;
    }
    cv::Mat rgb;
    cv::cvtColor(blatt, rgb, cv::COLOR_GRAY2RGB);
    pdf::Rasterbild r{rgb.cols, rgb.rows, std::vector<std::uint8_t>(rgb.data, rgb.data + rgb.total() * 3)};
    std::map<std::size_t, std::vector<Wort>> je;
    for (const reading::Erkanntwort& w : te.zeile_lesen(r, "eng", 6, WHITELIST)) {
        const double m = (w.top + w.bottom) / 2;
        // A word goes to the strip that holds its vertical centre, with weite pixels of slack. The
        // slack must stay below half the gap, or neighbouring slots would overlap and the earlier
        // one would take the word.
        for (std::size_t k = 0; k < slots.size(); ++k)
            if (m >= slots[k].first - weite && m <= slots[k].second + weite) {
                je[k].push_back({w.text, w.x0, w.x1, w.top, w.bottom});
                break;
            }
    }
    std::map<std::size_t, std::optional<std::u32string>> aus;
    // The keys are positions in offen, not Streifen::index; seite_lesen translates them. Strips
    // whose words give no reading are left out and so remain open for the next pass.
    for (auto& [k, ws] : je)
        if (auto l = _strip_lesung(ws)) aus[k] = l;
    return aus;
}

// The readings of one page's strips: strip index -> reading (or none) for every kept strip.
std::map<std::size_t, std::optional<std::u32string>> seite_lesen(const std::filesystem::path& pdf, int seite,
                                                                std::vector<Streifen> streifen, bool erkennung) {
    std::map<std::size_t, std::optional<std::u32string>> aus;
    // Only the part of the page that holds the strips is rendered (the same pixels as a crop of
    // the whole page): whole pixels of the page at 300 dpi from (px, py) on.
    double links = 1e18, rechts = 0, oben = 1e18, unten = 0;
    for (const Streifen& s : streifen) {
        if (!s.belegt) continue;
        links = std::min(links, s.x0);
        rechts = std::max(rechts, s.rechts);
        oben = std::min(oben, s.top);
        unten = std::max(unten, s.bottom);
    }
    // If no strip is occupied, the start values remain and this returns before anything is
    // rendered.
    if (rechts <= links || unten <= oben) return aus;
    std::optional<pdf::Rasterbild> bild;
    int px = 0, py = 0;
    try {
        const pdf::Dokument doc = pdf::Dokument::oeffnen(pdf);
        const auto [breite, hoehe] = doc.seitengroesse(seite);
        // The offset is rounded to whole pixels and then converted back to points, so the crop
        // starts on the page's pixel grid: links 12.1 gives pixel 50, less 2 is 48, handed over as
        // 11.52 points.
        px = std::max(0, static_cast<int>(links * S) - 2);
        py = std::max(0, static_cast<int>(oben * S) - 2);
        pdf::Rand rand;
        rand.links = px / S;
        rand.oben = py / S;
        rand.rechts = std::max(0.0, breite - rechts - 2 / S);
        rand.unten = std::max(0.0, hoehe - unten - 2 / S);
        bild = doc.rendern(seite, DPI, rand);
    } catch (const std::exception&) {
        return aus;
    }
    if (!bild) return aus;
    // This Mat only refers to the pixels held by bild and copies nothing, so bild must outlive it;
    // the grey picture has its own memory.
    const cv::Mat rgb(bild->hoehe, bild->breite, CV_8UC3, bild->pixel.data());
    cv::Mat grau;
    cv::cvtColor(rgb, grau, cv::COLOR_RGB2GRAY);
    std::vector<Streifen*> behalten;
    for (Streifen& s : streifen) {
        const int x0 = std::max(0, static_cast<int>(s.x0 * S) - px), y0 = std::max(0, static_cast<int>(s.top * S) - py);
        // Stops 1.5 points short of the paragraph so that its first letter does not reach into the
        // strip. _rand_marker_ocr uses the same distance in its pre-test.
        const int x1 = std::min(grau.cols, static_cast<int>((s.rechts - 1.5) * S) - px);
        const int y1 = std::min(grau.rows, static_cast<int>(s.bottom * S) - py);
        if (x1 - x0 <= 4 || y1 - y0 <= 4 || !s.belegt) continue;
        const cv::Mat ausschnitt = grau(cv::Rect(x0, y0, x1 - x0, y1 - y0));
        // Fewer than 12 dark pixels count as an empty margin. Such a strip gets no entry and never
        // takes part in the numbering walk.
        if (cv::countNonZero(ausschnitt < 128) < 12) continue;
        cv::resize(ausschnitt, s.bild, cv::Size(), 3, 3, cv::INTER_LANCZOS4);
        // The pointers refer to elements of streifen, which must not grow or shrink from here on.
        behalten.push_back(&s);
        // Records "ink but no reading" at once, so the entry survives when recognition is off or
        // all passes fail.
        aus[s.index] = std::nullopt;
    }
    if (behalten.empty() || !erkennung) return aus;
    const reading::Texterkennung te = reading::texterkennung();
    std::vector<Streifen*> offen = behalten;
    // Each pass receives only the strips still unread. The second widens gap and slack, and the
    // third also raises the contrast, so stronger processing is spent on the hard cases alone.
    const struct {
        int abstand, weite;
        bool verstaerken;
    } paesse[] = {{40, 6, false}, {80, 10, false}, {80, 10, true}};
    for (std::size_t p = 0; p < std::size(paesse) && !offen.empty(); ++p) {
        std::map<std::size_t, std::optional<std::u32string>> treffer;
        try {
            treffer = durchgang(offen, paesse[p].abstand, paesse[p].weite, paesse[p].verstaerken, te);
        } catch (const std::exception&) {
            // A failed pass leaves treffer empty, so all its strips go on to the next one; only
            // the first failure is reported.
            if (p == 0) stille_ausnahme("pdf_to_docx._seite:595");
        }
        std::vector<Streifen*> weiter;
        for (std::size_t k = 0; k < offen.size(); ++k) {
            if (auto it = treffer.find(k); it != treffer.end()) aus[offen[k]->index] = it->second;
            else weiter.push_back(offen[k]);
        }
        offen = std::move(weiter);
    }
    return aus;
}

// Used both for cutting strips and for building the numbering sequence; the two loops must agree
// on which records count.
bool ist_kandidat_art(Art a) { return a == Art::body || a == Art::heading || a == Art::abschnitt; }

}  // namespace

void _rand_marker_ocr(const std::filesystem::path& pdf, std::vector<Datensatz>& paras, double left_ref,
                      const std::vector<std::optional<Baender>>& bands) {
    std::map<int, std::vector<Streifen>> je_seite;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const Datensatz& d = paras[i];
        if (!ist_kandidat_art(d.a.kind) || d.a.has_marker) continue;
        Streifen s;
        s.index = i;
        // The strip covers up to 60 points left of the measured text start but begins no nearer
        // than 6 points to the page edge: a start of 72 gives 12 to 72, and 40 gives 6 to 40.
        // Strips narrower than 8 points are skipped.
        s.rechts = d.mess_x0 > 0 ? d.mess_x0 : left_ref;
        s.x0 = std::max(6.0, s.rechts - 60);
        if (s.rechts - s.x0 < 8) continue;
        s.top = d.a.y0 - 2;
        // Reaches about one line down, since the number stands beside the first line: a size of 10
        // ends 16 points below y0. Without a measured size, 11 is used.
        s.bottom = d.a.y0 + (d.mess_size > 0 ? d.mess_size : 11) * 1.4 + 2;
        je_seite[d.a.page].push_back(std::move(s));
    }
    if (je_seite.empty()) return;
    // The occupancy pre-test: pages whose strips cover no drawn object are not rendered.
    std::vector<std::pair<int, std::vector<Streifen>>> auftraege;
    for (auto& [seite, streifen] : je_seite) {
        const std::size_t si = static_cast<std::size_t>(seite);
        // A page without band data skips the test and is processed with all strips marked
        // occupied.
        if (si < bands.size() && bands[si]) {
            Streifen pruef;
            bool irgendeiner = false;
            for (Streifen& s : streifen) {
                pruef = s;
                pruef.rechts = s.rechts - 1.5;
                s.belegt = belegt(*bands[si], pruef);
                irgendeiner = irgendeiner || s.belegt;
            }
            if (!irgendeiner) continue;
        }
        auftraege.emplace_back(seite, std::move(streifen));
    }
    const reading::Texterkennung te = reading::texterkennung();
    bool erkennung = false;
    try {
        erkennung = te.verfuegbar && te.verfuegbar() && te.zeile_lesen;
    } catch (const std::exception&) {
        erkennung = false;
    }
    unsigned prozessoren = std::thread::hardware_concurrency();
    if (prozessoren == 0) prozessoren = 2;
    // Limited by the number of jobs as well, so one page, or none, takes the plain loop without
    // starting threads.
    const std::size_t threads = std::min<std::size_t>({8, prozessoren, auftraege.size()});
    // Sized before the threads start and never resized; each worker writes only the slot whose
    // number it drew from the atomic counter, so no lock is needed.
    std::vector<std::map<std::size_t, std::optional<std::u32string>>> ergebnisse(auftraege.size());
    if (threads <= 1) {
        for (std::size_t k = 0; k < auftraege.size(); ++k)
            ergebnisse[k] = seite_lesen(pdf, auftraege[k].first, auftraege[k].second, erkennung);
    } else {
        std::atomic<std::size_t> naechster{0};
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (std::size_t k; (k = naechster++) < auftraege.size();) {
                    try {
                        ergebnisse[k] = seite_lesen(pdf, auftraege[k].first, auftraege[k].second, erkennung);
                    } catch (const std::exception&) {
                        // An exception leaving a thread function would end the whole program, so a
                        // failed page is reduced to an empty result here.
                        ergebnisse[k].clear();
                    }
                }
            });
        for (std::thread& t : pool) t.join();
    }
    std::map<std::size_t, std::optional<std::u32string>> lesungen;
    // Each paragraph was put on exactly one page's list, so the keys of different pages cannot
    // collide.
    for (const auto& e : ergebnisse) lesungen.insert(e.begin(), e.end());

    std::vector<Randfolge> folge;
    std::vector<std::size_t> orte;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        if (!ist_kandidat_art(paras[i].a.kind)) continue;
        // Paragraphs with their own marker become anchors that steer the count, and strips with an
        // entry become readings, even when that entry is empty. The rest is left out, and orte
        // maps sequence positions back to paragraphs.
        if (paras[i].a.has_marker) folge.push_back({Randfolge::Art::anker, paras[i].a.text, std::nullopt});
        else if (auto it = lesungen.find(i); it != lesungen.end()) folge.push_back({Randfolge::Art::lesung, {}, it->second});
        else continue;
        orte.push_back(i);
    }
    const auto marker = _rand_nummerierung(folge, erkennung);
    for (std::size_t k = 0; k < folge.size(); ++k) {
        if (!marker[k]) continue;
        Datensatz& d = paras[orte[k]];
        d.ocr_marker = *marker[k];
        // Places the number 16 points left of the text but not left of left_ref: with left_ref 72,
        // a text at 90 gives 74 and one at 80 gives 72. has_marker is not changed, so ocr_marker
        // is what identifies these records.
        d.a.marker_x = std::max(left_ref, d.a.x0 - 16);
        d.a.text_x = d.a.x0;
    }
}

}  // namespace quarvel::faithful
