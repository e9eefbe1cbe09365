// Format changes in unchanged text. The word comparison sees text only; where a passage kept its
// wording but changed its character formatting (bold, italic, underline, strike-through, raised
// or lowered, colour, highlight, character style, an explicit size or font), the passage is found
// by comparing the run properties of the original and the revised paragraph character by
// character along the unchanged segments of the result paragraph. It is marked in the revised
// paragraph (tracked: w:rPrChange recording the former run properties, so that rejecting the
// change restores them; flat: the format colour and a dotted underline), and the findings
// replace the "format" entries of the change list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/native/baukontext.hpp"
#include "quarvel/native/revisionen.hpp"

namespace quarvel::native {

// The run format of one set of run properties and its character style.
struct Laufformat {
    engine::RunFormat format;
    std::string rstyle;
};

// One range of changed formatting: characters [anfang, ende) of the revised paragraph's visible
// text, the original's run properties there (empty node for none), the description and the
// revised wording.
struct Formatbereich {
    std::size_t anfang = 0;
    std::size_t ende = 0;
    xml::Node alt_rpr;
    std::string beschreibung;
    std::u32string text;
};

// A marked range: the result paragraph (from 1), its wording and the description.
struct Formatbefund {
    int absatz = 0;
    std::u32string text;
    std::string beschreibung;
};

// eff: the paragraph style's emphasis, for bold and italic the run does not set itself.
Laufformat laufformat_aus_rpr(const xml::Node& rpr, const std::optional<Betonung>& eff = std::nullopt);
bool laufformate_verschieden(const Laufformat& a, const Laufformat& b);

// The ranges of one paired paragraph; called before the revised paragraph is rebuilt, while it
// holds only the revised wording. None when any argument is missing.
std::vector<Formatbereich> formatbereiche_ermitteln(Baukontext& ctx, const xml::Node& element, const xml::Node& alt_el,
                                                   const engine::DiffParagraph& para, const Stilbetonung* old_style_props,
                                                   const Stilbetonung* new_style_props);

// Marks the ranges in the (possibly rebuilt) paragraph, from the last to the first; returns
// (wording, description) per range in document order.
std::vector<std::pair<std::u32string, std::string>> formatbereiche_kennzeichnen(Baukontext& ctx, const xml::Node& element,
                                                                               const std::vector<Formatbereich>& bereiche);
void laeufe_im_bereich_kennzeichnen(Baukontext& ctx, const xml::Node& element, std::size_t anfang, std::size_t ende,
                                    const xml::Node& alt_rpr);

// Replaces the "format" entries of the change list by one entry per paragraph and description,
// renumbers the list in paragraph order and sets the count of format changes to the number of
// findings.
void formatbefunde_uebernehmen(engine::CompareResult& result, const std::vector<Formatbefund>& befunde);

}  // namespace quarvel::native
