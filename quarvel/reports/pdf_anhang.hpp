// The report appendix as a story of the layout layer, which the PDF writers place behind their
// body (the caller puts the page break before it). Its blocks and texts are those of every
// rendering (anhang_inhalt); the PDF list of changes has every change, in tables of 24 rows
// whose header repeats on every page, with a sixth column giving the page of each change. Its
// numbers and pages link to the change anchors.
//
// When body and appendix are one document, the pages come from the destinations the body placed
// and the links are made at once. When the appendix is built as a document of its own and joined
// to existing body pages later, the caller gives the page map and a list that receives, instead
// of links, the position of every link (VerweisEintrag), for the joining step to set.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::reports {

// Anchor name -> page (from 1) of the change's place in the body.
using Seitenkarte = std::map<std::string, int, std::less<>>;

// A link of the appendix built alone: its anchor, the appendix page (from 1) it was drawn on,
// and its rectangle in PDF user space of that page.
struct VerweisEintrag {
    std::string anker;
    int seite = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The appendix. seiten: the page map of a body built apart (none: the destinations placed so far
// in this build); verweise: when given, links are recorded there instead of made. Failures of
// the provenance rows leave their block out ("output_pdf.build_appendix_story:pruefsummen",
// ":nachweis"); others propagate.
layout::Story build_appendix_story(const engine::CompareResult& result, const std::filesystem::path& file_old,
                                   const std::filesystem::path& file_new, std::string_view author = "",
                                   std::string_view lang = "de", bool detail = true,
                                   const std::optional<engine::CompareOptions>& options = std::nullopt,
                                   const Seitenkarte* seiten = nullptr, std::vector<VerweisEintrag>* verweise = nullptr,
                                   const Herkunftsangaben& herkunft = {});

// The story of a document whose layout failed, without any table (the body's tables, the brand
// header, the comments and the list of changes go). When the result has changes, the note
// summary_table_omitted with their number stands in red before the last heading of style "H2"
// (the disclaimer), or at the end when there is none.
layout::Story story_ohne_grosstabellen(const layout::Story& story, const engine::CompareResult& result,
                                       std::string_view lang);

}  // namespace quarvel::reports
