// Preparation of the two paragraph lists before alignment: page furniture of PDF readings,
// original paragraphs that hold several revised ones, and the structure tests that keep table- and
// outline-dominated pairs on the paragraph alignment. For now nothing is removed or split and
// neither structure test holds.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Removes the header and footer paragraphs marked in formats, with their formats and runs.
void _ohne_nebenteile(std::vector<std::u32string>& paragraphs, std::optional<std::vector<ParaFormat>>& formats,
                      std::optional<AbsatzLaeufe>& runs);
// Splits original paragraphs that hold several revised paragraphs, re-indexing or dropping the original's formats and
// runs; true when a split happened.
bool _absatzgrenzen_stufe(std::vector<std::u32string>& old_paragraphs,
                          std::optional<std::vector<ParaFormat>>& old_formats, std::optional<AbsatzLaeufe>& old_runs,
                          const std::vector<std::u32string>& new_paragraphs, const CompareOptions& options);
// The paragraphs are mostly table rows.
bool _tabellendominante_folge(const std::vector<std::u32string>& paragraphs);
// The paragraphs are mostly outline-numbered.
bool _gliederungsdominante_folge(const std::vector<std::u32string>& paragraphs);

}  // namespace quarvel::engine
