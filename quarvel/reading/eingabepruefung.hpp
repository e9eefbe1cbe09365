// The input check before a comparison: faults users can mend themselves (a missing or empty
// file, a PDF that needs a password, a damaged or incompletely downloaded file) are answered
// with one sentence in the user's language instead of surfacing as errors in the middle of a run.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/xml.hpp"

namespace quarvel::reading {

// Empty when the file can be compared; otherwise one sentence in lang (err_datei_fehlt,
// err_ordner_statt_datei, err_datei_leer, err_pdf_geschuetzt or err_datei_beschaedigt, with the
// file name). A folder is named as one; missing covers an empty path and anything else that is
// not a regular file; a PDF is opened with qpdf without a password (damage qpdf can repair
// passes), must have pages, and JPEG images on them that decode whole (the damaged pages'
// numbers follow the sentence, err_pdf_seite each); a DOCX, DOCM, XLSX, XLSM or PPTX must
// be a ZIP package holding "[Content_Types].xml", without two entries of one name, and keeping
// the limits of reading it (paketsicherheit: a ZIP bomb counts as damaged, large images do
// not); the XML parts a Word reader parses must be well-formed. A path the file system cannot
// follow (a loop of links) counts as damaged. Other files are judged by existence and size only, and whether the
// extension is supported is left to extract. Never throws for a fault of the file; the reason goes to the log.
std::string eingabe_pruefen(const std::filesystem::path& pfad, std::string_view lang = "de");

// The main part of a Word file as the input check parsed it, with the file's state at that time,
// so that later readers of the same file need not parse the part once more: each reads a copy
// of it (Document::copy), and nobody changes the tree itself.
struct Vorgelesen {
    std::filesystem::path pfad;
    std::optional<Dateistand> stand;
    std::shared_ptr<const xml::Document> hauptteil;
};

// The same check; a file that passes as a Word package whose main part is "word/document.xml"
// adds that part's tree to vorgelesen.
std::string eingabe_pruefen(const std::filesystem::path& pfad, std::string_view lang, std::vector<Vorgelesen>& vorgelesen);

// The tree of "word/document.xml" the check left for the file at pfad (the same path as given to
// the check), when the file is unchanged since; it is taken out of vorgelesen, so that it goes
// with its last holder. None otherwise.
std::shared_ptr<const xml::Document> vorgelesen_nehmen(std::vector<Vorgelesen>& vorgelesen,
                                                       const std::filesystem::path& pfad);

}  // namespace quarvel::reading
