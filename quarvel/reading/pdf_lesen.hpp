// The PDF road of extract: one PDF file becomes an ExtractedDocument whose paragraphs and formats
// the engine reads like those of a Word file. In this order: the page model with its character
// clean-up and the document's number images; the line fragments of every page, column by column;
// the decision which pages carry no usable text (scans, text layers of unmapped glyphs); those
// pages handed to text recognition, several at a time, with the repairs that need the whole
// document afterwards; image regions of text pages recognised one by one; the page stage (page
// furniture, blocks, two-column pages and tables); the notices about what was recognised,
// dropped or could not be read; and the paragraph stage. Reading runs on the caller's thread and
// cannot be cancelled once started; only page recognition runs in a pool.
//
// Text recognition is reached through the interface of texterkennung.hpp. When it is not
// installed or finds no engine, the scanned pages stay unread and a notice says so: a scanned
// PDF never becomes a silently empty document.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/tabellengitter.hpp"

namespace quarvel::reading {

struct PdfLeseoptionen {
    bool remove_headers_footers = true;
    std::string ocr_language = "auto";  // empty counts as "auto"
    bool enable_ocr = true;
    std::string ocr_ui_hint = "de";
    std::string warn_lang = "de";
    bool marken_behalten = false;
    // Gutters found in the other version, looked for on pages where the search finds none.
    std::vector<Rinnenhinweis> rinnen_hinweise;
};

// Reads a PDF. A file the PDF library cannot open raises pdf::PdfGeschuetzt (a password is
// needed) or pdf::PdfFehler (damaged), each with a translated sentence in warn_lang that names
// the file.
ExtractedDocument _extract_pdf(const std::filesystem::path& path, const PdfLeseoptionen& o = {});

// One text page of a document the caller has read already (the PDF-to-Word rebuild reads its
// pages for more than their characters): its cleaned characters, width and height, the ruled
// tables the table finder gave, and whether the characters came from text recognition.
struct Textseite {
    const std::vector<Zeichen>* zeichen = nullptr;
    double breite = 0, hoehe = 0;
    std::vector<Tabellengitter> gitter;
    bool erkannt = false;
};
// The running heads and feet the reading leaves out of those pages, decided as on the reading
// of the file itself (the same page reading, page stage and search): per page their texts with
// whether they stand in the upper half of the page.
std::vector<std::vector<std::pair<std::u32string, bool>>> laufzeilen_lesen(const std::vector<Textseite>& seiten);

// Below 40 characters of text, a page is scanned when images cover this share of it (or it has
// no text at all).
inline constexpr double _SCAN_BILDANTEIL = 0.4;
inline constexpr std::size_t _SCAN_HOECHSTTEXT = 40;
// A page covered by one image to this share that still carries this much text has a text layer
// of an earlier recognition.
inline constexpr double _FREMDTEXT_BILDANTEIL = 0.9;
inline constexpr std::size_t _FREMDTEXT_MINDESTTEXT = 200;
// A recognised image region is kept with at least this many words and this mean confidence.
inline constexpr std::size_t _REGION_MINDESTWOERTER = 5;
inline constexpr double _REGION_MINDESTKONFIDENZ = 55.0;

// The first pages of a PDF show the printed markup of a redline: at least 15 characters of the
// first 10 pages lie under or through a horizontal rule. False on any error, and false once
// fifty million rule-character pairs were looked at without an answer.
bool pdf_has_revision_markup(const std::filesystem::path& path);

}  // namespace quarvel::reading
