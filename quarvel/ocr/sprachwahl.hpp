// The languages of recognition: which program languages can be recognised on this machine, the
// language combination of automatic mode (the hint plus German and English, limited to installed
// models), the once-per-document decision on a probe page whether the combination stays or the
// hint's single language suffices, a light language detection by stop words and typical letters,
// and the plain-text reading of an image with automatic language choice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/ocr/ocrwort.hpp"

namespace quarvel::ocr {

inline constexpr int _LANG_PROBE_MIN_WORDS = 20;
inline constexpr double LANG_PROBE_TOLERANCE = 1.0;
inline constexpr int _LANG_PROBE_PAGES = 5;

// The program language codes Tesseract lists among its models, in the order found (asked afresh
// on every call); empty when none can be told.
std::vector<std::string> available_ocr_languages();
// The kept list of installed program languages (asked once, and again after models were fetched).
std::vector<std::string> _installed_sv_langs();
// The Tesseract language string of automatic mode for the hint: with German, English and French
// installed, "de" gives "deu+eng", "en" "eng+deu", "fr" "fra+eng", "it" "eng".
std::string _combo_tess_langs(std::string_view primary = "de");
// The Tesseract language string for the document's pages, recorded for the page entry point.
// An explicit language comes back unchanged; a combination is probed once per (path, hint) on
// the first of the first five pages with at least 20 words read in the single language, and the
// single language wins when its mean confidence plus 1.0 reaches the combination's, unless the
// combination's reading is told (detect_language) to be in another language of the combination. The winning
// reading, repaired like every page, becomes that page's cached words, and the decision itself
// goes into the result cache (kind "sprache"), so that a later run of the unchanged file probes no
// page again (a probe that failed is not stored).
// With a cancel test, the probe readings end when it answers true (OcrCancelled; nothing decided).
std::string decide_doc_langs(const std::filesystem::path& path, std::string_view lang, std::string_view ui_hint,
                             int page_count, const pdf::Dokument* doc = nullptr, const CancelTest& should_cancel = nullptr);
// The probe's rule: the single language wins over the combination when the single reading's mean
// confidence plus 1.0 reaches the combination reading's, unless the combination reading is told
// (detect_language among the combination's languages) to be in another language.
bool _einzeln_gewinnt(const Woerter& eins, const Woerter& beide, std::string_view einzeln, std::string_view kombi);
// The hint, "de" standing in for an empty one.
std::string hinweis_oder_de(std::string_view ui_hint);
// The recorded decision for (path, hint), "de" standing in for an empty hint.
std::optional<std::string> _doc_lang(const std::filesystem::path& path, std::string_view ui_hint);
// Forgets every recorded decision (tests).
void _doc_langs_vergessen();
// The language of a text by stop words and typical letters among the candidates (all ten when
// none given), or nothing.
std::optional<std::string> detect_language(std::u32string_view text, const std::vector<std::string>& candidates = {});
// The plain text of an image with automatic language choice ("auto" or empty) or in the given
// language; may raise OcrCancelled.
std::u32string ocr_image(const cv::Mat& image, std::string_view lang = "auto", std::string_view ui_hint = "de",
                         const CancelTest& should_cancel = nullptr);

}  // namespace quarvel::ocr
