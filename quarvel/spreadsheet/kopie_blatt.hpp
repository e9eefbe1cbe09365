// One sheet of the annotated copy: cells moved to the layout with the re-inserted rows and
// columns, the findings marked, the ranges that name cells carried along, comments written; and
// the overview and removed sheets set into the copy. Internal to the spreadsheet library.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/spreadsheet/kopie_paket.hpp"
#include "quarvel/spreadsheet/kopie_stile.hpp"
#include "quarvel/spreadsheet/zellmarken.hpp"

namespace quarvel::spreadsheet::kopie {

// Where the rows and columns of a revised sheet went in the copy: after each re-inserted row or
// column the ones below or right of it move on by one.
struct Verschiebung {
    std::vector<int> zeilen_nach;   // per re-inserted row: the revised row it follows (sorted)
    std::vector<int> spalten_nach;  // per re-inserted column: the revised column it follows (sorted)
    int zeile(int r) const;
    int spalte(int s) const;
    bool leer() const { return zeilen_nach.empty() && spalten_nach.empty(); }
};

// The references of a formula text (a defined name, a chart's data) carried to the copy: each
// reference to a sheet with a Verschiebung (by lower-cased title; an unqualified one to eigenes)
// moves with its cells.
std::string bezuege_verschieben(std::string_view formel, const std::map<std::u32string, Verschiebung>& v,
                                const std::u32string& eigenes = {});

// What every sheet of the copy works with.
struct Blattumgebung {
    Paket& paket;
    Stile& stile;
    std::string mappe;  // the workbook part
    std::string lang;
};

// Stored results in place of formulas: a formula cell with a stored result holds that result
// (a text result as inline text), one without keeps its formula, and the members of a shared
// formula group that lost the formula of its master or of a member get theirs written out in
// full. Every cell of the sheet is seen first, in order, then each is changed.
class Formelergebnisse {
public:
    void sehen(xml::Node c, int zeile, int spalte);
    void setzen(xml::Node c, int zeile, int spalte) const;

private:
    struct Gruppe {
        int zeile = 0, spalte = 0;  // of the master
        std::string text;           // the master's formula
        bool geaendert = false;     // a member lost its formula
    };
    std::map<std::string, Gruppe> gruppen_;
};

// The rows of a sheet past its tree (see kopie_strom): what the copy learns of them while the
// sheet is read and sets for them while it makes the copy, and how each is changed when it is
// written: moved with the layout, its formulas replaced by their results, its cells marked as
// inserted in a sheet added whole, the blanks at the edges of its texts kept.
struct Blattrest {
    Formelergebnisse formeln;       // of the whole sheet
    int letzte_zeile = 0;           // the last row past the tree (0: none)
    int letzte_spalte = 0;          // the last column of a cell there
    std::set<int> formate;          // the cell formats used there
    Verschiebung verschiebung;      // the sheet's layout in the copy
    std::map<int, int> eingefuegt;  // cell format -> its inserted form, for a sheet added whole
    std::set<int> jenseits;         // rows (revised numbers) whose part beyond the limits differs
    std::map<int, int> abweichend;  // cell format -> its changed form, for those rows
    void zeile(xml::Node zeile, int nummer) const;
};

// Reads a worksheet part of the copy: its tree holds the rows up to bis_zeile and every formula
// cell there holds its stored result; the rows past it are left to the stream with the record
// returned, which the copy of the sheet completes.
std::shared_ptr<Blattrest> blatt_einlesen(Paket& p, const std::string& teil, int bis_zeile);
// Every cell with a value of an added sheet takes the insertion marks, in the tree and past it.
void alles_eingefuegt(xml::Document& blatt, Stile& stile, Blattrest& rest);

class Blattkopie {
public:
    Blattkopie(Blattumgebung& u, std::string teil, std::string titel, int index, const SheetDiff& sd, Blattrest& rest);

    // Moves the cells, re-inserts the deleted rows and columns, marks the findings; carries
    // merged ranges and column properties along, and gives the rows past the tree their layout.
    // Returns the layout map.
    marken::Lagekarte markieren();
    // Conditional formats and validations carried along; the notes of the removed ones.
    void regeln_mitfuehren(std::vector<std::string>& hinweise);
    // Hyperlinks, filters, tables, pivot tables, drawing anchors, print areas, page breaks,
    // views and existing comments carried along, or removed with a note.
    void bereiche_mitfuehren(std::vector<std::string>& hinweise);
    // The comments of the marks, each replacing a comment the cell had.
    void kommentare_schreiben();
    const Verschiebung& verschiebung() const { return v_; }

private:
    int zeile(int r) const;   // revised row -> copy row
    int spalte(int s) const;  // revised column -> copy column
    std::string punkt(const std::string& ref) const;
    std::optional<std::string> bereich(const std::string& ref) const;
    xml::Node zelle(int z, int s);
    void markiere(xml::Node c, const marken::Aussehen& a);
    void notiz(std::vector<std::string>& hinweise, std::string_view art, const std::string& bereich) const;

    Blattumgebung& u_;
    std::string teil_;
    std::string titel_;
    int index_;
    const SheetDiff& sd_;
    Blattrest& rest_;
    xml::Document& doc_;
    marken::Lagekarte karte_;
    Verschiebung v_;
    std::map<int, xml::Node> zeilen_;
    std::map<int, std::map<int, xml::Node>> zellen_;
    std::map<std::pair<int, int>, std::string> kommentare_;
};

// Writes the overview (and the grid sheets of removed sheets) with the grid writer into a work
// file beside ziel and sets them into the copy: the overview first, the removed sheets last.
void uebersicht_einsetzen(Blattumgebung& u, const WorkbookDiff& diff, const std::vector<const SheetDiff*>& entfernte,
                          std::set<std::u32string>& titel, const marken::Lagen& lage,
                          const std::vector<std::string>& hinweise, const std::filesystem::path& ziel,
                          const std::filesystem::path& file_old, const std::filesystem::path& file_new,
                          std::string_view author);

}  // namespace quarvel::spreadsheet::kopie
