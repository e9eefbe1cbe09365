// The overview and the removed sheets of the annotated copy: written by the grid writer into a
// work file beside the copy, then set into the copy with their strings written inline, their
// cell formats taken over into the copy's styles and their comments with them. The brand images
// of the overview stay behind (the overview of the copy shows the word mark only).
#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/kopie_blatt.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/rasterblatt.hpp"

namespace fs = std::filesystem;

namespace quarvel::spreadsheet::kopie {

using text::from_utf8;

namespace {

// The sheets of a workbook part in order, as (name, part).
std::vector<std::pair<std::string, std::string>> blattteile(Paket& p, const std::string& mappe) {
    // Maps relationship ids to part names. A sheet whose id is missing here, or belongs to an
    // external target, comes out with an empty part name.
    std::map<std::string, std::string> ziele;
    for (const xlsx::Beziehung& b : p.beziehungen(mappe))
        if (!b.extern_) ziele[b.id] = b.ziel;
    std::vector<std::pair<std::string, std::string>> aus;
    // The order of the sheet elements is kept, because uebersicht_einsetzen matches the result to
    // its titles by position.
    for (xml::Node s : p.xml(mappe).root().child(NS_MAIN, "sheets").children(NS_MAIN, "sheet"))
        aus.emplace_back(s.attr("name").value_or(""), ziele[s.attr("id", NS_REL).value_or("")]);
    return aus;
}

// Carries sheets from the donor package into the copy. Shared strings and styles are indices into
// parts of the donor, so they are resolved against it while a sheet is moved. Both packages are
// held by reference and must outlive the object.
class Verpflanzung {
public:
    Verpflanzung(Blattumgebung& u, Paket& spender) : u_(u), spender_(spender) {
        // The two parts are found by relationship type, so their names in the donor do not matter.
        for (const xlsx::Beziehung& b : spender_.beziehungen("xl/workbook.xml")) {
            if (b.typ == "sharedStrings") texte_ = b.ziel;
            if (b.typ == "styles") stile_ = b.ziel;
        }
        // A donor without shared strings leaves si_ empty, and a cell that refers to one then
        // raises in einsetzen.
        if (!texte_.empty()) si_ = spender_.xml(texte_).root().children(NS_MAIN, "si");
    }

    // Sets a sheet of the donor into the copy and returns its new sheet element (not yet placed).
    xml::Node einsetzen(const std::string& titel, const std::string& teil, int block);

private:
    Blattumgebung& u_;
    Paket& spender_;
    std::string texte_, stile_;
    // Nodes of the donor's shared strings tree, which stays in spender_; a cell's string number is
    // the position in this list.
    std::vector<xml::Node> si_;
};

// Rewrites the sheet so that nothing in it refers to the donor, stores it under a free name,
// brings its comments along and registers it in the copy's workbook. The block must differ from
// sheet to sheet, since the shape ids are derived from it.
xml::Node Verpflanzung::einsetzen(const std::string& titel, const std::string& teil, int block) {
    Paket& p = u_.paket;
    // Parsed from the bytes into a tree of its own, which can be changed and handed to the copy
    // without touching the donor.
    xml::Document doc = reading::xml_aus_text(spender_.roh(teil));
    xml::Node wurzel = doc.root();
    const xml::Document& fremde_stile = spender_.xml(stile_);
    for (xml::Node reihe : wurzel.child(NS_MAIN, "sheetData").children(NS_MAIN, "row")) {
        if (reihe.attr("s")) reihe.set_attr("s", std::to_string(u_.stile.uebernommen(fremde_stile, zahl(reihe.attr("s")))));
        for (xml::Node c : reihe.children(NS_MAIN, "c")) {
            if (c.attr("s")) c.set_attr("s", std::to_string(u_.stile.uebernommen(fremde_stile, zahl(c.attr("s")))));
            // Cells of other types carry their value themselves and need no change.
            if (c.attr("t") != "s") continue;
            xml::Node v = c.child(NS_MAIN, "v");
            // A cell without a value gets -1 and is refused like a number past the end of the
            // list.
            const int i = v ? zahl(v.text()) : -1;
            if (i < 0 || static_cast<std::size_t>(i) >= si_.size()) throw KopieFehler("Zeichenkette fehlt");
            v.remove();
            c.set_attr("t", "inlineStr");
            xml::Node is = c.append_element(NS_MAIN, "is");
            // Copied, not moved, because several cells may refer to the same string. With v = 3,
            // the children of si_[3] land in this cell, runs and formatting included.
            for (xml::Node k : si_[static_cast<std::size_t>(i)].children()) is.append(k.copy(&doc));
        }
    }
    if (xml::Node spalten = wurzel.child(NS_MAIN, "cols"))
        for (xml::Node c : spalten.children(NS_MAIN, "col"))
            if (c.attr("style")) c.set_attr("style", std::to_string(u_.stile.uebernommen(fremde_stile, zahl(c.attr("style")))));
    // A second selected tab beside the copy's own would open the workbook with grouped sheets.
    for (xml::Node v : wurzel.descendants(NS_MAIN, "sheetView")) v.remove_attr("tabSelected");
    // The drawing's relationship is not carried over, so the element would name an id the new part
    // does not have.
    if (xml::Node d = wurzel.child(NS_MAIN, "drawing")) d.remove();

    const std::string ziel = p.freier_name("xl/worksheets/sheetSv{}.xml");
    // The comments and their drawing go along under names of their own.
    const auto rels = spender_.beziehungen(teil);
    std::string kommentare, vml;
    for (const xlsx::Beziehung& b : rels) {
        if (b.typ == "comments") kommentare = b.ziel;
        if (b.typ == "vmlDrawing") vml = b.ziel;
    }
    // From here on the tree belongs to the copy and is reached through p.xml(ziel); doc has been
    // moved from.
    p.setzen(ziel, std::move(doc));
    // Comments go along only together with their drawing. If either is missing, legacyDrawing is
    // removed below, as its id would lead nowhere.
    if (!kommentare.empty() && !vml.empty()) {
        const std::string k = p.freier_name("xl/commentsSv{}.xml");
        p.setzen_roh(k, spender_.roh(kommentare));
        p.inhaltstyp(k, CT_KOMMENTARE);
        p.beziehung_dazu(ziel, "comments", k);
        xml::Document zeichnung = reading::xml_aus_text(spender_.roh(vml));
        // Shape ids of a block of their own, apart from the copy's other drawings.
        for (xml::Node m : zeichnung.root().descendants(NS_O, "idmap")) m.set_attr("data", std::to_string(block));
        // The ids lie in the block named in idmap: block 1000 starts at 1024000, so the first
        // shape becomes _x0000_s1024001.
        int n = block * 1024;
        for (xml::Node f : zeichnung.root().children(NS_VML, "shape")) f.set_attr("id", "_x0000_s" + std::to_string(++n));
        const std::string v = p.freier_name("xl/drawings/vmlDrawingSv{}.vml");
        p.setzen(v, std::move(zeichnung));
        // The drawing gets its content type through the default for its extension, the comments
        // part through an override of its own.
        p.standardtyp("vml", CT_VML);
        const std::string id = p.beziehung_dazu(ziel, "vmlDrawing", v);
        // The element still holds the donor's relationship id and must take the one just given out
        // in the copy.
        p.xml(ziel).root().child(NS_MAIN, "legacyDrawing").set_attr("id", id, NS_REL);
    } else if (xml::Node l = p.xml(ziel).root().child(NS_MAIN, "legacyDrawing")) {
        l.remove();
    }
    p.inhaltstyp(ziel, CT_BLATT);
    const std::string rid = p.beziehung_dazu(u_.mappe, "worksheet", ziel);
    xml::Node liste = p.xml(u_.mappe).root().child(NS_MAIN, "sheets");
    // A sheetId must be unique but need not follow the position: with 1, 2 and 5 present the new
    // sheet gets 6.
    int hoechste = 0;
    for (xml::Node s : liste.children(NS_MAIN, "sheet")) hoechste = std::max(hoechste, zahl(s.attr("sheetId")));
    xml::Node s = liste.append_element(NS_MAIN, "sheet");
    s.set_attr("name", titel);
    s.set_attr("sheetId", std::to_string(hoechste + 1));
    s.set_attr("id", rid, NS_REL);
    return s;
}

}  // namespace

// Writes overview and removed sheets into a temporary workbook, opens that as the donor and moves
// its sheets over one by one. The overview is placed before the first sheet, the removed ones stay
// at the end, so existing sheets shift by exactly one position.
void uebersicht_einsetzen(Blattumgebung& u, const WorkbookDiff& diff, const std::vector<const SheetDiff*>& entfernte,
                          std::set<std::u32string>& titel, const marken::Lagen& lage,
                          const std::vector<std::string>& hinweise, const fs::path& ziel, const fs::path& file_old,
                          const fs::path& file_new, std::string_view author) {
    std::vector<raster::Rasterblatt> blaetter;
    std::vector<std::string> namen;
    for (const SheetDiff* sd : entfernte) namen.push_back(_safe_title(sd->name, titel));
    const std::string uebersicht = _safe_title(from_utf8(tr("xl_tab", u.lang)), titel);
    // The overview is entry 0, so teile[0] belongs to it and teile[i] to namen[i - 1] further
    // down.
    blaetter.push_back({uebersicht, [&](const raster::Blatt& b) {
                            raster::_write_overview(b, diff, file_old, file_new, author, u.lang, &lage, &hinweise);
                        }});
    // The index is captured by value, as the function is called after the loop has moved on; the
    // rest is captured by reference and lives until the end of this call.
    for (std::size_t i = 0; i < entfernte.size(); ++i)
        blaetter.push_back({namen[i], [&, i](const raster::Blatt& b) { raster::_write_sheet(b, *entfernte[i], u.lang); }});
    // Declared before spender so that it is destroyed after it: the file is removed once the
    // package reading it is gone.
    const Arbeitsdatei arbeit(ziel);
    raster::mappe_schreiben(arbeit.pfad(), blaetter);

    Paket spender(arbeit.pfad());
    Verpflanzung v(u, spender);
    const auto teile = blattteile(spender, "xl/workbook.xml");
    if (teile.size() != blaetter.size()) throw KopieFehler("Uebersicht unvollstaendig");
    xml::Node mappe = u.paket.xml(u.mappe).root();
    xml::Node liste = mappe.child(NS_MAIN, "sheets");
    // The overview needs a sheet to stand in front of.
    if (!liste || liste.children(NS_MAIN, "sheet").empty()) throw KopieFehler("Arbeitsmappe ohne Blatt");
    xml::Node erstes = liste.children(NS_MAIN, "sheet").front();
    // Blocks count up from 1000 for the overview, so two removed sheets get 1001 and 1002.
    xml::Node vorn = v.einsetzen(uebersicht, teile[0].second, 1000);
    vorn.move_before(erstes);
    for (std::size_t i = 1; i < teile.size(); ++i) v.einsetzen(namen[i - 1], teile[i].second, 1000 + static_cast<int>(i));

    // The overview stands first: sheet-bound names and the active tab count one sheet more.
    if (xml::Node n = mappe.child(NS_MAIN, "definedNames"))
        for (xml::Node d : n.children(NS_MAIN, "definedName"))
            if (d.attr("localSheetId")) d.set_attr("localSheetId", std::to_string(zahl(d.attr("localSheetId")) + 1));
    // An activeTab of 2 becomes 3 and still shows the same sheet. A view without the attribute is
    // left alone and counts as 0, which is now the overview.
    for (xml::Node w : mappe.descendants(NS_MAIN, "workbookView"))
        for (std::string_view a : {"activeTab", "firstSheet"})
            if (w.attr(a)) w.set_attr(a, std::to_string(zahl(w.attr(a)) + 1));
}

}  // namespace quarvel::spreadsheet::kopie
