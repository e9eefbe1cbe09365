// Number images: some documents set their outline numbers ("1.2.", "(a)") as small images at the
// start of a line, so that the text layer lacks them. The reading renders the left strip of such
// a page once, cuts out each number image, reads all of a document's clippings side by side on
// one tile per forty images (one recognizer start each), and puts the read numbers as characters
// before their lines, so that the outline numbers take part in the comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/reading/pdf_seiten.hpp"

namespace quarvel::reading {

inline constexpr double _NUMMERNBILD_BREITE = 60.0;   // points: largest width of a number image
inline constexpr double _NUMMERNBILD_HOEHE = 20.0;    // points: largest height
inline constexpr double _NUMMERNBILD_ABSTAND = 40.0;  // points: its line starts at most this far right
inline constexpr double _NUMMERNBILD_DPI = 400;
inline constexpr std::size_t _NUMMERNBILDER_JE_KACHEL = 40;
inline constexpr std::string_view _NUMMERNBILD_ZEICHEN =
    "0123456789.()[]abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\u00A7-";

// A grey image: rows from the top, one byte a pixel (0 black, 255 white).
struct Graubild {
    int breite = 0, hoehe = 0;
    std::vector<std::uint8_t> pixel;
    std::uint8_t& at(int x, int y) { return pixel[static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)]; }
    std::uint8_t at(int x, int y) const { return pixel[static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)]; }
};
Graubild grau(const pdf::Rasterbild& bild);

// The PDF, opened on first use and then kept (the reading of a document renders from one opened file).
class Seitenquelle {
public:
    explicit Seitenquelle(std::filesystem::path path) : path_(std::move(path)) {}
    const pdf::Dokument& dokument();

private:
    std::filesystem::path path_;
    std::optional<pdf::Dokument> doc_;
};

// One number image of a page: the image's box, the first character of its line and the clipping.
struct Nummernbild {
    int seite = 0;
    pdf::Bild bild;
    Zeichen erstes;
    Graubild ausschnitt;
};

// The number images of a page with its cleaned characters: small images (at most 60 x 20 points)
// that are not struck through, with a line beginning right of them and nothing of that line left
// of them. Rendering failures are recorded silently and give none.
std::vector<Nummernbild> _nummernbilder_sammeln(Seitenquelle& quelle, int page_index, const PageData& page,
                                                const std::vector<Zeichen>& chars);
// The read text of every clipping (empty for one that gave no words), in the order given: groups
// of 40 side by side on one tile, each tile read as one line. Empty texts throughout when text
// recognition is not installed.
std::vector<std::u32string> _nummernbilder_lesen(const std::vector<Nummernbild>& sammlung);
// The page's characters with the plausible readings ("2.3.", "(a)", "iv)") added as characters
// spread over their image and a blank before the line; the list unchanged when none is added.
std::vector<Zeichen> _nummernbilder_einsetzen(std::vector<Zeichen> chars, std::span<const Nummernbild> ausschnitte,
                                              std::span<const std::u32string> texte);
// A read text that may be an outline number.
bool _nummer_plausibel(std::u32string_view text);

// Underlines and strokes through a clipping and the side lines of a frame painted white.
Graubild _ohne_linienzeilen(Graubild bild);

}  // namespace quarvel::reading
