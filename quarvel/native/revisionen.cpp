/*
 * Builds and formats the pieces a tracked or flat Word revision consists of, and works out which
 * formatting belongs to which character. wrap and make_run attach new elements straight to the
 * tree, while the functions that return run properties give loose copies that ctx keeps until they
 * are used. Emphasis flows from load_style_props through element_effective_props into the
 * functions that write bold, italic and caps, and these end in sort_rpr. Zeichenkarte reads a
 * paragraph's own runs and aligns them to its visible text, and char_format_map is its eager form.
 */
#include "quarvel/native/revisionen.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

// The index of a name is its rank in sort_rpr, so moving an entry here changes the order in which
// properties are written.
const std::vector<std::string_view> RPR_ORDER = {
    "rStyle", "rFonts",   "b",        "bCs",       "i",        "iCs",       "caps",     "smallCaps",
    "strike", "dstrike",  "outline",  "shadow",    "emboss",   "imprint",   "noProof",  "snapToGrid",
    "vanish", "webHidden", "color",   "spacing",   "w",        "kern",      "position", "sz",
    "szCs",   "highlight", "u",       "effect",    "bdr",      "shd",       "fitText",  "vertAlign",
    "rtl",    "cs",       "em",       "lang",      "eastAsianLayout", "specVanish"};

namespace {

// An empty, unattached element of that local name in the document of ort, kept by ctx.
xml::Node freies_element(Baukontext& ctx, const xml::Node& ort, std::string_view local) {
    // Created beside ort first and taken out afterwards, because the namespace and the document of
    // the new element come from the element it is made in.
    xml::Node neu = neues_element(ort, local);
    return ctx.behalten(neu.detach());
}

xml::Node rpr_kopie_oder_neu(Baukontext& ctx, const xml::Node& rpr, const xml::Node& ort) {
    if (rpr) return ctx.behalten(rpr.copy_for(ort));
    return freies_element(ctx, ort, "rPr");
}

// An on switch needs no w:val, since toggle_val reads a bare element as true; off has to be
// written out as 0, otherwise the style's value would show through.
void schalter_setzen(const xml::Node& rpr, std::string_view local, bool an) {
    xml::Node e = neues_element(rpr, local);
    if (!an) wattr(e, "val", "0");
}

}  // namespace

// Needs a child that hangs in a tree and throws otherwise. The wrapper is created at the child's
// place before the child moves into it; the other way round the place would be lost.
xml::Node wrap(Baukontext& ctx, std::string_view tag, const xml::Node& child) {
    if (!child.parent()) throw xml::XmlError("Revisionshuelle ohne Ort");
    xml::Node huelle = neues_element_vor(child, tag);
    wattr(huelle, "id", ctx.ids.next());
    wattr(huelle, "author", ctx.autoren.fuer(tag));
    wattr(huelle, "date", ctx.datum);
    child.move_into(huelle);
    return huelle;
}

xml::Node make_run(Baukontext& ctx, const xml::Node& parent, std::u32string_view text, const xml::Node& vorlage,
                   bool deleted, std::string_view stil_op) {
    xml::Node r = neues_element(parent, "r");
    xml::Node rpr;
    // Copied in before any text is added, because w:rPr has to be the first child of w:r.
    if (vorlage) rpr = r.append(vorlage.copy_for(r));
    // A flat build has no revision elements, so the operation shows only through colour and
    // decoration. Without a vorlage the properties are created here, still ahead of the text.
    if (ctx.flat && !stil_op.empty()) {
        if (!rpr) rpr = neues_element(r, "rPr");
        apply_revision_style(rpr, stil_op, true);
    }
    const std::string_view tag = deleted ? "delText" : "t";
    auto text_element = [&](std::u32string_view stueck) {
        xml::Node t = neues_element(r, tag);
        bewahren(t);
        if (!stueck.empty()) t.set_text(text::to_utf8(stueck));
    };
    // The loops below skip empty pieces, so without this branch an empty text would leave a run
    // with no text element.
    if (text.empty()) {
        text_element({});
        return r;
    }
    // The outer loop cuts at tabs, the inner one cuts each piece at U+000B. The text a, tab, b,
    // U+000B, c becomes text a, w:tab, text b, w:br, text c; two tabs in a row give two w:tab with
    // nothing between them.
    std::size_t anfang = 0;
    while (true) {
        std::size_t tab = text.find(U'\t', anfang);
        std::u32string_view stueck = text.substr(anfang, tab == std::u32string_view::npos ? text.npos : tab - anfang);
        std::size_t zeile = 0;
        while (true) {
            std::size_t br = stueck.find(U'\v', zeile);
            std::u32string_view teil = stueck.substr(zeile, br == std::u32string_view::npos ? stueck.npos : br - zeile);
            if (!teil.empty()) text_element(teil);
            if (br == std::u32string_view::npos) break;
            neues_element(r, "br");
            zeile = br + 1;
        }
        if (tab == std::u32string_view::npos) break;
        neues_element(r, "tab");
        anfang = tab + 1;
    }
    return r;
}

void apply_revision_style(const xml::Node& rpr, std::string_view op, bool decorate) {
    // Removed for an unknown operation too. Clearing first means that a second call with another
    // operation replaces the earlier decoration instead of adding to it.
    kinder_entfernen(rpr, {"strike", "dstrike", "color", "u"});
    std::string_view farbe;
    if (op == "insert") farbe = "0050B3";
    else if (op == "delete") farbe = "C00000";
    else if (op == "move_from" || op == "move_to") farbe = "1E7A3C";
    if (!farbe.empty()) {
        wattr(neues_element(rpr, "color"), "val", farbe);
        // With decorate false only the colour is set. Moves share one colour, so the double strike
        // and the double underline are what tells source from target.
        if (decorate) {
            if (op == "insert") wattr(neues_element(rpr, "u"), "val", "single");
            else if (op == "delete") neues_element(rpr, "strike");
            else if (op == "move_from") neues_element(rpr, "dstrike");
            else wattr(neues_element(rpr, "u"), "val", "double");
        }
    }
    // The new elements were added behind the existing ones, so the schema order has to be
    // restored.
    sort_rpr(rpr);
}

// Sorts a list of the children and then moves each of them into rpr again in that order, which
// rebuilds the sequence without copying a node. The sort is stable, so children of equal rank keep
// their relative order.
void sort_rpr(const xml::Node& rpr) {
    std::vector<xml::Node> kinder = rpr.children();
    auto rang = [](const xml::Node& k) {
        if (wml::ist_w_namensraum(k.ns())) {
            auto it = std::find(RPR_ORDER.begin(), RPR_ORDER.end(), k.name());
            if (it != RPR_ORDER.end()) return static_cast<std::size_t>(it - RPR_ORDER.begin());
        }
        // Names not in the list and elements of other namespaces get 38, one past the last rank,
        // and so end up behind the known ones.
        return RPR_ORDER.size();
    };
    std::stable_sort(kinder.begin(), kinder.end(), [&](const xml::Node& a, const xml::Node& b) { return rang(a) < rang(b); });
    for (const xml::Node& k : kinder) k.move_into(rpr);
}

std::optional<bool> toggle_val(const xml::Node& element) {
    if (!element) return std::nullopt;
    std::optional<std::string> val = wml::attr(element, "val");
    if (val && (*val == "0" || *val == "false" || *val == "off")) return false;
    return true;
}

namespace {

Betonung eigene_betonung(const xml::Node& rpr) {
    Betonung b;
    if (!rpr) return b;
    b.b = toggle_val(wml::kind(rpr, "b"));
    b.i = toggle_val(wml::kind(rpr, "i"));
    b.caps = toggle_val(wml::kind(rpr, "caps"));
    return b;
}

// A value in oben wins even when it is false, and an absent one lets unten through: over a bold
// base, a style with w:b set to 0 gives false, while a style that says nothing about bold stays
// bold.
Betonung ueberlagert(Betonung unten, const Betonung& oben) {
    if (oben.b) unten.b = oben.b;
    if (oben.i) unten.i = oben.i;
    if (oben.caps) unten.caps = oben.caps;
    return unten;
}

}  // namespace

Stilbetonung load_style_props(const std::filesystem::path& styles_xml) {
    try {
        xml::Document doc = xml::parse_file(styles_xml);
        return load_style_props(doc.root());
    } catch (const std::exception&) {
        // The empty key must exist even here, since element_effective_props falls back to it for
        // styles it cannot find.
        return Stilbetonung{{"", Betonung{}}};
    }
}

// Collects the styles with their own emphasis first and resolves the basedOn chains afterwards, so
// a style may stand before the one it is based on.
Stilbetonung load_style_props(const xml::Node& styles_root) {
    Betonung vorgaben;
    if (xml::Node dd = wml::kind(styles_root, "docDefaults"))
        if (xml::Node rd = wml::kind(dd, "rPrDefault")) vorgaben = eigene_betonung(wml::kind(rd, "rPr"));
    struct Stil {
        std::optional<std::string> basis;
        Betonung eigen;
    };
    std::map<std::string, Stil, std::less<>> stile;
    for (const xml::Node& s : wml::kinder(styles_root, "style")) {
        std::optional<std::string> id = wml::attr(s, "styleId");
        if (!id) continue;
        // When two styles carry the same id, the later one replaces the earlier.
        stile[*id] = Stil{wml::kindwert(s, "basedOn"), eigene_betonung(wml::kind(s, "rPr"))};
    }
    // Also the memo of aufloesen: a finished style is taken from here, so a base shared by many
    // styles is worked out once.
    Stilbetonung ergebnis{{"", vorgaben}};
    std::set<std::string, std::less<>> unterwegs;
    // Resolves the base first and lays the style's own values over it. With no defaults, a style
    // that sets bold and is based on one that sets italic gives bold and italic true and caps
    // without a value.
    std::function<Betonung(const std::string&)> aufloesen = [&](const std::string& id) -> Betonung {
        if (id.empty()) return vorgaben;
        if (auto fertig = ergebnis.find(id); fertig != ergebnis.end()) return fertig->second;
        auto it = stile.find(id);
        // An unknown base or a loop ends the chain at the document defaults. If A is based on B
        // and B on A, resolving A enters B, meets A again in unterwegs and goes on with the
        // defaults; without the guard the recursion would not end.
        if (it == stile.end() || unterwegs.count(id)) return vorgaben;
        unterwegs.insert(id);
        Betonung basis = it->second.basis ? aufloesen(*it->second.basis) : vorgaben;
        unterwegs.erase(id);
        Betonung b = ueberlagert(basis, it->second.eigen);
        ergebnis[id] = b;
        return b;
    };
    for (const auto& [id, stil] : stile) aufloesen(id);
    return ergebnis;
}

Betonung element_effective_props(const xml::Node& paragraph, const Stilbetonung& stile) {
    std::string schluessel;
    if (xml::Node ppr = wml::kind(paragraph, "pPr"))
        if (std::optional<std::string> s = wml::kindwert(ppr, "pStyle")) schluessel = *s;
    // A style id that is not in the map falls through to the document defaults, and a map without
    // the empty key gives no values at all.
    if (auto it = stile.find(schluessel); it != stile.end()) return it->second;
    if (auto it = stile.find(""); it != stile.end()) return it->second;
    return {};
}

xml::Node bake_props_into_rpr(Baukontext& ctx, const xml::Node& rpr, const Betonung& betonung, const xml::Node& ort) {
    xml::Node kopie = rpr_kopie_oder_neu(ctx, rpr, ort);
    // A w:b already present stays even when it is switched off with 0, because the run's own
    // setting outranks the style. Only a true emphasis is written; false and unknown add nothing.
    if (!wml::kind(kopie, "b") && betonung.b.value_or(false)) neues_element(kopie, "b");
    if (!wml::kind(kopie, "i") && betonung.i.value_or(false)) neues_element(kopie, "i");
    if (!wml::kind(kopie, "caps") && betonung.caps.value_or(false)) neues_element(kopie, "caps");
    sort_rpr(kopie);
    return kopie;
}

// Clears the old switches and writes just the difference to the target. If bold is wanted and ziel
// is bold, nothing is written; if bold is not wanted and ziel is bold, w:b with 0 is written.
// Without ziel all three switches are written out.
xml::Node apply_explicit_props(Baukontext& ctx, const xml::Node& rpr, const Betonung& gewollt,
                               const std::optional<Betonung>& ziel, const xml::Node& ort) {
    xml::Node kopie = rpr_kopie_oder_neu(ctx, rpr, ort);
    kinder_entfernen(kopie, {"b", "bCs", "i", "iCs", "caps"});
    auto setzen = [&](std::string_view name, const std::optional<bool>& soll, const std::optional<bool>& hat) {
        bool wert = soll.value_or(false);
        // A value missing from ziel counts as false, the same as a wanted value that is missing.
        if (ziel && hat.value_or(false) == wert) return;
        schalter_setzen(kopie, name, wert);
    };
    setzen("b", gewollt.b, ziel ? ziel->b : std::nullopt);
    setzen("i", gewollt.i, ziel ? ziel->i : std::nullopt);
    setzen("caps", gewollt.caps, ziel ? ziel->caps : std::nullopt);
    sort_rpr(kopie);
    return kopie;
}

xml::Node force_plain_rpr(Baukontext& ctx, const xml::Node& rpr, const std::optional<Betonung>& ziel,
                          const xml::Node& ort) {
    // Not an empty Betonung by accident of style: the three false values state that plain text is
    // wanted, which becomes w:val 0 wherever the target would otherwise turn a switch on.
    return apply_explicit_props(ctx, rpr, Betonung{false, false, false}, ziel, ort);
}

xml::Node rpr_without_emphasis(Baukontext& ctx, const xml::Node& rpr) {
    if (!rpr) return {};
    xml::Node kopie = ctx.behalten(rpr.copy());
    // Taking children out leaves the order of the others as it was, so no sort follows.
    kinder_entfernen(kopie, {"b", "bCs", "i", "iCs", "u", "strike", "dstrike"});
    return kopie;
}

namespace {

// The runs below a paragraph in document order, outside nested paragraphs and fallbacks.
void laeufe_sammeln(const xml::Node& n, std::vector<xml::Node>& aus) {
    // Starts at the children, so the paragraph passed in is not caught by its own test for w:p. A
    // run that is found is not entered, which keeps out the runs of text boxes it holds.
    for (xml::Node k = n.first_child(); k; k = k.next()) {
        if (!k.is_element() || ist_fallback(k) || wml::ist(k, "p")) continue;
        if (wml::ist(k, "r")) aus.push_back(k);
        else laeufe_sammeln(k, aus);
    }
}

}  // namespace

std::vector<xml::Node> eigene_laeufe(const xml::Node& paragraph) {
    std::vector<xml::Node> aus;
    laeufe_sammeln(paragraph, aus);
    return aus;
}

xml::Node first_rpr(Baukontext& ctx, const xml::Node& paragraph) {
    for (const xml::Node& r : wml::alle(paragraph, "r")) {
        if (!wml::kind(r, "t") && !wml::kind(r, "delText")) continue;
        xml::Node rpr = wml::kind(r, "rPr");
        // The first run with text decides. If it has no w:rPr the answer is an empty node, and
        // later runs are not asked.
        return rpr ? ctx.behalten(rpr.copy()) : xml::Node();
    }
    return {};
}

// Works in three steps: read the raw characters with their run properties, collapse white space as
// visible text does, then align the outcome to absatztext. It makes no copies of properties, which
// is why it needs no ctx.
Zeichenkarte::Zeichenkarte(const xml::Node& paragraph, std::u32string_view absatztext) {
    std::vector<std::pair<char32_t, xml::Node>> roh;
    // Text in w:delText is not read, so words already marked as deleted get no entry.
    for (const xml::Node& r : eigene_laeufe(paragraph)) {
        xml::Node rpr = wml::kind(r, "rPr");
        for (const xml::Node& k : r.children()) {
            if (wml::ist(k, "t")) {
                for (char32_t c : text::from_utf8(k.text())) roh.emplace_back(c, rpr);
            } else if (wml::ist(k, "tab")) {
                roh.emplace_back(U'\t', rpr);
            } else if (zeilenumbruch(k)) {
                roh.emplace_back(U'\v', rpr);
            }
        }
    }
    // One slot per entry of the map the runs give; blanks and breaks take their run's
    // properties without emphasis.
    auto eintragen = [&](char32_t c, const xml::Node& rpr, bool ohne_betonung) {
        // An entry refers to its slot by index, so the alignment below can rearrange or repeat
        // entries while each slot keeps its one copy.
        zeichen_.emplace_back(c, plaetze_.size());
        plaetze_.push_back({rpr, ohne_betonung, std::nullopt});
    };
    // White space is held back until it is known what follows: a, two blanks, b gives a, one
    // blank, b. Blanks at the start, at the end and right before a tab are dropped, while before a
    // line break one blank is written.
    bool leer_offen = false;
    xml::Node vorige;
    for (const auto& [c, rpr] : roh) {
        if (c == U'\t') {
            leer_offen = false;
            eintragen(c, rpr, true);
        } else if (c == U'\v') {
            if (leer_offen) eintragen(U' ', vorige, true);
            leer_offen = false;
            eintragen(c, rpr, true);
        } else if (text::is_space(c)) {
            if (!zeichen_.empty()) leer_offen = true;
        } else {
            if (leer_offen) eintragen(U' ', vorige, true);
            leer_offen = false;
            eintragen(c, rpr, false);
        }
        // Set for each raw character, blanks included, so a held-back blank takes the run of the
        // last white space character before the text that follows.
        vorige = rpr;
    }
    bool gleich = zeichen_.size() == absatztext.size();
    for (std::size_t i = 0; gleich && i < zeichen_.size(); ++i) gleich = zeichen_[i].first == absatztext[i];
    if (gleich) return;
    // Walks both texts forward and never goes back in the map. With entries a, b, c and the text
    // ac, a takes slot 0, b is passed over and c takes slot 2.
    std::vector<std::pair<char32_t, std::size_t>> neu;
    std::size_t j = 0;
    for (char32_t c : absatztext) {
        while (j < zeichen_.size() && zeichen_[j].first != c) ++j;
        if (j < zeichen_.size()) {
            neu.emplace_back(c, zeichen_[j].second);
            ++j;
        } else {
            // SIZE_MAX marks an entry without a slot; it arises when the runs gave no character at
            // all, and rpr answers it with an empty node.
            neu.emplace_back(c, zeichen_.empty() ? SIZE_MAX : zeichen_.back().second);
        }
    }
    zeichen_ = std::move(neu);
}

// i must be below size(). The copy is stored in the slot, so asking twice, or through two entries
// of one slot, gives the same node; callers take a different node for a change of formatting.
xml::Node Zeichenkarte::rpr(Baukontext& ctx, std::size_t i) {
    const std::size_t platz = zeichen_[i].second;
    if (platz == SIZE_MAX) return {};
    Platz& p = plaetze_[platz];
    if (!p.ohne_betonung) return p.rpr;
    if (!p.kopie) p.kopie = rpr_without_emphasis(ctx, p.rpr);
    return *p.kopie;
}

Zeichenformate char_format_map(Baukontext& ctx, const xml::Node& paragraph, std::u32string_view absatztext) {
    Zeichenkarte karte(paragraph, absatztext);
    Zeichenformate aus;
    aus.reserve(karte.size());
    for (std::size_t i = 0; i < karte.size(); ++i) aus.emplace_back(karte.zeichen(i), karte.rpr(ctx, i));
    return aus;
}

Zeichenformate char_format_map(Baukontext& ctx, const xml::Node& paragraph) {
    return char_format_map(ctx, paragraph, paragraph_text(paragraph));
}

// Tests in order of cost: no field at all gives false, a table of contents gives true, and only
// then is the visible text outside fields gathered.
bool has_field(const xml::Node& paragraph) {
    if (wml::alle(paragraph, "fldChar").empty() && wml::alle(paragraph, "fldSimple").empty()) return false;
    std::string anweisungen;
    for (const xml::Node& it : wml::alle(paragraph, "instrText")) {
        std::string s = text::to_utf8(text::upper(text::strip(text::from_utf8(it.text()))));
        if (!anweisungen.empty()) anweisungen += ' ';
        anweisungen += s;
    }
    // The prefix test also accepts TOC with a switch directly behind it; the word test below finds
    // it in a later instruction, but not inside a longer word such as STOCK.
    if (anweisungen.rfind("TOC", 0) == 0) return true;
    std::u32string worte = text::from_utf8(anweisungen);
    for (const std::u32string& w : text::split(worte))
        if (w == U"TOC") return true;
    std::string sichtbar;
    // Depth of open complex fields; text counts as visible only at depth 0, so a field's result
    // does not count. An end without a begin in this paragraph is ignored, which keeps the depth
    // from going negative.
    int tiefe = 0;
    std::function<void(const xml::Node&)> gehen = [&](const xml::Node& n) {
        for (const xml::Node& k : n.children()) {
            if (wml::ist(k, "fldChar")) {
                std::optional<std::string> typ = wml::attr(k, "fldCharType");
                if (typ == "begin") ++tiefe;
                else if (typ == "end" && tiefe > 0) --tiefe;
            } else if (wml::ist(k, "t")) {
                if (tiefe == 0) sichtbar += k.text();
            }
            gehen(k);
        }
    };
    gehen(paragraph);
    return text::strip(text::from_utf8(sichtbar)).empty();
}

}  // namespace quarvel::native
