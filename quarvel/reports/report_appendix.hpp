// The report appendix that closes every comparison output, in its Word rendering: a
// WordprocessingML body fragment (paragraphs and tables meant to stand directly in a w:body in
// front of its section properties) that the generated tracked-changes DOCX appends and the
// native Word package reuses. Blocks in order: page break, brand header, title, legend, files,
// checksums, time, version, certificate, credit, author, options, warnings, diagnostics, scope
// or proof and summary, comments, list of changes, disclaimer.
//
// The fragment uses the prefixes w, r and wp, which the receiving document declares; the
// DrawingML prefixes are declared on the drawings themselves. Its first element is a paragraph
// whose only content is a page break before it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/engine/wortstellen.hpp"

namespace quarvel::reports {

class BuildContext;

// (label, value) rows.
using Angabezeilen = std::vector<std::pair<std::string, std::string>>;

// The provenance rows of the appendix, supplied by the front end that has them. Each is
// optional: an empty function leaves its block out; a function that throws is recorded as a
// silent failure and its block is left out (rows already added stay).
struct Herkunftsangaben {
    // Checksum rows of the compared files (old first; only readable files), computed over the
    // display paths. Non-empty rows are followed by the note doc_hash_hint.
    std::function<Angabezeilen(const std::filesystem::path& file_old, const std::filesystem::path& file_new,
                               std::string_view lang)>
        pruefsummen;
    // The certificate rows of the comparison run open on this thread and their note; empty
    // rows when no run is open.
    std::function<std::pair<Angabezeilen, std::string>(std::string_view lang)> nachweis;
};

// Fields attached to a result at run time that the appendix reads when present (in
// CompareResult::zusaetze):
//   "diagnostics"     std::vector<std::string>
//   "rueckgewinnung"  std::map<std::string, long> with "alt_zeichen" and "neu_zeichen"
// and in ChangeRecord::zusaetze:
//   "teil"            std::string, the header, footer or note a change lies in
inline constexpr std::string_view ZUSATZ_DIAGNOSTICS = "diagnostics";
inline constexpr std::string_view ZUSATZ_RUECKGEWINNUNG = "rueckgewinnung";
inline constexpr std::string_view ZUSATZ_TEIL = "teil";

inline constexpr int CHANGES_LIST_MAX = 300;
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

// The label of a change's kind in lang ("move" names its source paragraph, "?" when unknown).
std::string kind_text(const engine::ChangeRecord& change, std::string_view lang);

// The recoverability proof as w:p elements, or "" when the result carries no non-empty
// "rueckgewinnung" figures. The numbers are written with "." between groups of three digits.
std::string nachweis_block(const engine::CompareResult& result, std::string_view lang);

// The wording cut into pieces in which only the core passages (joined by " … ") are flagged;
// nothing when the core is empty, the text blank, the core the whole wording, or a passage is
// not found.
std::optional<engine::Abschnitte> kernabschnitte(std::u32string_view text, std::u32string_view kern);

// A text cut to limit characters with " [...]" appended when it is longer.
std::u32string shorten(std::u32string_view text, std::size_t limit);

// Whole number with "." between groups of three digits.
std::string tausender(long wert);

}  // namespace quarvel::reports
