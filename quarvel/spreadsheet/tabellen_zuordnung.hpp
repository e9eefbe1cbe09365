// Row matching of two sheets, before any cell is compared, so that an inserted or deleted row
// shifts the pairing instead of making every following row differ. It knows nothing of
// spreadsheet formats: it works on row fingerprints (compared by equality), an optional
// similarity of two rows and optional key values.
//
// Within every section of the two sheets it applies, in this order: equal fingerprints at the
// start and the end are paired directly; fingerprints (and key values) that occur exactly once on
// each side are candidates, the longest subsequence of them rising on both sides is the frame,
// and each gap between these anchors is matched as a section of its own; a section without
// anchors (or nested 60 deep) is aligned by row similarity inside a band around the diagonal.
// There is no fallback that pairs rows in sequence.
//
// Cost: edges and anchors are linear per section (hash tables), the frame n log n; similarity
// work only in sections without anchors and there only inside the band (at most 1025 calls per
// old row). The banded alignment keeps one byte per band cell and two score rows.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::spreadsheet {

inline constexpr double SCHWELLE = 0.5;
inline constexpr std::size_t BAND_ZUSCHLAG = 64;
inline constexpr std::size_t BAND_HOECHSTENS = 512;
inline constexpr int TIEFE_HOECHSTENS = 60;

// (old row index, new row index), 0-based, -1 where a side is absent. Every row of both sheets
// occurs once; both indexes rise along the list.
using Zeilenpaarung = std::vector<std::pair<int, int>>;
// The similarity of an old and a new row (0-based indexes), 0 to 1.
using Zeilenaehnlichkeit = std::function<double(int, int)>;

// Pairs the rows of a (old fingerprints) and b (new fingerprints). Without a similarity, equal
// fingerprints count 1 and others 0. Key values, when given, are those of every row; empty ones
// pair nothing.
Zeilenpaarung zeilen_zuordnen(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b,
                              const Zeilenaehnlichkeit& aehnlich = {},
                              const std::vector<std::u32string>* schluessel_alt = nullptr,
                              const std::vector<std::u32string>* schluessel_neu = nullptr);

// The index of the column that serves as key (filled, nearly unique, no running number, shared
// by both sides), or nothing. werte_alt and werte_neu are columns of the comparison values of all
// rows; the first `kopfzeilen` values of each are headers.
std::optional<std::size_t> schluesselspalte(const std::vector<std::vector<std::u32string>>& werte_alt,
                                            const std::vector<std::vector<std::u32string>>& werte_neu,
                                            std::size_t kopfzeilen = 1);

// The longest subsequence of candidates (old row, new row), given in old-row order, whose new rows
// rise (patience method; for two swapped rows the later one wins).
std::vector<std::pair<int, int>> _laengste_steigende(const std::vector<std::pair<int, int>>& kandidaten);

// Whether non-empty values, points and commas removed, form a gapless run of whole numbers in any
// order (at least 3).
bool _ist_laufende_nummer(const std::vector<std::u32string>& werte);

}  // namespace quarvel::spreadsheet
