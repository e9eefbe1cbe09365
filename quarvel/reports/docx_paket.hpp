// The Word package of the generated tracked-changes DOCX: the smallest package Word opens
// without complaint (content types, relationships, the main document, document defaults,
// settings, font table, web settings, core and extended properties) plus the two brand images
// of the appendix header. A brand image missing from the program's assets is left out together
// with its relationship and every drawing run that refers to it, so the package never holds a
// dangling reference. Every entry is deflated; entries follow a fixed order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/xml.hpp"

namespace quarvel::reports {

// Writing a package failed for a reason other than the operating system's; those (no access,
// disk full, a missing folder) are raised as AusgabeFehler, a std::filesystem::filesystem_error,
// so that callers can fall back to another folder.
class PaketFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PaketFehler"; }
};

// The brand image files to pack; a missing value leaves that image out.
struct Markenbilder {
    std::optional<std::filesystem::path> logo;  // JPEG, packed as word/media/orsavik-logo.jpg
    std::optional<std::filesystem::path> mark;  // PNG, packed as word/media/semvora-mark.png
};

// The program's brand assets that exist.
Markenbilder markenbilder();

inline constexpr std::string_view LOGO_RID = "rIdLogo";
inline constexpr std::string_view MARK_RID = "rIdSvMark";

// Packs document_xml (a complete main part) into a package at path. An image that exists but
// cannot be read, and any failure to write, propagate (see PaketFehler); the file at path is
// then untouched.
void write_docx_package(const std::filesystem::path& path, std::string document_xml,
                        const Markenbilder& bilder = markenbilder());

// Writes a ZIP archive of (name, bytes) entries in the given order, all deflated, to a side
// file in path's folder and moves it over path only when complete; on failure the side file is
// removed and path is untouched.
void zip_schreiben(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& eintraege);
// The same with (name, file) entries: each file is read while the archive is written, as it lies
// then; an unreadable file fails the write like any other failure.
void zip_aus_dateien(const std::filesystem::path& path,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& eintraege);

// The main part without the runs (w:r) that refer to relationship id rid (r:embed, r:id or
// r:link anywhere inside them). Parsed with the hardened parser; malformed XML throws.
std::string ohne_bildlaeufe(std::string_view document_xml, std::string_view rid);
// The same on a tree: removes the runs below root that refer to rid.
void bildlaeufe_entfernen(const xml::Node& root, std::string_view rid);

}  // namespace quarvel::reports
