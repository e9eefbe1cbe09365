// The vocabulary every part of text recognition shares: the recognised word, the cancellation
// of a recognition, the optional progress report of page recognitions, and the file signature
// that ties recognition results and open documents to one state of a file.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel::ocr {

// One recognised word. Coordinates are PDF points from the top left of the page, y downwards
// (the frame in which the reader holds text-layer characters); a caller that reads an image at
// scale 1.0 receives pixels of that image instead.
struct OcrWord {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double ymid = 0;   // (top + bottom) / 2
    double size = 1;   // bottom - top, at least 1.0
    std::u32string text;  // never empty after trimming
    bool bold = false;
    bool ocr_word = true;
    // The engine's confidence from 0 to 100; -1 when the engine gave none or no number; absent
    // on line entries of an engine that reports no confidence.
    std::optional<double> conf;

    // Lives inside one reading only: a row under the confidence limit that looked like a word.
    bool unsicher = false;
    // Marks added by the filters and repairs; they travel through the result cache.
    bool randlesung = false;                              // margin noise
    std::optional<double> paragraph_spur;                 // ink share left of an outline number
    std::optional<std::array<double, 4>> paragraph_kasten;  // box an inserted section sign takes
    bool paragraph_ergaenzt = false;                      // an inserted section sign
    bool marke_hergestellt = false;                       // first word of a restored outline mark
    bool lesung_vereinheitlicht = false;                  // corrected from the document's readings

    bool operator==(const OcrWord&) const = default;
};

using Woerter = std::vector<OcrWord>;

// A word with the given box and text: ymid and size follow from the box.
OcrWord wort(double x0, double top, double x1, double bottom, std::u32string text,
             std::optional<double> conf = -1.0);

// The word as the JSON object stored in the result cache (the field names above; optional
// marks only when set), and back. A value that is no such object gives no word.
nlohmann::json wort_als_json(const OcrWord& w);
std::optional<OcrWord> wort_aus_json(const nlohmann::json& j);

// Raised when a caller's cancel test answers true. Like every cancellation of the program it
// stands outside the error hierarchy (no std::exception), so per-step guards never swallow it;
// callers that treat a cancelled page as unread catch it by name.
class OcrCancelled {
public:
    const char* what() const noexcept { return "Texterkennung abgebrochen"; }
    const char* kind() const noexcept { return "OcrCancelled"; }
};

using CancelTest = std::function<bool()>;

// Asks the test once (nothing without a test). A test that fails itself counts as "no";
// "yes" raises OcrCancelled.
void _check_cancel(const CancelTest& should_cancel);

// The progress report of page recognitions: callback(done, total, "ocr").
using ProgressCallback = std::function<void(int done, int total, std::string_view art)>;
// Opens a range: the callback is kept, the count set to 0, the total to max(1, total).
void begin_ocr_progress(int total, ProgressCallback callback);
// Drops the callback and sets both numbers to 0.
void end_ocr_progress();
// One page recognised: while a callback is set, the count rises by one (not capped at the
// total) and the callback is called outside the lock. A failing callback is a silent failure.
void _ocr_progress_step();

// "absolute path:modification time in whole seconds:size in bytes", or nothing when the file
// cannot be examined.
std::optional<std::string> _ocr_file_sig(const std::filesystem::path& path);

}  // namespace quarvel::ocr
