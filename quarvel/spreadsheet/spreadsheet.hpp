// The records of the spreadsheet comparison and the one entry for reading a workbook.
//
// A read workbook (Workbook of Sheets of Cells) comes from read_workbook, which picks the
// reader by the file's extension: XLSX and XLSM (xlsx.cpp, own streaming reader on libzip and
// libxml2), XLS (xls.cpp, FreeXL plus a scan of the BIFF records FreeXL keeps to itself), ODS
// (ods.cpp) and CSV (csv.cpp). Values, display texts and format signatures are formed alike by
// every reader (werte.hpp); formulas are judged by formelform.hpp.
//
// Rows and columns are 1-based in every record and reference (column letters count to base 26
// without a zero, A = 1); positions inside a result grid count from 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel::spreadsheet {

// The extensions compared cell by cell (lower case).
inline constexpr std::array<std::string_view, 5> SPREADSHEET_EXTENSIONS = {".csv", ".ods", ".xls", ".xlsm", ".xlsx"};
// Rows and columns read per sheet; a sheet beyond them is cut and flagged as truncated.
inline constexpr int MAX_ROWS_PER_SHEET = 20000;
inline constexpr int MAX_COLS_PER_SHEET = 256;
// Stands in a width or height finding for a size that is the sheet's default.
inline constexpr std::u32string_view MASS_STANDARD = U"{standard}";

// The options of one spreadsheet comparison, built by a front end and never changed during it.
struct Optionen {
    int rundung = -1;                       // decimal places numbers are rounded to; -1: none
    std::vector<std::u32string> ausschluss;  // columns left out, by header text or letter
    std::u32string schluessel;              // key column by header text or letter; empty: found automatically
    std::string sprache;                    // report language; its first two letters decide number grouping
    bool masse = true;                      // compare explicit column widths and row heights
    std::string meldungssprache = "de";     // language of refusals and of the notices of the result
};
inline const Optionen STANDARD{};

// A workbook file that cannot be read: damaged, encrypted, or of a kind inside the format that
// is not read (such as an Excel 2-4 file). The message is one sentence naming the file.
class MappeUnlesbar : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "MappeUnlesbar"; }
};

// One read cell. A sheet can hold millions of them, so the record is compact: the display text
// is stored only where it differs from the value, the format signature is shared by all cells
// of one style, and formula, comment and hyperlink live in a small block that only cells with
// one of them carry. A cell created with an empty display text shows its value.
class Cell {
public:
    using Signatur = std::shared_ptr<const std::u32string>;

    Cell() = default;
    Cell(std::u32string value, std::u32string disp = {}, std::u32string formula = {});

    // The comparison key: the stored value in a stable text form (empty for an empty cell).
    const std::u32string& value() const noexcept { return value_; }
    // The display text as the user sees it.
    const std::u32string& disp() const noexcept { return disp_.empty() ? value_ : disp_; }
    // The formula with its leading "=", or empty.
    const std::u32string& formula() const noexcept;
    // The format signature; empty for the default format.
    const std::u32string& fmt() const noexcept;
    // The comment text (runs of white space reduced to one blank), or empty.
    const std::u32string& kommentar() const noexcept;
    // The hyperlink target; one inside the workbook begins with "#".
    const std::u32string& hyperlink() const noexcept;

    void set_formula(std::u32string formula);
    void set_fmt(std::u32string fmt);
    void set_fmt(Signatur fmt);  // shared by the cells of one style
    void set_kommentar(std::u32string kommentar);
    void set_hyperlink(std::u32string hyperlink);

    // Empty for trimming: no value, no formula, no comment and no hyperlink (a format alone
    // does not count).
    bool leer() const noexcept { return value_.empty() && !zusatz_; }

    friend bool operator==(const Cell& a, const Cell& b);

private:
    struct Zusatz {
        std::u32string formula, kommentar, hyperlink;
        bool leer() const { return formula.empty() && kommentar.empty() && hyperlink.empty(); }
    };
    template <class Setzen>
    void zusatz_aendern(Setzen setzen);

    std::u32string value_;
    std::u32string disp_;  // empty while the display text is the value
    Signatur fmt_;
    std::shared_ptr<const Zusatz> zusatz_;
};

using Zeile = std::vector<Cell>;

// A rectangle of cells, 1-based and inclusive.
struct Bereich {
    int erste_zeile = 0;
    int erste_spalte = 0;
    int letzte_zeile = 0;
    int letzte_spalte = 0;
    friend bool operator==(const Bereich&, const Bereich&) = default;
    friend auto operator<=>(const Bereich&, const Bereich&) = default;
};

// A chart: its type (such as barChart), its title and its data references.
struct Diagramm {
    std::u32string typ;
    std::u32string titel;
    std::vector<std::u32string> bereiche;
    friend bool operator==(const Diagramm&, const Diagramm&) = default;
};

// A pivot table: name, source range and the field names of its rows, columns and values.
struct Pivot {
    std::u32string name;
    std::u32string quelle;
    std::vector<std::u32string> zeilen;
    std::vector<std::u32string> spalten;
    std::vector<std::u32string> werte;
    friend bool operator==(const Pivot&, const Pivot&) = default;
};

using Regel = std::pair<std::u32string, std::u32string>;  // (range as stored, one-line rule text)

// What a sheet holds beyond the limits: not read cell by cell, but as one digest per row of its
// values, formulas (in relative form, so that a row that only moved keeps its digest) and format
// signatures, so that a comparison can still say whether it differs. A digest is the sum of the
// probes of the row's filled cells (zellprobe in ueberhang.hpp); 0 for a row without any.
struct Ueberhang {
    int zeilen = 0;   // rows up to the last filled one, when more than MAX_ROWS_PER_SHEET; else 0
    int spalten = 0;  // columns up to the last filled one, when more than MAX_COLS_PER_SHEET; else 0
    // Per read row (index as in rows): the digest of its cells beyond the column limit, and
    // their number. Empty when no row reaches beyond it.
    std::vector<std::uint64_t> rechts;
    std::vector<int> rechts_zellen;
    // Per row beyond the row limit (row MAX_ROWS_PER_SHEET + 1 + index): the digest of its cells
    // up to the column limit and that of its cells beyond it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> danach;
    // False when the file holds more beyond the limits than is read even as digests (a file
    // repeating rows and cells far beyond what it stores): that part is not compared.
    bool vollstaendig = true;
    // When not vollstaendig: the last row (1-based) up to which every digest was collected whole;
    // the digests above hold only those rows, and only they are compared.
    int gelesen_bis = 0;
    friend bool operator==(const Ueberhang&, const Ueberhang&) = default;
};

// One read sheet. Row i (from 0) is sheet row i+1 and its cell j is column j+1; rows may differ
// in length; empty rows between filled ones stay, empty rows and columns at the end are
// trimmed. Only the XLSX/XLSM reader fills the properties after merges; the XLS and ODS
// readers fill merges; the CSV reader neither. Every reader fills ueberhang.
struct Sheet {
    std::u32string name;
    std::vector<Zeile> rows;
    bool truncated = false;  // content lies beyond the limits (see ueberhang)
    Ueberhang ueberhang;
    std::vector<Bereich> merges;
    bool schutz = false;
    bool versteckt = false;  // hidden or very hidden
    std::set<int> zeilen_versteckt;
    std::set<int> spalten_versteckt;
    std::vector<Regel> gueltigkeit;  // data validations
    std::vector<Regel> bedingt;      // conditional formats, one entry per rule
    std::map<std::string, int> objekte;  // "diagramme", "bilder", "pivot"; only counts above 0
    std::map<int, double> spaltenbreiten;  // explicit widths in the file's unit, 2 places
    std::map<int, double> zeilenhoehen;    // explicit heights in points, 2 places
    double breite_standard = 0.0;
    double hoehe_standard = 0.0;
    std::vector<Diagramm> diagramme;
    std::vector<Pivot> pivots;

    // The length of the longest row (0 without rows).
    std::size_t ncols() const;
};

// One read file.
struct Workbook {
    std::vector<Sheet> sheets;
    long uncached = 0;         // formula cells without a stored result (XLSX/XLSM only)
    bool no_formulas = false;  // the format gives no formulas (XLS)
    std::map<std::u32string, std::u32string> namen;  // workbook-wide defined names and their references
    bool csv = false;
    std::string makro_pruefsumme;  // first 16 hex digits of the SHA-256 of xl/vbaProject.bin, or empty
};

// A position map of a sheet pair: an old 1-based row or column number to the new one, or
// nothing where it was deleted. monoton: the new numbers rise with the old ones; bereich: the
// old sheet's count (numbers above it lie outside the compared range); identitaet: every paired
// number maps to itself. A plain table is a map with bereich 0 and no flags.
struct Positionskarte {
    std::function<std::optional<int>(int)> abbilden;
    bool monoton = false;
    int bereich = 0;
    bool identitaet = false;

    std::optional<int> operator()(int nummer) const { return abbilden ? abbilden(nummer) : std::optional<int>(nummer); }
    // A plain table: a number missing from it was deleted.
    static Positionskarte tabelle(std::map<int, int> eintraege);
};

// One cell of a result grid, compact like Cell: a grid holds every cell of both sheets. The
// operation and the follow-on kind are static texts; the new display text is stored only where it
// differs from the old one, and formulas, format signatures, comments and hyperlinks live in a
// small block that only cells with one of them carry.
//
// op: "equal" nothing differs; "change" the values differ; "formula" the formulas are not
// equivalent; "format" only the format signature differs; "folge" a follow-on change (kind in
// folge_art: "bezug" references carried along or a sheet renamed, "neuberechnet" the result
// recalculated, "nummer" a running number renumbered); "kommentar" or "hyperlink" only that
// differs; "colins"/"coldel" the cell lies in an inserted or deleted column of a paired row;
// "insert"/"delete" the cell belongs to an inserted or deleted row. Assign only string literals
// to op and folge_art.
class CellDiff {
public:
    std::string_view op = "equal";
    std::string_view folge_art;
    // For "change": the values differ only in type, or their display texts are equal and not empty.
    bool typ_wechsel = false;

    CellDiff() = default;
    explicit CellDiff(std::string_view op_) : op(op_) {}

    // Display texts of the old and the new cell.
    const std::u32string& old() const noexcept { return old_; }
    const std::u32string& neu() const noexcept { return neu_wie_alt_ ? old_ : neu_; }
    void set_texte(std::u32string old, std::u32string neu);

    const std::u32string& old_formula() const noexcept;
    const std::u32string& new_formula() const noexcept;
    void set_formeln(std::u32string old, std::u32string neu);
    // Format signatures; set for "format".
    const std::u32string& old_fmt() const noexcept;
    const std::u32string& new_fmt() const noexcept;
    void set_formate(std::u32string old, std::u32string neu);
    // Both comment texts, set when the comments differ.
    const std::u32string& old_kommentar() const noexcept;
    const std::u32string& new_kommentar() const noexcept;
    void set_kommentare(std::u32string old, std::u32string neu);
    // Both hyperlink targets, set when the targets differ.
    const std::u32string& old_hyperlink() const noexcept;
    const std::u32string& new_hyperlink() const noexcept;
    void set_hyperlinks(std::u32string old, std::u32string neu);

    friend bool operator==(const CellDiff& a, const CellDiff& b);

private:
    struct Zusatz {
        std::u32string old_formula, new_formula, old_fmt, new_fmt, old_kommentar, new_kommentar, old_hyperlink,
            new_hyperlink;
        bool leer() const;
    };
    template <class Setzen>
    void zusatz_aendern(Setzen setzen);
    void paar_setzen(std::u32string Zusatz::*alt, std::u32string Zusatz::*neu, std::u32string a, std::u32string b);

    std::u32string old_;
    std::u32string neu_;
    bool neu_wie_alt_ = false;
    std::shared_ptr<const Zusatz> zusatz_;
};

// One row of a result grid. A moved row stays in the grid twice: as a deleted row at its old
// place (moved_to) and as an inserted row at its new place (moved_from).
struct RowDiff {
    std::string op;  // equal (paired, nothing differs), pair (paired, something differs), insert, delete
    int row_old = 0;
    int row_new = 0;
    std::vector<CellDiff> cells;
    int moved_to = 0;      // on a moved-out row: the new number of its target
    int moved_from = 0;    // on a moved-in row: the old number of its source
    bool move_start = false;  // first row of a block of moved rows, on both sides
    int move_count = 0;       // with move_start: the rows in the block
    // On a moved-in row: the cells (grid column, cell) that changed between source and target.
    std::vector<std::pair<std::size_t, CellDiff>> move_aenderungen;
    friend bool operator==(const RowDiff&, const RowDiff&) = default;
};

// One entry of the spreadsheet change list (its kinds and the forms of cell, old and new are
// listed in mappenvergleich.cpp). Kinds beginning "folge_" are follow-on entries: consequences
// of another change, listed but never counted; the number in brackets at the end of their cell
// is the number of cells they stand for (1 without brackets).
struct ChangeRecord {
    std::u32string sheet;
    std::u32string cell;
    std::string kind;
    std::u32string old, neu;
    std::u32string kopf;
    friend bool operator==(const ChangeRecord&, const ChangeRecord&) = default;
};

struct Blattbefund {
    std::string kind;
    std::u32string old, neu;
    friend bool operator==(const Blattbefund&, const Blattbefund&) = default;
};

// What lay beyond the limits of a sheet pair, compared row by row through the digests of
// Ueberhang: rows beyond the row limit are aligned in order (a row that only moved with inserted
// or deleted rows above it has an equal partner), and the part of a paired row beyond the column
// limit is compared with its partner's.
// One place where the part beyond the limits differs: the old rows von_alt to bis_alt against the
// new rows von_neu to bis_neu, where they stand between the same equal rows (0 for none on that
// side): a changed row, rows inserted or deleted, or a paired row whose cells beyond the column
// limit differ.
struct Jenseitsstelle {
    int von_alt = 0, bis_alt = 0, von_neu = 0, bis_neu = 0;
    friend bool operator==(const Jenseitsstelle&, const Jenseitsstelle&) = default;
};

struct Jenseits {
    int zeilen = 0;   // rows of the longer sheet when either exceeds MAX_ROWS_PER_SHEET, else 0
    int spalten = 0;  // columns of the wider sheet when either exceeds MAX_COLS_PER_SHEET, else 0
    std::set<int> zeilen_alt, zeilen_neu;  // rows whose part beyond the limits has no equal partner
    std::vector<Jenseitsstelle> stellen;   // the same rows, place by place, in the order of the sheet
    long zellen = 0, gleich = 0;           // cells of that part counted for the similarity, and equal ones
    bool vollstaendig = true;              // false: either sheet was not read completely beyond the limits
    friend bool operator==(const Jenseits&, const Jenseits&) = default;
};

// The result of one sheet pair.
struct SheetDiff {
    std::u32string name;
    std::string status;  // both, removed, added
    std::u32string name_old, name_new;
    std::vector<RowDiff> grid;
    std::vector<std::pair<std::u32string, std::u32string>> col_letters;
    int n_changed = 0, n_formula = 0, n_format = 0, n_folge = 0, n_kommentar = 0, n_hyperlink = 0, n_masse = 0;
    std::vector<Blattbefund> blattbefunde;
    std::vector<std::pair<int, int>> spalten_verschoben;
    int n_row_ins = 0, n_row_del = 0, n_col_ins = 0, n_col_del = 0, n_row_move = 0, n_move_blocks = 0;
    bool truncated = false;
    Jenseits jenseits;
    std::vector<std::array<int, 4>> merges_grid;  // grid row, grid column, row count, column count
    Positionskarte zeilenkarte, spaltenkarte;     // not part of equality

    // Paired and without any finding, beyond the limits too; width and height changes count
    // through blattbefunde.
    bool unchanged() const;
};

// The whole result of a workbook comparison.
struct WorkbookDiff {
    std::vector<SheetDiff> sheets;
    std::vector<ChangeRecord> changes;
    bool identical = true;
    // Some sheet pair was not compared whole beyond the limits (its file holds more there than is
    // read): then not identical, though that part adds no entry and no cell to the similarity.
    bool nicht_verglichen = false;
    long words_inserted = 0, words_deleted = 0, words_moved = 0;
    double similarity = 100.0;
    std::vector<std::u32string> warnings;  // per sheet pair cut at the limits, the sentence of grenzhinweis
    std::vector<std::u32string> hinweise;
    bool uncached = false;
    bool no_formulas = false;
    bool objects_dropped = false;
    bool makros_entfallen = false;
    std::u32string downgrade_msg;
    Optionen optionen;  // not part of equality
};

// True when the lower-cased extension is one of SPREADSHEET_EXTENSIONS.
bool is_spreadsheet(const std::filesystem::path& path);

// Reads a workbook, chosen by the lower-cased extension. rundung (-1: none) is the number of
// decimal places numbers are rounded to for their comparison keys. ".xlsb" and any other
// extension not read raise reading::FormatNichtUnterstuetzt with the sentence for it; a
// damaged or encrypted file raises MappeUnlesbar, a refused package reading::PaketAbgewiesen,
// an unreadable file reading::DateiNichtLesbar. The refusals are said in lang.
Workbook read_workbook(const std::filesystem::path& path, int rundung = -1, std::string_view lang = "de");

// The column letters of a 1-based column number (1 A, 27 AA, 16384 XFD); empty for 0 or less.
std::u32string col_letter(int index);

// (sheet name, column letter, header text) of the first `hoechstens` positions of the first row
// of every sheet, empty positions included for XLSX/XLSM; the empty list on any failure.
struct Spaltenkopf {
    std::u32string blatt;
    std::u32string buchstabe;
    std::u32string text;
    friend bool operator==(const Spaltenkopf&, const Spaltenkopf&) = default;
};
std::vector<Spaltenkopf> spaltenkoepfe(const std::filesystem::path& pfad, int hoechstens = 60);

// One entry per sheet of spaltenkoepfe: its non-empty headers (letter, text) in column order and
// whether the first row looks like a header row.
struct Kopfgruppe {
    std::u32string blatt;
    std::vector<std::pair<std::u32string, std::u32string>> koepfe;
    bool kopfzeile = false;
    friend bool operator==(const Kopfgruppe&, const Kopfgruppe&) = default;
};
std::vector<Kopfgruppe> spaltenkoepfe_gruppiert(const std::filesystem::path& pfad, int hoechstens = 60);

// Whether texts look like a header row: at least two are filled and more than half of the filled
// ones are neither numbers nor dates.
bool _sieht_wie_kopfzeile_aus(const std::vector<std::u32string>& texte);

// One text per row that is not blank: the display texts of its cells joined by " | ", with
// trailing blanks and bars removed; when the workbook has several sheets, "Blatt: " and the
// sheet name go before the rows of each sheet.
std::vector<std::u32string> sheet_as_text_paragraphs(const Workbook& book);

// The sentence on a sheet pair cut at the limits, in the language: the sheet, its rows (or
// columns), how many of them were compared cell by cell, and whether the rest differs; empty for
// a pair within the limits.
std::string grenzhinweis(const SheetDiff& sd, std::string_view lang);

// Reads both files (the old one first) with the options' rounding and compares them. The report
// language of the options decides the number grouping of display texts while the files are read;
// a key column that no sheet pair knows becomes a note in hinweise. Reading errors pass to the
// caller, said in the options' meldungssprache; the process-wide report language and key notes
// are reset in every case.
WorkbookDiff compare_files(const std::filesystem::path& path_old, const std::filesystem::path& path_new,
                           const Optionen& optionen = STANDARD);
// Compares two read workbooks: sheets paired by name, then by content; every pair compared cell
// by cell; the change list, the counts and the similarity.
WorkbookDiff compare_workbooks(const Workbook& old, const Workbook& neu, const Optionen& optionen = STANDARD);

// A format signature in words of the report language ("fett, Schriftfarbe", "Zahlenformat (2
// Nachkommastellen, Tausendertrennung)"); the word for the default format when it is empty.
// Languages outside the ten give German words.
std::u32string _describe_format(std::u32string_view sig, std::string_view lang = "de");
// A unified number-format code in words (decimal places, thousands separator, percent, the rest
// such as a currency code); "date" for a date or time format; unchanged when no digit
// placeholder is found.
std::u32string _zahlformat_worte(std::u32string_view code, std::string_view lang = "de");
// A term of the format vocabulary in the language (German where the language is missing; the
// key itself where the key is).
std::u32string _fmt_term(std::string_view key, std::string_view lang = "de");

// Installs this subsystem's workbook reading into reading::extract (call once at start-up).
void beim_leser_anmelden();

}  // namespace quarvel::spreadsheet
