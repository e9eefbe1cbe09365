// Font subsetting of a finished PDF: a typesetter sometimes embeds a large TrueType font whole
// although only a few of its glyphs are set. Such fonts (a CID font with identity mapping, so that
// the glyph ids stand in the page's text strings) are cut down to the glyphs set, with HarfBuzz's
// subsetter keeping every glyph id, so the content streams stay valid unchanged. The file is
// replaced only when it got smaller and every affected page renders as before.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quarvel::printing {

// A font file is considered only when its stored stream holds at least this many bytes.
inline constexpr std::int64_t SCHRIFT_MINDESTGROESSE = 307200;
// The subset must be at most this share of the uncompressed font program smaller than it.
inline constexpr double SCHRIFT_MINDESTERSPARNIS = 0.5;
// Share of a page's pixels that may differ between the renderings before and after.
inline constexpr double SCHRIFT_RASTER_TOLERANZ = 0.0005;
// Scale of the comparison renderings (of 72 dots per inch).
inline constexpr double SCHRIFT_RASTER_MASSSTAB = 0.5;

// Subsets the large embedded fonts of the PDF in place. Returns the bytes saved; 0 when nothing
// was done (nothing qualified or was saved, the pages rendered differently, or any failure),
// and then the file is exactly as it was. Never throws.
std::int64_t schriften_verkleinern(const std::filesystem::path& pdf_pfad);

}  // namespace quarvel::printing
