/*
 * Judges layout by measurement: it finds indent levels, evens out the indents of paragraphs with
 * like markers, and locates raised footnote digits and the start of a page's footnotes.
 * _einzugsebenen_bilden makes the levels that _einzugsebene then matches a left edge against, and
 * both need the same body edge. The two row tests share the medians from zeilenmass, while
 * _fussnotenbereich works on the blocks of a whole page. Vertical positions grow downwards, so a
 * smaller value lies higher.
 */
#include "quarvel/reading/einzug_fussnoten.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/median.hpp"

namespace quarvel::reading {

// Relies on the map's ascending order to merge neighbouring edges. A level keeps its leftmost edge
// and later ones add only their count, so levels cannot drift: with tolerance T, edges at x,
// x+0.8T and x+1.6T give two levels, at x and x+1.6T.
std::vector<double> _einzugsebenen_bilden(const std::map<double, long>& kanten, double koerper_links) {
    std::vector<std::pair<double, long>> ebenen;
    for (const auto& [kante, anzahl] : kanten) {
        const double abstand = kante - koerper_links;
        if (abstand <= _EINZUG_MINDEST || abstand > _EINZUG_HOECHST) continue;
        if (!ebenen.empty() && kante - ebenen.back().first <= _EINZUG_TOLERANZ)
            ebenen.back().second += anzahl;
        else
            ebenen.emplace_back(kante, anzahl);
    }
    std::vector<double> aus;
    // The minimum count is applied after merging, so slightly scattered edges support a level
    // together.
    for (const auto& [kante, anzahl] : ebenen)
        if (anzahl >= _EINZUG_MINDESTZAHL) aus.push_back(kante);
    return aus;
}

// Returns the distance of the nearest level from the body edge, not the level itself, and 0 when
// none is near. The window of 1.5 tolerances covers the edges merged into a level, which lie up to
// one tolerance to its right.
double _einzugsebene(double links, double koerper_links, const std::vector<double>& ebenen) {
    std::optional<double> beste;
    for (double e : ebenen) {
        const double d = std::abs(e - links);
        if (d > 1.5 * _EINZUG_TOLERANZ) continue;
        // On a tie the smaller level wins, whatever the order of the list: an edge at 92 between
        // levels 90 and 94 takes 90, and with the body at 70 the result is 20.
        if (!beste || d < std::abs(*beste - links) || (d == std::abs(*beste - links) && e < *beste)) beste = e;
    }
    if (!beste) return 0.0;
    const double einzug = *beste - koerper_links;
    return einzug >= _EINZUG_MINDEST ? einzug : 0.0;
}

// Reduces a leading marker to its pattern, so "(12)" gives "(n)", "b)" gives "x)" and "3." gives
// "n."; text without a marker gives an empty string.
std::u32string _marke_art(std::u32string_view t) {
    static const text::Regex marke(R"(^\s*(\(\d+\)|\[\d+\]|\d+\.|[A-Za-z]\)|\([A-Za-z]\)|§\s*\d+))");
    const auto m = marke.search(t);
    if (!m) return {};
    std::u32string art;
    bool in_ziffern = false;
    for (char32_t c : m->group(t, 1)) {
        if (text::is_decimal(c)) {
            // A run of digits becomes a single n, so "9." and "10." fall into one group.
            if (!in_ziffern) art += U'n';
            in_ziffern = true;
            continue;
        }
        in_ziffern = false;
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
            art += U'x';
        else if (!text::is_space(c))
            art += c;
    }
    return art;
}

// Works in place through pointers into paare, which must therefore not grow or shrink while the
// groups are in use. Paragraphs without a marker are not touched.
void _einzug_vereinheitlichen(std::vector<Absatzpaar>& paare) {
    std::vector<std::u32string> arten;
    std::vector<std::vector<engine::ParaFormat*>> gruppen;
    for (auto& [t, format] : paare) {
        const std::u32string art = _marke_art(t);
        if (art.empty()) continue;
        const auto it = std::find(arten.begin(), arten.end(), art);
        if (it == arten.end()) {
            arten.push_back(art);
            gruppen.push_back({&format});
        } else {
            gruppen[static_cast<std::size_t>(it - arten.begin())].push_back(&format);
        }
    }
    for (const auto& gruppe : gruppen) {
        if (gruppe.size() < _EINZUG_GRUPPE_MINDEST) continue;
        // Values in order of first appearance, with their counts.
        std::vector<std::pair<int, std::size_t>> zaehlung;
        for (const auto* f : gruppe) {
            auto it = std::find_if(zaehlung.begin(), zaehlung.end(), [&](const auto& p) { return p.first == f->indent_twips; });
            if (it == zaehlung.end())
                zaehlung.emplace_back(f->indent_twips, 1);
            else
                ++it->second;
        }
        // Among equally frequent values max_element takes the first, which is the one that
        // appeared first.
        const auto vorherrschend = std::max_element(zaehlung.begin(), zaehlung.end(),
                                                    [](const auto& a, const auto& b) { return a.second < b.second; });
        const double n = static_cast<double>(gruppe.size());
        if (static_cast<double>(vorherrschend->second) / n < _EINZUG_VORHERRSCHEND) continue;
        for (auto* f : gruppe) {
            if (f->indent_twips == vorherrschend->first) continue;
            // Each deviating value is judged by its own share. With 17 of 20 paragraphs at 360, 2
            // at 720 and 1 at 400, the shares are 0.85, 0.1 and 0.05, and only values rare enough
            // are replaced. The counts are not updated, so the order of paragraphs does not
            // matter.
            const auto eigen = std::find_if(zaehlung.begin(), zaehlung.end(),
                                            [&](const auto& p) { return p.first == f->indent_twips; });
            if (static_cast<double>(eigen->second) / n <= _EINZUG_AUSNAHME) f->indent_twips = vorherrschend->first;
        }
    }
}

namespace {

struct Zeilenmass {
    double groesse = 0;  // median size
    double mitte = 0;    // median vertical middle
};

// Median size and middle of a row that the raised-digit tests look at; nothing for rows of
// fewer than 3 characters, with a recognised word, or without a positive median size.
std::optional<Zeilenmass> zeilenmass(std::span<const Zeilenzeichen> zeile) {
    if (zeile.size() < 3) return std::nullopt;
    std::vector<double> groessen, mitten;
    for (const auto& z : zeile) {
        if (z.ocr_word) return std::nullopt;
        // Characters without a positive size are left out of the size median but still count for
        // the middle.
        if (z.size > 0) groessen.push_back(z.size);
        mitten.push_back(z.ymid);
    }
    const double g = oberer_median(std::move(groessen), 0.0);
    if (!(g > 0)) return std::nullopt;
    return Zeilenmass{g, oberer_median(std::move(mitten), 0.0)};
}

}  // namespace

// Returns positions within the row. At median size 10 and middle 500, a digit of size 6.5 with its
// middle at 498 passes, the limits being 6.8 and 498.2.
std::vector<std::size_t> _fussnotenmarken(std::span<const Zeilenzeichen> zeile) {
    const auto mass = zeilenmass(zeile);
    if (!mass) return {};
    std::vector<std::size_t> marken;
    for (std::size_t i = 0; i < zeile.size(); ++i) {
        const auto& z = zeile[i];
        if (text::is_digit(z.text) && z.size > 0 && z.size <= 0.68 * mass->groesse &&
            z.ymid < mass->mitte - 0.18 * mass->groesse)
            marken.push_back(i);
    }
    // Too many hits discard them all: a row of 40 characters may have 10, a row of 7 only 2.
    if (marken.size() > std::max<std::size_t>(2, zeile.size() / 4)) return {};
    return marken;
}

// Looks at the first character only, with milder limits than _fussnotenmarken: at median size 10
// and middle 500 they are 7.5 and 499. The row is not empty here, since zeilenmass turns away
// fewer than 3 characters.
bool _fussnotenmarke_am_zeilenanfang(std::span<const Zeilenzeichen> zeile) {
    const auto mass = zeilenmass(zeile);
    if (!mass) return false;
    const auto& z = zeile.front();
    return text::is_digit(z.text) && z.size > 0 && z.size <= 0.75 * mass->groesse &&
           z.ymid < mass->mitte - 0.1 * mass->groesse;
}

// Returns the index of the first footnote block, or -1. It may remove a block, so the index holds
// for content as it is after the call.
long _fussnotenbereich(std::vector<PageBlock>& content, double page_height) {
    const std::size_t n = content.size();
    if (!(page_height > 0) || n < 2) return -1;
    // Gap plus one line height, roughly the step from line to line: a block ending at 700 with
    // size 10 and the next starting at 715 give 25.
    auto abstand = [&](std::size_t a, std::size_t b) {
        const PageBlock& x = content[a];
        const double zeilenhoehe = x.size != 0 ? x.size : x.bbox[3] - x.bbox[1];
        return content[b].bbox[1] - x.bbox[3] + zeilenhoehe;
    };
    std::vector<double> abstaende, groessen;
    // A block starting well above the end of the one before, as at a column change, gives no
    // positive distance and is left out of the median.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (const double d = abstand(i, i + 1); d > 0) abstaende.push_back(d);
    for (const auto& b : content)
        if (b.size > 0) groessen.push_back(b.size);
    const double zeilenabstand = oberer_median(std::move(abstaende), 0.0);
    if (!(zeilenabstand > 0)) return -1;
    const double koerper = oberer_median(std::move(groessen), 0.0);

    // Recognises a note number standing as its own block: one or two digits, clearly smaller than
    // the next block, at about the same height and to its left.
    auto eigene_nummer = [&](std::size_t i) {
        if (i + 1 >= n) return false;
        const PageBlock& a = content[i];
        const PageBlock& b = content[i + 1];
        const std::u32string t = text::strip(a.text);
        if (t.empty() || t.size() > 2 || !text::is_decimal(t)) return false;
        return a.size > 0 && b.size > 0 && a.size < 0.85 * b.size && std::abs(a.bbox[1] - b.bbox[1]) <= b.size &&
               b.bbox[0] >= a.bbox[2] - 1.0;
    };
    // klein_bis_ende[i]: every block from i to the page's end is in small print.
    std::vector<bool> klein_bis_ende(n + 1, true);
    // Filled from the back; the extra last entry is true, so the final block depends on its own
    // size alone.
    for (std::size_t i = n; i-- > 0;)
        klein_bis_ende[i] = klein_bis_ende[i + 1] && content[i].size > 0 && content[i].size < 0.9 * koerper;
    // Reads the block before i, so i must be at least 1, which the loop below ensures.
    auto kleiner_apparat = [&](std::size_t i) {
        return koerper > 0 && klein_bis_ende[i] && content[i - 1].size >= 0.9 * koerper;
    };

    for (std::size_t i = 1; i < n; ++i) {
        const bool nummer = eigene_nummer(i);
        if (!content[i].fnmark && !nummer && !kleiner_apparat(i)) continue;
        if (content[i].bbox[1] < 0.55 * page_height) continue;
        const double textgroesse = nummer ? content[i + 1].size : content[i].size;
        // Small print needs less of a gap: with a median distance of 12 it takes 14.4, other text
        // 19.2.
        const double faktor = koerper > 0 && textgroesse > 0 && textgroesse < 0.9 * koerper ? 1.2 : 1.6;
        if (abstand(i - 1, i) < zeilenabstand * faktor) continue;
        // With the number gone, index i points at the note text that followed it.
        if (nummer) content.erase(content.begin() + static_cast<std::ptrdiff_t>(i));
        return static_cast<long>(i);
    }
    return -1;
}

}  // namespace quarvel::reading
