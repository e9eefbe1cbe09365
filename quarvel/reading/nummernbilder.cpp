/*
 * Turns small images that stand for outline numbers into characters of the text layer, in three
 * steps that share the order of the collection. _nummernbilder_sammeln picks the images by their
 * position beside a line, renders the page once and keeps a cleaned grey clipping of each.
 * _nummernbilder_lesen lays the clippings on tiles and assigns the recognised words back by their
 * horizontal position. _nummernbilder_einsetzen then adds the plausible texts as characters,
 * pairing clipping and text by index, so both lists must stay in step.
 */
#include "quarvel/reading/nummernbilder.hpp"

#include <algorithm>
#include <cmath>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reading/texterkennung.hpp"

namespace quarvel::reading {

namespace {

constexpr double STRICHBILD_HOEHE = 1.5;  // points: an image this flat is a stroke
constexpr double RECHTS_FREI = 12.0;      // points kept right of the rightmost number image
constexpr int KACHEL_RAND = 120;          // pixels around and between the clippings on a tile
constexpr int WORT_SPIELRAUM = 5;         // pixels a word's centre may lie outside its clipping
// Grey values below this count as ink; 160 itself is already light.
constexpr std::uint8_t DUNKEL = 160;

bool leer(const std::u32string& s) { return text::strip(s).empty(); }

bool endlich(const pdf::Bild& b) {
    return std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.top) && std::isfinite(b.bottom);
}

// Struck through: itself a stroke, or a stroke across it between 0.2 and 0.85 of its height
// over at least half its width.
bool durchgestrichen(const pdf::Bild& b, const std::vector<Strich>& striche) {
    // For an image from 100 to 110 points, strokes at 102 to 108.5 count, while an underline at
    // 109.5 does not. A stroke beside the image gives a negative overlap and so fails the width
    // test.
    const double h = b.bottom - b.top, w = b.x1 - b.x0;
    if (h <= STRICHBILD_HOEHE) return true;
    for (const Strich& s : striche) {
        const double lage = s.y - b.top;
        if (lage < 0.2 * h || lage > 0.85 * h) continue;
        if (std::min(s.x1, b.x1) - std::max(s.x0, b.x0) >= 0.5 * w) return true;
    }
    return false;
}

// The first character of the line the image begins, or none when it is no number image.
const Zeichen* zeilenanfang(const pdf::Bild& b, const std::vector<Zeichen>& chars) {
    // The middle of the image decides which characters share its line, since image and text seldom
    // have equal heights.
    const double mitte = (b.top + b.bottom) / 2;
    const Zeichen* erstes = nullptr;
    for (const Zeichen& z : chars) {
        if (leer(z.text) || !(z.top <= mitte && mitte <= z.bottom)) continue;
        // One visible character ending left of the image (a point of overlap allowed) settles that
        // it stands inside a line, whatever the order of the characters.
        if (z.x1 <= b.x0 + 1) return nullptr;
        // For an image from 50 to 70 points the line may start between 68 and 110; the leftmost
        // such character wins. The result points into chars and holds only while that list is
        // unchanged.
        if (z.x0 >= b.x1 - 2 && z.x0 <= b.x1 + _NUMMERNBILD_ABSTAND && (!erstes || z.x0 < erstes->x0)) erstes = &z;
    }
    return erstes;
}

// The right and lower bounds are exclusive. The caller must keep the box within the image, because
// at() checks no bounds.
Graubild ausschneiden(const Graubild& bild, int x0, int y0, int x1, int y1) {
    Graubild aus;
    aus.breite = x1 - x0;
    aus.hoehe = y1 - y0;
    aus.pixel.reserve(static_cast<std::size_t>(aus.breite) * static_cast<std::size_t>(aus.hoehe));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) aus.pixel.push_back(bild.at(x, y));
    return aus;
}

// One tile: the clippings side by side on white, each 120 pixels from the top and from its
// neighbours; the horizontal span of each.
pdf::Rasterbild kachel(const std::vector<Nummernbild>& sammlung, std::size_t von, std::size_t bis,
                       std::vector<std::pair<int, int>>& spannen) {
    // The width is settled before anything is drawn: clippings 50 and 70 pixels wide give 120 +
    // 170 + 190 = 480 pixels and the spans 120 to 170 and 290 to 360.
    int breite = KACHEL_RAND, hoehe = 0;
    for (std::size_t i = von; i < bis; ++i) {
        breite += sammlung[i].ausschnitt.breite + KACHEL_RAND;
        hoehe = std::max(hoehe, sammlung[i].ausschnitt.hoehe);
    }
    hoehe += 2 * KACHEL_RAND;
    pdf::Rasterbild k;
    k.breite = breite;
    k.hoehe = hoehe;
    k.pixel.assign(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe) * 3, 255);
    int x = KACHEL_RAND;
    for (std::size_t i = von; i < bis; ++i) {
        const Graubild& a = sammlung[i].ausschnitt;
        for (int y = 0; y < a.hoehe; ++y)
            for (int dx = 0; dx < a.breite; ++dx) {
                // The tile has three bytes a pixel, so the grey value goes into all three
                // channels.
                const std::size_t p = (static_cast<std::size_t>(y + KACHEL_RAND) * static_cast<std::size_t>(breite) +
                                       static_cast<std::size_t>(x + dx)) * 3;
                k.pixel[p] = k.pixel[p + 1] = k.pixel[p + 2] = a.at(dx, y);
            }
        // Spans are appended in collection order; the reader finds clipping i at i - von, which
        // holds only if spannen came in empty.
        spannen.emplace_back(x, x + a.breite);
        x += a.breite + KACHEL_RAND;
    }
    return k;
}

}  // namespace

// The weights add up to 1000, so white stays 255, and pure red becomes 76. If the source buffer is
// shorter than its dimensions claim, the loop stops early and the remaining pixels stay 0.
Graubild grau(const pdf::Rasterbild& bild) {
    Graubild g;
    g.breite = bild.breite;
    g.hoehe = bild.hoehe;
    const std::size_t n = static_cast<std::size_t>(bild.breite) * static_cast<std::size_t>(bild.hoehe);
    g.pixel.resize(n);
    for (std::size_t i = 0; i < n && 3 * i + 2 < bild.pixel.size(); ++i)
        g.pixel[i] = static_cast<std::uint8_t>(
            (bild.pixel[3 * i] * 299u + bild.pixel[3 * i + 1] * 587u + bild.pixel[3 * i + 2] * 114u) / 1000u);
    return g;
}

// If opening throws, doc_ stays empty and the next call tries again. The returned reference lives
// as long as this object.
const pdf::Dokument& Seitenquelle::dokument() {
    if (!doc_) doc_.emplace(pdf::Dokument::oeffnen(path_));
    return *doc_;
}

Graubild _ohne_linienzeilen(Graubild bild) {
    if (bild.breite < 4 || bild.hoehe < 4) return bild;
    // Rows go first, so that a horizontal line no longer stretches the dark span measured in the
    // edge columns below. In a clipping 100 pixels wide, 70 dark pixels are enough to whiten a
    // row.
    for (int y = 0; y < bild.hoehe; ++y) {
        int dunkel = 0;
        for (int x = 0; x < bild.breite; ++x) dunkel += bild.at(x, y) < DUNKEL;
        if (dunkel >= 0.7 * bild.breite)
            for (int x = 0; x < bild.breite; ++x) bild.at(x, y) = 255;
    }
    const int rand = std::min(6, bild.breite);
    // The first half of the indices runs inwards from the left edge, the second half inwards from
    // the right. In very narrow clippings columns are visited twice, which changes nothing.
    for (int i = 0; i < 2 * rand; ++i) {
        const int x = i < rand ? i : bild.breite - 1 - (i - rand);
        int oben = -1, unten = -1;
        for (int y = 0; y < bild.hoehe; ++y)
            if (bild.at(x, y) < DUNKEL) {
                if (oben < 0) oben = y;
                unten = y;
            }
        if (oben < 0) continue;
        const double h = bild.hoehe;
        // At a height of 50 pixels the dark span may cover at most 17 rows and must lie between
        // rows 10 and 40. Columns with a longer span, such as the stem of a digit near the edge,
        // are kept.
        if (unten - oben + 1 <= 0.35 * h && oben >= 0.2 * h && unten <= 0.8 * h)
            for (int y = oben; y <= unten; ++y)
                if (bild.at(x, y) < DUNKEL) bild.at(x, y) = 255;
    }
    return bild;
}

std::vector<Nummernbild> _nummernbilder_sammeln(Seitenquelle& quelle, int page_index, const PageData& page,
                                                const std::vector<Zeichen>& chars) {
    std::vector<Nummernbild> aus;
    if (page.images.empty() || chars.empty()) return aus;
    std::vector<Strich> striche = _streichungskandidaten(page.lines, page.rects);
    // The pointers lead into page.images, which must not change while they are in use.
    std::vector<const pdf::Bild*> klein;
    for (const pdf::Bild& b : page.images) {
        if (!endlich(b)) continue;
        const double w = b.x1 - b.x0, h = b.bottom - b.top;
        // Flat images serve as strokes against the others. One that also lands in klein drops out
        // later, because durchgestrichen counts it as a stroke itself.
        if (h > 0 && h <= STRICHBILD_HOEHE) striche.push_back({(b.top + b.bottom) / 2, b.x0, b.x1});
        if (w > 0 && w <= _NUMMERNBILD_BREITE && h > 0 && h <= _NUMMERNBILD_HOEHE) klein.push_back(&b);
    }
    std::vector<std::pair<const pdf::Bild*, const Zeichen*>> nummern;
    for (const pdf::Bild* b : klein) {
        if (durchgestrichen(*b, striche)) continue;
        if (const Zeichen* z = zeilenanfang(*b, chars)) nummern.emplace_back(b, z);
    }
    // Returning here spares pages without number images the rendering, the costly step.
    if (nummern.empty()) return aus;

    double rechts = 0;
    for (const auto& [b, z] : nummern) rechts = std::max(rechts, b->x1);
    pdf::Rand rand;
    // Only the right side is cropped, so pixel positions remain points times the scale. On a page
    // 595 points wide with the last image ending at 80, 503 points are cut off.
    if (rechts + RECHTS_FREI < page.width) rand.rechts = page.width - (rechts + RECHTS_FREI);
    std::optional<pdf::Rasterbild> streifen;
    try {
        streifen = quelle.dokument().rendern(page_index, _NUMMERNBILD_DPI, rand);
    } catch (const std::exception&) {
        stille_ausnahme("extract._nummernbilder_ergaenzen:render");
        return aus;
    }
    if (!streifen || streifen->breite <= 0 || streifen->hoehe <= 0) return aus;
    const Graubild bild = grau(*streifen);
    const double f = _NUMMERNBILD_DPI / 72.0;
    // A pixel position of a point value, held within the rendering before it becomes a whole
    // number (a box far outside the page must not overflow the conversion).
    const auto pixel = [f](double punkte, int zugabe, int grenze) {
        return static_cast<int>(std::clamp(punkte * f, -1.0, static_cast<double>(grenze) + 1)) + zugabe;
    };
    for (const auto& [b, z] : nummern) {
        // The box grows by one pixel at the sides and two above and below, then is held within the
        // rendering. At 400 dpi an image from 50 to 60 points spans pixels 276 to 334.
        const int x0 = std::max(0, pixel(b->x0, -1, bild.breite));
        const int x1 = std::min(bild.breite, pixel(b->x1, 1, bild.breite));
        const int y0 = std::max(0, pixel(b->top, -2, bild.hoehe));
        const int y1 = std::min(bild.hoehe, pixel(b->bottom, 2, bild.hoehe));
        // Boxes that shrink to less than 4 pixels at the edge of the rendering hold nothing
        // readable.
        if (x1 - x0 < 4 || y1 - y0 < 4) continue;
        aus.push_back({page_index, *b, *z, _ohne_linienzeilen(ausschneiden(bild, x0, y0, x1, y1))});
    }
    return aus;
}

std::vector<std::u32string> _nummernbilder_lesen(const std::vector<Nummernbild>& sammlung) {
    // Sized up front, so that each early exit or failed tile leaves empty texts at the right
    // indices.
    std::vector<std::u32string> texte(sammlung.size());
    const Texterkennung t = texterkennung();
    if (!t.zeile_lesen) return texte;
    for (std::size_t von = 0; von < sammlung.size(); von += _NUMMERNBILDER_JE_KACHEL) {
        const std::size_t bis = std::min(sammlung.size(), von + _NUMMERNBILDER_JE_KACHEL);
        std::vector<std::pair<int, int>> spannen;
        const pdf::Rasterbild k = kachel(sammlung, von, bis, spannen);
        std::vector<Erkanntwort> woerter;
        try {
            woerter = t.zeile_lesen(k, "en", 7, _NUMMERNBILD_ZEICHEN);
        } catch (const std::exception&) {
            stille_ausnahme("extract._nummernbilder_lesen:ocr");
            // A failed tile costs only its own clippings their texts; the following tiles are
            // still read.
            continue;
        }
        // The words of a clipping are joined in list order, so they must run from left to right.
        std::stable_sort(woerter.begin(), woerter.end(), [](const Erkanntwort& a, const Erkanntwort& b) { return a.x0 < b.x0; });
        for (std::size_t i = von; i < bis; ++i) {
            const auto [links, rechts] = spannen[i - von];
            std::u32string text;
            for (const Erkanntwort& w : woerter) {
                const double mitte = (w.x0 + w.x1) / 2;
                // The centre decides, so a word box slightly wider than its clipping still counts.
                // With 120 pixels between clippings and 5 of slack, no word can fall to two of
                // them. Parts are joined without blanks: "(a" and ")" give "(a)".
                if (mitte >= links - WORT_SPIELRAUM && mitte <= rechts + WORT_SPIELRAUM) text += w.text;
            }
            texte[i] = text::strip(text);
        }
    }
    return texte;
}

bool _nummer_plausibel(std::u32string_view t) {
    static const text::Regex form(U"[(\\[]?[A-Za-z0-9]{1,4}[.)\\]]?(?:[A-Za-z0-9]{1,3}[.)]?)*");
    if (!form.fullmatch(t)) return false;
    // Beyond three characters a digit is required, which keeps out ordinary words: "text" fits the
    // pattern but is refused, while "1.2.3" and "iv)" pass.
    return t.size() <= 3 || std::any_of(t.begin(), t.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

std::vector<Zeichen> _nummernbilder_einsetzen(std::vector<Zeichen> chars, std::span<const Nummernbild> ausschnitte,
                                              std::span<const std::u32string> texte) {
    for (std::size_t i = 0; i < ausschnitte.size() && i < texte.size(); ++i) {
        const std::u32string& t = texte[i];
        if (t.empty() || !_nummer_plausibel(t)) continue;
        const Nummernbild& n = ausschnitte[i];
        // The image width is shared out evenly: "(a)" over 50 to 62 points gives characters at 50,
        // 54 and 58, and the blank runs from 62 to the start of the line.
        const double s = (n.bild.x1 - n.bild.x0) / static_cast<double>(t.size());
        const std::u32string mit_blank = t + U" ";
        for (std::size_t k = 0; k < mit_blank.size(); ++k) {
            // Copying the line's first character carries over its remaining attributes, and the
            // vertical position is the line's rather than the image's, so the number falls into
            // the same line.
            Zeichen z = n.erstes;
            z.text = std::u32string(1, mit_blank[k]);
            z.x0 = n.bild.x0 + static_cast<double>(k) * s;
            z.x1 = k < t.size() ? n.bild.x0 + static_cast<double>(k + 1) * s : n.erstes.x0;
            z.top = n.erstes.top;
            z.bottom = n.erstes.bottom;
            z.height = z.bottom - z.top;
            // The line may begin up to 2 points inside the image, which would give the blank a
            // negative width.
            z.width = std::max(0.1, z.x1 - z.x0);
            z.doctop = n.erstes.doctop;
            // New characters go to the end of the list; only their coordinates say that they stand
            // before the line.
            chars.push_back(std::move(z));
        }
    }
    return chars;
}

}  // namespace quarvel::reading
