/*
 * Writes a workbook that has already been read as JSON, from the outside in: mappe_json writes the
 * workbook fields and calls blatt_json for each sheet, which calls zelle_json for each cell. The
 * ordered JSON type keeps keys in the order they are assigned, so the order of the statements is
 * the order of the output. Fields are mostly written only when they differ from their default,
 * while the sheet list, each sheet's name and its rows are always present.
 */
#include "tools/mappe_dump/mappe_dump.hpp"

#include "quarvel/base/text.hpp"

namespace semvora::tools {

namespace text = quarvel::text;
using namespace quarvel::spreadsheet;
using Json = nlohmann::ordered_json;

namespace {

std::string u8(const std::u32string& s) { return text::to_utf8(s); }

// An entirely empty cell becomes null instead of being skipped, so the cells after it keep their
// column position in the row array. A cell that has only a comment is still an object, with an
// empty "v" beside its "k". When value and display text are both "12", only "v" is written.
Json zelle_json(const Cell& c) {
    if (c.value().empty() && c.disp().empty() && c.formula().empty() && c.fmt().empty() && c.kommentar().empty() &&
        c.hyperlink().empty())
        return nullptr;
    Json z;
    z["v"] = u8(c.value());
    if (c.disp() != c.value()) z["d"] = u8(c.disp());
    if (!c.formula().empty()) z["f"] = u8(c.formula());
    if (!c.fmt().empty()) z["fmt"] = u8(c.fmt());
    if (!c.kommentar().empty()) z["k"] = u8(c.kommentar());
    if (!c.hyperlink().empty()) z["h"] = u8(c.hyperlink());
    return z;
}

// Each rule becomes a two-element array of range and rule text, in list order. Since these are not
// object keys, several rules for the same range all survive.
Json regeln(const std::vector<Regel>& liste) {
    Json a = Json::array();
    for (const auto& [bereich, regel] : liste) a.push_back(Json::array({u8(bereich), u8(regel)}));
    return a;
}

Json texte(const std::vector<std::u32string>& liste) {
    Json a = Json::array();
    for (const auto& t : liste) a.push_back(u8(t));
    return a;
}

Json blatt_json(const Sheet& s) {
    Json b;
    b["name"] = u8(s.name);
    if (s.truncated) b["truncated"] = true;
    // A count that is not complete is reported even when both numbers are 0, because the zeros
    // alone would read as no overhang. Of the rows in danach only their number is written.
    if (s.ueberhang.zeilen > 0 || s.ueberhang.spalten > 0 || !s.ueberhang.vollstaendig)
        b["ueberhang"] = {{"zeilen", s.ueberhang.zeilen},
                          {"spalten", s.ueberhang.spalten},
                          {"zeilen_danach", s.ueberhang.danach.size()},
                          {"vollstaendig", s.ueberhang.vollstaendig}};
    if (s.schutz) b["schutz"] = true;
    if (s.versteckt) b["versteckt"] = true;
    if (!s.merges.empty()) {
        Json m = Json::array();
        for (const Bereich& r : s.merges)
            m.push_back(Json::array({r.erste_zeile, r.erste_spalte, r.letzte_zeile, r.letzte_spalte}));
        b["merges"] = m;
    }
    if (!s.zeilen_versteckt.empty()) b["zeilen_versteckt"] = s.zeilen_versteckt;
    if (!s.spalten_versteckt.empty()) b["spalten_versteckt"] = s.spalten_versteckt;
    if (!s.gueltigkeit.empty()) b["gueltigkeit"] = regeln(s.gueltigkeit);
    if (!s.bedingt.empty()) b["bedingt"] = regeln(s.bedingt);
    if (!s.objekte.empty()) b["objekte"] = s.objekte;
    // The map runs through its keys in numeric order and the ordered object keeps that order, so
    // "2" comes before "10" although the keys are written as strings. An empty map would give null
    // rather than an empty object, which is why the callers test for emptiness first.
    const auto masse = [](const std::map<int, double>& m) {
        Json o;
        for (const auto& [k, v] : m) o[std::to_string(k)] = v;
        return o;
    };
    if (!s.spaltenbreiten.empty()) b["spaltenbreiten"] = masse(s.spaltenbreiten);
    if (!s.zeilenhoehen.empty()) b["zeilenhoehen"] = masse(s.zeilenhoehen);
    if (s.breite_standard != 0.0) b["breite_standard"] = s.breite_standard;
    if (s.hoehe_standard != 0.0) b["hoehe_standard"] = s.hoehe_standard;
    if (!s.diagramme.empty()) {
        Json d = Json::array();
        for (const Diagramm& x : s.diagramme) d.push_back({{"typ", u8(x.typ)}, {"titel", u8(x.titel)}, {"bereiche", texte(x.bereiche)}});
        b["diagramme"] = d;
    }
    if (!s.pivots.empty()) {
        Json p = Json::array();
        for (const Pivot& x : s.pivots)
            p.push_back({{"name", u8(x.name)},
                         {"quelle", u8(x.quelle)},
                         {"zeilen", texte(x.zeilen)},
                         {"spalten", texte(x.spalten)},
                         {"werte", texte(x.werte)}});
        b["pivots"] = p;
    }
    // Rows are written even when the sheet has none, as an empty array, so a reader can rely on
    // the key. They come last, after the short sheet properties.
    Json zeilen = Json::array();
    for (const Zeile& z : s.rows) {
        Json zeile = Json::array();
        for (const Cell& c : z) zeile.push_back(zelle_json(c));
        zeilen.push_back(std::move(zeile));
    }
    b["rows"] = std::move(zeilen);
    return b;
}

}  // namespace

Json mappe_json(const Workbook& buch) {
    Json j;
    if (buch.csv) j["csv"] = true;
    if (buch.no_formulas) j["no_formulas"] = true;
    if (buch.uncached != 0) j["uncached"] = buch.uncached;
    if (!buch.makro_pruefsumme.empty()) j["makro_pruefsumme"] = buch.makro_pruefsumme;
    if (!buch.namen.empty()) {
        // The value starts as null and turns into an object with the first name. Assigning by key
        // means that an equal name later in the sequence would replace the earlier reference.
        Json n;
        for (const auto& [name, bezug] : buch.namen) n[u8(name)] = u8(bezug);
        j["namen"] = n;
    }
    Json blaetter = Json::array();
    for (const Sheet& s : buch.sheets) blaetter.push_back(blatt_json(s));
    j["sheets"] = std::move(blaetter);
    return j;
}

}  // namespace semvora::tools
