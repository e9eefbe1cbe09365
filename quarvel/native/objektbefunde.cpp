/*
 * Turns object findings into numbered change entries, then hangs one bookmark per listed change on
 * the run that shows it. Both steps meet in ctx.flach_objekt_laeufe, keyed by position in
 * result.changes: the entry step fills it and the bookmark step reads it, so the entries come
 * first and the list must keep its order in between. Changes without a noted run are located in
 * their paragraph by the colour and line marks of its runs, then by wording. Marken is shared by
 * the whole bookmark pass and records used ids, names and runs, so what one change takes
 * influences where the next one lands.
 */
#include "quarvel/native/objektbefunde.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "quarvel/native/wbaum.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "quarvel/reports/pdf_anker.hpp"

namespace quarvel::native {

namespace {

using xml::Node;

// Wanted wording and block text both pass through here before they are compared, so differences in
// spacing alone cannot prevent a match.
std::u32string zusammen(std::u32string_view s) { return text::join(text::split(s), U" "); }

// Counts code points, not bytes, so the cut cannot split a UTF-8 sequence.
std::u32string gekuerzt(std::u32string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

// The similarity may be stored on either side of the pair, so a zero here falls back to the
// counterpart's value. Non-finite values give 0 because lrint has no defined result for them.
// Example: 0.125 becomes 12.5 and then 12, while 0.375 becomes 37.5 and then 38.
long ganze_prozent(const Objekt& neu) {
    double wert = neu.aehnlichkeit;
    if (wert == 0.0 && neu.gegenstueck) wert = neu.gegenstueck->aehnlichkeit;
    if (!std::isfinite(wert)) return 0;
    return std::lrint(100.0 * wert);  // halves to the even number
}

// The search starts at the parent and stops at the nearest paragraph, so a run in a nested
// paragraph yields that inner one.
Node absatz_von(const Node& n) {
    for (Node a = n.parent(); a; a = a.parent())
        if (wml::ist(a, "p")) return a;
    return {};
}

bool im_baum(const Node& root, const Node& n) { return n && root.contains(n); }

std::u32string blocktext(const std::vector<Node>& laeufe) {
    std::u32string aus;
    for (const Node& r : laeufe)
        for (const Node& t : wml::suche(r, [](const Node& n) { return ist_eins(n, {"t", "delText"}); }))
            aus += text::from_utf8(t.text());
    return zusammen(aus);
}

// One bookmark step: ids above the tree's highest, each name once, each run once.
class Marken {
public:
    explicit Marken(const Node& root) {
        for (const char* tag : {"bookmarkStart", "bookmarkEnd"})
            for (const Node& b : wml::alle(root, tag)) {
                const std::string id = wml::attr(b, "id").value_or("0");
                // Only purely numeric ids of at most nine digits count, which keeps stol and the +
                // 1 within a 32-bit long. Example: ids "3", "17" and "x" make 18 the next id.
                if (!id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }) && id.size() < 10)
                    naechste_ = std::max(naechste_, std::stol(id) + 1);
                (std::string_view(tag) == "bookmarkStart" ? anfaenge_ : enden_)[id].push_back(b);
                // Only names with the change-anchor prefix are remembered as replaceable; other
                // bookmark names never enter vorhanden_.
                if (std::string_view(tag) == "bookmarkStart")
                    if (auto name = wml::attr(b, "name"); name && name->rfind(reports::ANKER_PRAEFIX, 0) == 0)
                        vorhanden_[*name] = id;
            }
    }

    // Returns false before touching the tree when this pass has already placed the name. p must be
    // a real paragraph, since the new elements are created from it even when lauf is given.
    bool setzen(const std::string& name, const Node& lauf, const Node& p) {
        if (namen_.count(name)) return false;
        // A bookmark of that name that the document already has (an earlier output of ours fed
        // back in) is a stale destination: it gives way, so the name stays unique.
        if (const auto alt = vorhanden_.find(name); alt != vorhanden_.end()) {
            for (const Node& ende : enden_[alt->second]) ende.remove();
            for (const Node& start : anfaenge_[alt->second]) start.remove();
            vorhanden_.erase(alt);
        }
        const std::string id = std::to_string(naechste_++);
        Node start = neues_element(p, "bookmarkStart");
        wattr(start, "id", id);
        wattr(start, "name", name);
        Node ende = neues_element(p, "bookmarkEnd");
        wattr(ende, "id", id);
        // With a run in the tree the bookmark encloses exactly that run, which is then taken for
        // later searches. Otherwise an empty bookmark marks the paragraph.
        if (lauf && lauf.parent()) {
            start.move_before(lauf);
            ende.move_after(lauf);
            markiert_.insert(lauf.raw());
        } else {
            // Paragraph properties must stay the first child of w:p, so the bookmark goes behind
            // them. Without them it goes to the front, unless start already is the front child.
            const Node ppr = wml::kind(p, "pPr");
            if (ppr)
                start.move_after(ppr);
            else if (Node erstes = p.children().front(); !(erstes == start))
                start.move_before(erstes);
            ende.move_after(start);
        }
        namen_.insert(name);
        return true;
    }

    bool markiert(const Node& lauf) const { return markiert_.count(lauf.raw()) > 0; }

private:
    long naechste_ = 0;
    std::set<std::string> namen_;
    std::map<std::string, std::string> vorhanden_;  // change-anchor names the document has, to their id
    std::map<std::string, std::vector<Node>> anfaenge_, enden_;  // by id
    std::set<const void*> markiert_;
};

// The first run of the block of the given kinds that fits the wording, else the first free
// block of those kinds, else an empty node.
Node lauf_suchen(const Node& p, const std::vector<std::string>& arten, std::u32string gewollt, const Marken& marken) {
    struct Block {
        std::string art;
        std::vector<Node> laeufe;
    };
    std::vector<Block> bloecke;
    for (const Node& r : wml::alle(p, "r")) {
        if (in_fremdem_absatz(r, p)) continue;
        const std::string art = lauf_art_flach(r);
        if (art.empty()) continue;
        // Only directly adjacent runs of one kind form a block. Blocks are rebuilt on each call,
        // so a bookmarkEnd placed behind a run by an earlier change ends the block there, and the
        // runs after it form a new one.
        if (!bloecke.empty() && bloecke.back().art == art && bloecke.back().laeufe.back().next_element() == r)
            bloecke.back().laeufe.push_back(r);
        else
            bloecke.push_back({art, {r}});
    }
    gewollt = zusammen(gewollt);
    // Text behind a spaced ellipsis need not follow directly in the document, so only the part
    // before it is searched: "der alte … Text" becomes "der alte". The spaces were normalised just
    // above, which this exact pattern relies on.
    if (const auto stelle = gewollt.find(U" \u2026 "); stelle != std::u32string::npos) gewollt.resize(stelle);
    gewollt = text::strip(gewollt);
    std::vector<std::u32string> woerter = text::split(gewollt);
    if (woerter.size() > 4) woerter.resize(4);
    const std::u32string anfang = text::join(woerter, U" ");
    // Kinds take precedence over position: every block of the first kind is tried before the
    // second kind. A block fits if it contains the first four wanted words, or if the wanted text
    // contains the whole block, as when a change is spread over several blocks. Empty strings are
    // excluded because they would be contained in anything.
    for (const std::string& art : arten)
        for (const Block& b : bloecke) {
            if (b.art != art || marken.markiert(b.laeufe.front())) continue;
            const std::u32string t = blocktext(b.laeufe);
            if (!t.empty() && !gewollt.empty() && (text::contains(t, anfang) || text::contains(gewollt, t)))
                return b.laeufe.front();
        }
    for (const std::string& art : arten)
        for (const Block& b : bloecke)
            if (b.art == art && !marken.markiert(b.laeufe.front())) return b.laeufe.front();
    return {};
}

// The result refers to one of the arguments or to the static empty string, so the arguments must
// outlive its use.
const std::u32string& erstes(std::initializer_list<const std::u32string*> texte) {
    static const std::u32string leer;
    for (const std::u32string* t : texte)
        if (!t->empty()) return *t;
    return leer;
}

// Last resort when no marked block is free. It does not ask Marken, so several changes can share
// this run.
Node erster_lauf(const Node& p) {
    for (const Node& r : wml::alle(p, "r"))
        if (!in_fremdem_absatz(r, p)) return r;
    return {};
}

}  // namespace

std::string lauf_art_flach(const Node& run) {
    const Node rpr = wml::kind(run, "rPr");
    if (!rpr) return {};
    std::string farbe = wml::kindwert(rpr, "color").value_or("");
    std::transform(farbe.begin(), farbe.end(), farbe.begin(), [](unsigned char c) { return std::toupper(c); });
    const Node u = wml::kind(rpr, "u");
    const bool strike = static_cast<bool>(wml::kind(rpr, "strike"));
    const bool dstrike = static_cast<bool>(wml::kind(rpr, "dstrike"));
    // Colour alone is not enough; the matching line must be there too, so text that merely has the
    // same colour stays unmarked. Green with a double strike is a move's source even if also
    // underlined, while green with a single strike is no mark.
    if (farbe == "0050B3" && u) return "ins";
    if (farbe == "C00000" && (strike || dstrike)) return "del";
    if (farbe == "1E7A3C" && u && !strike && !dstrike) return "mov";
    if (farbe == "1E7A3C" && dstrike) return "movq";
    if (farbe == "7030A0" && u && wml::attr(u, "val").value_or("") == "dotted") return "fmt";
    return {};
}

void objekt_befunde_eintragen(Baukontext& ctx, engine::CompareResult& result, const Objektbefund& befund) {
    if (result.nachtrag.objekte) return;
    // The inserted list also holds the revised sides of changed pairs; these are filtered out so
    // that a changed picture is not listed and counted as an insertion as well.
    std::set<const Objekt*> paarseiten;
    for (const auto& [alt, neu] : befund.geaendert) paarseiten.insert(neu.get());
    Objekte eingefuegt, entfallen;
    for (const auto& o : befund.eingefuegt)
        if (!paarseiten.count(o.get()) && !(o->geaendert && o->gegenstueck)) eingefuegt.push_back(o);
    for (const auto& o : befund.entfallen)
        if (!(o->geaendert && o->gegenstueck)) entfallen.push_back(o);
    if (eingefuegt.empty() && entfallen.empty() && befund.geaendert.empty()) {
        // Zero counts still set the field, so the check at the top recognises the result as done.
        result.nachtrag.objekte = engine::Objektzahlen{};
        return;
    }
    auto wort = [&](const Objekt& o) { return text::from_utf8(tr("objekt_" + o.art, ctx.lang)); };
    auto eintragen = [&](engine::ChangeRecord c, const Objekt& o, const char* ort) {
        // Number and map key both come from the size before the append: with 12 changes present
        // the entry gets number 13 and key 12.
        c.number = static_cast<int>(result.changes.size()) + 1;
        c.paragraph_index = o.absatz + 1;
        try {
            // A removed object's own run belongs to the original's tree, so the copy in the result
            // is preferred. If noting the run fails, the entry is still listed and its bookmark is
            // sought through the paragraph number.
            ctx.flach_objekt_laeufe[result.changes.size()] = o.kopie ? o.kopie : o.lauf;
        } catch (const std::exception&) {
            stille_ausnahme(ort);
        }
        result.changes.push_back(std::move(c));
    };
    for (const bool neu_dazu : {true, false})
        for (const auto& o : neu_dazu ? eingefuegt : entfallen) {
            engine::ChangeRecord c;
            c.kind = neu_dazu ? "objekt_ins" : "objekt_del";
            (neu_dazu ? c.new_text : c.old_text) = wort(*o);
            c.context = gekuerzt(zusammen(o->absatztext), 120);
            eintragen(std::move(c), *o, "native_docx._objekt_befunde_eintragen:lauf");
        }
    for (const auto& [alt, neu] : befund.geaendert) {
        engine::ChangeRecord c;
        c.kind = "objekt_geaendert";
        c.old_text = c.new_text = wort(*neu);
        // The percentage leads the context, as in "87 % " plus up to 100 characters; strip drops
        // the trailing space when the paragraph has no text.
        c.context = text::strip(text::from_utf8(std::to_string(ganze_prozent(*neu))) + U" % " +
                                gekuerzt(zusammen(neu->absatztext), 100));
        eintragen(std::move(c), *neu, "native_docx._objekt_befunde_eintragen:lauf_geaendert");
    }
    result.nachtrag.objekte = engine::Objektzahlen{.eingefuegt = static_cast<long>(eingefuegt.size()),
                                                   .entfallen = static_cast<long>(entfallen.size()),
                                                   .geaendert = static_cast<long>(befund.geaendert.size()),
                                                   .nicht_dargestellt = static_cast<long>(befund.nicht_uebernommen.size())};
}

int verzeichnis_lesezeichen_setzen(Baukontext& ctx, const Node& root, engine::CompareResult& result) {
    if (!root || !wml::kind(root, "body")) return 0;
    Marken marken(root);
    int gesetzt = 0;
    auto absatz_fuer = [&](int nummer) -> Node {
        const auto it = ctx.absatz_elemente.find(nummer);
        return it != ctx.absatz_elemente.end() && im_baum(root, it->second) ? it->second : Node();
    };
    for (std::size_t i = 0; i < result.changes.size(); ++i) {
        const engine::ChangeRecord& c = result.changes[i];
        if (c.number <= 0 || !c.teil.empty()) continue;
        try {
            Node lauf, p;
            if (const auto l = ctx.flach_objekt_laeufe.find(i); l != ctx.flach_objekt_laeufe.end()) {
                p = absatz_von(l->second);
                // A removed object without a copy has its run outside this tree; the paragraph is
                // then reset and looked up by number below.
                if (im_baum(root, p))
                    lauf = l->second;
                else
                    p = Node();
            }
            if (!p) p = absatz_fuer(c.paragraph_index);
            if (!p) continue;
            if (!lauf) {
                if (c.kind == "ins")
                    lauf = lauf_suchen(p, {"ins"}, erstes({&c.kern_neu, &c.new_text}), marken);
                else if (c.kind == "del")
                    lauf = lauf_suchen(p, {"del"}, erstes({&c.kern_alt, &c.old_text}), marken);
                else if (c.kind == "repl") {
                    // A replacement is anchored at its deleted wording first, and at the inserted
                    // wording only when no deleted block is free.
                    lauf = lauf_suchen(p, {"del"}, erstes({&c.kern_alt, &c.old_text}), marken);
                    if (!lauf) lauf = lauf_suchen(p, {"ins"}, erstes({&c.kern_neu, &c.new_text}), marken);
                } else if (c.kind == "move")
                    lauf = lauf_suchen(p, {"mov"}, erstes({&c.kern_neu, &c.new_text}), marken);
                else if (c.kind == "format")
                    lauf = lauf_suchen(p, {"fmt"}, erstes({&c.old_text, &c.context}), marken);
                else
                    lauf = lauf_suchen(p, {"ins", "del", "mov", "movq", "fmt"},
                                       erstes({&c.kern_neu, &c.kern_alt, &c.new_text, &c.old_text}), marken);
                if (!lauf) lauf = erster_lauf(p);
            }
            if (marken.setzen(reports::anker_name(c.number), lauf, p)) ++gesetzt;
        } catch (const std::exception&) {
            // A failure costs only this change its bookmarks, the move source included; the loop
            // goes on.
            stille_ausnahme("native_docx._verzeichnis_lesezeichen_setzen:ziel");
            continue;
        }
        // A move within one paragraph gets only the target bookmark.
        if (c.kind != "move" || c.move_from_par <= 0 || c.move_from_par == c.paragraph_index) continue;
        try {
            const Node q = absatz_fuer(c.move_from_par);
            if (!q) continue;
            Node lauf = lauf_suchen(q, {"movq"}, erstes({&c.kern_alt, &c.old_text}), marken);
            if (!lauf) lauf = erster_lauf(q);
            if (marken.setzen(reports::anker_name(c.number, true), lauf, q)) ++gesetzt;
        } catch (const std::exception&) {
            stille_ausnahme("native_docx._verzeichnis_lesezeichen_setzen:quelle");
        }
    }
    return gesetzt;
}

}  // namespace quarvel::native
