// Regions of differing paragraphs: their non-empty paragraphs are paired old to new by
// similarity without crossings, each pair is compared word by word, unpaired old paragraphs
// become deleted and unpaired new ones inserted paragraphs, and blank lines are reconciled so
// that the output follows the revised version's paragraph sequence exactly.
//
// A table row (two or more tabs) is never paired with a body paragraph (no tab). Where the
// paired cells of a table are known, a cell's paragraph pairs only inside its cell pair, and
// where the wording paired none of its cell pair, its first ones pair whatever their wording (a
// form label renamed is that row's replacement); a merge or a split does not reach across cells
// either. An old
// paragraph that a reader split mid-sentence absorbs its short remainder before the word
// comparison, so the split does not show as a deleted paragraph. Paragraphs the reviser merged
// or split are compared as one text, whichever piece is short: the pieces of a merge joined
// with a blank, the original of a split cut where the revised pieces begin, so that only the
// paragraph marks differ.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/absatzschluessel.hpp"
#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/records.hpp"
#include "quarvel/engine/tokenstrom.hpp"

namespace quarvel::engine {

inline constexpr double PARA_MATCH_THRESHOLD = 0.3;
inline constexpr std::size_t REGION_MAX_PAIRS = 2000000;
inline constexpr double ZUSAMMENFUEHRUNG_GEWINN = 0.15;
inline constexpr double ZUSAMMENFUEHRUNG_MINDEST = 0.6;

// 2 for a table row (two or more tabs), 1 for one tab, 0 for body text.
int _zeilenklasse(std::u32string_view text);
bool _bauart_unvereinbar(int a, int b);
// The words of part (punctuation read as blanks) occur as one contiguous run in whole.
bool _woerter_enthalten(std::u32string_view part, std::u32string_view whole);
// The matcher's ratio of the words of two keys (1.0 for two without words); unlike
// _para_similarity it does not call a key found inside a longer one similar.
double _wortquote(std::u32string_view a, std::u32string_view b);
// Whether a paragraph next to a pair joins it as a piece of a merge or a split: the pair's
// _wortquote (vorher) rises to nachher with the piece's key joined to its side, by at least
// ZUSAMMENFUEHRUNG_GEWINN up to ZUSAMMENFUEHRUNG_MINDEST at least, or at all when the piece's
// words stand as one run in the paragraph on the other side (gegenueber).
bool _anschliessen(std::u32string_view stueck, std::u32string_view gegenueber, double vorher, double nachher);

// The word key of a token of ASCII characters without blanks, under options that neither drop
// punctuation nor fold recognition errors: _norm_token, then lowered where case_sensitive is off
// (text::lower and _klein agree on ASCII), written in one pass. No value for any other token,
// which takes the general way.
std::optional<std::u32string> _ascii_wortschluessel(std::u32string_view token, const CompareOptions& options);

// The word comparison of one paragraph pair, closed by an "equal" paragraph mark.
void _emit_word_diff(Tokenstrom& stream, std::u32string_view alt, std::u32string_view neu,
                     const CompareOptions& options);

// The keys and line classes of one region's content paragraphs, with the per-paragraph word
// ids and position masks computed on first use.
struct Region {
    std::vector<std::u32string> alt, neu;  // non-empty keys
    std::vector<int> alt_klasse, neu_klasse;
    // The cell pair of every key (Zellpaare), empty where none are known.
    std::vector<std::size_t> alt_zelle, neu_zelle;
    Wortkennungen ids;
    std::vector<std::optional<Wortids>> alt_ids, neu_ids;
    std::vector<std::optional<Idmasken>> alt_masken;
    // New content position -> old content position, -1 = unpaired.
    std::vector<long> partner;
    // Above this number of old × new paragraphs a region is divided instead of tabled.
    std::size_t max_paare = REGION_MAX_PAIRS;

    Region(std::vector<std::u32string> alt_keys, std::vector<std::u32string> neu_keys, std::vector<int> alt_klassen,
           std::vector<int> neu_klassen);
    double aehnlichkeit(std::size_t i, std::size_t j, double untergrenze);
};

// Pairs the given old and new content positions of the region (both ascending) into
// region.partner. A large region is divided around the best partner of its middle old
// paragraph; when a single old paragraph has no partner at all, the region ends unpaired
// (dividing it again would leave it unchanged).
void _align_region(const std::vector<std::size_t>& alt_pos, const std::vector<std::size_t>& neu_pos, Region& region);

// Appends one differing region: raw paragraph blocks (either may be empty, empty paragraphs
// allowed) with their keys (computed when not given) and the cell pairs of their paragraphs
// (when known, as many as the blocks' paragraphs).
void _emit_replace_block(Tokenstrom& stream, const std::vector<std::u32string>& alt_block,
                         const std::vector<std::u32string>& neu_block, const CompareOptions& options,
                         const std::vector<std::u32string>* alt_norm = nullptr,
                         const std::vector<std::u32string>* neu_norm = nullptr, const Ablauf* ablauf = nullptr,
                         const Zellpaare* zellen = nullptr);

}  // namespace quarvel::engine
