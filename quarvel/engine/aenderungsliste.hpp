// The numbered list of changes built from the final result paragraphs: one entry per sentence
// in which wording changed (the whole sentence on both sides, the changed words as cores), one
// per move (a moved sentence with changed words inside it is one move entry carrying those
// words as cores), one per format change of unchanged text, numbering entries for list tokens,
// form-only entries ("schreibweise") for differences of case or punctuation alone, and per
// paragraph its numbering, style and shown paragraph-mark change. Entries follow the segments
// of each paragraph in order. Numbers are given in order of creation; compare renumbers after
// its clean-up.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

inline constexpr std::size_t CONTEXT_WORDS = 6;
inline constexpr std::size_t SATZ_HOECHSTLAENGE = 600;
inline constexpr std::size_t UMSTELLUNG_FREI_WOERTER = 6;

// The text holds a sentence end (". ", "; ", "3; ", "3. Der" but not "1.000").
bool _trennt_saetze(std::u32string_view text);
// The unfinished sentence at the end of text (empty when text ends a sentence).
std::u32string _satz_vorspann(std::u32string_view text);
// Text up to and including its first sentence end and the whitespace after it.
std::u32string _satz_nachspann(std::u32string_view text);
// The form key: case, typographic variants, punctuation and spacing removed, except that a
// separator between two digits stays significant.
std::u32string _nur_form(std::u32string_view text);
// (first, last) indices of the sentence groups of a paragraph's segments. In a table row (zellen)
// a tab between two cells ends a group as a sentence end does: each cell is a text of its own.
std::vector<std::pair<std::size_t, std::size_t>> _satzgruppen(const std::vector<Segment>& segments,
                                                              const std::vector<bool>* excluded = nullptr,
                                                              bool zellen = false);
// The sentence around a group on side "alt" or "neu", whitespace collapsed, cut at 1200; in a
// table row (zellen) no further than the cell it stands in.
std::u32string _gruppentext(const std::vector<Segment>& segments, std::size_t first, std::size_t last,
                            std::string_view side, bool zellen = false);
// The texts of the group's segments of op, each whitespace-collapsed, joined with " … ".
std::u32string _kernwortlaut(const std::vector<Segment>& segments, std::size_t first, std::size_t last,
                             std::string_view op);
// Up to six words before the segment, from unchanged and deleted text of its paragraph.
std::u32string _context(const std::vector<Segment>& segments, std::size_t index);
// A segment of whitespace only (at least one character).
bool _nur_leerraum(const Segment& segment);

// A moved stretch whose changed words travel with it: its target pieces with the insertions
// between them, its source pieces with the deletions between them.
struct Verschiebungsbuendel {
    int quelle = 0;          // source paragraph, from 1
    std::size_t ende = 0;    // index of the last target piece
    std::vector<int> moves;  // move numbers in target order
    std::u32string old_text;
    std::u32string new_text;
    std::u32string kern_alt;
    std::u32string kern_neu;
};
struct Verschiebungsbuendelung {
    std::map<std::pair<int, std::size_t>, Verschiebungsbuendel> buendel;  // (paragraph, first target piece)
    std::map<int, std::vector<bool>> ausgeschlossen;  // per paragraph: segments kept out of sentence groups
};
// A candidate is valid only when all its source pieces lie in one paragraph, in the same order
// of move numbers, with nothing but deletions and blanks (no sentence end) between them.
Verschiebungsbuendelung _verschiebungsbuendel(const std::vector<DiffParagraph>& paragraphs);

bool _unsichere_stelle(std::u32string_view kern_alt, std::u32string_view kern_neu,
                       const std::vector<std::u32string>& unsichere_alt,
                       const std::vector<std::u32string>& unsichere_neu);
// Also flags the segments of uncertain findings as unsicher.
std::vector<ChangeRecord> _build_change_list(std::vector<DiffParagraph>& paragraphs);

}  // namespace quarvel::engine
