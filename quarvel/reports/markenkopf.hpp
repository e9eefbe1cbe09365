// The brand header that opens the report appendix (product mark and two-colour word mark on
// the left, "powered by " and the maker logo on the right, in a borderless two-column table),
// and the two preparations of an unpacked Word package that is to receive the appendix: adding
// the brand images with their relationships, and adding an empty header part for the
// appendix's own section.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quarvel/reports/docx_paket.hpp"

namespace quarvel::reports {

inline constexpr std::string_view NATIVE_LOGO_RID = "rIdOrsavikLogo";
inline constexpr std::string_view LEERER_KOPF_RID = "rIdSvLeererKopf";

// One w:tbl and one w:p. The logo drawing carries pic_id, the mark drawing pic_id + 1; both
// must be unique in the receiving document. The mark refers to "rIdSvMark".
std::string brand_paragraph(std::string_view logo_rid, int pic_id);
// The three runs "Sem", "vora", "®" of the word mark at that size in half points; the
// registered sign takes max(16, size × 0.6).
std::string wordmark_runs(int size = 26);
// A paragraph holding the logo alone at full size (drawing id 1).
std::string logo_paragraph(std::string_view logo_rid);

// Adds the brand images to the unpacked package in workdir: copies the logo (and the mark when
// there is one) into word/media, adds the "jpg" and "png" content-type defaults unless the
// extension is already listed (in any letter case), and the relationships NATIVE_LOGO_RID and
// "rIdSvMark" unless present. A missing logo asset, unreadable or unwritable files, and
// malformed XML fail. Without a mark no mark relationship is added (it would dangle): the
// receiving writer then drops the mark drawing (ohne_bildlaeufe with MARK_RID). Idempotent
// apart from copying the images again.
std::string ensure_logo_in_package(const std::filesystem::path& workdir, const Markenbilder& bilder = markenbilder());
// Adds word/header_sv_leer.xml (one empty paragraph), its content-type override and the
// relationship LEERER_KOPF_RID, each unless already present. Idempotent.
std::string ensure_empty_header_in_package(const std::filesystem::path& workdir);

}  // namespace quarvel::reports
