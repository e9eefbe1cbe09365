// The report appendix that closes every comparison output, in its Word rendering: a
// WordprocessingML body fragment (paragraphs and tables meant to stand directly in a w:body in
// front of its section properties) that the generated tracked-changes DOCX appends and the
// native Word package reuses. Its blocks and texts come from anhang_inhalt; this file gives
// them their Word look, preceded by a page break and the brand header.
//
// The fragment uses the prefixes w, r and wp, which the receiving document declares; the
// DrawingML prefixes are declared on the drawings themselves. Its first element is a paragraph
// whose only content is a page break before it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel/engine/records.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::reports {

inline constexpr int APPENDIX_PIC_ID = 900001;

// The fragment. logo_rid is the maker logo's relationship id in the receiving package; pic_id
// and pic_id + 1 are drawing ids no other drawing of that document carries; nachverfolgt
// selects the author legend of a package with one revision author per change kind. Failures
// other than those of the provenance rows propagate.
std::string appendix_xml(const engine::CompareResult& result, const std::filesystem::path& file_old,
                         const std::filesystem::path& file_new, std::string_view author, std::string_view lang,
                         std::string_view logo_rid = "rIdLogo", bool detail = true,
                         const std::optional<engine::CompareOptions>& options = std::nullopt,
                         int pic_id = APPENDIX_PIC_ID, bool nachverfolgt = false, const Herkunftsangaben& herkunft = {});

// The recoverability proof as w:p elements, or "" when the result carries no non-empty
// "rueckgewinnung" figures. The numbers are written with "." between groups of three digits.
std::string nachweis_block(const engine::CompareResult& result, std::string_view lang);

}  // namespace quarvel::reports
