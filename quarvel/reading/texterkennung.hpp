// How PDF reading reaches text recognition and the PDF analysis of the reports, which both sit
// above reading in the layer order: reading owns this narrow interface, and the start-up
// (programm() in quarvel/app/start.cpp) fills it once with the recognition layer's entries
// (ocr::beim_leser_anmelden) and the reports' graphics test (reports::beim_leser_anmelden).
// Nothing here links upwards. Without the recognition entries PDF reading behaves as if no
// recognizer were available: scanned pages are reported as unread, never silently dropped.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/pdf_read.hpp"

namespace quarvel::reading {

// One recognised word in points from the top left of the page (for a line read from an image,
// in pixels of that image).
struct Erkanntwort {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    std::u32string text;
    double conf = -1;  // 0 to 100; -1 unknown
};

// One recognised page: its words after the document-wide repairs (margin noise left out), or,
// when recognition gave no words, its plain text; and the page height the recognition measured
// (0 when unknown).
struct Seitenerkennung {
    int seite = 0;
    std::vector<Erkanntwort> woerter;
    std::u32string text;
    double hoehe = 0;
};

struct Texterkennung {
    // A recognizer can be used.
    std::function<bool()> verfuegbar;
    // The language models of these program languages are present (fetched when allowed).
    std::function<bool(const std::vector<std::string>&)> sprachdaten_sicherstellen;
    // Reads the pages (ascending indexes) of a PDF: the document's language is decided first,
    // then `threads` pages at a time; the repairs that need every page of the document run after
    // all pages were read. One entry per page, in the order given. Never throws for a page that
    // cannot be read: it comes back empty.
    std::function<std::vector<Seitenerkennung>(const std::filesystem::path&, const std::vector<int>& seiten,
                                               std::string_view lang, std::string_view ui_hint, int threads)>
        seiten_lesen;
    // The words inside a region (x0, top, x1, bottom in points) of a page; empty on any failure.
    std::function<std::vector<Erkanntwort>(const std::filesystem::path&, int seite, const std::array<double, 4>& region,
                                           std::string_view lang, std::string_view ui_hint)>
        region_lesen;
    // One line of an image read with a character whitelist (page segmentation mode psm).
    std::function<std::vector<Erkanntwort>(const pdf::Rasterbild&, std::string_view lang, int psm,
                                           std::string_view whitelist)>
        zeile_lesen;
    // For the notices: the engine that reads ("tesseract", "rapidocr", "windows" or ""), the
    // program languages it can read, the last engine error, and a self-check line.
    std::function<std::string()> backend;
    std::function<std::vector<std::string>()> sprachen;
    std::function<std::string()> letzter_fehler;
    std::function<std::string()> diagnose;
};

// Installs the recognition entries (replacing earlier ones).
void texterkennung_eintragen(Texterkennung t);
// The installed entries; every member is empty when none were installed.
Texterkennung texterkennung();

// The reports' test whether a PDF is graphics-heavy; false when none is installed.
void grafiktest_eintragen(std::function<bool(const std::filesystem::path&)> test);
bool pdf_grafiklastig(const std::filesystem::path& path);

}  // namespace quarvel::reading
