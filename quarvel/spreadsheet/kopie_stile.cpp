// The styles part of the annotated copy.
#include "quarvel/spreadsheet/kopie_stile.hpp"

#include <cstdio>

#include "quarvel/spreadsheet/kopie_paket.hpp"

namespace quarvel::spreadsheet::kopie {

namespace {

// The children of a styles part in the schema's order.
constexpr std::string_view STILFOLGE[] = {"numFmts", "fonts",  "fills",       "borders", "cellStyleXfs", "cellXfs",
                                          "cellStyles", "dxfs", "tableStyles", "colors",  "extLst"};

// Keeps the low 24 bits of farbe and puts an opaque alpha in front: 0x1F4E79 gives "FF1F4E79".
std::string argb(std::uint32_t farbe) {
    char puffer[16];
    std::snprintf(puffer, sizeof puffer, "FF%06X", static_cast<unsigned>(farbe & 0xFFFFFF));
    return puffer;
}

void entferne(xml::Node eltern, std::string_view name) {
    for (xml::Node k : eltern.children(NS_MAIN, name)) k.remove();
}

}  // namespace

// Each of the four lists must hold at least one entry, because eintrag falls back on the first
// entry for an index out of range and markiert copies what it gets from there. The document is
// held by reference and has to outlive this object.
Stile::Stile(xml::Document& doc) : doc_(doc) {
    if (!doc_.root().is(NS_MAIN, "styleSheet")) throw KopieFehler("Formatvorlagen in unbekannter Form");
    for (std::string_view n : {"fonts", "fills", "borders", "cellXfs"})
        if (!doc_.root().child(NS_MAIN, n) || doc_.root().child(NS_MAIN, n).children().empty())
            throw KopieFehler("Formatvorlagen ohne " + std::string(n));
}

// Returns the list, or creates it empty in front of the first child that ranks later in STILFOLGE;
// with no such child it stays last. The name must be one of STILFOLGE, since the search for its
// rank has no other end. For "numFmts" (rank 0) in a part that begins with fonts (rank 1), the new
// list goes before fonts.
xml::Node Stile::liste(std::string_view name) {
    xml::Node wurzel = doc_.root();
    if (xml::Node da = wurzel.child(NS_MAIN, name)) return da;
    std::size_t mein = 0;
    while (STILFOLGE[mein] != name) ++mein;
    xml::Node vor;
    for (xml::Node k : wurzel.children()) {
        std::size_t r = 0;
        while (r < std::size(STILFOLGE) && STILFOLGE[r] != k.name()) ++r;
        // A child whose name is not in STILFOLGE gets the rank past the last one, so a new list is
        // placed before it as well.
        if (r > mein) {
            vor = k;
            break;
        }
    }
    xml::Node neu = wurzel.append_element(NS_MAIN, name);
    if (vor) neu.move_before(vor);
    return neu;
}

// An index out of range yields the first entry, a list without entries an empty node.
xml::Node Stile::eintrag(std::string_view name, int index) {
    const auto kinder = liste(name).children();
    if (index < 0 || static_cast<std::size_t>(index) >= kinder.size()) return kinder.empty() ? xml::Node() : kinder.front();
    return kinder[static_cast<std::size_t>(index)];
}

// New entries go last so that the indices already in use stay valid: a fifth font brings count to
// 5 and returns index 4.
int Stile::anhaengen(std::string_view name, xml::Detached d) {
    xml::Node l = liste(name);
    l.append(std::move(d));
    const int n = static_cast<int>(l.children().size());
    l.set_attr("count", std::to_string(n));
    return n - 1;
}

int Stile::anzahl() const { return static_cast<int>(doc_.root().child(NS_MAIN, "cellXfs").children().size()); }

// Format xf and its font, fill and border stay as they are, since other cells may use them; a copy
// of it is appended whose ids point at new entries for the marked parts. What the mark leaves
// alone stays shared with xf.
int Stile::markiert(int xf, const marken::Aussehen& a) {
    if (xf < 0 || xf >= anzahl()) xf = 0;
    const auto schluessel = std::make_pair(xf, a);
    // The lists grow with the distinct pairs of format and mark, not with the number of marked
    // cells.
    if (const auto t = marken_.find(schluessel); t != marken_.end()) return t->second;
    xml::Detached neu = eintrag("cellXfs", xf).copy();
    xml::Node x = neu.node();
    if (a.fuellung) {
        // The fill is built inside the list, then detached and appended again through anhaengen,
        // which renews count and gives the index.
        xml::Node fill = liste("fills").append_element(NS_MAIN, "fill");
        xml::Node muster = fill.append_element(NS_MAIN, "patternFill");
        muster.set_attr("patternType", "solid");
        muster.append_element(NS_MAIN, "fgColor").set_attr("rgb", argb(a.fuellung));
        muster.append_element(NS_MAIN, "bgColor").set_attr("indexed", "64");
        const int id = anhaengen("fills", fill.detach());
        x.set_attr("fillId", std::to_string(id));
        x.set_attr("applyFill", "1");
    }
    if (a.schriftfarbe || a.durchgestrichen || a.unterstrichen) {
        // A format without a fontId reads as 0 and so starts from the first font.
        xml::Detached font = eintrag("fonts", zahl(x.attr("fontId"))).copy();
        xml::Node f = font.node();
        if (a.schriftfarbe) {
            entferne(f, "color");
            f.append_element(NS_MAIN, "color").set_attr("rgb", argb(a.schriftfarbe));
        }
        if (a.durchgestrichen && !f.child(NS_MAIN, "strike")) f.append_element(NS_MAIN, "strike");
        if (a.unterstrichen) {
            // An underline of another kind, such as a double one, gives way to the plain element,
            // which stands for a single line.
            entferne(f, "u");
            f.append_element(NS_MAIN, "u");
        }
        x.set_attr("fontId", std::to_string(anhaengen("fonts", std::move(font))));
        x.set_attr("applyFont", "1");
    }
    if (a.rahmen == marken::BORDER_KOMMENTAR) {
        // Built from nothing instead of copied, so the lines the cell had are replaced on all four
        // sides.
        xml::Node border = liste("borders").append_element(NS_MAIN, "border");
        for (std::string_view seite : {"left", "right", "top", "bottom"}) {
            xml::Node s = border.append_element(NS_MAIN, seite);
            s.set_attr("style", "medium");
            s.append_element(NS_MAIN, "color").set_attr("rgb", argb(marken::BLAU));
        }
        border.append_element(NS_MAIN, "diagonal");
        x.set_attr("borderId", std::to_string(anhaengen("borders", border.detach())));
        x.set_attr("applyBorder", "1");
    }
    const int id = anhaengen("cellXfs", std::move(neu));
    marken_.emplace(schluessel, id);
    return id;
}

// A colour given by theme or index has no rgb attribute and leaves farbe empty.
Grundschrift Stile::schrift(int xf) {
    Grundschrift g;
    xml::Node f = eintrag("fonts", zahl(eintrag("cellXfs", xf).attr("fontId")));
    if (!f) return g;
    if (xml::Node n = f.child(NS_MAIN, "name")) g.name = n.attr("val").value_or("");
    if (xml::Node n = f.child(NS_MAIN, "sz")) g.groesse = n.attr("val").value_or("");
    if (xml::Node n = f.child(NS_MAIN, "color")) g.farbe = n.attr("rgb").value_or("");
    return g;
}

// Results are remembered by the address of fremd, so that document must stay in place as long as
// its formats are asked for.
int Stile::uebernommen(const xml::Document& fremd, int xf) {
    const auto schluessel = std::make_pair(static_cast<const void*>(&fremd), xf);
    if (const auto t = fremde_.find(schluessel); t != fremde_.end()) return t->second;
    // Raises for an index out of range where eintrag would fall back on the first entry.
    const auto fremder = [&](std::string_view l, int i) {
        xml::Node liste = fremd.root().child(NS_MAIN, l);
        const auto kinder = liste ? liste.children() : std::vector<xml::Node>{};
        if (i < 0 || static_cast<std::size_t>(i) >= kinder.size()) throw KopieFehler("Fremde Formatvorlage fehlt");
        return kinder[static_cast<std::size_t>(i)];
    };
    xml::Detached neu = fremder("cellXfs", xf).copy(&doc_);
    xml::Node x = neu.node();
    // Each id is read while it still counts in the lists of fremd, then overwritten with the index
    // in this part.
    x.set_attr("fontId", std::to_string(anhaengen("fonts", fremder("fonts", zahl(x.attr("fontId"))).copy(&doc_))));
    x.set_attr("fillId", std::to_string(anhaengen("fills", fremder("fills", zahl(x.attr("fillId"))).copy(&doc_))));
    x.set_attr("borderId",
               std::to_string(anhaengen("borders", fremder("borders", zahl(x.attr("borderId"))).copy(&doc_))));
    // The cell style formats of fremd are not taken along, so its xfId would point into a
    // different list here.
    x.set_attr("xfId", "0");
    const int nf = zahl(x.attr("numFmtId"));
    // Ids below 164 belong to built-in number formats and are kept; from 164 on a workbook assigns
    // them itself, so the same id can mean another format here.
    if (nf >= 164) {
        std::string code;
        if (xml::Node l = fremd.root().child(NS_MAIN, "numFmts"))
            for (xml::Node n : l.children(NS_MAIN, "numFmt"))
                if (zahl(n.attr("numFmtId")) == nf) code = n.attr("formatCode").value_or("");
        xml::Node formate = liste("numFmts");
        // One past the highest id in this part, at least 164: with 164 and 170 present the new one
        // is 171.
        int frei = 164;
        for (xml::Node n : formate.children(NS_MAIN, "numFmt")) frei = std::max(frei, zahl(n.attr("numFmtId")) + 1);
        xml::Node n = formate.append_element(NS_MAIN, "numFmt");
        n.set_attr("numFmtId", std::to_string(frei));
        n.set_attr("formatCode", code);
        // This entry does not pass through anhaengen, so count is renewed here.
        formate.set_attr("count", std::to_string(formate.children().size()));
        x.set_attr("numFmtId", std::to_string(frei));
    }
    const int id = anhaengen("cellXfs", std::move(neu));
    fremde_.emplace(schluessel, id);
    return id;
}

}  // namespace quarvel::spreadsheet::kopie
