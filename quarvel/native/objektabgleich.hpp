// Embedded objects of the document body (pictures, drawings, charts and diagrams, OLE objects):
// found in both versions, matched by content and marked in the result document. The word
// comparison sees only text, so without this step a new picture would stay unmarked and a
// dropped one would vanish without a trace.
//
// Matching goes by content, never by appearance: an object is known by the checksums of the
// package parts it references, else by its description without ids, names, position and size.
// Objects of equal content whose paragraphs answer each other in the result (the build context's
// paragraph pairs) are matched first. The same picture elsewhere is neither new nor removed; a
// picture whose file changed is removed and inserted, unless the two pictures are similar enough
// to count as one changed one and stand near each other (the removed one among the 32 inserted
// pictures nearest its place).
// Tracked build: a new object's run goes into w:ins; a removed object is copied from the
// original with its media and placed inside w:del in the result paragraph that shows its old
// paragraph, else in the best matching one. So that rejecting every change gives back the
// original's objects where they stood, the original side of a changed picture comes back deleted
// in front of the revised one, and a picture that went to another paragraph is marked inserted
// there and comes back deleted in its old paragraph (neither is a finding of its own). Flat
// build: a new, removed or changed object gets a frame in the change colour. Text boxes are not
// objects here; their wording is compared as text.
//
// Relationship targets of both packages are untrusted: a target is read or copied only when it
// names a regular file inside its own unpacked package, and the names this step gives to carried
// parts, relationships and drawing ids are taken only where the package does not use them yet.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

struct Objekt {
    std::string signatur;
    std::string art;  // "bild", "objekt", "zeichnung" or "diagramm"
    int absatz = 0;   // index of its paragraph in the paragraph list of its document
    std::size_t stelle = 0;  // text characters of the paragraph before the object's run
    xml::Node lauf;          // the run holding it, in its own document's tree
    std::u32string absatztext;
    std::vector<std::pair<std::string, std::string>> verweise;  // relationship id, target
    bool geaendert = false;
    Objekt* gegenstueck = nullptr;
    double aehnlichkeit = 0.0;
    xml::Node kopie;  // a removed object: the copy placed into the result, when one was placed
};

using Objekte = std::vector<std::shared_ptr<Objekt>>;

struct Objektbefund {
    Objekte eingefuegt;  // unmatched revised objects, then the revised sides of changed pairs
    Objekte entfallen;   // unmatched and unpaired original objects
    std::vector<std::pair<std::shared_ptr<Objekt>, std::shared_ptr<Objekt>>> geaendert;  // (old, new)
    Objekte nicht_uebernommen;  // removed objects that could not be placed in the result
    // The same object in paragraphs that do not answer each other (old, new): no finding.
    std::vector<std::pair<std::shared_ptr<Objekt>, std::shared_ptr<Objekt>>> verschoben;
};

// The objects of one document in document order; workdir is its unpacked package.
Objekte objekte_sammeln(const xml::Node& root, const std::filesystem::path& workdir);

// Multiset difference of the signatures: (inserted, removed), positions ignored.
std::pair<Objekte, Objekte> abgleichen(const Objekte& alt, const Objekte& neu);

// As abgleichen, then removed and inserted pictures similar enough are paired as changed
// pictures (they leave the two lists), the most similar first; a removed picture is compared only
// with the 32 inserted pictures on either side of its paragraph index. Returns (inserted,
// removed, pairs).
struct Abgleich {
    Objekte eingefuegt;
    Objekte entfallen;
    std::vector<std::pair<std::shared_ptr<Objekt>, std::shared_ptr<Objekt>>> geaendert;
};
Abgleich abgleichen_mit_aehnlichkeit(const Objekte& alt, const Objekte& neu, const std::filesystem::path& alt_workdir,
                                     const std::filesystem::path& workdir);

// Similarity of two pictures from 0 to 1 on 32 by 32 thumbnails (colour distance, with the grey
// correlation keeping structured pictures of equal colour balance apart); 0 for anything
// unreadable or of a very different aspect ratio.
double bild_aehnlichkeit(const std::filesystem::path& pfad_a, const std::filesystem::path& pfad_b);

// Finds, matches and marks the objects: root is the result document (already carrying the
// comparison's marks) in the unpacked package workdir, both changed in place; alt_root and
// alt_workdir the original's, read only. Every wrapper takes the next id of ctx; objects carry
// the bare author base name.
Objektbefund kennzeichnen(Baukontext& ctx, const xml::Node& root, const std::filesystem::path& workdir,
                          const xml::Node& alt_root, const std::filesystem::path& alt_workdir);

// The same for a header or footer part: root and alt_root are the part elements of the result
// and of the original, teil and alt_teil their file names below word/ (their relationships are
// word/_rels/<name>.rels). Objects of such parts answer no paragraphs of the other version.
Objektbefund kennzeichnen(Baukontext& ctx, const xml::Node& root, const std::filesystem::path& workdir,
                          std::string_view teil, const xml::Node& alt_root, const std::filesystem::path& alt_workdir,
                          std::string_view alt_teil);

}  // namespace quarvel::native
