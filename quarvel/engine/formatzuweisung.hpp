// Paragraph and run formats attached to the result paragraphs and the format changes of unchanged
// text. For now no format is attached and no change is counted.
#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Attaches paragraph formats, numbering and style markers; the number of format changes.
long _assign_formats(std::vector<DiffParagraph>& paragraphs, const std::optional<std::vector<ParaFormat>>& old_formats,
                     const std::optional<std::vector<ParaFormat>>& new_formats, bool size_uncertain);
// Attaches character runs and flags unchanged text whose character format differs; the number of such changes.
long _assign_run_formats(std::vector<DiffParagraph>& paragraphs, const std::optional<AbsatzLaeufe>& old_runs,
                         const std::optional<AbsatzLaeufe>& new_runs, bool size_uncertain);

}  // namespace quarvel::engine
