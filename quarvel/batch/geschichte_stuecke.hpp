// The piece-level steps that the build over a whole chain (fassungsgeschichte.cpp) needs
// besides the public ones: token streams with their breaks and normalised forms, a transition
// without its verification, taking a transition back, and taking a version in as a whole.
// Internal to the library.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "quarvel/batch/fassungsgeschichte.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::batch::intern {

// A token stream with the positions of its structural paragraph breaks, so that a paragraph
// text that itself holds U+2029 is never taken for a break, and its normalised tokens.
struct Reihe {
    std::vector<std::u32string> tokens;
    std::vector<char> umbruch;
    std::vector<std::u32string> norm;
};

// The token stream of a paragraph list with its normalised tokens under the options.
Reihe reihe_aus(std::span<const std::u32string> absaetze, const engine::CompareOptions& options);

// The transition to version n without its verification. alt holds the tokens of the living
// pieces (after a transition, successful or taken in as a whole, exactly those of the version
// just merged, so the build hands them on instead of gathering them again); a list whose living
// pieces do not match it raises std::logic_error. Everything that can fail happens before the
// first piece is touched, so a failure leaves the list as it was.
void einarbeiten(std::vector<Stueck>& stuecke, const Reihe& alt, const Reihe& neu, int n);

// Undoes a transition to version n: its new pieces go, its removals are taken back. Valid
// because before it no piece carried n.
void zuruecknehmen(std::vector<Stueck>& stuecke, int n);

// Every living piece removed by n, the whole token stream of version n appended.
void als_ganzes_aufnehmen(std::vector<Stueck>& stuecke, const Reihe& neu, int n);

}  // namespace quarvel::batch::intern
