/*
 * Reads Tesseract's TSV bytes in one pass: the first line maps column names to positions, and each
 * later row becomes a word or is skipped without ending the pass. A row must have text, pass the
 * row rule and give four readable box numbers; only then is its box turned back, scaled and
 * stored. The list filters form a separate second step, which _tsv_woerter does not call itself.
 */
#include "quarvel/ocr/tesseract_tabelle.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/ocr/rauschfilter.hpp"

namespace quarvel::ocr {

namespace {

// The whole field must be one finite number: " 12\r" gives 12, while "12px", "" and "nan" give
// nothing.
std::optional<double> zahl(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (fehler != std::errc() || ende != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Empty fields are kept so that positions match the header: "a\t\tb" gives three fields, and an
// empty line one. The views point into the caller's buffer.
std::vector<std::string_view> teilen(std::string_view zeile) {
    std::vector<std::string_view> felder;
    std::size_t anfang = 0;
    while (true) {
        const std::size_t tab = zeile.find('\t', anfang);
        felder.push_back(zeile.substr(anfang, tab == std::string_view::npos ? std::string_view::npos : tab - anfang));
        if (tab == std::string_view::npos) break;
        anfang = tab + 1;
    }
    return felder;
}

}  // namespace

std::array<double, 4> _rotate_back(double x0, double top, double x1, double bottom, double winkel, int breite, int hoehe) {
    // The centre lies between the first and last pixel index, so a width of 101 gives 50.
    const double cx = (breite - 1) / 2.0, cy = (hoehe - 1) / 2.0;
    const double a = winkel * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
    // All four corners are turned, since any of them can become an extreme. On 101 x 101 pixels at
    // 90 degrees, the box (60, 50, 70, 55) becomes about (45, 60, 50, 70). Nothing is clipped to
    // the image.
    for (auto [x, y] : {std::pair{x0, top}, std::pair{x1, top}, std::pair{x0, bottom}, std::pair{x1, bottom}}) {
        const double dx = x - cx, dy = y - cy;
        const double xs = cx + dx * c - dy * s, ys = cy + dx * s + dy * c;
        min_x = std::min(min_x, xs);
        max_x = std::max(max_x, xs);
        min_y = std::min(min_y, ys);
        max_y = std::max(max_y, ys);
    }
    return {min_x, min_y, max_x, max_y};
}

Woerter _tsv_woerter(std::string_view tsv, double scale, double winkel, int breite, int hoehe) {
    Woerter woerter;
    std::size_t anfang = 0;
    std::map<std::string_view, std::size_t> spalte;
    bool kopf = true;
    while (anfang < tsv.size()) {
        std::size_t ende = tsv.find('\n', anfang);
        if (ende == std::string_view::npos) ende = tsv.size();
        const std::string_view zeile = tsv.substr(anfang, ende - anfang);
        anfang = ende + 1;
        const std::vector<std::string_view> felder = teilen(zeile);
        if (kopf) {
            for (std::size_t i = 0; i < felder.size(); ++i) {
                std::string_view f = felder[i];
                while (!f.empty() && f.back() == '\r') f.remove_suffix(1);
                // With CRLF line ends the last name would otherwise keep its '\r' and never be
                // found. Of repeated names the first position counts.
                spalte.emplace(f, i);
            }
            kopf = false;
            continue;
        }
        auto feld = [&](std::string_view name) -> std::optional<std::string_view> {
            auto it = spalte.find(name);
            if (it == spalte.end() || it->second >= felder.size()) return std::nullopt;
            return felder[it->second];
        };
        const auto roh = feld("text");
        if (!roh) continue;
        const std::u32string t = text::strip(text::from_utf8(*roh));
        // Tesseract also lists pages, blocks and lines as rows without text; they end here.
        if (t.empty()) continue;
        const auto c_feld = feld("conf");
        // A missing or unreadable confidence counts as -1 and is left to the row rule, whereas a
        // missing box value drops the row.
        const double conf = c_feld ? zahl(*c_feld).value_or(-1.0) : -1.0;
        const auto regel = _zeilenregel(t, conf);
        if (!regel) continue;
        const auto l = feld("left"), o = feld("top"), b = feld("width"), h = feld("height");
        if (!l || !o || !b || !h) continue;
        const auto lv = zahl(*l), ov = zahl(*o), bv = zahl(*b), hv = zahl(*h);
        if (!lv || !ov || !bv || !hv) continue;
        std::array<double, 4> kasten{*lv, *ov, *lv + *bv, *ov + *hv};
        // Turned before scaling, because breite and hoehe are measured in the table's own pixels;
        // scaled first, the box would turn about the wrong centre.
        if (winkel != 0.0) kasten = _rotate_back(kasten[0], kasten[1], kasten[2], kasten[3], winkel, breite, hoehe);
        OcrWord w = wort(kasten[0] * scale, kasten[1] * scale, kasten[2] * scale, kasten[3] * scale, regel->first, conf);
        w.unsicher = regel->second;
        woerter.push_back(std::move(w));
    }
    return woerter;
}

// Each filter works on what the one before it left, so their order can change the result.
Woerter _woerter_bereinigen(Woerter words) {
    words = _unsichere_pruefen(std::move(words));
    words = _entferne_linienrauschen(std::move(words));
    _entferne_randlesungen(words);
    return words;
}

}  // namespace quarvel::ocr
