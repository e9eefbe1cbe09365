// A synthetic contract set as a PDF for the benchmarks of the PDF roads: the clauses on A4 in
// Liberation Serif at 11 points, "§" lines centred and bold, the others justified, with a
// running head and the page number.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "bench/synthetische_vertraege.hpp"
#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/text.hpp"

namespace semvora::bench {

inline void vertrag_setzen(const Absaetze& absaetze, const std::filesystem::path& ziel, const std::string& kopf) {
    namespace layout = quarvel::layout;
    namespace text = quarvel::text;
    layout::Absatzstil klausel;
    klausel.familie = "Liberation Serif";
    klausel.groesse = 11;
    klausel.zeilenabstand = 13.5;
    klausel.ausrichtung = layout::Ausrichtung::block;
    klausel.abstand_nach = 6;
    layout::Absatzstil abschnitt = klausel;
    abschnitt.fett = true;
    abschnitt.ausrichtung = layout::Ausrichtung::mitte;
    abschnitt.abstand_vor = 8;
    layout::Story story;
    for (const auto& a : absaetze) {
        const bool titel = text::starts_with(a, U"§");
        story.push_back(std::make_shared<layout::Absatz>(layout::Text{{text::to_utf8(a), {}, ""}}, titel ? abschnitt : klausel));
    }
    layout::Seitenvorlage v = layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 72, 72, 72, 72);
    v.bei_seite = [kopf](layout::Leinwand& l) {
        l.text(72, 40, kopf, "Liberation Serif", 9, {});
        l.text(290, l.seitenhoehe() - 30, std::to_string(l.seite()), "Liberation Serif", 9, {});
    };
    const layout::Satzergebnis satz = layout::setzen(story, v);
    quarvel::pdf_write::fertigstellen(satz.pdf, {}, ziel);
}

}  // namespace semvora::bench
