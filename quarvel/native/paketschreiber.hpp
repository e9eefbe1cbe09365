// Writing a work folder back into a Word package. A reader may read the archive from the front
// and must know the content types before the first content part, and a listing of the file
// system is neither fixed nor the same from run to run; so the parts are packed in one fixed
// order: content types, package relationships, main part, its relationships, then every other
// file by name (code point order). Also here: renewing paragraph ids that occur twice in the
// main part, which Word reports as damage.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/xml.hpp"

namespace quarvel::native {

// A work folder that lacks a part every package needs.
class PaketUnvollstaendig : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PaketUnvollstaendig"; }
};

// The entry names of the folder's files in packing order; the folder's own files (".semvora_")
// are left out.
std::vector<std::string> paketfolge(const std::filesystem::path& workdir);

// Packs the work folder into a new DOCX at output_path: every file deflated, in paketfolge's
// order, written to a side file that replaces output_path only when complete. Fails with
// PaketUnvollstaendig, before anything is written, when "[Content_Types].xml", "_rels/.rels" or
// "word/document.xml" is missing; failures of reading or writing pass on and leave output_path
// as it was.
void schreibe_paket(const std::filesystem::path& workdir, const std::filesystem::path& output_path);

// Gives every paragraph whose w14:paraId (letter case ignored) was already used by an earlier
// paragraph a fresh paraId, and a fresh textId when it has one. First occurrences keep theirs.
void absatzkennungen_vereinzeln(const xml::Node& root);

}  // namespace quarvel::native
