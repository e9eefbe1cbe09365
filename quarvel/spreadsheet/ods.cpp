// OpenDocument spreadsheets: one streaming pass over content.xml. Rows and cells carry repeat
// counts; a spreadsheet program writes the unused rest of a sheet as one row or cell repeated
// up to the grid's edge. Empty rows and cells are therefore held back and only laid out when
// content follows them (trailing ones cost nothing), while rows and cells with content are laid
// out as often as they are repeated, up to the sheet limits; beyond them they are read as one
// digest per row (ueberhang.hpp). The copies laid out are bounded for the whole workbook
// (WIEDERHOLUNGEN): a file of a few hundred bytes would otherwise fill every sheet's grid to its
// limits, gigabytes for a handful of sheets; past that bound the workbook is refused.
#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/leser.hpp"
#include "quarvel/spreadsheet/ueberhang.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view NS_OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view NS_TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view NS_TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view NS_MANIFEST = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

// Cells with content a workbook may lay out as copies of a repeated row or cell, over all its
// sheets: some 200 MB of cells. A spreadsheet program repeats only rows and cells that are
// equal to their neighbours, and sheets holding millions of such copies are not made by hand.
constexpr long WIEDERHOLUNGEN = 1L << 21;

// A count attribute: at least 1, and far beyond any sheet at most, so that sums of counts
// cannot overflow.
long zahl(const std::optional<std::string>& wert, long standard) {
    const std::optional<long> n = wert ? ganzzahl_aus(*wert) : std::nullopt;
    if (!n || *n < 1) return standard;
    return std::min(*n, 1L << 30);
}

std::u32string formel_aus(const std::optional<std::string>& attribut) {
    if (!attribut) return {};
    std::u32string f = text::from_utf8(*attribut);
    if (f.starts_with(U"of:")) f.erase(0, 3);
    if (f.empty() || f.front() != U'=') return {};
    return text::replace(text::replace(f, U"[.", U""), U"]", U"");
}

bool verschluesselt(const zip::Archive& paket) {
    const std::optional<std::string> manifest = reading::teil_lesen(paket, "META-INF/manifest.xml");
    if (!manifest) return false;
    const xml::Document doc = reading::xml_aus_text(*manifest);
    return !doc.root().descendants(NS_MANIFEST, "encryption-data").empty();
}

// One cell element as the file states it.
struct Odszelle {
    std::string typ;
    std::optional<std::string> wert, datum, wahrheit, formel;
    long wiederholt = 1;
    long zeilen_verbunden = 1;
    long spalten_verbunden = 1;
    bool verdeckt = false;
    std::u32string text;
    int absaetze = 0;
    std::u32string kommentar;
};

// Cells of a row beyond the column limit: (first column, 1-based, repeat count, cell).
using Rechtslauf = std::tuple<long, long, Cell>;

class Tabellenleser {
public:
    Tabellenleser(const fs::path& path, int rundung) : path_(path), rundung_(rundung), ueberhang_(budget_) {}
    Workbook lesen(xml::StreamReader& r);

private:
    void zelle_abschliessen();
    void zeile_abschliessen();
    void tabelle_abschliessen();
    Cell zelle_bauen(const Odszelle& z) const;
    void ueberhang_zeile(int nummer, const Zeile& zeile, const std::vector<Rechtslauf>& rechts, bool mit_links);
    void kopien_nehmen(long zellen);

    const fs::path& path_;
    int rundung_;
    long kopien_ = WIEDERHOLUNGEN;  // copies of repeated cells still to be laid out
    Workbook buch_;
    std::optional<Sheet> blatt_;
    Ueberhangbudget budget_;
    Ueberhangsammler ueberhang_;
    std::unordered_map<std::u32string, Relativform> relativformen_;
    std::size_t relativformen_zeichen_ = 0;  // characters of the formulas in relativformen_
    long naechste_zeile_ = 0;  // 0-based index of the next row of the sheet, empty ones counted
    long zeilen_wiederholt_ = 1;
    std::optional<Zeile> zeile_;
    std::vector<Rechtslauf> rechts_;  // the current row's cells beyond the column limit
    long spalte_ = 0;          // 0-based column of the next cell of the row
    long offene_zellen_ = 0;  // empty cells of the row not laid out yet
    std::optional<Odszelle> zelle_;
    int tabellentiefe_ = 0;
    int zeilentiefe_ = 0;
    int zellentiefe_ = 0;
    int notiztiefe_ = 0;    // inside an office:annotation of the cell
    int absatztiefe_ = 0;   // inside a text:p of the cell
    std::u32string* ziel_ = nullptr;  // where the text of the current paragraph goes
};

// Takes the copies of a repeated row or cell from the workbook's bound, before they are made.
void Tabellenleser::kopien_nehmen(long zellen) {
    if (zellen > kopien_) throw unlesbar(path_, "mappe_wiederholung");
    kopien_ -= zellen;
}

Cell Tabellenleser::zelle_bauen(const Odszelle& z) const {
    if (z.verdeckt) return {};
    Rohwert roh;
    if (z.typ == "float" || z.typ == "percentage" || z.typ == "currency") {
        if (const auto x = z.wert ? reell_aus(*z.wert) : std::nullopt) roh = *x;
    } else if (z.typ == "date" && z.datum) {
        if (const auto zeit = iso_zeitpunkt(*z.datum))
            roh = *zeit;
        else
            roh = text::from_utf8(*z.datum);
    } else if (z.typ == "boolean") {
        roh = z.wahrheit.value_or("") == "true";
    }
    if (std::holds_alternative<std::monostate>(roh) && !z.text.empty()) roh = z.text;
    std::u32string anzeige = z.text.empty() ? _format_value(roh) : z.text;
    Cell zelle(_format_value(roh, rundung_), std::move(anzeige), formel_aus(z.formel));
    const std::u32string kommentar = text::strip(leerraum_zusammenfassen(z.kommentar));
    if (!kommentar.empty()) zelle.set_kommentar(kommentar);
    return zelle;
}

void Tabellenleser::zelle_abschliessen() {
    const Odszelle& z = *zelle_;
    Zeile& zeile = *zeile_;
    const long spalte = spalte_;  // 0-based
    spalte_ = std::min<long>(spalte_ + z.wiederholt, MAX_SPALTE);
    const long zeilenindex = naechste_zeile_;
    if ((z.zeilen_verbunden > 1 || z.spalten_verbunden > 1) && spalte < MAX_COLS_PER_SHEET &&
        zeilenindex < MAX_ROWS_PER_SHEET)
        blatt_->merges.push_back({static_cast<int>(zeilenindex + 1), static_cast<int>(spalte + 1),
                                  static_cast<int>(std::min<long>(zeilenindex + z.zeilen_verbunden, MAX_ROWS_PER_SHEET)),
                                  static_cast<int>(std::min<long>(spalte + z.spalten_verbunden, MAX_COLS_PER_SHEET))});
    Cell zelle = zelle_bauen(z);
    if (zelle.leer()) {
        offene_zellen_ = std::min<long>(offene_zellen_ + z.wiederholt, MAX_COLS_PER_SHEET);
    } else {
        const long im_raster = std::clamp<long>(MAX_COLS_PER_SHEET - spalte, 0, z.wiederholt);
        if (im_raster > 0) {
            while (offene_zellen_ > 0 && zeile.size() < static_cast<std::size_t>(MAX_COLS_PER_SHEET)) {
                zeile.emplace_back();
                --offene_zellen_;
            }
        }
        offene_zellen_ = 0;
        if (im_raster > 1) kopien_nehmen(im_raster - 1);
        for (long k = 0; k < im_raster; ++k) zeile.push_back(zelle);
        const long darueber = std::min<long>(z.wiederholt - im_raster, MAX_SPALTE - spalte - im_raster);
        if (darueber > 0) rechts_.emplace_back(spalte + im_raster + 1, darueber, std::move(zelle));
    }
    zelle_.reset();
}

// One row beyond a limit, row number nummer: its cells beyond the column limit and, with
// mit_links (a row beyond the row limit), its cells within it.
void Tabellenleser::ueberhang_zeile(int nummer, const Zeile& zeile, const std::vector<Rechtslauf>& rechts,
                                    bool mit_links) {
    const auto probe = [&](int spalte, const Cell& c) {
        std::u32string r1c1;
        if (!c.formula().empty()) {
            // A repeated cell repeats its formula text: it is taken apart once.
            // The cache holds a bounded number of characters, however many and long the formulas.
            auto it = relativformen_.find(c.formula());
            if (it == relativformen_.end()) {
                if (relativformen_.size() >= 4096 || relativformen_zeichen_ + c.formula().size() > (1U << 20)) {
                    relativformen_.clear();
                    relativformen_zeichen_ = 0;
                }
                relativformen_zeichen_ += c.formula().size();
                it = relativformen_.emplace(c.formula(), Relativform(c.formula())).first;
            }
            r1c1 = it->second.an(nummer, spalte);
        }
        ueberhang_.zelle(nummer, spalte, c.value(), r1c1, c.fmt());
    };
    if (mit_links)
        for (std::size_t j = 0; j < zeile.size() && !ueberhang_.erschoepft(); ++j) probe(static_cast<int>(j) + 1, zeile[j]);
    for (const auto& [ab, anzahl, c] : rechts)
        for (long k = 0; k < anzahl && !ueberhang_.erschoepft(); ++k) probe(static_cast<int>(ab + k), c);
}

void Tabellenleser::zeile_abschliessen() {
    Zeile zeile = std::move(*zeile_);
    zeile_.reset();
    const std::vector<Rechtslauf> rechts = std::move(rechts_);
    rechts_.clear();
    offene_zellen_ = 0;
    spalte_ = 0;
    const long ab = naechste_zeile_;
    const long bis = std::min<long>(ab + zeilen_wiederholt_, MAX_ZEILE);  // exclusive, 0-based
    naechste_zeile_ = bis;
    if (zeile.empty() && rechts.empty()) return;
    // What lies beyond a limit: a row without formulas has one digest for all its repetitions
    // (a formula in relative form depends on its row).
    const bool formeln =
        std::any_of(zeile.begin(), zeile.end(), [](const Cell& c) { return !c.formula().empty(); }) ||
        std::any_of(rechts.begin(), rechts.end(), [](const Rechtslauf& l) { return !std::get<2>(l).formula().empty(); });
    std::vector<Zeile>& rows = blatt_->rows;
    const long kopf_bis = std::min<long>(bis, MAX_ROWS_PER_SHEET);
    if (ab < kopf_bis) {
        kopien_nehmen((kopf_bis - ab - 1) * static_cast<long>(zeile.size()));
        rows.resize(static_cast<std::size_t>(ab));
        for (long k = ab; k < kopf_bis; ++k) rows.push_back(zeile);
        for (long k = ab; k < kopf_bis && !rechts.empty() && !ueberhang_.erschoepft(); ++k) {
            ueberhang_zeile(static_cast<int>(k) + 1, zeile, rechts, false);
            if (!formeln) {
                ueberhang_.zeile_wiederholen(static_cast<int>(k) + 1, static_cast<int>(kopf_bis));
                break;
            }
        }
    }
    for (long k = std::max<long>(ab, MAX_ROWS_PER_SHEET); k < bis && !ueberhang_.erschoepft(); ++k) {
        ueberhang_zeile(static_cast<int>(k) + 1, zeile, rechts, true);
        if (!formeln) {
            ueberhang_.zeile_wiederholen(static_cast<int>(k) + 1, static_cast<int>(bis));
            break;
        }
    }
    // Once the budget is spent, what was not prepared still counts for the extent of the sheet.
    if (ueberhang_.erschoepft() && (bis > MAX_ROWS_PER_SHEET || !rechts.empty())) {
        const long spalte = rechts.empty() ? 1 : std::get<0>(rechts.back()) + std::get<1>(rechts.back()) - 1;
        ueberhang_.stelle(static_cast<int>(bis), static_cast<int>(spalte));
    }
}

void Tabellenleser::tabelle_abschliessen() {
    _trim_grid(blatt_->rows);
    ueberhang_.abschliessen(*blatt_);
    buch_.sheets.push_back(std::move(*blatt_));
    blatt_.reset();
    ueberhang_ = Ueberhangsammler(budget_);
    naechste_zeile_ = 0;
}

Workbook Tabellenleser::lesen(xml::StreamReader& r) {
    while (r.next()) {
        const auto art = r.kind();
        const std::string_view ns = r.ns();
        const std::string_view name = r.name();
        const int tiefe = r.depth();
        if (art == xml::StreamReader::Kind::Element) {
            const bool leer = r.is_empty_element();
            if (ns == NS_TABLE && name == "table" && !zelle_ && !blatt_) {
                blatt_.emplace();
                const std::string tabellenname = r.attr("name", NS_TABLE).value_or("");
                blatt_->name = tabellenname.empty() ? U"Tabelle" : text::from_utf8(tabellenname);
                tabellentiefe_ = tiefe;
                if (leer) tabelle_abschliessen();
            } else if (ns == NS_TABLE && name == "table-row" && blatt_ && !zelle_ && !zeile_) {
                zeile_.emplace();
                zeilen_wiederholt_ = zahl(r.attr("number-rows-repeated", NS_TABLE), 1);
                zeilentiefe_ = tiefe;
                if (leer) zeile_abschliessen();
            } else if (ns == NS_TABLE && (name == "table-cell" || name == "covered-table-cell") && zeile_ && !zelle_ &&
                       tiefe == zeilentiefe_ + 1) {
                Odszelle z;
                z.verdeckt = name == "covered-table-cell";
                z.typ = r.attr("value-type", NS_OFFICE).value_or("");
                z.wert = r.attr("value", NS_OFFICE);
                z.datum = r.attr("date-value", NS_OFFICE);
                z.wahrheit = r.attr("boolean-value", NS_OFFICE);
                z.formel = r.attr("formula", NS_TABLE);
                z.wiederholt = zahl(r.attr("number-columns-repeated", NS_TABLE), 1);
                z.zeilen_verbunden = zahl(r.attr("number-rows-spanned", NS_TABLE), 1);
                z.spalten_verbunden = zahl(r.attr("number-columns-spanned", NS_TABLE), 1);
                zelle_ = std::move(z);
                zellentiefe_ = tiefe;
                if (leer) zelle_abschliessen();
            } else if (zelle_) {
                if (ns == NS_OFFICE && name == "annotation" && !notiztiefe_ && !leer) {
                    notiztiefe_ = tiefe;
                } else if (ns == NS_TEXT && name == "p" && !absatztiefe_) {
                    std::u32string& ziel = notiztiefe_ ? zelle_->kommentar : zelle_->text;
                    if (!ziel.empty() || (!notiztiefe_ && zelle_->absaetze > 0)) ziel.push_back(notiztiefe_ ? U' ' : U'\n');
                    if (!notiztiefe_) ++zelle_->absaetze;
                    ziel_ = &ziel;
                    if (!leer) absatztiefe_ = tiefe;
                } else if (absatztiefe_ && ns == NS_TEXT && ziel_) {
                    if (name == "s") ziel_->append(static_cast<std::size_t>(std::min(zahl(r.attr("c", NS_TEXT), 1), 1000L)), U' ');
                    if (name == "tab") ziel_->push_back(U'\t');
                    if (name == "line-break") ziel_->push_back(U'\n');
                }
            }
        } else if (art == xml::StreamReader::Kind::EndElement) {
            if (zelle_ && tiefe == absatztiefe_ && ns == NS_TEXT && name == "p") {
                absatztiefe_ = 0;
                ziel_ = nullptr;
            } else if (zelle_ && tiefe == notiztiefe_) {
                notiztiefe_ = 0;
            } else if (zelle_ && tiefe == zellentiefe_) {
                zelle_abschliessen();
            } else if (zeile_ && !zelle_ && tiefe == zeilentiefe_ && name == "table-row") {
                zeile_abschliessen();
            } else if (blatt_ && !zeile_ && tiefe == tabellentiefe_ && name == "table") {
                tabelle_abschliessen();
            }
        } else if (art == xml::StreamReader::Kind::Text && absatztiefe_ && ziel_) {
            *ziel_ += text::from_utf8(r.value());
        }
    }
    return std::move(buch_);
}

}  // namespace

Workbook ods_lesen(const zip::Archive& paket, const fs::path& path, int rundung) {
    reading::pruefe_paket(paket);
    if (verschluesselt(paket)) throw unlesbar(path, "mappe_kennwort");
    const auto strom = reading::teil_strom(paket, "content.xml");
    if (!strom) throw unlesbar(path, "mappe_ohne_tabelle");
    Tabellenleser leser(path, rundung);
    return leser.lesen(*strom);
}

Workbook _read_ods(const fs::path& path, int rundung) {
    try {
        return ods_lesen(zip::Archive::open(path), path, rundung);
    } catch (const zip::ZipError&) {
        throw unlesbar(path, "mappe_paket_beschaedigt", {{"t", "OpenDocument"}});
    } catch (const xml::XmlGrenze& e) {
        throw unlesbar(path, "mappe_grenze", {{"g", e.what()}});
    } catch (const xml::XmlError&) {
        throw unlesbar(path, "mappe_xml");
    }
}

}  // namespace quarvel::spreadsheet
