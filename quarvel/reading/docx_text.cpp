/*
 * Reads Word paragraphs as text by walking their element trees recursively, and rewrites some text
 * elements in place. absatz_stuecke follows one version of the tracked changes and keeps the run
 * behind each piece of text, and absatz_rohtext joins the same pieces. paragraph_text takes a
 * separate walk with other rules, leaving out deleted text and tidying spaces. Both walks get
 * element text through lauftext, so edge white space is judged alike. paragraph_text has no rule
 * for the special hyphen elements, so it shows those characters only once sonderzeichen_aufloesen
 * has turned them into text elements.
 */
#include "quarvel/reading/docx_text.hpp"

#include <charconv>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"

namespace quarvel::reading::docx {

using xml::Node;

namespace {

using Tabelle = std::map<unsigned, char32_t>;

// Keys are lower-case font names, as symbolzeichen looks them up, and the inner keys are the low
// byte of the code. The fonts with an empty table still matter: being listed makes symbolzeichen
// answer a bullet for their codes instead of taking the code as a character.
const std::map<std::string, Tabelle, std::less<>>& symbolschriften() {
    static const std::map<std::string, Tabelle, std::less<>> tabellen = {
        {"symbol",
         {{0x44, U'\u0394'}, {0x50, U'\u03A0'}, {0x53, U'\u03A3'}, {0x57, U'\u03A9'}, {0x61, U'\u03B1'},
          {0x62, U'\u03B2'}, {0x64, U'\u03B4'}, {0x65, U'\u03B5'}, {0x67, U'\u03B3'}, {0x6C, U'\u03BB'},
          {0x6D, U'\u03BC'}, {0x70, U'\u03C0'}, {0x73, U'\u03C3'}, {0x77, U'\u03C9'}, {0xA2, U'\u2032'},
          {0xA3, U'\u2264'}, {0xA5, U'\u221E'}, {0xA7, U'\u2663'}, {0xA8, U'\u2666'}, {0xA9, U'\u2665'},
          {0xAA, U'\u2660'}, {0xAC, U'\u2190'}, {0xAD, U'\u2191'}, {0xAE, U'\u2192'}, {0xAF, U'\u2193'},
          {0xB0, U'\u00B0'}, {0xB1, U'\u00B1'}, {0xB2, U'\u2033'}, {0xB3, U'\u2265'}, {0xB4, U'\u00D7'},
          {0xB6, U'\u2202'}, {0xB7, U'\u2022'}, {0xB8, U'\u00F7'}, {0xB9, U'\u2260'}, {0xBB, U'\u2248'},
          {0xD2, U'\u00AE'}, {0xD3, U'\u00A9'}, {0xD4, U'\u2122'}, {0xD6, U'\u221A'}, {0xD7, U'\u00B7'},
          {0xE2, U'\u00AE'}, {0xE3, U'\u00A9'}, {0xE4, U'\u2122'}, {0xE5, U'\u2211'}}},
        {"wingdings",
         {{0x28, U'\u260E'}, {0x2A, U'\u2709'}, {0x4A, U'\u263A'}, {0x4C, U'\u2639'}, {0x6B, U'\u25C6'},
          {0x6C, U'\u25CF'}, {0x6D, U'\u274D'}, {0x6E, U'\u25A0'}, {0x6F, U'\u274F'}, {0x71, U'\u2751'},
          {0x72, U'\u2752'}, {0x75, U'\u25C6'}, {0x76, U'\u2756'}, {0x9F, U'\u2022'}, {0xA1, U'\u25CB'},
          {0xA7, U'\u25AA'}, {0xA8, U'\u25A1'}, {0xB2, U'\u25CB'}, {0xB7, U'\u25C6'}, {0xD8, U'\u27A2'},
          {0xD9, U'\u2B9A'}, {0xE0, U'\u2192'}, {0xE8, U'\u21D2'}, {0xF0, U'\u21E8'}, {0xFB, U'\u2717'},
          {0xFC, U'\u2713'}, {0xFD, U'\u2612'}, {0xFE, U'\u2611'}}},
        {"wingdings 2", {{0x4F, U'\u2714'}, {0x50, U'\u2713'}, {0x52, U'\u2717'}, {0x97, U'\u2022'}, {0x98, U'\u25CF'}}},
        {"wingdings 3", {}},
        {"webdings", {}},
    };
    return tabellen;
}

bool ist_blockhuelle(const Node& n) {
    return wml::ist(n, "sdt") || wml::ist(n, "customXml") || wml::ist(n, "sdtContent") || wml::ist(n, "smartTag");
}

// Stops at a paragraph or table without entering it, so paragraphs in table cells are not
// gathered; absaetze_unter is the walk that reaches those.
void bloecke_sammeln(const Node& container, std::vector<Node>& out) {
    for (Node c = container.first_child(); c; c = c.next()) {
        if (!c.is_element()) continue;
        if (wml::ist(c, "p") || wml::ist(c, "tbl")) {
            out.push_back(c);
        } else if (ist_blockhuelle(c)) {
            // Going straight to the content child keeps the wrapper's other children out of the
            // walk. A wrapper without one is searched through its own children.
            const Node inhalt = wml::kind(c, "sdtContent");
            bloecke_sammeln(inhalt ? inhalt : c, out);
        }
    }
}

bool ist_lokal(const Node& n, std::string_view local) { return n.is_element() && n.name() == local; }

// The text elements of a run, each before its own children.
void lauf_elemente(const Node& n, std::vector<Stueck>& out, const Node& lauf) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element() || ist_fallback(c) || ist_lokal(c, "txbxContent")) continue;
        const std::string_view name = c.name();
        if (name == "t" || name == "delText") {
            std::u32string t = text::from_utf8(lauftext(c));
            // Text that is empty after lauftext has trimmed it gives no piece.
            if (!t.empty()) out.push_back({std::move(t), lauf});
        } else if (name == "tab" || name == "ptab") {
            out.push_back({U"\t", lauf});
        } else if (name == "br" || name == "cr") {
            // A line break inside the paragraph; page and column breaks read as a blank.
            const auto art = name == "br" ? wml::attr(c, "type") : std::nullopt;
            out.push_back({!art || *art == "textWrapping" ? std::u32string(1, ZEILENUMBRUCH) : U" ", lauf});
        } else if (name == "noBreakHyphen") {
            out.push_back({U"\u2011", lauf});
        } else if (name == "softHyphen") {
            out.push_back({U"\u00AD", lauf});
        } else if (name == "sym") {
            // Pushed even when symbolzeichen returns nothing, so a piece can have empty text.
            out.push_back({symbolzeichen(c), lauf});
        }
        // Unnamed elements give no piece themselves, but their children are still visited, which
        // is how text inside wrappers such as mc:Choice is found. All of it is credited to the run
        // the walk began with.
        lauf_elemente(c, out, lauf);
    }
}

// The two flags are inherited downwards and never cleared, so a run knows about tracked changes at
// any height above it within the paragraph. Elements without a branch of their own, such as
// hyperlinks, pass the flags on unchanged.
void absatz_laufen(const Node& n, bool original, bool eingefuegt, bool geloescht, int* verborgen,
                   std::vector<Stueck>& out) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element() || ist_fallback(c)) continue;
        const std::string_view name = c.name();
        if (name == "ins" || name == "moveTo") {
            absatz_laufen(c, original, true, geloescht, verborgen, out);
        } else if (name == "del" || name == "moveFrom") {
            absatz_laufen(c, original, eingefuegt, true, verborgen, out);
        } else if (name == "txbxContent") {
            continue;
        } else if (name == "r") {
            // A run inside both an insertion and a deletion appears in neither version: with
            // original set the insertion excludes it, otherwise the deletion does.
            if ((geloescht && !original) || (eingefuegt && original)) continue;
            if (lauf_verborgen(c)) {
                // Counted only after the version test, so hidden runs of the other version do not
                // add to the number.
                if (verborgen) ++*verborgen;
                continue;
            }
            lauf_elemente(c, out, c);
        } else {
            absatz_laufen(c, original, eingefuegt, geloescht, verborgen, out);
        }
    }
}

}  // namespace

bool ist_fallback(const Node& n) { return n.is(wml::MC, "Fallback"); }

// A null container gives an empty list.
std::vector<Node> blockelemente(const Node& container) {
    std::vector<Node> out;
    if (container) bloecke_sammeln(container, out);
    return out;
}

// Both flags start false at p, so a tracked change enclosing the whole paragraph from outside has
// no effect. The walk only adds to *verborgen and does not reset it, so the caller sets the
// starting value and can sum over several paragraphs.
std::vector<Stueck> absatz_stuecke(const Node& p, bool original, int* verborgen) {
    std::vector<Stueck> out;
    absatz_laufen(p, original, false, false, verborgen, out);
    return out;
}

std::u32string absatz_rohtext(const Node& p, bool original, int* verborgen) {
    std::u32string text;
    for (const Stueck& s : absatz_stuecke(p, original, verborgen)) text += s.text;
    return text;
}

bool lauf_verborgen(const Node& lauf) {
    const Node vanish = wml::kind(wml::kind(lauf, "rPr"), "vanish");
    if (!vanish) return false;
    const auto wert = wml::attr(vanish, "val");
    // A bare w:vanish without a value hides the run; only the three listed values switch it off.
    return !wert || (*wert != "0" && *wert != "false" && *wert != "off");
}

std::u32string symbolzeichen(const Node& sym) {
    // Trimmed and lower-cased to match the table keys, so " Symbol" finds "symbol".
    const std::u32string schrift = text::lower(text::strip(text::from_utf8(wml::attr(sym, "font").value_or(""))));
    const std::string code_text = wml::attr(sym, "char").value_or("");
    unsigned code = 0;
    const auto [ende, fehler] = std::from_chars(code_text.data(), code_text.data() + code_text.size(), code, 16);
    // The whole attribute must be one hexadecimal number that fits: an empty value, trailing
    // characters, a "0x" prefix or an overflow all give an empty result.
    if (fehler != std::errc() || ende != code_text.data() + code_text.size() || code_text.empty()) return {};
    const auto& tabellen = symbolschriften();
    const auto tabelle = tabellen.find(text::to_utf8(schrift));
    // Font "Symbol" with code F0B7 is looked up as B7 and gives U+2022. An unlisted font with a
    // code from F000 to F0FF also enters this branch, but has no table and ends at the bullet.
    if (tabelle != tabellen.end() || (code >= 0xF000 && code <= 0xF0FF)) {
        if (tabelle != tabellen.end())
            if (auto z = tabelle->second.find(code & 0xFF); z != tabelle->second.end()) return std::u32string(1, z->second);
        return U"\u2022";
    }
    const char32_t c = static_cast<char32_t>(code);
    // The range test comes first, so is_printable is not asked about values beyond Unicode. Code
    // 0041 in an unlisted font gives "A".
    if (code <= 0x10FFFF && text::is_printable(c)) return std::u32string(1, c);
    return {};
}

namespace {

void text_sammeln(const Node& n, std::u32string& out) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element()) continue;
        // Nested paragraphs, as in text boxes, are entries of their own in absaetze_unter, so
        // reading them here would report their text twice.
        if (wml::ist(c, "p") || ist_fallback(c)) continue;
        if (wml::ist(c, "t")) {
            out += text::from_utf8(lauftext(c));
            continue;
        }
        if (wml::ist(c, "tab")) {
            // The walk also passes through the paragraph properties, where a w:tab with w:val
            // defines a tab stop and is not a character.
            if (!wml::attr(c, "val")) out += U'\t';
            continue;
        }
        if (wml::ist(c, "br") || wml::ist(c, "cr")) {
            const auto typ = wml::attr(c, "type");
            // Page and column breaks add nothing here, whereas lauf_elemente gives a blank for
            // them.
            if (!typ || *typ == "textWrapping") out += U'\v';
            continue;
        }
        if (wml::ist(c, "delText") || wml::ist(c, "instrText") || wml::ist(c, "delInstrText")) continue;
        text_sammeln(c, out);
    }
}


std::u32string ohne_randzeichen(std::u32string s, char32_t z) {
    const std::size_t a = s.find_first_not_of(z);
    // A string of nothing but z ends here, so the search from the back is sure to find a
    // character.
    if (a == std::u32string::npos) return {};
    const std::size_t b = s.find_last_not_of(z);
    return s.substr(a, b - a + 1);
}


// A paragraph is added before the walk goes below it, so an outer paragraph precedes those nested
// in it.
void absaetze_sammeln(const Node& n, std::vector<Node>& out) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element() || ist_fallback(c)) continue;
        if (wml::ist(c, "p")) out.push_back(c);
        absaetze_sammeln(c, out);
    }
}

// Decides by the surroundings of el: a w:delText beside it is enough, otherwise any w:del or
// w:moveFrom above it.
bool elternteil_hat_deltext_oder_geloescht(const Node& el) {
    const Node eltern = el.parent();
    if (eltern && wml::kind(eltern, "delText")) return true;
    for (Node a = eltern; a && a.is_element(); a = a.parent())
        if (wml::ist(a, "del") || wml::ist(a, "moveFrom")) return true;
    return false;
}

}  // namespace

bool is_in_fallback(const Node& n) {
    for (Node a = n.parent(); a && a.is_element(); a = a.parent())
        if (ist_fallback(a)) return true;
    return false;
}

std::vector<Node> absaetze_unter(const Node& container) {
    std::vector<Node> out;
    if (container) absaetze_sammeln(container, out);
    return out;
}

// Tidies in one pass by looking at the last character kept. For "a", no-break space, space, tab,
// space, "b" the first blank is kept, the second dropped, the tab replaces the kept blank and the
// blank after it is dropped, which leaves "a", tab, "b".
std::u32string paragraph_text(const Node& p) {
    std::u32string roh;
    text_sammeln(p, roh);
    std::u32string s;
    s.reserve(roh.size());
    for (char32_t c : roh) {
        if (c == U'\u00A0') c = U' ';
        if (c == U' ' && !s.empty() && s.back() == U' ') continue;
        if (c == U' ' && !s.empty() && s.back() == U'\t') continue;
        // Removing one blank is enough, because the rules above never let two stand together.
        if (c == U'\t' && !s.empty() && s.back() == U' ') s.pop_back();
        s += c;
    }
    if (s.empty() || text::is_space(s))
        return ohne_randzeichen(ohne_randzeichen(s, U' '), U'\t');
    // A leading tab before real text survives, as only blanks are stripped here.
    return ohne_randzeichen(s, U' ');
}

namespace {

constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

bool ist_textelement(const Node& n) { return ist_lokal(n, "t") || ist_lokal(n, "delText"); }

bool xml_leerraum(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the argument, so the string behind it must outlive the result. A no-break
// space is not XML white space and stays.
std::string_view ohne_xml_leerraum(std::string_view s) {
    while (!s.empty() && xml_leerraum(s.front())) s.remove_prefix(1);
    while (!s.empty() && xml_leerraum(s.back())) s.remove_suffix(1);
    return s;
}

bool bewahrt(const Node& t) { return t.attr("space", XML_NS) == "preserve"; }

}  // namespace

std::string lauftext(const Node& t) {
    std::string text = t.text();
    if (bewahrt(t)) return text;
    // Copied into a new string because the view points into the local text.
    return std::string(ohne_xml_leerraum(text));
}

int randleerraum_aufloesen(const Node& root) {
    int geaendert = 0;
    for (const Node& t : wml::suche(root, [](const Node& n) { return ist_textelement(n) && !bewahrt(n); })) {
        const std::string text = t.text();
        const std::string_view kern = ohne_xml_leerraum(text);
        // Trimming only shortens, so equal length means unchanged text, which is neither written
        // nor counted.
        if (kern.size() == text.size()) continue;
        Node k = t;
        k.set_text(kern);
        ++geaendert;
    }
    return geaendert;
}

int sonderzeichen_aufloesen(const Node& root) {
    // The matches are gathered before the loop, since renaming an element takes away the name the
    // search goes by.
    const std::vector<Node> treffer =
        wml::suche(root, [](const Node& n) { return wml::ist(n, "noBreakHyphen") || wml::ist(n, "softHyphen"); });
    for (Node el : treffer) {
        // Chosen before the rename below, after which the two kinds of hyphen could no longer be
        // told apart.
        const std::string zeichen = wml::ist(el, "noBreakHyphen") ? text::to_utf8(U'\u2011') : text::to_utf8(U'\u00AD');
        el.rename(elternteil_hat_deltext_oder_geloescht(el) ? "delText" : "t");
        el.set_text(zeichen);
        // Marked preserved, so randleerraum_aufloesen passes over the new element.
        el.set_attr("space", "preserve", XML_NS);
    }
    return static_cast<int>(treffer.size());
}

}  // namespace quarvel::reading::docx
