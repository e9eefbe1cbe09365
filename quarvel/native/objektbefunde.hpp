// Two late steps of a native build. Object findings: the pictures, drawings, charts and embedded
// objects that the object matching found inserted, removed or changed become numbered entries of
// the change list ("objekt_ins", "objekt_del", "objekt_geaendert") and counters on the result.
// Bookmarks: in the flat print template every listed change of the main text gets a bookmark
// named after its change anchor around the first run that shows it (a move's source one more,
// with the source suffix), which the print chain exports as the PDF's named destinations.
#pragma once

#include <string>
#include <string_view>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"
#include "quarvel/native/objektabgleich.hpp"

namespace quarvel::native {

// Enters the findings once per result (the result's object counts are set once entered):
// inserted, then removed objects, then changed pairs, numbered on from the list's end; the counts
// are all 0 when nothing was found. The run showing each entry's object is noted in ctx, by the
// entry's place in the change list, for the bookmarks.
void objekt_befunde_eintragen(Baukontext& ctx, engine::CompareResult& result, const Objektbefund& befund);

// Places the bookmarks in the template's tree and returns how many were placed (0 without a
// w:body). Changes with a part label (headers, footers, notes) and entries without a paragraph
// get none.
int verzeichnis_lesezeichen_setzen(Baukontext& ctx, const xml::Node& root, engine::CompareResult& result);

// The flat mark of a run: "ins", "del", "mov" (a move's target), "movq" (its source), "fmt" (a
// format change) or empty.
std::string lauf_art_flach(const xml::Node& run);

}  // namespace quarvel::native
