/*
 * Reads running heads and background elements from PDFs and writes the note about removed
 * elements. _removed_background_flowables collects the slanted watermark wording of both versions
 * and one logo picture, then builds a page from them in German or English. For the running head,
 * _dominant_header_text picks the recurring top line of one PDF and _header_redline_segments
 * compares two such lines by words. The functions that read a PDF catch exceptions and return what
 * they have or nothing, so an unreadable file costs the element and not the whole output.
 */
#include "quarvel/faithful/kopf_hintergrund.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/faithful/schriften.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/kopf_fusszeilen.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/seitenzeichen.hpp"

namespace quarvel::faithful {

namespace fs = std::filesystem;

namespace {

// In degrees; the watermark sample is both measured and drawn at this angle.
constexpr double WINKEL = 22.0;

// Splitting and joining with one blank keeps differences in spacing out of later comparisons and
// length tests.
std::u32string zusammengefasst(std::u32string_view t) { return text::join(text::split(t), U" "); }

// A character counts as turned when an off-diagonal matrix entry exceeds 5 percent of the larger
// diagonal one, which for a pure rotation is about 3 degrees. At 90 degrees the diagonal is zero,
// and the small floor keeps the limit above zero. Characters without a matrix count as upright.
bool gedreht(const reading::Zeichen& z) {
    if (!z.matrix) return false;
    const auto& m = *z.matrix;
    const double groesste = std::max({std::abs(m[0]), std::abs(m[3]), 0.000001});
    return std::abs(m[1]) > 0.05 * groesste || std::abs(m[2]) > 0.05 * groesste;
}

// Writes the rendering as a PNG file.
bool png_schreiben(const pdf::Rasterbild& bild, const fs::path& ziel) {
    if (bild.breite <= 0 || bild.hoehe <= 0) return false;
    cairo_surface_t* flaeche = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bild.breite, bild.hoehe);
    if (cairo_surface_status(flaeche) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns a surface object even on failure, and it is released like any other.
        cairo_surface_destroy(flaeche);
        return false;
    }
    // Cairo requires a flush before its pixel memory is written directly and the dirty mark
    // afterwards, so that it does not work with stale contents.
    cairo_surface_flush(flaeche);
    unsigned char* daten = cairo_image_surface_get_data(flaeche);
    const int schritt = cairo_image_surface_get_stride(flaeche);
    for (int y = 0; y < bild.hoehe; ++y) {
        // Rows are found by the stride in bytes, since cairo may pad them beyond four bytes per
        // pixel.
        auto* zeile = reinterpret_cast<std::uint32_t*>(daten + static_cast<std::ptrdiff_t>(y) * schritt);
        for (int x = 0; x < bild.breite; ++x) {
            // The source holds three bytes per pixel without padding. At width 100, the pixel x =
            // 2, y = 1 starts at byte (100 + 2) * 3 = 306.
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(bild.breite) + static_cast<std::size_t>(x)) * 3;
            // CAIRO_FORMAT_RGB24 keeps each pixel in a 32-bit word with red in bits 16 to 23,
            // green in 8 to 15 and blue in 0 to 7; the top byte is unused.
            zeile[x] = (std::uint32_t{bild.pixel[i]} << 16) | (std::uint32_t{bild.pixel[i + 1]} << 8) | bild.pixel[i + 2];
        }
    }
    cairo_surface_mark_dirty(flaeche);
    const bool gut = cairo_surface_write_to_png(flaeche, ziel.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(flaeche);
    return gut;
}

// The texts of the note in one language.
struct Hinweistexte {
    const char* ueberschrift;
    const char* einleitung_eins;
    const char* einleitung_zwei;
    const char* eines;
    const char* erstens;
    const char* zweitens;
    const char* wasserzeichen;  // %1 lead-in, %2 carrier
    const char* beide;
    const char* ursprung;
    const char* geaendert;
    const char* zwei_fassungen;  // %1 original wording, %2 revised wording
    const char* ein_wortlaut;    // %1 wording
    const char* logo;            // %1 lead-in
};

// The strings fill the fields by position, so both language tables must keep the order of
// Hinweistexte. The lead-ins end in a blank because the patterns continue directly after %1.
const Hinweistexte DEUTSCH{
    "Hinweis zu entfernten Hintergrundelementen",
    "Für einen originalgetreuen Textvergleich wurde ein Gestaltungselement aus dem Vergleich herausgenommen, das nicht "
    "Teil des Vertragstextes ist. Ohne diese Bereinigung würden seine Zeichen zeichenweise in den Fließtext verwoben "
    "und der Vergleich damit unbrauchbar.",
    "Für einen originalgetreuen Textvergleich wurden zwei Gestaltungselemente aus dem Vergleich herausgenommen, die "
    "nicht Teil des Vertragstextes sind. Ohne diese Bereinigung würden ihre Zeichen zeichenweise in den Fließtext "
    "verwoben und der Vergleich damit unbrauchbar.",
    "Es handelt sich um ",
    "Erstens ",
    "Zweitens ",
    "%1ein diagonal gesetztes Wasserzeichen (Kanzlei- und Zeitstempel), das %2 trug. Sein Wortlaut lautete:",
    "beide verglichenen Fassungen",
    "die ursprüngliche Fassung",
    "die geänderte Fassung",
    "Wortlaut je Fassung: ursprünglich „%1“, geändert „%2“.",
    "Wortlaut: „%1“.",
    "%1ein Briefkopf-Logo, das als Bild im Seitenkopf lag. Es ist nachstehend wiedergegeben und wurde ausschließlich "
    "aus dem Textvergleich entfernt; am materiellen Inhalt der Fassungen ändert sich dadurch nichts.",
};

const Hinweistexte ENGLISCH{
    "Note on removed background elements",
    "For a faithful text comparison, one design element that is not part of the contract text was removed. Without "
    "this cleanup its characters would be woven into the running text and render the comparison unusable.",
    "For a faithful text comparison, two design elements that are not part of the contract text were removed. "
    "Without this cleanup their characters would be woven into the running text and render the comparison unusable.",
    "This is ",
    "First, ",
    "Second, ",
    "%1a diagonal watermark (firm and time stamp) carried by %2. Its wording was:",
    "both compared versions",
    "the original version",
    "the revised version",
    "Wording per version: original “%1”, revised “%2”.",
    "Wording: “%1”.",
    "%1a letterhead logo placed as an image in the page header, reproduced below. It was removed only from the text "
    "comparison and does not affect the substance of either version.",
};

// The pattern with %1 and %2 replaced in one pass (a wording that holds "%2" stays as it is).
std::string einsetzen(std::string_view muster, const std::string& eins, const std::string& zwei = {}) {
    std::string aus;
    for (std::size_t i = 0; i < muster.size(); ++i) {
        // A percent sign followed by anything but 1 or 2 is copied as it stands.
        if (muster[i] == '%' && i + 1 < muster.size() && (muster[i + 1] == '1' || muster[i + 1] == '2')) {
            aus += muster[i + 1] == '1' ? eins : zwei;
            ++i;
        } else {
            aus += muster[i];
        }
    }
    return aus;
}

layout::Absatzstil notizstil(const std::string& schnittname, double groesse, double zeilenabstand, double nach) {
    const Schnitt s = schnitt_aus_name(schnittname);
    layout::Absatzstil stil;
    stil.familie = s.familie;
    stil.fett = s.fett;
    stil.groesse = groesse;
    stil.zeilenabstand = zeilenabstand;
    stil.abstand_nach = nach;
    return stil;
}

std::shared_ptr<layout::Absatz> absatz(const std::string& text, const layout::Absatzstil& stil) {
    return std::make_shared<layout::Absatz>(layout::Text{{text, {}, ""}}, stil);
}

std::string wortlaut(std::u32string_view t) { return text::to_utf8(_esc(t)); }

}  // namespace

std::u32string _dominant_header_text(const fs::path& pdf) {
    try {
        const auto seiten = reading::pdf_page_data(pdf);
        std::map<std::u32string, std::size_t> zaehler;
        std::vector<std::u32string> reihe;
        std::map<std::u32string, std::u32string> anzeige;
        reading::Bandtexte erste_zeilen;
        for (std::size_t i = 0; i < seiten->size() && i < 16; ++i) {
            const reading::PageData& seite = (*seiten)[i];
            // Written as a negation so that a height that is not a number is skipped as well.
            if (!(seite.height > 0)) continue;
            // Collects the visible characters in the top 16 percent of the page, which is about
            // 135 points on a page 842 points high. Turned characters are dropped first, so that a
            // diagonal watermark does not mix into the line.
            std::vector<reading::Zeichen> oben;
            for (reading::Zeichen& z : reading::_drop_rotated_chars(seite.chars))
                if (z.top < 0.16 * seite.height && !text::strip(z.text).empty()) oben.push_back(std::move(z));
            if (oben.empty()) continue;
            double kleinstes = oben.front().top;
            for (const auto& z : oben) kleinstes = std::min(kleinstes, z.top);
            // Characters up to 6 points below the highest one still belong to the first line,
            // which allows for different sizes and small shifts of the baseline.
            std::vector<const reading::Zeichen*> zeile;
            for (const auto& z : oben)
                if (z.top <= kleinstes + 6) zeile.push_back(&z);
            // The order of characters in a PDF need not be the reading order, so they are sorted
            // from left to right.
            std::stable_sort(zeile.begin(), zeile.end(), [](const auto* a, const auto* b) { return a->x0 < b->x0; });
            std::u32string t;
            for (std::size_t k = 0; k < zeile.size(); ++k) {
                const double groesse = zeile[k]->size > 0 ? zeile[k]->size : 10;
                // Blanks were filtered out above, so word gaps are recovered from the distances.
                // At size 10 a distance above 1.3 points becomes a blank; a character without a
                // size is treated as size 10.
                if (k > 0 && zeile[k]->x0 > zeile[k - 1]->x1 + 0.13 * groesse) t.push_back(U' ');
                t += zeile[k]->text;
            }
            t = zusammengefasst(t);
            // Very short lines, such as a bare page number, are not taken as a running head.
            if (t.size() < 4) continue;
            erste_zeilen.push_back({reading::normalize_hf(t)});
            const std::u32string schluessel = text::lower(t);
            // Spellings that differ in case are counted together. The first one seen is kept for
            // display, and reihe keeps the order of appearance.
            if (zaehler[schluessel]++ == 0) {
                reihe.push_back(schluessel);
                anzeige.emplace(schluessel, t);
            }
        }
        // Only a line that recurs like a running head counts: the title of a table or chart at
        // the top of a few pages is not one.
        const std::set<std::u32string> wiederkehrend = reading::_recurring_hf_set(erste_zeilen, {}, erste_zeilen.size());
        std::u32string beste;
        std::size_t haeufigkeit = 0;
        // The comparison is strict and follows the order of appearance, so the line seen first
        // wins a tie.
        for (const auto& s : reihe)
            if (zaehler[s] > haeufigkeit && wiederkehrend.count(reading::normalize_hf(anzeige[s]))) {
                haeufigkeit = zaehler[s];
                beste = anzeige[s];
            }
        return beste;
    } catch (const std::exception&) {
        return {};
    }
}

// For "Entwurf vom 1. Mai" against "Entwurf vom 2. Mai" the pieces are equal "Entwurf vom", del
// "1.", ins "2." and equal "Mai". They carry no blanks at their edges, so whoever sets them side
// by side has to add these.
std::vector<Kopfstueck> _header_redline_segments(std::u32string_view alt, std::u32string_view neu) {
    const std::vector<std::u32string> a = text::split(alt), b = text::split(neu);
    auto verbunden = [](const std::vector<std::u32string>& w, std::size_t von, std::size_t bis) {
        return text::join(std::vector<std::u32string>(w.begin() + static_cast<long>(von), w.begin() + static_cast<long>(bis)), U" ");
    };
    std::vector<Kopfstueck> aus;
    const engine::BlockMatcher<std::u32string> matcher(a, b, false);
    for (const engine::Opcode& op : matcher.opcodes()) {
        if (op.tag == engine::Tag::equal) {
            aus.push_back({verbunden(a, op.i1, op.i2), "equal"});
            continue;
        }
        if (op.i2 > op.i1) aus.push_back({verbunden(a, op.i1, op.i2), "del"});
        if (op.j2 > op.j1) aus.push_back({verbunden(b, op.j1, op.j2), "ins"});
    }
    return aus;
}

std::u32string _collect_watermark_text(const fs::path& pdf) {
    // Declared outside the try block, so that wording found before an exception is still returned.
    std::u32string beste;
    try {
        const auto seiten = reading::pdf_page_data(pdf);
        for (std::size_t i = 0; i < seiten->size() && i < 8; ++i) {
            std::u32string t;
            for (const reading::Zeichen& z : (*seiten)[i].chars)
                if (gedreht(z)) t += z.text;
            // The longest wording among the first eight pages wins, because a page may carry just
            // a part of it. On equal length the earlier page stays.
            t = zusammengefasst(t);
            if (t.size() > beste.size()) beste = std::move(t);
        }
    } catch (const std::exception&) {
        return beste;
    }
    return beste;
}

std::optional<fs::path> _render_logo_image(const fs::path& pdf, const fs::path& ordner) {
    try {
        const auto kopf = reading::_pdf_pages_head(pdf, 1);
        if (kopf->empty()) return std::nullopt;
        const reading::PageData& seite = kopf->front();
        // Takes the first image of the page that begins in its top quarter and less than 160
        // points from the left edge.
        const auto bild = std::find_if(seite.images.begin(), seite.images.end(), [&](const pdf::Bild& b) {
            return b.top < 0.25 * seite.height && b.x0 < 160;
        });
        if (bild == seite.images.end()) return std::nullopt;
        const double breite = std::max(1.0, bild->x1 - bild->x0);
        // The scale aims at a picture 280 pixels wide within 72 to 300 dpi. An image 140 points
        // wide gets scale 2, hence 144 dpi. One 20 points wide would need 14 and is held at 300
        // dpi, and one 400 points wide is raised to scale 1. The minimum width of 1 avoids a
        // division by zero.
        const double massstab = std::min(300.0 / 72.0, std::max(1.0, 280.0 / breite));
        // The crop is given as margins from the four page edges, so the right and bottom values
        // are subtracted from the page size. On a page 842 points high, an image ending at 90
        // leaves a bottom margin of 752. An image reaching past the right or bottom edge gets
        // margin 0 there.
        pdf::Rand rand;
        rand.links = bild->x0;
        rand.unten = std::max(0.0, seite.height - bild->bottom);
        rand.rechts = std::max(0.0, seite.width - bild->x1);
        rand.oben = bild->top;
        const auto raster = pdf::Dokument::oeffnen(pdf).rendern(0, 72.0 * massstab, rand);
        if (!raster) return std::nullopt;
        const fs::path ziel = ordner / "logo.png";
        if (!png_schreiben(*raster, ziel)) return std::nullopt;
        return ziel;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void _WatermarkSample::zeichnen(layout::Leinwand& leinwand, double x, double y) {
    double groesse = groesse_;
    const double projiziert = leinwand.textbreite(text_, familie_, groesse) * std::cos(WINKEL * M_PI / 180.0);
    // Text width grows in proportion to the size, so one correction is enough. In a frame of 450
    // points the limit is 427.5; a text 600 points wide at size 12 projects to about 556 and is
    // set at about 9.2. The size does not go below 6 by this step.
    if (projiziert > 0.95 * breite_) groesse = std::max(6.0, groesse * 0.95 * breite_ / projiziert);
    leinwand.text_gedreht(x + breite_ / 2, y + hoehe_ / 2, WINKEL, text_, familie_, groesse, {0.55, 0.55, 0.55});
}

layout::Story _removed_background_flowables(const fs::path& alt, const fs::path& neu, std::string_view lang,
                                             const std::string& schrift, const std::string& fett, double rahmenbreite) {
    const std::u32string wz_alt = _collect_watermark_text(alt);
    const std::u32string wz_neu = _collect_watermark_text(neu);
    // The longer wording serves as the sample, the original's on a tie. It is empty just when
    // neither version has one.
    const std::u32string& wasserzeichen = wz_alt.size() >= wz_neu.size() ? wz_alt : wz_neu;
    const fs::path ordner = _spuren_ordner("sv_bg_");
    // The revised version is tried first and the original when that gives no picture. Both write
    // to the same file name, which is no conflict because the second call follows a failed first
    // one.
    std::optional<fs::path> logo = _render_logo_image(neu, ordner);
    if (!logo) logo = _render_logo_image(alt, ordner);
    if (!logo) {
        // The error code form of remove_all does not throw on a file system error, so a folder
        // that cannot be removed does not stop the output. With a logo the folder stays, because
        // the picture is handed on by its path.
        std::error_code egal;
        fs::remove_all(ordner, egal);
    }
    // Returning before the page break is added means that a comparison without such elements gets
    // no extra page.
    if (wasserzeichen.empty() && !logo) return {};

    const std::u32string sprache = text::lower(text::from_utf8(lang));
    // An empty language counts as German, and so does any that begins with "de" in either case,
    // such as "de-AT".
    const Hinweistexte& t = sprache.empty() || text::starts_with(sprache, U"de") ? DEUTSCH : ENGLISCH;
    // Past the return above this is 1 or 2. It chooses the singular or plural introduction and
    // whether the items are counted as first and second.
    const int n = (wasserzeichen.empty() ? 0 : 1) + (logo ? 1 : 0);
    const layout::Absatzstil ueberschrift = notizstil(fett, 13, 17, 8);
    layout::Absatzstil fliess = notizstil(schrift, 10.5, 15, 6);
    fliess.ausrichtung = layout::Ausrichtung::block;
    layout::Absatzstil unterschrift = notizstil(schrift, 9, 12, 10);
    unterschrift.farbe = {0.4, 0.4, 0.4};

    layout::Story story;
    story.push_back(std::make_shared<layout::Seitenumbruch>());
    story.push_back(absatz(t.ueberschrift, ueberschrift));
    story.push_back(absatz(n == 1 ? t.einleitung_eins : t.einleitung_zwei, fliess));
    if (!wasserzeichen.empty()) {
        const char* traeger = !wz_alt.empty() && !wz_neu.empty() ? t.beide : !wz_alt.empty() ? t.ursprung : t.geaendert;
        story.push_back(absatz(einsetzen(t.wasserzeichen, n == 1 ? t.eines : t.erstens, traeger), fliess));
        const Schnitt regulaer = schnitt_aus_name(schrift);
        story.push_back(std::make_shared<_WatermarkSample>(wortlaut(wasserzeichen), rahmenbreite, regulaer.familie, 12, 150));
        // Both wordings are quoted when both exist and differ. Otherwise the single one is quoted,
        // which is then the same in both versions or present in just one.
        const bool zwei = !wz_alt.empty() && !wz_neu.empty() && wz_alt != wz_neu;
        story.push_back(absatz(zwei ? einsetzen(t.zwei_fassungen, wortlaut(wz_alt), wortlaut(wz_neu))
                                    : einsetzen(t.ein_wortlaut, wortlaut(wasserzeichen)),
                               unterschrift));
    }
    if (logo) {
        story.push_back(absatz(einsetzen(t.logo, n == 1 ? t.eines : t.zweitens), fliess));
        try {
            // The picture is at most 70 points wide and keeps its proportions: 280 by 120 pixels
            // become 70 by 30 points. If the pixel size cannot be read, the height is 70.
            const double breite = std::min(70.0, rahmenbreite);
            const auto pixel = layout::bildpixel(*logo);
            const double hoehe = pixel && pixel->first > 0 ? breite * pixel->second / pixel->first : 70.0;
            story.push_back(std::make_shared<layout::Bild>(*logo, breite, hoehe));
        } catch (const std::exception&) {
            // The sentence about the logo is already in the story at this point, so a failure here
            // leaves the note without the picture.
            stille_ausnahme("output_pdf_faithful._removed_background_flowables:1499");
        }
    }
    return story;
}

}  // namespace quarvel::faithful
