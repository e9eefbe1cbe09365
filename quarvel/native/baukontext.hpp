// The state of one native Word build, created by the entry of the road and passed down by
// reference to every stage and writer of that build. Nothing of a build lives in process-wide
// variables, so any number of builds may run one after another or side by side in one process.
//
// What a build shares between its stages: the one revision id counter, the revision date taken
// once at the start, the author names per revision kind, whether the build is the flat print
// template (coloured runs, no revisions) or the tracked document, the fields whose mechanics a
// paragraph rebuild had to give up, and the lists that later stages read from earlier ones.
//
// Node lifetime. libxml2 has no element tails and frees nodes when they are freed with their
// document; saved lists of a rebuild (bookmark ends, deep copies of marks and formulas,
// emphasis-free copies of run properties in a character format map) point at nodes that are not
// in the tree. Removing a node from a tree only unlinks it (xml::Node::remove), and every copy
// the build makes and does not insert at once goes to the keeper (behalten), so every such node
// stays allocated until its document goes at the end of the build, whatever order of edits the
// stages make.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"

namespace quarvel::native {

// The revision id counter of a build: every revision mark of the build in every part (wrappers,
// paragraph-mark revisions, move ranges, row and cell marks, property changes) takes its w:id
// from it, so ids rise in the order of writing. The first id is "5001".
class Ids {
public:
    std::string next() { return std::to_string(++wert_); }
    // The last id given out (5000 before the first).
    int wert() const { return wert_; }

private:
    int wert_ = 5000;
};

// The author names of a build's revisions: the base name (the product name when the user gave
// none) and, per revision tag ("ins", "del", "moveFrom", "moveTo", "nummer"), the kind word of
// the output language.
struct Autoren {
    std::string basis;
    std::map<std::string, std::string, std::less<>> zusatz;

    // "base (kind word)" for a tag with a kind word, else the base alone (format changes, cell
    // marks and every other tag carry the bare base name).
    std::string fuer(std::string_view tag) const;
};

// The author names for a user's author entry (may be empty) in the output language.
Autoren autoren_setzen(std::string_view author, std::string_view lang = "de");

// The revision date of a build, "YYYY-MM-DDThh:mm:ssZ" in UTC: SOURCE_DATE_EPOCH (whole seconds
// since 1970) when set and not empty, else the clock. A value that is no whole number or lies
// out of range is logged as a silent failure and the clock is used.
std::string revision_timestamp();

// A field whose mechanics a paragraph rebuild could not keep: its instruction (white space
// collapsed) and the displayed text that stays as marked text.
struct Feldaufloesung {
    std::string anweisung;
    std::u32string text;
};

struct Notenuebernahme;

struct Baukontext {
    // A tracked build (flat false) or the flat print template, with the revision date taken now.
    explicit Baukontext(bool flat = false, std::string_view author = {}, std::string_view lang = "de");

    bool flat = false;
    std::string lang = "de";
    Ids ids;
    std::string datum;  // the revision date of every mark of the build
    Autoren autoren;

    // Fields dissolved by paragraph rebuilds, in the order of the rebuilds; a caller notes the
    // size before a rebuild to see what that one added.
    std::vector<Feldaufloesung> feldaufloesungen;
    // Former list numbers placed before paragraphs: (paragraph element, number text).
    std::vector<std::pair<xml::Node, std::u32string>> nummernmarken;
    // The body's result paragraph number (from 1) to the paragraph element showing it.
    std::map<int, xml::Node> absatz_elemente;
    // The run that shows an object entry of the change list, by the entry's place in the list
    // (later stages only append to the list).
    std::map<std::size_t, xml::Node> flach_objekt_laeufe;
    // Every part compared with the original's paragraph elements: each result paragraph element
    // with the original's paragraph element it shows (kept, changed or deleted), or an empty node
    // for one only the revised version has. The object matching reads it to tell a picture that
    // stayed in its paragraph from one that went to another. A header, footer or notes part takes
    // its pairs out again when it is done (its trees go with it).
    std::vector<std::pair<xml::Node, xml::Node>> gegenstuecke;
    // The table rows of the output that no row of the original's paired table matched: rows only
    // the revised version has.
    std::vector<xml::Node> neue_zeilen;
    // The drawing ids (wp:docPr) given to objects carried in from the original, in any part.
    std::set<long> docpr_ids;
    // Relationship id of a hyperlink in the original to its id in the written package.
    std::map<std::string, std::string> hyperlink_map;
    // The original's notes carried in with deleted body paragraphs; none when the build carries
    // no notes (see geloeschte_absaetze.hpp).
    std::shared_ptr<Notenuebernahme> noten;

    // Keeps an unlinked subtree (a copy, a detached node) allocated until its document goes
    // and returns its handle; the node may still be inserted into that document later.
    xml::Node behalten(xml::Detached subtree);
    // A deep copy of node in its own document, kept as above.
    xml::Node kopie(const xml::Node& node);
};

}  // namespace quarvel::native
