// The piece-level steps that the build over a whole chain (fassungsgeschichte.cpp) needs
// besides the public ones: token streams with their breaks and normalised forms, a transition
// without its verification, taking a transition back, and taking a version in as a whole.
// Internal to the library.
#pragma once

#include <list>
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

// The pieces while a chain is built: the list of all pieces, and the living ones in order. A
// transition walks and moves only the living pieces; the removed ones, which grow with every
// version, stay where they are.
struct Stand {
    std::list<Stueck> stuecke;
    std::vector<std::list<Stueck>::iterator> lebend;
};
Stand stand_aus(std::vector<Stueck> stuecke);
std::vector<Stueck> als_vektor(Stand stand);
// lebende_absaetze of the living pieces.
std::vector<std::u32string> lebende_absaetze(const Stand& stand);

// What a transition changed, for taking it back: its new pieces, the pieces it removed, and the
// living pieces before it.
struct Rueckweg {
    std::vector<std::list<Stueck>::iterator> neu;
    std::vector<std::list<Stueck>::iterator> entfernt;
    std::vector<std::list<Stueck>::iterator> lebend_vorher;
};

// The transition to version n without its verification. alt holds the tokens of the living
// pieces (after a transition, successful or taken in as a whole, exactly those of the version
// just merged, so the build hands them on instead of gathering them again); a state whose living
// pieces do not match it raises std::logic_error. Everything that can fail happens before the
// first piece is touched, so a failure leaves the state as it was.
Rueckweg einarbeiten(Stand& stand, const Reihe& alt, const Reihe& neu, int n);

// Undoes a transition: its new pieces go, its removals are taken back.
void zuruecknehmen(Stand& stand, Rueckweg rueckweg);

// Every living piece removed by n, the whole token stream of version n appended.
void als_ganzes_aufnehmen(Stand& stand, const Reihe& neu, int n);

}  // namespace quarvel::batch::intern
