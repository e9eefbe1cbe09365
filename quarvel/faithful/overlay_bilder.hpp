// The page content beside the text that the overlay redline redraws: the thin rules (footnote
// separators, table rules) and the pictures of a PDF page by page, the pairing of the pictures
// of two versions (by checksum wherever they stand, decoration such as a letterhead logo by its
// usual place or its look, other look-alikes by a small grey fingerprint), the new and vanished
// pictures entered into the comparison result as numbered findings (and taken out again when the
// road that entered them fails), and the upper edge of each page's footnote area.
//
// Reading never fails to the caller: an unreadable file gives nothing, an unreadable object is
// passed over.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/faithful/overlay_woerter.hpp"
#include "quarvel/reports/output_pdf.hpp"

namespace quarvel::faithful {

using reports::BildEintrag;
using reports::Seitenbilder;

inline constexpr double _STRICH_STAERKE = 3.5;       // thickest path that counts as a rule
inline constexpr double _STRICH_MINDESTLAENGE = 8.0;  // shortest rule
inline constexpr double _BILD_MINDESTMASS = 6.0;      // narrower or lower pictures are ignored
inline constexpr double _ZEICHENBILD_HOEHE = 16.0;    // glyph pictures (numbers, bullets) ...
inline constexpr double _ZEICHENBILD_BREITE = 60.0;   // ... at most this high and wide are ignored
inline constexpr double _SEITENANTEIL_SCAN = 0.8;     // page backgrounds (scans) are ignored
inline constexpr int _ABDRUCK_MASS = 16;
inline constexpr double _ABDRUCK_TOLERANZ = 10.0;
inline constexpr int _BEIWERK_SEITEN = 3;
inline constexpr double _BEIWERK_LAGETOLERANZ = 4.0;
inline constexpr double _FN_STRICH_OBEN = 0.5;
inline constexpr double _FN_STRICH_MIN = 0.1;
inline constexpr double _FN_STRICH_MAX = 0.6;

// One thin rule: x from the left edge, oben and unten from the page's top edge, and the line
// width to draw it with (0.4 to 1.2).
struct StrichEintrag {
    double x0 = 0, oben = 0, x1 = 0, unten = 0, staerke = 0.4;
};
using Seitenstriche = std::vector<std::vector<StrichEintrag>>;

// The rules of the painted lines and rectangles of one page: flat (at most 3.5 high, at least 8
// long) or upright (at most 3.5 wide, at least 8 high).
std::vector<StrichEintrag> _striche_der_seite(const reading::PageData& seite);

// The rules of every page; nothing when the PDF cannot be read.
std::optional<Seitenstriche> _grafiken(const std::filesystem::path& pfad);

// The pictures of every page (glyph pictures, page backgrounds, tiny ones and doubles within
// 1 point left out); nothing when the PDF cannot be read.
std::optional<Seitenbilder> _bilder(const std::filesystem::path& pfad);

// The pictures of one page from its image boxes and their pixels (one entry per box, or none at
// all), on a page of width w and height h.
std::vector<BildEintrag> _bilder_der_seite(const std::vector<pdf::Bild>& boxen, const std::vector<pdf::Bildpixel>& pixel,
                                           int seite, double w, double h);

// The 16 x 16 grey fingerprint of RGB pixels, bilinear, as they show on white paper when their
// opacities are given; nothing without pixels.
std::optional<std::array<std::uint8_t, 256>> _bildabdruck(const std::uint8_t* rgb, int breite, int hoehe,
                                                          const std::uint8_t* alpha = nullptr);
// Both present and the mean absolute difference at most _ABDRUCK_TOLERANZ.
bool _abdruck_gleich(const BildEintrag& a, const BildEintrag& b);

// Marks every revised picture "eq" or "ins" (decoration and wiederkehrend set on the way) and
// returns the old pictures that vanished, in their order.
std::vector<BildEintrag> _bilder_abgleichen(const Seitenbilder& alt, Seitenbilder& neu);

// Per page the footnote area's upper edge in points from the top, or none: by a short rule in the
// lower half of the page, else by a run of smaller lines at its foot.
std::vector<std::optional<double>> _fussnotengrenze(const std::vector<OverlaySeite>& seiten, const Seitenstriche& striche);

// Appends the findings "objekt_ins" and "objekt_del" once per result (decoration one finding per
// checksum, its pages as context); findings appended before a failure stay.
void _bildbefunde_eintragen(engine::CompareResult* result, const Seitenbilder& neu, const std::vector<BildEintrag>& entfallen);

// Takes the findings out again and numbers the rest from 1; the number removed.
int bildbefunde_entfernen(engine::CompareResult* result);

}  // namespace quarvel::faithful
