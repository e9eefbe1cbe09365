// The format statistics of a pair for the native road: its own comparison works on bare
// paragraph texts, so both files are read once more by the document reader, with paragraph and
// run formats, and compared; the format and style changes found there go into the change list.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarvel/base/xml.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::native {

struct Formatstatistik {
    long format_changes = 0;
    std::vector<engine::ChangeRecord> records;  // kinds "format" and "stylechange", in order
    std::vector<std::string> warnings;          // the reader's notices of both files
};

// Failures of reading or comparing pass on (the build logs them and goes without). The last four
// results are kept: the same unchanged pair with the same options is not read again.
// alt_hauptteil and neu_hauptteil, when given, are the files' "word/document.xml" as already
// parsed from the same bytes; the reader takes a copy of each instead of parsing it again.
Formatstatistik format_stats(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                             const engine::CompareOptions& options, const std::string& lang, bool structure_reliable,
                             std::shared_ptr<const xml::Document> alt_hauptteil = nullptr,
                             std::shared_ptr<const xml::Document> neu_hauptteil = nullptr);

}  // namespace quarvel::native
