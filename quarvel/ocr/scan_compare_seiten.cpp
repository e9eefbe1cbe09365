// The output pages of the scan comparison: the new page's image with numbered markers at its
// changes and the annotation band below it, or a page of one version only in its frame; drawn at
// 300 dpi, sent out as JPEG at 200 dpi. The sizes below are those of the band at 200 dpi times
// 1.5, whole pixels cut.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/ocr/scan_compare.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

constexpr int BAND_KOPF = 96, BAND_ZEILE = 46, BAND_FUSS = 30, BAND_ABSTAND = 9;
constexpr int STREIFEN = 9, REGEL = 3;
constexpr double TEXT_X = 63;
constexpr double MARKE_RADIUS = 19, MARKE_SCHRIFT = 22;
constexpr double ZEILENMARKE_RADIUS = 15, ZEILENMARKE_SCHRIFT = 21;
constexpr double BANDSCHRIFT = 24, WORTMARKE = 36;
constexpr double LINIE = 3, RAHMEN = 7;

layout::Farbe farbe(const Rgb& c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0}; }
const layout::Farbe WEISS{1, 1, 1};

// Text placed by the top of its face, as the band is measured.
void text_oben(pdf_zeichnen::Bildtafel& tafel, double x, double oben, const std::string& t, const Bandschrift& s,
               const layout::Farbe& f) {
    tafel.text(x, oben + tafel.oberlaenge(s.familie, s.groesse, s.fett), t, s.familie, s.groesse, f, s.fett);
}

double breite(pdf_zeichnen::Bildtafel& tafel, const std::string& t, const Bandschrift& s) {
    return tafel.textbreite(t, s.familie, s.groesse, s.fett);
}

// A red disc with its number in white, centred by its drawn width.
void _circle(pdf_zeichnen::Bildtafel& tafel, double cx, double cy, double r, int nummer, const Bandschrift& s) {
    tafel.kreis_fuellen(cx, cy, r, farbe(_RED_RGB));
    const std::string t = std::to_string(nummer);
    text_oben(tafel, cx - breite(tafel, t, s) / 2, cy - r + std::max(1, static_cast<int>(0.22 * r)), t, s, WEISS);
}

// A rectangle outline of the width drawn inside the pixels (x0, y0) .. (x1, y1), both inclusive.
void umranden(pdf_zeichnen::Bildtafel& tafel, int x0, int y0, int x1, int y1, double w, const layout::Farbe& f) {
    tafel.rechteck_umranden(x0 + w / 2, y0 + w / 2, x1 + 1 - x0 - w, y1 + 1 - y0 - w, f, w);
}

std::string u8(std::u32string_view t) { return text::to_utf8(t); }

std::string gekuerzt(std::u32string_view t, std::size_t grenze) { return u8(_shorten(t, grenze)); }

int bandhoehe(std::size_t zeilen) {
    return BAND_KOPF + BAND_ZEILE + BAND_ZEILE * static_cast<int>(std::max<std::size_t>(1, zeilen)) + BAND_FUSS;
}

// The canvas of an output page: the page image (grey or RGB, 300 dpi) with room for the band
// below it, in the units of 300 dpi (breite x hoehe) and drawn at `dpi`. Below 300 dpi the page
// is reduced on its own, before anything is drawn on it, at the scale the whole canvas has
// (Lanczos): its pixels are those the reduced whole would have wherever neither a marker nor the
// band lies within four pixels, and a grey page is reduced on its one channel. The canvas then
// scales what is drawn on it.
class Leinwand {
public:
    Leinwand(const cv::Mat& seite, int band, int dpi)
        : breite(geprueft(seite).cols), hoehe(seite.rows + band),
          pixel(std::max(1, static_cast<int>(breite * (dpi / 300.0)))), zeilen(std::max(1, static_cast<int>(hoehe * (dpi / 300.0)))),
          tafel(pixel, zeilen, WEISS) {
        if (dpi == _DPI) {
            einsetzen(seite);
            return;
        }
        const double sx = static_cast<double>(pixel) / breite, sy = static_cast<double>(zeilen) / hoehe;
        cv::Mat klein;
        cv::resize(seite, klein, cv::Size(), sx, sy, cv::INTER_LANCZOS4);
        einsetzen(klein);
        tafel.massstab(sx, sy);
    }

    int breite, hoehe;   // in the units of 300 dpi
    int pixel, zeilen;   // the picture's own size
    pdf_zeichnen::Bildtafel tafel;

    // The picture as an RGB image.
    cv::Mat bild() {
        cv::Mat aus(zeilen, pixel, CV_8UC3);
        tafel.rgb(aus.data);
        return aus;
    }

private:
    static const cv::Mat& geprueft(const cv::Mat& seite) {
        if (seite.empty() || (seite.type() != CV_8UC3 && seite.type() != CV_8UC1)) throw ScanVergleichFehler("scan compare: no page image");
        return seite;
    }
    void einsetzen(const cv::Mat& bild) { tafel.pixel_setzen(bild.data, bild.cols, bild.rows, bild.channels(), bild.step[0]); }
};

// The band below the page: ground, stripe, rule, word mark, title and note; returns the top of its
// first item line.
double band(Leinwand& l, int seitenhoehe, std::string_view lang, std::string_view author, int output_pages, int page_number) {
    pdf_zeichnen::Bildtafel& tafel = l.tafel;
    const double oben = seitenhoehe + BAND_ABSTAND;
    const double hoehe = l.hoehe - oben;
    tafel.rechteck_fuellen(0, oben, l.breite, hoehe, farbe(_BAND_BG));
    tafel.rechteck_fuellen(0, oben, STREIFEN, hoehe, farbe(_BRAND_ORANGE));
    tafel.rechteck_fuellen(0, oben, l.breite, REGEL, farbe(_BRAND_BLUE));
    const Bandschrift marke = _load_font(WORTMARKE, true), normal = _load_font(BANDSCHRIFT, false);
    text_oben(tafel, 30, oben + 21, "Sem", marke, farbe(_BRAND_BLUE));
    const double sem = breite(tafel, "Sem", marke);
    text_oben(tafel, 30 + sem, oben + 21, "vora", marke, farbe(_BRAND_ORANGE));
    std::string titel = tr("scan_band_title", lang);
    if (output_pages > 1) titel += "  \xC2\xB7  " + tr("scan_page", lang, {{"n", page_number}});
    text_oben(tafel, 30 + breite(tafel, "Semvora", marke) + 15, oben + 21 + 9, titel, normal, farbe(_GRAY));
    text_oben(tafel, 30, oben + BAND_KOPF, tr("annot_band_note", lang, {{"a", std::string(author)}}), normal, farbe(_GRAY));
    return oben + BAND_KOPF + BAND_ZEILE;
}

void bandzeile(pdf_zeichnen::Bildtafel& tafel, double oben, int nummer, const ScanItem& it, std::string_view lang) {
    _circle(tafel, 36, oben + ZEILENMARKE_RADIUS, ZEILENMARKE_RADIUS, nummer, _load_font(ZEILENMARKE_SCHRIFT, true));
    const Bandschrift s = _load_font(BANDSCHRIFT, false);
    const layout::Farbe grau = farbe(_GRAY), rot = farbe(_RED_RGB), blau = farbe(_BLUE_RGB);
    double x = TEXT_X;
    auto stueck = [&](const std::string& t, const layout::Farbe& f) {
        text_oben(tafel, x, oben, t, s, f);
        x += breite(tafel, t, s);
    };
    if (it.kind == "graphic") {
        stueck(tr("scan_graphic", lang), grau);
    } else if (it.kind == "graphic_aussen") {
        stueck(gekuerzt(it.new_text, _TEXT_LIMIT), grau);
    } else if (it.kind == "ins") {
        stueck(tr("scan_added", lang) + ": ", grau);
        stueck(gekuerzt(it.new_text, _TEXT_LIMIT), blau);
    } else if (it.kind == "del") {
        stueck(tr("scan_removed", lang) + ": ", grau);
        stueck(gekuerzt(it.old_text, _TEXT_LIMIT), rot);
    } else {
        stueck(gekuerzt(it.old_text, _TEXT_LIMIT / 2), rot);
        x += 12;
        stueck("\xE2\x86\x92", grau);
        x += 12;
        stueck(gekuerzt(it.new_text, _TEXT_LIMIT / 2), blau);
    }
}

}  // namespace

std::u32string _shorten(std::u32string_view t, std::size_t limit) {
    std::u32string s = text::join(text::split(t), U" ");
    if (s.size() <= limit) return s;
    s = text::rstrip(std::u32string_view(s).substr(0, limit == 0 ? 0 : limit - 1));
    return s + U"\u2026";
}

Bandschrift _load_font(double size, bool bold) {
    const char* windir = std::getenv("WINDIR");
    const fs::path schriften = fs::path(windir && *windir ? windir : "C:\\Windows") / "Fonts";
    const std::vector<std::pair<fs::path, std::string>> wahl =
        bold ? std::vector<std::pair<fs::path, std::string>>{{schriften / "segoeuib.ttf", "Segoe UI"},
                                                             {schriften / "arialbd.ttf", "Arial"},
                                                             {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans"}}
             : std::vector<std::pair<fs::path, std::string>>{{schriften / "segoeui.ttf", "Segoe UI"},
                                                             {schriften / "arial.ttf", "Arial"},
                                                             {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"}};
    for (const auto& [datei, familie] : wahl) {
        std::error_code ec;
        if (fs::is_regular_file(datei, ec)) return {familie, size, bold};
    }
    return {"Sans", size, bold};
}

cv::Mat _compose_page(const cv::Mat& farbe_seite, const std::vector<ScanItem>& items, int first_number, std::string_view lang,
                      std::string_view author, int output_pages, int page_number, int dpi) {
    Leinwand leinwand(farbe_seite, bandhoehe(items.size()), dpi);
    pdf_zeichnen::Bildtafel& tafel = leinwand.tafel;
    const Bandschrift ziffern = _load_font(MARKE_SCHRIFT, true);
    const layout::Farbe rot = farbe(_RED_RGB);
    // A marker at the page's edge is moved inwards until it is whole: a line removed at the top
    // of the page or a box in its corner must not lose its disc or its frame.
    const double breite = farbe_seite.cols, hoehe = farbe_seite.rows;
    const auto innen = [](double v, double von, double bis) { return bis < von ? von : std::clamp(v, von, bis); };
    const auto scheibe = [&](double cx, double cy, int n) {
        _circle(tafel, innen(cx, MARKE_RADIUS + 1, breite - MARKE_RADIUS - 1), innen(cy, MARKE_RADIUS + 1, hoehe - MARKE_RADIUS - 1),
                MARKE_RADIUS, n, ziffern);
    };
    int nummer = first_number;
    for (const ScanItem& it : items) {
        if (it.kind == "del" && !it.box) {
            const double y = innen(it.y_ref, LINIE, hoehe - LINIE);
            tafel.linie(45, y, 225, y, rot, LINIE);
            scheibe(30, y, nummer);
        } else if (it.box) {
            const Kasten& b = *it.box;
            umranden(tafel, static_cast<int>(innen(b[0] - 4, 0, breite - 1)), static_cast<int>(innen(b[1] - 3, 0, hoehe - 1)),
                     static_cast<int>(innen(b[2] + 4, 0, breite - 1)), static_cast<int>(innen(b[3] + 3, 0, hoehe - 1)), LINIE, rot);
            scheibe(b[0] - 12, b[1] - 9, nummer);
        }
        ++nummer;
    }
    double oben = band(leinwand, farbe_seite.rows, lang, author, output_pages, page_number);
    if (items.empty()) text_oben(tafel, TEXT_X, oben, tr("scan_no_changes", lang), _load_font(BANDSCHRIFT, false), farbe(_GRAY));
    nummer = first_number;
    for (const ScanItem& it : items) {
        bandzeile(tafel, oben, nummer++, it, lang);
        oben += BAND_ZEILE;
    }
    return leinwand.bild();
}

cv::Mat _compose_whole_page(const cv::Mat& farbe_seite, std::string_view art, int number, std::string_view lang,
                            std::string_view author, int output_pages, int page_number, int dpi) {
    const bool eingefuegt = art == "ins";
    const layout::Farbe rahmen = farbe(eingefuegt ? _BLUE_RGB : _RED_RGB);
    Leinwand leinwand(farbe_seite, bandhoehe(1), dpi);
    pdf_zeichnen::Bildtafel& tafel = leinwand.tafel;
    umranden(tafel, 3, 3, farbe_seite.cols - 3, farbe_seite.rows - 3, RAHMEN, rahmen);
    _circle(tafel, 33, 33, 21, number, _load_font(MARKE_SCHRIFT, true));
    const double oben = band(leinwand, farbe_seite.rows, lang, author, output_pages, page_number);
    _circle(tafel, 36, oben + ZEILENMARKE_RADIUS, ZEILENMARKE_RADIUS, number, _load_font(ZEILENMARKE_SCHRIFT, true));
    text_oben(tafel, TEXT_X, oben, tr(eingefuegt ? "scan_page_inserted" : "scan_page_removed", lang), _load_font(BANDSCHRIFT, false),
              rahmen);
    return leinwand.bild();
}

std::optional<std::string> _jpeg_seite(const cv::Mat& seite, int dpi) {
    if (seite.empty() || seite.type() != CV_8UC3) return std::nullopt;
    cv::Mat klein = seite;
    if (dpi != _OVERLAY_OUTPUT_DPI) {
        const double faktor = static_cast<double>(_OVERLAY_OUTPUT_DPI) / dpi;
        const cv::Size groesse(std::max(1, static_cast<int>(seite.cols * faktor)), std::max(1, static_cast<int>(seite.rows * faktor)));
        cv::resize(seite, klein, groesse, 0, 0, cv::INTER_LANCZOS4);
    }
    if (!klein.isContinuous()) klein = klein.clone();
    return jpeg::kodieren(klein.data, klein.cols, klein.rows, _OVERLAY_JPEG_QUALITY);
}

}  // namespace quarvel::ocr
