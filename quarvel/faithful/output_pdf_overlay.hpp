// The overlay redline of two text PDFs, on the geometry of the revised PDF. Its output pages
// have the revised pages' sizes; every word is redrawn at its measured place and size in one of
// the substitute families, stretched or narrowed to its measured width, coloured and marked by its
// status. Deleted words are set into the line where they were removed: the line is reflowed
// within its cell and the rest of the page moves down, continuing on further output pages when
// the page is full. Rules and pictures are redrawn at their shifted places, new pictures framed
// blue, vanished ones red and dashed; deleted footnote text goes to the page's footnote area;
// outline numbers the PDF shows only as pictures are drawn as text from the result. Output pages
// are numbered anew, and from the second one a running header shows how the header line
// changed. The report appendix and the note on removed background elements are laid out apart
// and appended, with links from the list of changes to every change.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "quarvel/engine/records.hpp"
#include "quarvel/faithful/output_pdf_faithful.hpp"
#include "quarvel/faithful/overlay_markierung.hpp"

namespace quarvel::faithful {

// The face a word is drawn in: the family of the source font where the system has it or its
// metric twin (Arial: Liberation Sans, Calibri: Carlito, ...), else the sans or serif family by
// the PDF's class; bold and italic by the source font's name. Cached per font name.
Gesicht _fontname(const OverlayWort& wort, const std::string& sans, const std::string& serif, bool sans_pdf);

// Either PDF with fewer words than this is refused.
inline constexpr std::size_t OVERLAY_MINDESTWOERTER = 100;
inline constexpr std::string_view OVERLAY_OHNE_TEXT = "PDF ohne verlaesslichen Text fuer Overlay";

// Writes the overlay redline of old_pdf against new_pdf to output_path (through a side file that
// replaces it only when complete) and returns output_path. With a result, the marking is taken
// from it where its words fit the PDF's, the picture findings are entered into its change list
// (they stay when a later step fails; the caller takes them out), every listed change gets a
// destination and an outline entry at its place, and the appendix follows. Progress goes out in
// the phases "read", "draw" and "write". Throws PdfUngeeignet when either PDF has fewer than
// 100 words, AbgebrochenError when cancelled (nothing is written), and reading or writing errors
// as they come.
std::filesystem::path build_overlay_redline_pdf(const std::filesystem::path& old_pdf, const std::filesystem::path& new_pdf,
                                                const std::filesystem::path& output_path,
                                                engine::CompareResult* result = nullptr, const FaithfulOptionen& optionen = {});

}  // namespace quarvel::faithful
