/*
 * Turns the pages of a PDF into page data and judges whether their text can be used. Each page
 * goes from the library's raw page through zeichen_aus into a PageData, whose characters also
 * carry a position running down the whole document. Whole readings are shared through a small
 * locked cache, which both pdf_page_data and _pdf_pages_head look in before they open the file.
 * The two checks at the end work on finished data alone: one finds images with hardly any text on
 * them, the other text made up of glyph placeholders.
 */
#include "quarvel/reading/pdf_seiten.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

namespace {

using CacheKey = Dateistand;

// The oldest stored file goes first; a hit in im_cache does not renew an entry's place.
constexpr std::size_t CACHE_DATEIEN = 2;

// The page cache: the files in the order they were stored, oldest first. Locked so that a
// reading thread and the window's clean-up at the end of a run cannot meet inside the list.
struct Seitencache {
    std::mutex sperre;
    std::deque<std::pair<CacheKey, std::shared_ptr<const PdfSeiten>>> eintraege;
};

Seitencache& cache() {
    static Seitencache c;
    return c;
}

// The returned pointer shares ownership, so the pages outlive their removal from the cache. The
// lock ends with this call, which lets pdf_page_data take the non-recursive mutex again
// afterwards.
std::shared_ptr<const PdfSeiten> im_cache(const CacheKey& key) {
    std::lock_guard sperre(cache().sperre);
    for (const auto& [k, seiten] : cache().eintraege)
        if (k == key) return seiten;
    return nullptr;
}

Zeichen zeichen_aus(pdf::Glyphe&& g, double doctop0) {
    Zeichen z;
    // Only text of several units is normalised, so that a letter and its combining accent can
    // become one character.
    z.text = g.text.size() > 1 ? text::nfc(g.text) : std::move(g.text);
    z.x0 = g.x0;
    z.x1 = g.x1;
    z.top = g.top;
    z.bottom = g.bottom;
    z.size = g.size;
    z.height = g.bottom - g.top;
    z.width = g.x1 - g.x0;
    z.fontname = g.schrift;
    z.matrix = g.matrix;
    z.upright = g.upright;
    z.unterlaenge = static_cast<float>(g.unterlaenge);
    z.doctop = doctop0 + g.top;
    z.non_stroking_color = g.fuellfarbe;
    z.stroking_color = g.strichfarbe;
    return z;
}

PdfSeiten seiten_lesen(const fs::path& path, std::size_t hoechstens) {
    const pdf::Dokument doc = pdf::Dokument::oeffnen(path);
    // A negative page count must become 0 before the cast, or it would turn into a huge unsigned
    // number.
    const auto anzahl = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, doc.seitenzahl())), hoechstens);
    PdfSeiten seiten;
    seiten.reserve(anzahl);
    double doctop = 0;
    for (std::size_t i = 0; i < anzahl; ++i) {
        seiten.push_back(seitendaten(doc, static_cast<int>(i), doctop));
        // With pages 800 and 600 high, the third page starts at 1400.
        doctop += seiten.back().height;
    }
    return seiten;
}

}  // namespace

const std::string& Zeichen::font() const {
    // Static because a reference is returned, which must stay valid when there is no font name.
    static const std::string leer;
    return fontname ? *fontname : leer;
}

Seitenobjekte seiten_objekte(const pdf::Dokument& doc, int index, double doctop0) {
    pdf::Seite roh = doc.seite(index);
    Seitenobjekte objekte;
    PageData& seite = objekte.seite;
    seite.width = roh.width;
    seite.height = roh.height;
    seite.chars.reserve(roh.glyphen.size());
    for (pdf::Glyphe& g : roh.glyphen) seite.chars.push_back(zeichen_aus(std::move(g), doctop0));
    seite.images = std::move(roh.bilder);
    seite.lines = std::move(roh.linien);
    seite.rects = std::move(roh.rechtecke);
    seite.werte = std::move(roh.werte);
    // Counted before the move in the next line, which empties the vector.
    seite.curves = roh.kurven.size();
    objekte.curves = std::move(roh.kurven);
    return objekte;
}

PageData seitendaten(const pdf::Dokument& doc, int index, double doctop0) {
    return std::move(seiten_objekte(doc, index, doctop0).seite);
}

std::size_t pdf_zeichenzahl(const pdf::Dokument& doc, int index) { return doc.glyphenzahl(index); }

std::optional<CacheKey> _pdf_cache_key(const fs::path& path) { return dateistand(path); }

std::shared_ptr<const PdfSeiten> pdf_page_data(const fs::path& path) {
    const auto key = _pdf_cache_key(path);
    if (key)
        if (auto seiten = im_cache(*key)) return seiten;
    // The largest std::size_t sets no limit, and the lock is not held during the slow reading.
    // Without a key the result is returned but not stored.
    auto seiten = std::make_shared<const PdfSeiten>(seiten_lesen(path, static_cast<std::size_t>(-1)));
    if (key) {
        std::lock_guard sperre(cache().sperre);
        auto& eintraege = cache().eintraege;
        eintraege.emplace_back(*key, seiten);
        while (eintraege.size() > CACHE_DATEIEN) eintraege.pop_front();
    }
    return seiten;
}

std::shared_ptr<const PdfSeiten> _pdf_pages_head(const fs::path& path, std::size_t n) {
    const auto key = _pdf_cache_key(path);
    if (key)
        if (auto seiten = im_cache(*key))
            return std::make_shared<const PdfSeiten>(seiten->begin(), seiten->begin() + static_cast<std::ptrdiff_t>(std::min(n, seiten->size())));
    // Not stored: pdf_page_data would take these first pages for the whole file.
    return std::make_shared<const PdfSeiten>(seiten_lesen(path, n));
}

void pdf_seitencache_leeren() noexcept {
    std::lock_guard sperre(cache().sperre);
    cache().eintraege.clear();
}

std::vector<std::array<double, 4>> _image_only_regions(const PageData& page) {
    std::vector<std::array<double, 4>> regionen;
    const double flaeche = page.width * page.height;
    if (!(flaeche > 0) || page.images.empty()) return regionen;
    for (const pdf::Bild& bild : page.images) {
        const double x0 = bild.x0, top = bild.top, x1 = bild.x1, bottom = bild.bottom;
        const double breite = x1 - x0, hoehe = bottom - top;
        // On a page of 600 by 800 the area limit is 14400, so an image of 100 by 100 is passed
        // over and one of 160 by 100 is examined. The negated comparisons also drop NaN sizes.
        if (!(breite >= 40) || !(hoehe >= 20) || breite * hoehe < 0.03 * flaeche) continue;
        int innen = 0;
        for (const Zeichen& z : page.chars) {
            if (text::strip(z.text).empty()) continue;
            // A character belongs to the image when its centre lies inside or on the edge; up to
            // three are tolerated.
            const double mx = (z.x0 + z.x1) / 2, my = (z.top + z.bottom) / 2;
            if (mx >= x0 && mx <= x1 && my >= top && my <= bottom && ++innen > 3) break;
        }
        if (innen <= 3) regionen.push_back({x0, top, x1, bottom});
    }
    return regionen;
}

bool _text_layer_unusable(std::u32string_view text, std::size_t entfernte_platzhalter) {
    // A placeholder taken out of the text counts as if it stood there, its letters included.
    if (text::strip(text).size() + entfernte_platzhalter * 7 < 40) return false;
    std::size_t platzhalter = entfernte_platzhalter, buchstaben = 3 * entfernte_platzhalter;
    static constexpr std::u32string_view ANFANG = U"(cid:";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text::is_alpha(text[i])) ++buchstaben;
        if (text.compare(i, ANFANG.size(), ANFANG) != 0) continue;
        std::size_t j = i + ANFANG.size();
        while (j < text.size() && text::is_space(text[j])) ++j;
        const std::size_t ziffern_ab = j;
        while (j < text.size() && text::is_decimal(text[j])) ++j;
        // "(cid: 12)" counts, "(cid:)" does not. The outer loop still walks through the
        // placeholder, so its three letters are counted as well.
        if (j > ziffern_ab && j < text.size() && text[j] == U')') ++platzhalter;
    }
    // Each placeholder brings three letters of its own, so one letter outside them is enough for
    // false: six placeholders alone give 18 against 18 and true, one more letter gives 18 against
    // 19.
    return platzhalter >= 5 && (buchstaben == 0 || 3 * platzhalter >= buchstaben);
}

}  // namespace quarvel::reading
