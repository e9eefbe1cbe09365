// The reading entry: every input file becomes one ExtractedDocument, chosen by its extension,
// through a small process-wide result cache. Only this subsystem builds ExtractedDocument.
//
// Readers plug in by extension (leser_eintragen): TXT, RTF, DOCX, DOC and PDF are built in (a DOC
// file is read through its DOCX working copy; the PDF reader is pdf_lesen.hpp, which reaches text
// recognition through texterkennung.hpp), and the spreadsheet subsystem supplies the text of a
// workbook (arbeitsmappenleser_eintragen). An
// extension that is supported but whose reader is not installed fails with LeserFehlt. The
// workbook reader is how reading reaches the spreadsheet subsystem above it without linking it:
// the start-up (quarvel/app/start.cpp) installs it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/reading/rinnenhinweis.hpp"

namespace quarvel::reading {

using Lauf = std::pair<std::u32string, engine::RunFormat>;

// A hyphen at a line end of a PDF that the reading met where it joined two lines of a
// paragraph: in paragraph `absatz`, `stelle` is the offset just behind the left half, where the
// hyphen stands, or stood when it went (verbunden).
struct Trennstelle {
    std::size_t absatz = 0, stelle = 0;
    std::u32string links, rechts;
    char32_t strich = U'-';
    bool verbunden = false;
};

// A line of a PDF page left out of the paragraphs as page furniture: a running head or foot
// ("kopf_fuss"), a recurring letterhead line ("briefkopf"), a page number or ornament
// ("seitenzier"), a spelled-out page count ("seitenzaehlung").
struct Randzeile {
    std::size_t seite = 0;  // from 0
    std::string art;
    std::u32string text;
    bool oben = false;  // in the upper half of the page
};

// One read document. Invariants: formats has one entry per paragraph; runs is either empty or
// has one entry per paragraph, and a non-empty run list joins to its paragraph's text exactly.
// A copy is a deep copy: callers may change their copy freely.
struct ExtractedDocument {
    // Paragraph texts in reading order; a tab separates table cells; cleaned by the reader.
    std::vector<std::u32string> paragraphs;
    std::vector<engine::ParaFormat> formats;
    // Word input only: per paragraph its runs, or an empty list where runs are not carried.
    std::vector<std::vector<Lauf>> runs;
    std::filesystem::path source_path;  // the file asked for
    // "DOCX", "DOC (ueber Microsoft Word konvertiert)", "DOC (ueber LibreOffice konvertiert)",
    // "RTF", "TXT", "PDF", or a workbook's extension in upper case ("XLSX", "CSV", ...).
    std::string source_format;
    std::vector<std::string> warnings;  // notices for the user, UTF-8, in the notice language
    bool has_revisions = false;         // Word: tracked changes; PDF: printed redline markup
    bool has_non_text_regions = false;  // PDF: image-only pages stayed without text
    bool ocr_used = false;              // PDF: text recognition supplied text
    bool erkennungstext = false;        // PDF: at least half of the pages carry an earlier OCR layer
    // PDF: the hyphens at line ends inside paragraphs, in paragraph order.
    std::vector<Trennstelle> trennstellen;
    // PDF: the page furniture left out, in page order.
    std::vector<Randzeile> randzeilen;
    // PDF: the column gutters of its pages, each once.
    std::vector<Rinnenhinweis> spaltenrinnen;

    // The number of white-space separated words over all paragraphs.
    std::size_t word_count() const;
};

// The runs as the comparison takes them: no value when no paragraph has runs, else one entry
// per paragraph, a paragraph without runs having no value.
std::optional<engine::AbsatzLaeufe> absatzlaeufe(std::vector<std::vector<Lauf>> runs);

// The settings of one read; every field takes part in the cache key.
struct ExtractOptions {
    std::string revision_mode = "final";  // Word with tracked changes: "final" or "original"
    std::string ocr_language = "auto";    // PDF: recognition language, "auto" decides from content
    bool enable_ocr = true;               // PDF: image-only pages go to text recognition
    std::string ocr_ui_hint = "de";       // PDF: starting language of the automatic decision
    std::string warn_lang = "de";         // language of the notices in warnings
    // PDF: both compared files are PDFs: outline markers and bare counting numbers stay in the
    // text, and the emphasis of words is read as character runs.
    bool marken_behalten = false;
    // PDF: gutters found in the other version, looked for on pages where the search finds none.
    std::vector<Rinnenhinweis> rinnen_hinweise;
    // Word: the file's "word/document.xml" as already parsed from the same bytes; a copy of it
    // is read instead of parsing the part again. Nobody may change it while it is read.
    std::shared_ptr<const xml::Document> hauptteil;
};

// The ten extensions extract reads (lower case, with the dot).
inline const std::set<std::string, std::less<>> SUPPORTED_EXTENSIONS = {
    ".csv", ".doc", ".ods", ".pdf", ".rtf", ".txt", ".xls", ".docx", ".xlsm", ".xlsx"};

// An extension extract does not read. The message names it, lower case with its dot.
class FormatNichtUnterstuetzt : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "FormatNichtUnterstuetzt"; }
};

// A supported extension whose reader is not installed in this program.
class LeserFehlt : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "LeserFehlt"; }
};

// Reads a file with the reader of its lower-case extension. A second read of an unchanged file
// (same absolute path, modification time and size) with the same options is a copy from the
// cache (6 entries, oldest inserted goes first; a hit does not refresh an entry). When the file
// cannot be queried it is read uncached. Reader failures pass to the caller, said in
// options.warn_lang, and nothing is cached; an unknown extension raises
// FormatNichtUnterstuetzt. The cache is locked, so concurrent calls are safe, but concurrent
// reads of one file may both read it.
ExtractedDocument extract(const std::filesystem::path& path, const ExtractOptions& options = {});

// Empties the PDF page cache and the result cache (the window calls this at the end of every run).
void clear_pdf_page_cache();

using Leser = std::function<ExtractedDocument(const std::filesystem::path&, const ExtractOptions&)>;
// Installs (or replaces) the reader of an extension, given in lower case with its dot.
void leser_eintragen(std::string_view endung, Leser leser);

// The text of a workbook as paragraphs, as the spreadsheet subsystem reads it.
using Arbeitsmappenleser = std::function<std::vector<std::u32string>(const std::filesystem::path&)>;
// Installs the workbook reader used for .csv, .ods, .xls, .xlsm and .xlsx.
void arbeitsmappenleser_eintragen(Arbeitsmappenleser leser);

// Whether a Word file carries tracked changes in its main document part (insertions,
// deletions and moves; headers, footers and notes are not looked at). A DOC file is tested
// through its remembered DOCX working copy (converted on first use). False for every other
// format, for a DOC that cannot be converted and on any error.
bool has_tracked_changes(const std::filesystem::path& path);

}  // namespace quarvel::reading
