/*
 * Counts the words that a document tree shows as inserted, deleted and moved. For each paragraph
 * the code gathers the runs belonging to it, asks lauf_kennzeichnung for the kind of each, joins
 * neighbours of one kind into a stretch and adds the words of the marked stretches to a Sichtbar.
 * The package count starts from the body tree and adds the side parts read from the work folder.
 * Nothing is shared between calls.
 */
#include "quarvel/native/zaehlung.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/native/aufnahme.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::native {

namespace fs = std::filesystem;
using xml::Node;

namespace {

// Turns tabs and breaks into a space, so that the words on either side of them stay two words when
// the text is split.
std::u32string lauftext(const Node& run) {
    std::u32string out;
    for (const Node& c : run.children()) {
        if (wml::ist(c, "t") || wml::ist(c, "delText"))
            out += text::from_utf8(c.text());
        else if (wml::ist(c, "tab") || wml::ist(c, "br") || wml::ist(c, "cr"))
            out += U' ';
    }
    return out;
}

// The runs whose nearest enclosing paragraph is p, in document order.
void laeufe(const Node& n, std::vector<Node>& out) {
    for (Node c = n.first_child(); c; c = c.next()) {
        // Stopping at a nested paragraph keeps its runs out of this one; they would be counted
        // twice otherwise.
        if (!c.is_element() || wml::ist(c, "p")) continue;
        if (wml::ist(c, "r")) out.push_back(c);
        laeufe(c, out);
    }
}

long woerter(const std::u32string& s) { return static_cast<long>(text::split(s).size()); }

}  // namespace

std::string lauf_kennzeichnung(const xml::Node& run, bool flat) {
    if (!flat) {
        // The climb ends at the first revision element found, so a deletion nested inside an
        // insertion counts as "del".
        for (Node a = run.parent(); a && a.is_element() && !wml::ist(a, "p"); a = a.parent()) {
            if (wml::ist(a, "del")) return "del";
            if (wml::ist(a, "ins")) return "ins";
            if (wml::ist(a, "moveTo")) return "mov";
            if (wml::ist(a, "moveFrom")) return "";
        }
        return "";
    }
    const Node rpr = wml::kind(run, "rPr");
    if (!rpr) return "";
    std::string farbe = wml::kindwert(rpr, "color").value_or("");
    // Upper case lets "c00000" match as well as "C00000".
    for (char& c : farbe) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool gestrichen = wml::kind(rpr, "strike") || wml::kind(rpr, "dstrike");
    const bool unterstrichen = static_cast<bool>(wml::kind(rpr, "u"));
    if (farbe == "C00000" && gestrichen) return "del";
    if (farbe == "0050B3" && unterstrichen) return "ins";
    // The move colour with a strike is no "mov"; it falls through to the empty kind.
    if (farbe == "1E7A3C" && unterstrichen && !gestrichen) return "mov";
    return "";
}

Sichtbar sichtbare_zaehlung(const xml::Node& root, bool flat, const Baukontext* ctx) {
    Sichtbar z;
    for (const Node& p : wml::alle(root, "p")) {
        std::vector<Node> runs;
        laeufe(p, runs);
        std::vector<std::pair<std::string, std::u32string>> strecken;
        for (const Node& r : runs) {
            const std::u32string t = lauftext(r);
            if (t.empty()) continue;
            const std::string art = lauf_kennzeichnung(r, flat);
            // Joining comes before counting because a word can be split over runs: "Ver" and
            // "trag", both inserted, are one word. An unchanged run forms a stretch too, so it
            // keeps the changes around it apart.
            if (!strecken.empty() && strecken.back().first == art)
                strecken.back().second += t;
            else
                strecken.emplace_back(art, t);
        }
        std::vector<std::u32string> marken;
        if (ctx)
            for (const auto& [el, t] : ctx->nummernmarken)
                if (el == p) marken.push_back(t);
        for (auto& strecke : strecken) {
            const std::string& art = strecke.first;
            std::u32string& t = strecke.second;
            if (art.empty()) continue;
            if (art == "del" && !marken.empty()) {
                const auto it = std::find_if(marken.begin(), marken.end(), [&](const std::u32string& m) {
                    return t.rfind(m, 0) == 0 || text::strip(t) == text::strip(m);
                });
                if (it != marken.end()) {
                    // Only the mark goes: "3.1 Lieferung" with the mark "3.1 " leaves one deleted
                    // word. The match on stripped text may find a stretch shorter than its mark.
                    t.erase(0, std::min(it->size(), t.size()));
                    // Each mark is used once, so a second deletion with the same beginning is
                    // counted in full.
                    marken.erase(it);
                }
            }
            const long n = woerter(t);
            (art == "ins" ? z.eingefuegt : art == "del" ? z.geloescht : z.verschoben) += n;
        }
    }
    return z;
}

Sichtbar sichtbare_zaehlung_paket(const xml::Node& root, const fs::path& workdir, bool flat, const Baukontext* ctx) {
    Sichtbar summe = sichtbare_zaehlung(root, flat, ctx);
    for (const fs::path& teil : nebenteile(workdir)) {
        try {
            const xml::Document d = reading::xml_lesen(teil);
            // The sums change only after the whole part is counted, so a part that throws adds
            // nothing. Side parts get no context, hence no list number is taken off their
            // deletions.
            const Sichtbar z = sichtbare_zaehlung(d.root(), flat);
            summe.eingefuegt += z.eingefuegt;
            summe.geloescht += z.geloescht;
            summe.verschoben += z.verschoben;
        } catch (const std::exception&) {
            continue;
        }
    }
    return summe;
}

}  // namespace quarvel::native
