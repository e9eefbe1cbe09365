// The entry of the comparison engine: two paragraph lists (with their formats, runs and the
// readers' warnings) become one CompareResult that follows the revised version's paragraphs,
// with its change list, word counts, similarity figures and warnings.
//
// Pure computation on the caller's thread: no file, no setting, no process. Every stage runs
// in one fixed order, each in the file named after it. The evidence tally is per thread, so
// comparisons on different threads never share mutable state.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// The key of the warning added when the whole-document word stream is chosen.
inline constexpr std::string_view WORTSTROM_WARNUNG = "warn_wortstrom";
// Below this anchor quality a pair of untrusted paragraph structures is compared word by word
// over the whole document.
inline constexpr double ANKERQUALITAET_GRENZE = 0.55;

// Everything compare takes besides the two paragraph lists; absent lists are not used.
struct CompareInputs {
    std::optional<CompareOptions> options;
    std::optional<std::vector<ParaFormat>> old_formats;
    std::optional<std::vector<ParaFormat>> new_formats;
    std::optional<std::vector<std::string>> warnings;  // readers' warnings, copied unchanged
    std::optional<AbsatzLaeufe> old_runs;
    std::optional<AbsatzLaeufe> new_runs;
    // Both versions come from Word files: case changes count, paragraph-mark changes stay
    // visible and the word-stream fallback is never taken.
    bool structure_reliable = false;
    // The text of both versions was typeset, not recognised (two text PDFs): its capitals are
    // the author's, so case changes count, as between Word files.
    bool case_reliable = false;
    // The outputs are written from this result alone (not into the revised file): the result
    // takes the original's paragraph ends as paragraph marks, so that rejecting every change
    // gives the original paragraph for paragraph (not with text recognition).
    bool absatzgrenzen_zeigen = false;
    // The paired table cells of both versions (one number per paragraph on each side; ignored
    // when the counts differ): the paragraph pairing keeps inside them.
    std::optional<Zellpaare> zellen;
    ProgressCallback on_progress;
    CancelCallback should_cancel;
};

// Throws CompareAbgebrochen when should_cancel answers true at a polling place; other errors
// of a stage propagate. A paragraph text never holds PARA_BREAK; a tab separates table cells.
CompareResult compare(std::vector<std::u32string> old_paragraphs, std::vector<std::u32string> new_paragraphs,
                      CompareInputs inputs = {});

// The two stage-4 warnings about folded typographic variants (empty when the counts agree).
std::vector<std::string> _zeichenhinweise(const std::vector<std::u32string>& old_paragraphs,
                                          const std::vector<std::u32string>& new_paragraphs, const std::string& lang);

}  // namespace quarvel::engine
