// Leniency towards text-recognition misreadings, for comparisons of scanned documents: which
// word differences are misreadings (kept as unchanged, the revised reading shown), which
// tokens are recognition noise (dropped), and the tests with which the change list marks a
// finding as not reliably readable. Nothing here acts unless the comparison is
// recognition-tolerant.
//
// Every decision is counted in the evidence tally of the running comparison, one tally per
// thread, so that comparisons on different threads never see each other's counts.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// The evidence tally of the comparison running on this thread.
struct Nachweis {
    // Category -> count; no value outside a comparison. Categories: "erkennung", "seitenzahl",
    // "unlesbar", "nummernmarke" (reported) and "gegenstueck" (counted only).
    std::optional<std::map<std::string, long, std::less<>>> stand;
    bool erkennung = false;  // the comparison is recognition-tolerant
    // Vocabulary key -> occurrences over both versions; recognition-tolerant comparisons only.
    std::optional<std::unordered_map<std::u32string, long>> vokabular;
};

// This thread's tally.
Nachweis& _nachweis();
// Adds count to the category; does nothing outside a comparison.
void _nachweis_zaehlen(std::string_view kategorie, long anzahl = 1);

inline constexpr std::size_t NACHSICHT_MINDESTLAENGE = 5;
inline constexpr std::size_t NACHSICHT_JE_ZEICHEN = 5;
inline constexpr std::size_t WORTANFANG_HOECHSTLAENGE = 9;
inline constexpr std::size_t VOKABEL_ABSTAND = 2;
inline constexpr long VOKABEL_BELEGT = 3;

// The token is recognition noise: empty, no letter or digit, a stray single letter (not a, i,
// o), a string of two letters with repeated n or m, a strand of stroke letters, or a short
// run of the letters n m e u w i r v that is no listed real word. Tokens with digits never are.
bool _erkennungsrauschen_token(std::u32string_view token);
// At least 10 letters, all of a e i o u m n r l, at most 5 distinct, half or more of m n u i.
bool _ist_schleifenwort(std::u32string_view letters);
// A word remainder that reads like a dotted filler line rather than an ending.
bool _ist_fuellrest(std::u32string_view rest);
// Edit distance of a and b is at most bound (early exit once a row exceeds it).
bool _abstand_hoechstens(std::u32string_view a, std::u32string_view b, std::size_t bound);
// The recognition-folded word without surrounding punctuation.
std::u32string _vokabelschluessel(std::u32string_view word, std::string_view lang);
// Without the section sign, its misreadings "$", "8$", "s$", "5$" and without underscores.
std::u32string _ohne_paragraphzeichen(std::u32string_view text);
// One word that occurs once is a misreading of a word that occurs at least three times.
bool _vokabular_lesefehler(std::u32string_view alt, std::u32string_view neu, std::string_view lang);
// The two word sequences differ only by misreadings; differing digits never do.
bool _erkennungsgleich(std::u32string_view alt, std::u32string_view neu, std::string_view lang);
// The word opcodes with misreadings turned "equal", deleted noise dropped and inserted noise
// tagged "uebergangen"; each such decision counts one "erkennung". Tokens, not keys.
std::vector<Opcode> _erkennungsnachsicht_anwenden(const std::vector<Opcode>& ops,
                                                  const std::vector<std::u32string>& alt_tokens,
                                                  const std::vector<std::u32string>& neu_tokens,
                                                  const CompareOptions& options);

// Finding tests of the change list.
bool _wort_unlesbar(std::u32string_view token);
bool _wort_traegt_inhalt(std::u32string_view token);
// Recognition-tolerant only: at most 8 words and 60 characters, none carrying content.
bool _ist_rauschbefund(std::u32string_view alt, std::u32string_view neu);
// Recognition-tolerant only: misreadings are more than half of the differing spots.
bool _ist_lesefehlerbefund(std::u32string_view alt, std::u32string_view neu);

}  // namespace quarvel::engine
