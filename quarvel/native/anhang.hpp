// The report appendix in the native package: the fragment every output shares is placed at the
// end of the revised document's own body, in a section of its own that starts on a new page, in
// one column and with an empty header, while the document's last section keeps all its
// properties. It is ordinary content, never a revision, so it stays when the revisions are
// accepted or rejected.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::native {

struct Anhangsangaben {
    std::filesystem::path file_old;  // the displayed names: the appendix shows their base names
    std::filesystem::path file_new;  // and the checksums of these files
    std::string_view author;
    std::string_view lang = "de";
    bool detail = true;
    std::optional<engine::CompareOptions> options;
    bool nachverfolgt = false;  // the tracked build: the legend explains the revision authors
    reports::Herkunftsangaben herkunft;
};

// Appends the appendix to the main tree and adds the brand images (those the program's assets
// hold; a missing one is left out with its drawing) and the empty header to the work folder. A
// failure to add the images or to make or parse the fragment passes on (the
// build then writes no appendix); the choice of the terminating paragraph and the empty header
// fail on their own and are logged.
void append_appendix(const xml::Node& root, const engine::CompareResult& result, const std::filesystem::path& workdir,
                     const Anhangsangaben& angaben);

// The number above the highest id of any docPr or cNvPr element of the tree (1 when there is
// none); the brand header's drawings take it and the next one.
int erste_zeichnungs_id(const xml::Node& root);

}  // namespace quarvel::native
