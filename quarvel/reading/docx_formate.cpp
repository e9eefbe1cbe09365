/*
 * Opens a Word package and works out the formats its paragraphs and runs end up with. Control
 * starts in oeffnen, which finds the main part through the package relationships, then loads the
 * relationships, theme fonts and style table into a Paket that the later lookups read. Missing
 * values travel as an empty font, size 0 or an empty optional, and a lookup moves on to the next
 * source as long as it sees one of these. Style lookups share one bounded walk along w:basedOn.
 * docx_para_format is the last step: it takes or builds the runs, weighs them by length and fills
 * gaps from the style chain and the caller's defaults.
 */
#include "quarvel/reading/docx_formate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/bereinigung.hpp"
#include "quarvel/reading/docx_text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::reading::docx {

namespace fs = std::filesystem;
using xml::Node;

namespace {

// Bounds the walk in kette, so values set only in a ninth style of a chain are not seen.
constexpr int STILKETTE = 8;

// Tries the whole string as an integer first and only then a leading decimal number, rounded half
// away from zero: "720" gives 720, "12.5" gives 13, "720tw" gives 720. Missing, empty or
// non-numeric text gives nothing, which callers turn into their own neutral value.
std::optional<int> ganzzahl(const std::optional<std::string>& wert) {
    if (!wert) return std::nullopt;
    const std::string& s = *wert;
    int v = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (fehler == std::errc() && ende == s.data() + s.size()) return v;
    // Measures may be written with a fraction ("12.5") or a unit ("720tw"); take the number part.
    double d = 0;
    const auto [ende2, fehler2] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (fehler2 == std::errc() && ende2 != s.data()) return static_cast<int>(std::lround(d));
    return std::nullopt;
}

// The directory part of a part name with a trailing "/", e.g. "word/".
std::string ordner_von(std::string_view teil) {
    const auto pos = teil.rfind('/');
    return pos == std::string_view::npos ? std::string() : std::string(teil.substr(0, pos + 1));
}

// A relationship target resolved against the folder of its source part.
std::string aufloesen_ziel(const std::string& ordner, std::string_view ziel) {
    std::string voll;
    if (!ziel.empty() && ziel.front() == '/') {
        voll = std::string(ziel.substr(ziel.find_first_not_of('/')));
    } else {
        voll = ordner + std::string(ziel);
    }
    std::vector<std::string> teile;
    std::size_t start = 0;
    // The test is <= so that a name ending in "/" still gets a last, empty piece, which is dropped
    // like "." is. With the folder "word/", the target "../media/a.png" becomes the pieces word,
    // .., media, a.png and comes out as "media/a.png".
    while (start <= voll.size()) {
        const auto ende = std::min(voll.find('/', start), voll.size());
        const std::string stueck = voll.substr(start, ende - start);
        if (stueck == "..") {
            // A ".." at the package root has nothing left to remove and is ignored.
            if (!teile.empty()) teile.pop_back();
        } else if (!stueck.empty() && stueck != ".") {
            teile.push_back(stueck);
        }
        start = ende + 1;
    }
    std::string out;
    for (const auto& t : teile) out += (out.empty() ? "" : "/") + t;
    return out;
}

// "word/document.xml" gives "word/_rels/document.xml.rels". The empty part name gives
// "_rels/.rels", the relationships of the package itself, which hauptteil_name relies on.
std::string rels_name(std::string_view teil) {
    const std::string ordner = ordner_von(teil);
    return ordner + "_rels/" + std::string(teil.substr(ordner.size())) + ".rels";
}

// Adds to both maps under the same ids, so an id found in typen also has an entry in ziele. A part
// without a relationships part leaves the maps as they were, an entry lacking Id or Target is
// skipped, and a repeated Id overwrites the earlier one.
void beziehungen_lesen(const zip::Archive& archiv, std::string_view teil,
                       std::map<std::string, std::string, std::less<>>& ziele,
                       std::map<std::string, std::string, std::less<>>& typen) {
    const auto bytes = teil_lesen(archiv, rels_name(teil));
    if (!bytes) return;
    const xml::Document rels = xml_aus_text(*bytes);
    const std::string ordner = ordner_von(teil);
    for (Node r : rels.root().children()) {
        if (r.name() != "Relationship") continue;
        const auto id = r.attr("Id");
        const auto ziel = r.attr("Target");
        if (!id || !ziel) continue;
        const bool extern_ = r.attr("TargetMode").value_or("") == "External";
        // An external target is stored as an empty name, because it is no part of this package.
        // Code that wants to load a part has to test for the empty name first, as oeffnen and
        // theme_schriften do.
        ziele[*id] = extern_ ? std::string() : aufloesen_ziel(ordner, *ziel);
        typen[*id] = r.attr("Type").value_or("");
    }
}

bool endet_mit(std::string_view s, std::string_view ende) {
    return s.size() >= ende.size() && s.substr(s.size() - ende.size()) == ende;
}

// An empty node means the chain ends here, either because the style has no w:basedOn or because
// the id it names is not in the style table.
Node basis(const Paket& paket, const Node& stil) {
    const auto id = wml::kindwert(stil, "basedOn");
    if (!id) return Node();
    const auto it = paket.stil_nach_id.find(*id);
    return it == paket.stil_nach_id.end() ? Node() : it->second;
}

// The style and its bases, at most STILKETTE, stopping at a repeated style.
std::vector<Node> kette(const Paket& paket, Node stil) {
    std::vector<Node> out;
    while (stil && static_cast<int>(out.size()) < STILKETTE) {
        // Without this check, two styles based on each other would be listed in turn until the
        // cap. With it, A based on B based on A gives just A, B.
        if (std::find(out.begin(), out.end(), stil) != out.end()) break;
        out.push_back(stil);
        stil = basis(paket, stil);
    }
    return out;
}

// The ascii font of a style's or a run's properties (w:rFonts w:ascii), cleaned.
// The font of w:rFonts: a reference to the theme's major or minor font wins over a name given
// beside it (as Word renders it), then w:ascii, then (when asked) w:hAnsi. Without the theme's
// fonts, a theme reference alone gives no name.
std::string schrift_von(const Node& rpr, bool auch_hansi, const Themenschriften* themen = nullptr) {
    const Node fonts = wml::kind(rpr, "rFonts");
    if (!fonts) return {};
    if (themen) {
        // The first of the two attributes that is present decides, even when auch_hansi is false.
        // "minorHAnsi" yields the theme's text font; a value with another prefix, or a theme font
        // without a name, leaves the loop and falls through to the names written out below.
        for (const char* attribut : {"asciiTheme", "hAnsiTheme"}) {
            const auto wert = wml::attr(fonts, attribut);
            if (!wert) continue;
            // Because one branch is a fresh std::string, the whole expression is a temporary copy;
            // binding it to the const reference keeps it alive until the end of this loop pass.
            const std::string& schrift = wert->starts_with("major") ? themen->haupt
                                         : wert->starts_with("minor") ? themen->text
                                                                      : std::string();
            if (!schrift.empty()) return schrift;
            break;
        }
    }
    std::string name = clean_font_name(wml::attr(fonts, "ascii").value_or(""));
    if (name.empty() && auch_hansi) name = clean_font_name(wml::attr(fonts, "hAnsi").value_or(""));
    return name;
}

// Half points, so 24 means 12 pt. 0 stands for "not set" or unreadable and makes the callers look
// further along the chain.
int groesse_von(const Node& rpr) { return ganzzahl(wml::kindwert(rpr, "sz")).value_or(0); }

}  // namespace

Node Paket::body() const { return wml::kind(dokument.root(), "body"); }

std::optional<xml::Document> Paket::teil(const std::string& name) const {
    const auto bytes = teil_lesen(archiv, name);
    if (!bytes) return std::nullopt;
    return xml_aus_text(*bytes);
}

// Compares only the end of the relationship type, since Transitional and Strict documents use
// different prefixes before "/officeDocument". Candidates are tried in the order of their ids, and
// one whose target is not in the archive is passed over. If reading the relationships fails, the
// usual name is still tried.
std::string hauptteil_name(const zip::Archive& archiv) {
    try {
        std::map<std::string, std::string, std::less<>> ziele, typen;
        beziehungen_lesen(archiv, "", ziele, typen);
        for (const auto& [id, typ] : typen)
            if (endet_mit(typ, "/officeDocument") && archiv.find(ziele[id])) return ziele[id];
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_hauptteil");
    }
    return archiv.find("word/document.xml") ? "word/document.xml" : "";
}

Paket oeffnen(const fs::path& pfad, std::string_view lang, const xml::Document* hauptteil) {
    const std::string name = pfad.filename().string();
    std::optional<zip::Archive> archiv;
    try {
        archiv = zip::Archive::open(pfad);
    } catch (const zip::ZipError&) {
        throw DocxUnlesbar(tr("err_datei_beschaedigt", lang, {{"f", name}}));
    }
    // The initialisers follow the member order of Paket, so a new member has to be added at the
    // matching place. themen, the last one, is left to its default until the relationships are
    // known.
    Paket paket{std::move(*archiv), {}, {}, {}, {}, {}, {}, {}};
    paket.hauptteil = hauptteil_name(paket.archiv);
    if (paket.hauptteil.empty()) throw DocxUnlesbar(tr("err_kein_word", lang, {{"f", name}}));
    // The tree passed in stands for "word/document.xml" only. If the relationships name another
    // main part, that part is parsed from the archive and the argument is ignored.
    auto dokument = hauptteil && paket.hauptteil == "word/document.xml" ? std::optional(hauptteil->copy())
                                                                        : paket.teil(paket.hauptteil);
    const Node wurzel = dokument ? dokument->root() : Node();
    // A main part in an unknown namespace is no Word document this reader can read.
    if (!wml::ist(wurzel, "document") || !wml::kind(wurzel, "body"))
        throw DocxUnlesbar(tr("err_kein_word", lang, {{"f", name}}));
    paket.dokument = std::move(*dokument);
    beziehungen_lesen(paket.archiv, paket.hauptteil, paket.ziele, paket.typen);
    // Must come after beziehungen_lesen, because the theme part is found through typen and ziele.
    // Until this is set, theme references in w:rFonts resolve to no font.
    paket.themen = theme_schriften(paket);
    // A failure in the style part does not stop the opening: the package is returned with whatever
    // had been collected by then, and style lookups fall back to their neutral values.
    try {
        for (const auto& [id, typ] : paket.typen)
            if (endet_mit(typ, "/styles") && !paket.ziele[id].empty()) paket.stile = paket.teil(paket.ziele[id]);
        if (paket.stile)
            for (Node s : wml::kinder(paket.stile->root(), "style")) {
                // emplace keeps the first style when an id occurs twice, while the default
                // paragraph style below is assigned, so there the last one marked as default wins.
                if (const auto id = wml::attr(s, "styleId")) paket.stil_nach_id.emplace(*id, s);
                const std::string standard = wml::attr(s, "default").value_or("");
                if ((standard == "1" || standard == "true") && wml::attr(s, "type").value_or("") == "paragraph")
                    paket.standard_absatzstil = s;
            }
    } catch (const std::exception&) {
        stille_ausnahme("extract._para_style:716");
    }
    return paket;
}

// A name may be a list separated by ";", of which the first entry counts: "Arial; Helvetica" gives
// "Arial". Without a ";" the whole name is kept, and blanks at both ends are removed.
std::string clean_font_name(std::string_view name) {
    const std::u32string teil = text::from_utf8(name.substr(0, name.find(';')));
    return text::to_utf8(text::strip(teil));
}

// Parses the theme part again on each call instead of using paket.themen.
std::string theme_textschrift(const Paket& paket) { return theme_schriften(paket).text; }

// Goes through the theme relationships in the order of their ids and returns the first theme that
// names at least one of the two fonts. It needs typen, ziele and the archive but not paket.themen,
// which oeffnen fills from this result.
Themenschriften theme_schriften(const Paket& paket) {
    Themenschriften schriften;
    try {
        for (const auto& [id, typ] : paket.typen) {
            if (!endet_mit(typ, "/theme")) continue;
            const auto it = paket.ziele.find(id);
            if (it == paket.ziele.end() || it->second.empty()) continue;
            const auto thema = paket.teil(it->second);
            if (!thema) continue;
            // Takes the first w:latin-type child of the first element called art, in either the
            // Transitional or the Strict drawing namespace. The break keeps later elements of the
            // same name out, so a first one without a Latin font gives an empty name.
            const auto latein = [&](const char* art) {
                for (Node font : wml::suche(thema->root(), [&](const Node& n) { return wml::ist_in(n, wml::A, wml::A_STRICT, art); })) {
                    for (Node latin : font.children())
                        if (wml::ist_in(latin, wml::A, wml::A_STRICT, "latin"))
                            return clean_font_name(latin.attr("typeface").value_or(""));
                    break;
                }
                return std::string();
            };
            schriften.haupt = latein("majorFont");
            schriften.text = latein("minorFont");
            if (!schriften.haupt.empty() || !schriften.text.empty()) return schriften;
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._theme_textschrift:595");
    }
    return schriften;
}

// Asks the style named "Normal" first and then the document defaults, but only for what is still
// missing. If Normal sets Arial without a size and the defaults hold w:sz 24, the result is Arial
// and 24. Normal's own base styles are not followed.
std::pair<std::string, int> docx_defaults(const Paket& paket) {
    std::string font;
    int size = 0;
    try {
        Node normal;
        if (paket.stile)
            for (Node s : wml::kinder(paket.stile->root(), "style"))
                if (wml::attr(s, "type").value_or("") == "paragraph" && wml::kindwert(s, "name").value_or("") == "Normal") {
                    normal = s;
                    break;
                }
        // Caught right below: this only writes the diagnostic line and lets the second step supply
        // both values.
        if (!normal) throw Error("no style Normal");
        const Node rpr = wml::kind(normal, "rPr");
        font = schrift_von(rpr, false, &paket.themen);
        size = groesse_von(rpr);
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_defaults:554");
    }
    try {
        if ((font.empty() || size == 0) && paket.stile) {
            const Node rpr = wml::kind(wml::kind(wml::kind(paket.stile->root(), "docDefaults"), "rPrDefault"), "rPr");
            if (size == 0) size = groesse_von(rpr);
            if (font.empty()) {
                // Called without the theme fonts, so a name written out in w:ascii or w:hAnsi is
                // taken first; the theme is asked only when neither is there.
                font = schrift_von(rpr, true);
                const Node fonts = wml::kind(rpr, "rFonts");
                if (font.empty() && fonts && wml::attr(fonts, "asciiTheme")) font = theme_textschrift(paket);
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_defaults:576");
    }
    return {font, size == 0 ? engine::DEFAULT_SIZE_HALFPT : size};
}

// Falls back to the default paragraph style when the paragraph names no style, an unknown id or a
// style of another kind. A style element without a type counts as a paragraph style here. The
// result is an empty node if the document marks no default.
Node para_style(const Paket& paket, const Node& p) {
    try {
        if (const auto id = wml::kindwert(wml::kind(p, "pPr"), "pStyle")) {
            // An id of a style of another kind counts as unknown.
            const auto it = paket.stil_nach_id.find(*id);
            if (it != paket.stil_nach_id.end() && wml::attr(it->second, "type").value_or("paragraph") == "paragraph")
                return it->second;
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._para_style:730");
    }
    return paket.standard_absatzstil;
}

std::string stilname(const Node& stil) {
    if (!stil) return {};
    const std::string name = text::to_utf8(text::strip(text::from_utf8(wml::kindwert(stil, "name").value_or(""))));
    static constexpr std::array<std::string_view, 12> EINGEBAUT = {
        "caption", "footer", "header", "heading 1", "heading 2", "heading 3",
        "heading 4", "heading 5", "heading 6", "heading 7", "heading 8", "heading 9"};
    // The file stores these built-in names in lower case, and the first letter is raised to match
    // what Word shows. Other names pass unchanged, so "heading 10" stays as it is. The arithmetic
    // on name[0] holds because each listed name starts with a lower-case ASCII letter.
    if (std::find(EINGEBAUT.begin(), EINGEBAUT.end(), name) != EINGEBAUT.end())
        return static_cast<char>(name[0] - 'a' + 'A') + name.substr(1);
    return name;
}

// Font and size are resolved separately, each from the nearest style that sets it. A style with
// size 20 and no font, based on one with Georgia and size 24, gives Georgia and 20. An exception
// returns what was found up to that point.
std::pair<std::string, int> style_chain_font(const Paket& paket, const Node& stil) {
    std::string font;
    int size = 0;
    try {
        for (const Node& s : kette(paket, stil)) {
            const Node rpr = wml::kind(s, "rPr");
            if (font.empty()) font = schrift_von(rpr, false, &paket.themen);
            if (size == 0) size = groesse_von(rpr);
            if (!font.empty() && size) break;
        }
    } catch (const std::exception&) {
    }
    return {font, size};
}

std::pair<bool, bool> style_chain_emphasis(const Paket& paket, const Node& stil) {
    // Optionals keep "switched off" apart from "not mentioned": a style with w:b val="0" based on
    // a bold style ends up not bold, because the base is no longer asked once a value is there.
    std::optional<bool> bold, italic;
    try {
        for (const Node& s : kette(paket, stil)) {
            const Node rpr = wml::kind(s, "rPr");
            if (!bold) bold = bool_toggle(rpr, "b");
            if (!italic) italic = bool_toggle(rpr, "i");
        }
    } catch (const std::exception&) {
    }
    return {bold.value_or(false), italic.value_or(false)};
}

// Resolves the chain of each character style once, so that run_format_from_rpr needs just one map
// lookup per run. Emphasis no style in the chain mentions stays empty and lets the paragraph's
// value through.
Zeichenvorlagen docx_zeichenvorlagen(const Paket& paket) {
    Zeichenvorlagen tabelle;
    try {
        if (!paket.stile) return tabelle;
        for (Node s : wml::kinder(paket.stile->root(), "style")) {
            const auto id = wml::attr(s, "styleId");
            if (wml::attr(s, "type").value_or("") != "character" || !id) continue;
            Zeichenvorlage v;
            // Guarded per style: if one chain fails, that style is stored with what it has so far
            // and the rest of the table is still built.
            try {
                for (const Node& k : kette(paket, s)) {
                    const Node rpr = wml::kind(k, "rPr");
                    if (v.font.empty()) v.font = schrift_von(rpr, false, &paket.themen);
                    if (v.size_halfpt == 0) v.size_halfpt = groesse_von(rpr);
                    if (!v.bold) v.bold = bool_toggle(rpr, "b");
                    if (!v.italic) v.italic = bool_toggle(rpr, "i");
                }
            } catch (const std::exception&) {
            }
            tabelle.emplace(*id, std::move(v));
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_zeichenvorlagen");
    }
    return tabelle;
}

// Looks at the paragraph's own w:numPr first, then at each style of its chain from the nearest
// outwards. Id and level are taken from the same w:numPr and not mixed across levels: a style with
// numId 3 and no ilvl gives 3 and -1.
std::pair<int, int> docx_numpr(const Paket& paket, const Node& p) {
    const auto lesen = [](const Node& ppr) -> std::optional<std::pair<int, int>> {
        const Node numpr = wml::kind(ppr, "numPr");
        if (!numpr) return std::nullopt;
        const int id = ganzzahl(wml::kindwert(numpr, "numId")).value_or(-1);
        const int ebene = ganzzahl(wml::kindwert(numpr, "ilvl")).value_or(-1);
        if (id <= 0) return std::nullopt;
        return std::pair{id, ebene};
    };
    try {
        if (auto eigen = lesen(wml::kind(p, "pPr"))) return *eigen;
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_numpr:674");
    }
    try {
        for (const Node& s : kette(paket, para_style(paket, p)))
            if (auto aus_stil = lesen(wml::kind(s, "pPr"))) return *aus_stil;
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_numpr:688");
    }
    return {0, -1};
}

// Three answers: nothing when the element is absent, true when it stands without a value,
// otherwise false just for the listed words. Callers use "nothing" to keep an inherited value, so
// it must not be folded into false.
std::optional<bool> bool_toggle(const Node& rpr, std::string_view name) {
    const Node e = wml::kind(rpr, name);
    if (!e) return std::nullopt;
    const auto wert = wml::attr(e, "val");
    if (!wert) return true;
    return !(*wert == "0" || *wert == "false" || *wert == "off" || *wert == "none");
}

engine::RunFormat run_format_from_rpr(const Node& rpr, const LaufVorgaben& vorgaben, const Zeichenvorlagen* zeichen) {
    engine::RunFormat f;
    // A working copy, so the character style can replace the paragraph's values for this run
    // without touching what the caller uses for the next one.
    LaufVorgaben v = vorgaben;
    if (!rpr) {
        f.bold = v.bold;
        f.italic = v.italic;
        f.size_halfpt = v.size_halfpt;
        f.font = v.font;
        return f;
    }
    // The character style sits between the paragraph's values and the run's own properties, so it
    // has to be merged into v before the first value_or below reads it. Only what the style sets
    // replaces something, and an unknown style id changes nothing.
    if (zeichen)
        if (const auto id = wml::kindwert(rpr, "rStyle"))
            if (const auto it = zeichen->find(*id); it != zeichen->end()) {
                if (!it->second.font.empty()) v.font = it->second.font;
                if (it->second.size_halfpt) v.size_halfpt = it->second.size_halfpt;
                if (it->second.bold) v.bold = *it->second.bold;
                if (it->second.italic) v.italic = *it->second.italic;
            }
    f.zeichenvorlage = wml::kindwert(rpr, "rStyle").value_or("");
    f.bold = bool_toggle(rpr, "b").value_or(v.bold);
    f.italic = bool_toggle(rpr, "i").value_or(v.italic);
    f.strike = bool_toggle(rpr, "strike").value_or(false);
    const auto unterstrich = wml::kindwert(rpr, "u");
    f.underline = unterstrich && *unterstrich != "none";
    const auto hervor = wml::kindwert(rpr, "highlight");
    // A highlight beats shading, which is read only if there is no highlight or it is "none".
    // Shading is stored with a "#", so fill FFFF00 becomes "#FFFF00" and stays distinct from a
    // named highlight such as "yellow". Automatic and white fills count as no highlight.
    if (hervor && *hervor != "none") {
        f.highlight = *hervor;
    } else if (const Node shd = wml::kind(rpr, "shd")) {
        const std::string fill = wml::attr(shd, "fill").value_or("");
        if (!fill.empty() && fill != "auto" && fill != "FFFFFF" && fill != "ffffff") f.highlight = "#" + fill;
    }
    const auto farbe = wml::kindwert(rpr, "color");
    // Automatic and black are left out, so text set explicitly to black compares equal to text
    // without a colour.
    if (farbe && *farbe != "auto" && *farbe != "000000") f.color = *farbe;
    const std::string lage = wml::kindwert(rpr, "vertAlign").value_or("");
    f.superscript = lage == "superscript";
    f.subscript = lage == "subscript";
    f.size_halfpt = v.size_halfpt;
    // An unreadable size is logged and the inherited one stays, without being marked as direct.
    // size_direkt and font_direkt record that the run itself carries the value, even if it equals
    // the inherited one.
    if (const Node sz = wml::kind(rpr, "sz")) {
        const auto wert = ganzzahl(wml::attr(sz, "val"));
        if (!wert) {
            stille_ausnahme("extract._run_format_from_rpr:965");
        } else {
            f.size_halfpt = *wert ? *wert : v.size_halfpt;
            f.size_direkt = true;
        }
    }
    const std::string font = schrift_von(rpr, true, &v.themen);
    if (!font.empty()) {
        f.font = font;
        f.font_direkt = true;
    } else {
        f.font = v.font;
    }
    return f;
}

std::vector<Lauf> docx_paragraph_runs(const Node& p, bool original, const LaufVorgaben& vorgaben,
                                      const Zeichenvorlagen* zeichen) {
    std::vector<Lauf> out;
    Node letzter;
    engine::RunFormat format;
    for (Stueck& s : absatz_stuecke(p, original)) {
        // Consecutive pieces can belong to one run; its format is worked out once and reused until
        // the run changes. Pieces without text produce no entry.
        if (!(s.lauf == letzter)) {
            format = run_format_from_rpr(wml::kind(s.lauf, "rPr"), vorgaben, zeichen);
            letzter = s.lauf;
        }
        if (!s.text.empty()) out.emplace_back(std::move(s.text), format);
    }
    return out;
}

// Works in three passes: spread the runs into single characters that each remember their format,
// squeeze and trim blanks across run borders, then join neighbours with equal formats again. Bold
// "Foo " followed by plain " bar" gives bold "Foo " and plain "bar", since the second space is
// dropped.
std::vector<Lauf> clean_runs(const std::vector<Lauf>& runs, bool umbrueche) {
    struct Zeichen {
        char32_t c;
        // Points into runs, which therefore must stay unchanged until the last pass has copied the
        // formats into the result.
        const engine::RunFormat* f;
    };
    std::vector<Zeichen> zeichen;
    for (const auto& [text_, format] : runs) {
        for (char32_t c : text_) {
            if (c == U'\uFEFF') continue;
            if (c == U'\u00A0' || c == U'\u2028' || c == U'\u2029' || (!umbrueche && (c == U'\t' || c == U'\v')))
                c = U' ';
            // A combining mark is joined to the character before it even if that one came from
            // another run, and the result keeps the earlier format: bold "e" plus a plain U+0301
            // gives one bold "é". Where no single composed character exists, the mark stays
            // separate with its own format.
            if (text::combining(c) != 0 && !zeichen.empty()) {
                const std::u32string paar{zeichen.back().c, c};
                const std::u32string zusammen = text::nfc(paar);
                if (zusammen.size() == 1) {
                    zeichen.back().c = zusammen[0];
                    continue;
                }
            }
            // Normalising one character can change it or yield several, hence the loop: U+212B
            // becomes U+00C5.
            for (char32_t n : text::nfc(std::u32string(1, c))) zeichen.push_back({n, &format});
        }
    }
    std::vector<Zeichen> knapp;
    for (const Zeichen& z : zeichen) {
        // Of several spaces in a row the first survives, and with it that space's format. Only
        // plain spaces are squeezed, so with umbrueche set, tabs and breaks inside the text remain
        // and are removed only at the two ends.
        if (z.c == U' ' && !knapp.empty() && knapp.back().c == U' ') continue;
        if (knapp.empty() && (z.c == U' ' || (umbrueche && text::is_space(z.c)))) continue;
        knapp.push_back(z);
    }
    while (!knapp.empty() && (knapp.back().c == U' ' || (umbrueche && text::is_space(knapp.back().c))))
        knapp.pop_back();
    std::vector<Lauf> out;
    for (const Zeichen& z : knapp) {
        // Compares formats by key, so characters from different source runs merge when their
        // formats are equal.
        if (!out.empty() && out.back().second.key() == z.f->key())
            out.back().first.push_back(z.c);
        else
            out.emplace_back(std::u32string(1, z.c), *z.f);
    }
    return out;
}

// Style, emphasis and runs are taken from the caller if given and worked out here if not. Each
// step has its own guard, so a failure in one leaves its fields at their defaults and the later
// ones still run.
engine::ParaFormat docx_para_format(const Paket& paket, const Node& p, const std::string& default_font, int default_size,
                                    const std::optional<Node>& stil_gegeben,
                                    const std::optional<std::pair<bool, bool>>& betonung_gegeben,
                                    const std::vector<Lauf>* runs_gegeben) {
    engine::ParaFormat f;
    Node stil;
    try {
        stil = stil_gegeben ? *stil_gegeben : para_style(paket, p);
    } catch (const std::exception&) {
    }
    try {
        f.style = stilname(stil);
        const std::string klein = text::to_utf8(text::lower(text::from_utf8(f.style)));
        static constexpr std::array<std::string_view, 5> UEBERSCHRIFTEN = {"heading", "ueberschrift", "überschrift",
                                                                           "title", "titel"};
        if (std::any_of(UEBERSCHRIFTEN.begin(), UEBERSCHRIFTEN.end(),
                        [&](std::string_view u) { return klein.rfind(u, 0) == 0; })) {
            std::string ziffern;
            for (char32_t c : text::from_utf8(f.style))
                if (c >= U'0' && c <= U'9') ziffern.push_back(static_cast<char>(c));
            // The level comes from the digits in the style name, capped at 3: "Heading 2" gives 2,
            // "Heading 7" gives 3 and "Title", having none, gives 1. Cutting the digits to six
            // keeps the number within int.
            f.heading = ziffern.empty() ? 1 : std::min(3, ganzzahl(ziffern.substr(0, 6)).value_or(3));
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_para_format:774");
    }
    const Node ppr = wml::kind(p, "pPr");
    const Node ind = wml::kind(ppr, "ind");
    try {
        // Only the paragraph's own w:ind is read, not that of its styles. w:start is the newer
        // name for w:left and is used when w:left gives no number; a negative indent becomes 0.
        auto links = ganzzahl(wml::attr(ind, "left"));
        if (!links) links = ganzzahl(wml::attr(ind, "start"));
        if (links) f.indent_twips = std::max(0, *links);
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_para_format:779");
    }
    try {
        // w:hanging takes precedence over w:firstLine. A negative first-line indent means the same
        // as a hanging one, so firstLine -360 is stored as hanging 360.
        if (const auto haengend = ganzzahl(wml::attr(ind, "hanging")))
            f.hanging_twips = std::abs(*haengend);
        else if (const auto erste = ganzzahl(wml::attr(ind, "firstLine"))) {
            if (*erste < 0)
                f.hanging_twips = -*erste;
            else
                f.first_line_twips = *erste;
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_para_format:792");
    }
    std::tie(f.list_id, f.list_level) = docx_numpr(paket, p);
    try {
        const std::string jc = wml::kindwert(ppr, "jc").value_or("");
        if (jc == "center")
            f.align = "center";
        else if (jc == "right" || jc == "end")
            f.align = "right";
        else if (jc == "both")
            f.align = "both";
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_para_format:808");
    }
    std::pair<bool, bool> betonung{false, false};
    try {
        betonung = betonung_gegeben ? *betonung_gegeben : style_chain_emphasis(paket, stil);
    } catch (const std::exception&) {
    }
    std::vector<Lauf> eigene;
    const std::vector<Lauf>* runs = runs_gegeben;
    if (!runs) {
        try {
            // Size 0 and an empty font are passed on purpose: the runs then report only sizes and
            // fonts of their own, and the style chain is consulted once at the end for what is
            // still open.
            eigene = docx_paragraph_runs(p, false, LaufVorgaben{betonung.first, betonung.second, 0, {}, paket.themen});
        } catch (const std::exception&) {
        }
        runs = &eigene;
    }
    // Reached also when the caller passes an empty list. The direct w:r children are then read one
    // by one, with the style's emphasis as the fallback.
    if (runs->empty()) {
        try {
            for (const Node& r : wml::kinder(p, "r")) {
                const Node rpr = wml::kind(r, "rPr");
                engine::RunFormat rf;
                rf.bold = bool_toggle(rpr, "b").value_or(betonung.first);
                rf.italic = bool_toggle(rpr, "i").value_or(betonung.second);
                const auto u = wml::kindwert(rpr, "u");
                rf.underline = wml::kind(rpr, "u") && u.value_or("single") != "none";
                rf.size_halfpt = groesse_von(rpr);
                rf.size_direkt = rf.size_halfpt != 0;
                rf.font = schrift_von(rpr, false, &paket.themen);
                rf.font_direkt = !rf.font.empty();
                std::u32string t;
                for (const Node& te : wml::alle(r, "t")) t += text::from_utf8(docx::lauftext(te));
                eigene.emplace_back(std::move(t), rf);
            }
            // Needed because runs may still point to the caller's empty list.
            runs = &eigene;
        } catch (const std::exception&) {
            stille_ausnahme("extract._docx_para_format:856");
        }
    }
    std::size_t gesamt = 0, fett = 0, kursiv = 0, unter = 0;
    bool size_gesetzt = false, font_gesetzt = false;
    for (const auto& [t, rf] : *runs) {
        // Weight is the text length without blanks at the ends, so runs holding only blanks have
        // no say. Size and font come from the first run with visible text that has one, not from
        // the majority.
        const std::size_t gewicht = text::strip(t).size();
        if (gewicht == 0) continue;
        gesamt += gewicht;
        if (rf.bold) fett += gewicht;
        if (rf.italic) kursiv += gewicht;
        if (rf.underline) unter += gewicht;
        if (!size_gesetzt && rf.size_halfpt) {
            f.size_halfpt = rf.size_halfpt;
            size_gesetzt = true;
        }
        if (!font_gesetzt && !rf.font.empty()) {
            f.font = rf.font;
            font_gesetzt = true;
        }
    }
    // A strict majority is required: 11 bold characters out of 20 make the paragraph bold, 10 do
    // not. A paragraph without text gets no emphasis.
    f.bold = gesamt && 2 * fett > gesamt;
    f.italic = gesamt && 2 * kursiv > gesamt;
    f.underline = gesamt && 2 * unter > gesamt;
    // Each gap is filled separately, first from the style chain, then from the defaults. If the
    // runs give Arial but no size and the chain gives 28, the result is Arial and 28; with no size
    // in the chain either, default_size is used.
    if (f.font.empty() || f.size_halfpt == 0) {
        std::pair<std::string, int> kette_{};
        try {
            kette_ = style_chain_font(paket, stil);
        } catch (const std::exception&) {
        }
        if (f.font.empty()) f.font = kette_.first.empty() ? default_font : kette_.first;
        if (f.size_halfpt == 0) f.size_halfpt = kette_.second ? kette_.second : default_size;
    }
    return f;
}

}  // namespace quarvel::reading::docx
