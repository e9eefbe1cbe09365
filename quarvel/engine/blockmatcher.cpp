/*
 * Turns two id sequences into matching blocks, edit operations and similarity figures. Setting b
 * builds an index of positions per id, which the longest-match search walks row by row over a. The
 * block collection calls that search on ever smaller ranges, sorts and merges what it finds, and
 * the opcodes and the ratio are derived from that list. Blocks and opcodes are computed on first
 * request and cached, and replacing either sequence drops both caches. Searches write to shared
 * scratch cells even though they are const, and a running serial number tells fresh cells from
 * stale ones.
 */
#include "quarvel/engine/blockmatcher.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <tuple>

namespace quarvel::engine {

std::string_view tag_name(Tag tag) {
    switch (tag) {
        case Tag::equal: return "equal";
        case Tag::replace: return "replace";
        case Tag::delete_: return "delete";
        case Tag::insert: return "insert";
        case Tag::uebergangen: return "uebergangen";
    }
    // Reached only by a value outside the enumerators.
    return "equal";
}

IdBlockMatcher::IdBlockMatcher(std::vector<std::int32_t> a, std::vector<std::int32_t> b, bool autojunk,
                               std::vector<std::uint8_t> junk)
    : a_(std::move(a)), b_(std::move(b)), autojunk_(autojunk), junk_(std::move(junk)) {
    index_b();
}

void IdBlockMatcher::set_a(std::vector<std::int32_t> a) {
    a_ = std::move(a);
    // References handed out earlier by matching_blocks() or opcodes() dangle from here on. The
    // scratch cells can stay, because they are sized by b and their old row numbers no longer
    // count.
    blocks_.reset();
    opcodes_.reset();
}

void IdBlockMatcher::set_b(std::vector<std::int32_t> b, std::vector<std::uint8_t> junk) {
    b_ = std::move(b);
    junk_ = std::move(junk);
    index_b();
}

void IdBlockMatcher::index_b() {
    blocks_.reset();
    opcodes_.reset();
    // Starting at -1 gives an empty b zero ids. Ids of b index counts_ directly, so they must not
    // be negative.
    std::int32_t top = -1;
    for (std::int32_t id : b_) top = std::max(top, id);
    n_ids_ = static_cast<std::size_t>(top + 1);
    counts_.assign(n_ids_, 0);
    for (std::int32_t id : b_) ++counts_[id];

    // Junk values and, for a long b, popular values get no positions.
    const std::size_t n = b_.size();
    const bool popular_rule = autojunk_ && n >= 200;
    // Integer division: for n = 250 the limit is 3, so a value occurring four times in b is left
    // out of the index.
    const std::uint32_t ntest = static_cast<std::uint32_t>(n / 100 + 1);
    offsets_.assign(n_ids_ + 1, 0);
    for (std::size_t id = 0; id < n_ids_; ++id) {
        const bool indexed = !is_junk(static_cast<std::int32_t>(id)) && !(popular_rule && counts_[id] > ntest);
        // An id that is not indexed gets an empty slice, which is what indexed() tests. For b = 0
        // 1 0 without junk the offsets are 0 2 3 and the positions 0 2 1.
        offsets_[id + 1] = offsets_[id] + (indexed ? counts_[id] : 0);
    }
    positions_.assign(offsets_[n_ids_], 0);
    std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t j = 0; j < n; ++j) {
        const std::int32_t id = b_[j];
        // The test skips ids with an empty slice. Walking b forwards keeps each slice ascending,
        // which the binary searches in longest_match rely on.
        if (fill[id] < offsets_[id + 1]) positions_[fill[id]++] = static_cast<std::uint32_t>(j);
    }
    zellen_.assign(n + 1, Zelle{});
    serial_ = 0;
}

namespace {

// From this many elements on, matching blocks are collected with the run bounds.
constexpr std::size_t LAUFSCHRANKE_AB = 512;

// The longest stretch of consecutive flagged positions within a range, in constant time: the
// stretches of flagged positions and a sparse table of the maxima of their lengths.
class Laufschranke {
public:
    explicit Laufschranke(const std::vector<bool>& flag)
        : flag_(flag), anfang_(flag.size()), ende_(flag.size()), erster_(flag.size() + 1), bis_(flag.size() + 1) {
        const std::size_t n = flag.size();
        std::vector<std::uint32_t> laengen;
        std::size_t i = 0;
        while (i < n) {
            if (!flag[i]) {
                ++i;
                continue;
            }
            std::size_t e = i;
            while (e < n && flag[e]) ++e;
            // Both arrays are set at flagged positions only, so a reader must check the flag
            // first; the end is exclusive.
            for (std::size_t k = i; k < e; ++k) anfang_[k] = i, ende_[k] = e;
            starts_.push_back(i);
            enden_.push_back(e);
            laengen.push_back(static_cast<std::uint32_t>(e - i));
            i = e;
        }
        // For the flags 1 1 0 1 the stretches are [0,2) and [3,4), which gives erster_ = 0 1 1 1 2
        // and bis_ = 0 0 1 1 2.
        std::size_t s = 0;
        for (std::size_t k = 0; k <= n; ++k) {
            while (s < starts_.size() && starts_[s] < k) ++s;
            erster_[k] = s;
        }
        s = 0;
        for (std::size_t k = 0; k <= n; ++k) {
            while (s < enden_.size() && enden_[s] <= k) ++s;
            bis_[k] = s;
        }
        tabelle_.push_back(std::move(laengen));
        for (std::size_t breite = 2; breite <= tabelle_[0].size(); breite *= 2) {
            const auto& vorher = tabelle_.back();
            std::vector<std::uint32_t> stufe(tabelle_[0].size() - breite + 1);
            // A window of breite stretches is the larger of its two halves in the level below. The
            // reference vorher must not be used after the push_back, which may reallocate the
            // table.
            for (std::size_t k = 0; k < stufe.size(); ++k) stufe[k] = std::max(vorher[k], vorher[k + breite / 2]);
            tabelle_.push_back(std::move(stufe));
        }
    }

    // Stretches cut by the range's edges are measured by clipping them to it; those lying wholly
    // inside come from the table.
    std::size_t laengste(std::size_t lo, std::size_t hi) const {
        if (lo >= hi) return 0;
        std::size_t best = 0;
        if (flag_[lo]) best = std::min(ende_[lo], hi) - lo;
        if (flag_[hi - 1]) best = std::max(best, hi - std::max(anfang_[hi - 1], lo));
        // When the range lies inside a single stretch, a can exceed e; the clipped lengths have
        // then already given the answer.
        const std::size_t a = erster_[lo], e = bis_[hi];
        if (a < e) {
            // Picks the largest power of two not above e - a. For five stretches that is 4, and
            // the windows a .. a+3 and e-4 .. e-1 cover them all; their overlap does no harm to a
            // maximum.
            std::size_t stufe = 0;
            while ((std::size_t{2} << stufe) <= e - a) ++stufe;
            const auto& t = tabelle_[stufe];
            best = std::max<std::size_t>(best, std::max(t[a], t[e - (std::size_t{1} << stufe)]));
        }
        return best;
    }

private:
    // Held by reference, so the flags must outlive this object and stay unchanged.
    const std::vector<bool>& flag_;
    std::vector<std::size_t> anfang_, ende_;  // the stretch around each flagged position
    std::vector<std::size_t> starts_, enden_;
    std::vector<std::size_t> erster_;  // first stretch starting at or after a position
    std::vector<std::size_t> bis_;     // number of stretches ending at or before a position
    std::vector<std::vector<std::uint32_t>> tabelle_;  // [s][k]: longest of stretches k .. k + 2^s - 1
};

}  // namespace

Block IdBlockMatcher::longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const {
    return longest_match(alo, ahi, blo, bhi, SIZE_MAX);
}

Block IdBlockMatcher::longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi,
                                    std::size_t hoechstens) const {
    std::size_t besti = alo;
    std::size_t bestj = blo;
    std::size_t bestsize = 0;
    // zellen_[j + 1] holds the length of the common run ending at a[i] and b[j], valid while
    // it also holds the serial number of row i. Positions are visited in descending order
    // so that one array serves the previous and the current row; the row's longest run at the
    // smallest j then equals what an ascending walk with "strictly longer wins" finds.
    if (serial_ > UINT32_MAX - (ahi - alo) - 2) {
        std::fill(zellen_.begin(), zellen_.end(), Zelle{});
        serial_ = 0;
    }
    ++serial_;  // rows of earlier searches never count as the previous row
    // Once a run of hoechstens is found, later rows could at best tie, and a tie never replaces
    // the earlier block.
    for (std::size_t i = alo; i < ahi && bestsize < hoechstens; ++i) {
        const std::uint32_t row = ++serial_;
        const std::int32_t id = a_[i];
        // The row number is already used up here, so no run can continue across an element without
        // an id in b.
        if (id < 0 || static_cast<std::size_t>(id) >= n_ids_) continue;
        const std::uint32_t* anfang = positions_.data() + offsets_[id];
        const std::uint32_t* ende = positions_.data() + offsets_[id + 1];
        anfang = std::lower_bound(anfang, ende, static_cast<std::uint32_t>(blo));
        ende = std::lower_bound(anfang, ende, static_cast<std::uint32_t>(bhi));
        std::uint32_t zeilen_best = 0;
        std::uint32_t zeilen_j = 0;
        for (const std::uint32_t* p = ende; p != anfang;) {
            const std::uint32_t j = *--p;
            const Zelle vorher = zellen_[j];
            const std::uint32_t k = (vorher.zeile == row - 1 ? vorher.laenge : 0) + 1;
            zellen_[j + 1] = {k, row};
            // Going down through j, ">=" lets the smallest j win a tie. For a = 0 1 and b = 0 1 0
            // 1, the second row finds length 2 at j = 3 and again at j = 1, so the block starts at
            // b[0].
            if (k >= zeilen_best) {
                zeilen_best = k;
                zeilen_j = j;
            }
        }
        if (zeilen_best > bestsize) {
            besti = i + 1 - zeilen_best;
            bestj = zeilen_j + 1 - zeilen_best;
            bestsize = zeilen_best;
        }
    }

    // Grow over equal non-junk elements (popular ones included), then over equal junk.
    const auto grow = [&](bool over_junk) {
        while (besti > alo && bestj > blo && is_junk(b_[bestj - 1]) == over_junk && a_[besti - 1] == b_[bestj - 1]) {
            --besti;
            --bestj;
            ++bestsize;
        }
        while (besti + bestsize < ahi && bestj + bestsize < bhi && is_junk(b_[bestj + bestsize]) == over_junk &&
               a_[besti + bestsize] == b_[bestj + bestsize])
            ++bestsize;
    };
    grow(false);
    grow(true);
    return {besti, bestj, bestsize};
}

const std::vector<Block>& IdBlockMatcher::matching_blocks() const {
    if (blocks_) return *blocks_;
    const std::size_t la = a_.size();
    const std::size_t lb = b_.size();
    std::vector<Block> found;
    // Short sequences are matched without the run bounds, whose tables would cost more than
    // the searches they shorten.
    std::vector<bool> in_a, in_b;
    std::optional<Laufschranke> laeufe_a, laeufe_b;
    if (la + lb >= LAUFSCHRANKE_AB) {
        in_a.resize(la), in_b.resize(lb);
        // The flags use the index of b for both sides. A common run of indexed elements is an
        // unbroken flagged stretch in both ranges, so the smaller of the two longest stretches
        // bounds it.
        for (std::size_t i = 0; i < la; ++i) in_a[i] = indexed(a_[i]);
        for (std::size_t j = 0; j < lb; ++j) in_b[j] = indexed(b_[j]);
        laeufe_a.emplace(in_a), laeufe_b.emplace(in_b);
    }
    // An explicit stack keeps long inputs from nesting calls deeply. The order in which ranges are
    // taken does not matter, as the blocks are sorted afterwards.
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>> pending{{0, la, 0, lb}};
    while (!pending.empty()) {
        const auto [alo, ahi, blo, bhi] = pending.back();
        pending.pop_back();
        const Block m = longest_match(
            alo, ahi, blo, bhi,
            laeufe_a ? std::min(laeufe_a->laengste(alo, ahi), laeufe_b->laengste(blo, bhi)) : SIZE_MAX);
        if (m.size == 0) continue;
        found.push_back(m);
        // A range that is empty on either side can hold no match and is not queued.
        if (alo < m.i && blo < m.j) pending.emplace_back(alo, m.i, blo, m.j);
        if (m.i + m.size < ahi && m.j + m.size < bhi) pending.emplace_back(m.i + m.size, ahi, m.j + m.size, bhi);
    }
    std::sort(found.begin(), found.end());
    std::vector<Block> merged;
    for (const Block& m : found) {
        // Blocks must touch in both sequences to be joined: (0,0,2) and (2,2,3) become (0,0,5),
        // while (0,0,2) and (2,3,1) stay apart.
        if (!merged.empty() && merged.back().i + merged.back().size == m.i && merged.back().j + merged.back().size == m.j)
            merged.back().size += m.size;
        else
            merged.push_back(m);
    }
    merged.push_back({la, lb, 0});
    blocks_ = std::move(merged);
    return *blocks_;
}

// i and j mark the end of the previous block, and the gap before the next one decides the tag.
// With lengths 3 and 4 and the block (1,1,2), the result is a replace of a[0:1] by b[0:1], an
// equal stretch, and an insert of b[3:4], which only the closing sentinel brings out.
const std::vector<Opcode>& IdBlockMatcher::opcodes() const {
    if (opcodes_) return *opcodes_;
    std::vector<Opcode> out;
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Block& m : matching_blocks()) {
        if (i < m.i && j < m.j) out.push_back({Tag::replace, i, m.i, j, m.j});
        else if (i < m.i) out.push_back({Tag::delete_, i, m.i, j, m.j});
        else if (j < m.j) out.push_back({Tag::insert, i, m.i, j, m.j});
        if (m.size) out.push_back({Tag::equal, m.i, m.i + m.size, m.j, m.j + m.size});
        i = m.i + m.size;
        j = m.j + m.size;
    }
    opcodes_ = std::move(out);
    return *opcodes_;
}

namespace {

double share(std::size_t matches, std::size_t length) {
    return length ? 2.0 * static_cast<double>(matches) / static_cast<double>(length) : 1.0;
}

}  // namespace

double IdBlockMatcher::ratio() const {
    std::size_t matches = 0;
    for (const Block& m : matching_blocks()) matches += m.size;
    return share(matches, a_.size() + b_.size());
}

double IdBlockMatcher::multiset_bound() const {
    // Works on a copy whose counts are used up, so a repeated value matches no more often than b
    // holds it. For a = 0 0 1 and b = 0 1 1 there are two matches, giving 4/6.
    std::vector<std::uint32_t> avail = counts_;
    std::size_t matches = 0;
    for (std::int32_t id : a_) {
        if (id < 0 || static_cast<std::size_t>(id) >= n_ids_ || avail[id] == 0) continue;
        --avail[id];
        ++matches;
    }
    return share(matches, a_.size() + b_.size());
}

double IdBlockMatcher::length_bound() const {
    // No more elements can match than the shorter sequence has: lengths 2 and 6 give at most 0.5.
    return share(std::min(a_.size(), b_.size()), a_.size() + b_.size());
}

}  // namespace quarvel::engine
