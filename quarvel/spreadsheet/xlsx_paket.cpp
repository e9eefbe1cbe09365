/*
 * Collects what a workbook package says about a sheet outside its cells by following
 * relationships: beziehungen turns the .rels file of a part into resolved targets, teil_xml loads
 * and parses them, and the element helpers search the result under both namespaces of a
 * vocabulary. The readers for comments, objects, charts and pivot tables take the relationship
 * list of one sheet and pick entries by typ; charts and pivot caches need a second level of
 * relationships, which their readers fetch themselves. The helpers let exceptions pass, while
 * these readers and the macro checksum turn a std::exception into an empty result. Nothing is kept
 * between calls.
 */
#include "quarvel/spreadsheet/xlsx_paket.hpp"

#include <array>
#include <set>

#include <openssl/evp.h>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/leser.hpp"

namespace quarvel::spreadsheet::xlsx {

namespace {

// Both views point at string literals, so a Namensraum can be copied and returned without anyone
// owning the text.
struct Namensraum {
    std::string_view uebergang;
    std::string_view strikt;
};

Namensraum namensraum(Vokabular v) {
    switch (v) {
        case Vokabular::Tabelle:
            return {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                    "http://purl.oclc.org/ooxml/spreadsheetml/main"};
        case Vokabular::Beziehung:
            return {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                    "http://purl.oclc.org/ooxml/officeDocument/relationships"};
        case Vokabular::Diagramm:
            return {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"};
        case Vokabular::Zeichnung:
            return {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"};
        case Vokabular::Tabellenzeichnung:
            return {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
                    "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"};
        case Vokabular::Paketbeziehung:
            // Both members are equal here; nachfahren tests for that so as not to list the same
            // elements twice.
            return {"http://schemas.openxmlformats.org/package/2006/relationships",
                    "http://schemas.openxmlformats.org/package/2006/relationships"};
    }
    // Only a value outside the enumerators gets here. The switch has no default, so a compiler can
    // warn when a new enumerator lacks its case.
    return {};
}

// Joins without a separator, because formatted runs may split a word: "Ver" and "kauf" must give
// "Verkauf".
std::u32string gesammelt(const std::vector<xml::Node>& knoten) {
    std::u32string text;
    for (const xml::Node& n : knoten) text += text::from_utf8(n.text());
    return text;
}

// Stripping comes after collapsing, so that a blank left over at either edge goes as well.
std::u32string zusammengefasst(std::u32string_view t) { return text::strip(leerraum_zusammenfassen(t)); }

// The part a relationship names, or nothing when it is external or absent from the package.
std::optional<xml::Document> ziel_xml(const zip::Archive& paket, const Beziehung& b) {
    if (b.extern_) return std::nullopt;
    return teil_xml(paket, b.ziel);
}

}  // namespace

bool im(std::string_view ns, Vokabular v) {
    const Namensraum n = namensraum(v);
    return ns == n.uebergang || ns == n.strikt;
}

// The node itself is tested first, so an empty node gives false before its name or namespace is
// asked for.
bool ist(const xml::Node& node, Vokabular v, std::string_view local) {
    return node && node.is_element() && node.name() == local && im(node.ns(), v);
}

// Looks at direct children only and takes the first match; without one the result is an empty
// node, which ist in turn answers with false.
xml::Node kind(const xml::Node& node, Vokabular v, std::string_view local) {
    for (const xml::Node& k : node.children())
        if (ist(k, v, local)) return k;
    return {};
}

std::vector<xml::Node> kinder(const xml::Node& node, Vokabular v, std::string_view local) {
    std::vector<xml::Node> liste;
    for (const xml::Node& k : node.children())
        if (ist(k, v, local)) liste.push_back(k);
    return liste;
}

// The hits are grouped by namespace, transitional ones before strict ones, so in a document that
// mixes both the list does not follow document order, and front() prefers a transitional element.
std::vector<xml::Node> nachfahren(const xml::Node& node, Vokabular v, std::string_view local) {
    const Namensraum n = namensraum(v);
    std::vector<xml::Node> liste = node.descendants(n.uebergang, local);
    if (n.strikt != n.uebergang) {
        std::vector<xml::Node> strikt = node.descendants(n.strikt, local);
        liste.insert(liste.end(), strikt.begin(), strikt.end());
    }
    return liste;
}

std::optional<std::string> r_attr(const xml::Node& node, std::string_view local) {
    const Namensraum n = namensraum(Vokabular::Beziehung);
    // The transitional attribute wins when a node carries both.
    if (auto wert = node.attr(local, n.uebergang)) return wert;
    return node.attr(local, n.strikt);
}

// Works on text alone and does not ask whether the part exists. From "xl/worksheets/sheet1.xml"
// the target "../comments1.xml" first becomes "xl/worksheets/../comments1.xml" and then
// "xl/comments1.xml".
std::string aufloesen(std::string_view teil, std::string_view ziel) {
    std::string voll;
    if (!ziel.empty() && ziel.front() == '/') {
        voll = std::string(ziel.substr(1));
    } else {
        // The folder keeps its trailing slash, so the target can be appended directly; a part at
        // the package root has no folder and the target stands alone.
        const std::size_t schnitt = teil.rfind('/');
        voll = (schnitt == std::string_view::npos ? std::string() : std::string(teil.substr(0, schnitt + 1))) +
               std::string(ziel);
    }
    std::vector<std::string> teile;
    std::size_t anfang = 0;
    // With <= a path that is empty or ends in "/" gives one last empty piece, which is skipped
    // below; after the final piece anfang is size + 1 and the loop ends.
    while (anfang <= voll.size()) {
        std::size_t ende = voll.find('/', anfang);
        if (ende == std::string::npos) ende = voll.size();
        const std::string stueck = voll.substr(anfang, ende - anfang);
        if (stueck == "..") {
            // A ".." at the root is dropped, so the result never climbs out of the package:
            // "../../../x" seen from "xl/a.xml" gives "x".
            if (!teile.empty()) teile.pop_back();
        } else if (!stueck.empty() && stueck != ".") {
            teile.push_back(stueck);
        }
        anfang = ende + 1;
    }
    std::string pfad;
    for (const std::string& t : teile) pfad += (pfad.empty() ? "" : "/") + t;
    return pfad;
}

// Absence and damage stay apart: a missing part gives nothing, while an exception from reading or
// parsing goes on to the caller.
std::optional<xml::Document> teil_xml(const zip::Archive& paket, std::string_view teil) {
    const std::optional<std::string> bytes = reading::teil_lesen(paket, teil);
    if (!bytes) return std::nullopt;
    return reading::xml_aus_text(*bytes);
}

// For "xl/worksheets/sheet1.xml" the part read is "xl/worksheets/_rels/sheet1.xml.rels". Entries
// keep their order in that file, and one that lacks an attribute is still listed, with an empty
// string in its place.
std::vector<Beziehung> beziehungen(const zip::Archive& paket, std::string_view teil) {
    const std::size_t schnitt = teil.rfind('/');
    const std::string ordner = schnitt == std::string_view::npos ? std::string() : std::string(teil.substr(0, schnitt + 1));
    const std::string datei(schnitt == std::string_view::npos ? teil : teil.substr(schnitt + 1));
    const std::optional<xml::Document> doc = teil_xml(paket, ordner + "_rels/" + datei + ".rels");
    std::vector<Beziehung> liste;
    if (!doc) return liste;
    for (const xml::Node& r : kinder(doc->root(), Vokabular::Paketbeziehung, "Relationship")) {
        Beziehung b;
        b.id = r.attr("Id").value_or("");
        const std::string typ = r.attr("Type").value_or("");
        // Keeping only the last segment makes the transitional and the strict type URI compare
        // equal, so callers test for plain words such as "comments". A type without a slash is
        // kept whole.
        b.typ = typ.substr(typ.rfind('/') == std::string::npos ? 0 : typ.rfind('/') + 1);
        const std::string ziel = r.attr("Target").value_or("");
        b.extern_ = r.attr("TargetMode").value_or("") == "External";
        // An external target has to stay as written: aufloesen would put the folder in front of a
        // URL and swallow the empty segment of its double slash.
        b.ziel = b.extern_ ? ziel : aufloesen(teil, ziel);
        liste.push_back(std::move(b));
    }
    return liste;
}

// The letters are read as a number in base 26 with digits 1 to 26: "$AB$12" gives column 1 * 26 +
// 2 = 28 and so the pair (12, 28). The row comes first in the result, although the text names the
// column first.
std::optional<std::pair<int, int>> zellbezug(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') ++i;
    const std::size_t buchstaben_ab = i;
    long spalte = 0;
    while (i < text.size() && text[i] >= 'A' && text[i] <= 'Z') spalte = spalte * 26 + (text[i++] - 'A' + 1);
    // At least one and at most three letters, so an accepted column lies between 1 for "A" and
    // 18278 for "ZZZ".
    if (i == buchstaben_ab || i - buchstaben_ab > 3) return std::nullopt;
    if (i < text.size() && text[i] == '$') ++i;
    const std::size_t ziffern_ab = i;
    long zeile = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') zeile = zeile * 10 + (text[i++] - '0');
    // Up to seven digits fit an int. The last test refuses anything after the digits, which
    // bereichsbezug relies on to reject a second colon.
    if (i == ziffern_ab || i - ziffern_ab > 7 || i != text.size()) return std::nullopt;
    return std::pair{static_cast<int>(zeile), static_cast<int>(spalte)};
}

std::optional<Bereich> bereichsbezug(std::string_view text) {
    const std::size_t doppelpunkt = text.find(':');
    if (doppelpunkt == std::string_view::npos) return std::nullopt;
    const auto a = zellbezug(text.substr(0, doppelpunkt));
    const auto b = zellbezug(text.substr(doppelpunkt + 1));
    if (!a || !b) return std::nullopt;
    // The corners stay in the order written and are not sorted: "B2:D10" gives rows 2 and 10 with
    // columns 2 and 4, passed as 2, 2, 10, 4.
    return Bereich{a->first, a->second, b->first, b->second};
}

Zellkarte kommentare(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept {
    Zellkarte karte;
    try {
        for (const Beziehung& b : rels) {
            if (b.typ != "comments") continue;
            const std::optional<xml::Document> doc = ziel_xml(paket, b);
            if (!doc) continue;
            for (const xml::Node& c : nachfahren(doc->root(), Vokabular::Tabelle, "comment")) {
                const auto wo = zellbezug(c.attr("ref").value_or(""));
                if (!wo) continue;
                // The search goes below the comment at any depth, so text inside formatted runs is
                // found as well as a bare text element.
                std::u32string text = zusammengefasst(gesammelt(nachfahren(c, Vokabular::Tabelle, "t")));
                // A later comment on the same cell replaces the earlier one, but a blank one does
                // not erase it.
                if (!text.empty()) karte[*wo] = std::move(text);
            }
        }
    } catch (const std::exception&) {
        // Comments already gathered are given up too, so the caller never receives a part of them
        // as if it were all.
        return {};
    }
    return karte;
}

// Pivot tables and directly related images are counted from the relationships alone, without
// opening their parts; charts and pictures inside a drawing are counted by their elements there.
// The number of charts can therefore exceed the length of the list from diagramme, which needs
// each chart part to be present.
std::map<std::string, int> objekte(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept {
    std::map<std::string, int> zahl;
    try {
        for (const Beziehung& b : rels) {
            if (b.typ == "pivotTable") ++zahl["pivot"];
            if (b.typ == "image") ++zahl["bilder"];
            if (b.typ != "drawing") continue;
            const std::optional<xml::Document> doc = ziel_xml(paket, b);
            if (!doc) continue;
            zahl["diagramme"] += static_cast<int>(nachfahren(doc->root(), Vokabular::Diagramm, "chart").size());
            zahl["bilder"] += static_cast<int>(nachfahren(doc->root(), Vokabular::Tabellenzeichnung, "pic").size());
        }
    } catch (const std::exception&) {
        return {};
    }
    // The += above creates its key even when it adds 0, so a drawing without charts would
    // otherwise leave a "diagramme" entry of 0.
    std::erase_if(zahl, [](const auto& eintrag) { return eintrag.second <= 0; });
    return zahl;
}

// Goes from the sheet to its drawings and from each drawing, through that drawing's own
// relationships, to the chart parts.
std::vector<Diagramm> diagramme(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept {
    std::vector<Diagramm> liste;
    try {
        for (const Beziehung& zeichnung : rels) {
            // The drawing must exist in the package before its relationships are read; a .rels
            // file left without its drawing is not followed.
            if (zeichnung.typ != "drawing" || zeichnung.extern_ || !paket.find(zeichnung.ziel)) continue;
            for (const Beziehung& b : beziehungen(paket, zeichnung.ziel)) {
                if (b.typ != "chart") continue;
                const std::optional<xml::Document> doc = ziel_xml(paket, b);
                if (!doc) continue;
                Diagramm d;
                // The chart type is the first child of the plot area whose name ends in "Chart",
                // such as "barChart"; other children like "layout" are passed over. A combined
                // chart reports only its first type.
                const std::vector<xml::Node> flaechen = nachfahren(doc->root(), Vokabular::Diagramm, "plotArea");
                if (!flaechen.empty())
                    for (const xml::Node& k : flaechen.front().children())
                        if (im(k.ns(), Vokabular::Diagramm) && k.name().ends_with("Chart")) {
                            d.typ = text::from_utf8(k.name());
                            break;
                        }
                const std::vector<xml::Node> titel = nachfahren(doc->root(), Vokabular::Diagramm, "title");
                // The text runs of a title belong to the drawing vocabulary and not to the chart
                // vocabulary, hence the change of namespace for "t".
                if (!titel.empty()) d.titel = zusammengefasst(gesammelt(nachfahren(titel.front(), Vokabular::Zeichnung, "t")));
                // Several series often share one category range. The set filters repeats while
                // d.bereiche keeps the order of first appearance; insert copies the string, so
                // moving it afterwards is allowed.
                std::set<std::u32string> gesehen;
                for (const xml::Node& f : nachfahren(doc->root(), Vokabular::Diagramm, "f")) {
                    std::u32string bezug = zusammengefasst(text::from_utf8(f.text()));
                    if (!bezug.empty() && gesehen.insert(bezug).second) d.bereiche.push_back(std::move(bezug));
                }
                liste.push_back(std::move(d));
            }
        }
    } catch (const std::exception&) {
        return {};
    }
    return liste;
}

// The pivot part gives the layout as field positions; the names and the data source mostly come
// from the cache definition, reached through the relationships of the pivot part.
std::vector<Pivot> pivots(const zip::Archive& paket, const std::vector<Beziehung>& rels) noexcept {
    std::vector<Pivot> liste;
    try {
        for (const Beziehung& b : rels) {
            if (b.typ != "pivotTable") continue;
            const std::optional<xml::Document> doc = ziel_xml(paket, b);
            if (!doc) continue;
            const xml::Node wurzel = doc->root();
            Pivot p;
            p.name = text::from_utf8(wurzel.attr("name").value_or(""));
            // A field without a name keeps an empty place, because the layout refers to fields by
            // position and a gap would shift every later one.
            std::vector<std::u32string> felder;
            for (const xml::Node& f : nachfahren(wurzel, Vokabular::Tabelle, "pivotField"))
                felder.push_back(text::from_utf8(f.attr("name").value_or("")));
            std::vector<std::u32string> cache_felder;
            for (const Beziehung& c : beziehungen(paket, b.ziel)) {
                if (c.typ != "pivotCacheDefinition") continue;
                const std::optional<xml::Document> cache = ziel_xml(paket, c);
                if (!cache) continue;
                const std::vector<xml::Node> quellen = nachfahren(cache->root(), Vokabular::Tabelle, "worksheetSource");
                if (!quellen.empty()) {
                    const std::string blatt = quellen.front().attr("sheet").value_or("");
                    std::string bezug = quellen.front().attr("ref").value_or("");
                    // A source given by a table or a defined name has no ref, so its name stands
                    // in.
                    if (bezug.empty()) bezug = quellen.front().attr("name").value_or("");
                    // Sheet "Daten" with "A1:D20" gives "'Daten'!A1:D20"; when only one of the two
                    // is known, it stands alone.
                    p.quelle = text::from_utf8(!blatt.empty() && !bezug.empty() ? "'" + blatt + "'!" + bezug
                                                                                : (blatt.empty() ? bezug : blatt));
                }
                for (const xml::Node& f : nachfahren(cache->root(), Vokabular::Tabelle, "cacheField"))
                    cache_felder.push_back(text::from_utf8(f.attr("name").value_or("")));
                // The first cache definition that can be read settles the source and the names;
                // later ones are ignored.
                break;
            }
            // Names are matched by position, so a cache list shorter than the pivot's own is not
            // used, as cache_felder[i] would run past its end. Names the pivot part gives itself
            // take precedence.
            if (!cache_felder.empty() && cache_felder.size() >= felder.size()) {
                if (felder.empty())
                    felder = cache_felder;
                else
                    for (std::size_t i = 0; i < felder.size(); ++i)
                        if (felder[i].empty()) felder[i] = cache_felder[i];
            }
            // Turns the positions in one layout list into names. It reads felder by reference and
            // so must be called after the names from the cache are merged in.
            const auto namen = [&](std::string_view liste_name, std::string_view eintrag, const char* index_attr) {
                std::vector<std::u32string> aus;
                const std::vector<xml::Node> gruppen = nachfahren(wurzel, Vokabular::Tabelle, liste_name);
                if (gruppen.empty()) return aus;
                for (const xml::Node& k : kinder(gruppen.front(), Vokabular::Tabelle, eintrag)) {
                    const std::optional<long> index = ganzzahl_aus(k.attr(index_attr).value_or(""));
                    if (!index) continue;
                    // With the fields Region, Jahr and Umsatz, index 1 gives "Jahr", while 7 is
                    // dropped. The value -2 is no field but the place where the data fields
                    // themselves are laid out, shown as "Werte".
                    if (*index >= 0 && static_cast<std::size_t>(*index) < felder.size())
                        aus.push_back(felder[static_cast<std::size_t>(*index)]);
                    else if (*index == -2)
                        aus.push_back(U"Werte");
                }
                return aus;
            };
            p.zeilen = namen("rowFields", "field", "x");
            p.spalten = namen("colFields", "field", "x");
            // Data fields carry their position in "fld" instead of "x". The name reported is that
            // of the source field, not the caption the pivot table shows for it.
            p.werte = namen("dataFields", "dataField", "fld");
            liste.push_back(std::move(p));
        }
    } catch (const std::exception&) {
        return {};
    }
    return liste;
}

std::string makro_pruefsumme(const zip::Archive& paket) noexcept {
    try {
        const std::optional<std::string> bytes = reading::teil_lesen(paket, "xl/vbaProject.bin");
        if (!bytes) return {};
        std::array<unsigned char, EVP_MAX_MD_SIZE> wert{};
        unsigned int laenge = 0;
        // EVP_Digest returns 1 on success. A failed digest gives the same empty string as a
        // workbook without macros.
        if (EVP_Digest(bytes->data(), bytes->size(), wert.data(), &laenge, EVP_sha256(), nullptr) != 1) return {};
        static constexpr char HEX[] = "0123456789abcdef";
        std::string hex;
        // Eight bytes make the sixteen digits, high half first: 0xAF gives 10 and 15, hence "af".
        for (unsigned int i = 0; i < 8 && i < laenge; ++i) {
            hex.push_back(HEX[wert[i] >> 4]);
            hex.push_back(HEX[wert[i] & 15]);
        }
        return hex;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quarvel::spreadsheet::xlsx
