// The finishing pass every PDF of the program goes through: it takes a PDF as bytes (as the
// page-layout layer or a printer produced it) and adds, with qpdf, what the drawing library
// cannot write soundly itself: named destinations, link annotations that jump to them, the
// outline, the document language, the document information, change bars as marked artifact
// content, and file attachments. The result is written through a side file that is moved over
// the target only when complete.
//
// Coordinates are PDF user space: points, origin at the bottom left of the page. Pages count
// from 1. Texts are UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"

namespace quarvel::pdf_write {

// A named destination: a jump to (x, y) of a page, y being the top of what is shown.
struct Ziel {
    std::string name;
    int seite = 1;
    double x = 0;
    double y = 0;
};

// A link annotation without border over a rectangle of a page, jumping to a named destination,
// or, when sprung_seite is set, straight to (sprung_x, sprung_y) of that page (from 1).
struct Verweis {
    int seite = 1;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string ziel;
    int sprung_seite = 0;
    double sprung_x = 0, sprung_y = 0;
};

// One outline entry pointing to a named destination (or, with sprung_seite, straight to a place
// as a link may); ebene 0 is the top level, a deeper entry belongs to the nearest preceding
// entry one level up.
struct Gliederungseintrag {
    std::string titel;
    std::string ziel;
    int ebene = 0;
    bool offen = false;
    int sprung_seite = 0;
    double sprung_x = 0, sprung_y = 0;
};

// A straight line drawn as artifact content (outside the text and structure of the page), as
// the change bars are. muster is a dash pattern (on, off, ...); empty = solid.
struct Artefaktlinie {
    int seite = 1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double breite = 1;
    double r = 0, g = 0, b = 0;
    std::vector<double> muster;
};

// The document information. Empty fields leave the existing entry as it is.
struct Metadaten {
    std::string title;
    std::string author;
    std::string subject;
    std::string creator;
    std::string producer;
    std::string lang;  // the catalog's /Lang, e.g. "de"
};

// An embedded file, listed in the document's attachments.
struct Anhang {
    std::string name;
    std::string daten;
    std::string mime = "application/octet-stream";
    std::string beschreibung;
};

// Everything the pass adds to one PDF.
struct Fertigstellung {
    std::vector<Ziel> ziele;
    std::vector<Verweis> verweise;
    std::vector<Gliederungseintrag> gliederung;
    bool gliederung_zeigen = false;  // open the document with the outline shown
    std::vector<Artefaktlinie> artefakte;
    Metadaten metadaten;
    std::vector<Anhang> anhaenge;
};

// The input cannot be read as a PDF, or qpdf fails while writing it.
class PdfSchreibfehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PdfSchreibfehler"; }
};

// Applies the additions to the PDF and returns the new file's bytes. Destinations on pages that
// do not exist are dropped; of two destinations with one name the first wins. A link or an
// outline entry whose destination is neither given nor already named in the document is left
// out (a reader would jump nowhere), as is a link or artifact line on a page that does not
// exist, and a link or outline entry jumping straight to a page that does not exist. Existing destinations, annotations and outline entries are kept.
std::string fertigstellen(std::string_view pdf, const Fertigstellung& zusaetze);

// The same, written to ziel through a side file in ziel's folder that replaces ziel only when
// complete; a failure leaves ziel untouched and no side file behind.
void fertigstellen(std::string_view pdf, const Fertigstellung& zusaetze, const std::filesystem::path& ziel);

}  // namespace quarvel::pdf_write
