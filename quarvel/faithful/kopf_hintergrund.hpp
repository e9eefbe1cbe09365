// The running header and the page decoration that the redlines in the look of the revised PDF
// leave out of the compared text. A diagonal watermark's rotated characters are dropped by the
// reading (they would be woven into the running text), and a letterhead logo is an image; the
// note on removed background elements, a short closing section in German or English, names what
// was removed, shows the watermark's wording and the logo, and says that the substance of the
// versions is not affected. The running header shows how the first header line changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/layout.hpp"

namespace quarvel::faithful {

// A piece of the running header: kind "equal", "del" (only in the old header) or "ins" (only in
// the new one).
struct Kopfstueck {
    std::u32string text;
    std::string art;
    friend bool operator==(const Kopfstueck&, const Kopfstueck&) = default;
};

// The most frequent first line of the top 16 % of the first 16 pages (lines shorter than 4
// characters ignored; compared in lower case, shown as first seen) among those that recur like a
// running head (reading::_recurring_hf_set over the pages that gave a line); "" when there is
// none or the file cannot be read.
std::u32string _dominant_header_text(const std::filesystem::path& pdf);

// The word redline of two header texts.
std::vector<Kopfstueck> _header_redline_segments(std::u32string_view alt, std::u32string_view neu);

// The longest wording of rotated characters on one of the first 8 pages; "" for none.
std::u32string _collect_watermark_text(const std::filesystem::path& pdf);

// The letterhead logo of the first page (the first image above a quarter of the page height
// that begins left of 160 points), rendered about 280 pixels wide and written as "logo.png"
// into the folder; nothing when there is none or anything fails.
std::optional<std::filesystem::path> _render_logo_image(const std::filesystem::path& pdf,
                                                        const std::filesystem::path& ordner);

// A sample of the watermark: its wording in grey, turned by 22 degrees, centred in a box of the
// given size (the type made smaller when the turned text would not fit).
class _WatermarkSample : public layout::Baustein {
public:
    _WatermarkSample(std::string text, double breite, std::string familie, double groesse = 12, double hoehe = 120)
        : text_(std::move(text)), breite_(breite), familie_(std::move(familie)), groesse_(groesse), hoehe_(hoehe) {}
    double umbrechen(layout::Leinwand&, double) override { return hoehe_; }
    void zeichnen(layout::Leinwand& leinwand, double x, double y) override;

private:
    std::string text_;
    double breite_;
    std::string familie_;
    double groesse_;
    double hoehe_;
};

// The note (beginning with a page break), or nothing when neither PDF carries a watermark nor a
// logo. The texts are German when lang begins with "de" (or is empty), else English; the logo
// lives in a work folder of the run until the run's clean-up.
layout::Story _removed_background_flowables(const std::filesystem::path& alt, const std::filesystem::path& neu,
                                             std::string_view lang, const std::string& schrift,
                                             const std::string& fett, double rahmenbreite);

}  // namespace quarvel::faithful
