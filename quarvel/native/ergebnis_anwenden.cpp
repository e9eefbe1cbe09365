#include "quarvel/native/ergebnis_anwenden.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/absatzgrenzen.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/native/geloeschte_absaetze.hpp"
#include "quarvel/native/injektor.hpp"
#include "quarvel/native/revisionen.hpp"

namespace quarvel::native {

namespace {

using xml::Node;

// Hands out the elements of a list one at a time: the first not yet handed out whose trimmed
// text equals the wanted text, searched from the current position on, else the one at the
// current position. Past the end the positions count on.
class Cursor {
public:
    // texte: the paragraph text of each element.
    Cursor(const std::vector<Node>* elemente, const std::vector<std::u32string>& texte) : elemente_(elemente) {
        texte_.reserve(texte.size());
        for (const std::u32string& t : texte) texte_.push_back(text::strip(t));
        vergeben_.assign(texte_.size(), false);
    }

    std::size_t take(const std::u32string& gesucht) {
        weiter();
        if (pos_ >= texte_.size()) return pos_++;
        const std::u32string ziel = text::strip(gesucht);
        std::size_t treffer = pos_;
        for (std::size_t i = pos_; i < texte_.size(); ++i)
            if (!vergeben_[i] && texte_[i] == ziel) {
                treffer = i;
                break;
            }
        vergeben_[treffer] = true;
        weiter();
        return treffer;
    }
    // The n elements after the one at index i not yet handed out count as handed out.
    void danach_vergeben(std::size_t i, std::size_t n) {
        for (std::size_t k = i < vergeben_.size() ? i + 1 : vergeben_.size(); k < vergeben_.size() && n > 0; ++k)
            if (!vergeben_[k]) vergeben_[k] = true, --n;
        weiter();
    }
    Node peek_element() {
        weiter();
        return pos_ < texte_.size() ? (*elemente_)[pos_] : Node();
    }
    bool exhausted() {
        weiter();
        return pos_ >= texte_.size();
    }

private:
    void weiter() {
        while (pos_ < texte_.size() && vergeben_[pos_]) ++pos_;
    }
    const std::vector<Node>* elemente_;
    std::vector<std::u32string> texte_;
    std::vector<bool> vergeben_;
    std::size_t pos_ = 0;
};

bool sichtbar_leer(const engine::DiffParagraph& para) {
    return std::all_of(para.segments.begin(), para.segments.end(),
                       [](const engine::Segment& s) { return text::strip(s.text).empty(); });
}

// An empty paragraph of the body or a cell: no text, no drawing, field or note reference, no
// section break and, where marked is false, no tracked mark.
bool leerer_absatz(const Node& n, bool marked = false) {
    if (!n || !wml::ist(n, "p")) return false;
    const Node ppr = wml::kind(n, "pPr");
    if (wml::kind(ppr, "sectPr")) return false;
    if (!marked) {
        const Node mark = wml::kind(ppr, "rPr");
        for (std::string_view art : {"ins", "del", "moveFrom", "moveTo"})
            if (wml::kind(mark, art)) return false;
    }
    return wml::suche(n, [](const Node& k) {
               return wml::ist(k, "t") || wml::ist(k, "delText") || wml::ist(k, "tab") || wml::ist(k, "br") ||
                      wml::ist(k, "drawing") || wml::ist(k, "pict") || wml::ist(k, "object") ||
                      wml::ist(k, "footnoteReference") || wml::ist(k, "endnoteReference") ||
                      wml::ist(k, "fldChar") || wml::ist(k, "fldSimple") || wml::ist(k, "sym");
           }).empty();
}

// A paragraph that only the original has is placed before the next paragraph the revised version
// keeps; where empty paragraphs stood right after it in the original and the comparison paired
// them before it, it goes back before them (as many as stood after it, and only those the
// revised version has in front of it beyond the original's own), so that rejecting gives the
// original's order and accepting joins the removed paragraph's mark to an empty paragraph.
// The removed paragraphs placed right before it go along: a run of them stands in the original as
// it stands here.
void vor_leere_nachfolger(const Node& el, const Node& alt_el) {
    if (!el || !alt_el) return;
    const auto entfernt = [](const Node& n) {
        return n && wml::ist(n, "p") && wml::kind(wml::kind(wml::kind(n, "pPr"), "rPr"), "del");
    };
    std::vector<Node> lauf = {el};
    Node alt_anfang = alt_el;
    while (entfernt(lauf.front().prev_element()) && alt_anfang.prev_element() &&
           !leerer_absatz(alt_anfang.prev_element(), true)) {
        lauf.insert(lauf.begin(), lauf.front().prev_element());
        alt_anfang = alt_anfang.prev_element();
    }
    std::size_t danach = 0, davor_alt = 0, davor_neu = 0;
    for (Node n = alt_el.next_element(); leerer_absatz(n, true); n = n.next_element()) ++danach;
    for (Node n = alt_anfang.prev_element(); leerer_absatz(n, true); n = n.prev_element()) ++davor_alt;
    Node ziel = lauf.front();
    for (Node n = ziel.prev_element(); leerer_absatz(n); n = n.prev_element()) ++davor_neu;
    if (davor_neu <= davor_alt || danach == 0) return;
    const std::size_t schritte = std::min(danach, davor_neu - davor_alt);
    for (std::size_t i = 0; i < schritte; ++i) ziel = ziel.prev_element();
    if (ziel == lauf.front()) return;
    for (const Node& n : lauf) n.move_before(ziel);
}

// The empty paragraphs, of those only one version has, whose changes need their own marks. The
// others stand as before: the revised version's empty paragraphs plain, the original's left out.
// That is exact where an empty paragraph only the original has and one only the revised version
// has stand apart by nothing but paragraphs only one version has (and other such empty ones,
// or empty ones both have: all of them read alike): both readings then find one empty paragraph
// there (a removed paragraph goes back before the revised version's empty ones, see
// vor_leere_nachfolger). Such pairs are taken in order; the empty paragraphs left unpaired keep
// their mark, so that rejecting drops a revised one and keeps an original one where it stood,
// and accepting the other way round. The paragraphs in_neuen_zeilen stand in rows only the
// revised version has, which go with their row's mark: they pair with none and part no run.
std::set<std::size_t> markierte_leerzeilen(const std::vector<engine::DiffParagraph>& absaetze,
                                           const std::set<std::size_t>& in_neuen_zeilen) {
    enum class Art { sonst, alt_leer, neu_leer, nur_eine, beide_leer };
    std::vector<Art> art(absaetze.size(), Art::sonst);
    for (std::size_t i = 0; i < absaetze.size(); ++i) {
        const engine::DiffParagraph& p = absaetze[i];
        if (p.suppress_break_mark && sichtbar_leer(p) && p.break_op != "equal")
            art[i] = p.break_op == "delete" ? Art::alt_leer : Art::neu_leer;
        else if ((p.break_op == "insert" && p.plain_old().empty()) || (p.break_op == "delete" && p.plain_new().empty()))
            art[i] = Art::nur_eine;
        else if (p.break_op == "equal" && sichtbar_leer(p) && !p.has_changes())
            art[i] = Art::beide_leer;
        if (in_neuen_zeilen.count(i) && art[i] != Art::sonst) art[i] = Art::beide_leer;
    }
    std::set<std::size_t> offen;
    for (std::size_t i = 0; i < art.size(); ++i)
        if (art[i] == Art::alt_leer || art[i] == Art::neu_leer) offen.insert(i);
    for (std::size_t i = 0; i < art.size();) {
        if (art[i] == Art::sonst) {
            ++i;
            continue;
        }
        std::size_t ende = i;
        while (ende < art.size() && art[ende] != Art::sonst) ++ende;
        std::vector<std::size_t> alte, neue;
        for (std::size_t k = i; k < ende; ++k) {
            if (art[k] == Art::alt_leer) alte.push_back(k);
            if (art[k] == Art::neu_leer) neue.push_back(k);
        }
        for (std::size_t k = 0; k < std::min(alte.size(), neue.size()); ++k) offen.erase(alte[k]), offen.erase(neue[k]);
        i = ende;
    }
    return offen;
}

// The removed empty paragraphs after each merged paragraph that stand for its seams (the emptied
// one whose mark the merge removed and the original's empty paragraphs between the merged ones):
// of the paragraphs with no old wording right after it, those beyond the original's empty
// paragraphs after the merged ones.
std::set<std::size_t> leere_der_naehte(const std::vector<engine::DiffParagraph>& absaetze, const Absatzgrenzen& g) {
    std::set<std::size_t> aus;
    for (const auto& [q, stellen] : g.naehte) {
        const auto danach = g.leere_nach_naehten.find(q);
        const std::size_t original = danach == g.leere_nach_naehten.end() ? 0 : danach->second;
        std::size_t alte = 0;
        std::vector<std::size_t> entfernte;
        for (std::size_t r = q + 1; r < absaetze.size(); ++r) {
            const engine::DiffParagraph& p = absaetze[r];
            if (p.break_op == "insert") continue;
            if (!text::strip(p.plain_old()).empty()) break;
            ++alte;
            if (p.break_op == "delete" && p.suppress_break_mark && sichtbar_leer(p)) entfernte.push_back(r);
        }
        const std::size_t zuviel = alte > original ? std::min(alte - original, entfernte.size()) : 0;
        aus.insert(entfernte.begin(), entfernte.begin() + static_cast<std::ptrdiff_t>(zuviel));
    }
    return aus;
}

std::u32string nummer_bei(const std::vector<std::optional<std::u32string>>* nummern, std::size_t i) {
    if (!nummern || i >= nummern->size() || !(*nummern)[i]) return {};
    return *(*nummern)[i];
}

std::string stil_von(const Node& p) { return wml::kindwert(wml::kind(p, "pPr"), "pStyle").value_or(""); }

std::optional<std::string> ebene_von(const Node& p) {
    return wml::kindwert(wml::kind(wml::kind(p, "pPr"), "numPr"), "ilvl");
}

// The original's character format maps, baked with the emphasis of each paragraph's style, by
// element index; and the combined map of an old wording that spans consecutive paragraphs.
class AlteFormate {
public:
    // texte: the paragraph text of each of the original's elements.
    AlteFormate(Baukontext& ctx, const Anwendung& a, const std::vector<std::u32string>& texte)
        : ctx_(ctx), a_(a), texte_(texte) {}

    std::optional<Zeichenformate> kombiniert(const std::u32string& alt, std::size_t old_index) {
        const auto& elemente = *a_.old_elements;
        const std::u32string kern = text::strip(alt);
        if (elemente.empty() || kern.empty()) return std::nullopt;
        const std::size_t vorne = alt.find(kern);
        std::vector<std::size_t> kandidaten;
        if (old_index < elemente.size()) kandidaten.push_back(old_index);
        bool gefunden = probieren(kandidaten, kern);
        if (!gefunden) {
            // A map holds one entry per character of its element's text, so the texts tell the
            // candidates without building their maps.
            kandidaten.clear();
            for (std::size_t i = 0; i < elemente.size(); ++i) {
                if (i == old_index) continue;
                const std::u32string& t = texte_[i];
                const std::size_t n = std::min<std::size_t>(24, t.size());
                if (n == 0 || n > kern.size()) continue;
                if (std::equal(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), kern.begin())) kandidaten.push_back(i);
            }
            gefunden = probieren(kandidaten, kern);
        }
        if (!gefunden) return std::nullopt;
        Zeichenformate out;
        const Node erstes = ergebnis_.front().second, letztes = ergebnis_.back().second;
        for (std::size_t i = 0; i < vorne; ++i) out.emplace_back(alt[i], erstes);
        out.insert(out.end(), ergebnis_.begin(), ergebnis_.end());
        for (std::size_t i = vorne + kern.size(); i < alt.size(); ++i) out.emplace_back(alt[i], letztes);
        return out;
    }

    // The emphasis the deleted text had in the original: the occurrence of its core in the
    // original's whole text nearest to the estimated start (without one, the emphasis all
    // uniform occurrences share); a core of bare numbering and punctuation is looked up once
    // more without it. None without style emphasis or when nothing uniform is found.
    std::optional<Betonung> betonung_von(std::u32string_view geloescht, std::optional<std::size_t> start) {
        if (!a_.old_style_props || !a_.old_elements) return std::nullopt;
        const std::u32string kern = text::strip(geloescht);
        std::optional<Betonung> b = nachschlagen(kern, start);
        if (!b) {
            static const std::u32string RAND = U"0123456789.,;:()[]{}\u00B7-\u2013\u2014/\\ \t\u00A0";
            const std::u32string kahl = text::strip(kern, RAND);
            if (kahl != kern) b = nachschlagen(kahl, start);
        }
        return b;
    }

private:
    struct Dreier {
        bool b = false, i = false, caps = false;
        bool operator==(const Dreier&) const = default;
    };

    std::optional<Betonung> nachschlagen(const std::u32string& kern, std::optional<std::size_t> start) {
        if (kern.size() < 3) return std::nullopt;
        gesamt_bauen();
        std::optional<Dreier> naechstes;
        std::size_t abstand = SIZE_MAX;
        std::optional<Dreier> gemeinsam;
        bool einig = true, gefunden = false;
        for (std::size_t pos = gesamttext_.find(kern); pos != std::u32string::npos; pos = gesamttext_.find(kern, pos + 1)) {
            std::optional<Dreier> d;
            bool gleichfoermig = true;
            for (std::size_t k = pos; k < pos + kern.size() && gleichfoermig; ++k) {
                if (text::is_space(gesamttext_[k])) continue;
                if (!d)
                    d = dreier_[k];
                else
                    gleichfoermig = *d == dreier_[k];
            }
            if (!gleichfoermig) d.reset();
            if (start) {
                const std::size_t weit = pos > *start ? pos - *start : *start - pos;
                if (weit < abstand) abstand = weit, naechstes = d, gefunden = true;
            } else if (d) {
                if (gemeinsam && !(*gemeinsam == *d)) einig = false;
                gemeinsam = d;
            }
        }
        const std::optional<Dreier> antwort = start ? (gefunden ? naechstes : std::nullopt)
                                                    : (einig ? gemeinsam : std::nullopt);
        if (!antwort) return std::nullopt;
        return Betonung{antwort->b, antwort->i, antwort->caps};
    }

    void gesamt_bauen() {
        if (gesamt_gebaut_) return;
        gesamt_gebaut_ = true;
        for (std::size_t i = 0; i < a_.old_elements->size(); ++i)
            for (const auto& [zeichen, rpr] : karte(i)) {
                gesamttext_ += zeichen;
                Dreier d;
                d.b = toggle_val(wml::kind(rpr, "b")).value_or(false);
                d.i = toggle_val(wml::kind(rpr, "i")).value_or(false);
                d.caps = toggle_val(wml::kind(rpr, "caps")).value_or(false);
                dreier_.push_back(d);
            }
    }

    // The maps of the elements from the first candidate on whose texts joined give kern, joined
    // into ergebnis_; the texts are tried first, so only the maps of a match are built.
    bool probieren(const std::vector<std::size_t>& kandidaten, const std::u32string& kern) {
        const auto& elemente = *a_.old_elements;
        ergebnis_.clear();
        for (std::size_t start : kandidaten) {
            std::size_t laenge = 0, ende = start;
            bool gleich = true;
            for (; ende < elemente.size() && laenge < kern.size() && gleich; ++ende) {
                const std::u32string& t = texte_[ende];
                gleich = t.size() <= kern.size() - laenge && std::equal(t.begin(), t.end(), kern.begin() + static_cast<std::ptrdiff_t>(laenge));
                laenge += t.size();
            }
            if (!gleich || laenge != kern.size()) continue;
            for (std::size_t i = start; i < ende; ++i) {
                const Zeichenformate& m = karte(i);
                ergebnis_.insert(ergebnis_.end(), m.begin(), m.end());
            }
            return true;
        }
        return false;
    }

    const Zeichenformate& karte(std::size_t i) {
        const auto it = karten_.find(i);
        if (it != karten_.end()) return it->second;
        const Node el = (*a_.old_elements)[i];
        Zeichenformate m = char_format_map(ctx_, el, texte_[i]);
        if (a_.old_style_props) {
            const Betonung stil = element_effective_props(el, *a_.old_style_props);
            std::unordered_map<xmlNode*, Node> gebacken;
            for (auto& [zeichen, rpr] : m) {
                auto [g, neu] = gebacken.try_emplace(rpr.raw());
                if (neu) g->second = bake_props_into_rpr(ctx_, rpr, stil, a_.container);
                rpr = g->second;
            }
        }
        return karten_.emplace(i, std::move(m)).first->second;
    }

    Baukontext& ctx_;
    const Anwendung& a_;
    const std::vector<std::u32string>& texte_;
    std::unordered_map<std::size_t, Zeichenformate> karten_;
    Zeichenformate ergebnis_;
    bool gesamt_gebaut_ = false;
    std::u32string gesamttext_;
    std::vector<Dreier> dreier_;
};

engine::ChangeRecord nummernbefund(int absatz, const std::u32string& alt, const std::u32string& neu) {
    engine::ChangeRecord c;
    c.kind = "numbering";
    c.old_text = alt;
    c.new_text = neu;
    c.context = neu.empty() ? alt : neu;
    c.paragraph_index = absatz;
    return c;
}

engine::ChangeRecord formelbefund(int absatz, const std::string& art, const std::u32string& formel) {
    const std::u32string text = formel.empty() ? U"(Formel)" : formel;
    engine::ChangeRecord c;
    c.kind = art == "delete" ? "del" : "ins";
    (art == "delete" ? c.old_text : c.new_text) = text;
    (art == "delete" ? c.kern_alt : c.kern_neu) = text;
    c.context = U"Formel";
    c.paragraph_index = absatz;
    return c;
}

const std::array<std::string_view, 3> VOR_NUMMER = {"keepNext", "keepLines", "pageBreakBefore"};
const std::array<std::string_view, 4> NACH_NUMMER = {"spacing", "ind", "jc", "outlineLvl"};

}  // namespace

bool absatzformat_gewechselt(const xml::Node& old_el, const xml::Node& new_el, const std::u32string& old_number,
                             const std::u32string& new_number) {
    if (old_number.empty() != new_number.empty()) return true;
    const auto alt = ebene_von(old_el), neu = ebene_von(new_el);
    const bool gewechselt = stil_von(old_el) != stil_von(new_el) || (alt && neu && *alt != *neu);
    return gewechselt && !text::strip(paragraph_text(new_el)).empty();
}

void ppr_change_eintragen(Baukontext& ctx, const xml::Node& element, const xml::Node& old_el,
                          const Stilbetonung* new_style_props, const std::map<std::string, std::string>* numid_map) {
    Node ppr = wml::kind(element, "pPr");
    if (!ppr) {
        Node absatz = element;
        ppr = absatz.append_element(element.ns(), "pPr");
        if (const Node erstes = element.first_child(); erstes && erstes != ppr) ppr.move_before(erstes);
    }
    for (const Node& alt : wml::kinder(ppr, "pPrChange")) alt.remove();
    Node aenderung = ppr.append_element(ppr.ns(), "pPrChange");
    aenderung.set_attr("id", ctx.ids.next(), ppr.ns());
    aenderung.set_attr("author", ctx.autoren.fuer("ins"), ppr.ns());
    aenderung.set_attr("date", ctx.datum, ppr.ns());
    Node innen = aenderung.append_element(ppr.ns(), "pPr");
    const Node alt_ppr = wml::kind(old_el, "pPr");
    if (!alt_ppr) return;
    auto kopieren = [&](std::string_view name) {
        if (const Node k = wml::kind(alt_ppr, name)) ctx.behalten(k.copy_for(innen)).move_into(innen);
    };
    if (const auto stil = wml::kindwert(alt_ppr, "pStyle");
        stil && !stil->empty() &&
        (!new_style_props || new_style_props->empty() || new_style_props->count(*stil)))
        kopieren("pStyle");
    const Node num = wml::kind(alt_ppr, "numPr");
    const auto num_id = wml::kindwert(num, "numId");
    const bool mit_nummer = num && numid_map && num_id && (*num_id == "0" || numid_map->count(*num_id));
    for (std::string_view name : VOR_NUMMER) kopieren(name);
    if (mit_nummer) {
        const Node kopie = ctx.behalten(num.copy_for(innen));
        kopie.move_into(innen);
        if (*num_id != "0")
            for (Node id : wml::kinder(kopie, "numId")) id.set_attr("val", numid_map->at(*num_id), id.ns());
    }
    for (std::string_view name : NACH_NUMMER) kopieren(name);
}

void befunde_eintragen(engine::CompareResult& result, std::vector<engine::ChangeRecord> neue) {
    std::vector<engine::ChangeRecord> liste = result.changes;
    for (engine::ChangeRecord& c : neue) {
        c.number = 0;
        liste.push_back(std::move(c));
    }
    std::stable_sort(liste.begin(), liste.end(), [](const engine::ChangeRecord& x, const engine::ChangeRecord& y) {
        return std::pair(x.paragraph_index, x.number) < std::pair(y.paragraph_index, y.number);
    });
    for (std::size_t i = 0; i < liste.size(); ++i) liste[i].number = static_cast<int>(i + 1);
    result.changes = std::move(liste);
}

void apply_result(Baukontext& ctx, engine::CompareResult& result, const Anwendung& a) {
    const std::vector<Node> elemente = a.new_elements ? *a.new_elements : absaetze_unter(a.container);
    // The original's paragraph texts, read here unless given.
    const bool texte_gegeben = a.old_elements && a.old_texts && a.old_texts->size() == a.old_elements->size();
    std::vector<std::u32string> gelesen, neue_texte;
    if (a.old_elements && !texte_gegeben)
        for (const Node& e : *a.old_elements) gelesen.push_back(paragraph_text(e));
    const std::vector<std::u32string>& alte_texte = texte_gegeben ? *a.old_texts : gelesen;
    for (const Node& e : elemente) neue_texte.push_back(paragraph_text(e));
    Cursor alt_cursor(a.old_elements, alte_texte), neu_cursor(&elemente, neue_texte);
    neue_texte = {};
    const std::size_t alt_anzahl = alte_texte.size();
    AlteFormate alte_formate(ctx, a, alte_texte);
    std::set<std::u32string> gezeigte_nummern;
    std::vector<engine::ChangeRecord> nummernbefunde, formelbefunde;
    std::size_t feldbefunde = 0;
    Node vorher;
    std::size_t versatz = 0;
    const bool koerper = a.hauptteil;
    // Empty paragraphs only one version has in the body show their own revised mark where
    // leaving them plain would put them on the wrong side of other text (see markierte_leerzeilen);
    // not where the result's marks already give the original's empty lines (between its first and
    // its last paragraph with characters), whose plain ones would then be marked a second time.
    std::set<xmlNode*> neue_zeilen;
    for (const Node& z : ctx.neue_zeilen) neue_zeilen.insert(z.raw());
    const auto in_neuer_zeile = [&](Node n) {
        while (n && !wml::ist(n, "tr")) n = n.parent();
        return n && neue_zeilen.count(n.raw()) > 0;
    };
    // The paragraphs that show an element of a row only the revised version has: the elements
    // handed out as the loop below hands them out.
    std::set<std::size_t> in_neuen_zeilen;
    if (!neue_zeilen.empty()) {
        Cursor probe = neu_cursor;
        for (std::size_t p = 0; p < result.paragraphs.size(); ++p) {
            if (result.paragraphs[p].break_op == "delete" || probe.exhausted()) continue;
            const std::size_t i = probe.take(result.paragraphs[p].plain_new());
            if (i < elemente.size() && in_neuer_zeile(elemente[i])) in_neuen_zeilen.insert(p);
        }
    }
    std::set<std::size_t> leere_marken = koerper && !ctx.flat && !a.invert_revisions
                                             ? markierte_leerzeilen(result.paragraphs, in_neuen_zeilen)
                                             : std::set<std::size_t>{};
    if (a.leerzeilen_angeglichen) {
        const auto mit_alten = [](const engine::DiffParagraph& p) { return !text::strip(p.plain_old()).empty(); };
        const auto erster = std::find_if(result.paragraphs.begin(), result.paragraphs.end(), mit_alten);
        const auto letzter = std::find_if(result.paragraphs.rbegin(), result.paragraphs.rend(), mit_alten);
        if (erster != result.paragraphs.end()) {
            const auto von = static_cast<std::size_t>(erster - result.paragraphs.begin());
            const auto bis = result.paragraphs.size() - 1 - static_cast<std::size_t>(letzter - result.paragraphs.rbegin());
            std::erase_if(leere_marken, [&](std::size_t i) { return i > von && i < bis; });
        }
    }
    const bool gegenstuecke = a.old_elements && !a.invert_revisions;
    // Splits and merges: marked in the tracked build, and in both builds they tell which
    // elements of the original the pieces of a split and a merged paragraph show.
    Absatzgrenzen grenzen;
    if (!a.invert_revisions && a.old_elements) {
        try {
            grenzen = absatzgrenzen_ableiten(result, alte_texte);
        } catch (const std::exception&) {
            grenzen = {};
            stille_ausnahme("native_docx._apply_result:absatzgrenzen");
        }
    }

    const std::set<std::size_t> an_naehten = leere_der_naehte(result.paragraphs, grenzen);

    // The original's element of the piece before, when that piece was split off it; SIZE_MAX when
    // not (a plain index: g++ takes an optional here for maybe uninitialised under a sanitizer).
    std::size_t geteilt_aus = SIZE_MAX;
    // Empty paragraphs of rows only the revised version has (their row marks show them) that the
    // comparison paired with the original's, in the current run of empty paragraphs: as many of
    // the revised version's empty paragraphs it took for surplus later in the run are the
    // original's (the comparison pairs empty paragraphs by count, not by place).
    std::size_t leere_neuer_zeilen = 0;
    for (std::size_t p = 0; p < result.paragraphs.size(); ++p) {
        const engine::DiffParagraph& para = result.paragraphs[p];
        if (!sichtbar_leer(para)) leere_neuer_zeilen = 0;
        const int nummer = static_cast<int>(p + 1);
        const bool zum_alten = para.break_op != "insert";
        const bool zum_neuen = para.break_op != "delete";
        // The emptied paragraph beside a merged one stands for the mark the merge removed, and
        // the original's empty paragraphs between the merged ones come after it as removed ones:
        // the seams restore them with the original's paragraphs, so they take no original element.
        if (!zum_neuen && para.suppress_break_mark && sichtbar_leer(para) &&
            (grenzen.naehte.count(p + 1) || an_naehten.count(p)))
            continue;
        std::size_t alt_index = SIZE_MAX;
        if (zum_alten) {
            alt_index = geteilt_aus != SIZE_MAX ? geteilt_aus : alt_cursor.take(para.plain_old());
            if (const auto n = grenzen.naehte.find(p); n != grenzen.naehte.end())
                alt_cursor.danach_vergeben(alt_index, n->second.size());
            geteilt_aus = SIZE_MAX;
            if (grenzen.teilungen.count(p)) geteilt_aus = alt_index;
        }
        std::size_t neu_index = SIZE_MAX;
        if (zum_neuen && !neu_cursor.exhausted()) neu_index = neu_cursor.take(para.plain_new());
        const bool leerzeilen_unterschied = para.suppress_break_mark && sichtbar_leer(para);
        const Node alt_el = alt_index < alt_anzahl ? (*a.old_elements)[alt_index] : Node();
        // Where this paragraph's old wording is estimated to start in the original's text.
        const std::size_t geschaetzt = versatz;
        if (zum_alten) versatz += para.plain_old().size();

        if (zum_neuen) {
            Node el = neu_index < elemente.size() ? elemente[neu_index] : append_paragraph(a.container);
            if (!el) continue;
            if (gegenstuecke) ctx.gegenstuecke.emplace_back(el, alt_el);
            if (koerper) ctx.absatz_elemente[nummer] = el;
            if (para.break_op == "equal" && sichtbar_leer(para) && in_neuer_zeile(el)) ++leere_neuer_zeilen;
            const std::u32string neue_nummer = nummer_bei(a.new_numbers, neu_index);
            if (leerzeilen_unterschied) {
                if (para.break_op == "insert" && !neue_nummer.empty()) {
                    if (!ctx.flat) mark_paragraph_mark(ctx, el, a.invert_revisions ? "delete" : "insert");
                    nummernbefunde.push_back(nummernbefund(nummer, {}, neue_nummer));
                } else if (leere_marken.count(p) && leerer_absatz(el)) {
                    if (leere_neuer_zeilen > 0 && !in_neuer_zeile(el))
                        --leere_neuer_zeilen;
                    else
                        mark_paragraph_mark(ctx, el, "insert");
                }
                vorher = el;
                continue;
            }
            const bool feld = has_field(el);
            std::vector<Formatbereich> bereiche;
            if (a.formatbefunde && alt_el && !a.invert_revisions && !feld) {
                try {
                    bereiche = formatbereiche_ermitteln(ctx, el, alt_el, para, a.old_style_props, a.new_style_props);
                } catch (const std::exception&) {
                    bereiche.clear();
                    stille_ausnahme("native_docx._apply_result:formatbereiche");
                }
            }
            // The old version's paragraph for the rebuild: a paragraph whose text stayed is still
            // rebuilt when its links or fields did not.
            Node alt_kopie;
            if (alt_el && !ctx.flat && !a.invert_revisions && !feld && (traegt_inhalte(alt_el) || traegt_inhalte(el)))
                alt_kopie = ctx.behalten(alt_el.copy_for(el));
            if (!feld && (para.has_changes() || (alt_kopie && inhalte_weichen_ab(ctx, alt_kopie, el)))) {
                InjectOptions o;
                if (zum_alten && a.old_elements && !a.invert_revisions)
                    o.old_charmap_override = alte_formate.kombiniert(para.plain_old(), alt_index);
                o.neutralize_deleted_bold = !o.old_charmap_override;
                if (o.neutralize_deleted_bold && a.old_elements && !a.invert_revisions) {
                    const std::optional<std::size_t> start =
                        zum_alten ? std::optional<std::size_t>(geschaetzt) : std::nullopt;
                    o.neutralize_resolver = [&alte_formate, start](std::u32string_view stueck) {
                        return alte_formate.betonung_von(stueck, start);
                    };
                }
                if (a.new_style_props) {
                    try {
                        o.ziel_eff = element_effective_props(el, *a.new_style_props);
                    } catch (const std::exception&) {
                        o.ziel_eff.reset();
                    }
                }
                o.invert_revisions = a.invert_revisions;
                o.alt_absatz = alt_kopie;
                if (zum_alten && !a.invert_revisions) o.alt_wortlaut = alt_el;
                if (a.hauptteil) o.hyperlink_map = &ctx.hyperlink_map;
                const std::size_t vor_feldern = ctx.feldaufloesungen.size();
                inject_paragraph(ctx, el, para, o);
                feldbefunde += ctx.feldaufloesungen.size() - vor_feldern;
            }
            if (!ctx.flat && alt_el) {
                try {
                    const std::u32string alte_nummer = nummer_bei(a.old_numbers, alt_index);
                    if (absatzformat_gewechselt(alt_el, el, alte_nummer, neue_nummer)) {
                        ppr_change_eintragen(ctx, el, alt_el, a.new_style_props, a.numid_map);
                        if (!alte_nummer.empty() && alte_nummer != neue_nummer && !a.numid_map && !feld &&
                            gezeigte_nummern.insert(alte_nummer).second)
                            prepend_number_change(ctx, el, alte_nummer);
                    }
                } catch (const std::exception&) {
                    stille_ausnahme("native_docx._apply_result:pprchange");
                }
            }
            // The flat template shows every changed number, consequential renumbering included;
            // Word renders the renumbering of tracked paragraphs on its own.
            if (ctx.flat && a.new_numbers && a.old_numbers && !feld && !neue_nummer.empty() && zum_alten) {
                const std::u32string alte_nummer = nummer_bei(a.old_numbers, alt_index);
                if (!alte_nummer.empty() && alte_nummer != neue_nummer && gezeigte_nummern.insert(alte_nummer).second)
                    prepend_number_change(ctx, el, alte_nummer);
            }
            if (a.new_numbers && !feld && !neue_nummer.empty() && text::strip(para.plain_new()).empty() &&
                nummer_bei(a.old_numbers, alt_index).empty() && !para.has_changes()) {
                if (!ctx.flat) mark_paragraph_mark(ctx, el, a.invert_revisions ? "delete" : "insert");
                nummernbefunde.push_back(nummernbefund(nummer, {}, neue_nummer));
            }
            if (alt_el && !a.invert_revisions) {
                try {
                    for (const auto& [art, formel] : formeln_abgleichen(ctx, el, alt_el))
                        formelbefunde.push_back(formelbefund(nummer, art, formel));
                } catch (const std::exception&) {
                    stille_ausnahme("native_docx._apply_result:formeln");
                }
                if (!bereiche.empty()) {
                    try {
                        for (auto& [text, beschreibung] : formatbereiche_kennzeichnen(ctx, el, bereiche))
                            a.formatbefunde->push_back({nummer, std::move(text), std::move(beschreibung)});
                    } catch (const std::exception&) {
                        stille_ausnahme("native_docx._apply_result:format");
                    }
                }
            }
            if (const auto t = grenzen.teilungen.find(p); !ctx.flat && t != grenzen.teilungen.end()) {
                try {
                    teilung_kennzeichnen(ctx, el, t->second);
                } catch (const std::exception&) {
                    stille_ausnahme("native_docx._apply_result:teilung");
                }
            }
            if (const auto n = grenzen.naehte.find(p); !ctx.flat && n != grenzen.naehte.end()) {
                try {
                    // The original's empty lines that stood at a seam (which the result does not
                    // hold) come back there.
                    std::vector<std::vector<Node>> leere;
                    if (const auto leer = grenzen.leere_an_naehten.find(p); leer != grenzen.leere_an_naehten.end())
                        for (const std::vector<std::size_t>& naht : leer->second) {
                            leere.emplace_back();
                            for (const std::size_t i : naht)
                                leere.back().push_back(i < alt_anzahl ? (*a.old_elements)[i] : Node());
                        }
                    naehte_kennzeichnen(ctx, el, n->second, &leere);
                } catch (const std::exception&) {
                    stille_ausnahme("native_docx._apply_result:naht");
                }
            }
            // Blanks the original's wording had and the revised version's has not (unchanged
            // text the comparison reads alike) come back on rejecting.
            if (!ctx.flat && alt_el && !a.invert_revisions && !feld && !grenzen.teilungen.count(p) &&
                !grenzen.naehte.count(p)) {
                try {
                    leerraum_des_originals_zeigen(ctx, el, alt_el);
                } catch (const std::exception&) {
                    stille_ausnahme("native_docx._apply_result:leerraum");
                }
            }
            vorher = el;
            continue;
        }

        // A paragraph whose mark exists only in the original.
        bool leere_zeile = false;  // an empty paragraph kept for its mark alone
        if (leerzeilen_unterschied) {
            const std::u32string alte_nummer = nummer_bei(a.old_numbers, alt_index);
            leere_zeile = alte_nummer.empty() && leere_marken.count(p) && leerer_absatz(alt_el);
            if (alte_nummer.empty() && !leere_zeile) continue;
            if (!alte_nummer.empty()) nummernbefunde.push_back(nummernbefund(nummer, alte_nummer, {}));
        }
        const Node anker = neu_cursor.peek_element();
        bool nummer_unterdruecken = true;
        if (alt_el && a.old_numbers && alt_index < a.old_numbers->size())
            nummer_unterdruecken =
                !nummer_bei(a.old_numbers, alt_index).empty() || wml::kind(wml::kind(alt_el, "pPr"), "numPr");
        std::optional<Einzug> einzug;
        if (alt_el && a.old_indent_resolver) {
            try {
                einzug = a.old_indent_resolver(alt_el);
            } catch (const std::exception&) {
                einzug.reset();
            }
        }
        const Node el = build_deleted_element(ctx, alt_el, anker, a.container, vorher, nummer_unterdruecken,
                                              a.numid_map, a.hauptteil, einzug ? &*einzug : nullptr);
        if (!el) continue;
        if (gegenstuecke) ctx.gegenstuecke.emplace_back(el, alt_el);
        if (koerper) ctx.absatz_elemente[nummer] = el;
        InjectOptions o;
        o.invert_revisions = a.invert_revisions;
        o.preserve_fields = false;
        const std::size_t vor_feldern = ctx.feldaufloesungen.size();
        inject_paragraph(ctx, el, para, o);
        if (a.hauptteil && !a.invert_revisions) notenverweise_als_geloescht(ctx, el);
        feldbefunde += ctx.feldaufloesungen.size() - vor_feldern;
        // The former list number, unless the deleted paragraph keeps its list and shows it itself.
        if (a.old_numbers && !a.invert_revisions && (ctx.flat || !a.numid_map)) {
            const std::u32string alte_nummer = nummer_bei(a.old_numbers, alt_index);
            if (!alte_nummer.empty() && gezeigte_nummern.insert(alte_nummer).second)
                prepend_number_change(ctx, el, alte_nummer);
        }
        if (!ctx.flat) mark_paragraph_mark(ctx, el, a.invert_revisions ? "insert" : "delete");
        if (!a.invert_revisions && !leere_zeile) {
            try {
                vor_leere_nachfolger(el, alt_el);
            } catch (const std::exception&) {
                stille_ausnahme("native_docx._apply_result:entfernter_absatz");
            }
        }
        vorher = el;
    }

    if (!nummernbefunde.empty()) {
        try {
            befunde_eintragen(result, std::move(nummernbefunde));
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._nummerierte_leerabsaetze_eintragen");
        }
    }
    if (!formelbefunde.empty()) {
        try {
            befunde_eintragen(result, std::move(formelbefunde));
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._formelbefunde_eintragen");
        }
    }
    if (feldbefunde > 0) feldbefunde_eintragen(result, feldbefunde, ctx.lang);
}

namespace {

// The section properties of the section a block of the body belongs to: those of the first
// paragraph from it on that ends a section, else the body's own.
Node abschnitt_von(const Node& block) {
    for (Node n = block; n; n = n.next_element()) {
        if (wml::ist(n, "sectPr")) return n;
        if (wml::ist(n, "p"))
            if (const Node sect = wml::kind(wml::kind(n, "pPr"), "sectPr")) return sect;
    }
    return {};
}

void fortlaufend(Node sect) {
    for (const Node& t : wml::kinder(sect, "type")) t.remove();
    Node typ = sect.append_element(sect.ns(), "type");
    typ.set_attr("val", "continuous", sect.ns());
}

// Whether the first paragraph of a table's first cell shows text or a tab that no revision
// touches, in a row neither inserted nor deleted. Taking away a section of its own before the
// table, LibreOffice joins an empty first paragraph there to it (and aborts where it is the
// cell's only one).
bool erste_zelle_zeigt_text(const Node& tabelle) {
    const Node zeile = wml::kind(tabelle, "tr");
    const Node zeilen_pr = wml::kind(zeile, "trPr");
    if (!zeile || wml::kind(zeilen_pr, "ins") || wml::kind(zeilen_pr, "del")) return false;
    Node erster = wml::kind(zeile, "tc");
    if (erster) erster = erster.first_child();
    while (erster && (!erster.is_element() || wml::ist(erster, "tcPr"))) erster = erster.next();
    if (!erster || !wml::ist(erster, "p")) return false;
    return !wml::suche(erster, [](const Node& n) {
                if (!wml::ist(n, "t") && !wml::ist(n, "tab")) return false;
                for (Node a = n.parent(); a && !wml::ist(a, "p"); a = a.parent())
                    if (wml::ist(a, "ins") || wml::ist(a, "del") || wml::ist(a, "moveFrom") || wml::ist(a, "moveTo"))
                        return false;
                return !wml::ist(n, "t") || !n.text().empty();
            }).empty();
}

// A revised paragraph mark right before a table that opens the body: no paragraph before it can
// take the mark over, and LibreOffice keeps the emptied paragraph on accepting a removed one or
// rejecting an inserted one. A paragraph that ends a section of its own is taken away with its
// mark, so the paragraph gets a copy of the first section's properties (no page break: both
// sections run on continuously, as the first section's start type counts for nothing).
// LibreOffice aborts on rejecting a move into a paragraph that ends a section (and its source's
// ranges stand alike): the moves with a range starting before the table lose their ranges, and
// the final validity pass writes both their sides as a deletion and an insertion.
void abschnitt_vor_tabelle_am_anfang(const Node& p, const Node& tabelle) {
    const Node sect = abschnitt_von(tabelle);
    if (!sect || !erste_zelle_zeigt_text(tabelle)) return;
    const Node ppr = wml::kind(p, "pPr");
    if (!ppr) return;
    const auto bereichsanfang = [](const Node& n) {
        return wml::ist(n, "moveFromRangeStart") || wml::ist(n, "moveToRangeStart");
    };
    std::set<std::pair<std::string, std::string>> namen;  // (start element, move name)
    for (Node n = tabelle.parent().first_child(); n && !(n == tabelle); n = n.next()) {
        if (!n.is_element()) continue;
        std::vector<Node> anfaenge = wml::suche(n, bereichsanfang);
        if (bereichsanfang(n)) anfaenge.push_back(n);
        for (const Node& a : anfaenge) namen.emplace(std::string(a.name()), wml::attr(a, "name").value_or(""));
    }
    if (!namen.empty()) {
        const Node wurzel = tabelle.parent();
        std::set<std::pair<std::string, std::string>> enden;  // (end element, range id)
        for (const Node& a : wml::suche(wurzel, bereichsanfang))
            if (namen.count({std::string(a.name()), wml::attr(a, "name").value_or("")})) {
                const std::string art(a.name());
                enden.emplace(art.substr(0, art.size() - 5) + "End", wml::attr(a, "id").value_or(""));
                a.remove();
            }
        for (const Node& e : wml::suche(wurzel, [](const Node& n) {
                 return wml::ist(n, "moveFromRangeEnd") || wml::ist(n, "moveToRangeEnd");
             }))
            if (enden.count({std::string(e.name()), wml::attr(e, "id").value_or("")})) e.remove();
    }
    const Node kopie = xml::keep(sect.copy_for(ppr));
    for (const Node& k : wml::kinder(kopie, "sectPrChange")) k.remove();
    kopie.move_into(ppr);
    fortlaufend(kopie);
    fortlaufend(sect);
}

// The revised mark of a paragraph (inserted, removed, moved), or nothing.
Node revidierte_marke(const Node& p) {
    if (!p || !wml::ist(p, "p")) return {};
    const Node mark = wml::kind(wml::kind(p, "pPr"), "rPr");
    for (std::string_view art : {"ins", "del", "moveFrom", "moveTo"})
        if (const Node m = wml::kind(mark, art)) return m;
    return {};
}

// Whether the revised mark of a paragraph is of the kind art ("ins", "del", ...).
bool marke_ist(const Node& p, std::string_view art) {
    const Node m = revidierte_marke(p);
    return m && wml::ist(m, art);
}

// Hands the revised mark eigene of the paragraph p to the ordinary paragraph before the run of
// paragraphs whose marks are revised the same way; nothing where no such paragraph is.
void marke_nach_vorn_geben(Baukontext& ctx, const Node& p, const Node& eigene) {
    Node davor = p.prev_element();
    while (davor && wml::ist(davor, "p") && revidierte_marke(davor) && revidierte_marke(davor).name() == eigene.name())
        davor = davor.prev_element();
    if (!davor || !wml::ist(davor, "p") || revidierte_marke(davor) || wml::kind(wml::kind(davor, "pPr"), "sectPr"))
        return;
    const std::string art(eigene.name());
    eigene.remove();
    mark_paragraph_mark(ctx, davor, art == "ins" ? "insert" : "delete");
}

// Whether every run of p that shows something lies in a revision of one of these kinds (and one does).
bool ganz_in(const Node& p, std::initializer_list<std::string_view> arten) {
    bool etwas = false;
    for (const Node& lauf : eigene_laeufe(p)) {
        if (lauflaenge(lauf) == 0) continue;
        bool drin = false;
        for (Node a = lauf.parent(); a && !(a == p) && !drin; a = a.parent()) drin = wml::ist_einer(a, arten);
        if (!drin) return false;
        etwas = true;
    }
    return etwas;
}

// The paragraph properties of p but its mark's and their recorded change, as canonical text.
std::string absatzform(const Node& p) {
    std::string form;
    if (const Node ppr = wml::kind(p, "pPr"))
        for (Node k = ppr.first_child(); k; k = k.next())
            if (k.is_element() && !wml::ist_einer(k, {"rPr", "pPrChange"})) form += xml::canonical(k);
    return form;
}

// A paragraph removed whole right before one inserted (or moved in) whole, or the reverse, the
// two alike in their properties, right before a table: no ordinary paragraph before them takes
// the revised mark over, and a revised mark right before a table taken away runs the paragraph
// left into the table (LibreOffice joins it into an empty first cell). As one paragraph holding
// both wordings with an unrevised mark, each side keeps its own wording before the table.
// Returns whether the two became one.
bool ersetzten_absatz_vereinen(Baukontext& ctx, const Node& p, const Node& eigene) {
    const Node davor = p.prev_element();
    const Node andere = revidierte_marke(davor);
    if (!andere || wml::kind(wml::kind(davor, "pPr"), "sectPr") || wml::kind(wml::kind(p, "pPr"), "sectPr")) return false;
    const bool p_neu = wml::ist(eigene, "ins");
    if (!wml::ist(andere, p_neu ? "del" : "ins")) return false;
    const std::initializer_list<std::string_view> neu{"ins", "moveTo"}, weg{"del", "moveFrom"};
    if (!ganz_in(p, p_neu ? neu : weg) || !ganz_in(davor, p_neu ? weg : neu) || absatzform(p) != absatzform(davor))
        return false;
    std::vector<Node> inhalt;
    for (Node k = davor.first_child(); k; k = k.next())
        if (!k.is_element() || !wml::ist(k, "pPr")) inhalt.push_back(k);
    wml::vorne_einfuegen(p, inhalt, "pPr");
    davor.remove();
    eigene.remove();
    for (auto& [nummer, el] : ctx.absatz_elemente)
        if (el == davor) el = p;
    return true;
}

}  // namespace

void marken_vor_tabellen_verlegen(Baukontext& ctx, const xml::Node& root) {
    if (ctx.flat) return;
    const auto eingefuegt_oder_entfernt = [](const Node& p) {
        const Node m = revidierte_marke(p);
        return m && (wml::ist(m, "ins") || wml::ist(m, "del"));
    };
    // Where the body holds note references, LibreOffice sets an empty paragraph of its own before
    // a table that opens a section, and keeps it: there a section of its own would leave one
    // paragraph too many, while the emptied paragraph stands where that one would.
    const bool notenverweise =
        !wml::alle(root, "footnoteReference").empty() || !wml::alle(root, "endnoteReference").empty();
    for (const Node& tabelle : wml::alle(root, "tbl")) {
        const Node p = tabelle.prev_element();
        if (!eingefuegt_oder_entfernt(p)) continue;
        const Node eigene = revidierte_marke(p);
        if (ersetzten_absatz_vereinen(ctx, p, eigene)) continue;
        // Only paragraphs inserted or removed before it, up to the body's start.
        Node anfang = p;
        while (anfang && wml::ist(anfang, "p") && eingefuegt_oder_entfernt(anfang) &&
               !wml::kind(wml::kind(anfang, "pPr"), "sectPr"))
            anfang = anfang.prev_element();
        if (!anfang && wml::ist(tabelle.parent(), "body")) {
            if (notenverweise) continue;
            abschnitt_vor_tabelle_am_anfang(p, tabelle);
            continue;
        }
        marke_nach_vorn_geben(ctx, p, eigene);
    }
}

void marke_am_koerperende_verlegen(Baukontext& ctx, const xml::Node& root) {
    if (ctx.flat) return;
    // The last paragraph, behind it at most the section's properties and range marks.
    Node letzter = wml::kind(root, "body").last_child();
    while (letzter && !(letzter.is_element() && (wml::ist(letzter, "p") || wml::ist(letzter, "tbl") ||
                                                 wml::ist(letzter, "sdt"))))
        letzter = letzter.prev();
    if (!letzter || !wml::ist(letzter, "p")) return;
    const Node eigene = revidierte_marke(letzter);
    if (!eigene || !(wml::ist(eigene, "ins") || wml::ist(eigene, "del"))) return;
    marke_nach_vorn_geben(ctx, letzter, eigene);
}

void marken_um_leere_absaetze_verlegen(Baukontext& ctx, const xml::Node& root) {
    if (ctx.flat) return;
    const auto eingefuegt = [](const Node& p) { return marke_ist(p, "ins"); };
    // The mark's own formatting (what an empty paragraph shows), without its revision.
    const auto markenform = [](const Node& p) {
        std::string form;
        if (const Node mark = wml::kind(wml::kind(p, "pPr"), "rPr"))
            for (Node k = mark.first_child(); k; k = k.next())
                if (k.is_element() && !wml::ist_einer(k, {"ins", "del", "moveFrom", "moveTo", "rPrChange"}))
                    form += xml::canonical(k);
        return form;
    };
    for (const Node& leer : wml::alle(root, "p")) {
        if (!(wml::ist(leer.parent(), "body") || wml::ist(leer.parent(), "tc")) || !leerer_absatz(leer)) continue;
        const Node davor = leer.prev_element(), danach = leer.next_element();
        if (!eingefuegt(davor) || !eingefuegt(danach) || wml::kind(wml::kind(danach, "pPr"), "sectPr")) continue;
        if (!(ganz_in(danach, {"ins", "moveTo"}) || leerer_absatz(danach, true))) continue;
        if (absatzform(leer) != absatzform(danach) || markenform(leer) != markenform(danach)) continue;
        revidierte_marke(danach).remove();
        mark_paragraph_mark(ctx, leer, "insert");
    }
}

void nach_leere_vorgaenger(const Baukontext& ctx) {
    if (ctx.flat) return;
    for (const auto& [el, alt_el] : ctx.gegenstuecke) {
        if (!el || !alt_el || !wml::ist(el.parent(), "body") || !marke_ist(el, "del")) continue;
        if (!(ganz_in(el, {"del", "moveFrom"}) || leerer_absatz(el, true))) continue;
        std::size_t davor_alt = 0, davor_neu = 0;
        for (Node n = alt_el.prev_element(); leerer_absatz(n, true); n = n.prev_element()) ++davor_alt;
        // The original's empty paragraphs before it; inserted ones between do not count.
        for (Node n = el.prev_element(); leerer_absatz(n, true); n = n.prev_element())
            if (!marke_ist(n, "ins")) ++davor_neu;
        if (davor_neu >= davor_alt) continue;
        // Over paragraphs inserted whole to the plain empty ones after them.
        Node n = el.next_element();
        while (marke_ist(n, "ins") && ganz_in(n, {"ins", "moveTo"})) n = n.next_element();
        Node ziel;
        for (std::size_t schritte = davor_alt - davor_neu; schritte > 0 && leerer_absatz(n); --schritte) {
            if (wml::kind(wml::kind(n, "pPr"), "sectPr")) break;
            ziel = n;
            n = n.next_element();
        }
        if (ziel) el.move_after(ziel);
    }
}

void entfernte_unter_leeren_ordnen(const Baukontext& ctx, const xml::Node& root) {
    if (ctx.flat) return;
    std::unordered_map<xmlNode*, Node> alt_von;
    for (const auto& [el, alt_el] : ctx.gegenstuecke)
        if (el && alt_el) alt_von.emplace(el.raw(), alt_el);
    const auto entfernt = [&](const Node& n) {
        return marke_ist(n, "del") && ganz_in(n, {"del", "moveFrom"}) && alt_von.count(n.raw());
    };
    const auto leer = [&](const Node& n) {
        return leerer_absatz(n, true) && (!revidierte_marke(n) || marke_ist(n, "del") || marke_ist(n, "ins"));
    };
    // Whether a block before or after a stretch of the result stands for the one of the original.
    const auto gleiche_grenze = [&](const Node& el, const Node& alt_el) {
        if (!el || !alt_el) return !el && !alt_el;
        if (wml::ist(el, "p")) {
            const auto a = alt_von.find(el.raw());
            return a != alt_von.end() && a->second == alt_el;
        }
        return (wml::ist(el, "tbl") || wml::ist(el, "sectPr")) && el.name() == alt_el.name();
    };
    const Node body = wml::kind(root, "body");
    for (Node anfang = body ? body.first_child() : Node(); anfang;) {
        if (!anfang.is_element() || !(entfernt(anfang) || leer(anfang))) {
            anfang = anfang.next();
            continue;
        }
        std::vector<Node> strecke;
        Node ende = anfang;
        for (; ende && (entfernt(ende) || leer(ende)); ende = ende.next_element()) strecke.push_back(ende);
        const Node davor = anfang.prev_element();
        anfang = ende;
        // What rejecting shows of the stretch: the removed paragraphs and the empty ones not
        // inserted, each in a place of its own; the inserted empty ones keep theirs.
        std::vector<std::size_t> plaetze;
        std::vector<Node> entfernte, leere;
        for (std::size_t i = 0; i < strecke.size(); ++i) {
            if (entfernt(strecke[i])) {
                entfernte.push_back(strecke[i]);
            } else if (!marke_ist(strecke[i], "ins")) {
                leere.push_back(strecke[i]);
            } else {
                continue;
            }
            plaetze.push_back(i);
        }
        if (entfernte.empty() || leere.empty() || !ende) continue;
        // The original's stretch: the removed paragraphs in order with only empty paragraphs
        // around and between them, as many as rejecting shows here.
        std::vector<Node> folge;
        Node alt_davor = alt_von.at(entfernte.front().raw()).prev_element();
        for (; leerer_absatz(alt_davor); alt_davor = alt_davor.prev_element()) folge.insert(folge.begin(), Node());
        Node alt_n;
        bool passt = true;
        for (std::size_t k = 0; k < entfernte.size() && passt; ++k) {
            if (k > 0 && !(alt_n == alt_von.at(entfernte[k].raw()))) passt = false;
            folge.push_back(entfernte[k]);
            for (alt_n = alt_von.at(entfernte[k].raw()).next_element(); leerer_absatz(alt_n); alt_n = alt_n.next_element())
                folge.push_back(Node());
        }
        if (!passt || folge.size() != plaetze.size() || !gleiche_grenze(davor, alt_davor) ||
            !gleiche_grenze(ende, alt_n))
            continue;
        std::vector<Node> ordnung = strecke;
        std::size_t naechste_leere = 0;
        for (std::size_t k = 0; k < folge.size(); ++k)
            ordnung[plaetze[k]] = folge[k] ? folge[k] : leere[naechste_leere++];
        if (ordnung == strecke) continue;
        for (const Node& n : ordnung) n.move_before(ende);
    }
}

void zellenenden_bereinigen(Baukontext& ctx, const xml::Node& root) {
    auto markiert = [](const Node& p, std::string_view art) {
        return wml::kind(wml::kind(wml::kind(p, "pPr"), "rPr"), art);
    };
    auto unmarkiert = [&](const Node& p) {
        return !markiert(p, "ins") && !markiert(p, "del") && !markiert(p, "moveFrom") && !markiert(p, "moveTo");
    };
    // The paragraph before p in its cell (an empty node at the cell's start or at a table).
    auto vorher = [](const Node& p) {
        Node davor = p.prev_element();
        while (davor && !wml::ist(davor, "p") && !wml::ist(davor, "tbl")) davor = davor.prev_element();
        return davor && wml::ist(davor, "p") ? davor : Node();
    };
    // The paragraph whose mark ends the run of paragraphs marked art before p, when it carries no
    // mark: rejecting (accepting) the run's marks joins it with the cell's last paragraph.
    auto vor_dem_lauf = [&](const Node& p, std::string_view art) {
        Node davor = vorher(p);
        while (davor && markiert(davor, art)) davor = vorher(davor);
        return davor && unmarkiert(davor) ? davor : Node();
    };
    for (const Node& zelle : wml::alle(root, "tc")) {
        const std::vector<Node> absaetze = wml::kinder(zelle, "p");
        if (absaetze.empty()) continue;
        const Node zeilen_pr = wml::kind(zelle.parent(), "trPr");
        if (wml::ist(zelle.parent(), "tr") && (wml::kind(zeilen_pr, "ins") || wml::kind(zeilen_pr, "del"))) continue;
        const Node letzter = absaetze.back();
        if (const Node ins = markiert(letzter, "ins")) {
            const Node davor = vorher(letzter);
            if (!davor) continue;
            ins.remove();
            if (markiert(davor, "del")) {
                std::vector<Node> inhalt;
                for (const Node& k : davor.children())
                    if (!wml::ist(k, "pPr")) inhalt.push_back(k);
                wml::vorne_einfuegen(letzter, inhalt, "pPr");
                davor.remove();
            } else if (const Node anfang = vor_dem_lauf(letzter, "ins")) {
                // Paragraphs inserted at the cell's end: the mark before them is the inserted one.
                mark_paragraph_mark(ctx, anfang, "insert");
            }
        } else if (const Node del = markiert(letzter, "del")) {
            // Paragraphs deleted at the cell's end: the mark before them is the deleted one; a
            // cell whose paragraphs are all deleted keeps its end.
            if (const Node anfang = vor_dem_lauf(letzter, "del")) {
                del.remove();
                mark_paragraph_mark(ctx, anfang, "delete");
            } else if (!vorher(letzter) || markiert(vorher(letzter), "del")) {
                del.remove();
            }
        }
    }
}

}  // namespace quarvel::native
