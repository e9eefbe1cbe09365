// The recognition engines: the Tesseract OCR program, run as a child process per image (the only
// engine that gives positioned words with a confidence), with its model folder, environment and
// thread limit, the reader of its table output with the noise filters, the plain-text reading
// and the engine chain of one language, and the availability queries and self-check line the
// document reader turns into warnings.
//
// The chain also names an in-process engine and Windows.Media.Ocr as later choices. Neither is
// part of this build (no ONNX Runtime here; the Windows recogniser exists only on Windows):
// their availability answers are false, so Tesseract is the one engine.
//
// Every Tesseract run works in a fresh private work folder ("sv_ocr_" + random, owner-only, in
// the program's private temp root) that is removed when the run ends, whatever its outcome.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "quarvel/base/error.hpp"
#include "quarvel/ocr/ocrwort.hpp"
#include "quarvel/ocr/tesseract_tabelle.hpp"
#include "quarvel/plattform/procutil.hpp"

namespace quarvel::ocr {

struct TessSprache {
    std::string_view code;  // program language code
    std::string_view tess;  // Tesseract model name
    std::string_view win;   // Windows language tag
};

inline constexpr std::array<TessSprache, 10> _TESS_LANG{{{"de", "deu", "de-DE"},
                                                         {"en", "eng", "en-US"},
                                                         {"fr", "fra", "fr-FR"},
                                                         {"it", "ita", "it-IT"},
                                                         {"es", "spa", "es-ES"},
                                                         {"pt", "por", "pt-PT"},
                                                         {"nl", "nld", "nl-NL"},
                                                         {"pl", "pol", "pl-PL"},
                                                         {"tr", "tur", "tr-TR"},
                                                         {"hr", "hrv", "hr-HR"}}};

inline constexpr double _TESS_TIMEOUT_PAGE = 180;   // positioned words, default mode
inline constexpr double _TESS_TIMEOUT_TEXT = 120;   // plain text, per language tried
inline constexpr double _TESS_TIMEOUT_SMALL = 30;   // an explicit page segmentation mode

// The temporary page image of a Tesseract run could not be created or written. Passed on to the
// caller, which treats the page, region or crop as unread.
class OcrBildFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "OcrBildFehler"; }
};

// A Tesseract language string: "eng" for empty text and unknown values; a string with "+" as
// given; a program code as its model name; a model name of the table as given.
std::string _resolve_tess(std::string_view lang);

// An image prepared once (see _preprocess_for_ocr) with its deskew angle, for callers that read
// the same image twice, and its resolution where the caller knows it: Tesseract is then told it
// ("--dpi") instead of guessing it from the letters, a guess that can cost it the words of a
// whole table.
struct Vorbereitung {
    cv::Mat bild;
    double winkel = 0.0;
    int dpi = 0;  // 0: not known
    // The grey image already written as an 8-bit PGM file by the caller, which keeps it until
    // the reading ends: Tesseract reads that file instead of a copy written for it. Empty: a
    // copy is written.
    std::filesystem::path datei;
};

// The words one Tesseract child reads from the image, cleaned by the noise filters. `scale`
// turns pixels of the image into the unit of the result (72 / dpi for points); boxes of a
// deskewed image are mapped back onto the image as given. An empty list when Tesseract is
// missing, fails, passes its time limit (30 s with a `psm`, else 180 s, unless `timeout`) or
// writes no table. Throws OcrBildFehler when the temporary image cannot be written. With a cancel
// test, the child is ended within a tenth of a second of the test answering true, and the call
// raises OcrCancelled.
Woerter _tesseract_words(const cv::Mat& image, std::string_view lang, double scale, std::optional<int> psm = {},
                         const std::optional<std::string>& whitelist = {}, std::optional<double> timeout = {},
                         const Vorbereitung* vorbereitet = nullptr, const CancelTest& should_cancel = nullptr);

// The words of a page image read as it was scanned: Tesseract gets the grey image as it is, with
// no contrast stretch, no deskew and no sharpening, and is told its resolution. Each of those
// preparations costs words Tesseract reads on the scan itself: a page turned level is resampled,
// sharpening shows the specks beside the letters more sharply, and a resolution it has to guess
// changes how it cuts the page into lines; a short word at a line end ("a", the last "I" of
// "ASCII") is lost or glued to its neighbour. `scale` turns pixels into the unit of the result;
// with `drehung`, the words come out on the page turned by that angle. `datei`, when given, is
// `grau` already written as an 8-bit PGM file. The noise filters apply, measuring in the image's
// pixels before the words are scaled; margin readings stay, flagged. Empty when Tesseract is missing or fails; OcrCancelled and OcrBildFehler as
// _tesseract_words. Every road that reads whole pages reads them through this function.
Woerter _woerter_wie_gescannt(const cv::Mat& grau, std::string_view lang, int dpi, double scale, double drehung = 0.0,
                              const std::filesystem::path& datei = {}, const CancelTest& should_cancel = nullptr);

// The plain text Tesseract reads from the image in the language and, when that gives nothing,
// in English; empty text when neither does.
std::u32string _ocr_tesseract(const cv::Mat& image, std::string_view lang);
// The plain text through the engine chain in one language.
std::u32string _ocr_once(const cv::Mat& image, std::string_view lang);

// Whether Tesseract's orientation detection finds the page image upside down (to be turned by 180
// degrees, with a confidence of at least _KOPFUEBER_SICHER). False when it cannot tell: no
// Tesseract, no orientation model, too little text, a failure. OcrCancelled when the cancel test
// answers true.
inline constexpr double _KOPFUEBER_SICHER = 2.0;
bool _kopfueber(const cv::Mat& image, const CancelTest& should_cancel = nullptr);

// Whether any engine can be used, and which ("tesseract", or "" for none).
bool is_ocr_available();
std::string ocr_available_backend();
// "OCR self-check: backend=...; packaged=...; runtime=...; tesseract=...; ..." (not translated).
std::string ocr_diagnostics();
// The last failure recorded by an engine that records them (the in-process engine and
// Windows.Media.Ocr; Tesseract failures are not recorded). Empty in this build.
std::string last_ocr_error();
// The availability of the engines that are not part of this build.
bool _inprozess_verfuegbar();
bool _windows_ocr_verfuegbar();

// Tells the layer how many pages are recognised at once (at least 1); holds for every later child.
void setze_gleichzeitige_erkennungen(int anzahl);
int _gleichzeitige_erkennungen();
// OMP_THREAD_LIMIT of every child: max(1, min(c, c div n)) for c processors this process may use
// and n concurrent recognitions.
int _thread_limit(int prozessoren, int gleichzeitig);

// The model folder every child is pointed at: the language-model folder when there is one, else
// the shipped folder, else none.
std::optional<std::filesystem::path> _wirksames_tessdata();
// "--tessdata-dir" and the folder, or nothing.
std::vector<std::string> _modellordner_argumente();
// Start settings of every Tesseract child: the safe working folder and the environment with
// TESSDATA_PREFIX (when there is a model folder), OMP_THREAD_LIMIT and OMP_WAIT_POLICY=PASSIVE.
Startumgebung _tesseract_start();
// Runs the Tesseract program with the arguments under the time limit (seconds), ending it when
// the cancel test answers true. Throws KindNichtGestartet when it cannot be started or there is no
// Tesseract program.
Kindergebnis _tesseract_ausfuehren(const std::vector<std::string>& argumente, double frist,
                                   const CancelTest& should_cancel = nullptr);

}  // namespace quarvel::ocr
