// Moves across paragraphs. After the word comparison, moved text shows as a deletion at its old
// place and an insertion at its new place. These passes pair such deletions and insertions
// over the whole result: the deleted text becomes "move_from" and the inserted text "move_to"
// with one move number, so that every output shows the text once as moved. Found are exact
// moves, moves whose text was also edited (only the edited words stay deleted and inserted),
// moved text contained in a longer change and text partly contained in one; a found move is
// then extended to neighbouring paragraphs of the same wording, and whole paragraphs standing
// once deleted and once inserted are proven reorderings. Move numbers are unique in a
// comparison but not dense: each pass continues after the highest number present, and a
// number drawn for an attempt that fails is given to nothing.
#pragma once
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

inline constexpr std::size_t MIN_MOVE_WORDS = 8;
inline constexpr std::size_t MIN_MOVE_CHARS = 40;
inline constexpr std::size_t MIN_MOVE_WORDS_ABSATZ = 6;  // for a paragraph's whole content
inline constexpr std::size_t MIN_MOVE_CHARS_ABSATZ = 25;
inline constexpr double MOVE_SIMILARITY = 0.75;
inline constexpr double MOVE_SIMILARITY_LANG = 0.6;  // both sides of MOVE_LANG_WOERTER words or more
inline constexpr std::size_t MOVE_LANG_WOERTER = 15;
inline constexpr double MOVE_LEN_RATIO = 0.5;
inline constexpr std::size_t MIN_CONTAIN_WORDS = 8;
inline constexpr std::size_t MIN_CONTAIN_CHARS = 40;
inline constexpr double TEIL_WIRT_FAKTOR = 1.5;
inline constexpr std::size_t TEIL_WIRT_MINDESTWOERTER = 12;
inline constexpr double TEIL_VORFILTER = 0.7;
inline constexpr double TEIL_ANTEIL = 0.75;
inline constexpr double TEIL_DICHTE = 0.6;
inline constexpr int TEIL_RUNDEN = 40;
inline constexpr long TEIL_HOECHSTPAARE = 60000;
inline constexpr std::size_t AUSDEHNUNG_MINDESTLAENGE = 8;
inline constexpr std::size_t UMSTELLUNG_MINDESTLAENGE = 12;
inline constexpr std::size_t UMSTELLUNG_HOECHSTE_VIELFACHHEIT = 5;

// The text with its whitespace runs collapsed to single blanks and the ends trimmed.
std::u32string _move_key(std::u32string_view text);
// The segment is the only one of its paragraph holding anything but whitespace.
bool _ist_ganzer_absatz(const DiffParagraph& paragraph, std::size_t segment);
// The index of the only segment of that operation with non-whitespace text; none when there
// are none or several.
std::optional<std::size_t> _einziges_segment(const DiffParagraph& paragraph, std::string_view op);
// The highest move number in the result (0 without moves).
int _hoechste_verschiebung(const std::vector<DiffParagraph>& paragraphs);

// Exact, fuzzy, contained and partly contained moves. Reports progress ("verschiebungen")
// and polls the cancellation every 64 candidates of each step when `ablauf` is given.
void _detect_moves(std::vector<DiffParagraph>& paragraphs, const Ablauf* ablauf = nullptr);
// Extends every move outwards, paragraph by paragraph, over neighbouring paragraphs whose only
// deleted and only inserted wordings are equal (8 characters or more).
void _verschiebung_ausdehnen(std::vector<DiffParagraph>& paragraphs);
// The same complete paragraph standing once deleted and once inserted (a wording of 12
// characters or more, at most 5 times on each side) is a proven reordering; consecutive ones
// form one move. Returns the move numbers, which the near-move withdrawal must leave alone.
std::set<int> _absatzumstellungen_erkennen(std::vector<DiffParagraph>& paragraphs);

// The pieces of a fuzzy move: the deleted text and the inserted text become one move when
// their common runs hold at least `mindestwoerter` words: runs of `mindestwoerter` words or
// `mindestzeichen` characters, and then every shorter one, become move pieces with one new
// number; the differing tokens stay deleted and inserted. Gives the pieces of the deleted and
// of the inserted side, or none. `naechste` is the number source; a failed attempt still uses
// up its number.
struct FuzzyTeile {
    std::vector<Segment> alt;
    std::vector<Segment> neu;
};
std::optional<FuzzyTeile> _split_fuzzy_move(std::u32string_view geloescht, std::u32string_view eingefuegt,
                                            int& naechste, std::size_t mindestwoerter = MIN_MOVE_WORDS,
                                            std::size_t mindestzeichen = MIN_MOVE_CHARS);
// The window of the host words that holds the guest words best: (start, end, hits), or none.
std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> _bester_ausschnitt(
    const std::vector<std::u32string>& wirt, const std::vector<std::u32string>& gast);

}  // namespace quarvel::engine
