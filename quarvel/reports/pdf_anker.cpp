/*
 * Turns change records into named destinations, outline titles and mark-up on stretches of inline
 * text, without keeping any state between calls. anker_je_absatz files the anchors by paragraph,
 * and punkt_absatz sets one such list before a paragraph's text. The links between the two ends of
 * a move come second: verschiebungs_verweise needs the set of anchor names the output places, and
 * paarverweis_markup turns its answer into arrows for one paragraph.
 */
#include "quarvel/reports/pdf_anker.hpp"

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::reports {

namespace {

using layout::Linie;
using layout::Text;

// The core text of a change: the first non-empty of its cores, wordings and context, with every
// run of whitespace made one blank.
std::u32string kerntext(const engine::ChangeRecord& c) {
    // Emptiness is tested after the blanks are collapsed, so a core of nothing but spaces falls
    // through to the next candidate.
    for (const std::u32string* t : {&c.kern_neu, &c.kern_alt, &c.new_text, &c.old_text, &c.context}) {
        std::u32string k = text::join(text::split(*t), U" ");
        if (!k.empty()) return k;
    }
    return {};
}

Text einfaerben(Text text, const layout::Farbe& f) {
    for (auto& s : text) s.zeichen.farbe = f;
    return text;
}

}  // namespace

Text anker_markup(const Ankerliste& anker) {
    Text t;
    // The stretch has no text and carries only the destination name; the title is left to
    // punkt_absatz.
    for (const auto& [name, titel] : anker) t.push_back({"", {}, name});
    return t;
}

std::string gliederungstitel(const engine::ChangeRecord& c, std::string_view lang) {
    std::string titel = std::to_string(c.number) + ". " + kind_text(c, lang);
    std::u32string kern = kerntext(c);
    if (!kern.empty()) {
        // The length counts code points, as the text is still UTF-32, so the cut cannot split a
        // UTF-8 sequence. 70 characters stay whole; 71 become 70 and the ellipsis.
        if (kern.size() > 70) kern = kern.substr(0, 70) + U"\u2026";
        titel += ": " + text::to_utf8(kern);
    }
    return titel;
}

std::map<int, Ankerliste> anker_je_absatz(const engine::CompareResult& result, std::string_view lang,
                                          const std::optional<std::set<int>>& vorhanden) {
    std::map<int, Ankerliste> aus;
    auto gesetzt = [&](int p) { return p > 0 && (!vorhanden || vorhanden->count(p)); };
    for (const auto& c : result.changes) {
        // A change in a header, footer or note is not in the body whose paragraphs are counted.
        if (!c.teil.empty()) continue;
        if (gesetzt(c.paragraph_index)) aus[c.paragraph_index].emplace_back(anker_name(c.number), gliederungstitel(c, lang));
        // Move 4 from paragraph 9 to 3 puts svaend_4 at 3 and svaend_4q at 9. The empty title
        // keeps the source out of the outline, so the move is listed there once.
        if (c.kind == "move" && c.move_from_par > 0 && c.move_from_par != c.paragraph_index && gesetzt(c.move_from_par))
            aus[c.move_from_par].emplace_back(anker_name(c.number, true), "");
    }
    return aus;
}

Text markup_format(Text text) {
    for (auto& s : text) {
        // An underline or text colour the stretch had before is replaced; a strike-through stays.
        s.zeichen.farbe = VIOLET;
        s.zeichen.unterstrich = Linie::gepunktet;
        s.zeichen.linienfarbe = VIOLET;
    }
    return text;
}

Text markup_move_from(Text text) {
    text = einfaerben(std::move(text), GREEN);
    for (auto& s : text) s.zeichen.durchstrich = Linie::doppelt;
    return text;
}

Text markup_move_to(Text text) {
    text = einfaerben(std::move(text), GREEN);
    for (auto& s : text) s.zeichen.unterstrich = Linie::doppelt;
    return text;
}

std::shared_ptr<layout::Absatz> punkt_absatz(Text text, layout::Absatzstil stil, const Ankerliste& anker) {
    Text alles = anker_markup(anker);
    alles.insert(alles.end(), std::make_move_iterator(text.begin()), std::make_move_iterator(text.end()));
    auto a = std::make_shared<layout::Absatz>(std::move(alles), std::move(stil));
    // The outline entry aims at the name placed by the empty stretch above, so both must come from
    // the same list.
    for (const auto& [name, titel] : anker)
        if (!titel.empty()) a->gliederung.push_back({.titel = titel, .ziel = name, .ebene = 0, .offen = false});
    return a;
}

Verschiebungsverweise verschiebungs_verweise(const engine::CompareResult& result, const std::set<std::string>& anker_namen) {
    Verschiebungsverweise v;
    for (const auto& c : result.changes) {
        if (c.kind != "move") continue;
        // The checks cross over: a link at the source needs the target's anchor, and the reverse.
        // For move 4 from 9 to 3, quelle[9] needs svaend_4 and ziel[3] needs svaend_4q.
        if (c.move_from_par > 0 && anker_namen.count(anker_name(c.number))) v.quelle[c.move_from_par].push_back(c.number);
        if (c.paragraph_index > 0 && anker_namen.count(anker_name(c.number, true)))
            v.ziel[c.paragraph_index].push_back(c.number);
    }
    return v;
}

Text paarverweis_markup(const Verschiebungsverweise& verweise, int p_index, std::string_view lang) {
    Text t;
    const std::string nr = tr("col_nr", lang);
    auto verweis = [&](const char* pfeil, int n, bool zur_quelle) {
        layout::Zeichen z;
        z.groesse = 6.5;
        z.farbe = GREEN;
        z.verweis = anker_name(n, zur_quelle);
        // The blank is a stretch of its own without a link, so the clickable part starts at the
        // arrow.
        t.push_back({" ", {}, ""});
        t.push_back({std::string(pfeil) + " " + nr + " " + std::to_string(n), z, ""});
    };
    if (const auto q = verweise.quelle.find(p_index); q != verweise.quelle.end())
        for (int n : q->second) verweis("\u2192", n, false);
    if (const auto z = verweise.ziel.find(p_index); z != verweise.ziel.end())
        for (int n : z->second) verweis("\u2190", n, true);
    return t;
}

}  // namespace quarvel::reports
