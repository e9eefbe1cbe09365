// The last step of every workbook the program writes: text elements of string runs whose text
// begins or ends with white space get xml:space="preserve", so that no reader drops the blanks
// between the runs of a rich text (Excel would open such a workbook only in its repair mode).
#pragma once

#include <filesystem>
#include <string_view>

#include "quarvel/base/xml.hpp"

namespace quarvel::spreadsheet {

// Whether a part of a package is one the repair looks at: a worksheet, the shared strings or a
// comments part.
bool kanten_betroffen(std::string_view teil);
// Gives the bare text elements (t without attributes) below wurzel whose content begins or
// ends with an ASCII white-space character the attribute; true when one took it.
bool kanten_sichern(xml::Node wurzel);

// Repairs the saved XLSX at pfad in place: the bare text elements (t without attributes) of the
// worksheets, the shared strings and the comments whose content begins or ends with an ASCII
// white-space character take the attribute; every other part is copied as stored. True when the
// file was rewritten; false when nothing needed repair, and on any failure, the file then being
// exactly as it was. Never throws.
bool zeichenketten_sichern(const std::filesystem::path& pfad) noexcept;

}  // namespace quarvel::spreadsheet
