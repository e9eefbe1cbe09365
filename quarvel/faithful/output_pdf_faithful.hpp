// The faithful redline PDF of two text PDFs: the revised PDF re-set in its own look. Its
// paragraphs follow in reading order, in the substitute family of its dominant font class at its
// base size, with its indents, hanging outline markers, dot-leader contents lines with
// right-aligned page numbers and centred headings; every change is marked in the text and
// flagged by a change bar on every page the paragraph reaches; a running header shows how the
// header line changed, the footer counts the pages, and the report appendix of the comparison
// and the note on removed background elements close the document.
//
// Pages are A4 (landscape when most pages of the revised PDF are), margins 71 points left and
// right, 40 at the top and 52 at the bottom. A page of the revised PDF whose text ends above 72 %
// of its height ends the output page too, so that sections starting on a new page still do.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/layout.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"

namespace quarvel::faithful {

// Progress is reported every this many paragraphs.
inline constexpr int _TAKT = 16;
// Either PDF with fewer characters of classified text than this is refused (a scan without a
// usable text layer).
inline constexpr std::size_t MINDESTTEXT = 200;
inline constexpr std::string_view OHNE_TEXT = "PDF ohne verlaesslichen Text (vermutlich gescannt)";

// The input does not suit the faithful redline; the message says why.
class PdfUngeeignet : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "PdfUngeeignet"; }
};

// Ends a cancelled build before anything is written. Deliberately neither an Error nor a
// std::exception, so that the guards around optional steps and the router's fallback never
// swallow it.
class AbgebrochenError {
public:
    const char* what() const noexcept { return "Die formattreue PDF wurde abgebrochen."; }
    const char* kind() const noexcept { return "AbgebrochenError"; }
};

// (phase "read", "diff", "layout" or "write", done, total).
using Fortschritt = std::function<void(std::string_view phase, int done, int total)>;

struct FaithfulOptionen {
    std::string author;
    std::string lang = "de";
    bool detail = true;
    std::optional<engine::CompareOptions> options;
    // The names shown in the document properties and the appendix; the paths when empty.
    std::filesystem::path display_old;
    std::filesystem::path display_new;
    Fortschritt on_progress;
    // Asked at every progress report but the last; true cancels (AbgebrochenError).
    std::function<bool()> should_cancel;
    reports::Herkunftsangaben herkunft;
};

// Writes the faithful redline of old_pdf against new_pdf to output_path (through a side file
// that replaces it only when complete) and returns output_path. With a result, its marking is
// taken from the result where the result's words fit the PDF's (otherwise a notice of the own
// alignment is added to its warnings), and every listed change gets an anchor and an outline
// entry at its place and a row in the appendix. Throws PdfUngeeignet when either PDF has under
// 200 characters of classified text, AbgebrochenError when cancelled, and the reading or writing
// errors as they come.
std::filesystem::path build_faithful_redline_pdf(const std::filesystem::path& old_pdf, const std::filesystem::path& new_pdf,
                                                 const std::filesystem::path& output_path,
                                                 engine::CompareResult* result = nullptr,
                                                 const FaithfulOptionen& optionen = {});

// The cleaned characters of every page from the reading cache, or nothing when they cannot be
// had (the caller then reads the file itself).
std::optional<std::vector<reading::BereinigteSeite>> _seiten_chars(const std::filesystem::path& pdf);

// A change bar beside one element: it wraps the element, splits with it (every part keeps a bar
// of its own, so a paragraph over a page end is flagged on both pages) and, when changed, draws
// the bar 14 points left of the element from 1 point above to 1 point below it, in its colours
// (the format colour when it has none), as artifact content outside the text.
class _Bar : public layout::Baustein {
public:
    _Bar(std::shared_ptr<layout::Baustein> fl, bool changed, std::vector<std::string> farben)
        : fl_(std::move(fl)), changed_(changed), farben_(std::move(farben)) {}
    double umbrechen(layout::Leinwand& leinwand, double breite) override;
    std::vector<std::shared_ptr<layout::Baustein>> teilen(layout::Leinwand& leinwand, double breite, double hoehe) override;
    void zeichnen(layout::Leinwand& leinwand, double x, double y) override;
    double abstand_vor() const override { return fl_->abstand_vor(); }
    double abstand_nach() const override { return fl_->abstand_nach(); }

private:
    std::shared_ptr<layout::Baustein> fl_;
    bool changed_;
    std::vector<std::string> farben_;
    double hoehe_ = 0;
};

}  // namespace quarvel::faithful
