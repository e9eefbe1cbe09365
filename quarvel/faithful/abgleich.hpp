// The marking of the faithful redline: for every body paragraph of the revised PDF, its text as
// marked segments (unchanged, inserted, moved here, format changed, and deleted or moved-away
// wording of the original where it stood), and the set of paragraphs that carry a change.
//
// The marking comes from the comparison result whenever its words fit the PDF's words (through
// the mapping of zuordnung), so that the redline shows the same changes, moves included, as the
// Word outputs and the list of changes. Otherwise the two PDFs' body texts are aligned here with
// an anchored two-level word comparison: paragraphs first, whole identical paragraphs of at least
// eight tokens as anchors, and tokens only in the islands between them.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/layout.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::faithful {

struct Absatz;

// An unchanged run of whole paragraphs is an anchor when it covers this many new tokens.
inline constexpr std::size_t _ANKER_MIN_TOKENS = 8;

// The notice that the marking rests on the own alignment, in the output language (German for
// "de", English for every other language).
std::string rueckfall_hinweis(std::string_view lang);

enum class Segmentart { eq, ins, del, mov, movdel, fmt };
// "eq", "ins", "del", "mov", "movdel", "fmt".
std::string_view segmentart_name(Segmentart art);

// A stretch of a paragraph's marked text. A line break inside a deletion marks a paragraph
// boundary of the original.
struct Markiert {
    Segmentart art = Segmentart::eq;
    std::u32string text;
    friend bool operator==(const Markiert&, const Markiert&) = default;
};

// Paragraphs of one PDF as one token stream: the body paragraphs (the word comparison), or all
// paragraphs the redline sets (where the result's changes are looked for).
struct Tokenstrom {
    std::vector<std::u32string> tokens;
    std::vector<std::u32string> gaps;          // the gap after each token
    std::vector<std::size_t> absatz;           // index of the token's paragraph in the paragraph list
    std::vector<bool> erstes;                  // the first token of its paragraph
    std::vector<bool> koerper;                 // the token belongs to a body paragraph
    std::vector<bool> verzeichnis;             // the token belongs to a contents line
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // per paragraph of the stream: first, end token
    std::vector<std::u32string> keys;          // per paragraph of the stream: its text
    std::vector<std::size_t> absaetze;         // per paragraph of the stream: its index in the paragraph list
};
// With gesetzte, also the contents lines, headings, centred lines and section headings.
Tokenstrom tokenstrom(const std::vector<Absatz>& absaetze, bool gesetzte = false);

// The marking state of one build.
class Markierung {
public:
    // start: the first body paragraph of the revised PDF (none without one).
    explicit Markierung(std::optional<std::size_t> start = std::nullopt) : aktuell_(start) {}

    // Appends text of a kind to a paragraph: to its last segment when that has the same kind.
    // Empty text or no paragraph adds nothing; every kind but "eq" marks the paragraph changed.
    void add(std::optional<std::size_t> absatz, Segmentart art, std::u32string_view text);

    const std::map<std::size_t, std::vector<Markiert>>& segmente() const { return segmente_; }
    const std::vector<Markiert>& von(std::size_t absatz) const;
    bool geaendert(std::size_t absatz) const { return geaendert_.count(absatz) > 0; }
    std::optional<std::size_t> aktuell() const { return aktuell_; }
    void aktuell_setzen(std::size_t absatz) { aktuell_ = absatz; }

private:
    std::map<std::size_t, std::vector<Markiert>> segmente_;
    std::set<std::size_t> geaendert_;
    std::optional<std::size_t> aktuell_;
};

// The marking from the comparison result: map of new paragraph index -> the result paragraphs
// (from 1) found in it, or nothing (and nothing added) when there is no result, it has no
// paragraphs, the new stream has no body token or the result does not fit the PDF's words.
// neu is the stream of every paragraph the redline sets: the words of contents lines and headings
// take part in the mapping, so that their changes find a place, but they are shown without marks;
// deletions found before them stand before the next body word, except a contents line's own,
// which the contents line shows against the old contents.
std::optional<std::map<std::size_t, std::set<int>>> _segmente_aus_ergebnis(const engine::CompareResult* result,
                                                                          const Tokenstrom& neu, Markierung& m);

// A section of the coarse level of the anchored alignment: paragraphs a1 to a2 - 1 of the old
// stream and b1 to b2 - 1 of the new one, an anchor (identical paragraphs of at least
// _ANKER_MIN_TOKENS new tokens) or an island between anchors.
struct Abschnitt {
    bool anker = false;
    std::size_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    friend bool operator==(const Abschnitt&, const Abschnitt&) = default;
};
// The sections of two non-empty streams, every island widened by the last paragraph of an anchor
// of several paragraphs before it and the first of one after it.
std::vector<Abschnitt> _abschnitte(const Tokenstrom& alt, const Tokenstrom& neu);
// Opcodes over both token streams by the anchored two-level alignment: anchors equal as a whole,
// islands compared token by token.
std::vector<engine::Opcode> _verankerte_opcodes(const Tokenstrom& alt, const Tokenstrom& neu);
// Empty opcodes dropped, an equal merged into a directly preceding equal, a delete and an insert
// that meet on both sides merged into a replace.
std::vector<engine::Opcode> _normalform(const std::vector<engine::Opcode>& ops);
// A pure deletion or insertion between two equal runs that could stand at several places goes to
// the neighbouring equal run that is longer without the ambiguous words (the one before on a
// tie), in place.
void _vereinheitliche_laeufe(std::vector<engine::Opcode>& ops, const std::vector<std::u32string>& alt,
                             const std::vector<std::u32string>& neu);
// Walks opcodes of the own alignment into the marking: new tokens into their paragraphs, old
// slices as deletions into the paragraph of the last new token seen.
void opcodes_markieren(const std::vector<engine::Opcode>& ops, const Tokenstrom& alt, const Tokenstrom& neu,
                       Markierung& m);

// The word redline of two short texts (contents titles and page numbers): deleted tokens red and
// struck through, inserted ones blue and underlined.
layout::Text _redline_markup(std::u32string_view alt, std::u32string_view neu);

}  // namespace quarvel::faithful
