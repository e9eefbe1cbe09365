/*
 * Finds wording that stayed the same while its character formatting changed, and marks it.
 * formatbereiche_ermitteln walks the segments of a compared paragraph with one position in each
 * text, compares the formats of facing characters and gathers differences into ranges.
 * formatbereiche_kennzeichnen turns those ranges into run positions, splits runs at the borders
 * and marks the pieces. formatbefunde_uebernehmen puts the findings into the change list of the
 * result. Ranges count characters of the text with blanks collapsed, so they must pass through
 * in_laufstellen before they touch a run.
 */
#include "quarvel/native/formataenderungen.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/engine/formatzuweisung.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace {

using xml::Node;

constexpr std::string_view FORMATFARBE = "7030A0";

// A missing value is not "off": an element such as w:strike without w:val switches the property
// on, and the caller negates this result.
bool aus(const std::optional<std::string>& v) { return v && (*v == "0" || *v == "false" || *v == "off"); }

// The lambda takes unsigned char because std::toupper is undefined for negative values. Upper case
// makes "ff0000" and "FF0000" the same colour.
std::string gross(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Two elements alike in name, attributes and children (text included).
bool gleich(const Node& a, const Node& b) {
    // Two empty nodes are alike and one empty node differs from any other, so a run without w:rPr
    // can be compared directly with one that has it.
    if (!a || !b) return !a && !b;
    const xmlNode* x = a.raw();
    const xmlNode* y = b.raw();
    if (x->type != y->type) return false;
    if (a.is_text()) return a.text() == b.text();
    // Nodes that are neither text nor element, comments for instance, count as alike once their
    // types agree; their content is not looked at.
    if (!a.is_element()) return true;
    if (a.name() != b.name() || a.ns() != b.ns()) return false;
    // The maps take the order of the attributes out of the comparison.
    std::map<std::string, std::string> ax, bx;
    for (const xmlAttr* at = x->properties; at; at = at->next)
        ax[reinterpret_cast<const char*>(at->name)] = a.attr(reinterpret_cast<const char*>(at->name),
                                                             at->ns ? reinterpret_cast<const char*>(at->ns->href) : "")
                                                          .value_or("");
    for (const xmlAttr* at = y->properties; at; at = at->next)
        bx[reinterpret_cast<const char*>(at->name)] = b.attr(reinterpret_cast<const char*>(at->name),
                                                             at->ns ? reinterpret_cast<const char*>(at->ns->href) : "")
                                                          .value_or("");
    if (ax != bx) return false;
    // Children are compared in pairs, so their order counts: bold then italic differs from italic
    // then bold. For gleiche_signatur this costs only the shortcut, as the comparison by character
    // follows.
    Node ka = a.first_child(), kb = b.first_child();
    for (; ka && kb; ka = ka.next(), kb = kb.next())
        if (!gleich(ka, kb)) return false;
    return !ka && !kb;
}

// Runs and their properties alike in both paragraphs: no format can differ.
bool gleiche_signatur(const Node& neu, const Node& alt) {
    // Errs on the side of "different": the same text cut into other runs, "ab" against "a" and
    // "b", already gives false, and the caller then does the full comparison.
    const std::vector<Node> a = eigene_laeufe(neu), b = eigene_laeufe(alt);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string ta, tb;
        for (const Node& t : wml::kinder(a[i], "t")) ta += t.text();
        for (const Node& t : wml::kinder(b[i], "t")) tb += t.text();
        if (ta != tb || !gleich(wml::kind(a[i], "rPr"), wml::kind(b[i], "rPr"))) return false;
    }
    return true;
}

// Length of one child of the paragraph in characters of its own visible runs. A wrapper such as a
// link counts the runs at any depth inside it. The same runs must be left out here as in
// in_laufstellen, or the marks would land beside the range.
std::size_t knotenlaenge(const Node& kind, const Node& element) {
    std::size_t summe = 0;
    const std::vector<Node> laeufe = wml::ist(kind, "r") ? std::vector<Node>{kind} : wml::alle(kind, "r");
    for (const Node& r : laeufe)
        if (!in_fremdem_absatz(r, element) && !lauf_ausgeblendet(r, element)) summe += lauflaenge(r);
    return summe;
}

// The characters [anfang, ende) of the text the comparison reads (runs of blanks as one, no blanks
// at the ends) as positions in the text the paragraph's runs hold, counted as knotenlaenge counts:
// the range then covers the same characters however many blanks stand before it.
std::pair<std::size_t, std::size_t> in_laufstellen(const Node& element, const std::vector<Node>& kinder,
                                                   std::size_t anfang, std::size_t ende) {
    std::u32string roh;
    for (const Node& kind : kinder) {
        // Deleted and moved-away wrappers are passed over in laeufe_im_bereich_kennzeichnen too;
        // both must agree on this, since their positions are compared.
        if (ist_eins(kind, {"del", "moveFrom"})) continue;
        const std::vector<Node> laeufe = wml::ist(kind, "r") ? std::vector<Node>{kind} : wml::alle(kind, "r");
        for (const Node& r : laeufe)
            if (!in_fremdem_absatz(r, element) && !lauf_ausgeblendet(r, element)) roh += lauftext(r, true);
    }
    // stellen[i] is the number of compared characters before raw character i, with one entry more
    // than there are characters. For " ab" with its leading blank not read it is 0, 0, 1, 2, so
    // the range [0, 1) becomes [1, 2) and still covers the "a".
    const std::vector<std::size_t> stellen = leerraum_stellen(roh);
    // The length of the raw text stands for "not found": an unknown start gives an empty range at
    // the end, an unknown end lets the range run to the end of the text.
    std::size_t von = roh.size(), bis = roh.size();
    for (std::size_t i = 0; i < roh.size(); ++i) {
        if (stellen[i + 1] == stellen[i]) continue;  // a character the comparison does not read
        if (stellen[i] == anfang && von == roh.size()) von = i;
        if (stellen[i] + 1 == ende) bis = i + 1;
    }
    return {von, std::max(von, bis)};
}

// Marks a whole run, so the caller has to split off what lies outside the range first. Flat output
// changes the look of the run, tracked output keeps the new look and records the old one.
void lauf_markieren(Baukontext& ctx, const Node& lauf, const Node& alt_rpr) {
    Node rpr = wml::kind(lauf, "rPr");
    if (!rpr) {
        rpr = neues_element(lauf, "rPr");
        // w:rPr has to be the first child of its run.
        if (const Node erstes = lauf.first_child(); erstes && erstes != rpr) rpr.move_before(erstes);
    }
    if (ctx.flat) {
        // The run's own colour and underline give way, as each may stand only once in w:rPr.
        kinder_entfernen(rpr, {"color", "u"});
        wattr(neues_element(rpr, "color"), "val", FORMATFARBE);
        wattr(neues_element(rpr, "u"), "val", "dotted");
        sort_rpr(rpr);
        return;
    }
    // A run holds one format record at most, so an earlier one makes room for the new one.
    kinder_entfernen(rpr, {"rPrChange"});
    const Node aenderung = neues_element(rpr, "rPrChange");
    wattr(aenderung, "id", ctx.ids.next());
    wattr(aenderung, "author", ctx.autoren.fuer("format"));
    wattr(aenderung, "date", ctx.datum);
    // The inner w:rPr is written even when there were no former properties: left empty, it says
    // that the run had no direct formatting, and rejecting the change goes back to that.
    Node innen = neues_element(aenderung, "rPr");
    if (alt_rpr)
        for (const Node& k : alt_rpr.children())
            if (!ist_eins(k, {"rPrChange", "ins", "del", "moveFrom", "moveTo"})) innen.append(k.copy_for(innen));
    // A link run whose former style this package lacks keeps its own link style in the record:
    // LibreOffice drops the link when rejecting a change back to no character style at all.
    bool im_link = false;
    // Climbs as far as the enclosing paragraph, because the link may hold the run through further
    // wrappers.
    for (Node a = lauf.parent(); a && a.is_element() && !wml::ist(a, "p"); a = a.parent())
        im_link = im_link || wml::ist(a, "hyperlink");
    if (const Node stil = wml::kind(rpr, "rStyle"); im_link && stil && !wml::kind(innen, "rStyle")) {
        const Node kopie = innen.append(stil.copy_for(innen));
        // w:rStyle comes first among the run properties in schema order.
        if (const Node erstes = innen.first_child(); erstes && erstes != kopie) kopie.move_before(erstes);
    }
}

}  // namespace

// Builds the format in layers: the emphasis of the paragraph style first, then what the run sets
// itself. With a bold style, a run with w:b set to "0" ends up not bold, and a run without
// properties stays bold.
Laufformat laufformat_aus_rpr(const xml::Node& rpr, const std::optional<Betonung>& eff) {
    Laufformat l;
    engine::RunFormat& f = l.format;
    f.bold = eff && eff->b.value_or(false);
    f.italic = eff && eff->i.value_or(false);
    if (!rpr) return l;
    if (const auto b = toggle_val(wml::kind(rpr, "b"))) f.bold = *b;
    if (const auto i = toggle_val(wml::kind(rpr, "i"))) f.italic = *i;
    l.rstyle = wml::kindwert(rpr, "rStyle").value_or("");
    // w:u without w:val counts as underlined here; only "none" switches it off.
    if (const Node u = wml::kind(rpr, "u")) f.underline = wml::attr(u, "val").value_or("single") != "none";
    if (const Node s = wml::kind(rpr, "strike")) f.strike = !aus(wml::attr(s, "val"));
    if (const auto h = wml::kindwert(rpr, "highlight"); h && *h != "none") f.highlight = *h;
    if (const auto c = wml::kindwert(rpr, "color")) {
        f.color = gross(*c);
        // Automatic and black both become the empty colour, so going from no colour to explicit
        // black is not reported as a change.
        if (f.color == "AUTO" || f.color == "000000") f.color.clear();
    }
    const std::string lage = wml::kindwert(rpr, "vertAlign").value_or("");
    f.superscript = lage == "superscript";
    f.subscript = lage == "subscript";
    if (const Node sz = wml::kind(rpr, "sz")) {
        f.size_direkt = true;
        const std::string v = wml::attr(sz, "val").value_or("");
        // The limit of six digits keeps std::stoi from overflowing. "24" gives 24, while "24.5"
        // and "1234567" give 0, which laufformate_verschieden takes as no usable size.
        f.size_halfpt = !v.empty() && std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }) &&
                                v.size() < 7
                            ? std::stoi(v)
                            : 0;
    }
    if (const Node fonts = wml::kind(rpr, "rFonts")) {
        f.font_direkt = true;
        f.font = wml::attr(fonts, "ascii").value_or(wml::attr(fonts, "hAnsi").value_or(""));
    }
    return l;
}

// Size and font count only where both sides name one directly. An inherited value is not known
// here, so 24 against nothing is no difference, while 24 against 28 is one.
bool laufformate_verschieden(const Laufformat& a, const Laufformat& b) {
    const engine::RunFormat &x = a.format, &y = b.format;
    if (std::tie(x.bold, x.italic, x.underline, x.strike, x.superscript, x.subscript, x.highlight, x.color) !=
        std::tie(y.bold, y.italic, y.underline, y.strike, y.superscript, y.subscript, y.highlight, y.color))
        return true;
    if (a.rstyle != b.rstyle) return true;
    if (x.size_direkt && y.size_direkt && x.size_halfpt && y.size_halfpt && x.size_halfpt != y.size_halfpt) return true;
    return x.font_direkt && y.font_direkt && !x.font.empty() && !y.font.empty() && x.font != y.font &&
           text::casefold(text::from_utf8(x.font)) != text::casefold(text::from_utf8(y.font));
}

std::vector<Formatbereich> formatbereiche_ermitteln(Baukontext& ctx, const xml::Node& element, const xml::Node& alt_el,
                                                   const engine::DiffParagraph& para, const Stilbetonung* old_style_props,
                                                   const Stilbetonung* new_style_props) {
    std::vector<Formatbereich> bereiche;
    if (!element || !alt_el) return bereiche;
    try {
        if (gleiche_signatur(element, alt_el)) return bereiche;
    } catch (const std::exception&) {
        // A failure of the shortcut does no harm: the comparison by character below decides.
        stille_ausnahme("native_docx._formatbereiche_ermitteln:signatur");
    }
    // Only the entries of letters are looked at: the emphasis-free copies of blanks are made
    // for the few entries that need them.
    const std::u32string alt_text = paragraph_text(alt_el);
    Zeichenkarte neu(element, paragraph_text(element)), alt(alt_el, alt_text);
    if (neu.empty() || alt.empty()) return bereiche;
    // The old wording starts where the original paragraph starts, unless it is a later piece of
    // a paragraph the reviser split: that piece is compared with its own characters there.
    std::size_t pa = 0;
    const std::u32string wortlaut = para.plain_old();
    // For the original "One. Two." and the piece "Two." the search gives 5, and the comparison
    // starts at the "T". Wording that is not found leaves the start at 0.
    if (!wortlaut.empty() && !wortlaut.starts_with(alt_text) && !alt_text.starts_with(wortlaut))
        if (const std::size_t stelle = alt_text.find(wortlaut); stelle != std::u32string::npos) pa = stelle;
    const Betonung eff_neu = new_style_props ? element_effective_props(element, *new_style_props) : Betonung{};
    const Betonung eff_alt = old_style_props ? element_effective_props(alt_el, *old_style_props) : Betonung{};
    // Characters of one run share its w:rPr node, so the properties are read once per node. Runs
    // without properties share the entry of the null key. The two caches stay apart because each
    // side has its own paragraph style emphasis.
    std::unordered_map<xmlNode*, Laufformat> cache_neu, cache_alt;
    auto format = [](std::unordered_map<xmlNode*, Laufformat>& cache, const Node& rpr, const Betonung& eff) {
        auto [it, frisch] = cache.try_emplace(rpr.raw());
        if (frisch) it->second = laufformat_aus_rpr(rpr, eff);
        return it->second;
    };
    std::optional<Formatbereich> offen;
    auto schliessen = [&] {
        if (offen) bereiche.push_back(std::move(*offen));
        offen.reset();
    };
    std::size_t pn = 0;
    // pn counts in the revised text and pa in the original; inserted text moves only pn, deleted
    // text only pa, unchanged text both. After unchanged "ab", inserted "X" and unchanged "c", pn
    // is 4 and pa is 3.
    for (const engine::Segment& s : para.segments) {
        const std::size_t n = s.text.size();
        if (s.op == "insert" || s.op == "move_to") {
            pn += n;
            continue;
        }
        if (s.op == "delete" || s.op == "move_from") {
            pa += n;
            continue;
        }
        for (std::size_t k = 0; k < n && pn + k < neu.size() && pa + k < alt.size(); ++k) {
            // A blank never opens a range, but it extends an open one, so two bold words give one
            // range and not two. A blank left at the end is trimmed below.
            if (text::is_space(neu.zeichen(pn + k))) {
                if (offen) offen->ende = pn + k + 1;
                continue;
            }
            const Node alt_rpr = alt.rpr(ctx, pa + k);
            const Laufformat fa = format(cache_alt, alt_rpr, eff_alt);
            const Laufformat fn = format(cache_neu, neu.rpr(ctx, pn + k), eff_neu);
            if (!laufformate_verschieden(fa, fn)) {
                schliessen();
                continue;
            }
            const std::string beschreibung = engine::_describe_format_delta(fa.format, fn.format);
            // A range carries a single set of former properties, so a different one in the
            // original starts a new range even where the description stays the same.
            if (offen && offen->alt_rpr == alt_rpr && offen->beschreibung == beschreibung) {
                offen->ende = pn + k + 1;
            } else {
                schliessen();
                offen = Formatbereich{pn + k, pn + k + 1, alt_rpr, beschreibung, {}};
            }
        }
        // Closing at the end of each segment keeps a range from reaching across inserted or
        // deleted text.
        schliessen();
        pn += n;
        pa += n;
    }
    // The former properties are recorded in the output package: a character style it does not
    // define is left out of the record, so that no run refers to a missing style.
    std::unordered_map<xmlNode*, Node> bereinigt;
    auto fuer_ausgabe = [&](const Node& rpr) {
        if (!rpr) return rpr;
        auto [it, frisch] = bereinigt.try_emplace(rpr.raw());
        if (frisch) {
            // The style is taken out of the copy, not out of the original's properties. Without
            // new_style_props no style is known to exist, so every character style is dropped.
            it->second = ctx.kopie(rpr);
            const auto stil = wml::kindwert(rpr, "rStyle");
            if (stil && (!new_style_props || !new_style_props->count(*stil))) kinder_entfernen(it->second, {"rStyle"});
        }
        return it->second;
    };
    std::vector<Formatbereich> aus;
    for (Formatbereich& b : bereiche) {
        b.alt_rpr = fuer_ausgabe(b.alt_rpr);
        while (b.anfang < b.ende && text::is_space(neu.zeichen(b.anfang))) ++b.anfang;
        while (b.ende > b.anfang && text::is_space(neu.zeichen(b.ende - 1))) --b.ende;
        if (b.anfang >= b.ende) continue;
        // The wording is collected after the trimming, so it agrees with the final borders.
        for (std::size_t i = b.anfang; i < b.ende; ++i) b.text += neu.zeichen(i);
        aus.push_back(std::move(b));
    }
    return aus;
}

// Adds up the lengths of the paragraph's children and marks those that overlap the range. The
// children are gathered before any split, so pieces that kind_teilen adds are not visited again,
// and each child counts with its full former length.
void laeufe_im_bereich_kennzeichnen(Baukontext& ctx, const xml::Node& element, std::size_t anfang, std::size_t ende,
                                    const xml::Node& alt_rpr) {
    std::size_t zahl = 0;
    std::vector<Node> kinder;
    for (const Node& k : element.children())
        if (!wml::ist(k, "pPr")) kinder.push_back(k);
    std::tie(anfang, ende) = in_laufstellen(element, kinder, anfang, ende);
    for (const Node& kind : kinder) {
        if (ist_eins(kind, {"del", "moveFrom"})) continue;
        const std::size_t laenge = knotenlaenge(kind, element);
        const std::size_t start = zahl;
        zahl += laenge;
        // Both intervals are half-open: a child at [0, 4) does not touch a range that begins at 4.
        // Its length is already added to zahl, so skipping it does not shift the later ones.
        if (laenge == 0 || start + laenge <= anfang || start >= ende) continue;
        // A wrapper is not split: when the range touches a link, its runs are marked as a whole.
        if (!wml::ist(kind, "r")) {
            for (const Node& r : wml::alle(kind, "r"))
                if (!in_fremdem_absatz(r, element)) lauf_markieren(ctx, r, alt_rpr);
            continue;
        }
        Node lauf = kind;
        std::size_t von = start;
        // In a run of 11 characters at 0 with the range [2, 5), the first split makes lauf the
        // piece from 2 on. The second cuts it after 5 - 2 = 3 characters, and lauf keeps the
        // front, which is the range. When the first split yields nothing, von stays at start and
        // the mark begins with the run.
        if (von < anfang) {
            if (const Node rest = kind_teilen(ctx, lauf, anfang - von)) {
                lauf = rest;
                von = anfang;
            }
        }
        if (start + laenge > ende && von < ende) kind_teilen(ctx, lauf, ende - von);
        lauf_markieren(ctx, lauf, alt_rpr);
    }
}

std::vector<std::pair<std::u32string, std::string>> formatbereiche_kennzeichnen(Baukontext& ctx, const xml::Node& element,
                                                                               const std::vector<Formatbereich>& bereiche) {
    std::vector<const Formatbereich*> folge;
    // Pointers are sorted instead of the ranges, so the caller's list keeps its order; they hold
    // as long as bereiche is not changed.
    for (const Formatbereich& b : bereiche) folge.push_back(&b);
    std::stable_sort(folge.begin(), folge.end(), [](const auto* x, const auto* y) { return x->anfang > y->anfang; });
    std::vector<std::pair<std::u32string, std::string>> aus;
    for (const Formatbereich* b : folge) {
        laeufe_im_bereich_kennzeichnen(ctx, element, b->anfang, b->ende, b->alt_rpr);
        aus.emplace_back(b->text, b->beschreibung);
    }
    std::reverse(aus.begin(), aus.end());
    return aus;
}

void formatbefunde_uebernehmen(engine::CompareResult& result, const std::vector<Formatbefund>& befunde) {
    // Kept so that a failure at any later step can put the former list back.
    const std::vector<engine::ChangeRecord> vorher = result.changes;
    try {
        std::vector<engine::ChangeRecord> liste;
        for (const engine::ChangeRecord& c : result.changes)
            if (c.kind != "format") liste.push_back(c);
        // A list instead of a map keeps the groups in the order of their first finding.
        std::vector<std::pair<std::pair<int, std::string>, std::vector<std::u32string>>> gruppen;
        for (const Formatbefund& b : befunde) {
            const auto schluessel = std::pair(b.absatz, b.beschreibung);
            auto it = std::find_if(gruppen.begin(), gruppen.end(), [&](const auto& g) { return g.first == schluessel; });
            if (it == gruppen.end()) it = gruppen.insert(gruppen.end(), {schluessel, {}});
            const std::u32string t = text::strip(b.text);
            // Blank wording adds no text, yet its group exists and the finding still counts.
            // Findings "alpha" and "beta" with one description in paragraph 3 give one entry,
            // "alpha … beta", but a format_changes of 2.
            if (!t.empty()) it->second.push_back(t);
        }
        std::vector<engine::ChangeRecord> neue;
        for (const auto& [schluessel, texte] : gruppen) {
            const std::u32string verbunden = text::join(texte, U" \u2026 ");
            const std::u32string beschreibung = text::from_utf8(schluessel.second);
            engine::ChangeRecord c;
            c.kind = "format";
            // The limits count whole code points, so no character is cut in half.
            c.old_text = verbunden.substr(0, 400);
            c.new_text = beschreibung;
            c.paragraph_index = schluessel.first;
            c.context = verbunden.substr(0, 60);
            c.kern_neu = beschreibung;
            neue.push_back(std::move(c));
        }
        // The old list is given up only when all new entries are ready.
        result.changes = std::move(liste);
        befunde_eintragen(result, std::move(neue));
        result.format_changes = static_cast<long>(befunde.size());
    } catch (const std::exception&) {
        result.changes = vorher;
        stille_ausnahme("native_docx._formatbefunde_uebernehmen");
    }
}

}  // namespace quarvel::native
