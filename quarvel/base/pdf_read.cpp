// Built for poppler 22.12: its output-device interface is private and changes between
// releases, so every poppler include of the program stands in this file.
#include "quarvel/base/pdf_read.hpp"

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/Gfx.h>
#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/GlobalParams.h>
#include <poppler/Object.h>
#include <poppler/OutputDev.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>
#include <poppler/XRef.h>
#include <poppler/goo/GooString.h>
#include <poppler/splash/SplashBitmap.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "quarvel/base/text.hpp"

namespace quarvel::pdf {

namespace fs = std::filesystem;

const std::string* Werte::schrift(std::string_view name) { return &*schriften_.emplace(name).first; }
const Matrix* Werte::matrix(const Matrix& m) { return &*matrizen_.insert(m).first; }
const Farbe* Werte::farbe(const Farbe& f) { return &*farben_.insert(f).first; }

namespace {

// The library's settings are created once per process; its messages about damaged files go
// nowhere (damage the library repairs is no failure of ours, and the rest becomes PdfFehler).
void bibliothek_einrichten() {
    static std::once_flag einmal;
    std::call_once(einmal, [] {
        if (!globalParams) globalParams = std::make_unique<GlobalParams>();
        setErrorCallback([](ErrorCategory, Goffset, const char*) {});
    });
}

// The renderer of a document keeps its last page bitmap up to this size (an A4 page at 150 dpi
// takes about 6 MB).
constexpr std::size_t BITMAP_BEHALTEN_HOECHSTENS = 16u << 20;

std::mutex& render_sperre() {
    static std::mutex sperre;
    return sperre;
}

bool keine_anmerkungen(Annot*, void*) { return false; }

std::u32string cid_platzhalter(CharCode code) {
    return text::from_utf8("(cid:" + std::to_string(code) + ")");
}

// The matrix product a × b of two 2×2 parts written (m0, m1, m2, m3) as the PDF writes them.
Matrix mal(const double* a, const double* b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}

struct Schriftinfo {
    std::shared_ptr<GfxFont> halten;  // keeps the font, and so its address, for the page
    const std::string* name = nullptr;
    double abstieg = 0;               // descent in text space per unit of font size, <= 0
    // A composite font of the identity collection without ToUnicode: the library would take
    // the glyph numbers for Unicode. Its Unicode then comes from the embedded TrueType file's
    // own character map, read backwards from glyph to character (CID to glyph through the
    // font's CIDToGIDMap); a CID it does not reach has none.
    bool ohne_unicode = false;
    std::unordered_map<unsigned, char32_t> aus_schriftdatei;
    // Simple fonts without ToUnicode: per code, where its Unicode comes from (-1 not looked at
    // yet, 0 nowhere, 1 the library, 2 the TeX list below, its character in tex_zeichen). The
    // library would guess from unknown glyph names or take the code itself.
    std::array<signed char, 256> name_bekannt;
    std::array<char32_t, 256> tex_zeichen{};
};

// The glyph names of TeX's fonts (its math symbols and italics, the ligature and accent glyphs
// of its text faces) that the library's glyph list lacks or maps into the private-use area, with
// their characters. The large circle stands alone for TeX's big circle; with a letter set inside
// it is TeX's copyright sign, which the page clean-up joins. The slashes are the combining
// overlays TeX sets over the next glyph.
char32_t tex_glyphe(std::string_view name) {
    static constexpr std::pair<std::string_view, char32_t> TABELLE[] = {
        {"Ifractur", 0x2111},        {"Rfractur", 0x211C},         {"angbracketleft", 0x27E8},   {"angbracketright", 0x27E9},
        {"arrowbothv", 0x2195},      {"arrowdblbothv", 0x21D5},    {"arrowhookleft", 0x21AA},    {"arrowhookright", 0x21A9},
        {"arrownortheast", 0x2197},  {"arrownorthwest", 0x2196},   {"arrowsoutheast", 0x2198},   {"arrowsouthwest", 0x2199},
        {"bardbl", 0x2016},          {"ceilingleft", 0x2308},      {"ceilingright", 0x2309},     {"circlecopyrt", 0x25EF},
        {"circledivide", 0x2298},    {"circledot", 0x2299},        {"circleminus", 0x2296},      {"coproduct", 0x2210},
        {"diamondmath", 0x22C4},     {"dotlessj", 0x0237},         {"eightoldstyle", U'8'},      {"epsilon1", 0x03F5},
        {"equivasymptotic", 0x224D}, {"fiveoldstyle", U'5'},       {"flat", 0x266D},             {"floorleft", 0x230A},
        {"floorright", 0x230B},      {"follows", 0x227B},          {"followsequal", 0x2AB0},          {"fouroldstyle", U'4'},
        {"greatermuch", 0x226B},     {"harpoonleftdown", 0x21BD},  {"harpoonleftup", 0x21BC},    {"harpoonrightdown", 0x21C1},
        {"harpoonrightup", 0x21C0},  {"intersectionsq", 0x2293},   {"latticetop", 0x22A4},       {"lessmuch", 0x226A},
        {"lscript", 0x2113},         {"mapsto", 0x21A6},           {"natural", 0x266E},          {"negationslash", 0x0338},
        {"nineoldstyle", U'9'},      {"oneoldstyle", U'1'},        {"owner", 0x220B},            {"pi1", 0x03D6},
        {"precedesequal", 0x2AAF},   {"prime", 0x2032},            {"rho1", 0x03F1},             {"sevenoldstyle", U'7'},
        {"sharp", 0x266F},           {"similarequal", 0x2243},     {"sixoldstyle", U'6'},        {"slurabove", 0x2322},
        {"slurbelow", 0x2323},       {"star", 0x22C6},             {"subsetsqequal", 0x2291},    {"supersetsqequal", 0x2292},
        {"suppress", 0x0337},        {"threeoldstyle", U'3'},      {"tie", 0x2040},              {"triangle", 0x25B3},
        {"triangleinv", 0x25BD},     {"triangleleft", 0x25C3},     {"triangleright", 0x25B9},    {"turnstileleft", 0x22A2},
        {"turnstileright", 0x22A3},  {"twooldstyle", U'2'},        {"unionmulti", 0x228E},       {"unionsq", 0x2294},
        {"vector", 0x20D7},          {"visiblespace", 0x2423},     {"wreathproduct", 0x2240},    {"zerooldstyle", U'0'},
    };
    static_assert(std::is_sorted(std::begin(TABELLE), std::end(TABELLE)));
    const auto it = std::lower_bound(std::begin(TABELLE), std::end(TABELLE), name,
                                     [](const auto& eintrag, std::string_view n) { return eintrag.first < n; });
    return it != std::end(TABELLE) && it->first == name ? it->second : 0;
}

// "uniXXXX..." (groups of four hex digits) or "uXXXX" to "uXXXXXX".
bool unicode_glyphname(std::string_view n) {
    const auto hex = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    };
    if (n.size() >= 7 && n.substr(0, 3) == "uni" && (n.size() - 3) % 4 == 0 && hex(n.substr(3))) return true;
    return n.size() >= 5 && n.size() <= 7 && n[0] == 'u' && hex(n.substr(1));
}

// A glyph name whose Unicode is known: in the glyph list or of the "uni"/"u" forms, after
// dropping a suffix from the first "." on, each part of a ligature name joined by "_".
bool glyphname_bekannt(std::string_view name) {
    name = name.substr(0, name.find('.'));
    if (name.empty()) return false;
    std::size_t anfang = 0;
    while (anfang <= name.size()) {
        const std::size_t ende = std::min(name.find('_', anfang), name.size());
        const std::string teil(name.substr(anfang, ende - anfang));
        if (teil.empty() || (!globalParams->mapNameToUnicodeAll(teil.c_str()) && !unicode_glyphname(teil))) return false;
        anfang = ende + 1;
    }
    return true;
}

double zahl(const Object& o, double ersatz) { return o.isNum() ? o.getNum() : ersatz; }

// The descent of a font as the file states it: /Descent of its descriptor (of the descendant
// font for a composite font), a positive value taken as negative; where the descriptor states
// none or 0 (as some writers do for every font), the bottom of its font box; for a Type 3 font
// the bottom of its font box in text space; for a font without descriptor (the standard fonts)
// the library's metrics.
double roher_abstieg(const GfxFont& font, XRef* xref) {
    Object schrift = xref->fetch(*font.getID());
    if (!schrift.isDict()) return font.getDescent();
    const auto kastenboden = [](const Object& kasten, double skala) {
        if (!kasten.isArray() || kasten.arrayGetLength() != 4) return 0.0;
        const double wert = zahl(kasten.arrayGet(1), 0) * skala;
        return std::isfinite(wert) ? std::min(wert, 0.0) : 0.0;
    };
    if (font.getType() == fontType3) {
        const Object matrix = schrift.dictLookup("FontMatrix");
        double skala = 0.001;
        if (matrix.isArray() && matrix.arrayGetLength() == 6)
            skala = zahl(matrix.arrayGet(1), 0) + zahl(matrix.arrayGet(3), 0);
        return kastenboden(schrift.dictLookup("FontBBox"), skala);
    }
    Object beschreibung = schrift.dictLookup("FontDescriptor");
    if (!beschreibung.isDict()) {
        const Object nachfahren = schrift.dictLookup("DescendantFonts");
        if (nachfahren.isArray() && nachfahren.arrayGetLength() > 0) {
            const Object erster = nachfahren.arrayGet(0);
            if (erster.isDict()) beschreibung = erster.dictLookup("FontDescriptor");
        }
    }
    if (!beschreibung.isDict()) return font.getDescent();
    const double wert = zahl(beschreibung.dictLookup("Descent"), 0);
    if (wert != 0 && std::isfinite(wert)) return -std::abs(wert) * 0.001;
    return kastenboden(beschreibung.dictLookup("FontBBox"), 0.001);
}

// The embedded font file of a font, decoded up to SCHRIFTDATEI_HOECHSTENS bytes; nothing when
// there is none or it is larger.
std::optional<std::vector<unsigned char>> schriftdatei(const GfxFont& font, XRef* xref) {
    Ref ref;
    if (!font.getEmbeddedFontID(&ref)) return std::nullopt;
    Object strom = xref->fetch(ref);
    if (!strom.isStream()) return std::nullopt;
    Stream* s = strom.getStream();
    s->reset();
    std::vector<unsigned char> bytes;
    unsigned char puffer[4096];
    for (int n; (n = s->doGetChars(static_cast<int>(sizeof puffer), puffer)) > 0;) {
        if (bytes.size() + static_cast<std::size_t>(n) > SCHRIFTDATEI_HOECHSTENS) {
            s->close();
            return std::nullopt;
        }
        bytes.insert(bytes.end(), puffer, puffer + n);
    }
    s->close();
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// Glyph to character, from the Unicode character map of an embedded TrueType font (the
// smallest character where several share a glyph); empty without such a map.
std::unordered_map<unsigned, char32_t> zeichen_je_glyphe(GfxFont& font, XRef* xref) {
    std::unordered_map<unsigned, char32_t> je_glyphe;
    const auto datei = schriftdatei(font, xref);
    if (!datei) return je_glyphe;
    FT_Library bibliothek = nullptr;
    if (FT_Init_FreeType(&bibliothek) != 0) return je_glyphe;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(bibliothek, datei->data(), static_cast<FT_Long>(datei->size()), 0, &face) == 0) {
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
            FT_UInt glyphe = 0;
            for (FT_ULong c = FT_Get_First_Char(face, &glyphe); glyphe != 0; c = FT_Get_Next_Char(face, c, &glyphe))
                je_glyphe.emplace(glyphe, static_cast<char32_t>(c));
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(bibliothek);
    return je_glyphe;
}

// The output device that collects a page's objects instead of drawing them.
class Sammler : public OutputDev {
public:
    Sammler(Werte& werte, XRef* xref, bool nur_zaehlen) : werte_(werte), xref_(xref), nur_zaehlen_(nur_zaehlen) {}

    Seite seite;
    std::size_t glyphen = 0;
    // When set, the pixels of every image taken into seite.bilder, in the same order.
    std::vector<Bildpixel>* pixel = nullptr;
    bool zu_viele() const { return objekte_ > SEITE_HOECHSTENS_OBJEKTE; }

    bool upsideDown() override { return false; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool needNonText() override { return !nur_zaehlen_; }
    // Pattern contents are decoration; they are neither drawn nor collected.
    bool useTilingPatternFill() override { return true; }
    bool useShadedFills(int) override { return true; }
    bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int, int, double, double) override {
        return true;
    }
    bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return true; }
    bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return true; }
    bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return true; }
    bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return true; }
    bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return true; }

    void startPage(int, GfxState* state, XRef*) override {
        seite.width = state->getPageWidth();
        seite.height = state->getPageHeight();
    }

    // What a soft mask draws only shapes the transparency of other objects.
    void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool, bool fuer_maske) override {
        gruppen_.push_back(fuer_maske);
        if (fuer_maske) ++maskentiefe_;
    }
    void endTransparencyGroup(GfxState*) override {
        if (gruppen_.empty()) return;
        if (gruppen_.back()) --maskentiefe_;
        gruppen_.pop_back();
    }

    void beginString(GfxState*, const GooString* s) override {
        zeichenkette_ = s;
        versatz_ = 0;
    }
    void endString(GfxState*) override { zeichenkette_ = nullptr; }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double, double, CharCode code, int nBytes,
                  const Unicode* u, int uLen) override {
        const int ab = versatz_;
        versatz_ += nBytes;
        if (maskentiefe_ > 0 || zu_viele()) return;
        ++objekte_;
        ++glyphen;
        if (nur_zaehlen_) return;
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (!font) return;
        Schriftinfo& info = schriftinfo(font);

        // The advance without character and word spacing, and for vertical writing the glyph's
        // position vector, as the font gives them for these bytes.
        double vorschub = 0, vx = 0, vy = 0;
        bool roh = false;
        if (zeichenkette_ && ab >= 0 && ab < zeichenkette_->getLength()) {
            CharCode c;
            const Unicode* uu;
            int ul;
            double rdx, rdy;
            font->getNextChar(zeichenkette_->c_str() + ab, zeichenkette_->getLength() - ab, &c, &uu, &ul, &rdx, &rdy, &vx, &vy);
            vorschub = font->getWMode() == 0 ? rdx : rdy;
            roh = true;
        }
        const double groesse = state->getFontSize();
        const double skala = state->getHorizScaling();
        const double* tm = state->getTextMat();
        const double* ctm = state->getCTM();
        const Matrix m = mal(tm, ctm);

        // The box in text space around the glyph's origin, then mapped to the page.
        double bx0, bx1, by0, by1;
        if (font->getWMode() == 0) {
            const double breite = roh ? vorschub * groesse * skala : textbreite(tm, dx, dy);
            bx0 = 0;
            bx1 = breite;
            by0 = info.abstieg * groesse;
            by1 = by0 + groesse;
        } else {
            bx0 = -vx * groesse;
            bx1 = bx0 + groesse;
            by0 = (info.abstieg - vy) * groesse;
            by1 = by0 + groesse;
        }
        double gx, gy;
        state->transform(x, y, &gx, &gy);
        double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
        for (double bx : {bx0, bx1})
            for (double by : {by0, by1}) {
                const double px = gx + m[0] * bx + m[2] * by;
                const double py = gy + m[1] * bx + m[3] * by;
                xmin = std::min(xmin, px);
                xmax = std::max(xmax, px);
                ymin = std::min(ymin, py);
                ymax = std::max(ymax, py);
            }
        if (!std::isfinite(xmin + xmax + ymin + ymax)) return;

        Glyphe g;
        if (info.ohne_unicode) {
            const auto& cid_zu_gid = static_cast<const GfxCIDFont&>(*font);
            const unsigned gid = cid_zu_gid.getCIDToGID() ? (code < cid_zu_gid.getCIDToGIDLen()
                                                                  ? static_cast<unsigned>(cid_zu_gid.getCIDToGID()[code])
                                                                  : 0u)
                                                            : static_cast<unsigned>(code);
            const auto it = info.aus_schriftdatei.find(gid);
            if (gid != 0 && it != info.aus_schriftdatei.end())
                g.text.assign(1, it->second);
            else
                g.text = cid_platzhalter(code);
        } else if (const signed char herkunft = unicode_herkunft(*font, info, code, u, uLen); herkunft == 1 && uLen > 0) {
            g.text.assign(u, u + uLen);
        } else if (herkunft == 2) {
            g.text.assign(1, info.tex_zeichen[code]);
        } else {
            g.text = cid_platzhalter(code);
        }
        g.x0 = xmin;
        g.x1 = xmax;
        g.top = seite.height - ymax;
        g.bottom = seite.height - ymin;
        g.size = font->getWMode() == 0 ? ymax - ymin : xmax - xmin;
        g.unterlaenge = gy - ymin;
        g.matrix = matrix(m);
        g.upright = m[0] * m[3] * skala > 0 && m[1] * m[2] <= 0;
        g.schrift = info.name;
        g.fuellfarbe = farbe(state->getFillColorSpace(), state->getFillColor(), fuell_);
        g.strichfarbe = farbe(state->getStrokeColorSpace(), state->getStrokeColor(), strich_);
        seite.glyphen.push_back(std::move(g));
    }

    void stroke(GfxState* state) override {
        if (maskentiefe_ > 0 || nur_zaehlen_) return;
        // "B" and its kin fill and then stroke the same path: one set of shapes, both painted.
        if (state->getPath() == letzte_fuellung_.pfad && objekte_ == letzte_fuellung_.objekte_danach &&
            gleicher_pfad(state->getPath(), letzte_fuellung_.punkte)) {
            for (auto [liste, i] : letzte_fuellung_.formen) {
                Form& f = (*liste)[i];
                f.strich = true;
                f.strichfarbe = farbe(state->getStrokeColorSpace(), state->getStrokeColor(), strich_);
            }
            letzte_fuellung_ = {};
            return;
        }
        pfad_sammeln(state, true, false);
    }
    void fill(GfxState* state) override { gefuellt(state); }
    void eoFill(GfxState* state) override { gefuellt(state); }

    // An inline image's data stand in the content stream: what is not decoded is read past.
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                   bool interpolate, const int* maskColors, bool inlineImg) override {
        if (bild(state, width, height, inlineImg, false) && pixel) {
            pixel->push_back(entschluesseln(str, width, height, colorMap, maskColors));
            if (!pixel->back().rgb.empty() || !inlineImg) return;
        }
        if (inlineImg) OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    }
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                       bool inlineImg) override {
        if (bild(state, width, height, inlineImg, true) && pixel) {
            pixel->push_back(schablone(state, str, width, height, invert));
            if (!pixel->back().rgb.empty() || !inlineImg) return;
        }
        if (inlineImg) OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    void drawMaskedImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* colorMap, bool,
                         Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert, bool) override {
        if (!bild(state, width, height, false, false) || !pixel) return;
        Bildpixel p = entschluesseln(str, width, height, colorMap);
        if (!p.rgb.empty()) p.alpha = maske(maskStr, maskWidth, maskHeight, nullptr, maskInvert, width, height);
        pixel->push_back(std::move(p));
    }
    void drawSoftMaskedImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                             bool, Stream* maskStr, int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap, bool) override {
        if (!bild(state, width, height, false, false) || !pixel) return;
        Bildpixel p = entschluesseln(str, width, height, colorMap);
        if (!p.rgb.empty() && maskColorMap)
            p.alpha = maske(maskStr, maskWidth, maskHeight, maskColorMap, false, width, height);
        pixel->push_back(std::move(p));
    }

private:
    struct Fuellung {
        const GfxPath* pfad = nullptr;
        std::size_t objekte_danach = 0;
        std::vector<double> punkte;
        std::vector<std::pair<std::vector<Form>*, std::size_t>> formen;
    };
    struct LetzteFarbe {
        Farbe werte;
        const Farbe* zeiger = nullptr;
    };

    // The horizontal advance when the glyph's bytes are unknown: the displacement the page
    // applies, taken back through the text matrix (character spacing included).
    static double textbreite(const double* tm, double dx, double dy) {
        const double det = tm[0] * tm[3] - tm[1] * tm[2];
        if (det == 0) return 0;
        return (dx * tm[3] - dy * tm[2]) / det;
    }

    // Where a code's Unicode comes from: 1 the library, where it is known rather than guessed
    // (for simple fonts without ToUnicode a glyph name the glyph list knows, or, without a name,
    // a mapping other than the code itself), 2 TeX's glyph names, 0 nowhere. TeX's names come
    // first: the library maps some of them (old-style digits, the dotless j) into the
    // private-use area.
    static signed char unicode_herkunft(GfxFont& font, Schriftinfo& info, CharCode code, const Unicode* u, int uLen) {
        if (font.isCIDFont() || font.hasToUnicodeCMap() || code > 255) return 1;
        signed char& herkunft = info.name_bekannt[code];
        if (herkunft < 0) {
            const char* name = static_cast<Gfx8BitFont&>(font).getEncoding()[code];
            if (const char32_t tex = name ? tex_glyphe(name) : 0) {
                info.tex_zeichen[code] = tex;
                herkunft = 2;
            } else {
                herkunft = (name ? glyphname_bekannt(name) : !(uLen == 1 && u[0] == code)) ? 1 : 0;
            }
        }
        return herkunft;
    }

    Schriftinfo& schriftinfo(const std::shared_ptr<GfxFont>& font) {
        if (letzte_schrift_ && letzte_schrift_->halten.get() == font.get()) return *letzte_schrift_;
        auto [it, neu] = schriften_.try_emplace(font.get());
        if (neu) {
            it->second.halten = font;
            const auto& name = font->getName();
            it->second.name = werte_.schrift(name ? text::utf8_ohne_fehler(*name) : std::string());
            it->second.abstieg = roher_abstieg(*font, xref_);
            it->second.name_bekannt.fill(-1);
            if (font->isCIDFont() && !font->hasToUnicodeCMap()) {
                const GooString* sammlung = static_cast<const GfxCIDFont&>(*font).getCollection();
                it->second.ohne_unicode = sammlung && sammlung->toStr() == "Adobe-Identity";
                if (it->second.ohne_unicode && font->getType() == fontCIDType2)
                    it->second.aus_schriftdatei = zeichen_je_glyphe(*font, xref_);
            }
        }
        letzte_schrift_ = &it->second;
        return it->second;
    }

    // The shared record of a colour; the one of the last call is compared first, without
    // building a new list.
    const Farbe* farbe(GfxColorSpace* raum, const GfxColor* farbe, LetzteFarbe& letzte) {
        const int n = raum ? std::clamp(raum->getNComps(), 0, gfxColorMaxComps) : 0;
        bool gleich = letzte.zeiger && letzte.werte.size() == static_cast<std::size_t>(n);
        for (int i = 0; gleich && i < n; ++i) gleich = letzte.werte[static_cast<std::size_t>(i)] == colToDbl(farbe->c[i]);
        if (gleich) return letzte.zeiger;
        letzte.werte.assign(static_cast<std::size_t>(n), 0.0);
        for (int i = 0; i < n; ++i) letzte.werte[static_cast<std::size_t>(i)] = colToDbl(farbe->c[i]);
        letzte.zeiger = werte_.farbe(letzte.werte);
        return letzte.zeiger;
    }

    const Matrix* matrix(const Matrix& m) {
        if (!letzte_matrix_ || *letzte_matrix_ != m) letzte_matrix_ = werte_.matrix(m);
        return letzte_matrix_;
    }

    static std::vector<double> pfadpunkte(const GfxPath* pfad) {
        std::vector<double> punkte;
        for (int i = 0; i < pfad->getNumSubpaths(); ++i) {
            const GfxSubpath* teil = pfad->getSubpath(i);
            punkte.push_back(teil->getNumPoints());
            for (int j = 0; j < teil->getNumPoints(); ++j) {
                punkte.push_back(teil->getX(j));
                punkte.push_back(teil->getY(j));
            }
        }
        return punkte;
    }
    static bool gleicher_pfad(const GfxPath* pfad, const std::vector<double>& punkte) { return pfadpunkte(pfad) == punkte; }

    void gefuellt(GfxState* state) {
        if (maskentiefe_ > 0 || nur_zaehlen_) return;
        Fuellung f;
        f.pfad = state->getPath();
        f.punkte = pfadpunkte(f.pfad);
        f.formen = pfad_sammeln(state, false, true);
        f.objekte_danach = objekte_;
        letzte_fuellung_ = std::move(f);
    }

    std::vector<std::pair<std::vector<Form>*, std::size_t>> pfad_sammeln(GfxState* state, bool strich, bool fuellung) {
        std::vector<std::pair<std::vector<Form>*, std::size_t>> neu;
        const GfxPath* pfad = state->getPath();
        for (int i = 0; i < pfad->getNumSubpaths() && !zu_viele(); ++i) {
            const GfxSubpath* teil = pfad->getSubpath(i);
            const int n = teil->getNumPoints();
            if (n < 2) continue;
            std::vector<std::pair<double, double>> p;  // page points, y up; curve control points left out
            bool kurve = false;
            for (int j = 0; j < n; ++j) {
                if (teil->getCurve(j)) {
                    kurve = true;
                    continue;
                }
                double px, py;
                state->transform(teil->getX(j), teil->getY(j), &px, &py);
                if (!std::isfinite(px) || !std::isfinite(py)) return neu;
                p.emplace_back(px, py);
            }
            std::vector<Form>* liste = &seite.kurven;
            if (!kurve && (p.size() == 2 || (p.size() == 3 && p[2] == p[0])))
                liste = &seite.linien;
            else if (!kurve && p.size() == 5 && p[4] == p[0] && rechteckig(p))
                liste = &seite.rechtecke;
            Form f;
            f.x0 = f.y0 = std::numeric_limits<double>::infinity();
            f.x1 = f.y1 = -f.x0;
            for (auto [px, py] : p) {
                f.x0 = std::min(f.x0, px);
                f.x1 = std::max(f.x1, px);
                f.y0 = std::min(f.y0, py);
                f.y1 = std::max(f.y1, py);
            }
            f.top = seite.height - f.y1;
            f.bottom = seite.height - f.y0;
            if (liste != &seite.rechtecke)
                for (auto [px, py] : p) f.punkte.push_back({px, seite.height - py});
            f.linienbreite = state->getLineWidth();
            f.strich = strich;
            f.fuellung = fuellung;
            f.strichfarbe = farbe(state->getStrokeColorSpace(), state->getStrokeColor(), strich_);
            f.fuellfarbe = farbe(state->getFillColorSpace(), state->getFillColor(), fuell_);
            liste->push_back(std::move(f));
            neu.emplace_back(liste, liste->size() - 1);
            ++objekte_;
        }
        return neu;
    }

    static bool rechteckig(const std::vector<std::pair<double, double>>& p) {
        const auto [x0, y0] = p[0];
        const auto [x1, y1] = p[1];
        const auto [x2, y2] = p[2];
        const auto [x3, y3] = p[3];
        return (x0 == x1 && y1 == y2 && x2 == x3 && y3 == y0) || (y0 == y1 && x1 == x2 && y2 == y3 && x3 == x0);
    }

    static bool dekodierbar(int breite, int hoehe) {
        return breite > 0 && hoehe > 0 && static_cast<std::int64_t>(breite) * hoehe <= BILDPIXEL_HOECHSTENS;
    }

    // The image's pixels as RGB, decoded through its colour map, with the pixels whose samples
    // all lie in the colour-key ranges (when given) transparent; none for an image larger than
    // BILDPIXEL_HOECHSTENS or one that cannot be decoded.
    static Bildpixel entschluesseln(Stream* str, int breite, int hoehe, GfxImageColorMap* farben,
                                    const int* farbschluessel = nullptr) {
        Bildpixel p;
        if (!str || !farben || !farben->isOk() || !dekodierbar(breite, hoehe)) return p;
        const int n = farben->getNumPixelComps();
        ImageStream bildstrom(str, breite, n, farben->getBits());
        bildstrom.reset();
        std::vector<std::uint8_t> rgb, alpha;
        rgb.reserve(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe) * 3);
        if (farbschluessel) alpha.reserve(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe));
        for (int y = 0; y < hoehe; ++y) {
            unsigned char* zeile = bildstrom.getLine();
            if (!zeile) {
                bildstrom.close();
                return p;
            }
            for (int x = 0; x < breite; ++x) {
                const unsigned char* px = zeile + static_cast<std::ptrdiff_t>(x) * n;
                GfxRGB farbe;
                farben->getRGB(px, &farbe);
                rgb.push_back(colToByte(farbe.r));
                rgb.push_back(colToByte(farbe.g));
                rgb.push_back(colToByte(farbe.b));
                if (farbschluessel) {
                    bool verdeckt = true;
                    for (int k = 0; k < n && verdeckt; ++k)
                        verdeckt = px[k] >= farbschluessel[2 * k] && px[k] <= farbschluessel[2 * k + 1];
                    alpha.push_back(verdeckt ? 0 : 255);
                }
            }
        }
        bildstrom.close();
        p.breite = breite;
        p.hoehe = hoehe;
        p.rgb = std::move(rgb);
        if (std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a != 255; })) p.alpha = std::move(alpha);
        return p;
    }

    // The opacity of every pixel of a breite x hoehe image from its mask of its own size (taken
    // at the nearest mask pixel): a soft mask's grey through its colour map, or, without one, a
    // one-bit mask that paints where its bit is 0 (1 when inverted). Empty when the mask cannot
    // be read or makes nothing transparent.
    static std::vector<std::uint8_t> maske(Stream* str, int mb, int mh, GfxImageColorMap* farben, bool umgekehrt, int breite,
                                           int hoehe) {
        if (!str || !dekodierbar(mb, mh) || (farben && (!farben->isOk() || farben->getNumPixelComps() != 1))) return {};
        ImageStream strom(str, mb, 1, farben ? farben->getBits() : 1);
        strom.reset();
        std::vector<std::uint8_t> werte;
        werte.reserve(static_cast<std::size_t>(mb) * static_cast<std::size_t>(mh));
        for (int y = 0; y < mh; ++y) {
            unsigned char* zeile = strom.getLine();
            if (!zeile) {
                strom.close();
                return {};
            }
            for (int x = 0; x < mb; ++x) {
                if (farben) {
                    GfxGray grau;
                    farben->getGray(zeile + x, &grau);
                    werte.push_back(colToByte(grau));
                } else {
                    werte.push_back((zeile[x] != 0) == umgekehrt ? 255 : 0);
                }
            }
        }
        strom.close();
        if (std::all_of(werte.begin(), werte.end(), [](std::uint8_t a) { return a == 255; })) return {};
        if (mb == breite && mh == hoehe) return werte;
        std::vector<std::uint8_t> alpha(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe));
        for (int y = 0; y < hoehe; ++y) {
            const std::size_t my = static_cast<std::size_t>(static_cast<std::int64_t>(y) * mh / hoehe);
            for (int x = 0; x < breite; ++x) {
                const std::size_t mx = static_cast<std::size_t>(static_cast<std::int64_t>(x) * mb / breite);
                alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)] =
                    werte[my * static_cast<std::size_t>(mb) + mx];
            }
        }
        return alpha;
    }

    // A stencil mask: the fill colour where it paints, transparent elsewhere.
    static Bildpixel schablone(GfxState* state, Stream* str, int breite, int hoehe, bool umgekehrt) {
        Bildpixel p;
        if (!dekodierbar(breite, hoehe)) return p;
        std::vector<std::uint8_t> alpha = maske(str, breite, hoehe, nullptr, umgekehrt, breite, hoehe);
        if (alpha.empty()) alpha.assign(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe), 255);
        GfxRGB farbe;
        state->getFillRGB(&farbe);
        const std::array<std::uint8_t, 3> f{colToByte(farbe.r), colToByte(farbe.g), colToByte(farbe.b)};
        p.rgb.reserve(alpha.size() * 3);
        for (std::size_t i = 0; i < alpha.size(); ++i) p.rgb.insert(p.rgb.end(), f.begin(), f.end());
        p.breite = breite;
        p.hoehe = hoehe;
        p.alpha = std::move(alpha);
        return p;
    }

    bool bild(GfxState* state, int breite, int hoehe, bool inline_bild, bool maske) {
        if (maskentiefe_ > 0 || nur_zaehlen_ || zu_viele()) return false;
        Bild b;
        double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
        for (double ux : {0.0, 1.0})
            for (double uy : {0.0, 1.0}) {
                double px, py;
                state->transform(ux, uy, &px, &py);
                xmin = std::min(xmin, px);
                xmax = std::max(xmax, px);
                ymin = std::min(ymin, py);
                ymax = std::max(ymax, py);
            }
        if (!std::isfinite(xmin + xmax + ymin + ymax)) return false;
        b.x0 = xmin;
        b.x1 = xmax;
        b.top = seite.height - ymax;
        b.bottom = seite.height - ymin;
        b.width = xmax - xmin;
        b.height = ymax - ymin;
        b.pixel_breite = breite;
        b.pixel_hoehe = hoehe;
        b.inline_bild = inline_bild;
        b.maske = maske;
        seite.bilder.push_back(b);
        ++objekte_;
        return true;
    }

    Werte& werte_;
    XRef* xref_;
    bool nur_zaehlen_;
    std::size_t objekte_ = 0;
    int maskentiefe_ = 0;
    std::vector<bool> gruppen_;
    const GooString* zeichenkette_ = nullptr;
    int versatz_ = 0;
    std::unordered_map<const GfxFont*, Schriftinfo> schriften_;
    Schriftinfo* letzte_schrift_ = nullptr;
    LetzteFarbe fuell_, strich_;
    const Matrix* letzte_matrix_ = nullptr;
    Fuellung letzte_fuellung_;
};

bool abbrechen(void* daten) { return static_cast<Sammler*>(daten)->zu_viele(); }

// Runs the page's contents through the collecting device: the media box at 72 dpi, the page's
// own rotation, no annotations (their dictionaries are not even parsed).
void abspielen(PDFDoc& doc, Page& seite, Sammler& sammler) {
    const std::unique_ptr<Gfx> gfx(
        seite.createGfx(&sammler, 72, 72, 0, true, false, -1, -1, -1, -1, false, abbrechen, &sammler, doc.getXRef()));
    Object inhalt = seite.getContents();
    if (inhalt.isArray() || inhalt.isStream()) {
        gfx->saveState();
        gfx->display(&inhalt);
        gfx->restoreState();
    }
}

std::optional<GooString> goo(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return GooString(*s);
}

PdfFehler zu_viele_objekte(int index) {
    const std::string n = std::to_string(index + 1);
    return PdfFehler("Die PDF-Seite " + n + " zeichnet mehr Objekte, als gelesen werden.", {"err_pdf_objekte", {{"n", n}}});
}

}  // namespace

struct Dokument::Impl {
    std::string bytes;  // the file's bytes when it was opened from memory
    std::unique_ptr<PDFDoc> doc;
    std::shared_ptr<Werte> werte = std::make_shared<Werte>();
    // The renderer of this document, made at its first rendering and kept, so that the fonts it
    // loaded (and a page bitmap of moderate size) serve the next pages too; used only under the
    // render lock. Declared after doc, so it goes first.
    std::unique_ptr<SplashOutputDev> ausgabe;

    Page* seite(int index) const {
        if (index < 0 || index >= doc->getNumPages()) throw std::out_of_range("PDF-Seite ausserhalb des Dokuments");
        Page* p = doc->getPage(index + 1);
        if (!p) throw PdfFehler("Die PDF-Seite " + std::to_string(index + 1) + " kann nicht gelesen werden.",
                                {"err_pdf_seite", {{"n", std::to_string(index + 1)}}});
        return p;
    }

    void pruefen() const {
        if (doc->isOk()) return;
        if (doc->getErrorCode() == errEncrypted) throw PdfGeschuetzt("Die PDF-Datei ist durch ein Kennwort geschuetzt.", {"err_pdf_kennwort", {}});
        const std::string code = std::to_string(doc->getErrorCode());
        throw PdfFehler("Die PDF-Datei kann nicht gelesen werden (Fehler " + code + ").", {"err_pdf_unlesbar", {{"c", code}}});
    }
};

Dokument::Dokument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Dokument::Dokument(Dokument&&) noexcept = default;
Dokument& Dokument::operator=(Dokument&&) noexcept = default;
Dokument::~Dokument() {
    // The renderer goes under the lock it was used under.
    if (impl_ && impl_->ausgabe) {
        std::lock_guard sperre(render_sperre());
        impl_->ausgabe.reset();
    }
}

Dokument Dokument::oeffnen(const fs::path& pfad, const std::optional<std::string>& passwort) {
    bibliothek_einrichten();
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) throw PdfFehler("Die PDF-Datei fehlt.", {"err_pdf_fehlt", {}});
    auto impl = std::make_unique<Impl>();
    impl->doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(pfad.string()), goo(passwort), goo(passwort));
    impl->pruefen();
    return Dokument(std::move(impl));
}

Dokument Dokument::aus_bytes(std::string bytes, const std::optional<std::string>& passwort) {
    bibliothek_einrichten();
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    auto* strom = new MemStream(impl->bytes.data(), 0, static_cast<Goffset>(impl->bytes.size()), Object(objNull));
    impl->doc = std::make_unique<PDFDoc>(strom, goo(passwort), goo(passwort));
    impl->pruefen();
    return Dokument(std::move(impl));
}

int Dokument::seitenzahl() const { return impl_->doc->getNumPages(); }

std::pair<double, double> Dokument::seitengroesse(int index) const {
    const Page* p = impl_->seite(index);
    const double b = p->getMediaWidth();
    const double h = p->getMediaHeight();
    if (p->getRotate() == 90 || p->getRotate() == 270) return {h, b};
    return {b, h};
}

Seite Dokument::seite(int index) const {
    Page* seite = impl_->seite(index);
    Sammler sammler(*impl_->werte, impl_->doc->getXRef(), false);
    abspielen(*impl_->doc, *seite, sammler);
    if (sammler.zu_viele())
        throw zu_viele_objekte(index);
    if (sammler.seite.width == 0 && sammler.seite.height == 0) {
        const auto [b, h] = seitengroesse(index);
        sammler.seite.width = b;
        sammler.seite.height = h;
    }
    sammler.seite.werte = impl_->werte;
    return std::move(sammler.seite);
}

std::vector<Bildpixel> Dokument::bildpixel(int index) const {
    Page* seite = impl_->seite(index);
    std::vector<Bildpixel> pixel;
    Sammler sammler(*impl_->werte, impl_->doc->getXRef(), false);
    sammler.pixel = &pixel;
    abspielen(*impl_->doc, *seite, sammler);
    if (sammler.zu_viele())
        throw zu_viele_objekte(index);
    return pixel;
}

std::size_t Dokument::glyphenzahl(int index) const {
    Page* seite = impl_->seite(index);
    Sammler sammler(*impl_->werte, impl_->doc->getXRef(), true);
    abspielen(*impl_->doc, *seite, sammler);
    if (sammler.zu_viele())
        throw zu_viele_objekte(index);
    return sammler.glyphen;
}

namespace {

// The text extraction keeps one colour per word. Each drawn character's fill colour is noted
// here under its position in the content (the extraction's own count), so that a word whose
// characters change colour gives each of them its own.
class Textfarben : public TextOutputDev {
public:
    Textfarben() : TextOutputDev(nullptr, false, 0, true, false) {}
    std::map<int, std::array<int, 3>> farben;

    void startPage(int seite, GfxState* state, XRef* xref) override {
        stelle_ = 0;
        farben.clear();
        TextOutputDev::startPage(seite, state, xref);
    }
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double ox, double oy, CharCode c, int n,
                  const Unicode* u, int ulen) override {
        GfxRGB rgb;
        state->getFillRGB(&rgb);
        farben[stelle_] = {stufe(rgb.r), stufe(rgb.g), stufe(rgb.b)};
        stelle_ += n;
        TextOutputDev::drawChar(state, x, y, dx, dy, ox, oy, c, n, u, ulen);
    }
    void incCharCount(int n) override {
        stelle_ += n;
        TextOutputDev::incCharCount(n);
    }
    // The colour of the character drawn at or last before this position.
    std::optional<std::array<int, 3>> farbe(int stelle) const {
        auto it = farben.upper_bound(stelle);
        if (it == farben.begin()) return std::nullopt;
        return std::prev(it)->second;
    }

private:
    static int stufe(GfxColorComp v) { return std::clamp(static_cast<int>(std::lround(colToDbl(v) * 255.0)), 0, 255); }
    int stelle_ = 0;
};

}  // namespace

std::vector<Textzeichen> Dokument::textzeichen(int index) const {
    impl_->seite(index);
    if (glyphenzahl(index) > SEITE_HOECHSTENS_OBJEKTE) throw zu_viele_objekte(index);
    Textfarben ausgabe;
    if (!ausgabe.isOk()) throw PdfFehler("Die Textausgabe kann nicht eingerichtet werden.");
    impl_->doc->displayPage(&ausgabe, index + 1, 72, 72, 0, true, false, false, nullptr, nullptr, keine_anmerkungen,
                            nullptr);
    std::vector<Textzeichen> zeichen;
    const std::unique_ptr<TextWordList> woerter = ausgabe.makeWordList();
    for (int i = 0; woerter && i < woerter->getLength(); ++i) {
        const TextWord* wort = woerter->get(i);
        double r = 0, g = 0, b = 0;
        wort->getColor(&r, &g, &b);
        const auto komponente = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255); };
        // Characters of one word mostly take the same number of bytes in the content.
        const int schritt = wort->getLength() > 0 ? std::max(1, wort->getCharLen() / wort->getLength()) : 1;
        for (int k = 0; k < wort->getLength(); ++k) {
            Textzeichen z;
            z.code = static_cast<char32_t>(*wort->getChar(k));
            wort->getCharBBox(k, &z.x0, &z.top, &z.x1, &z.bottom);
            z.grundlinie = wort->getBaseline();
            z.groesse = wort->getFontSize();
            z.farbe = ausgabe.farbe(wort->getCharPos() + k * schritt)
                          .value_or(std::array<int, 3>{komponente(r), komponente(g), komponente(b)});
            z.wortende = k + 1 == wort->getLength();
            zeichen.push_back(z);
        }
    }
    return zeichen;
}

int Dokument::drehung(int index) const {
    const int d = impl_->seite(index)->getRotate() % 360;
    return d < 0 ? d + 360 : d;
}

std::array<double, 4> Dokument::medienbox(int index) const {
    const PDFRectangle* box = impl_->seite(index)->getMediaBox();
    return {std::min(box->x1, box->x2), std::min(box->y1, box->y2), std::max(box->x1, box->x2),
            std::max(box->y1, box->y2)};
}

namespace {

// A page that draws nothing but one opaque image the renderer would put onto the pixels
// unscaled: an image in DeviceGray or DeviceRGB of 8 bits with the default decoding, without a
// mask, soft mask or transfer function, drawn upright at a scale where each image pixel falls on
// one device pixel and covering every pixel of the rendering, inside rectangular clips that hold
// the rendering too (what scanners write: one page-sized picture at its own resolution). The
// renderer's result is then the image's own pixels, cut to the page: they are decoded and handed
// to `ziel` row by row, which saves the renderer's resampling and painting and a page-sized
// bitmap. Everything else (any other drawing, a turned or scaled image, a decoding that ends
// early) leaves the page unfinished, and it is rendered as usual (the rows handed over are void).
// Geometry as the renderer's: an upright image spans the device pixels floor(x) to
// floor(x + width), both included, so one placed exactly on whole pixels is stretched by one.
class Einzelbild : public OutputDev {
public:
    Einzelbild(int breite, int hoehe, const Rasterzeilen& ziel) : breite_(breite), hoehe_(hoehe), ziel_(ziel) {}

    bool fertig() const { return fertig_ && !anderes_; }
    // What a callback of the target threw (the page is then unfinished).
    std::exception_ptr ausnahme() const { return ausnahme_; }
    static bool aufgeben(void* selbst) { return static_cast<Einzelbild*>(selbst)->anderes_; }

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    bool useTilingPatternFill() override { return true; }
    bool useShadedFills(int) override { return true; }
    bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int, int, double, double) override {
        return anders();
    }
    bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return anders(); }
    bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return anders(); }
    bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return anders(); }
    bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return anders(); }
    bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return anders(); }
    void stroke(GfxState*) override { anders(); }
    void fill(GfxState*) override { anders(); }
    void eoFill(GfxState*) override { anders(); }
    void eoClip(GfxState*) override { anders(); }
    void clipToStrokePath(GfxState*) override { anders(); }
    void clip(GfxState* state) override {
        if (!rechteck(state)) anders();
    }
    void beginString(GfxState*, const GooString*) override { anders(); }
    void drawChar(GfxState*, double, double, double, double, double, double, CharCode, int, const Unicode*, int) override { anders(); }
    bool beginType3Char(GfxState*, double, double, double, double, CharCode, const Unicode*, int) override { return anders(); }
    void drawImageMask(GfxState*, Object*, Stream*, int, int, bool, bool, bool) override { anders(); }
    void setSoftMaskFromImageMask(GfxState*, Object*, Stream*, int, int, bool, bool, double*) override { anders(); }
    void drawMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*, int, int, bool, bool) override {
        anders();
    }
    void drawSoftMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*, int, int, GfxImageColorMap*,
                             bool) override {
        anders();
    }
    bool checkTransparencyGroup(GfxState*, bool) override { return anders(); }
    void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool, bool) override { anders(); }
    void setSoftMask(GfxState*, const double*, bool, Function*, GfxColor*) override { anders(); }

    void drawImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* farben, bool,
                   const int* maskColors, bool inlineImg) override {
        if (fertig_ || maskColors || inlineImg || !str || !farben || !farben->isOk() || farben->getBits() != 8) {
            anders();
            return;
        }
        const GfxColorSpaceMode art = farben->getColorSpace()->getMode();
        const int n = farben->getNumPixelComps();
        if (!((art == csDeviceRGB && n == 3) || (art == csDeviceGray && n == 1))) {
            anders();
            return;
        }
        for (int k = 0; k < n; ++k)
            if (farben->getDecodeLow(k) != 0.0 || farben->getDecodeHigh(k) != 1.0) {
                anders();
                return;
            }
        Function* const* uebertragung = state->getTransfer();
        if (state->getFillOpacity() != 1.0 || state->getBlendMode() != gfxBlendNormal ||
            (uebertragung && (uebertragung[0] || uebertragung[1] || uebertragung[2] || uebertragung[3]))) {
            anders();
            return;
        }
        const double* ctm = state->getCTM();
        const double m0 = ctm[0], m1 = ctm[1], m2 = -ctm[2], m3 = -ctm[3], m4 = ctm[2] + ctm[4], m5 = ctm[3] + ctm[5];
        for (double v : {m0, m1, m2, m3, m4, m5})
            if (!std::isfinite(v) || std::abs(v) > 1e9) {
                anders();
                return;
            }
        if (!(m0 > 0 && m1 == 0 && m2 == 0 && m3 > 0)) {
            anders();
            return;
        }
        const auto x0 = static_cast<std::int64_t>(std::floor(m4)), y0 = static_cast<std::int64_t>(std::floor(m5));
        const auto x1 = static_cast<std::int64_t>(std::floor(m0 + m4)) + 1, y1 = static_cast<std::int64_t>(std::floor(m3 + m5)) + 1;
        if (x1 - x0 != width || y1 - y0 != height || x0 > 0 || y0 > 0 || x1 < breite_ || y1 < hoehe_ || !clip_deckt(state)) {
            anders();
            return;
        }
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(breite_) * 3);
        ImageStream bild(str, width, n, 8);
        bild.reset();
        bool gelesen = true;
        try {
            ziel_.anfang(breite_, hoehe_);
            for (std::int64_t y = 0; y < -y0 + hoehe_; ++y) {
                if (y < -y0) {
                    bild.skipLine();
                    continue;
                }
                unsigned char* quelle = bild.getLine();
                if (!quelle) {
                    gelesen = false;
                    break;
                }
                farben->getRGBLine(quelle + (-x0) * n, rgb.data(), breite_);
                ziel_.zeile(static_cast<int>(y + y0), rgb.data());
            }
        } catch (...) {
            ausnahme_ = std::current_exception();
            gelesen = false;
        }
        bild.close();
        if (!gelesen) anders();
        fertig_ = true;
    }

private:
    bool anders() {
        anderes_ = true;
        return true;
    }

    // The clip so far holds every pixel of the rendering whole (the renderer blends a pixel a
    // clip's edge cuts through).
    bool clip_deckt(GfxState* state) const {
        double x0, y0, x1, y1;
        state->getClipBBox(&x0, &y0, &x1, &y1);
        return x0 <= 0 && y0 <= 0 && x1 >= breite_ && y1 >= hoehe_;
    }

    // The clip path is one rectangle upright on the device (its corners on its box's corners).
    static bool rechteck(GfxState* state) {
        const GfxPath* pfad = state->getPath();
        if (!pfad || pfad->getNumSubpaths() != 1) return false;
        const GfxSubpath* teil = pfad->getSubpath(0);
        const int n = teil->getNumPoints();
        if (n < 4 || n > 5 || teil->getCurve(1) || teil->getCurve(2) || teil->getCurve(3)) return false;
        std::array<double, 5> xs{}, ys{};
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            state->transform(teil->getX(i), teil->getY(i), &xs[k], &ys[k]);
        }
        const auto [xa, xb] = std::minmax_element(xs.begin(), xs.begin() + n);
        const auto [ya, yb] = std::minmax_element(ys.begin(), ys.begin() + n);
        const auto am_rand = [](double v, double a, double b) { return std::abs(v - a) < 1e-6 || std::abs(v - b) < 1e-6; };
        for (int i = 0; i < n; ++i)
            if (!am_rand(xs[static_cast<std::size_t>(i)], *xa, *xb) || !am_rand(ys[static_cast<std::size_t>(i)], *ya, *yb)) return false;
        // Each side upright: consecutive corners share x or y.
        for (int i = 0; i + 1 < n; ++i) {
            const std::size_t a = static_cast<std::size_t>(i), b = a + 1;
            if (std::abs(xs[a] - xs[b]) >= 1e-6 && std::abs(ys[a] - ys[b]) >= 1e-6) return false;
        }
        return true;
    }

    int breite_, hoehe_;
    const Rasterzeilen& ziel_;
    bool fertig_ = false, anderes_ = false;
    std::exception_ptr ausnahme_;
};

}  // namespace

std::optional<Rasterbild> Dokument::rendern(int index, double dpi, const Rand& rand) const {
    Rasterbild bild;
    const Rasterzeilen ziel{
        [&](int breite, int hoehe) {
            bild.breite = breite;
            bild.hoehe = hoehe;
            bild.pixel.resize(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe) * 3);
        },
        [&](int y, const std::uint8_t* rgb) {
            const std::size_t zeile = static_cast<std::size_t>(bild.breite) * 3;
            std::copy_n(rgb, zeile, bild.pixel.data() + static_cast<std::size_t>(y) * zeile);
        }};
    try {
        if (!rendern_zeilen(index, dpi, rand, ziel)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return bild;
}

bool Dokument::rendern_zeilen(int index, double dpi, const Rand& rand, const Rasterzeilen& ziel, bool behalten) const {
    std::unique_lock<std::mutex> sperre;
    std::exception_ptr ausnahme;
    const SplashBitmap* bitmap = nullptr;
    try {
        if (index < 0 || index >= seitenzahl() || !(dpi > 0) || !std::isfinite(dpi)) return false;
        const auto [b, h] = seitengroesse(index);
        const double f = dpi / 72.0;
        const double links = std::max(0.0, rand.links), oben = std::max(0.0, rand.oben);
        const double breite = (b - links - std::max(0.0, rand.rechts)) * f;
        const double hoehe = (h - oben - std::max(0.0, rand.unten)) * f;
        if (!(breite >= 1) || !(hoehe >= 1) || breite * hoehe > static_cast<double>(RENDER_HOECHSTENS_PIXEL)) return false;
        const int sx = static_cast<int>(std::lround(links * f)), sy = static_cast<int>(std::lround(oben * f));
        const int sw = static_cast<int>(std::lround(breite)), sh = static_cast<int>(std::lround(hoehe));
        if (sw < 1 || sh < 1) return false;

        sperre = std::unique_lock(render_sperre());
        // The pictures a page draws are decoded in full whatever the resolution: a page whose
        // pictures hold more pixels than a rendering may have is not rendered at all.
        const Seite inhalt = seite(index);
        std::int64_t quellpixel = 0;
        for (const Bild& quelle : inhalt.bilder) {
            quellpixel += static_cast<std::int64_t>(std::max(0, quelle.pixel_breite)) * std::max(0, quelle.pixel_hoehe);
            if (quellpixel > RENDER_HOECHSTENS_PIXEL) return false;
        }
        // A page of one image at its own resolution comes from the image's pixels.
        if (inhalt.bilder.size() == 1 && inhalt.glyphen.empty() && inhalt.linien.empty() && inhalt.rechtecke.empty() &&
            inhalt.kurven.empty()) {
            Einzelbild einzelbild(sw, sh, ziel);
            impl_->doc->displayPageSlice(&einzelbild, index + 1, dpi, dpi, 0, true, false, false, sx, sy, sw, sh,
                                         &Einzelbild::aufgeben, &einzelbild, keine_anmerkungen, nullptr);
            ausnahme = einzelbild.ausnahme();
            if (ausnahme || einzelbild.fertig()) {
                sperre.unlock();
                if (ausnahme) std::rethrow_exception(ausnahme);
                return true;
            }
        }
        if (!impl_->ausgabe) {
            SplashColor papier = {0xff, 0xff, 0xff};
            impl_->ausgabe = std::make_unique<SplashOutputDev>(splashModeRGB8, 1, false, papier);
            impl_->ausgabe->startDoc(impl_->doc.get());
        }
        impl_->doc->displayPageSlice(impl_->ausgabe.get(), index + 1, dpi, dpi, 0, true, false, false, sx, sy, sw, sh, nullptr,
                                     nullptr, keine_anmerkungen, nullptr);
        bitmap = impl_->ausgabe->getBitmap();
        if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 || !bitmap->getDataPtr()) return false;
    } catch (const std::exception&) {
        if (ausnahme) throw;
        return false;
    }
    // A page bitmap of common size is kept for the next page of that size; one as large as a
    // page for text recognition only while the caller renders the pages of this document in turn.
    const auto aufraeumen = [&] {
        const std::size_t groesse = static_cast<std::size_t>(bitmap->getRowSize()) * static_cast<std::size_t>(bitmap->getHeight());
        if (!behalten && groesse > BITMAP_BEHALTEN_HOECHSTENS) delete impl_->ausgabe->takeBitmap();
    };
    try {
        ziel.anfang(bitmap->getWidth(), bitmap->getHeight());
        const std::uint8_t* daten = bitmap->getDataPtr();
        for (int y = 0; y < bitmap->getHeight(); ++y) ziel.zeile(y, daten + static_cast<std::ptrdiff_t>(y) * bitmap->getRowSize());
    } catch (...) {
        aufraeumen();
        throw;
    }
    aufraeumen();
    return true;
}

}  // namespace quarvel::pdf
