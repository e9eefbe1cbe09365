#include "quarvel/engine/formatzuweisung.hpp"

namespace quarvel::engine {

long _assign_formats(std::vector<DiffParagraph>& paragraphs, const std::optional<std::vector<ParaFormat>>& old_formats,
                     const std::optional<std::vector<ParaFormat>>& new_formats, bool size_uncertain) {
    (void)paragraphs, (void)old_formats, (void)new_formats, (void)size_uncertain;
    return 0;
}

long _assign_run_formats(std::vector<DiffParagraph>& paragraphs, const std::optional<AbsatzLaeufe>& old_runs,
                         const std::optional<AbsatzLaeufe>& new_runs, bool size_uncertain) {
    (void)paragraphs, (void)old_runs, (void)new_runs, (void)size_uncertain;
    return 0;
}

}  // namespace quarvel::engine
