#include "quarvel/engine/vorabgleich.hpp"

namespace quarvel::engine {

void _ohne_nebenteile(std::vector<std::u32string>& paragraphs, std::optional<std::vector<ParaFormat>>& formats,
                      std::optional<AbsatzLaeufe>& runs) {
    (void)paragraphs, (void)formats, (void)runs;
}

bool _absatzgrenzen_stufe(std::vector<std::u32string>& old_paragraphs,
                          std::optional<std::vector<ParaFormat>>& old_formats, std::optional<AbsatzLaeufe>& old_runs,
                          const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options) {
    (void)old_paragraphs, (void)old_formats, (void)old_runs, (void)new_paragraphs, (void)options;
    return false;
}

bool _tabellendominante_folge(const std::vector<std::u32string>& paragraphs) {
    (void)paragraphs;
    return false;
}

bool _gliederungsdominante_folge(const std::vector<std::u32string>& paragraphs) {
    (void)paragraphs;
    return false;
}

}  // namespace quarvel::engine
