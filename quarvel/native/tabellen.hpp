// Tables of the main document. The comparison sees every cell paragraph as one paragraph of a
// flat list, so a row or a column that only the original has would have no place of its own in
// the output: its wording would be pushed into neighbouring cells. Before the comparison the
// tables of both versions are therefore paired, then the rows and the columns of each pair, in
// order; copies of the original-only rows and columns are put into the output tree at their
// places, so that the comparison sees their wording as unchanged; after the result has been
// applied the copies are marked deleted (row and cell deletion marks in the tracked build, red
// strike-through in the flat one). Rows whose whole content is new are marked as inserted rows,
// and the cells of new-only columns as inserted cells, so that rejecting all changes removes
// them whole.
//
// Copies carry nothing that points into the original's package: note references, pictures,
// links by relationship id, bookmarks, comment anchors and paragraph ids go; drawings left in
// them get fresh drawing ids.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

// One pair of tables: its matched rows (original, output) in ascending original order, and the
// original rows put back with their copies.
struct Tabellenpaar {
    xml::Node alt;
    xml::Node neu;
    std::vector<std::pair<xml::Node, xml::Node>> zeilenpaare;
    std::vector<std::pair<xml::Node, xml::Node>> zeilenkopien;
};

// Pairs the tables (nested ones included) of both roots and puts a copy of every original row
// without partner into its output table: before the output row paired with the next matched
// original row, else at the table's end. A table whose rows would then exceed 400 gets none.
// Returns the copies placed; appends one record per table pair with rows on both sides.
std::vector<xml::Node> ergaenze_entfallene_tabellenzeilen(const xml::Node& new_root, const xml::Node& old_root,
                                                          std::vector<Tabellenpaar>& paare);

// For every simple table pair (no spans or merges, equal cell counts) whose original has more
// columns, the cells of the original-only columns are copied into the matched rows and the grid
// widened; cells of output-only columns of such a table get an insertion mark without
// attributes. Rows put back by the row step are copied anew from their original row, fitted to
// the widened grid, and replace their first copies in eingesetzt, so their wording stands once.
// Returns the cell copies placed.
std::vector<xml::Node> ergaenze_entfallene_tabellenspalten(const std::vector<Tabellenpaar>& paare,
                                                           std::vector<xml::Node>& eingesetzt);

// The pairs (original, output) of two lists of tables, in ascending original order.
std::vector<std::pair<xml::Node, xml::Node>> tabellen_paaren(const std::vector<xml::Node>& alt,
                                                             const std::vector<xml::Node>& neu);

// The cells of the matched rows of every pair, numbered for the comparison (engine::Zellpaare): the
// paragraphs directly in a cell get its number, shared with the cell at the same place in the
// partner row; rows of different cell counts share one number for the whole row. Every other
// paragraph of the two lists gets 0.
engine::Zellpaare zellpaare(const std::vector<Tabellenpaar>& paare, const std::vector<xml::Node>& alt_absaetze,
                            const std::vector<xml::Node>& neu_absaetze);

// Fits a copied row to a grid of that many columns: surplus cells fold their paragraphs into
// the last kept cell, missing ones are added empty at the end.
void zeile_auf_spalten(const xml::Node& zeile, int breite);

// Marks a copied row or cell deleted: the row or cell mark and every paragraph mark (tracked),
// every run of its paragraphs deleted (tracked) or in the deletion look (flat).
void zeile_als_geloescht(Baukontext& ctx, const xml::Node& element);

// The rows of the pair's output table that match no row of the original's table (nor are copies
// of one): rows only the revised version has.
std::vector<xml::Node> zeilen_ohne_partner(const Tabellenpaar& paar);

// Tracked build: every row whose paragraphs all have an inserted mark (but for empty ones and ones
// showing only blanks in a row of ctx.neue_zeilen) and whose visible runs, at least one, all lie
// in insertions or move targets gets w:trPr/w:ins; the blanks of such a row are marked inserted
// with it. Returns the number of rows marked.
int eingefuegte_zeilen_kennzeichnen(Baukontext& ctx, const xml::Node& root);
// An insertion mark without attributes for a cell (kept when it has one).
void zelle_als_neu_markieren(const xml::Node& zelle);
// Gives every w:cellIns the id, author and date it lacks.
void zellmarken_vervollstaendigen(Baukontext& ctx, const xml::Node& root);

// The highest drawing id (docPr, cNvPr) below root, at least 0; renumbering gives each drawing
// of an element the counter's next value.
long hoechste_zeichnungskennung(const xml::Node& root);
void zeichnungskennungen_erneuern(const xml::Node& element, long& zaehler);

// Cell positions: span of a cell, grid width of a row, enclosing row and cell.
int zellspanne(const xml::Node& zelle);
int rasterspalten(const xml::Node& zeile);
xml::Node zeile_von(const xml::Node& element);
xml::Node cell_of(const xml::Node& element);
// Whether the paragraph is the first w:p directly inside a table cell.
bool is_first_paragraph_in_cell(const xml::Node& absatz);
// Position of the enclosing cell among its row's cells from 0, the last cell of a row of two or
// more reported as -1; none outside a table.
std::optional<int> spaltenindex(const xml::Node& element);

// The bookkeeping of the rows put back, after they were marked: their words leave the revised
// total and join the deleted ones, each row (and each cell with wording) gets a change record "del" (context
// "entfallene Tabellenzeile"), and unchanged result paragraphs holding exactly a row's
// paragraph become deleted ones. texte: the rows' texts taken before marking (zeilentexte).
struct Zeilentext {
    std::u32string text;                 // all text of the row, its paragraphs' texts joined by blanks
    std::vector<std::u32string> absaetze;  // its paragraphs, white space collapsed, empty ones left out
    bool ganze_zeile = false;              // a whole row (one without wording is entered too), not a cell
};
Zeilentext zeilentext(const xml::Node& zeile);
void entfallene_zeilen_verbuchen(engine::CompareResult& result, const std::vector<Zeilentext>& texte);

// The change records of table edits as a reader counts them: a row whose every paragraph holds
// new wording only is one change, as the table marks show it (the insertion records of its cell
// paragraphs, two or more and all insertions, become the first of them, holding the row's text);
// a cell whose wording was replaced whole (a deleted paragraph followed by an inserted one in the
// same cell, each with one record) is one replacement. The list is numbered anew when it changed.
// absatz_elemente: result paragraph number to the element showing it in the body.
void tabellen_eintraege_verbuchen(engine::CompareResult& result, const std::map<int, xml::Node>& absatz_elemente);

// A row only the revised version has without any wording gives the comparison nothing to see: it
// gets a change record "ins" of its own (context "neue Tabellenzeile") unless a record already
// stands in one of its paragraphs.
void leere_neue_zeilen_verbuchen(engine::CompareResult& result, const std::vector<xml::Node>& neue_zeilen,
                                 const std::map<int, xml::Node>& absatz_elemente);

}  // namespace quarvel::native
