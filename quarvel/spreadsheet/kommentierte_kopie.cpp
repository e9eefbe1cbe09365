// The annotated copy of the revised workbook.
#include "quarvel/spreadsheet/kommentierte_kopie.hpp"

#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/kopie_blatt.hpp"
#include "quarvel/spreadsheet/kopie_paket.hpp"
#include "quarvel/spreadsheet/kopie_stile.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"

namespace fs = std::filesystem;

namespace quarvel::spreadsheet {

using text::from_utf8;
using text::to_utf8;
using text::lower;

using namespace kopie;
using marken::Lagekarte;

namespace {

// The content type of a workbook main part without macros; makros_weg puts it in place of a
// macroEnabled one.
constexpr std::string_view CT_HAUPT = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// Row and column runs of consecutive numbers.
std::vector<std::pair<int, int>> laeufe(std::vector<int> werte) {
    // Sorting and dropping duplicates first lets one pass build the runs: 3, 1, 2, 2, 7 becomes
    // (1,3) and (7,7).
    std::sort(werte.begin(), werte.end());
    werte.erase(std::unique(werte.begin(), werte.end()), werte.end());
    std::vector<std::pair<int, int>> aus;
    for (int w : werte) {
        if (!aus.empty() && aus.back().second + 1 == w) aus.back().second = w;
        else aus.emplace_back(w, w);
    }
    return aus;
}

// The mapped numbers of lo..hi, each number once; rows beyond the compared area move as one
// block, so they are added as a run without a walk. Nothing when one cannot be mapped.
std::optional<std::vector<std::pair<int, int>>> abgebildet(int lo, int hi, int grenze,
                                                          const std::function<std::optional<int>(int)>& abbilden) {
    std::vector<int> einzeln;
    // The walk ends at grenze, or does not start when lo lies past it. With lo 5, hi 1000 and
    // grenze 20, the numbers 5 to 20 are mapped one by one and 21 to 1000 by their two ends; with
    // lo 30 the walk is empty and 30 to 1000 goes by its ends.
    const int bis = std::min(hi, std::max(grenze, lo - 1));
    for (int i = lo; i <= bis; ++i) {
        const auto z = abbilden(i);
        if (!z) return std::nullopt;
        einzeln.push_back(*z);
    }
    auto aus = laeufe(std::move(einzeln));
    if (hi > bis) {
        // Mapping just the two ends is right as long as the numbers past grenze shift by the same
        // amount; a mapping that broke this would give a run over foreign cells.
        const auto a = abbilden(bis + 1), b = abbilden(hi);
        if (!a || !b) return std::nullopt;
        if (!aus.empty() && aus.back().second + 1 == *a) aus.back().second = *b;
        else aus.emplace_back(*a, *b);
    }
    return aus;
}

}  // namespace

// Rows and columns are mapped apart and then crossed. If revised rows 2 to 4 stand in rows 2, 3
// and 5 of the copy, B2:C4 gives the row runs (2,3) and (5,5) and comes back as "B2:C3" and
// "B5:C5".
std::optional<std::vector<std::string>> _bereich_in_kopie(const Lagekarte& karte, std::string_view bereich) {
    const std::string text(bereich);
    std::optional<Bereich> b = xlsx::bereichsbezug(text);
    if (!b)
        if (const auto z = xlsx::zellbezug(text)) b = Bereich{z->first, z->second, z->first, z->second};
    if (!b) return std::nullopt;
    const auto zeilen = abgebildet(b->erste_zeile, b->letzte_zeile, karte.zeilen_neu_max,
                                   [&](int z) { return marken::_zeile_in_kopie(karte, z); });
    const auto spalten = abgebildet(b->erste_spalte, b->letzte_spalte, karte.spalten_neu_max,
                                    [&](int s) { return marken::_spalte_in_kopie(karte, s); });
    // The limit is on row runs times column runs: 8 by 8 passes, 9 by 8 makes 72 and is refused.
    if (!zeilen || !spalten || zeilen->empty() || spalten->empty() || zeilen->size() * spalten->size() > 64)
        return std::nullopt;
    std::vector<std::string> stuecke;
    for (const auto& [z1, z2] : *zeilen)
        for (const auto& [s1, s2] : *spalten) {
            std::string t = to_utf8(col_letter(s1)) + std::to_string(z1);
            if (z1 != z2 || s1 != s2) t += ":" + to_utf8(col_letter(s2)) + std::to_string(z2);
            stuecke.push_back(std::move(t));
        }
    return stuecke;
}

std::optional<std::string> _formel_in_kopie(const Lagekarte& karte, std::string_view formel) {
    if (formel.empty()) return std::string(formel);
    bool verloren = false;
    const std::u32string aus = _durchlaufen(from_utf8(formel), [&](const Bezug& b) {
        Bezug n = b;
        // Column and row are looked at apart, and just the part fixed with a dollar sign is
        // mapped: in $B3 the B is carried and the 3 stays.
        if (b.spalte_absolut) {
            const auto s = marken::_spalte_in_kopie(karte, b.spalte);
            // The comma expression raises the flag and still hands back a text for the reference;
            // the placeholder is thrown away with the whole formula below.
            if (!s) return verloren = true, std::u32string(U"#REF!");
            n.spalte = *s;
        }
        if (b.zeile_absolut) {
            const auto z = marken::_zeile_in_kopie(karte, b.zeile);
            if (!z) return verloren = true, std::u32string(U"#REF!");
            n.zeile = *z;
        }
        return bezug_text(n);
    });
    if (verloren) return std::nullopt;
    return to_utf8(aus);
}

namespace {

struct Blatteintrag {
    std::string name;
    // Empty when the sheet's relationship id is absent, unknown or external; the part must be
    // tested for this before it is opened.
    std::string teil;
    xml::Node element;  // the sheet element of the workbook part
};

// One run of the copy. bauen finds the workbook part, drops what cannot stay, reads the sheets,
// marks and moves the compared ones, then carries the references that cross sheets and saves. The
// private steps change paket_ in place and, apart from eigenschaften, need mappe_ to be set.
class Kopie {
public:
    Kopie(WorkbookDiff& diff, const fs::path& file_new, std::string_view lang)
        : diff_(diff), paket_(file_new), lang_(lang) {}

    void bauen(const fs::path& output_path, const fs::path& file_old, const fs::path& file_new, std::string_view author);

private:
    void makros_weg();
    void objekte_pruefen();
    void rechenkette_weg();
    std::vector<Blatteintrag> blaetter();
    void eigenschaften();
    void bezuege_mitfuehren(const std::map<std::u32string, Verschiebung>& v, const std::vector<Blatteintrag>& liste);

    // Held by reference: the flags for dropped macros and objects are written into the caller's
    // comparison, which must outlive this object.
    WorkbookDiff& diff_;
    Paket paket_;
    std::string lang_;
    std::string mappe_;
};

void Kopie::makros_weg() {
    for (const xlsx::Beziehung& b : paket_.beziehungen(mappe_)) {
        if (b.typ != "vbaProject" || b.extern_) continue;
        // The parts hanging on the macro project go first, while its own relationships can still
        // be read; the project and its entry in the workbook follow.
        for (const xlsx::Beziehung& u : paket_.beziehungen(b.ziel))
            if (!u.extern_) paket_.entfernen(u.ziel);
        if (paket_.hat(rels_name(b.ziel))) paket_.entfernen(rels_name(b.ziel));
        paket_.entfernen(b.ziel);
        paket_.beziehung_weg(mappe_, b.id);
    }
    // Done apart from the loop, so a workbook that declares itself macro-enabled without holding a
    // project gets the plain type as well.
    const auto typ = paket_.inhaltstyp_von(mappe_);
    if (typ && typ->find("macroEnabled") != std::string::npos) paket_.inhaltstyp(mappe_, CT_HAUPT);
}

// Removes nothing itself and just raises the flag. It runs before the sheets are worked on,
// because bereiche_mitfuehren may take pivot tables out of the package.
void Kopie::objekte_pruefen() {
    for (const xlsx::Beziehung& b : paket_.beziehungen(mappe_)) {
        if (b.typ != "worksheet" || b.extern_ || !paket_.hat(b.ziel)) continue;
        for (const xlsx::Beziehung& u : paket_.beziehungen(b.ziel)) {
            if (u.typ == "pivotTable") diff_.objects_dropped = true;
            if (u.typ == "drawing" && !u.extern_ && paket_.hat(u.ziel))
                for (const xlsx::Beziehung& z : paket_.beziehungen(u.ziel))
                    if (z.typ == "chart" || z.typ == "image") diff_.objects_dropped = true;
        }
    }
}

// The chain lists the cells that hold formulas. Formulas give way to their results and cells move,
// so the list would no longer fit the sheets; spreadsheet programs rebuild it.
void Kopie::rechenkette_weg() {
    for (const xlsx::Beziehung& b : paket_.beziehungen(mappe_))
        if (b.typ == "calcChain") {
            if (!b.extern_) paket_.entfernen(b.ziel);
            paket_.beziehung_weg(mappe_, b.id);
        }
}

std::vector<Blatteintrag> Kopie::blaetter() {
    std::map<std::string, std::string> ziele;
    for (const xlsx::Beziehung& b : paket_.beziehungen(mappe_))
        if (!b.extern_) ziele[b.id] = b.ziel;
    std::vector<Blatteintrag> aus;
    xml::Node liste = paket_.xml(mappe_).root().child(NS_MAIN, "sheets");
    if (!liste) throw KopieFehler("Arbeitsmappe ohne Blattliste");
    for (xml::Node s : liste.children(NS_MAIN, "sheet")) {
        const auto id = s.attr("id", NS_REL);
        const auto ziel = id ? ziele.find(*id) : ziele.end();
        // A sheet without a usable part still gets its entry, as leaving it out would shift the
        // index of the sheets behind it, which defined names refer to.
        aus.push_back({s.attr("name").value_or(""), ziel == ziele.end() ? std::string() : ziel->second, s});
    }
    return aus;
}

void Kopie::eigenschaften() {
    constexpr std::string_view DC = "http://purl.org/dc/elements/1.1/";
    constexpr std::string_view CP = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    // The empty name asks for the relationships of the package itself. Without a core properties
    // part nothing is written.
    for (const xlsx::Beziehung& b : paket_.beziehungen(""))
        if (b.typ == "core-properties" && !b.extern_ && paket_.hat(b.ziel)) {
            xml::Node wurzel = paket_.xml(b.ziel).root();
            for (const auto& [ns, name] : {std::pair{DC, "creator"}, std::pair{CP, "lastModifiedBy"}}) {
                xml::Node e = wurzel.child(ns, name);
                if (!e) e = wurzel.append_element(ns, name);
                e.set_text(autor_tag());
            }
        }
}

// Defined names, the data of charts and the sources of pivot caches name cells of the sheets
// whose rows and columns moved: their references move with the cells. The print areas and filter
// ranges of a sheet went with the sheet itself.
void Kopie::bezuege_mitfuehren(const std::map<std::u32string, Verschiebung>& v, const std::vector<Blatteintrag>& liste) {
    if (v.empty()) return;
    const xml::Node mappe = paket_.xml(mappe_).root();
    if (const xml::Node namen = mappe.child(NS_MAIN, "definedNames"))
        for (xml::Node n : namen.children(NS_MAIN, "definedName")) {
            const std::string name = n.attr("name").value_or("");
            // bereiche_mitfuehren has already moved these two. Moving them again would count the
            // shift twice: with one row re-inserted after row 3, row 5 becomes 6 and would then
            // become 7.
            if (name == "_xlnm.Print_Area" || name == "_xlnm._FilterDatabase") continue;
            // References without a sheet name are read against the sheet the name is scoped to. A
            // missing, unreadable or too large index leaves this empty.
            std::u32string eigenes;
            if (const auto lokal = n.attr("localSheetId")) {
                try {
                    const std::size_t i = std::stoul(*lokal);
                    if (i < liste.size()) eigenes = lower(from_utf8(liste[i].name));
                } catch (const std::exception&) {
                }
            }
            n.set_text(bezuege_verschieben(n.text(), v, eigenes));
        }
    constexpr std::string_view NS_C = "http://schemas.openxmlformats.org/drawingml/2006/chart";
    // A set, since a chart reached by two paths must be moved once and not twice.
    std::set<std::string> diagramme;
    // Unmoved sheets are searched too, because a chart on one of them can draw its data from a
    // moved sheet.
    for (const Blatteintrag& b : liste) {
        if (b.teil.empty() || !paket_.hat(b.teil)) continue;
        for (const xlsx::Beziehung& z : paket_.beziehungen(b.teil))
            if (z.typ == "drawing" && !z.extern_ && paket_.hat(z.ziel))
                for (const xlsx::Beziehung& c : paket_.beziehungen(z.ziel))
                    if (c.typ == "chart" && !c.extern_ && paket_.hat(c.ziel)) diagramme.insert(c.ziel);
    }
    for (const std::string& d : diagramme)
        for (xml::Node f : paket_.xml(d).root().descendants(NS_C, "f")) f.set_text(bezuege_verschieben(f.text(), v));
    for (const xlsx::Beziehung& b : paket_.beziehungen(mappe_)) {
        if (b.typ != "pivotCacheDefinition" || b.extern_ || !paket_.hat(b.ziel)) continue;
        for (xml::Node q : paket_.xml(b.ziel).root().descendants(NS_MAIN, "worksheetSource")) {
            const auto blatt = q.attr("sheet");
            const auto ref = q.attr("ref");
            if (!blatt || !ref) continue;
            const auto t = v.find(lower(from_utf8(*blatt)));
            const auto r = xlsx::bereichsbezug(*ref);
            if (t == v.end() || !r) continue;
            q.set_attr("ref", to_utf8(col_letter(t->second.spalte(r->erste_spalte))) +
                                  std::to_string(t->second.zeile(r->erste_zeile)) + ":" +
                                  to_utf8(col_letter(t->second.spalte(r->letzte_spalte))) +
                                  std::to_string(t->second.zeile(r->letzte_zeile)));
        }
    }
}

void Kopie::bauen(const fs::path& output_path, const fs::path& file_old, const fs::path& file_new,
                  std::string_view author) {
    if (klein_ascii(file_new.extension().string()) == ".xlsm") {
        try {
            diff_.makros_entfallen = true;
        } catch (...) {
            stille_ausnahme("output_xlsx._build_annotated_copy:makros");
        }
    }
    for (const xlsx::Beziehung& b : paket_.beziehungen(""))
        if (b.typ == "officeDocument" && !b.extern_) mappe_ = b.ziel;
    if (mappe_.empty() || !paket_.xml(mappe_).root().is(NS_MAIN, "workbook"))
        throw KopieFehler("Keine Arbeitsmappe in der gewohnten Form");
    makros_weg();
    objekte_pruefen();
    rechenkette_weg();

    std::string stilteil;
    for (const xlsx::Beziehung& b : paket_.beziehungen(mappe_))
        if (b.typ == "styles" && !b.extern_) stilteil = b.ziel;
    if (stilteil.empty()) throw KopieFehler("Arbeitsmappe ohne Formatvorlagen");
    Stile stile(paket_.xml(stilteil));

    const std::vector<Blatteintrag> liste = blaetter();
    std::set<std::u32string> titel;
    for (const Blatteintrag& b : liste) titel.insert(lower(from_utf8(b.name)));
    // Removed sheets are looked up by their old name, others by the name in the revised file, so a
    // renamed sheet is found. An entry without a part counts as not found, and a compared or added
    // sheet is then passed over.
    const auto eintrag = [&](const SheetDiff& sd) {
        const std::string gesucht = to_utf8(sd.status == "removed" ? sd.name : sd.name_new);
        return std::find_if(liste.begin(), liste.end(), [&](const Blatteintrag& b) {
            return b.name == gesucht && !b.teil.empty() && paket_.hat(b.teil);
        });
    };
    // The tree of a compared sheet holds the rows the comparison shows cell by cell; every other
    // row is written as it streams past (see kopie_strom).
    std::map<std::string, int> baumzeilen;
    for (const SheetDiff& sd : diff_.sheets)
        if (const auto blatt = eintrag(sd); sd.status == "both" && blatt != liste.end())
            for (const RowDiff& r : sd.grid) baumzeilen[blatt->teil] = std::max(baumzeilen[blatt->teil], r.row_new);
    // Stored results first, on every sheet, so that nothing recalculates on opening.
    std::map<std::string, std::shared_ptr<Blattrest>> reste;
    for (const Blatteintrag& b : liste)
        if (!b.teil.empty() && paket_.hat(b.teil) && !reste.contains(b.teil))
            reste[b.teil] = blatt_einlesen(paket_, b.teil, baumzeilen[b.teil]);

    marken::Lagen lage;
    std::vector<std::string> hinweise;
    std::vector<const SheetDiff*> entfernte;
    std::map<std::u32string, Verschiebung> verschiebungen;
    Blattumgebung umgebung{paket_, stile, mappe_, lang_};
    for (const SheetDiff& sd : diff_.sheets) {
        const auto blatt = eintrag(sd);
        if (sd.status == "removed") {
            entfernte.push_back(&sd);
        } else if (blatt != liste.end() && sd.status == "both") {
            const int index = static_cast<int>(blatt - liste.begin());
            Blattkopie kopie(umgebung, blatt->teil, blatt->name, index, sd, *reste.at(blatt->teil));
            // markieren must come first: it fills the layout map, the shifts and the comment texts
            // that the calls below use.
            lage[sd.name] = {blatt->name, kopie.markieren()};
            // A failure in the rules is logged and the copy goes on; lack of memory and failures
            // in the steps outside this block end the build.
            try {
                kopie.regeln_mitfuehren(hinweise);
            } catch (const std::bad_alloc&) {
                throw;  // the run ends with the memory sentence
            } catch (const std::exception&) {
                stille_ausnahme("output_xlsx._build_annotated_copy:regeln");
            }
            kopie.bereiche_mitfuehren(hinweise);
            // Runs after bereiche_mitfuehren, which moves the existing notes, since the old note
            // of a marked cell is found by its place in the copy.
            kopie.kommentare_schreiben();
            if (!kopie.verschiebung().leer()) verschiebungen[lower(from_utf8(blatt->name))] = kopie.verschiebung();
        } else if (blatt != liste.end() && sd.status == "added") {
            alles_eingefuegt(paket_.xml(blatt->teil), stile, *reste.at(blatt->teil));
        }
    }

    // Waits until all sheets are through, as a name or chart may refer to any of them.
    bezuege_mitfuehren(verschiebungen, liste);
    uebersicht_einsetzen(umgebung, diff_, entfernte, titel, lage, hinweise, output_path, file_old, file_new, author);
    eigenschaften();
    paket_.speichern(output_path);
}

}  // namespace

fs::path _build_annotated_copy(WorkbookDiff& diff, const fs::path& output_path, const fs::path& file_old,
                               const fs::path& file_new, std::string_view author, std::string_view lang) {
    Kopie kopie(diff, file_new, lang);
    kopie.bauen(output_path, file_old, file_new, author);
    return output_path;
}

}  // namespace quarvel::spreadsheet
