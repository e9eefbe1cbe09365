// One sheet of the annotated copy.
#include "quarvel/spreadsheet/kopie_blatt.hpp"

#include <algorithm>
#include <functional>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/kommentierte_kopie.hpp"
#include "quarvel/spreadsheet/kopie_strom.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/xlsx_reparatur.hpp"

namespace quarvel::spreadsheet::kopie {

using text::from_utf8;
using text::to_utf8;
using text::lower;
using text::split;

using marken::Aussehen;

namespace {

std::string getrimmt(std::string t) {
    const auto weiss = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && weiss(t.back())) t.pop_back();
    std::size_t i = 0;
    while (i < t.size() && weiss(t[i])) ++i;
    return t.substr(i);
}

std::string zellname(int z, int s) { return to_utf8(col_letter(s)) + std::to_string(z); }

// Walks the cells of row r with their columns (1-based), also where cells leave their
// reference out.
void zeilenzellen(xml::Node zeile, int r, const std::function<void(xml::Node c, int s)>& tun) {
    int s = 0;
    for (xml::Node c : zeile.children(NS_MAIN, "c")) {
        const auto ref = c.attr("r") ? xlsx::zellbezug(*c.attr("r")) : std::nullopt;
        // Without a reference the cell stands right of the one before it: B2, a cell without
        // reference and F2 give the columns 2, 3 and 6.
        s = ref ? ref->second : s + 1;
        if (r < 1 || r > MAX_ZEILE || s < 1 || s > MAX_SPALTE) throw KopieFehler("Zellbezug ausserhalb des Blattes");
        tun(c, s);
    }
}

// Walks the cells of a sheet with their positions (1-based), also where rows or cells leave
// their reference out; sets the reference on each row.
void zellen(xml::Node daten, const std::function<void(xml::Node zeile, int r, xml::Node c, int s)>& tun) {
    int r = 0;
    for (xml::Node zeile : daten.children(NS_MAIN, "row")) {
        // A row without a number follows the one before it. The number is written back so that
        // later steps find it on the row itself.
        r = zahl(zeile.attr("r"), r + 1);
        zeile.set_attr("r", std::to_string(r));
        zeilenzellen(zeile, r, [&](xml::Node c, int s) { tun(zeile, r, c, s); });
    }
}

xml::Node blattdaten(xml::Document& blatt) {
    xml::Node d = blatt.root().child(NS_MAIN, "sheetData");
    if (!blatt.root().is(NS_MAIN, "worksheet") || !d) throw KopieFehler("Blatt in unbekannter Form");
    return d;
}

bool hat_text_oder_nichts(xml::Node c) {
    // An absent type means a number. A number with a value answers no, so that a changed number
    // keeps its type and is not turned into rich text; an empty cell answers yes.
    const std::string t = c.attr("t").value_or("n");
    return t == "s" || t == "inlineStr" || t == "str" || (!c.child(NS_MAIN, "v") && !c.child(NS_MAIN, "is"));
}

// Leaves the format and the type attribute alone; text_setzen and reich_setzen set or remove the
// type afterwards.
void leeren(xml::Node c) {
    for (xml::Node k : c.children())
        if (k.name() == "v" || k.name() == "f" || k.name() == "is") k.remove();
}

void text_setzen(xml::Node c, std::string_view text) {
    leeren(c);
    // The old type goes first, or the cell would announce, say, a shared string index it no longer
    // has. An empty text stops here and leaves a cell with a format but no content.
    c.remove_attr("t");
    if (text.empty()) return;
    c.set_attr("t", "inlineStr");
    xml::Node t = c.append_element(NS_MAIN, "is").append_element(NS_MAIN, "t");
    t.set_attr("space", "preserve", NS_XML);
    t.set_text(text);
}

// Writes one rich text run per Lauf. A run brings its own font, so face, size and colour of the
// cell's font (g) are repeated in it; deleted words are struck in red and inserted ones underlined
// in blue.
void reich_setzen(xml::Node c, const std::vector<marken::Lauf>& laeufe, const Grundschrift& g) {
    leeren(c);
    c.set_attr("t", "inlineStr");
    xml::Node is = c.append_element(NS_MAIN, "is");
    for (const marken::Lauf& l : laeufe) {
        xml::Node r = is.append_element(NS_MAIN, "r");
        xml::Node p = r.append_element(NS_MAIN, "rPr");
        if (!g.name.empty()) p.append_element(NS_MAIN, "rFont").set_attr("val", g.name);
        if (l.art == "delete") p.append_element(NS_MAIN, "strike");
        const std::string farbe = l.art == "delete" ? "FFC00000" : l.art == "insert" ? "FF0050B3" : g.farbe;
        if (!farbe.empty()) p.append_element(NS_MAIN, "color").set_attr("rgb", farbe);
        if (!g.groesse.empty()) p.append_element(NS_MAIN, "sz").set_attr("val", g.groesse);
        if (l.art == "insert") p.append_element(NS_MAIN, "u");
        if (!p.first_child()) p.remove();
        xml::Node t = r.append_element(NS_MAIN, "t");
        t.set_attr("space", "preserve", NS_XML);
        t.set_text(l.text);
    }
}

// block is the range of shape ids that this drawing claims; kommentare_schreiben starts its ids at
// block times 1024, so 900 leads to 921601 as the first.
std::string vml_vorlage(int block) {
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
           "data=\"" +
           std::to_string(block) + "\"/></o:shapelayout></xml>";
}

// The note shape type every comment shape refers to.
void notiztyp(xml::Node wurzel) {
    for (xml::Node t : wurzel.children(NS_VML, "shapetype"))
        if (t.attr("id") == "_x0000_t202") return;
    xml::Node t = wurzel.append_element(NS_VML, "shapetype");
    t.set_attr("id", "_x0000_t202");
    t.set_attr("coordsize", "21600,21600");
    t.set_attr("spt", "202", NS_O);
    t.set_attr("path", "m,l,21600r21600,l21600,xe");
    t.append_element(NS_VML, "stroke").set_attr("joinstyle", "miter");
    xml::Node p = t.append_element(NS_VML, "path");
    p.set_attr("gradientshapeok", "t");
    p.set_attr("connecttype", "rect", NS_O);
}

void notizform(xml::Node wurzel, const std::string& id, int z, int s) {
    xml::Node f = wurzel.append_element(NS_VML, "shape");
    f.set_attr("id", id);
    f.set_attr("type", "#_x0000_t202");
    f.set_attr("style", "position:absolute;margin-left:80pt;margin-top:2pt;width:160pt;height:80pt;z-index:1;"
                        "visibility:hidden");
    f.set_attr("fillcolor", "#ffffe1");
    f.set_attr("insetmode", "auto", NS_O);
    f.append_element(NS_VML, "fill").set_attr("color2", "#ffffe1");
    xml::Node schatten = f.append_element(NS_VML, "shadow");
    schatten.set_attr("on", "t");
    schatten.set_attr("color", "black");
    schatten.set_attr("obscured", "t");
    f.append_element(NS_VML, "path").set_attr("connecttype", "none", NS_O);
    xml::Node box = f.append_element(NS_VML, "textbox");
    box.set_attr("style", "mso-direction-alt:auto");
    box.append_element("", "div").set_attr("style", "text-align:left");
    xml::Node d = f.append_element(NS_X, "ClientData");
    d.set_attr("ObjectType", "Note");
    d.append_element(NS_X, "MoveWithCells");
    d.append_element(NS_X, "SizeWithCells");
    // The anchor is left column, offset, top row, offset, then the same for right and bottom,
    // counted from 0. For C5 it reads 3, 15, 3, 10, 6, 15, 8, 4, so the box opens right of the
    // cell and one row above it; max keeps a note in row 1 at 0 instead of -1.
    d.append_element(NS_X, "Anchor")
        .set_text(std::to_string(s) + ", 15, " + std::to_string(std::max(z - 2, 0)) + ", 10, " + std::to_string(s + 3) +
                  ", 15, " + std::to_string(z + 3) + ", 4");
    d.append_element(NS_X, "AutoFill").set_text("False");
    // VML counts from 0, so C5 is written as 4 and 2; kommentare_schreiben adds the 1 again when
    // it looks for notes of marked cells.
    d.append_element(NS_X, "Row").set_text(std::to_string(z - 1));
    d.append_element(NS_X, "Column").set_text(std::to_string(s - 1));
}

}  // namespace

// Collects the shared formula groups by their si before a cell is altered. It must have seen the
// whole sheet before setzen runs, as the text stands in one cell of the group and the others just
// name it.
void Formelergebnisse::sehen(xml::Node c, int zeile, int spalte) {
    const xml::Node f = c.child(NS_MAIN, "f");
    if (!f || f.attr("t") != "shared" || !f.attr("si")) return;
    Gruppe& g = gruppen_[*f.attr("si")];
    // The cell with both range and text is the one the group is spelled out in; its position is
    // the base for shifting the text.
    if (f.attr("ref") && !f.text().empty()) {
        g.zeile = zeile;
        g.spalte = spalte;
        g.text = f.text();
    }
    const xml::Node v = c.child(NS_MAIN, "v");
    // A stored result in one member means setzen will take that member's formula away, perhaps the
    // one with the text, so the rest of the group must no longer depend on it.
    if (v && !v.text().empty()) g.geaendert = true;
}

// Takes the cell's position in the revised sheet, not in the copy, since the groups were recorded
// in those numbers.
void Formelergebnisse::setzen(xml::Node c, int zeile, int spalte) const {
    xml::Node f = c.child(NS_MAIN, "f");
    if (!f) return;
    // With a stored result the value stays and the formula goes. The type "str" belongs to formula
    // results, so such a text is rewritten as an inline string.
    if (const xml::Node v = c.child(NS_MAIN, "v"); v && !v.text().empty()) {
        if (c.attr("t") == "str") text_setzen(c, v.text());
        else f.remove();
        return;
    }
    if (f.attr("t") != "shared" || !f.attr("si")) return;
    const auto g = gruppen_.find(*f.attr("si"));
    if (g == gruppen_.end() || !g->second.geaendert || g->second.text.empty()) return;
    // The member gets the formula written out for its own place: with the text A2*2 in C2, the
    // member in C5 lies three rows lower and gets A5*2.
    f.set_text(to_utf8(verschieben(from_utf8(g->second.text), zeile - g->second.zeile, spalte - g->second.spalte)));
    for (std::string_view a : {"t", "si", "ref"}) f.remove_attr(a);
}

// Finishes a row that was not kept in the tree, at the time it is written. The shifts, the set of
// differing rows and the maps of marked formats must be filled by then, as no style can be made
// here.
void Blattrest::zeile(xml::Node reihe, int nummer) const {
    const int nz = verschiebung.zeile(nummer);
    if (nz > MAX_ZEILE) throw KopieFehler("Zeile ausserhalb des Blattes");
    reihe.set_attr("r", std::to_string(nz));
    // The spans attribute is an optional hint about the columns in use and would be out of date
    // after a shift.
    reihe.remove_attr("spans");
    zeilenzellen(reihe, nummer, [&](xml::Node c, int s) {
        formeln.setzen(c, nummer, s);
        const int ns = verschiebung.spalte(s);
        if (ns > MAX_SPALTE) throw KopieFehler("Spalte ausserhalb des Blattes");
        c.set_attr("r", zellname(nz, ns));
        // A row that differs beyond the limits: marked as a changed cell below them is.
        if (jenseits.contains(nummer)) {
            // The marked formats were prepared from the formats met while reading, so a miss means
            // the row does not match what was read; the copy is then given up.
            const auto form = abweichend.find(zahl(c.attr("s")));
            if (form == abweichend.end()) throw KopieFehler("Zellformat fehlt");
            c.set_attr("s", std::to_string(form->second));
            return;
        }
        if (eingefuegt.empty() || (!c.child(NS_MAIN, "v") && !c.child(NS_MAIN, "is"))) return;
        const auto form = eingefuegt.find(zahl(c.attr("s")));
        if (form == eingefuegt.end()) throw KopieFehler("Zellformat fehlt");
        c.set_attr("s", std::to_string(form->second));
    });
    kanten_sichern(reihe);
}

// Reads a sheet in two parts: the upper rows stay as a tree, the rest is handled row by row as it
// streams past. For the streamed rows the formats in use and the furthest row and column are
// noted, from which markieren prepares the marks and tests the sheet limits.
std::shared_ptr<Blattrest> blatt_einlesen(Paket& p, const std::string& teil, int bis_zeile) {
    auto rest = std::make_shared<Blattrest>();
    Blattrest& r = *rest;
    xml::Document& doc = blatt_lesen(
        p, teil, bis_zeile,
        [&r](xml::Node zeile, int nummer, bool im_baum) {
            zeilenzellen(zeile, nummer, [&](xml::Node c, int s) {
                // Tree rows and streamed rows are both looked at, because a shared formula may
                // reach from one into the other.
                r.formeln.sehen(c, nummer, s);
                if (im_baum) return;
                r.formate.insert(zahl(c.attr("s")));
                r.letzte_spalte = std::max(r.letzte_spalte, s);
            });
            if (!im_baum) r.letzte_zeile = std::max(r.letzte_zeile, nummer);
        },
        [rest](xml::Node zeile, int nummer) { rest->zeile(zeile, nummer); });
    // Tree cells are settled once reading is complete and the groups are known; streamed ones get
    // the same in Blattrest::zeile.
    zellen(blattdaten(doc), [&r](xml::Node, int nummer, xml::Node c, int s) { r.formeln.setzen(c, nummer, s); });
    return rest;
}

// Marks an added sheet. Cells with content in the tree change at once; for the streamed rows the
// marked counterpart of each format is entered, and Blattrest::zeile looks it up later.
void alles_eingefuegt(xml::Document& blatt, Stile& stile, Blattrest& rest) {
    const Aussehen a = Aussehen{.fuellung = marken::FILL_INSERT}.mit(marken::FONT_INSERT);
    zellen(blattdaten(blatt), [&](xml::Node, int, xml::Node c, int) {
        if (c.child(NS_MAIN, "v") || c.child(NS_MAIN, "is"))
            c.set_attr("s", std::to_string(stile.markiert(zahl(c.attr("s")), a)));
    });
    for (const int f : rest.formate) rest.eingefuegt[f] = stile.markiert(f, a);
}

// teil is moved into teil_, so doc_ is looked up through teil_; that member must therefore be
// declared before doc_.
Blattkopie::Blattkopie(Blattumgebung& u, std::string teil, std::string titel, int index, const SheetDiff& sd,
                       Blattrest& rest)
    : u_(u), teil_(std::move(teil)), titel_(std::move(titel)), index_(index), sd_(sd), rest_(rest),
      doc_(u.paket.xml(teil_)) {}

// zeilen_nach holds, for each re-inserted row, the revised row it follows, in ascending order as
// the binary search needs. The shift is the number of entries below r: with 0, 3, 3, row 1 moves
// to 2, row 3 to 4 and row 4 to 7.
int Verschiebung::zeile(int r) const {
    return r + static_cast<int>(std::lower_bound(zeilen_nach.begin(), zeilen_nach.end(), r) - zeilen_nach.begin());
}

int Verschiebung::spalte(int s) const {
    return s + static_cast<int>(std::lower_bound(spalten_nach.begin(), spalten_nach.end(), s) - spalten_nach.begin());
}

// Unlike _formel_in_kopie this moves relative and fixed references alike. A reference without a
// sheet name counts for eigenes, and one to a sheet not in v keeps its numbers.
std::string bezuege_verschieben(std::string_view formel, const std::map<std::u32string, Verschiebung>& v,
                                const std::u32string& eigenes) {
    return to_utf8(_durchlaufen(
        from_utf8(formel),
        [&](const Bezug& b) {
            const auto t = v.find(b.blatt ? lower(*b.blatt) : eigenes);
            if (t == v.end()) return bezug_text(b);
            Bezug m = b;
            m.zeile = t->second.zeile(b.zeile);
            m.spalte = t->second.spalte(b.spalte);
            return bezug_text(m);
        },
        true));
}

// Reads the shifts that markieren collects; before it has run the number comes back unchanged.
int Blattkopie::zeile(int r) const { return v_.zeile(r); }
int Blattkopie::spalte(int s) const { return v_.spalte(s); }

std::string Blattkopie::punkt(const std::string& ref) const {
    const auto p = xlsx::zellbezug(ref);
    return p ? zellname(zeile(p->first), spalte(p->second)) : ref;
}

// A range through the moves of the cells: its corners move, so it grows by the rows and columns
// re-inserted inside it.
std::optional<std::string> Blattkopie::bereich(const std::string& ref) const {
    // B2:D9 with one row re-inserted after row 5 becomes B2:D10. In contrast to _bereich_in_kopie
    // the result is one piece and takes in the re-inserted cells.
    if (const auto b = xlsx::bereichsbezug(ref))
        return zellname(zeile(b->erste_zeile), spalte(b->erste_spalte)) + ":" +
               zellname(zeile(b->letzte_zeile), spalte(b->letzte_spalte));
    if (xlsx::zellbezug(ref)) return punkt(ref);
    return std::nullopt;
}

// Finds the cell at a place of the copy and makes it, with its row, where it is lacking. zellen_
// and zeilen_ must already hold the moved cells, or a second cell for the same place would arise.
xml::Node Blattkopie::zelle(int z, int s) {
    auto& reihe = zellen_[z];
    if (const auto t = reihe.find(s); t != reihe.end()) return t->second;
    xml::Node zeile_el;
    if (const auto t = zeilen_.find(z); t != zeilen_.end()) {
        zeile_el = t->second;
    } else {
        xml::Node daten = blattdaten(doc_);
        zeile_el = daten.append_element(NS_MAIN, "row");
        zeile_el.set_attr("r", std::to_string(z));
        // upper_bound gives the next row below, and the new one goes before it, since rows must
        // stand in ascending order; with none below it stays at the end.
        if (const auto danach = zeilen_.upper_bound(z); danach != zeilen_.end())
            zeile_el.move_before(danach->second);
        zeilen_[z] = zeile_el;
    }
    xml::Node c = zeile_el.append_element(NS_MAIN, "c");
    c.set_attr("r", zellname(z, s));
    if (const auto danach = reihe.upper_bound(s); danach != reihe.end()) c.move_before(danach->second);
    reihe[s] = c;
    return c;
}

void Blattkopie::markiere(xml::Node c, const Aussehen& a) {
    c.set_attr("s", std::to_string(u_.stile.markiert(zahl(c.attr("s")), a)));
}

// Works in this order: the map and the shifts, the move of the tree cells, the marks, then merged
// ranges and column properties. The marks address cells by their place in the copy, so the move
// must be done before them.
marken::Lagekarte Blattkopie::markieren() {
    // The layout map: where each grid column and row stands in the copy.
    std::vector<int> kopie_spalte;
    // For the column pairs (A,A), (B,none), (C,B) the places are 1, 2 and 3: the old B comes back
    // at 2 with the entry 1 in spalten_nach, and the revised B moves from 2 to 3.
    int vorige = 0, letzte = 0;
    for (const auto& [alt, neu] : sd_.col_letters) {
        int k;
        if (!neu.empty()) {
            const int n = spalte_zu_nummer(neu);
            k = n + karte_.spalten_versatz;
            karte_.spalten_neu[neu] = k;
            if (!alt.empty()) karte_.spalten_alt[alt] = k;
            letzte = n;
            karte_.spalten_neu_max = std::max(karte_.spalten_neu_max, n);
        } else {
            k = vorige + 1;
            v_.spalten_nach.push_back(letzte);
            karte_.spalten_alt[alt] = k;
            ++karte_.spalten_versatz;
        }
        // The position in this list matches the position in RowDiff::cells, which is how the marks
        // below find a cell's column.
        kopie_spalte.push_back(k);
        vorige = k;
    }
    // kopie numbers the lines of the grid and is the row in the copy. This agrees with zeile() as
    // long as the grid lists the revised rows from 1 on without a gap: equal 1, deleted, equal 2
    // gives 1, 2, 3, and zeile(2) is 3 as well.
    int kopie = 0, letzte_zeile = 0;
    for (const RowDiff& r : sd_.grid) {
        ++kopie;
        if (r.op == "delete") {
            karte_.zeilen_alt[r.row_old] = kopie;
            v_.zeilen_nach.push_back(letzte_zeile);
        } else {
            karte_.zeilen_neu[r.row_new] = kopie;
            letzte_zeile = r.row_new;
            karte_.zeilen_neu_max = std::max(karte_.zeilen_neu_max, r.row_new);
        }
    }
    karte_.zeilen_aus = kopie;
    // spalte() runs a binary search on this list and needs it ascending.
    std::sort(v_.spalten_nach.begin(), v_.spalten_nach.end());
    // The rows past the tree move with the rest when they are written; that they fit is known now.
    rest_.verschiebung = v_;
    if ((rest_.letzte_zeile > 0 && zeile(rest_.letzte_zeile) > MAX_ZEILE) ||
        (rest_.letzte_spalte > 0 && spalte(rest_.letzte_spalte) > MAX_SPALTE))
        throw KopieFehler("Zeile ausserhalb des Blattes");

    // Every cell to its place in the copy; rows keep their properties (height, hidden, level).
    int rev = 0;
    for (xml::Node reihe : blattdaten(doc_).children(NS_MAIN, "row")) {
        rev = zahl(reihe.attr("r"), rev + 1);
        // The shift grows or stays equal from row to row, so two different rows cannot land on the
        // same number and their order is kept.
        const int nz = zeile(rev);
        if (rev < 1 || nz > MAX_ZEILE) throw KopieFehler("Zeile ausserhalb des Blattes");
        reihe.set_attr("r", std::to_string(nz));
        reihe.remove_attr("spans");
        zeilen_[nz] = reihe;
        int s = 0;
        for (xml::Node c : reihe.children(NS_MAIN, "c")) {
            const auto ref = c.attr("r") ? xlsx::zellbezug(*c.attr("r")) : std::nullopt;
            s = ref ? ref->second : s + 1;
            const int ns = spalte(s);
            if (s < 1 || ns > MAX_SPALTE) throw KopieFehler("Spalte ausserhalb des Blattes");
            c.set_attr("r", zellname(nz, ns));
            zellen_[nz][ns] = c;
        }
    }

    // The marks.
    const std::string& lang = u_.lang;
    int z = 0;
    for (const RowDiff& r : sd_.grid) {
        ++z;
        const bool weg = r.op == "delete", dazu = r.op == "insert";
        if (weg || dazu) {
            // A row that left one place and turned up in another is shown as moved at both, with a
            // colour of its own instead of those for delete and insert.
            const bool gezogen = weg ? r.moved_to != 0 : r.moved_from != 0;
            const Aussehen a = Aussehen{.fuellung = gezogen ? marken::FILL_MOVE : weg ? marken::FILL_DELETE : marken::FILL_INSERT}
                                   .mit(gezogen ? (weg ? marken::FONT_MOVE_SRC : marken::FONT_MOVE_DST)
                                                : (weg ? marken::FONT_DELETE : marken::FONT_INSERT));
            for (std::size_t i = 0; i < kopie_spalte.size(); ++i) {
                xml::Node c = zelle(z, kopie_spalte[i]);
                // A deleted row gets its old texts here, and columns without an old cell are
                // blanked; an inserted row has its content from the revised file already.
                if (weg) text_setzen(c, i < r.cells.size() ? to_utf8(r.cells[i].old()) : std::string());
                markiere(c, a);
            }
            // One comment for the whole row, at its first column. A row that is inserted and not
            // moved gets the colour without a comment.
            if (!kopie_spalte.empty()) {
                std::string k;
                if (weg) k = gezogen ? marken::verschoben_kommentar(r.row_old, r.moved_to, lang)
                                     : marken::zeile_geloescht_kommentar(r.row_old, lang);
                else if (gezogen) k = marken::verschoben_kommentar(r.moved_from, r.row_new, lang);
                if (!k.empty()) kommentare_[{z, kopie_spalte.front()}] = k;
            }
            continue;
        }
        for (std::size_t i = 0; i < r.cells.size() && i < kopie_spalte.size(); ++i) {
            const CellDiff& d = r.cells[i];
            const std::string_view op = d.op;
            if (op == "equal") continue;
            const int s = kopie_spalte[i];
            xml::Node c = zelle(z, s);
            std::string k;
            if (op == "colins") {
                // The insert font with the fill: a head cell's own light font would vanish on it.
                markiere(c, Aussehen{.fuellung = marken::FILL_INSERT}.mit(marken::FONT_INSERT));
            } else if (op == "coldel") {
                text_setzen(c, to_utf8(d.old()));
                markiere(c, Aussehen{.fuellung = marken::FILL_DELETE}.mit(marken::FONT_DELETE));
            } else if (op == "change") {
                // Words are marked just in text or empty cells; a number keeps its value and gets
                // fill and comment alone. The cell's font is read before markiere changes the
                // format, so unchanged words keep their original look.
                if (hat_text_oder_nichts(c))
                    if (const auto laeufe = marken::_rich_change(d.old(), d.neu()))
                        reich_setzen(c, *laeufe, u_.stile.schrift(zahl(c.attr("s"))));
                markiere(c, {.fuellung = marken::FILL_CHANGE});
                k = marken::wert_kommentar(d, lang);
            } else if (op == "formula") {
                markiere(c, {.fuellung = marken::FILL_FORMULA});
                k = marken::formel_kommentar_kopie(d, lang);
            } else if (op == "kommentar") {
                // A border instead of a fill, so the cell's own background stays visible.
                markiere(c, {.rahmen = marken::BORDER_KOMMENTAR});
                k = marken::kommentar_kommentar(d, lang);
            } else if (op == "folge") {
                markiere(c, {.fuellung = marken::FILL_FOLGE});
                k = marken::folge_kommentar(d, lang);
            } else if (op == "format") {
                markiere(c, {.fuellung = marken::FILL_FORMAT});
                k = marken::format_kommentar(d, lang);
            } else if (op == "hyperlink") {
                markiere(c, {.rahmen = marken::BORDER_KOMMENTAR});
                k = marken::hyperlink_kommentar(d, lang);
            }
            if (!k.empty()) kommentare_[{z, s}] = k;
        }
    }

    // Rows that differ beyond the limits, compared as a whole there: their cells beyond the
    // compared grid take the mark of a changed cell (those past the tree as they are written),
    // and the first row of each place says why.
    const Jenseits& j = sd_.jenseits;
    if (!j.zeilen_neu.empty()) {
        const Aussehen a{.fuellung = marken::FILL_CHANGE};
        rest_.jenseits = j.zeilen_neu;
        // The streamed rows have no nodes to mark here; their marked formats are laid ready for
        // Blattrest::zeile.
        for (const int f : rest_.formate) rest_.abweichend[f] = u_.stile.markiert(f, a);
        // The last compared column as a place in the copy; 0 when no column was compared, so that
        // all cells of these rows count as beyond.
        const int letzte_verglichene = karte_.spalten_neu_max > 0 ? spalte(karte_.spalten_neu_max) : 0;
        for (const int r : j.zeilen_neu) {
            const auto reihe = zellen_.find(zeile(r));
            if (reihe == zellen_.end()) continue;
            // A row past the last compared one is marked in full, others just right of the
            // compared columns.
            const bool ganz = r > karte_.zeilen_neu_max;
            for (const auto& [s, c] : reihe->second)
                if (ganz || s > letzte_verglichene) markiere(c, a);
        }
        // emplace does not overwrite, so a comment that the cell already got above stays.
        for (const Jenseitsstelle& st : j.stellen)
            if (st.von_neu > 0)
                kommentare_.emplace(std::pair{zeile(st.von_neu), spalte(1)}, tr("xl_k_jenseits", lang));
    }

    // Merged ranges grow by the rows and columns re-inserted inside them and move with the rest.
    if (xml::Node verbund = doc_.root().child(NS_MAIN, "mergeCells"))
        for (xml::Node m : verbund.children(NS_MAIN, "mergeCell")) {
            const auto neu = bereich(m.attr("ref").value_or(""));
            if (neu) m.set_attr("ref", *neu);
            else m.remove();
        }
    // Column properties likewise; a re-inserted column takes the width of the column to its left.
    if (xml::Node spalten = doc_.root().child(NS_MAIN, "cols")) {
        std::vector<xml::Node> liste = spalten.children(NS_MAIN, "col");
        for (xml::Node c : liste) {
            // Moving both ends widens a run around a re-inserted column: 2 to 5 with one column
            // after 3 becomes 2 to 6, and that column is then covered.
            c.set_attr("min", std::to_string(spalte(zahl(c.attr("min"), 1))));
            c.set_attr("max", std::to_string(spalte(zahl(c.attr("max"), 1))));
        }
        for (const auto& [alt, k] : karte_.spalten_alt) {
            if (karte_.spalten_neu.contains(alt) || k < 2) continue;
            bool gedeckt = false;
            xml::Node links;
            for (xml::Node c : spalten.children(NS_MAIN, "col")) {
                gedeckt = gedeckt || (zahl(c.attr("min")) <= k && k <= zahl(c.attr("max")));
                if (zahl(c.attr("min")) <= k - 1 && k - 1 <= zahl(c.attr("max")) && c.attr("width")) links = c;
            }
            // Column runs must not overlap, so a covered column gets no entry of its own; without
            // a left neighbour that has a width there is nothing to copy.
            if (gedeckt || !links) continue;
            xml::Node neu = spalten.append_element(NS_MAIN, "col");
            neu.set_attr("min", std::to_string(k));
            neu.set_attr("max", std::to_string(k));
            neu.set_attr("width", *links.attr("width"));
            neu.set_attr("customWidth", "1");
        }
        // In ascending order, as the format asks.
        std::vector<xml::Node> sortiert = spalten.children(NS_MAIN, "col");
        std::stable_sort(sortiert.begin(), sortiert.end(),
                         [](xml::Node a, xml::Node b) { return zahl(a.attr("min")) < zahl(b.attr("min")); });
        for (const xml::Node c : sortiert) c.move_into(spalten);  // in scope there: no declaration of its own
    }
    return karte_;
}

// b is the range as the revised sheet names it, taken before the move.
void Blattkopie::notiz(std::vector<std::string>& hinweise, std::string_view art, const std::string& b) const {
    hinweise.push_back(tr("xl_regel_entfernt", u_.lang,
                          {{"k", tr("xl_regel_" + std::string(art), u_.lang)}, {"s", titel_}, {"b", b}}));
}

void Blattkopie::regeln_mitfuehren(std::vector<std::string>& hinweise) {
    // Maps a list of ranges as a whole: one part that cannot be mapped loses the list. With one
    // row re-inserted after row 4, "A1:A9 C1:C9" becomes "A1:A4 A6:A10 C1:C4 C6:C10", which keeps
    // the old content out of the rule.
    const auto liste = [&](const std::string& sqref) -> std::optional<std::string> {
        std::string aus;
        for (const std::u32string& teil : split(from_utf8(sqref))) {
            const auto stuecke = _bereich_in_kopie(karte_, to_utf8(teil));
            if (!stuecke || stuecke->empty()) return std::nullopt;
            for (const std::string& s : *stuecke) aus += (aus.empty() ? "" : " ") + s;
        }
        if (aus.empty()) return std::nullopt;
        return aus;
    };
    xml::Node wurzel = doc_.root();
    for (xml::Node cf : wurzel.children(NS_MAIN, "conditionalFormatting")) {
        const std::string alt = cf.attr("sqref").value_or("");
        const auto neu = liste(alt);
        if (!neu) {
            cf.remove();
            notiz(hinweise, "condformat", alt);
            continue;
        }
        cf.set_attr("sqref", *neu);
        for (xml::Node regel : cf.children(NS_MAIN, "cfRule")) {
            // A formula may already be rewritten when a later one fails; the rule is then removed
            // as a whole, so none is left half carried.
            bool gut = true;
            for (xml::Node f : regel.children(NS_MAIN, "formula")) {
                const auto g = _formel_in_kopie(karte_, f.text());
                if (g) f.set_text(*g);
                gut = gut && g.has_value();
            }
            if (!gut) {
                regel.remove();
                notiz(hinweise, "condformat", alt);
            }
        }
        if (cf.children(NS_MAIN, "cfRule").empty()) cf.remove();
    }
    if (xml::Node dvs = wurzel.child(NS_MAIN, "dataValidations")) {
        for (xml::Node dv : dvs.children(NS_MAIN, "dataValidation")) {
            const std::string alt = dv.attr("sqref").value_or("");
            auto neu = liste(alt);
            // A formula that cannot be carried resets neu, so it takes the same way out as a range
            // that cannot be mapped, and a second formula is no longer looked at.
            for (std::string_view n : {"formula1", "formula2"})
                if (xml::Node f = dv.child(NS_MAIN, n); f && neu) {
                    const auto g = _formel_in_kopie(karte_, f.text());
                    if (g) f.set_text(*g);
                    else neu.reset();
                }
            if (!neu) {
                dv.remove();
                notiz(hinweise, "validation", alt);
            } else {
                dv.set_attr("sqref", *neu);
            }
        }
        // The list carries its own count, which must match what is left; an empty list is taken
        // out.
        const std::size_t n = dvs.children(NS_MAIN, "dataValidation").size();
        if (n == 0) dvs.remove();
        else dvs.set_attr("count", std::to_string(n));
    }
    // The extended forms (x14) name their ranges in a form of their own: they stay only while
    // the layout is unchanged.
    if (v_.leer()) return;
    if (xml::Node ext = wurzel.child(NS_MAIN, "extLst"))
        for (xml::Node e : ext.children(NS_MAIN, "ext"))
            for (xml::Node gruppe : e.children()) {
                const bool bedingt = gruppe.name() == "conditionalFormattings";
                if (!bedingt && gruppe.name() != "dataValidations") continue;
                for (xml::Node eintrag : gruppe.children()) {
                    std::string b;
                    for (xml::Node k : eintrag.children())
                        if (k.name() == "sqref") b = k.text();
                    notiz(hinweise, bedingt ? "condformat" : "validation", b);
                }
                gruppe.remove();
                if (e.children().empty()) e.remove();
            }
}

void Blattkopie::bereiche_mitfuehren(std::vector<std::string>& hinweise) {
    xml::Node wurzel = doc_.root();
    // True when the range is as wide after the move as before. B2:D9 with a column re-inserted
    // after C would go from 3 to 4 columns and gives false; one before B moves both ends and gives
    // true. Text that is no range gives false, so after a true answer bereich(ref) has a value.
    const auto breite_gleich = [&](const std::string& ref) {
        const auto b = xlsx::bereichsbezug(ref);
        return b && spalte(b->letzte_spalte) - spalte(b->erste_spalte) == b->letzte_spalte - b->erste_spalte;
    };
    if (xml::Node d = wurzel.child(NS_MAIN, "dimension")) d.remove();
    for (xml::Node v : wurzel.descendants(NS_MAIN, "selection")) v.remove();
    for (const std::string_view name : {"sheetView", "pane"})
        for (xml::Node v : wurzel.descendants(NS_MAIN, name))
            if (const auto t = v.attr("topLeftCell")) v.set_attr("topLeftCell", punkt(*t));
    if (xml::Node links = wurzel.child(NS_MAIN, "hyperlinks"))
        for (xml::Node h : links.children(NS_MAIN, "hyperlink")) {
            const auto neu = bereich(h.attr("ref").value_or(""));
            if (neu) h.set_attr("ref", *neu);
            else h.remove();
        }
    // A break is stored as the row or column it follows, so it moves with that one; an id of 0 is
    // left.
    for (const std::string_view name : {"rowBreaks", "colBreaks"})
        if (xml::Node umbrueche = wurzel.child(NS_MAIN, name))
            for (xml::Node b : umbrueche.children(NS_MAIN, "brk"))
                if (const auto id = b.attr("id"); id && zahl(id) > 0)
                    b.set_attr("id", std::to_string(name == "rowBreaks" ? zeile(zahl(id)) : spalte(zahl(id))));
    // A filter keeps its columns only while no column is re-inserted inside it.
    bool filter_weg = false;
    if (xml::Node af = wurzel.child(NS_MAIN, "autoFilter")) {
        const std::string ref = af.attr("ref").value_or("");
        if (breite_gleich(ref)) {
            af.set_attr("ref", *bereich(ref));
        } else {
            af.remove();
            // Remembered for the hidden filter name in the workbook, which is removed further down
            // along with the filter.
            filter_weg = true;
            notiz(hinweise, "filter", ref);
        }
    }
    if (xml::Node sortierung = wurzel.child(NS_MAIN, "sortState")) {
        const std::string ref = sortierung.attr("ref").value_or("");
        if (breite_gleich(ref)) sortierung.set_attr("ref", *bereich(ref));
        else sortierung.remove();
    }
    for (const xlsx::Beziehung& b : u_.paket.beziehungen(teil_)) {
        if (b.extern_ || !u_.paket.hat(b.ziel)) continue;
        if (b.typ == "table") {
            xml::Node t = u_.paket.xml(b.ziel).root();
            const std::string ref = t.attr("ref").value_or("");
            // A table describes its columns one by one, so a column coming in would have no
            // description; rows may be added inside it.
            if (breite_gleich(ref)) {
                t.set_attr("ref", *bereich(ref));
                for (const std::string_view n : {"autoFilter", "sortState"})
                    for (xml::Node e : t.descendants(NS_MAIN, n))
                        if (const auto r = e.attr("ref"); r && bereich(*r)) e.set_attr("ref", *bereich(*r));
                continue;
            }
            notiz(hinweise, "tabelle", ref);
            // The part, its relationships, the sheet's link to it and its tablePart entry all go,
            // because a leftover reference to a missing part makes the file look damaged.
            u_.paket.entfernen(b.ziel);
            if (u_.paket.hat(rels_name(b.ziel))) u_.paket.entfernen(rels_name(b.ziel));
            u_.paket.beziehung_weg(teil_, b.id);
            if (xml::Node teile = wurzel.child(NS_MAIN, "tableParts")) {
                for (xml::Node tp : teile.children(NS_MAIN, "tablePart"))
                    if (tp.attr("id", NS_REL) == b.id) tp.remove();
                const std::size_t n = teile.children(NS_MAIN, "tablePart").size();
                if (n == 0) teile.remove();
                else teile.set_attr("count", std::to_string(n));
            }
        } else if (b.typ == "pivotTable") {
            xml::Node ort = u_.paket.xml(b.ziel).root().child(NS_MAIN, "location");
            const std::string ref = ort ? ort.attr("ref").value_or("") : std::string();
            const auto p = xlsx::bereichsbezug(ref);
            // A pivot table is laid out cell by cell, so neither rows nor columns may come in; it
            // is carried along just when it moves as a block.
            if (p && zeile(p->letzte_zeile) - zeile(p->erste_zeile) == p->letzte_zeile - p->erste_zeile &&
                breite_gleich(ref)) {
                ort.set_attr("ref", *bereich(ref));
                continue;
            }
            notiz(hinweise, "pivot", ref);
            u_.paket.entfernen(b.ziel);
            if (u_.paket.hat(rels_name(b.ziel))) u_.paket.entfernen(rels_name(b.ziel));
            u_.paket.beziehung_weg(teil_, b.id);
        } else if (b.typ == "drawing") {
            // Anchors count rows and columns from 0.
            xml::Node zeichnung = u_.paket.xml(b.ziel).root();
            for (const std::string_view n : {"from", "to"})
                for (xml::Node anker : zeichnung.descendants(NS_XDR, n)) {
                    xml::Node r = anker.child(NS_XDR, "row"), c = anker.child(NS_XDR, "col");
                    // Up by one for zeile() and down again after: the text 4 means row 5, which
                    // with one row re-inserted above becomes 6 and is stored as 5.
                    if (r) r.set_text(std::to_string(zeile(zahl(r.text()) + 1) - 1));
                    if (c) c.set_text(std::to_string(spalte(zahl(c.text()) + 1) - 1));
                }
        } else if (b.typ == "comments" || b.typ == "threadedComment") {
            const xml::Node wurzel_k = u_.paket.xml(b.ziel).root();
            for (xml::Node k : wurzel_k.descendants(wurzel_k.ns(), b.typ == "comments" ? "comment" : "threadedComment"))
                if (const auto r = k.attr("ref")) k.set_attr("ref", punkt(*r));
        } else if (b.typ == "vmlDrawing") {
            for (xml::Node d : u_.paket.xml(b.ziel).root().descendants(NS_X, "ClientData")) {
                xml::Node r = d.child(NS_X, "Row"), c = d.child(NS_X, "Column");
                if (r) r.set_text(std::to_string(zeile(zahl(getrimmt(r.text())) + 1) - 1));
                if (c) c.set_text(std::to_string(spalte(zahl(getrimmt(c.text())) + 1) - 1));
            }
        }
    }
    // Print areas and the filter range of this sheet follow the cells.
    if (xml::Node namen = u_.paket.xml(u_.mappe).root().child(NS_MAIN, "definedNames"))
        for (xml::Node n : namen.children(NS_MAIN, "definedName")) {
            // Names valid for the whole workbook have no localSheetId and fall to -1, which
            // matches no sheet.
            if (zahl(n.attr("localSheetId"), -1) != index_) continue;
            const std::string name = n.attr("name").value_or("");
            if (name == "_xlnm._FilterDatabase" && filter_weg) {
                n.remove();
                continue;
            }
            // The other names are left to Kopie::bezuege_mitfuehren, which in turn passes these
            // two over, so none is moved twice.
            if (name != "_xlnm.Print_Area" && name != "_xlnm._FilterDatabase") continue;
            n.set_text(to_utf8(_durchlaufen(
                from_utf8(n.text()),
                [&](const Bezug& b) {
                    Bezug m = b;
                    if (!b.blatt || to_utf8(*b.blatt) == titel_) {
                        m.zeile = zeile(b.zeile);
                        m.spalte = spalte(b.spalte);
                    }
                    return bezug_text(m);
                },
                true)));
        }
}

void Blattkopie::kommentare_schreiben() {
    if (kommentare_.empty()) return;
    Paket& p = u_.paket;
    std::string kteil, vteil;
    for (const xlsx::Beziehung& b : p.beziehungen(teil_)) {
        if (b.extern_ || !p.hat(b.ziel)) continue;
        if (b.typ == "comments") kteil = b.ziel;
    }
    // The sheet names the drawing of its notes by id. Its relationships can hold other VML parts
    // too, such as pictures of the page header, so the type alone would not tell.
    if (xml::Node alt = doc_.root().child(NS_MAIN, "legacyDrawing"))
        for (const xlsx::Beziehung& b : p.beziehungen(teil_))
            if (b.id == alt.attr("id", NS_REL) && !b.extern_ && p.hat(b.ziel)) vteil = b.ziel;
    if (kteil.empty()) {
        kteil = p.freier_name("xl/comments{}.xml");
        p.setzen(kteil, reading::xml_aus_text("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<comments xmlns=\"" +
                                              std::string(NS_MAIN) + "\"><authors/><commentList/></comments>"));
        p.beziehung_dazu(teil_, "comments", kteil);
        p.inhaltstyp(kteil, CT_KOMMENTARE);
    }
    if (vteil.empty()) {
        vteil = p.freier_name("xl/drawings/vmlDrawingSv{}.vml");
        p.setzen(vteil, reading::xml_aus_text(vml_vorlage(900 + index_)));
        const std::string id = p.beziehung_dazu(teil_, "vmlDrawing", vteil);
        p.standardtyp("vml", CT_VML);
        if (xml::Node alt = doc_.root().child(NS_MAIN, "legacyDrawing")) alt.remove();
        blatt_element(doc_.root(), "legacyDrawing").set_attr("id", id, NS_REL);
    }
    // The author tag among the authors.
    xml::Node kwurzel = p.xml(kteil).root();
    xml::Node autoren = kwurzel.child(NS_MAIN, "authors");
    xml::Node liste = kwurzel.child(NS_MAIN, "commentList");
    if (!autoren || !liste) throw KopieFehler("Kommentarteil in unbekannter Form");
    // Comments name their author by the position in this list. If the tag is lacking it is
    // appended, and its index is the number counted so far: 2 after two others.
    int autor = -1, i = 0;
    for (xml::Node a : autoren.children(NS_MAIN, "author")) {
        if (a.text() == autor_tag()) autor = i;
        ++i;
    }
    if (autor < 0) {
        autoren.append_element(NS_MAIN, "author").set_text(autor_tag());
        autor = i;
    }
    // A marked cell loses the comment it had.
    std::set<std::string> orte;
    for (const auto& [ort, text] : kommentare_) orte.insert(zellname(ort.first, ort.second));
    for (xml::Node k : liste.children(NS_MAIN, "comment"))
        if (orte.contains(k.attr("ref").value_or(""))) k.remove();
    // A threaded comment of a marked cell goes with the note that showed it.
    for (const xlsx::Beziehung& b : p.beziehungen(teil_))
        if (b.typ == "threadedComment" && !b.extern_ && p.hat(b.ziel)) {
            const xml::Node w = p.xml(b.ziel).root();
            for (xml::Node k : w.descendants(w.ns(), "threadedComment"))
                if (orte.contains(k.attr("ref").value_or(""))) k.remove();
        }
    xml::Node vwurzel = p.xml(vteil).root();
    int hoechste = 0, block = 900 + index_;
    for (xml::Node m : vwurzel.descendants(NS_O, "idmap"))
        block = zahl(m.attr("data"), block);
    for (xml::Node f : vwurzel.children(NS_VML, "shape")) {
        const std::string id = f.attr("id").value_or("");
        // The number follows the eight characters of "_x0000_s", so _x0000_s1030 gives 1030.
        if (id.rfind("_x0000_s", 0) == 0) hoechste = std::max(hoechste, zahl(id.substr(8)));
        xml::Node d = f.child(NS_X, "ClientData");
        if (!d || d.attr("ObjectType") != "Note") continue;
        xml::Node r = d.child(NS_X, "Row"), c = d.child(NS_X, "Column");
        if (r && c && orte.contains(zellname(zahl(getrimmt(r.text())) + 1, zahl(getrimmt(c.text())) + 1))) f.remove();
    }
    notiztyp(vwurzel);
    // New ids start above those present and not below the block's range: with block 1 and highest
    // 1030 the next is 1031, in a fresh drawing for the first sheet it is 921601.
    int naechste = std::max(hoechste, block * 1024);
    for (const auto& [ort, text] : kommentare_) {
        xml::Node k = liste.append_element(NS_MAIN, "comment");
        k.set_attr("ref", zellname(ort.first, ort.second));
        k.set_attr("authorId", std::to_string(autor));
        xml::Node t = k.append_element(NS_MAIN, "text").append_element(NS_MAIN, "r").append_element(NS_MAIN, "t");
        t.set_attr("space", "preserve", NS_XML);
        t.set_text(text);
        // A note is shown through its shape, so text and shape are written as a pair for the same
        // cell.
        notizform(vwurzel, "_x0000_s" + std::to_string(++naechste), ort.first, ort.second);
    }
}

}  // namespace quarvel::spreadsheet::kopie
