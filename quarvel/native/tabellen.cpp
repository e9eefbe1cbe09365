/*
 * Pairs the tables, rows and columns of an old and a new document by their text, puts dropped rows
 * and columns back as copies, marks inserted and deleted ones, and brings the list of changes into
 * line. The row step fills the Tabellenpaar entries that the cell numbering and the column step
 * read, so it has to run first. The column step also needs the row step's list of inserted rows,
 * because it replaces some of them. paaren decides all pairings, and Baukontext supplies id,
 * author and date of the marks.
 */
#include "quarvel/native/tabellen.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/native/absatzinhalte.hpp"
#include "quarvel/native/ergebnis_anwenden.hpp"
#include "quarvel/native/geloeschte_absaetze.hpp"
#include "quarvel/native/injektor.hpp"
#include "quarvel/native/revisionen.hpp"
#include "quarvel/native/wbaum.hpp"

namespace quarvel::native {

namespace {

using xml::Node;
using Worte = std::vector<std::u32string>;

// Limits for the rows and columns a table would have after the dropped ones are put back; above
// them that table gets none back.
constexpr std::size_t ZEILEN_GRENZE = 400;
constexpr std::size_t SPALTEN_GRENZE = 63;
// Largest product of both sides of a replaced block for the dynamic program: 200 by 200 is still
// allowed, 201 by 200 goes by position.
constexpr std::size_t PAARUNGS_GRENZE = 40000;
constexpr std::size_t SCHLUESSEL_LAENGE = 200;

std::u32string zusammenziehen(std::u32string_view s) { return text::join(text::split(s), U" "); }

// Every w:t below n, run together, white space collapsed.
std::u32string t_text(const Node& n) {
    std::u32string out;
    for (const Node& t : wml::alle(n, "t")) out += text::from_utf8(t.text());
    return zusammenziehen(out);
}

std::vector<std::u32string> zellen_texte(const Node& zeile) {
    std::vector<std::u32string> out;
    for (const Node& zelle : wml::kinder(zeile, "tc")) out.push_back(t_text(zelle));
    return out;
}

// Joined without the cell borders, so words that move to a neighbouring cell leave the key
// unchanged.
std::u32string zeilen_schluessel(const Node& zeile) { return zusammenziehen(text::join(zellen_texte(zeile), U" ")); }

std::u32string spalten_schluessel(const std::vector<Node>& zeilen, std::size_t i) {
    std::vector<std::u32string> teile;
    for (const Node& zeile : zeilen) {
        const std::vector<Node> zellen = wml::kinder(zeile, "tc");
        // A row too short to have cell i is passed over, not counted as an empty text.
        if (zellen.size() > i) teile.push_back(t_text(zellen[i]));
    }
    return zusammenziehen(text::join(teile, U" "));
}

// The first three rows, cut to 200 characters, stand for the whole table, so edits further down do
// not disturb the pairing and long tables stay cheap to compare.
std::u32string tabellen_schluessel(const Node& tabelle) {
    std::vector<std::u32string> teile;
    for (const Node& zeile : wml::kinder(tabelle, "tr")) {
        if (teile.size() == 3) break;
        teile.push_back(zeilen_schluessel(zeile));
    }
    std::u32string key = text::join(teile, U" ");
    if (key.size() > SCHLUESSEL_LAENGE) key.resize(SCHLUESSEL_LAENGE);
    return key;
}

double wortquote(const Worte& a, const Worte& b) {
    // Two empty lists are settled here as fully alike, and an empty one against words as fully
    // different, before the matcher is asked.
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    const engine::BlockMatcher<std::u32string> m(a, b, false);
    return m.ratio();
}

// The share of the shorter word list (the first when both are equally long) found among the
// words of the longer one.
double wortanteil(const Worte& a, const Worte& b) {
    // A word repeated in the shorter list counts each time, however often the longer one has it:
    // total total against total net sum gives 2 of 2, so 1.0.
    const Worte& kurz = b.size() < a.size() ? b : a;
    const Worte& lang = b.size() < a.size() ? a : b;
    if (kurz.empty()) return 0.0;
    const std::set<std::u32string> vorrat(lang.begin(), lang.end());
    const auto treffer = std::count_if(kurz.begin(), kurz.end(), [&](const auto& w) { return vorrat.count(w) > 0; });
    return static_cast<double>(treffer) / static_cast<double>(kurz.size());
}

// The kind sets two things in paaren: rows get special keys for empty entries, and tables need a
// higher ratio when a block is paired by position.
enum class Paarung { tabellen, zeilen, spalten };

// Order-preserving pairing of two key lists: equal blocks of the matcher pair position by
// position; a replaced block is paired by a dynamic program over the word ratios (pairs below
// 0.3 forbidden), or, when it is too large, by position with a ratio of at least 0.5. Returns
// the partner in b of every element of a, or none. rest: the leftover rule of rows and tables:
// the unpaired elements of a replaced block, zipped in order when both sides have equally many,
// pair when their ratio is at least 0.3, when most words of the shorter one are found in the
// longer one, or when rest says so; with unequal numbers, gleich_gebaut (when given) pairs each
// leftover of a, in order and without crossing a pair, with the first leftover of b it accepts.
using Partner = std::vector<std::optional<std::size_t>>;
// Each stage fills only places that are still empty, and an element of b is given away at most
// once: first the equal blocks, then the ratios within a replaced block, then the two leftover
// rules. If either list is empty, no element gets a partner.
Partner paaren(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b, Paarung art,
               const std::function<bool(std::size_t, std::size_t)>& rest = {},
               const std::function<bool(std::size_t, std::size_t)>& gleich_gebaut = {}) {
    Partner partner(a.size());
    if (a.empty() || b.empty()) return partner;
    std::vector<Worte> wa, wb;
    for (const auto& k : a) wa.push_back(text::split(k));
    for (const auto& k : b) wb.push_back(text::split(k));
    // Empty rows are alike by nothing but their emptiness: they never anchor the order, so a row
    // with text that changed place with an empty one keeps its own partner; an empty row still
    // pairs with an empty one where the two stand in one replaced block.
    std::vector<std::u32string> ka = a, kb = b;
    // The index and the letters a and b make the key of each empty row unique across both lists,
    // so the matcher cannot take two of them for equal. The word lists wa and wb stay empty, and
    // by them the ratio step still recognises such rows.
    if (art == Paarung::zeilen) {
        for (std::size_t i = 0; i < ka.size(); ++i)
            if (wa[i].empty()) ka[i] = U"\u0001a" + text::from_utf8(std::to_string(i));
        for (std::size_t j = 0; j < kb.size(); ++j)
            if (wb[j].empty()) kb[j] = U"\u0001b" + text::from_utf8(std::to_string(j));
    }
    const engine::BlockMatcher<std::u32string> m(ka, kb, false);
    for (const engine::Opcode& op : m.opcodes()) {
        if (op.tag == engine::Tag::equal) {
            for (std::size_t k = 0; k < op.i2 - op.i1; ++k) partner[op.i1 + k] = op.j1 + k;
            continue;
        }
        // Purely deleted or inserted blocks have nothing on the other side, so their elements stay
        // without a partner.
        if (op.tag != engine::Tag::replace) continue;
        const std::size_t mm = op.i2 - op.i1, nn = op.j2 - op.j1;
        // In this branch rows and columns need a ratio of 0.3 and tables 0.5. Elements beyond the
        // shorter side are left for the rules below.
        if (mm * nn > PAARUNGS_GRENZE) {
            // Too many candidates for the dynamic program: position by position.
            const double schwelle = art == Paarung::tabellen ? 0.5 : 0.3;
            for (std::size_t k = 0; k < std::min(mm, nn); ++k)
                if (wortquote(wa[op.i1 + k], wb[op.j1 + k]) >= schwelle) partner[op.i1 + k] = op.j1 + k;
        } else {
            // Weight of each candidate pair, row by row; -1 marks a forbidden pair and two empty
            // entries weigh 1.0.
            std::vector<double> w(mm * nn);
            for (std::size_t i = 0; i < mm; ++i)
                for (std::size_t j = 0; j < nn; ++j) {
                    const double r = wortquote(wa[op.i1 + i], wb[op.j1 + j]);
                    const bool leer = wa[op.i1 + i].empty() && wb[op.j1 + j].empty();
                    w[i * nn + j] = leer ? 1.0 : (r >= 0.3 ? r : -1.0);
                }
            // T(i, j) is the best sum of weights for the first i elements of a and the first j of
            // b; the extra row and column of zeros stand for taking none.
            std::vector<double> t((mm + 1) * (nn + 1), 0.0);
            auto T = [&](std::size_t i, std::size_t j) -> double& { return t[i * (nn + 1) + j]; };
            for (std::size_t i = 1; i <= mm; ++i)
                for (std::size_t j = 1; j <= nn; ++j) {
                    const double g = w[(i - 1) * nn + (j - 1)];
                    const double diagonal = g >= 0 ? T(i - 1, j - 1) + g : -1e9;
                    // Either the two last elements pair or one of them is left out. With weights
                    // 0.4 and 0.9 in the first row and 0.8 and 0.4 in the second, T(2, 2) is 0.9:
                    // the first of a goes with the second of b, since 0.4 + 0.4 is less and 0.9
                    // with 0.8 would cross.
                    T(i, j) = std::max({diagonal, T(i - 1, j), T(i, j - 1)});
                }
            // Walks back from the full problem and takes a pair wherever it explains the value.
            // The sums are floating point, hence the small tolerance; the other comparison can be
            // exact because max copied the value unchanged.
            for (std::size_t i = mm, j = nn; i > 0 && j > 0;) {
                const double g = w[(i - 1) * nn + (j - 1)];
                if (g >= 0 && std::fabs(T(i, j) - (T(i - 1, j - 1) + g)) <= 1e-12) {
                    partner[op.i1 + i - 1] = op.j1 + j - 1;
                    --i, --j;
                } else if (T(i, j) == T(i - 1, j)) {
                    --i;
                } else {
                    --j;
                }
            }
        }
        // Columns pass no rest and so end here, with the pairs of the ratio step alone.
        if (!rest) continue;
        std::vector<std::size_t> frei_a, frei_b;
        // Indexed from the start of the block in b, not from the start of b.
        std::vector<bool> vergeben(nn, false);
        for (std::size_t i = op.i1; i < op.i2; ++i)
            if (partner[i])
                vergeben[*partner[i] - op.j1] = true;
            else
                frei_a.push_back(i);
        for (std::size_t j = 0; j < nn; ++j)
            if (!vergeben[j]) frei_b.push_back(op.j1 + j);
        if (frei_a.empty()) continue;
        // With equal numbers the leftovers pair by their order, the first with the first. One that
        // fails all tests stays without a partner, and the others are not shifted to fill its
        // place.
        if (frei_a.size() == frei_b.size()) {
            for (std::size_t k = 0; k < frei_a.size(); ++k) {
                const Worte &x = wa[frei_a[k]], &y = wb[frei_b[k]];
                if ((x.empty() && y.empty()) || wortquote(x, y) >= 0.3 || wortanteil(x, y) >= 0.5 ||
                    rest(frei_a[k], frei_b[k]))
                    partner[frei_a[k]] = frei_b[k];
            }
            continue;
        }
        if (!gleich_gebaut) continue;
        // Unequal numbers left over (a row added or deleted beside the edited one): each leftover
        // pairs with the first leftover after the last pair, before the next, whose cells mostly
        // match its own.
        std::size_t ab = op.j1;  // candidates from here
        // ab and bis enclose the gap in which a pair crosses no other. If a0 has b0 and a1 is left
        // over in a block with b0 to b2, then ab is 1, bis is 3, and b1 is tried before b2.
        for (std::size_t i = op.i1; i < op.i2; ++i) {
            if (partner[i]) {
                ab = *partner[i] + 1;
                continue;
            }
            std::size_t bis = op.j2;
            // The next partner further down is the upper bound. The pairs at this point rise with
            // i, so the first one found is also the nearest.
            for (std::size_t n = i + 1; n < op.i2; ++n)
                if (partner[n]) {
                    bis = *partner[n];
                    break;
                }
            for (std::size_t j = ab; j < bis; ++j)
                if (!vergeben[j - op.j1] && gleich_gebaut(i, j)) {
                    partner[i] = j;
                    vergeben[j - op.j1] = true;
                    ab = j + 1;
                    break;
                }
        }
    }
    return partner;
}

// Two rows that share a label (a cell with text read alike in the same column), or of as many
// cells, two or more, all alike but one (a label beside empty value cells edited: its row).
bool gemeinsame_beschriftung(const Node& a, const Node& b) {
    const auto x = zellen_texte(a), y = zellen_texte(b);
    std::size_t anders = 0;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        // One matching cell with text is enough, whatever the other cells hold and even when the
        // rows differ in length.
        if (!x[i].empty() && x[i] == y[i]) return true;
        anders += x[i] == y[i] ? 0 : 1;
    }
    // Reached only when no cell with text matched, so the cells that do agree are empty ones. A
    // changed label beside an empty value cell gives anders 1 of 2 cells and counts as the same
    // row.
    return x.size() == y.size() && x.size() >= 2 && anders == 1;
}

// Two rows of as many cells, two or more, most of which (empty ones included) read alike: one
// row whose other cells were edited.
bool zellen_meist_gleich(const Node& a, const Node& b) {
    const auto x = zellen_texte(a), y = zellen_texte(b);
    if (x.size() != y.size() || x.size() < 2) return false;
    std::size_t gleich = 0;
    for (std::size_t i = 0; i < x.size(); ++i) gleich += x[i] == y[i] ? 1 : 0;
    // A strict majority: 2 of 3 cells gives 4 > 3 and passes, 1 of 2 gives 2 > 2 and does not.
    return 2 * gleich > x.size();
}

// Two rows of as many cells, two or more, alike but for one cell whose two texts read alike letter
// by letter (a form label respelt or shortened: "Email" and "E-mail", "Telephone" and "Phone").
bool beschriftung_aehnlich(const Node& a, const Node& b) {
    const auto x = zellen_texte(a), y = zellen_texte(b);
    if (x.size() != y.size() || x.size() < 2) return false;
    std::optional<std::size_t> anders;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i]) continue;
        if (anders) return false;
        anders = i;
    }
    // Identical rows have no differing cell and fail here, as does a cell that was filled or
    // emptied, because that is no respelling.
    if (!anders || x[*anders].empty() || y[*anders].empty()) return false;
    // Both texts are lowered first, so a change of letter case alone does not count against the
    // match.
    return engine::BlockMatcher<char32_t>(text::lower(x[*anders]), text::lower(y[*anders]), false).ratio() >= 0.6;
}

// True only when each row has the same number of cells and none is merged. Then cell i is column i
// in each row, which the column step relies on when it addresses columns by cell index.
bool tabelle_einfach(const Node& tabelle) {
    const std::vector<Node> zeilen = wml::kinder(tabelle, "tr");
    if (zeilen.empty()) return false;
    const std::size_t anzahl = wml::kinder(zeilen.front(), "tc").size();
    for (const Node& zeile : zeilen) {
        const std::vector<Node> zellen = wml::kinder(zeile, "tc");
        if (zellen.size() != anzahl) return false;
        for (const Node& zelle : zellen) {
            const Node pr = wml::kind(zelle, "tcPr");
            if (wml::kind(pr, "gridSpan") || wml::kind(pr, "vMerge") || wml::kind(pr, "hMerge")) return false;
        }
    }
    return true;
}

// Stops at the topmost element, because the parent of the root element is the document and not an
// element.
Node wurzel_von(Node n) {
    while (n.parent() && n.parent().is_element()) n = n.parent();
    return n;
}

// A copy of an original row or cell for the output tree, stripped of everything that points
// into the original's package or would repeat a name of the output, its drawings renumbered.
Node kopie_vorbereiten(const Node& kopie, long& zaehler) {
    for (const Node& n : wml::suche(kopie, [](const Node& n) {
             return ist_eins(n, {"bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd",
                                 "commentReference", "permStart", "permEnd"});
         }))
        n.remove();
    fremde_verweise_entfernen(kopie, nullptr);
    zeichnungskennungen_erneuern(kopie, zaehler);
    return kopie;
}

// The copy is attached to the output table first, then fitted to its width, and cleaned last, so
// the cleaning and the new drawing numbers cover the row as it will stay. An empty anker puts it
// at the end of the table.
Node zeilen_kopie_vor(const Node& alt_zeile, Node tabelle, Node anker, int breite, long& zaehler) {
    const Node kopie = anker ? anker.insert_before(alt_zeile.copy_for(tabelle)) : tabelle.append(alt_zeile.copy_for(tabelle));
    zeile_auf_spalten(kopie, breite);
    return kopie_vorbereiten(kopie, zaehler);
}

Node erstes_kind_neu(const Node& eltern, std::string_view name) {
    Node neu = neues_element(eltern, name);
    // In an element that was empty the new one already is the first child, and it must not be
    // moved before itself.
    if (const Node erstes = eltern.first_child(); erstes && erstes != neu) neu.move_before(erstes);
    return neu;
}

Node zeilen_eigenschaften(const Node& zeile) {
    if (const Node pr = wml::kind(zeile, "trPr")) return pr;
    Node pr = neues_element(zeile, "trPr");
    // w:trPr has to follow w:tblPrEx where the row has one and otherwise come first; if it is the
    // only child there is nothing to move.
    if (const Node ex = wml::kind(zeile, "tblPrEx"))
        pr.move_after(ex);
    else if (const Node erstes = zeile.first_child(); erstes && erstes != pr)
        pr.move_before(erstes);
    return pr;
}

Node zellen_eigenschaften(const Node& zelle) {
    if (const Node pr = wml::kind(zelle, "tcPr")) return pr;
    return erstes_kind_neu(zelle, "tcPr");
}

// A cell mark in its schema place: after the cell's own properties, before a property change.
Node zellmarke(const Node& zelle, std::string_view name) {
    const Node pr = zellen_eigenschaften(zelle);
    Node marke = neues_element(pr, name);
    if (const Node aenderung = wml::kind(pr, "tcPrChange")) marke.move_before(aenderung);
    return marke;
}

// tag only selects the author here; the kind of mark is the name of the element passed in.
void markieren(Baukontext& ctx, const Node& marke, std::string_view tag) {
    wattr(marke, "id", ctx.ids.next());
    wattr(marke, "author", ctx.autoren.fuer(tag));
    wattr(marke, "date", ctx.datum);
}

bool hat_vorfahr(const Node& n, const Node& grenze, std::initializer_list<std::string_view> namen) {
    // Looks at the ancestors between n and grenze, leaving out both, so a revision around the
    // whole paragraph does not count.
    for (Node a = n.parent(); a && a != grenze; a = a.parent())
        if (ist_eins(a, namen)) return true;
    return false;
}

}  // namespace

// The grid columns a cell covers, at least 1. A missing, zero, negative or overflowing value gives
// 1, and so does one with trailing characters such as 2x, since the number has to use up the whole
// text.
int zellspanne(const xml::Node& zelle) {
    const auto wert = wml::kindwert(wml::kind(zelle, "tcPr"), "gridSpan");
    int n = 1;
    if (wert) {
        const auto [ende, fehler] = std::from_chars(wert->data(), wert->data() + wert->size(), n);
        if (fehler != std::errc() || ende != wert->data() + wert->size()) n = 1;
    }
    return std::max(n, 1);
}

int rasterspalten(const xml::Node& zeile) {
    int summe = 0;
    for (const Node& zelle : wml::kinder(zeile, "tc")) summe += zellspanne(zelle);
    return summe;
}

xml::Node zeile_von(const xml::Node& element) {
    // Begins at the parent, so a row passed in gives the row around it and not itself. The nearest
    // one wins, which in a nested table is the inner row.
    for (Node a = element ? element.parent() : Node(); a && a.is_element(); a = a.parent())
        if (wml::ist(a, "tr")) return a;
    return {};
}

xml::Node cell_of(const xml::Node& element) {
    for (Node a = element ? element.parent() : Node(); a && a.is_element(); a = a.parent())
        if (wml::ist(a, "tc")) return a;
    return {};
}

// Compares with the first w:p directly in the cell, so properties or a nested table ahead of it do
// not matter. A paragraph whose parent is not a cell gives false.
bool is_first_paragraph_in_cell(const xml::Node& absatz) {
    const Node zelle = absatz ? absatz.parent() : Node();
    return zelle && wml::ist(zelle, "tc") && wml::kind(zelle, "p") == absatz;
}

// The last column of a row with two or more cells is given as -1: three cells yield 0, 1 and -1, a
// single cell yields 0. Outside a table row there is no value.
std::optional<int> spaltenindex(const xml::Node& element) {
    const Node zelle = cell_of(element);
    if (!zelle || !wml::ist(zelle.parent(), "tr")) return std::nullopt;
    const std::vector<Node> zellen = wml::kinder(zelle.parent(), "tc");
    const auto pos = static_cast<int>(std::find(zellen.begin(), zellen.end(), zelle) - zellen.begin());
    if (zellen.size() >= 2 && static_cast<std::size_t>(pos) == zellen.size() - 1) return -1;
    return pos;
}

// Reads the id of docPr and cNvPr by local name, whatever the namespace. Ids that are not whole
// numbers are passed over, and without a usable one the result is 0.
long hoechste_zeichnungskennung(const xml::Node& root) {
    long hoechste = 0;
    if (!root) return hoechste;
    for (const Node& n : wml::suche(root, [](const Node& n) { return n.name() == "docPr" || n.name() == "cNvPr"; })) {
        const auto wert = n.attr("id");
        if (!wert || wert->empty()) continue;
        long v = 0;
        const auto [ende, fehler] = std::from_chars(wert->data(), wert->data() + wert->size(), v);
        if (fehler == std::errc() && ende == wert->data() + wert->size()) hoechste = std::max(hoechste, v);
    }
    return hoechste;
}

void zeichnungskennungen_erneuern(const xml::Node& element, long& zaehler) {
    // Counts up before use: with zaehler at the highest id present, the first drawing gets the
    // next free one. The caller keeps the counter, so later copies continue from there.
    for (Node n : wml::suche(element, [](const Node& n) { return n.name() == "docPr" || n.name() == "cNvPr"; }))
        n.set_attr("id", std::to_string(++zaehler));
}

// Brings a copied row to breite grid columns. Five single cells for a width of 3 keep the first
// three, and the content of the fourth and fifth moves to the end of the third; two cells for a
// width of 4 get two empty ones added. A row of fitting width stays as it is.
void zeile_auf_spalten(const xml::Node& zeile, int breite) {
    std::vector<Node> zellen = wml::kinder(zeile, "tc");
    if (zellen.empty() || breite <= 0) return;
    const int belegt = rasterspalten(zeile);
    if (belegt > breite) {
        int summe = 0;
        bool behalten = true;
        Node letzte;
        for (const Node& zelle : zellen) {
            const int spanne = zellspanne(zelle);
            // The first cell is kept even if it alone is too wide, since the others need a cell to
            // move into. After the first cell that is folded in no later one is kept, which
            // preserves the order of the text.
            if (!letzte || (behalten && summe + spanne <= breite)) {
                summe += spanne;
                letzte = zelle;
                continue;
            }
            behalten = false;
            // Paragraphs and nested tables move in order; a cell always ends with a paragraph.
            for (const Node& k : zelle.children())
                if (wml::ist(k, "p") || wml::ist(k, "tbl")) k.move_into(letzte);
            // Only after its paragraphs and tables have moved out, because what is still in the
            // cell goes with it.
            zelle.remove();
        }
        return;
    }
    // Fetched before the loop appends to zellen, so each added cell copies the properties of the
    // last original one.
    const Node vorlage = wml::kind(zellen.back(), "tcPr");
    for (int n = belegt; n < breite; ++n) {
        Node neu = neues_element(zeile, "tc");
        neu.move_after(zellen.back());
        zellen.push_back(neu);
        if (vorlage) {
            const Node pr = neu.append(vorlage.copy_for(neu));
            // The new cell covers a single grid column and is not part of any change, so span,
            // width, merges and marks of its model must not come along.
            kinder_entfernen(pr, {"gridSpan", "tcW", "hMerge", "vMerge", "cellIns", "cellDel", "tcPrChange"});
        }
        // A cell without a paragraph is not valid in WordprocessingML.
        neues_element(neu, "p");
    }
}

std::vector<std::pair<xml::Node, xml::Node>> tabellen_paaren(const std::vector<xml::Node>& alt,
                                                             const std::vector<xml::Node>& neu) {
    std::vector<std::pair<Node, Node>> out;
    if (alt.empty() || neu.empty()) return out;
    std::vector<std::u32string> a, b;
    for (const Node& t : alt) a.push_back(tabellen_schluessel(t));
    for (const Node& t : neu) b.push_back(tabellen_schluessel(t));
    // Tables left over in equal numbers between two paired ones pair in order, also when one lost
    // or gained most of its first rows (or they hold no words): their rows are compared one by one.
    const Partner partner = paaren(a, b, Paarung::tabellen, [](std::size_t, std::size_t) { return true; });
    // The pairs come out in the order of alt; tables without a partner are left out.
    for (std::size_t i = 0; i < alt.size(); ++i)
        if (partner[i]) out.emplace_back(alt[i], neu[*partner[i]]);
    return out;
}

// Pairs the rows of paired tables and puts copies of the old rows without a partner into the new
// table. It changes new_root, appends one entry to paare for each table pair with rows, and
// returns the inserted copies for the caller to mark.
std::vector<xml::Node> ergaenze_entfallene_tabellenzeilen(const xml::Node& new_root, const xml::Node& old_root,
                                                          std::vector<Tabellenpaar>& paare) {
    std::vector<Node> eingesetzt;
    if (!new_root || !old_root) return eingesetzt;
    const std::vector<Node> alte = wml::alle(old_root, "tbl"), neue = wml::alle(new_root, "tbl");
    if (alte.empty() || neue.empty()) return eingesetzt;
    // Read once and then counted up across the tables, so drawings in copies for different tables
    // do not get the same id.
    long zaehler = hoechste_zeichnungskennung(new_root);
    for (const auto& [alt_t, neu_t] : tabellen_paaren(alte, neue)) {
        const std::vector<Node> az = wml::kinder(alt_t, "tr"), nz = wml::kinder(neu_t, "tr");
        if (az.empty() || nz.empty()) continue;
        int breite = 0;
        // The widest row sets the width, because a single row may cover fewer grid columns than
        // the table has.
        for (const Node& z : nz) breite = std::max(breite, rasterspalten(z));
        if (breite == 0) continue;
        std::vector<std::u32string> a, b;
        for (const Node& z : az) a.push_back(zeilen_schluessel(z));
        for (const Node& z : nz) b.push_back(zeilen_schluessel(z));
        const Partner partner = paaren(
            a, b, Paarung::zeilen, [&](std::size_t i, std::size_t j) { return gemeinsame_beschriftung(az[i], nz[j]); },
            [&](std::size_t i, std::size_t j) {
                // Asked only when the leftovers differ in number; with equal numbers the shared
                // label above decides.
                return zellen_meist_gleich(az[i], nz[j]) || beschriftung_aehnlich(az[i], nz[j]);
            });
        Tabellenpaar paar{alt_t, neu_t, {}, {}};
        std::vector<std::size_t> fehlend;
        for (std::size_t i = 0; i < az.size(); ++i)
            if (partner[i])
                paar.zeilenpaare.emplace_back(az[i], nz[*partner[i]]);
            else
                fehlend.push_back(i);
        // Judged for all missing rows together: with 395 new rows and 6 missing ones none is put
        // back. The table pair is recorded all the same.
        if (nz.size() + fehlend.size() <= ZEILEN_GRENZE)
            for (const std::size_t i : fehlend) {
                Node anker;
                // The anchor is the partner of the next old row that has one. For old rows A, B,
                // C, D and new rows A, D, first B and then C go directly before D, which restores
                // the old order; without an anchor they go to the end.
                for (std::size_t k = i + 1; k < az.size() && !anker; ++k)
                    if (partner[k]) anker = nz[*partner[k]];
                const Node kopie = zeilen_kopie_vor(az[i], neu_t, anker, breite, zaehler);
                paar.zeilenkopien.emplace_back(az[i], kopie);
                eingesetzt.push_back(kopie);
            }
        paare.push_back(std::move(paar));
    }
    return eingesetzt;
}

// The rows that only the new version has, found by node identity. zeilenkopien has to name the
// nodes that stand in the table, so this belongs before the column step, which exchanges such
// copies without updating the pair.
std::vector<xml::Node> zeilen_ohne_partner(const Tabellenpaar& paar) {
    std::set<xmlNode*> gepaart;
    for (const auto& [alt, neu] : paar.zeilenpaare) gepaart.insert(neu.raw());
    for (const auto& [alt, kopie] : paar.zeilenkopien) gepaart.insert(kopie.raw());
    std::vector<Node> aus;
    for (const Node& z : wml::kinder(paar.neu, "tr"))
        if (!gepaart.count(z.raw())) aus.push_back(z);
    return aus;
}

// Gives the paragraphs of matching cells the same number on both sides, and 0 to those in no
// paired row. Two paired rows of three cells each take 1 to 3 and the next pair starts at 4; if
// the cell counts differ, the whole row shares one number, since no cell can be matched with
// another.
engine::Zellpaare zellpaare(const std::vector<Tabellenpaar>& paare, const std::vector<xml::Node>& alt_absaetze,
                            const std::vector<xml::Node>& neu_absaetze) {
    std::map<xmlNode*, std::size_t> alt_nr, neu_nr;
    std::size_t nr = 0;
    const auto zellen_nummern = [](const Node& zeile, std::size_t erste, bool zellweise, auto& nummern) {
        std::size_t k = 0;
        for (const Node& zelle : wml::kinder(zeile, "tc")) {
            // Only paragraphs directly in the cell are numbered; those of a nested table get
            // theirs through that table's own pair.
            for (const Node& p : wml::kinder(zelle, "p")) nummern[p.raw()] = zellweise ? erste + k : erste;
            ++k;
        }
    };
    for (const Tabellenpaar& paar : paare)
        for (const auto& [alt, neu] : paar.zeilenpaare) {
            const std::size_t breite = wml::kinder(alt, "tc").size();
            const bool zellweise = breite == wml::kinder(neu, "tc").size();
            zellen_nummern(alt, nr + 1, zellweise, alt_nr);
            zellen_nummern(neu, nr + 1, zellweise, neu_nr);
            nr += zellweise ? breite : 1;
        }
    const auto je_absatz = [](const std::vector<Node>& absaetze, const std::map<xmlNode*, std::size_t>& nummern) {
        std::vector<std::size_t> aus;
        aus.reserve(absaetze.size());
        for (const Node& p : absaetze) {
            const auto it = nummern.find(p.raw());
            aus.push_back(it == nummern.end() ? 0 : it->second);
        }
        return aus;
    };
    return {je_absatz(alt_absaetze, alt_nr), je_absatz(neu_absaetze, neu_nr)};
}

// Copies old columns without a partner into the paired rows and the grid of the new table, and
// marks new columns without a partner. It returns the copied cells and swaps renewed rows into
// eingesetzt. Only tables without merged cells that have lost columns on balance are handled.
std::vector<xml::Node> ergaenze_entfallene_tabellenspalten(const std::vector<Tabellenpaar>& paare,
                                                           std::vector<xml::Node>& eingesetzt) {
    std::vector<Node> zellkopien;
    std::optional<long> zaehler;
    for (const Tabellenpaar& paar : paare) {
        if (paar.zeilenpaare.empty()) continue;
        if (!zaehler) zaehler = hoechste_zeichnungskennung(wurzel_von(paar.neu));
        if (!tabelle_einfach(paar.alt) || !tabelle_einfach(paar.neu)) continue;
        // Both tables passed tabelle_einfach, so the first pair speaks for all rows.
        const std::size_t alt_n = wml::kinder(paar.zeilenpaare.front().first, "tc").size();
        const std::size_t neu_n = wml::kinder(paar.zeilenpaare.front().second, "tc").size();
        if (alt_n <= neu_n || alt_n > SPALTEN_GRENZE || neu_n == 0) continue;
        std::vector<Node> az, nz;
        for (const auto& [a, n] : paar.zeilenpaare) az.push_back(a), nz.push_back(n);
        std::vector<std::u32string> a, b;
        // The keys are built from paired rows only; a dropped or added row would otherwise make
        // matching columns look different.
        for (std::size_t i = 0; i < alt_n; ++i) a.push_back(spalten_schluessel(az, i));
        for (std::size_t j = 0; j < neu_n; ++j) b.push_back(spalten_schluessel(nz, j));
        const Partner partner = paaren(a, b, Paarung::spalten);
        std::vector<std::size_t> fehlend;
        std::vector<bool> gepaart(neu_n, false);
        for (std::size_t i = 0; i < alt_n; ++i)
            if (partner[i])
                gepaart[*partner[i]] = true;
            else
                fehlend.push_back(i);
        if (fehlend.empty() || neu_n + fehlend.size() > SPALTEN_GRENZE) continue;

        // The cells as they stand before anything is inserted. The indices of partner refer to
        // this list, so reading the row again later would give shifted positions.
        std::vector<std::vector<Node>> neue_zellen;
        for (const Node& z : nz) neue_zellen.push_back(wml::kinder(z, "tc"));
        for (std::size_t j = 0; j < neu_n; ++j)
            if (!gepaart[j])
                for (const auto& zellen : neue_zellen)
                    if (j < zellen.size()) zelle_als_neu_markieren(zellen[j]);

        // Copies that share an anchor (a cell, or the row's end) stand before the copy placed
        // last for it, so that columns placed from the highest down keep the original's order.
        constexpr std::size_t ENDE = SIZE_MAX;
        const Node raster = wml::kind(paar.neu, "tblGrid");
        const std::vector<Node> spalten = raster ? wml::kinder(raster, "gridCol") : std::vector<Node>{};
        std::vector<std::map<std::size_t, Node>> zuletzt(nz.size());
        std::map<std::size_t, Node> spalte_zuletzt;
        // From the highest column down. With old columns A, B, C, D and new columns A, D, C goes
        // before D first; B has the same anchor, finds C's copy in zuletzt and goes before it,
        // giving A, B, C, D.
        for (auto it = fehlend.rbegin(); it != fehlend.rend(); ++it) {
            const std::size_t i = *it;
            std::optional<std::size_t> anker;
            // The nearest old column to the right with a partner; if there is none, the copy
            // belongs at the end of the row.
            for (std::size_t k = i + 1; k < alt_n && !anker; ++k) anker = partner[k];
            for (std::size_t z = 0; z < az.size(); ++z) {
                const std::vector<Node> alte_zellen = wml::kinder(az[z], "tc");
                if (alte_zellen.size() <= i) continue;
                const bool mit_anker = anker && *anker < neue_zellen[z].size();
                const std::size_t schluessel = mit_anker ? *anker : ENDE;
                // An empty node on first access, which means that nothing has been placed for this
                // anchor in this row yet.
                Node& vorige = zuletzt[z][schluessel];
                Node kopie;
                if (vorige)
                    kopie = vorige.insert_before(alte_zellen[i].copy_for(nz[z]));
                else if (mit_anker)
                    kopie = neue_zellen[z][*anker].insert_before(alte_zellen[i].copy_for(nz[z]));
                else
                    kopie = Node(nz[z]).append(alte_zellen[i].copy_for(nz[z]));
                vorige = kopie;
                zellkopien.push_back(kopie_vorbereiten(kopie, *zaehler));
            }
            if (!raster) continue;
            const bool mit_anker = anker && *anker < spalten.size();
            // The grid column takes its width from the anchor or, at the end, from the last
            // column, as the old grid is not consulted.
            const Node vorlage = mit_anker ? spalten[*anker] : spalten.empty() ? Node() : spalten.back();
            Node spalte = neues_element(raster, "gridCol");
            if (const auto breite = vorlage ? wml::attr(vorlage, "w") : std::nullopt) wattr(spalte, "w", *breite);
            Node& vorige = spalte_zuletzt[mit_anker ? *anker : ENDE];
            if (vorige)
                spalte.move_before(vorige);
            else if (mit_anker)
                spalte.move_before(spalten[*anker]);
            else if (const Node aenderung = wml::kind(raster, "tblGridChange"))
                spalte.move_before(aenderung);
            vorige = spalte;
        }

        // Rows put back by the row step: copied anew in full, so that the cells of the dropped
        // columns stand in their own places rather than folded into the last cell as well.
        const int breite = rasterspalten(nz.front());
        for (const auto& [alt_zeile, erste] : paar.zeilenkopien) {
            // A copy that is not in the list is left alone. Otherwise the list entry is replaced
            // by the new row, as the old node is removed and a caller that marked it would miss
            // the row in the table.
            const auto pos = std::find(eingesetzt.begin(), eingesetzt.end(), erste);
            if (pos == eingesetzt.end()) continue;
            // The earlier copy serves as the anchor, so it can be removed only after the new one
            // stands before it.
            const Node neu = zeilen_kopie_vor(alt_zeile, paar.neu, erste, breite, *zaehler);
            erste.remove();
            *pos = neu;
        }
    }
    return zellkopien;
}

// Marks a whole row or cell, given as element, as deleted together with its content. With
// revisions it sets the row or cell mark, the paragraph marks and a w:del around each run; in a
// flat build it changes only the look of the runs.
void zeile_als_geloescht(Baukontext& ctx, const xml::Node& element) {
    for (const Node& n : wml::suche(element, [](const Node& n) {
             return ist_eins(n, {"bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd",
                                 "commentReference"});
         }))
        n.remove();
    if (!ctx.flat) {
        if (wml::ist(element, "tc")) {
            // Its place in the properties is after w:cellIns and before w:tcPrChange; with neither
            // present it stays at the end.
            Node marke = neues_element(zellen_eigenschaften(element), "cellDel");
            const Node pr = marke.parent();
            if (const Node ins = wml::kind(pr, "cellIns"))
                marke.move_after(ins);
            else if (const Node aenderung = wml::kind(pr, "tcPrChange"))
                marke.move_before(aenderung);
            markieren(ctx, marke, "del");
        } else if (wml::ist(element, "tr")) {
            const Node pr = zeilen_eigenschaften(element);
            // A row that already carries a deletion mark keeps it, with its id, author and date.
            if (!wml::kind(pr, "del")) markieren(ctx, neues_element(pr, "del"), "del");
        }
    }
    // Takes in the paragraphs of nested tables and text boxes too, while eigene_laeufe leaves out
    // runs of inner paragraphs, so a run is not wrapped twice.
    for (const Node& p : wml::alle(element, "p")) {
        if (!ctx.flat) mark_paragraph_mark(ctx, p, "delete");
        for (const Node& lauf : eigene_laeufe(p)) {
            // Runs already inside a revision keep it; wrapping them again would nest one deletion
            // or insertion in another.
            if (hat_vorfahr(lauf, p, {"del", "moveFrom", "ins", "moveTo"})) continue;
            Node rpr = wml::kind(lauf, "rPr");
            if (!rpr) rpr = erstes_kind_neu(lauf, "rPr");
            if (ctx.flat) {
                apply_revision_style(rpr, "delete");
                continue;
            }
            // Deleted text has to stand in w:delText and deleted field instructions in
            // w:delInstrText, or the content of a w:del is not valid.
            for (const Node& t : wml::kinder(lauf, "t")) wml::umbenennen(t, "delText");
            for (const Node& t : wml::kinder(lauf, "instrText")) wml::umbenennen(t, "delInstrText");
            wrap(ctx, "del", lauf);
        }
    }
}

// Gives a row an insertion mark when all its own paragraphs and their visible runs are already
// marked as inserted, and returns how many rows it marked. It therefore has to run after the
// paragraph contents were marked. Rows in ctx.neue_zeilen are judged more loosely, as their empty
// cells need no mark of their own.
int eingefuegte_zeilen_kennzeichnen(Baukontext& ctx, const xml::Node& root) {
    int gezaehlt = 0;
    std::set<xmlNode*> ohne_partner;
    for (const Node& z : ctx.neue_zeilen) ohne_partner.insert(z.raw());
    for (const Node& zeile : wml::alle(root, "tr")) {
        std::vector<Node> absaetze;
        // Paragraphs of nested tables belong to their own rows, which the outer loop visits
        // separately.
        for (const Node& p : wml::alle(zeile, "p"))
            if (zeile_von(p) == zeile) absaetze.push_back(p);
        if (absaetze.empty()) continue;
        bool neu = true, sichtbar = false;
        std::vector<Node> blanke;  // runs of blanks the row's insertion takes along
        for (const Node& p : absaetze) {
            // An empty cell of a row only the revised version has, or one showing only blanks (a
            // no-break space): the comparison may have read its paragraph as any other such one.
            if (ohne_partner.count(zeile.raw())) {
                const std::vector<Node> laeufe = eigene_laeufe(p);
                if (std::all_of(laeufe.begin(), laeufe.end(), [](const Node& lauf) {
                        return lauflaenge(lauf) == 0 || text::strip(lauftext(lauf, false)).empty();
                    })) {
                    for (const Node& lauf : laeufe)
                        if (lauflaenge(lauf) > 0 && !hat_vorfahr(lauf, p, {"ins", "moveTo"})) blanke.push_back(lauf);
                    continue;
                }
            }
            // The paragraph mark has to be inserted as well; an untracked one means the paragraph
            // existed before and the row is not new.
            if (!wml::kind(wml::kind(wml::kind(p, "pPr"), "rPr"), "ins")) {
                neu = false;
                break;
            }
            for (const Node& lauf : eigene_laeufe(p)) {
                // Runs without length say nothing about the row and are passed over.
                if (lauflaenge(lauf) == 0) continue;
                sichtbar = true;
                if (!hat_vorfahr(lauf, p, {"ins", "moveTo"})) {
                    neu = false;
                    break;
                }
            }
            if (!neu) break;
        }
        // A row only the revised version has whose cells are all empty: the comparison saw no
        // wording in it, so the row and its paragraph marks are marked here.
        const bool leer_neu = neu && !sichtbar && ohne_partner.count(zeile.raw());
        // A row that looks inserted but shows no text is marked only if it is known to have no
        // partner.
        if (!neu || (!sichtbar && !leer_neu)) continue;
        const Node pr = zeilen_eigenschaften(zeile);
        // Keeps a second call from adding another mark, and leaves rows marked as deleted alone.
        if (wml::kind(pr, "ins") || wml::kind(pr, "del")) continue;
        markieren(ctx, neues_element(pr, "ins"), "ins");
        if (leer_neu)
            for (const Node& p : absaetze)
                if (!wml::kind(wml::kind(wml::kind(p, "pPr"), "rPr"), "ins")) mark_paragraph_mark(ctx, p, "insert");
        // Their blanks inserted too: a reader that removes a row with its inserted content alone
        // (LibreOffice) would keep the row for an untracked blank.
        for (const Node& lauf : blanke) wrap(ctx, "ins", lauf);
        ++gezaehlt;
    }
    return gezaehlt;
}

// Sets the mark without id, author and date, because no Baukontext is at hand in the column step;
// zellmarken_vervollstaendigen has to add them before the part is written. A cell that has the
// mark already is left alone.
void zelle_als_neu_markieren(const xml::Node& zelle) {
    if (wml::kind(wml::kind(zelle, "tcPr"), "cellIns")) return;
    zellmarke(zelle, "cellIns");
}

void zellmarken_vervollstaendigen(Baukontext& ctx, const xml::Node& root) {
    for (const Node& marke : wml::alle(root, "cellIns")) {
        // Each attribute is filled only where it is missing, so complete marks keep their values
        // and no id is used up for them.
        if (!wml::attr(marke, "id")) wattr(marke, "id", ctx.ids.next());
        if (!wml::attr(marke, "author")) wattr(marke, "author", ctx.autoren.fuer("ins"));
        if (!wml::attr(marke, "date")) wattr(marke, "date", ctx.datum);
    }
}

// Collects the texts of a row or cell by paragraph and as one string, leaving out empty
// paragraphs. It reads w:t only, so it has to be called before zeile_als_geloescht turns that into
// w:delText.
Zeilentext zeilentext(const xml::Node& zeile) {
    Zeilentext z;
    z.ganze_zeile = wml::ist(zeile, "tr");
    for (const Node& p : wml::alle(zeile, "p")) {
        std::u32string s;
        for (const Node& t : wml::alle(p, "t")) s += text::from_utf8(t.text());
        s = zusammenziehen(s);
        if (!s.empty()) z.absaetze.push_back(std::move(s));
    }
    z.text = text::join(z.absaetze, U" ");
    return z;
}

// Enters rows and cells that were put back as deleted: first word counts and change records, then
// the paragraphs of the result. The two halves are guarded separately, so an exception in the
// first does not keep the second from running.
void entfallene_zeilen_verbuchen(engine::CompareResult& result, const std::vector<Zeilentext>& texte) {
    try {
        long worte = 0;
        for (const Zeilentext& z : texte) worte += static_cast<long>(text::split(z.text).size());
        result.words_deleted += worte;
        if (result.gemessen_deleted) *result.gemessen_deleted += worte;
        // The words leave the total of the new version, held at zero: a total of 5 and 8 dropped
        // words gives 0 and not -3.
        result.words_total_new = std::max(0L, result.words_total_new - worte);
        // The new records continue the numbering of the last existing one, or start at 1.
        int nummer = result.changes.empty() ? 0 : result.changes.back().number;
        for (const Zeilentext& z : texte) {
            const std::u32string t = zusammenziehen(z.text);
            // A whole row is recorded even when it is empty, because the row itself is a change;
            // an empty single cell is not.
            if (t.empty() && !z.ganze_zeile) continue;
            engine::ChangeRecord c;
            c.number = ++nummer;
            c.kind = "del";
            c.old_text = t.substr(0, 400);
            c.paragraph_index = 0;
            c.context = U"entfallene Tabellenzeile";
            result.changes.push_back(std::move(c));
        }
    } catch (const std::exception&) {
        stille_ausnahme("native_docx.build_native_trackchanges_docx:4317");
    }
    try {
        // Maps collapsed text to the paragraphs that hold it and consist of equal segments only; a
        // paragraph with a change of its own must not be turned into a deletion.
        std::map<std::u32string, std::vector<std::size_t>> index;
        for (std::size_t i = 0; i < result.paragraphs.size(); ++i) {
            const engine::DiffParagraph& p = result.paragraphs[i];
            if (p.segments.empty()) continue;
            if (!std::all_of(p.segments.begin(), p.segments.end(), [](const auto& s) { return s.op == "equal"; }))
                continue;
            std::u32string t;
            for (const auto& s : p.segments) t += s.text;
            t = zusammenziehen(t);
            if (!t.empty()) index[t].push_back(i);
        }
        for (const Zeilentext& z : texte)
            for (const std::u32string& absatz : z.absaetze) {
                const auto it = index.find(absatz);
                // A text found in several paragraphs is left as it is, since nothing tells which
                // one belongs to the dropped row.
                if (it == index.end() || it->second.size() != 1) continue;
                engine::DiffParagraph& p = result.paragraphs[it->second.front()];
                for (engine::Segment& s : p.segments) s.op = "delete";
                p.break_op = "delete";
                // Each paragraph is used up once, so a second dropped paragraph with the same text
                // does not find it again.
                index.erase(it);
            }
    } catch (const std::exception&) {
        stille_ausnahme("native_docx:zeilen_absaetze_berichtigen");
    }
}

namespace {

// Whether a result paragraph holds new wording only (and some of it).
bool nur_neu(const engine::DiffParagraph& p) {
    // New words behind a paragraph break that existed before belong to an edited paragraph, not to
    // a new one.
    if (p.break_op != "insert") return false;
    bool neu = false;
    for (const engine::Segment& s : p.segments) {
        // Blank segments are ignored whatever their operation, but they do not count as new
        // wording either.
        const bool leer = zusammenziehen(s.text).empty();
        if (s.op == "insert" || s.op == "move_to")
            neu = neu || !leer;
        else if (!leer)
            return false;
    }
    return neu;
}

}  // namespace

// Reduces the records of tables in two passes: the insertions of one new row become one record,
// and a deletion followed by an insertion in the same cell becomes one replacement. Records to
// drop are only noted in erledigt and taken out at the end, because both passes work with
// positions in result.changes.
void tabellen_eintraege_verbuchen(engine::CompareResult& result, const std::map<int, xml::Node>& absatz_elemente) {
    // The result paragraphs of each row, by the row's own paragraphs (nested tables keep theirs).
    std::map<const void*, std::pair<Node, std::set<int>>> je_zeile;
    for (const auto& [nummer, el] : absatz_elemente) {
        const Node zeile = zeile_von(el);
        if (!zeile) continue;
        auto& eintrag = je_zeile[zeile.raw()];
        eintrag.first = zeile;
        eintrag.second.insert(nummer);
    }
    std::set<int> erledigt;
    bool geaendert = false;
    for (const auto& [schluessel, zeile_nummern] : je_zeile) {
        const auto& [zeile, nummern] = zeile_nummern;
        std::size_t eigene = 0;
        for (const Node& p : wml::alle(zeile, "p")) eigene += zeile_von(p) == zeile ? 1 : 0;
        // Each of the row's own paragraphs has to be known by number; with one missing it could
        // not be said that the whole row is new.
        if (nummern.size() != eigene) continue;
        if (!std::all_of(nummern.begin(), nummern.end(), [&](int n) {
                // Paragraph numbers start at 1 and the vector at 0. Paragraphs with no new text
                // are accepted, so empty cells do not keep the row from being merged.
                return n >= 1 && static_cast<std::size_t>(n) <= result.paragraphs.size() &&
                       (nur_neu(result.paragraphs[static_cast<std::size_t>(n) - 1]) ||
                        zusammenziehen(result.paragraphs[static_cast<std::size_t>(n) - 1].plain_new()).empty());
            }))
            continue;
        std::vector<std::size_t> eintraege;
        for (std::size_t i = 0; i < result.changes.size(); ++i)
            if (nummern.count(result.changes[i].paragraph_index)) eintraege.push_back(i);
        // One record has nothing to merge with, and any record other than an insertion shows that
        // the row is not purely new.
        if (eintraege.size() < 2 || !std::all_of(eintraege.begin(), eintraege.end(), [&](std::size_t i) {
                return result.changes[i].kind == "ins";
            }))
            continue;
        engine::ChangeRecord& erster = result.changes[eintraege.front()];
        // The first record takes over the text of the entire row, cut to 400 characters; the
        // others are only noted for removal.
        erster.new_text = zeilentext(zeile).text.substr(0, 400);
        erster.old_text.clear();
        erster.kern_alt.clear();
        erster.kern_neu = erster.new_text;
        for (std::size_t k = 1; k < eintraege.size(); ++k) erledigt.insert(eintraege[k]);
        geaendert = true;
    }
    // A cell whose whole wording was replaced holds the old paragraph, deleted, right before the
    // new one: one replacement, as body text gives it.
    const auto element = [&](int nummer) {
        const auto it = absatz_elemente.find(nummer);
        return it == absatz_elemente.end() ? Node() : it->second;
    };
    std::map<int, std::size_t> je_absatz;
    // Position of the one remaining record of each paragraph. SIZE_MAX stands for several, which
    // are not merged because it would be unclear which of them belong together.
    for (std::size_t i = 0; i < result.changes.size(); ++i)
        if (!erledigt.count(i) && !je_absatz.emplace(result.changes[i].paragraph_index, i).second)
            je_absatz[result.changes[i].paragraph_index] = SIZE_MAX;
    for (const auto& [nummer, i] : je_absatz) {
        const auto weiter = je_absatz.find(nummer + 1);
        // Records with number 0 belong to no particular paragraph and are passed over.
        if (nummer < 1 || i == SIZE_MAX || weiter == je_absatz.end() || weiter->second == SIZE_MAX) continue;
        engine::ChangeRecord &weg = result.changes[i], &dazu = result.changes[weiter->second];
        const Node zelle = cell_of(element(nummer));
        // Both paragraphs must lie in the same cell. A deletion in paragraph 7 and an insertion in
        // paragraph 8 of that cell become a replacement at 8, and the record of 7 is dropped.
        if (weg.kind != "del" || dazu.kind != "ins" || !zelle || cell_of(element(nummer + 1)) != zelle) continue;
        dazu.kind = "repl";
        dazu.old_text = weg.old_text;
        dazu.kern_alt = weg.kern_alt;
        dazu.context = weg.context;
        erledigt.insert(i);
        geaendert = true;
    }
    if (!geaendert) return;
    std::vector<engine::ChangeRecord> bleiben;
    for (std::size_t i = 0; i < result.changes.size(); ++i)
        if (!erledigt.count(i)) bleiben.push_back(std::move(result.changes[i]));
    // Numbered afresh from 1, so the removed records leave no gaps.
    for (std::size_t i = 0; i < bleiben.size(); ++i) bleiben[i].number = static_cast<int>(i + 1);
    result.changes = std::move(bleiben);
}

// Adds a record for new rows without any text, for which the comparison has no wording to report.
// Rows with text are skipped, and so are rows where a record already points at one of their
// paragraphs, so that nothing is listed twice.
void leere_neue_zeilen_verbuchen(engine::CompareResult& result, const std::vector<xml::Node>& neue_zeilen,
                                 const std::map<int, xml::Node>& absatz_elemente) {
    std::vector<engine::ChangeRecord> befunde;
    for (const Node& zeile : neue_zeilen) {
        if (!zeilentext(zeile).text.empty()) continue;
        std::set<int> nummern;
        for (const auto& [nummer, el] : absatz_elemente)
            if (zeile_von(el) == zeile) nummern.insert(nummer);
        if (std::any_of(result.changes.begin(), result.changes.end(),
                        [&](const engine::ChangeRecord& c) { return nummern.count(c.paragraph_index) > 0; }))
            continue;
        engine::ChangeRecord c;
        c.kind = "ins";
        // The first paragraph of the row gives the place; 0 is used when none of its paragraphs
        // has a number.
        c.paragraph_index = nummern.empty() ? 0 : *nummern.begin();
        c.context = U"neue Tabellenzeile";
        befunde.push_back(std::move(c));
    }
    if (!befunde.empty()) befunde_eintragen(result, std::move(befunde));
}

}  // namespace quarvel::native
