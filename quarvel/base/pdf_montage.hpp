// Marks laid over the pages of an existing PDF, with qpdf: each marked page is enlarged upwards
// (as the page is displayed) by a band, and one page of a drawn sheet (pdf_zeichnen), as large as
// the displayed page plus its band, is placed over it as a form through the page's own
// transformation, so that pages with a /Rotate or a media box not at the origin are marked at
// the right place. The pages of a second document (an appendix) may follow. The carrier's active
// content goes (open and additional actions, scripts, attached files, media, links that launch or
// submit rather than jump or open a web address); everything else of it (outline, ordinary links,
// annotations, forms, destinations) stays as it was.
//
// Display coordinates are points from the top left corner of the displayed page (the media box
// after its /Rotate), as base/pdf_read gives them.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::pdf_montage {

// Page seite (from 1) of the carrier receives page blatt_seite (from 1) of the sheet, its band
// being band points high.
struct Auflage {
    int seite = 1;
    int blatt_seite = 1;
    double band = 0;
};

// Where a carrier page lies after the montage: its media box (llx, lly, urx, ury) in default
// user space and its rotation (0, 90, 180 or 270).
struct Seitenlage {
    std::array<double, 4> mediabox{0, 0, 612, 792};
    int drehung = 0;
};

// The default user space point under a display point of the page.
std::pair<double, double> nutzerpunkt(const Seitenlage& lage, double x, double top);

struct Montage {
    std::string pdf;
    std::vector<Seitenlage> lagen;  // of the carrier's pages
    // Optional steps that failed, as (page from 1, step): "cropbox" (the crop box could not be set
    // to the enlarged media box), "boxen" (trim, bleed or art box not removed), "auflage" (the
    // sheet page was not placed; the page stays unmarked with its box enlarged).
    std::vector<std::pair<int, std::string>> fehlschlaege;
    // The text entries of the carrier's document information ("/Title" -> UTF-8 text).
    std::map<std::string, std::string> info;
};

// Builds the marked document in memory. The carrier or the sheet that cannot be read, or a
// document that cannot be written, fail with pdf_write::PdfSchreibfehler; an Auflage naming a
// page that does not exist is skipped. anhang: a PDF whose pages are appended (empty: none).
Montage montieren(const std::filesystem::path& traeger, std::string_view blatt, const std::vector<Auflage>& auflagen,
                  std::string_view anhang = {});
// The same for a carrier held in memory.
Montage montieren(std::string_view traeger, std::string_view blatt, const std::vector<Auflage>& auflagen,
                  std::string_view anhang = {});

}  // namespace quarvel::pdf_montage
