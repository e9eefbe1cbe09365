// The input check before a comparison: faults users can mend themselves (a missing or empty
// file, a PDF that needs a password, a damaged or incompletely downloaded file) are answered
// with one sentence in the user's language instead of surfacing as errors in the middle of a run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarvel::reading {

// Empty when the file can be compared; otherwise one sentence in lang (err_datei_fehlt,
// err_datei_leer, err_pdf_geschuetzt or err_datei_beschaedigt, with the file name). Missing
// covers an empty path and anything that is not a regular file (a folder); a PDF is opened with
// qpdf without a password (damage qpdf can repair passes); a DOCX, DOCM, XLSX, XLSM or PPTX must
// be a ZIP package holding "[Content_Types].xml", without two entries of one name, and keeping
// the limits of reading it (paketsicherheit: a ZIP bomb counts as damaged, large images do
// not); the XML parts a Word reader parses must be well-formed. A path the file system cannot
// follow (a loop of links) counts as damaged. Other files are judged by existence and size
// only, and whether the extension is supported is left to extract. Never throws for a fault of
// the file; the reason for a damaged package goes to the diagnostic log.
std::string eingabe_pruefen(const std::filesystem::path& pfad, std::string_view lang = "de");

}  // namespace quarvel::reading
