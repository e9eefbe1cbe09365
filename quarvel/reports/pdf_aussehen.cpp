/*
 * Settles fonts, paragraph styles, footer, metadata and highlight colours for the PDF output.
 * register_unicode_fonts picks the base family, on which the fixed styles, the footer and the
 * fallback of resolve_font rest; para_style joins a resolved font with the body style to form the
 * style of a document paragraph. The font index, the base family and the fixed styles are built at
 * first use and kept for the life of the process, so fonts installed later go unnoticed. The
 * caches of resolve_font and para_style grow behind a mutex each.
 */
#include "quarvel/reports/pdf_aussehen.hpp"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/version.hpp"

namespace quarvel::reports {

namespace {

using layout::Absatzstil;
using layout::Ausrichtung;

// Lower case without blanks and hyphens: "Times New Roman" and "times-new-roman" meet.
std::string schluessel(std::string_view name) {
    std::string aus = text::to_utf8(text::lower(text::from_utf8(name)));
    std::erase_if(aus, [](char z) { return z == ' ' || z == '-'; });
    return aus;
}

// The family names fontconfig has, by key; the first name of a key wins.
const std::map<std::string, std::string>& familien() {
    static const std::map<std::string, std::string> index = [] {
        std::map<std::string, std::string> aus;
        // An empty pattern puts no condition on the fonts, so the list covers every font
        // fontconfig knows.
        FcPattern* muster = FcPatternCreate();
        FcObjectSet* felder = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* schriften = FcFontList(nullptr, muster, felder);
        if (schriften) {
            for (int i = 0; i < schriften->nfont; ++i) {
                FcChar8* name = nullptr;
                // A font can carry several family names, for instance in different languages; the
                // loop ends when n passes the last one. The name belongs to the font set and must
                // be copied before the set is destroyed.
                for (int n = 0; FcPatternGetString(schriften->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
                    const std::string familie(reinterpret_cast<const char*>(name));
                    aus.emplace(schluessel(familie), familie);
                }
            }
            FcFontSetDestroy(schriften);
        }
        FcObjectSetDestroy(felder);
        FcPatternDestroy(muster);
        return aus;
    }();
    return index;
}

// True when the family has a regular, a bold, an oblique or italic and a bold oblique face.
bool vier_schnitte(const char* familie) {
    // FcFontList gives only fonts that really have this family, whereas FcFontMatch would offer a
    // substitute and make a missing family look present.
    FcPattern* muster = FcPatternCreate();
    FcPatternAddString(muster, FC_FAMILY, reinterpret_cast<const FcChar8*>(familie));
    FcObjectSet* felder = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* schriften = FcFontList(nullptr, muster, felder);
    // First index bold, second slanted; italic and oblique count alike.
    bool gefunden[2][2] = {{false, false}, {false, false}};
    if (schriften) {
        for (int i = 0; i < schriften->nfont; ++i) {
            // These defaults stand when a face does not state the property.
            int gewicht = FC_WEIGHT_REGULAR;
            int neigung = FC_SLANT_ROMAN;
            FcPatternGetInteger(schriften->fonts[i], FC_WEIGHT, 0, &gewicht);
            FcPatternGetInteger(schriften->fonts[i], FC_SLANT, 0, &neigung);
            const bool fett = gewicht == FC_WEIGHT_BOLD;
            // Weights such as light, medium or semibold count for neither side, so they cannot
            // stand in for a missing regular or bold face.
            const bool normal = gewicht == FC_WEIGHT_REGULAR || gewicht == FC_WEIGHT_BOOK;
            if (fett || normal) gefunden[fett][neigung != FC_SLANT_ROMAN] = true;
        }
        FcFontSetDestroy(schriften);
    }
    FcObjectSetDestroy(felder);
    FcPatternDestroy(muster);
    return gefunden[0][0] && gefunden[0][1] && gefunden[1][0] && gefunden[1][1];
}

const std::map<std::string, std::string>& metrische_ersatzschriften() {
    // The keys must be written as schluessel gives them, lower case without blanks or hyphens, or
    // the lookup in resolve_font misses them. The values are plain family names and are turned
    // into keys there.
    static const std::map<std::string, std::string> ersatz = {
        {"arial", "Liberation Sans"},        {"helvetica", "Liberation Sans"}, {"timesnewroman", "Liberation Serif"},
        {"times", "Liberation Serif"},       {"couriernew", "Liberation Mono"}, {"calibri", "Carlito"},
        {"cambria", "Caladea"},
    };
    return ersatz;
}

Absatzstil stil(std::string name, bool fett, double groesse, double leading, double vor, double nach, layout::Farbe f) {
    Absatzstil s;
    s.name = std::move(name);
    s.familie = register_unicode_fonts();
    s.fett = fett;
    s.groesse = groesse;
    s.zeilenabstand = leading;
    s.abstand_vor = vor;
    s.abstand_nach = nach;
    s.farbe = f;
    return s;
}

std::string basisname(const std::filesystem::path& p) {
    try {
        // The conversion to a narrow string can throw for a name the platform's encoding cannot
        // hold; the empty result makes pdf_titel pass over that file.
        return p.filename().string();
    } catch (...) {
        return {};
    }
}

}  // namespace

// A text that is no valid colour gives the default colour instead of an error.
layout::Farbe farbe(std::string_view hex) { return layout::Farbe::aus_hex(hex).value_or(layout::Farbe{}); }

const std::string& register_unicode_fonts() {
    // All four faces are required because the styles ask for bold and documents may ask for
    // italics too; with one missing, the base is Helvetica.
    static const std::string basis = vier_schnitte("DejaVu Sans") ? "DejaVu Sans" : "Helvetica";
    return basis;
}

// The result keeps the order of the text and repeats a character for each place it occurs. It is
// also empty when no font or character set could be found, so empty does not prove full coverage.
std::u32string zeichen_ohne_glyphe(std::u32string_view text, std::string_view familie) {
    const std::string name = familie.empty() ? register_unicode_fonts() : std::string(familie);
    std::u32string fehlen;
    FcPattern* muster = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    FcPatternAddString(muster, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Both substitutions must run before FcFontMatch, which expects a completed pattern. The match
    // may be another family than the one asked for, and then that family's characters are tested.
    FcConfigSubstitute(nullptr, muster, FcMatchPattern);
    FcDefaultSubstitute(muster);
    FcResult ergebnis = FcResultNoMatch;
    FcPattern* treffer = FcFontMatch(nullptr, muster, &ergebnis);
    FcCharSet* zeichen = nullptr;
    if (treffer && FcPatternGetCharSet(treffer, FC_CHARSET, 0, &zeichen) == FcResultMatch) {
        for (char32_t z : text)
            if (!text::is_space(z) && !FcCharSetHasChar(zeichen, z)) fehlen.push_back(z);
    }
    // The character set is part of the matched pattern, so the pattern may go only after the loop.
    if (treffer) FcPatternDestroy(treffer);
    FcPatternDestroy(muster);
    return fehlen;
}

std::string resolve_font(std::string_view family) {
    if (family.empty()) return register_unicode_fonts();
    static std::mutex sperre;
    static std::map<std::string, std::string, std::less<>> zwischenspeicher;
    // The lock covers search and insertion. The cache is keyed by the spelling given, so "Arial"
    // and "arial" are two entries with the same answer.
    std::lock_guard<std::mutex> halten(sperre);
    if (const auto t = zwischenspeicher.find(family); t != zwischenspeicher.end()) return t->second;
    std::string aus = register_unicode_fonts();
    const std::string k = schluessel(family);
    const auto& index = familien();
    // An installed family wins over its substitute. "Arial" gives Arial when present, else
    // Liberation Sans when that is present, else the base family.
    if (const auto t = index.find(k); t != index.end()) {
        aus = t->second;
    } else if (const auto e = metrische_ersatzschriften().find(k); e != metrische_ersatzschriften().end()) {
        if (const auto t2 = index.find(schluessel(e->second)); t2 != index.end()) aus = t2->second;
    }
    zwischenspeicher.emplace(std::string(family), aus);
    return aus;
}

const PdfStile& pdf_stile() {
    // The numbers are size, leading, space before and space after, in points. The braces fill
    // PdfStile by position, so the order here must follow its members.
    static const PdfStile stile{
        stil("Body", false, 10, 14.5, 0, 6, layout::Farbe{}), stil("H1", true, 16, 20, 0, 10, NAVY),
        stil("H2", true, 12, 16, 10, 8, NAVY),                stil("Meta", false, 9, 12.5, 0, 3, GREY),
        stil("Cell", false, 8, 11, 0, 0, layout::Farbe{}),    stil("CellHead", true, 8, 11, 0, 0, NAVY),
    };
    return stile;
}

Absatzstil para_style(const std::optional<engine::ParaFormat>& fmt) {
    if (!fmt) return pdf_stile().body;
    const double groesse = fmt->effective_size_halfpt(engine::DEFAULT_SIZE_HALFPT) / 2.0;
    // A point has 20 twips: an indent of 720 becomes 36 pt.
    const double links = fmt->indent_twips / 20.0;
    // A hanging indent takes precedence over a first-line indent and turns negative: 360 twips
    // hanging give -18 pt.
    const double erste = fmt->hanging_twips ? -fmt->hanging_twips / 20.0 : fmt->first_line_twips / 20.0;
    const std::string schrift = resolve_font(fmt->font);
    // Whole tenths of a point make the key compare exactly. Indents of 3 and 4 twips, 0.15 and 0.2
    // pt, both give 2 and share the style made first.
    auto zehntel = [](double w) { return static_cast<long>(std::lround(w * 10)); };
    using Schluessel = std::tuple<long, std::string, int, std::string, long, long>;
    const Schluessel k{zehntel(groesse), fmt->align, fmt->heading, schrift, zehntel(links), zehntel(erste)};
    static std::mutex sperre;
    static std::map<Schluessel, Absatzstil> zwischenspeicher;
    std::lock_guard<std::mutex> halten(sperre);
    if (const auto t = zwischenspeicher.find(k); t != zwischenspeicher.end()) return t->second;
    Absatzstil s = pdf_stile().body;
    // Entries are never removed and the lock is held, so the cache size gives each style a name of
    // its own, from Fmt0 on.
    s.name = "Fmt" + std::to_string(zwischenspeicher.size());
    s.familie = schrift;
    s.groesse = groesse;
    // The same ratio as the body style's 14.5 to 10; a 12 pt text gets 17.4 pt.
    s.zeilenabstand = groesse * 1.45;
    // Any other alignment value, an empty one included, falls to the left.
    s.ausrichtung = fmt->align == "center" ? Ausrichtung::mitte
                    : fmt->align == "right" ? Ausrichtung::rechts
                    : fmt->align == "both"  ? Ausrichtung::block
                                            : Ausrichtung::links;
    s.einzug_links = links;
    s.einzug_erste = erste;
    s.abstand_vor = fmt->heading ? 8 : 0;
    s.abstand_nach = 6;
    zwischenspeicher.emplace(k, s);
    return s;
}

std::function<void(layout::Leinwand&)> make_footer(std::string page_word) {
    // The word is moved into the function because drawing happens after make_footer has returned.
    return [wort = std::move(page_word)](layout::Leinwand& c) {
        const std::string text = wort + " " + std::to_string(c.seite());
        const std::string& familie = register_unicode_fonts();
        // Measured in the font and size used for drawing, so the text ends 2.2 cm from the right
        // edge however long the page number is.
        const double breite = c.textbreite(text, familie, 7.5);
        c.text(c.seitenbreite() - 2.2 * layout::CM - breite, c.seitenhoehe() - 1.1 * layout::CM, text, familie, 7.5, GREY);
    };
}

std::string pdf_sprache(std::string_view lang) {
    std::string l = text::to_utf8(text::lower(text::strip(text::from_utf8(lang.empty() ? "de" : lang))));
    // "de-AT" gives "de" and " EN" gives "en", while "1x" or a single letter gives "de". The tests
    // against 0x80 keep out bytes of multi-byte characters that some locales count as letters, so
    // the cut cannot split one.
    if (l.size() >= 2 && std::isalpha(static_cast<unsigned char>(l[0])) && std::isalpha(static_cast<unsigned char>(l[1])) &&
        static_cast<unsigned char>(l[0]) < 0x80 && static_cast<unsigned char>(l[1]) < 0x80)
        return l.substr(0, 2);
    return "de";
}

std::string pdf_titel(const std::filesystem::path& file_old, const std::filesystem::path& file_new, std::string_view lang) {
    std::string namen;
    // A missing name takes its separator with it: two files give "a / b", one gives just its name,
    // none the translated general title.
    for (const std::string& n : {basisname(file_old), basisname(file_new)}) {
        if (n.empty()) continue;
        if (!namen.empty()) namen += " / ";
        namen += n;
    }
    if (namen.empty()) namen = tr("doc_changes", lang);
    return std::string(PRODUCT) + ": " + namen;
}

std::string pdf_autor() { return std::string(COMPANY.empty() ? PRODUCT : COMPANY); }

pdf_write::Metadaten metadaten_angaben(const std::filesystem::path& file_old, const std::filesystem::path& file_new,
                                       std::string_view lang) {
    pdf_write::Metadaten m;
    m.title = pdf_titel(file_old, file_new, lang);
    m.author = pdf_autor();
    m.creator = std::string(PRODUCT) + " " + programmversion();
    m.producer = m.creator;
    m.subject = tr("doc_changes", lang);
    m.lang = pdf_sprache(lang);
    return m;
}

std::optional<std::string> highlight_hex(std::string_view highlight) {
    if (highlight.empty()) return std::nullopt;
    // A value starting with '#' is returned with it, whereas the table gives bare digits, so
    // callers must accept both forms. Names are matched by exact case, and an unknown one means no
    // highlight.
    if (highlight.front() == '#') return std::string(highlight);
    static const std::map<std::string, std::string, std::less<>> tabelle = {
        {"yellow", "FFFF00"},   {"green", "00FF00"},      {"cyan", "00FFFF"},        {"magenta", "FF00FF"},
        {"blue", "0000FF"},     {"red", "FF0000"},        {"darkBlue", "000080"},    {"darkCyan", "008080"},
        {"darkGreen", "008000"}, {"darkMagenta", "800080"}, {"darkRed", "800000"},  {"darkYellow", "808000"},
        {"darkGray", "808080"}, {"lightGray", "C0C0C0"},  {"black", "000000"},       {"white", "FFFFFF"},
    };
    const auto t = tabelle.find(highlight);
    if (t == tabelle.end()) return std::nullopt;
    return t->second;
}

}  // namespace quarvel::reports
