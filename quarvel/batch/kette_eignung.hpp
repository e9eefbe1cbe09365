// Which files may enter a version history, their checksums, and whether the confirmed order
// of the versions is plausible.
//
// A version enters a history only when its wording stands in the file as text (Word, rich
// text, plain text, PDFs with a typeset text layer). Recognised text is refused: a misreading
// in one version would be attributed to that version and its editor as an insertion and a
// deletion, and carried into every later transition where no one sees it. Scans, PDFs with a
// foreign recognition layer and workbooks are refused explicitly, each with its reason.
//
// Nothing here raises to the caller: an unreadable file has an empty checksum, a PDF that
// cannot be opened is refused as "unbekannt", a failed foreign-recognition test counts as
// passed, and a wording that cannot be read is empty and takes no part in the order check.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::batch {

// Reasons of a refusal (the value of Befund::grund).
inline constexpr std::string_view GRUND_TABELLE = "tabelle";
inline constexpr std::string_view GRUND_SCAN = "scan";
inline constexpr std::string_view GRUND_FREMDERKENNUNG = "fremderkennung";
inline constexpr std::string_view GRUND_UNBEKANNT = "unbekannt";
inline constexpr std::string_view GRUND_FEHLT = "fehlt";
// Completes the set of reasons and has its text; datei_pruefen gives it to no file (a Word file
// without text is accepted).
inline constexpr std::string_view GRUND_LEER = "leer";

// A PDF page with fewer characters in its text layer is text-poor.
inline constexpr std::size_t MINDESTZEICHEN_JE_SEITE = 120;
// Share of text-poor pages above which a PDF counts as a scan.
inline constexpr double HOECHSTANTEIL_LEERSEITEN = 0.35;
// Words per shingle of the order check.
inline constexpr std::size_t _SCHINDEL = 4;
// Least lead of a non-neighbour's similarity over the best neighbour's before the order is doubted.
inline constexpr double _REIHENFOLGE_ABSTAND = 0.1;
// The foreign-recognition test looks at this many pages at most ...
inline constexpr std::size_t FREMDERKENNUNG_SEITEN = 12;
// ... and counts a page whose largest image covers at least this share of it.
inline constexpr double FREMDERKENNUNG_BILDANTEIL = 0.75;

// The finding for one file.
struct Befund {
    std::filesystem::path pfad;
    bool geeignet = true;
    std::string grund;       // one of the GRUND_ values for a refused file
    std::string text;        // the file's wording, filled by reihenfolge_pruefen (UTF-8)
    std::size_t seiten = 0;  // pages of a PDF
    std::size_t zeichen = 0; // characters of a PDF's text layer
    std::string pruefsumme;  // SHA-256, 64 upper-case hex digits; empty when unread

    std::string dateiname() const;
};

// The findings of a chain, each list in the given order.
struct Eignung {
    std::vector<Befund> geeignet;
    std::vector<Befund> abgelehnt;
    // At least two suitable files: enough for a history.
    bool tragfaehig() const { return geeignet.size() >= 2; }
};

// A doubt about the order: version `stelle` (from 1) resembles version `aehnlich` much more
// than its neighbours.
struct Zweifel {
    std::size_t stelle = 0;
    std::string datei;
    std::string aehnlich;
    friend bool operator==(const Zweifel&, const Zweifel&) = default;
};

// datei_pruefen for every path, filed by its outcome.
Eignung kette_pruefen(const std::vector<std::filesystem::path>& pfade);

// The finding for one file; the first test that applies decides: no such regular file
// ("fehlt", no checksum); a workbook ("tabelle"); .doc .docx .rtf .txt (suitable); any other
// kind than PDF ("unbekannt", also .docm); a PDF without pages or that cannot be read
// ("unbekannt"); without a single character, or with more text-poor pages than the larger of 1
// and 35 % of its pages ("scan"); with a foreign recognition layer ("fremderkennung").
Befund datei_pruefen(const std::filesystem::path& pfad);

// SHA-256 of the file's bytes as 64 upper-case hex digits; empty when it cannot be read.
std::string pruefsumme(const std::filesystem::path& pfad);

// The doubts about the order of the given suitable findings (as planned for the chain); empty
// means none. Fewer than three findings, or fewer than three with a wording, give none. Each
// finding's wording is read once through the document reader (its paragraphs joined by blanks)
// and kept in its `text`. A version is doubted when the most similar other version (by shingles
// of four words, Jaccard; on equal similarity the later one) is no direct neighbour and leads
// the best neighbour by at least _REIHENFOLGE_ABSTAND.
std::vector<Zweifel> reihenfolge_pruefen(std::vector<Befund>& befunde);

// The sentence shown for a refused file in the language; an unknown or empty reason takes the
// sentence of "unbekannt".
std::string begruendung(const Befund& befund, std::string_view lang = "de");

// ---- Steps, exposed for their tests --------------------------------------------------------

// A PDF's text layer, read without any recognition: pages, characters over all pages, and the
// pages with fewer than MINDESTZEICHEN_JE_SEITE characters (a page that cannot be read counts
// 0). All zero when the file cannot be opened.
struct Textbefund {
    std::size_t seiten = 0;
    std::size_t zeichen = 0;
    std::size_t leerseiten = 0;
};
Textbefund _pdf_textbefund(const std::filesystem::path& pfad);

// Whether a text layer lies over page images: of the first FREMDERKENNUNG_SEITEN pages, at least
// half carry at least one character and an image covering FREMDERKENNUNG_BILDANTEIL of the page.
// False on any failure.
bool _pdf_fremderkennung(const std::filesystem::path& pfad);

// Jaccard similarity of the shingle sets of two wordings (0.0 when either set is empty).
double _aehnlichkeit(std::string_view a, std::string_view b);

}  // namespace quarvel::batch
