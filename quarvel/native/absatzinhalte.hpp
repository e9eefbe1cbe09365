// Non-text content of a paragraph carried through a rebuild of its runs. Before the injector
// empties a changed paragraph, its bookmarks, comment ranges, note references, pictures and
// other objects, symbols, page breaks, equations and inline containers (hyperlinks, content
// controls, simple fields, smart tags) are saved; afterwards they are put back at the same place
// in the visible text, measured in characters. Bookmarks and comment ranges widen to the whole
// paragraph; marks and equations return to their character position; containers are laid again
// around the characters they covered.
//
// Two ways of counting positions are used, each save restored with the same way:
// - containers and formulas: text of w:t and w:delText, 1 per w:tab and per line break;
//   runs in nested paragraphs (text boxes) and mc:Fallback never count; runs inside w:del,
//   w:moveFrom and flat-struck runs count only in count-all mode (a paragraph deleted whole);
// - content marks: text of w:t and w:delText, 1 per w:tab, breaks 0; runs inside w:del,
//   w:moveFrom or mc:Fallback never count, nor in the flat template the runs written for the
//   other version's text (they stand as ordinary runs there, coloured and struck).
// Saved positions are in the text as the comparison reads it (no-break spaces as blanks, a run
// of blanks as one, no blank next to a tab or at either end), which is what the rebuilt runs hold.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

// Which runs count when positions are measured: those a reader sees with every revision
// accepted (runs in w:del, w:moveFrom and flat-struck runs never count), every run (a paragraph
// deleted whole), or those a reader sees with every revision rejected (runs in w:ins and w:moveTo
// never count).
enum class Lesart { angenommen, alle, abgelehnt };

// A saved item at a character position: a kept deep copy (a run holding a mark, a formula).
struct Stellenknoten {
    std::size_t stelle = 0;
    xml::Node knoten;
};

// A container that covered the characters [anfang, ende) and its hull: the container's tag and
// attributes without content (for w:sdt with copies of w:sdtPr and w:sdtEndPr).
struct Behaelterspanne {
    std::size_t anfang = 0;
    std::size_t ende = 0;
    xml::Node huelle;
    int tiefe = 0;  // nesting depth below the paragraph (0: a direct child)
    // The version whose characters the span counts. A hull of the old version takes only
    // deletions and is left out when the span holds anything else.
    Lesart lesart = Lesart::angenommen;
    // Children without characters in that version inside the span go into the hull too; else
    // they stay outside, after it.
    bool leere_mitnehmen = true;
};

// Removes every child of p except w:pPr; the bookmark starts and then the comment range starts
// of p come back right after w:pPr.
void clear_runs(const xml::Node& p);
std::vector<xml::Node> collect_bookmark_ends(const xml::Node& p);
// The w:commentRangeEnd elements and the runs holding a w:commentReference.
std::pair<std::vector<xml::Node>, std::vector<xml::Node>> collect_comment_ends(const xml::Node& p);

std::vector<Stellenknoten> notenmarken_sichern(Baukontext& ctx, const xml::Node& p);
// Runs inside w:del, w:moveFrom or mc:Fallback do not count, nor the runs listed in ohne (in the
// flat template, the runs written for the version the saved positions do not count).
void notenmarken_setzen(Baukontext& ctx, const xml::Node& p, const std::vector<Stellenknoten>& marken,
                        const std::vector<xml::Node>& ohne = {});

std::vector<Behaelterspanne> behaelter_sichern(Baukontext& ctx, const xml::Node& p);
// Lays the hulls in list order, each over the characters of its span in its own version, or
// with alle_zaehlen in every run.
void behaelter_setzen(Baukontext& ctx, const xml::Node& p, const std::vector<Behaelterspanne>& spannen, bool alle_zaehlen);
// The runs of p showing the characters [anfang, ende) of one version, split at both ends where
// the split works (a split revision wrapper's second piece takes a fresh id); empty when no run
// shows them.
std::vector<xml::Node> laeufe_der_spanne(Baukontext& ctx, const xml::Node& p, std::size_t anfang, std::size_t ende,
                                         Lesart lesart);

std::vector<Stellenknoten> formeln_sichern(Baukontext& ctx, const xml::Node& p);
// kind: empty (unchanged), "delete" or "insert".
void formeln_setzen(Baukontext& ctx, const xml::Node& p, const std::vector<Stellenknoten>& formeln, std::string_view kind);
// Marks a formula standing in the tree: wrapped in w:del ("delete") or w:ins (tracked), or its
// runs coloured (flat). Returns the node that now stands in the formula's place.
xml::Node formel_kennzeichnen(Baukontext& ctx, const xml::Node& formel, std::string_view kind);
// Inserts node (kept, or standing in p, then its own runs do not count) at a character position
// of p in the runs of one reading, or with alle_zaehlen of every run (else the accepted reading).
void an_zeichenstelle_einsetzen(Baukontext& ctx, const xml::Node& p, std::size_t stelle, const xml::Node& knoten,
                                Lesart lesart);
void an_zeichenstelle_einsetzen(Baukontext& ctx, const xml::Node& p, std::size_t stelle, const xml::Node& knoten,
                                bool alle_zaehlen);
// Splits a run, or an element holding exactly one direct run with one text element, at offset;
// returns the second piece, placed right after, or an empty node when it cannot be split. A
// split revision wrapper's second piece takes a fresh id.
xml::Node kind_teilen(Baukontext& ctx, const xml::Node& kind, std::size_t offset);
// Splits the run whose direct child e is (a w:t or w:delText, a tab or a break) so that a run
// begins at e's character index (npos for a tab or a break: at e itself), whatever else the run
// holds. Returns the run that begins there, the same run when nothing of it stands before, an
// empty node when nothing of it stands from there on or e is no run's child. The first piece
// keeps e and its first characters; the second is a copy placed right after.
xml::Node lauf_ab(Baukontext& ctx, const xml::Node& e, std::size_t index);
// Compares the equations of a paragraph with those of its old counterpart: old ones missing
// are put back as deletions, new ones without counterpart marked as insertions. Returns
// ("delete" or "insert", formula text) per marked formula.
std::vector<std::pair<std::string, std::u32string>> formeln_abgleichen(Baukontext& ctx, const xml::Node& neu,
                                                                        const xml::Node& alt);
std::u32string formeltext(const xml::Node& formel);

// Removes the text of a run that travels as a mark (w:t, w:delText, w:tab, line breaks): the
// text comes back through the rebuilt runs.
void text_entfernen(const xml::Node& lauf);

// The text of a run as positions count it: w:t and w:delText, a tab as a tab and, with
// umbrueche, a line or page break as a vertical tab.
std::u32string lauftext(const xml::Node& lauf, bool umbrueche);
// For every position in the runs' text roh (and its end), the position in the text the
// comparison reads.
std::vector<std::size_t> leerraum_stellen(std::u32string_view roh);

// Lengths by the first way of counting.
std::size_t lauflaenge(const xml::Node& lauf);
bool lauf_ausgeblendet(const xml::Node& lauf, const xml::Node& p);
bool in_fremdem_absatz(const xml::Node& n, const xml::Node& p);

}  // namespace quarvel::native
