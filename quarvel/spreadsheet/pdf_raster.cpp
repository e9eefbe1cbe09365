// The cell grids of the spreadsheet PDF and where the changes stand in them.
#include "quarvel/spreadsheet/pdf_raster.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "quarvel/spreadsheet/spreadsheet_pdf.hpp"
#include "quarvel/spreadsheet/werte.hpp"
#include "quarvel/spreadsheet/zellmarken.hpp"

namespace quarvel::spreadsheet::pdfraster {

using layout::Farbe;
using layout::Linie;
using layout::Schlicht;
using layout::Text;
using layout::Zeichen;
using layout::Zelle;
using text::to_utf8;

namespace {

// The colours of the result workbook's marks, as the grid shows them.
Farbe farbe(std::uint32_t rgb) { return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0}; }

// farbe cuts a 0xRRGGBB value into its three bytes and divides each by 255, so 0x7F6000 becomes
// 127/255, 96/255 and 0.
const Farbe ROT = farbe(marken::ROT);
const Farbe BLAU = farbe(marken::BLAU);
const Farbe GRUEN = farbe(marken::GRUEN);
const Farbe FORMELZEICHEN = farbe(0x7F6000);
const Farbe FORMATZEICHEN = farbe(0x7030A0);
const Farbe ZEILENGRAU = farbe(marken::GRAU);
const Farbe LEERLAUFGRAU = farbe(0x808080);

// Background codes of a cell, in the order the first matching one wins.
enum Grund : std::uint8_t { KEIN, BG_MOVE, BG_INSERT, BG_DELETE, BG_CHANGE, BG_FORMULA, BG_FORMAT, BG_KOMMENTAR, BG_FOLGE };

// The table is indexed by the Grund code, so its entries must stand in the order of the enum, with
// white for KEIN. A code past the end also gives white.
Farbe grundfarbe(std::uint8_t code) {
    static const Farbe farben[] = {{1, 1, 1},
                                   farbe(marken::FILL_MOVE),
                                   farbe(marken::FILL_INSERT),
                                   farbe(marken::FILL_DELETE),
                                   farbe(marken::FILL_CHANGE),
                                   farbe(marken::FILL_FORMULA),
                                   farbe(marken::FILL_FORMAT),
                                   farbe(0xE6F0FF),
                                   farbe(marken::FILL_FOLGE)};
    return code < std::size(farben) ? farben[code] : farben[0];
}

// Row numbers of a move are positive; zero or less means that the row has no counterpart
// elsewhere.
bool zeile_bewegt(const RowDiff& r) { return r.moved_to > 0 || r.moved_from > 0; }

// Moves are tested first because a moved row carries the op insert or delete and would otherwise
// take that colour. The row's op is tested together with the cell's, so a cell in an inserted row
// gets BG_INSERT whatever its own op says.
std::uint8_t grund(const CellDiff& c, const RowDiff& r) {
    if ((r.op == "insert" && r.moved_from > 0) || (r.op == "delete" && r.moved_to > 0)) return BG_MOVE;
    if (r.op == "insert" || c.op == "insert" || c.op == "colins") return BG_INSERT;
    if (r.op == "delete" || c.op == "delete" || c.op == "coldel") return BG_DELETE;
    if (c.op == "change") return BG_CHANGE;
    if (c.op == "formula") return BG_FORMULA;
    if (c.op == "format") return BG_FORMAT;
    if (c.op == "kommentar" || c.op == "hyperlink") return BG_KOMMENTAR;
    if (c.op == "folge") return BG_FOLGE;
    return KEIN;
}

// The first 400 characters of a cell text.
std::string zellentext(std::u32string_view t) { return to_utf8(t.substr(0, std::min(t.size(), _MAX_CELL_CHARS))); }

// A text of nothing but white space counts as empty once it is stripped, which lets such rows join
// a collapsed run.
bool leer(std::u32string_view t) { return text::strip(t).empty(); }

std::shared_ptr<layout::Absatz> absatz(Text t, const layout::Absatzstil& stil = stil_gridcell()) {
    return std::make_shared<layout::Absatz>(std::move(t), stil);
}

bool einzeilig(const std::string& t) { return t.find_first_of("\n\r\t") == std::string::npos; }

// A text of one line that fits the column: no line breaks or tabs, and no wider than the column
// less the padding and half a point.
bool passt(const std::string& t, std::optional<double> spalte) {
    // Without a column width the answer is false and nothing is measured. The 7 is the font size
    // tabelle and stil_gridcell set; if one of them changes, this has to follow, or the measured
    // width no longer matches the drawn one.
    return spalte && einzeilig(t) && layout::schlichtbreite(t, reports::register_unicode_fonts(), 7) <= *spalte - (_CELL_PAD + 0.5);
}

// A text without mark-up inside it: a plain string when it fits its column; a wrapped plain
// string, which looks like the paragraph and costs far less, when it has no line breaks or tabs;
// else a paragraph.
Zelle schlicht(std::string t, std::optional<double> spalte, Schlicht aussehen = {}) {
    // An empty text takes this road too and needs no width, so the cell stays a plain empty
    // string.
    if (t.empty() || passt(t, spalte)) {
        aussehen.text = std::move(t);
        Zelle z;
        z.schlicht = std::move(aussehen);
        return z;
    }
    if (einzeilig(t)) {
        aussehen.text = std::move(t);
        aussehen.umbrechen = true;
        Zelle z;
        z.schlicht = std::move(aussehen);
        return z;
    }
    // Of the given look, colour, underline and strike-through pass into the paragraph, while bold
    // and alignment do not. The callers in this file set neither of those two.
    Zeichen z;
    z.farbe = aussehen.farbe;
    if (aussehen.unterstrichen) z.unterstrich = Linie::einfach;
    if (aussehen.durchgestrichen) z.durchstrich = Linie::einfach;
    return {{absatz({{std::move(t), z, ""}})}, 1};
}

// A whole text in one colour, underlined or struck through; nothing when it is empty.
Zelle markiert(std::string t, const Farbe& f, bool unter, bool durch, std::optional<double> spalte) {
    if (t.empty()) return {};
    return schlicht(std::move(t), spalte, Schlicht{.farbe = f, .unterstrichen = unter, .durchgestrichen = durch});
}

// The word-level mark-up of a changed text; nothing when the words give no comparison.
std::optional<Text> wortmarkup(std::u32string_view alt, std::u32string_view neu) {
    // Both texts are cut to the limit zellentext also uses, which bounds the cost of the word
    // comparison for very long cells.
    const auto segmente = word_diff(alt.substr(0, std::min(alt.size(), _MAX_CELL_CHARS)),
                                    neu.substr(0, std::min(neu.size(), _MAX_CELL_CHARS)));
    if (!segmente) return std::nullopt;
    Text t;
    for (const auto& [op, stueck] : *segmente) {
        if (stueck.empty()) continue;
        // One space goes before each non-empty segment except the first, so a removed word and its
        // replacement do not run together.
        if (!t.empty()) t.push_back({" ", {}, ""});
        Zeichen z;
        // Removed words are red and struck through, added words blue and underlined; a segment
        // with another op keeps the default look.
        if (op == "delete") z = farbig(ROT, false, true);
        else if (op == "insert") z = farbig(BLAU, true, false);
        t.push_back({to_utf8(stueck), z, ""});
    }
    // When all segments were empty there is nothing to draw, and _cell_paragraph falls back to
    // marking the whole old and new text.
    if (t.empty()) return std::nullopt;
    return t;
}

// A text followed by a small sign in its colour.
Zelle mit_zeichen(const std::string& t, const char* zeichen, const Farbe& f) {
    // The sign is set at 6, one size below the cell text. Two looks in one cell need a paragraph,
    // so this road does not try the cheaper plain string.
    Zeichen z = farbig(f);
    z.groesse = 6;
    return {{absatz({{t + " ", {}, ""}, {zeichen, z, ""}})}, 1};
}

std::string nummer(long n) { return std::to_string(n); }

// The number a collapsed run names for a row: the revised number, else the original one.
int zeilennummer(const RowDiff& r) { return r.row_new > 0 ? r.row_new : r.row_old; }

// A deleted row has no revised number and shows its old one in parentheses, such as "(7)"; other
// rows show the revised number. Green replaces red or blue when the row is one end of a move.
Zelle zeilennummernzelle(const RowDiff& r) {
    Schlicht s{.fett = true, .lage = layout::Ausrichtung::mitte};
    if (r.op == "delete") {
        s.text = "(" + nummer(r.row_old) + ")";
        s.farbe = r.moved_to > 0 ? GRUEN : ROT;
    } else if (r.op == "insert") {
        s.text = nummer(r.row_new);
        s.farbe = r.moved_from > 0 ? GRUEN : BLAU;
    } else {
        s.text = nummer(r.row_new);
        s.farbe = ZEILENGRAU;
    }
    Zelle z;
    z.schlicht = std::move(s);
    return z;
}

Zelle kopfzelle(std::string t) {
    Zelle z;
    z.schlicht = Schlicht{.text = std::move(t), .fett = true, .farbe = reports::NAVY, .lage = layout::Ausrichtung::mitte};
    return z;
}

// --- the places of the changes -------------------------------------------------------------------

// The grid positions of one sheet by the numbers and letters the change list names them by.
struct Blattverzeichnis {
    // The values are positions in col_letters and grid, not sheet numbers. Old and new names have
    // separate maps because the same letter or number can mean different places in the two files.
    std::unordered_map<std::u32string, std::size_t> spalte_neu, spalte_alt;
    std::unordered_map<int, std::size_t> zeile_neu, zeile_alt;

    // A column paired as old C and new D at position 3 is entered twice, as spalte_alt C -> 3 and
    // spalte_neu D -> 3. Empty letters and row numbers of zero are left out, and emplace keeps the
    // first entry when a name occurs again.
    explicit Blattverzeichnis(const SheetDiff& sd) {
        for (std::size_t k = 0; k < sd.col_letters.size(); ++k) {
            const auto& [la, ln] = sd.col_letters[k];
            if (!ln.empty()) spalte_neu.emplace(ln, k);
            if (!la.empty()) spalte_alt.emplace(la, k);
        }
        for (std::size_t g = 0; g < sd.grid.size(); ++g) {
            const RowDiff& r = sd.grid[g];
            if (r.row_new > 0) zeile_neu.emplace(r.row_new, g);
            // A row moved away keeps its old number for the move's source; a paired row for its cells.
            if (r.row_old > 0) zeile_alt.emplace(r.row_old, g);
        }
    }
    template <class K, class M>
    static std::optional<std::size_t> suche(const M& m, const K& k) {
        const auto t = m.find(k);
        return t == m.end() ? std::nullopt : std::optional<std::size_t>(t->second);
    }
};

// Leading capital letters and the digits after them ("B12 (3)" -> B, 12); no number when none follows.
std::pair<std::u32string, std::optional<int>> bezug_lesen(std::u32string_view ref) {
    const std::u32string t = text::strip(ref);
    std::size_t i = 0;
    while (i < t.size() && t[i] >= U'A' && t[i] <= U'Z') ++i;
    // At most seven digits are read, so the value is at most 9999999 and std::stoi cannot
    // overflow. Seven digits are enough for the last XLSX row, 1048576. The digits must follow the
    // letters directly, so "E (40)" gives E and no number.
    std::size_t j = i;
    while (j < t.size() && j - i < 7 && t[j] >= U'0' && t[j] <= U'9') ++j;
    if (j == i) return {t.substr(0, i), std::nullopt};
    return {t.substr(0, i), std::stoi(to_utf8(t.substr(i, j - i)))};
}

// The whole numbers in a text, in order.
std::vector<int> zahlen(std::u32string_view t) {
    std::vector<int> aus;
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] < U'0' || t[i] > U'9') {
            ++i;
            continue;
        }
        // A number ends after nine digits to stay within the range of int. A longer run of digits
        // is split: "1234567890" gives 123456789 and 0.
        std::size_t j = i;
        while (j < t.size() && j - i < 9 && t[j] >= U'0' && t[j] <= U'9') ++j;
        aus.push_back(std::stoi(to_utf8(t.substr(i, j - i))));
        i = j;
    }
    return aus;
}

// The texts after an arrow: "C → A" -> "A".
std::u32string nach_pfeil(std::u32string_view t) {
    const std::size_t p = t.find(U'\u2192');
    // Without an arrow the whole text comes back, so the callers then read the same reference as
    // source and destination.
    return p == std::u32string_view::npos ? std::u32string(t) : text::strip(t.substr(p + 1));
}

// Fills the row, column and source row of o with grid positions, reading c.cell according to the
// change kind. What cannot be found stays unset, and stelle later copes with a missing row or
// column.
void ort_finden(const ChangeRecord& c, const SheetDiff& sd, const Blattverzeichnis& v, Aenderungsort& o) {
    using V = Blattverzeichnis;
    const std::string& k = c.kind;
    if (k == "row_ins" || k == "row_del" || k == "row_clear") {
        const auto n = zahlen(c.cell);
        if (n.empty()) return;
        // An inserted row has a number in the new file and a deleted one in the old file. A
        // cleared row is looked up by its new number first and by the old one if that finds
        // nothing.
        if (k == "row_ins") o.zeile = V::suche(v.zeile_neu, n[0]);
        else if (k == "row_del") o.zeile = V::suche(v.zeile_alt, n[0]);
        else o.zeile = V::suche(v.zeile_neu, n[0]) ? V::suche(v.zeile_neu, n[0]) : V::suche(v.zeile_alt, n[0]);
        return;
    }
    if (k == "row_move") {
        const auto n = zahlen(c.cell);
        if (n.empty()) return;
        const std::u32string ziel = nach_pfeil(c.cell);
        const auto m = zahlen(ziel);
        // For "12 → 5" the 5 is looked up among the new row numbers as the destination and the 12
        // among the old ones as the source.
        if (!m.empty()) o.zeile = V::suche(v.zeile_neu, m[0]);
        o.quellzeile = V::suche(v.zeile_alt, n[0]);
        // If the destination is not in the grid, the source becomes the place of the change and
        // quellzeile is left empty, so the change still has a row to point to when either end is
        // found.
        if (!o.zeile) std::swap(o.zeile, o.quellzeile);
        return;
    }
    if (k == "col_ins" || k == "col_del" || k == "col_clear" || k == "col_move") {
        // A moved column is placed at its destination, the letters after the arrow: "C → A" is
        // looked up as A.
        const auto [buchstaben, zahl] = bezug_lesen(k == "col_move" ? nach_pfeil(c.cell) : std::u32string(c.cell));
        if (k == "col_del") o.spalte = V::suche(v.spalte_alt, buchstaben);
        else o.spalte = V::suche(v.spalte_neu, buchstaben) ? V::suche(v.spalte_neu, buchstaben) : V::suche(v.spalte_alt, buchstaben);
        return;
    }
    const auto [buchstaben, zahl] = bezug_lesen(c.cell);
    if (buchstaben.empty()) return;
    if (!zahl) {  // a column of format changes, "E (40)"
        o.spalte = V::suche(v.spalte_neu, buchstaben) ? V::suche(v.spalte_neu, buchstaben) : V::suche(v.spalte_alt, buchstaben);
        return;
    }
    // The reference is the new letter and number where the row and column have them, else the old.
    const auto sn = V::suche(v.spalte_neu, buchstaben);
    // The new reference counts only when row and column are both found; a hit on one side alone
    // could pair a new row with a column that exists in the old file alone.
    const auto zn = V::suche(v.zeile_neu, *zahl);
    if (sn && zn) {
        o.zeile = zn;
        o.spalte = sn;
        return;
    }
    const auto sa = V::suche(v.spalte_alt, buchstaben);
    const auto za = V::suche(v.zeile_alt, *zahl);
    // The old reference is refused when the grid cell it leads to has both a new row number and a
    // new column letter. Such a cell goes by its new reference, so the match by old names would
    // point to the wrong cell.
    if (sa && za && !(sd.grid[*za].row_new > 0 && !sd.col_letters[*sa].second.empty())) {
        o.zeile = za;
        o.spalte = sa;
        return;
    }
    // As a last resort row and column are settled separately, each by its new name if known and
    // else by its old one. Either may stay unset.
    o.zeile = zn ? zn : za;
    o.spalte = sn ? sn : sa;
}

// --- one chunk of columns ----------------------------------------------------------------------

// A merged range drawn as one cell in a chunk.
struct Verbund {
    // zeile and spalte are positions in the whole sheet grid, not in the chunk; zeilen and spalten
    // are counts.
    std::size_t zeile, spalte, zeilen, spalten;
};

// Draws the columns from von up to but not including bis as one table. stelle and tabelle read the
// same records of collapsed runs and merged ranges, so a destination lands on a cell that is
// really drawn. The sheet and the callbacks are held by reference and must outlive the object.
class Abschnitt {
public:
    Abschnitt(const SheetDiff& sd, std::size_t von, std::size_t bis, double spaltenbreite, std::string_view lang,
              const Rueckmeldung& rueck)
        : sd_(sd), von_(von), bis_(bis), breite_(spaltenbreite), lang_(lang), rueck_(rueck) {
        // The runs must be found first, because verbuende_finden reads lauf_von_ to leave out
        // ranges that touch a collapsed row.
        leerlaeufe_finden();
        verbuende_finden();
    }

    // Where the destination of an anchor goes in this chunk: (grid row or -1 for the head,
    // grid column or -1 for the row number); nothing when it does not belong here.
    std::optional<std::pair<long, long>> stelle(const Rasteranker& a, bool erster) const {
        if (a.spalte && (*a.spalte < von_ || *a.spalte >= bis_)) return std::nullopt;
        // A change without a column concerns the whole row, which appears in every chunk. Its
        // destination goes into the first chunk alone, so that the name is set once.
        if (!a.spalte && !erster) return std::nullopt;
        // A change with a column but no row goes to that column's head cell; with neither there is
        // no cell to point to.
        if (!a.zeile) return a.spalte ? std::optional(std::pair<long, long>(-1, static_cast<long>(*a.spalte))) : std::nullopt;
        const std::size_t g = *a.zeile;
        if (g >= sd_.grid.size()) return std::nullopt;
        // A row inside a collapsed run has no table row of its own. If grid rows 10 to 15 are
        // collapsed, a change in row 12 leads to (10, -1), the number cell of the run, whatever
        // its column.
        if (lauf_von_[g] >= 0) return std::pair<long, long>(lauf_von_[g], -1);
        if (!a.spalte) return std::pair<long, long>(static_cast<long>(g), -1);
        // A cell covered by a merged range is not drawn by itself, so its destination moves to the
        // top left cell of that range.
        if (const auto t = verdeckt_von_.find({g, *a.spalte}); t != verdeckt_von_.end()) return t->second;
        return std::pair<long, long>(static_cast<long>(g), static_cast<long>(*a.spalte));
    }

    // Builds the head row and one table row per grid row or collapsed run. Keys of ziele are the
    // pairs stelle returns. The names are moved out of the map, so it is used up afterwards and
    // each chunk needs its own.
    std::shared_ptr<layout::Tabelle> tabelle(std::map<std::pair<long, long>, std::vector<std::string>>& ziele) {
        const std::size_t n = bis_ - von_;
        auto zellziele = [&](Zelle& z, long g, long k) {
            if (const auto t = ziele.find({g, k}); t != ziele.end()) z.ziele = std::move(t->second);
        };
        std::vector<layout::Tabellenzeile> zeilen;
        layout::Tabellenzeile kopf{kopfzelle(tr("xl_row", lang_))};
        zellziele(kopf[0], -1, -1);
        for (std::size_t k = von_; k < bis_; ++k) {
            const auto& [la, ln] = sd_.col_letters[k];
            // A column that exists in the old file alone shows its old letter in parentheses, like
            // the number of a deleted row.
            kopf.push_back(kopfzelle(!ln.empty() ? to_utf8(ln) : "(" + to_utf8(la) + ")"));
            zellziele(kopf.back(), -1, static_cast<long>(k));
        }
        zeilen.push_back(std::move(kopf));

        std::vector<std::vector<std::uint8_t>> gruende;
        const std::size_t gesamt = sd_.grid.size();
        for (std::size_t g = 0; g < gesamt;) {
            if (lauf_von_[g] >= 0) {
                // The loop jumps past the end of each run, so g is the run's first row here and
                // lauf_bis_ has an entry for it.
                const std::size_t ende = lauf_bis_.at(g);
                zeilen.push_back(leerlauf(g, ende));
                zellziele(zeilen.back()[0], static_cast<long>(g), -1);
                // The run gets a row of KEIN codes although it has no colour, because _bg_bereiche
                // counts table rows by position in gruende. Without it every background below
                // would slip up by one row.
                gruende.emplace_back(n, KEIN);
                g = ende + 1;
                continue;
            }
            const RowDiff& r = sd_.grid[g];
            layout::Tabellenzeile zeile{zeilennummernzelle(r)};
            zellziele(zeile[0], static_cast<long>(g), -1);
            std::vector<std::uint8_t> farben(n, KEIN);
            for (std::size_t k = von_; k < bis_; ++k) {
                // In the first row of a merged range the spanning cell stands for these columns,
                // so no cell is added for them. The lower rows of the range still receive one cell
                // per column.
                if (innen_.count({g, k})) continue;
                const Verbund* v = nullptr;
                if (const auto t = anker_.find({g, k}); t != anker_.end()) v = &t->second;
                // A merged cell is measured against the width of all its columns, so its text can
                // stay a plain string where a single column would force a line break.
                const double weite = breite_ * static_cast<double>(v ? v->spalten : 1);
                // A row may hold fewer cells than the sheet has columns; the missing ones are
                // drawn empty and keep the code KEIN.
                Zelle z = k < r.cells.size() ? _cell_paragraph(r.cells[k], r.op, zeile_bewegt(r), weite) : Zelle{};
                if (v) {
                    z.spanne = static_cast<int>(v->spalten);
                    z.zeilen = static_cast<int>(v->zeilen);
                }
                zellziele(z, static_cast<long>(g), static_cast<long>(k));
                zeile.push_back(std::move(z));
                if (k < r.cells.size()) farben[k - von_] = grund(r.cells[k], r);
            }
            // The loop above skipped the covered cells of the first row before setting their
            // codes. They are filled in here so that the background spans the whole range.
            for (std::size_t k = von_; k < bis_; ++k)
                if (innen_.count({g, k}) && k < r.cells.size()) farben[k - von_] = grund(r.cells[k], r);
            zeilen.push_back(std::move(zeile));
            gruende.push_back(std::move(farben));
            // Progress is counted in grid rows and starts again with each chunk. pruefen throws
            // when the user has cancelled, which abandons the half-built table.
            if ((g + 1) % _TAKT == 0) {
                if (rueck_.fortschritt) rueck_.fortschritt("grid", static_cast<long>(g + 1), static_cast<long>(gesamt));
                rueck_.pruefen();
            }
            ++g;
        }

        std::vector<layout::Hintergrund> flaechen = _bg_bereiche(gruende, grundfarbe);
        // _bg_bereiche counts from the first data row and data column. The table has a head row
        // above and the row number column to the left, so all four bounds move by one.
        for (layout::Hintergrund& h : flaechen) {
            ++h.erste_zeile;
            ++h.letzte_zeile;
            ++h.erste_spalte;
            ++h.letzte_spalte;
        }
        layout::Tabellenstil ts = tabellenstil();
        ts.polster_links = ts.polster_rechts = 2;
        ts.polster_oben = ts.polster_unten = 1.5;
        ts.familie = reports::register_unicode_fonts();
        // Size and line spacing repeat those of stil_gridcell, so that plain strings and
        // paragraphs look alike side by side.
        ts.groesse = 7;
        ts.zeilenabstand = 9;
        std::vector<double> spalten{ZEILENNUMMER_BREITE};
        spalten.insert(spalten.end(), n, breite_);
        return std::make_shared<layout::Tabelle>(std::move(zeilen), std::move(spalten), std::move(ts), 1,
                                                 std::move(flaechen));
    }

private:
    const SheetDiff& sd_;
    std::size_t von_, bis_;
    double breite_;
    std::string lang_;
    const Rueckmeldung& rueck_;
    std::vector<long> lauf_von_;                  // per grid row: the first row of its collapsed run, or -1
    std::map<std::size_t, std::size_t> lauf_bis_;  // first row of a run -> its last
    std::map<std::pair<std::size_t, std::size_t>, Verbund> anker_;  // top left cell of a merged range drawn as one
    std::set<std::pair<std::size_t, std::size_t>> innen_;          // the other cells of such a range in its first row
    // Holds each covered cell of a drawn range, in all its rows, with the range's top left cell as
    // the value. innen_ is limited to the first row because tabelle leaves cells out there alone.
    std::map<std::pair<std::size_t, std::size_t>, std::pair<long, long>> verdeckt_von_;

    // Extends each run of empty rows as far as it goes and records it when it reaches
    // _LEERLAUF_SCHWELLE; shorter runs are drawn row by row. Emptiness is judged by the columns of
    // this chunk, so the same row can be collapsed in one chunk and drawn in another.
    void leerlaeufe_finden() {
        const std::size_t gesamt = sd_.grid.size();
        lauf_von_.assign(gesamt, -1);
        for (std::size_t g = 0; g < gesamt;) {
            if (!_zeile_leer_im_abschnitt(sd_.grid[g], von_, bis_)) {
                ++g;
                continue;
            }
            std::size_t e = g;
            while (e + 1 < gesamt && _zeile_leer_im_abschnitt(sd_.grid[e + 1], von_, bis_)) ++e;
            if (e - g + 1 >= _LEERLAUF_SCHWELLE) {
                for (std::size_t i = g; i <= e; ++i) lauf_von_[i] = static_cast<long>(g);
                lauf_bis_[g] = e;
            }
            g = e + 1;
        }
    }

    void verbuende_finden() {
        for (const auto& [gz, gs, zn, sn] : sd_.merges_grid) {
            // The sizes are checked before they become std::size_t, where a negative count would
            // turn into a huge one. A range of a single cell needs no span.
            if (zn < 1 || sn < 1 || zn * sn <= 1) continue;
            const auto z0 = static_cast<std::size_t>(gz), s0 = static_cast<std::size_t>(gs);
            const auto zeilen = static_cast<std::size_t>(zn), spalten = static_cast<std::size_t>(sn);
            // A range that crosses the edge of the chunk is drawn as separate cells. With columns
            // 0 to 7 in the chunk (bis_ = 8), a range three wide starting at 6 would end at 9 and
            // is left out.
            if (s0 < von_ || s0 + spalten > bis_ || z0 + zeilen > sd_.grid.size()) continue;
            bool gezeichnet = true;
            // A collapsed row is not drawn singly, so a range with such a row could not span its
            // full number of rows.
            for (std::size_t g = z0; g < z0 + zeilen; ++g) gezeichnet = gezeichnet && lauf_von_[g] < 0;
            if (!gezeichnet) continue;
            // When ranges overlap, the first one in merges_grid is kept and later ones are
            // ignored, since a cell cannot belong to two spans.
            bool frei = !anker_.count({z0, s0});
            for (std::size_t g = z0; g < z0 + zeilen && frei; ++g)
                for (std::size_t k = s0; k < s0 + spalten && frei; ++k) frei = !verdeckt_von_.count({g, k});
            if (!frei) continue;
            anker_[{z0, s0}] = {z0, s0, zeilen, spalten};
            for (std::size_t g = z0; g < z0 + zeilen; ++g)
                for (std::size_t k = s0; k < s0 + spalten; ++k) {
                    if (g == z0 && k == s0) continue;
                    verdeckt_von_[{g, k}] = {static_cast<long>(z0), static_cast<long>(s0)};
                    if (g == z0) innen_.insert({g, k});
                }
        }
    }

    // The first cell shows the numbers of the first and last row; the second spans all data
    // columns so that the row fills the table. The count n comes from grid positions: first 11 and
    // last 19 give 9.
    layout::Tabellenzeile leerlauf(std::size_t erste, std::size_t letzte) const {
        const int a = zeilennummer(sd_.grid[erste]);
        const int b = zeilennummer(sd_.grid[letzte]);
        Zelle nummern;
        nummern.schlicht = Schlicht{.text = nummer(a) + "\u2013" + nummer(b), .fett = true, .farbe = ZEILENGRAU,
                                    .lage = layout::Ausrichtung::mitte};
        const std::string t = tr("xl_grid_leerlauf", lang_, {{"a", a}, {"b", b}, {"n", static_cast<long>(letzte - erste + 1)}});
        Zelle rest{{absatz({{t, farbig(LEERLAUFGRAU), ""}})}, static_cast<int>(bis_ - von_)};
        return {std::move(nummern), std::move(rest)};
    }
};

}  // namespace

// The look shared by tables of this PDF; tabelle adds the tighter padding and the small font for
// the cell grids.
layout::Tabellenstil tabellenstil() {
    layout::Tabellenstil ts;
    ts.gitter = 0.4;
    ts.gitterfarbe = farbe(marken::RAHMENGRAU);
    ts.kopf_hintergrund = farbe(marken::FILL_HEAD);
    ts.lage = layout::Ausrichtung::links;
    return ts;
}

Zeichen farbig(const Farbe& f, bool unter, bool durch) {
    Zeichen z;
    z.farbe = f;
    if (unter) z.unterstrich = Linie::einfach;
    if (durch) z.durchstrich = Linie::einfach;
    return z;
}

// Built at the first call, because it needs the registered fonts, and then shared by all cell
// paragraphs.
const layout::Absatzstil& stil_gridcell() {
    static const layout::Absatzstil s = [] {
        layout::Absatzstil a;
        a.name = "GridCell";
        a.familie = reports::register_unicode_fonts();
        a.groesse = 7;
        a.zeilenabstand = 9;
        return a;
    }();
    return s;
}

const layout::Absatzstil& stil_gridhead() {
    static const layout::Absatzstil s = [] {
        layout::Absatzstil a = stil_gridcell();
        a.name = "GridHead";
        a.fett = true;
        a.farbe = reports::NAVY;
        a.ausrichtung = layout::Ausrichtung::mitte;
        return a;
    }();
    return s;
}

std::size_t spalten_je_abschnitt(double nutzbreite) {
    // The 1e-9 catches a quotient that rounding leaves just under a whole number: 7.9999999999
    // still gives 8 columns. At least one column is returned even on a narrow page, since
    // _sheet_grid_tables steps by this value and would not advance with zero.
    const double n = std::floor((nutzbreite - ZEILENNUMMER_BREITE) / SPALTE_MIN + 1e-9);
    return n < 1 ? 1 : static_cast<std::size_t>(n);
}

void Rueckmeldung::pruefen() const {
    // An unset abbrechen means that the run cannot be cancelled here.
    if (abbrechen && abbrechen()) throw AbgebrochenError();
}

std::vector<Aenderungsort> _aenderungsorte(const WorkbookDiff& diff) {
    std::unordered_map<std::u32string, std::size_t> blaetter;
    // If two sheets share a name, the first one is found.
    for (std::size_t i = 0; i < diff.sheets.size(); ++i) blaetter.emplace(diff.sheets[i].name, i);
    std::map<std::size_t, Blattverzeichnis> verzeichnisse;
    std::vector<Aenderungsort> orte;
    orte.reserve(diff.changes.size());
    for (const ChangeRecord& c : diff.changes) {
        // The entry is added before any of the checks can skip the change, so that orte[i] belongs
        // to diff.changes[i] even when no place is found.
        Aenderungsort& o = orte.emplace_back();
        if (c.sheet.empty()) continue;
        const auto b = blaetter.find(c.sheet);
        if (b == blaetter.end()) continue;
        o.blatt = b->second;
        const SheetDiff& sd = diff.sheets[b->second];
        // A sheet without a grid still keeps o.blatt, so the change can be tied to its sheet
        // though not to a cell.
        if (sd.grid.empty() || sd.col_letters.empty()) continue;
        // The directory of a sheet is built at its first change and reused, which spares a pass
        // over the whole grid for every further change.
        auto v = verzeichnisse.find(b->second);
        if (v == verzeichnisse.end()) v = verzeichnisse.emplace(b->second, Blattverzeichnis(sd)).first;
        ort_finden(c, sd, v->second, o);
    }
    return orte;
}

bool _zeile_leer_im_abschnitt(const RowDiff& r, std::size_t von, std::size_t bis) {
    // A changed or moved row must stay visible even where this chunk shows no text of it, so it
    // does not join a collapsed run.
    if (r.op != "equal" || zeile_bewegt(r)) return false;
    for (std::size_t k = von; k < std::min(bis, r.cells.size()); ++k) {
        const CellDiff& c = r.cells[k];
        if (c.op != "equal") return false;
        // Comments count as content too: a cell without text but with a comment keeps its row out
        // of a run. Cells missing at the end of a short row count as empty.
        if (!leer(c.old()) || !leer(c.neu()) || !leer(c.old_kommentar()) || !leer(c.new_kommentar())) return false;
    }
    return true;
}

// Tests the ops in nearly the order of grund, so that text marks and background agree. In moved
// rows green replaces the usual colour, while underline and strike-through still tell destination
// from source.
Zelle _cell_paragraph(const CellDiff& c, std::string_view row_op, bool moved, std::optional<double> spalte) {
    if (row_op == "insert" || c.op == "insert" || c.op == "colins")
        return markiert(zellentext(c.neu()), moved ? GRUEN : BLAU, true, false, spalte);
    if (row_op == "delete" || c.op == "delete" || c.op == "coldel")
        return markiert(zellentext(c.old()), moved ? GRUEN : ROT, false, true, spalte);
    if (c.op == "change") {
        // If the words give no comparison, the whole old text is struck through and the new one
        // follows underlined; a side that is empty is left out.
        if (auto t = wortmarkup(c.old(), c.neu())) return {{absatz(std::move(*t))}, 1};
        Text t;
        if (!c.old().empty()) t.push_back({zellentext(c.old()), farbig(ROT, false, true), ""});
        if (!c.neu().empty()) {
            if (!t.empty()) t.push_back({" ", {}, ""});
            t.push_back({zellentext(c.neu()), farbig(BLAU, true, false), ""});
        }
        if (t.empty()) return {};
        return {{absatz(std::move(t))}, 1};
    }
    if (c.op == "formula") return mit_zeichen(zellentext(c.neu()), "\u0192", FORMELZEICHEN);
    if (c.op == "format") return mit_zeichen(zellentext(!c.neu().empty() ? c.neu() : c.old()), "\u25A0", FORMATZEICHEN);
    // _plain_cell: the new text, else the old.
    return schlicht(zellentext(!c.neu().empty() ? c.neu() : c.old()), spalte);
}

// Joins equal codes first along each row and then downwards, giving rectangles with inclusive
// bounds. The rows {2,2,0}, {2,2,0}, {2,0,0} give columns 0 to 1 over rows 0 to 1, and column 0 in
// row 2. Fewer rectangles mean less to draw than one per cell.
std::vector<layout::Hintergrund> _bg_bereiche(const std::vector<std::vector<std::uint8_t>>& zeilen,
                                              const std::function<layout::Farbe(std::uint8_t)>& farbe) {
    struct Lauf {
        std::size_t von, bis;
        std::uint8_t code;
        // Columns and code together form the key, so a rectangle grows downwards only while the
        // next row has a run with the same bounds and the same colour.
        bool operator<(const Lauf& o) const { return std::tie(von, bis, code) < std::tie(o.von, o.bis, o.code); }
    };
    std::vector<layout::Hintergrund> aus;
    std::map<Lauf, std::size_t> offen;  // run -> its first row
    auto schliessen = [&](const Lauf& l, std::size_t erste, std::size_t letzte) {
        aus.push_back({erste, letzte, l.von, l.bis, farbe(l.code)});
    };
    for (std::size_t r = 0; r < zeilen.size(); ++r) {
        std::map<Lauf, std::size_t> jetzt;
        const auto& z = zeilen[r];
        for (std::size_t k = 0; k < z.size();) {
            if (z[k] == KEIN) {
                ++k;
                continue;
            }
            std::size_t e = k;
            while (e + 1 < z.size() && z[e + 1] == z[k]) ++e;
            const Lauf l{k, e, z[k]};
            const auto t = offen.find(l);
            // A run already open in the row above keeps its first row; a new one starts at r.
            jetzt.emplace(l, t == offen.end() ? r : t->second);
            k = e + 1;
        }
        // Runs that do not go on in this row end in the one before. In row 0 nothing is open yet,
        // so r - 1 does not wrap around.
        for (const auto& [l, erste] : offen)
            if (!jetzt.count(l)) schliessen(l, erste, r - 1);
        offen = std::move(jetzt);
    }
    for (const auto& [l, erste] : offen) schliessen(l, erste, zeilen.size() - 1);
    // Runs close in an order that depends on their length. Sorting by first row and column makes
    // the result stable, and as the rectangles do not overlap, no two share both values.
    std::sort(aus.begin(), aus.end(), [](const layout::Hintergrund& a, const layout::Hintergrund& b) {
        return std::tie(a.erste_zeile, a.erste_spalte) < std::tie(b.erste_zeile, b.erste_spalte);
    });
    return aus;
}

// Splits the columns into chunks that fit the page and puts one table per chunk, with a gap after
// it, into the story. A sheet without columns or rows gets a single line of text instead.
layout::Story _sheet_grid_tables(const SheetDiff& sd, double nutzbreite, std::string_view lang,
                                 const std::vector<Rasteranker>& anker, const Rueckmeldung& rueck) {
    layout::Story story;
    const std::size_t spalten = sd.col_letters.size();
    if (spalten == 0 || sd.grid.empty()) {
        story.push_back(std::make_shared<layout::Absatz>(Text{{tr("xl_unchanged", lang), {}, ""}}, reports::pdf_stile().body));
        return story;
    }
    const std::size_t je = spalten_je_abschnitt(nutzbreite);
    for (std::size_t von = 0; von < spalten; von += je) {
        const std::size_t bis = std::min(spalten, von + je);
        // The columns share the width left beside the row numbers. A last chunk with fewer columns
        // gets wider ones, up to SPALTE_MAX.
        const double breite = std::min((nutzbreite - ZEILENNUMMER_BREITE) / static_cast<double>(bis - von), SPALTE_MAX);
        Abschnitt abschnitt(sd, von, bis, breite, lang, rueck);
        std::map<std::pair<long, long>, std::vector<std::string>> ziele;
        // The chunks do not overlap, and anchors without a column are taken by the first chunk
        // alone, so each name is set in at most one table.
        for (const Rasteranker& a : anker)
            if (const auto s = abschnitt.stelle(a, von == 0)) ziele[*s].push_back(a.name);
        story.push_back(abschnitt.tabelle(ziele));
        story.push_back(std::make_shared<layout::Abstand>(0.35 * layout::CM));
    }
    return story;
}

}  // namespace quarvel::spreadsheet::pdfraster
