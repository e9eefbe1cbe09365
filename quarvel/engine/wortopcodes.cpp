/*
 * Computes the opcodes (equal, replace, delete, insert) that turn one list of tokens or paragraphs
 * into another. Strings are interned to dense ids, word lists lose their filler tokens, and the
 * rest is matched directly or cut at anchors, each gap being matched by itself and shifted back
 * into place. The filler is then laid back around the opcodes. Paragraph lists take their own
 * path: large ones are trimmed at both ends and tried with a bounded shortest edit script before
 * anchoring. Scratch tables are thread-local and shared by nested calls, so a function must finish
 * with its table before recursion can reach it again.
 */
#include "quarvel/engine/wortopcodes.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

// A flat table over ids whose every entry returns to `anfang` in constant time; one per
// purpose and thread, reused across calls so that small gaps cost no allocation.
class IdTafel {
public:
    // A slot is valid only while its stamp equals the current generation. Generations start at 1
    // and new slots carry stamp 0, so an untouched slot reads as `anfang_`.
    explicit IdTafel(std::int32_t anfang) : anfang_(anfang) {}
    // Must run before each new use of the table, or values from the previous use show through.
    void neu() { ++generation_; }
    // The id must not be negative, since the cast would make it a huge index. Use the returned
    // reference before the next access, which may grow the vectors and move their storage.
    std::int32_t& operator[](std::int32_t id) {
        const auto k = static_cast<std::size_t>(id);
        if (k >= stempel_.size()) {
            stempel_.resize(k + 1, 0);
            wert_.resize(k + 1, anfang_);
        }
        if (stempel_[k] != generation_) {
            stempel_[k] = generation_;
            wert_[k] = anfang_;
        }
        return wert_[k];
    }

private:
    std::int32_t anfang_;
    std::uint32_t generation_ = 1;
    std::vector<std::uint32_t> stempel_;
    std::vector<std::int32_t> wert_;
};

// The block matcher over a stretch of ids, which are first made dense for its flat index.
std::vector<Opcode> plain_opcodes(std::span<const std::int32_t> a, std::span<const std::int32_t> b, bool autojunk) {
    // Numbering b first gives its ids the range 0 to naechste - 1 without holes: b = {7, 3, 7}
    // becomes {0, 1, 0}.
    thread_local IdTafel dicht(-1);
    dicht.neu();
    std::int32_t naechste = 0;
    std::vector<std::int32_t> bd(b.size());
    for (std::size_t j = 0; j < b.size(); ++j) {
        std::int32_t& d = dicht[b[j]];
        if (d < 0) d = naechste++;
        bd[j] = d;
    }
    std::vector<std::int32_t> ad(a.size());
    // An id of a that b lacks stays -1 and so equals nothing in b: with the b above, a = {3, 9}
    // becomes {1, -1}.
    for (std::size_t i = 0; i < a.size(); ++i) ad[i] = dicht[a[i]];
    return IdBlockMatcher(std::move(ad), std::move(bd), autojunk).opcodes();
}

// Two factors below 2^61 can have a product of 122 bits, so it is formed in 128 bits before the
// reduction.
std::uint64_t mulmod(std::uint64_t x, std::uint64_t y) {
    __extension__ using u128 = unsigned __int128;
    return static_cast<std::uint64_t>(static_cast<u128>(x) * y % ROLLING_MOD);
}

// Tokens interned in order of first appearance, a before b.
struct Interniert {
    std::vector<std::int32_t> a;
    std::vector<std::int32_t> b;
    std::vector<bool> fuell;  // by id: the token is filler whitespace
};

// The map's keys are views into the callers' strings, which is enough because the map dies with
// this call; only ids and flags leave it.
Interniert interniere(std::span<const std::u32string> a, std::span<const std::u32string> b) {
    Interniert out;
    std::unordered_map<std::u32string_view, std::int32_t> ids;
    ids.reserve(a.size() + b.size());
    const auto id_of = [&](const std::u32string& t) {
        // The size is read before the insertion, so ids run 0, 1, 2 without holes and the flag
        // pushed next lands at index id.
        auto [it, neu] = ids.try_emplace(t, static_cast<std::int32_t>(ids.size()));
        if (neu) out.fuell.push_back(_ist_fuellzeichen(t));
        return it->second;
    };
    out.a.reserve(a.size());
    for (const auto& t : a) out.a.push_back(id_of(t));
    out.b.reserve(b.size());
    for (const auto& t : b) out.b.push_back(id_of(t));
    return out;
}

// Full positions of the tokens kept for matching, ascending; they are also the map by which
// opcodes over the kept tokens find their way back.
std::vector<std::size_t> kern(std::span<const std::int32_t> ids, const std::vector<bool>& fuell) {
    std::vector<std::size_t> out;
    out.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!fuell[ids[i]]) out.push_back(i);
    return out;
}

// Element n of the result comes from position positionen[n] of the full list, the relation
// _zwischenraum_ergaenzen relies on.
std::vector<std::int32_t> auswahl(std::span<const std::int32_t> ids, const std::vector<std::size_t>& positionen) {
    std::vector<std::int32_t> out;
    out.reserve(positionen.size());
    for (std::size_t p : positionen) out.push_back(ids[p]);
    return out;
}

}  // namespace

// Each value goes on a pile, and the number of piles is the length of the longest chain so far.
// For 3, 1, 2 the 1 replaces the 3, the 2 opens a second pile with the 1 as predecessor, and the
// result is the indexes {1, 2}.
std::vector<std::size_t> _lis_increasing(std::span<const std::size_t> values) {
    std::vector<std::size_t> tops;       // top value of each pile
    std::vector<std::size_t> top_index;  // index of that value
    std::vector<std::size_t> vorgaenger(values.size(), SIZE_MAX);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // lower_bound puts an equal value on the pile it equals instead of opening a new one,
        // which keeps the chain strictly increasing.
        const auto p = static_cast<std::size_t>(std::lower_bound(tops.begin(), tops.end(), values[k]) - tops.begin());
        // The link must be taken now: the top of the pile to the left may be replaced later by an
        // element that comes after k.
        if (p > 0) vorgaenger[k] = top_index[p - 1];
        if (p == tops.size()) {
            tops.push_back(values[k]);
            top_index.push_back(k);
        } else {
            tops[p] = values[k];
            top_index[p] = k;
        }
    }
    std::vector<std::size_t> out;
    // Follows the links back from the last pile's top; SIZE_MAX marks the start of a chain and
    // also covers empty input.
    for (std::size_t k = top_index.empty() ? SIZE_MAX : top_index.back(); k != SIZE_MAX; k = vorgaenger[k])
        out.push_back(k);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Opcode> _coalesce_opcodes(const std::vector<Opcode>& ops) {
    std::vector<Opcode> out;
    for (const Opcode& o : ops) {
        // Skipping empty opcodes before the comparison lets the neighbours on either side of one
        // still merge.
        if (o.i1 == o.i2 && o.j1 == o.j2) continue;
        // Both sides must continue: equal 0-2/0-2 and equal 2-5/2-5 become 0-5/0-5, while a jump
        // on either side keeps them apart.
        if (!out.empty() && out.back().tag == o.tag && out.back().i2 == o.i1 && out.back().j2 == o.j1) {
            out.back().i2 = o.i2;
            out.back().j2 = o.j2;
        } else {
            out.push_back(o);
        }
    }
    return out;
}

// The anchors must already ascend in a; the subsequence over their b positions then makes the
// chain ascend on both sides, so the runs cannot cross.
std::vector<Block> _anchor_runs(const std::vector<Anchor>& anchors) {
    std::vector<std::size_t> js;
    js.reserve(anchors.size());
    for (const Anchor& x : anchors) js.push_back(x.second);
    std::vector<Block> runs;
    Block lauf;
    const auto abschliessen = [&] {
        if (lauf.size >= WORD_ANCHOR_MIN_RUN) runs.push_back(lauf);
    };
    for (std::size_t k : _lis_increasing(js)) {
        const auto [i, j] = anchors[k];
        // Size 0 means no run is open yet. A pair extends the run only when it is the next
        // position on both sides: after (0,0) to (5,5), the pair (7,6) starts a new run and the
        // six pairs before it are kept.
        if (lauf.size && i == lauf.i + lauf.size && j == lauf.j + lauf.size) {
            ++lauf.size;
        } else {
            abschliessen();
            lauf = {i, j, 1};
        }
    }
    // The last run has no successor to close it, so it is closed here.
    abschliessen();
    return runs;
}

// Uniqueness is judged within the given spans only, so a token repeated in the whole list can
// still become an anchor inside a gap.
std::vector<Anchor> _unique_token_anchors(std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
    // Per id: -1 unseen, the position when seen once, -2 when seen more often.
    thread_local IdTafel in_a(-1);
    thread_local IdTafel in_b(-1);
    in_a.neu();
    in_b.neu();
    const auto zaehle = [](IdTafel& tafel, std::span<const std::int32_t> seq) {
        for (std::size_t p = 0; p < seq.size(); ++p) {
            std::int32_t& w = tafel[seq[p]];
            // The first sighting stores the position and any later one turns it into -2 for good.
            // Positions are held in 32 bits, which bounds the length of a sequence.
            w = w == -1 ? static_cast<std::int32_t>(p) : -2;
        }
    };
    zaehle(in_a, a);
    zaehle(in_b, b);
    std::vector<Anchor> out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (in_a[a[i]] < 0) continue;
        // Negative for a token that b lacks as well as for one that b repeats; neither gives an
        // anchor.
        const std::int32_t j = in_b[a[i]];
        if (j >= 0) out.emplace_back(i, static_cast<std::size_t>(j));
    }
    return out;
}

// Slides a window over ids: each step multiplies by the base, adds the new id and takes out the
// one that left, so the cost does not depend on k.
std::vector<std::uint64_t> _rolling_hashes(std::span<const std::int32_t> ids, std::size_t k) {
    std::vector<std::uint64_t> out;
    if (k == 0 || ids.size() < k) return out;
    std::uint64_t hoch_k = 1;
    // The power is k and not k - 1 because the leaving id is removed after the multiplication that
    // made room for the new one.
    for (std::size_t n = 0; n < k; ++n) hoch_k = mulmod(hoch_k, ROLLING_BASE);
    out.reserve(ids.size() - k + 1);
    std::uint64_t h = 0;
    for (std::size_t t = 0; t < ids.size(); ++t) {
        // The reduced product is below 2^61 and the id below 2^31, so the sum fits in 64 bits.
        h = (mulmod(h, ROLLING_BASE) + static_cast<std::uint64_t>(ids[t]) + 1) % ROLLING_MOD;
        if (t >= k) {
            const std::uint64_t weg = mulmod(static_cast<std::uint64_t>(ids[t - k]) + 1, hoch_k);
            // The modulus is added first because the unsigned difference would wrap when weg is
            // larger than h.
            h = (h + ROLLING_MOD - weg) % ROLLING_MOD;
        }
        // The first full window ends at t = k - 1, so the hash at index n belongs to the window
        // starting at n.
        if (t + 1 >= k) out.push_back(h);
    }
    return out;
}

std::vector<Anchor> _ngram_anchors(std::span<const std::int32_t> a, std::span<const std::int32_t> b, std::size_t k) {
    if (k == 0 || a.size() < k || b.size() < k) return {};
    thread_local IdTafel lokal(-1);
    lokal.neu();
    std::int32_t naechste = 0;
    // Both sides share one table, so equal tokens get equal labels, and the labels depend only on
    // these two spans, not on the numbering of the whole lists.
    const auto umbenennen = [&](std::span<const std::int32_t> seq) {
        std::vector<std::int32_t> out(seq.size());
        for (std::size_t p = 0; p < seq.size(); ++p) {
            std::int32_t& id = lokal[seq[p]];
            if (id < 0) id = naechste++;
            out[p] = id;
        }
        return out;
    };
    const std::vector<std::int32_t> la = umbenennen(a);
    const std::vector<std::int32_t> lb = umbenennen(b);
    const std::vector<std::uint64_t> ha = _rolling_hashes(la, k);
    const std::vector<std::uint64_t> hb = _rolling_hashes(lb, k);
    std::unordered_map<std::uint64_t, std::size_t> zahl_a;
    zahl_a.reserve(ha.size());
    for (std::uint64_t h : ha) ++zahl_a[h];
    struct Vorkommen {
        std::size_t zahl = 0;
        std::size_t position = 0;
    };
    std::unordered_map<std::uint64_t, Vorkommen> in_b;
    in_b.reserve(hb.size());
    for (std::size_t j = 0; j < hb.size(); ++j) {
        Vorkommen& v = in_b[hb[j]];
        // Only the first position is kept; it is used only when the count stays at 1.
        if (v.zahl++ == 0) v.position = j;
    }
    std::vector<std::size_t> punkt(a.size(), SIZE_MAX);
    for (std::size_t i = 0; i < ha.size(); ++i) {
        // Two different windows with the same hash count as a repeat here, which costs an anchor
        // but cannot create a false one.
        if (zahl_a[ha[i]] != 1) continue;
        const auto it = in_b.find(ha[i]);
        if (it == in_b.end() || it->second.zahl != 1) continue;
        const std::size_t j = it->second.position;
        // Equal hashes do not prove equal windows, so the tokens themselves decide.
        if (!std::equal(a.begin() + i, a.begin() + i + k, b.begin() + j)) continue;
        // A window matched at i = 4 and j = 9 with k = 8 sets positions 4 to 11 to 9 to 16.
        // Overlapping windows may disagree, and a position that is already set stays as it is.
        for (std::size_t d = 0; d < k; ++d)
            if (punkt[i + d] == SIZE_MAX) punkt[i + d] = j + d;
    }
    std::vector<Anchor> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (punkt[i] != SIZE_MAX) out.emplace_back(i, punkt[i]);
    return out;
}

// The opcodes returned count from the start of the given spans, not of the whole lists; a caller
// that passes a part must shift them.
std::vector<Opcode> _anchored_opcodes(std::span<const std::int32_t> a, std::span<const std::int32_t> b, int depth,
                                      std::uint64_t autojunk_product) {
    const std::uint64_t size = static_cast<std::uint64_t>(a.size()) * b.size();
    // Single tokens are tried first at any size; windows of tokens are hashed only when these give
    // no run and the pair is large.
    std::vector<Block> runs = _anchor_runs(_unique_token_anchors(a, b));
    if (runs.empty() && size > WORD_ANCHOR_NGRAM_PRODUCT)
        runs = _anchor_runs(_ngram_anchors(a, b, WORD_ANCHOR_NGRAM));
    if (runs.empty()) return plain_opcodes(a, b, autojunk_product > 0 && size > autojunk_product);

    std::vector<Opcode> ops;
    const auto luecke = [&](std::size_t i1, std::size_t i2, std::size_t j1, std::size_t j2) {
        if (i1 == i2 && j1 == j2) return;
        const auto ga = a.subspan(i1, i2 - i1);
        const auto gb = b.subspan(j1, j2 - j1);
        // A gap of 4,000 by 4,000 tokens has exactly 16,000,000 pairs and is matched plainly;
        // 4,001 by 4,000 is anchored again. The depth limit bounds the recursion.
        const bool tiefer = static_cast<std::uint64_t>(ga.size()) * gb.size() > WORD_ANCHOR_NGRAM_PRODUCT &&
                            depth < WORD_ANCHOR_MAX_DEPTH;
        for (Opcode o : tiefer ? _anchored_opcodes(ga, gb, depth + 1, autojunk_product) : plain_opcodes(ga, gb, false)) {
            // The gap's opcodes start at 0: for a gap at i1 = 10, a deletion 0-4 becomes 10-14.
            o.i1 += i1;
            o.i2 += i1;
            o.j1 += j1;
            o.j2 += j1;
            ops.push_back(o);
        }
    };
    // i and j mark the end of what is covered; each round emits the gap before a run and then the
    // run, so the opcodes tile both sides in order.
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Block& run : runs) {
        luecke(i, run.i, j, run.j);
        ops.push_back({Tag::equal, run.i, run.i + run.size, run.j, run.j + run.size});
        i = run.i + run.size;
        j = run.j + run.size;
    }
    luecke(i, a.size(), j, b.size());
    // Joins a run with equal tokens the matcher found at the edge of a neighbouring gap.
    return _coalesce_opcodes(ops);
}

std::vector<Opcode> _wortopcodes_roh(std::span<const std::int32_t> a, std::span<const std::int32_t> b, bool autojunk,
                                     std::uint64_t autojunk_product) {
    // A product limit of 1 turns the popular-element rule on for every anchorless range of more
    // than one pair; the caller's autojunk_product is not consulted.
    if (autojunk) return _anchored_opcodes(a, b, 0, 1);
    // The sum of both lengths counts, so 1,500 and 1,499 tokens still go to the plain matcher,
    // whatever autojunk_product says.
    if (a.size() + b.size() < WORD_ANCHOR_MIN_TOKENS) return plain_opcodes(a, b, false);
    return _anchored_opcodes(a, b, 0, autojunk_product);
}

std::vector<Opcode> _wortopcodes_roh(std::span<const std::u32string> a, std::span<const std::u32string> b,
                                     bool autojunk, std::uint64_t autojunk_product) {
    // Filler tokens stay in the lists here and are matched like any other token.
    const Interniert ids = interniere(a, b);
    return _wortopcodes_roh(ids.a, ids.b, autojunk, autojunk_product);
}

std::vector<std::size_t> _kernindizes(std::span<const std::u32string> seq) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (!_ist_fuellzeichen(seq[i])) out.push_back(i);
    return out;
}

// pa and pb mark how far the full lists are covered. With a = {"x", " ", "y"} and b = {"x", "y"},
// ia is {0, 2}, ib is {0, 1}, and equal 0-2/0-2 becomes equal 0-3/0-2: filler inside an opcode is
// simply covered by it.
std::vector<Opcode> _zwischenraum_ergaenzen(const std::vector<Opcode>& ops, std::span<const std::size_t> ia,
                                            std::span<const std::size_t> ib, std::size_t la, std::size_t lb) {
    std::vector<Opcode> out;
    std::size_t pa = 0;
    std::size_t pb = 0;
    const auto luecke = [&](std::size_t bis_a, std::size_t bis_b) {
        // The tokens are not compared: any filler on both sides at the same place counts as equal,
        // whatever its length.
        if (bis_a > pa && bis_b > pb) out.push_back({Tag::equal, pa, bis_a, pb, bis_b});
        else if (bis_a > pa) out.push_back({Tag::delete_, pa, bis_a, pb, pb});
        else if (bis_b > pb) out.push_back({Tag::insert, pa, pa, pb, bis_b});
        pa = std::max(pa, bis_a);
        pb = std::max(pb, bis_b);
    };
    for (const Opcode& o : ops) {
        // Covers the filler before the opcode's first kept token. An index past the last kept
        // token means only filler is left on that side, so the target is the end of the list.
        luecke(o.i1 < ia.size() ? ia[o.i1] : la, o.j1 < ib.size() ? ib[o.j1] : lb);
        // The end is one past the opcode's last kept token, so filler after it is left to the next
        // step; a side the opcode does not touch stays where it is.
        const std::size_t ea = o.i2 > o.i1 ? ia[o.i2 - 1] + 1 : pa;
        const std::size_t eb = o.j2 > o.j1 ? ib[o.j2 - 1] + 1 : pb;
        if (ea > pa || eb > pb) {
            out.push_back({o.tag, pa, std::max(ea, pa), pb, std::max(eb, pb)});
            pa = std::max(ea, pa);
            pb = std::max(eb, pb);
        }
    }
    // Trailing filler follows the last kept token and no opcode reaches it; this also handles
    // lists made of filler alone.
    luecke(la, lb);
    return _coalesce_opcodes(out);
}

std::vector<Opcode> _wortopcodes(std::span<const std::int32_t> a, std::span<const std::int32_t> b,
                                 const std::vector<bool>& fuell, bool autojunk, std::uint64_t autojunk_product) {
    const std::vector<std::size_t> ia = kern(a, fuell);
    const std::vector<std::size_t> ib = kern(b, fuell);
    // Without filler the positions map to themselves, so copying and mapping back are skipped.
    // Otherwise the size limits further down apply to the kept tokens only.
    if (ia.size() == a.size() && ib.size() == b.size()) return _wortopcodes_roh(a, b, autojunk, autojunk_product);
    const auto ops = _wortopcodes_roh(auswahl(a, ia), auswahl(b, ib), autojunk, autojunk_product);
    return _zwischenraum_ergaenzen(ops, ia, ib, a.size(), b.size());
}

std::vector<Opcode> _wortopcodes(std::span<const std::u32string> a, std::span<const std::u32string> b, bool autojunk,
                                 std::uint64_t autojunk_product) {
    const Interniert ids = interniere(a, b);
    return _wortopcodes(ids.a, ids.b, ids.fuell, autojunk, autojunk_product);
}

namespace {

// Derives the tag from which sides are non-empty. An opcode empty on both sides gets equal, and
// _coalesce_opcodes drops it.
Tag art(const Opcode& o) {
    if (o.i2 > o.i1 && o.j2 > o.j1) return Tag::replace;
    if (o.i2 > o.i1) return Tag::delete_;
    return o.j2 > o.j1 ? Tag::insert : Tag::equal;
}

// A shortest script over a run of one repeated element may insert at its start and delete at
// its end ("y" inserted before 20,000 lines "x.", two lines "x." deleted before "z"), where the
// reader expects each new line in place of an old one. Where an insertion of k elements is
// followed by a run of equal elements and then by a deletion of at least k, and the original
// repeats itself with period k over the run, the insertion takes the place of the first k
// elements of the run instead; likewise a deletion followed by an insertion. Walks from the
// end; true when something moved.
bool gegenueber_stellen(std::vector<Opcode>& ops, std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
    bool bewegt = false;
    // Going backwards, an opcode that has just become a replace can still serve as the last of
    // three for a pair further left.
    for (std::size_t x = ops.size(); x-- > 0;) {
        if (x + 2 >= ops.size() || ops[x + 1].tag != Tag::equal) continue;
        Opcode &erst = ops[x], &gleich = ops[x + 1], &dann = ops[x + 2];
        const bool ein = erst.tag == Tag::insert;
        if (!ein && erst.tag != Tag::delete_) continue;
        const std::size_t k = ein ? erst.j2 - erst.j1 : erst.i2 - erst.i1;
        // At least k elements must be available on the far side, which also keeps the subspan
        // below within bounds.
        if ((ein ? dann.i2 - dann.i1 : dann.j2 - dann.j1) < k) continue;
        const std::size_t laenge = gleich.i2 - gleich.i1;
        const auto folge = ein ? a.subspan(erst.i1, laenge + k) : b.subspan(erst.j1, laenge + k);
        // Compares the run with itself shifted by k, so that the run still matches the other side
        // after it moves.
        if (!std::equal(folge.begin(), folge.end() - static_cast<long>(k), folge.begin() + static_cast<long>(k)))
            continue;
        if (ein) {
            // For a = x x x x z and b = y x x z, the insertion of y becomes a replacement of a
            // 0-1, the equal run moves from a 0-2 to 1-3, and the deletion shrinks from 2-4 to
            // 3-4.
            erst.i2 += k, gleich.i1 += k, gleich.i2 += k, dann.i1 += k;
        } else {
            erst.j2 += k, gleich.j1 += k, gleich.j2 += k, dann.j1 += k;
        }
        // The first opcode now has both sides; the last may have lost one or both, so both tags
        // are derived anew.
        erst.tag = art(erst), dann.tag = art(dann);
        bewegt = true;
    }
    return bewegt;
}

// The shortest edit script of a and b (Myers' greedy method) as opcodes, when it needs at most
// hoechstens insertions and deletions; otherwise nothing. Time (len(a) + len(b)) × edits,
// space edits²: cheap exactly where the block matcher is dear, on long runs of equal elements
// with few edits among them.
std::optional<std::vector<Opcode>> kurzer_weg(std::span<const std::int32_t> a, std::span<const std::int32_t> b,
                                             long hoechstens) {
    const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
    struct Punkt {
        long x = -1;  // furthest point on the diagonal; -1: not reached
        bool runter = false;  // reached by an insertion (else by a deletion)
    };
    // Each round is kept, not only the latest, because the way back needs the points of every
    // earlier edit count.
    std::vector<std::vector<Punkt>> spuren;  // [d][k + d]
    // Diagonals outside the round read as not reached, so the outermost diagonals need no special
    // case.
    const auto punkt = [&](long d, long k) {
        return k < -d || k > d ? Punkt{} : spuren[static_cast<std::size_t>(d)][static_cast<std::size_t>(k + d)];
    };
    long ende = -1;
    // n + m edits are enough for any pair, so a larger limit adds no rounds.
    for (long d = 0; d <= std::min(hoechstens, n + m) && ende < 0; ++d) {
        spuren.emplace_back(static_cast<std::size_t>(2 * d + 1));
        // Diagonal k is x - y. Each edit changes it by one, so after d edits only every second
        // diagonal can be reached.
        for (long k = -d; k <= d; k += 2) {
            Punkt p;
            if (d == 0) {
                p.x = 0;
            } else {
                const long oben = punkt(d - 1, k + 1).x;
                // An insertion keeps x and moves y down by one; the test keeps y within b.
                if (oben >= 0 && oben - k <= m) p = {oben, true};
                const long links = punkt(d - 1, k - 1).x;
                // A deletion must get strictly further, so a tie goes to the insertion.
                if (links >= 0 && links + 1 <= n && links + 1 > p.x) p = {links + 1, false};
            }
            if (p.x < 0) continue;
            long y = p.x - k;
            while (p.x < n && y < m && a[static_cast<std::size_t>(p.x)] == b[static_cast<std::size_t>(y)]) ++p.x, ++y;
            spuren.back()[static_cast<std::size_t>(k + d)] = p;
            if (p.x == n && y == m) ende = d;
        }
    }
    if (ende < 0) return std::nullopt;
    const auto u = [](long v) { return static_cast<std::size_t>(v); };
    std::vector<Opcode> rueckwaerts;
    long x = n, y = m;
    // Walks back from (n, m), undoing one edit per round. For a = {1, 2} and b = {2} it yields
    // equal 1-2/0-1 and then delete 0-1/0-0.
    for (long d = ende; d > 0; --d) {
        const long k = x - y;
        const bool runter = punkt(d, k).runter;
        const long px = punkt(d - 1, runter ? k + 1 : k - 1).x;
        const long py = px - (runter ? k + 1 : k - 1);
        const long sx = runter ? px : px + 1, sy = sx - k;  // where the run of equal elements starts
        if (x > sx) rueckwaerts.push_back({Tag::equal, u(sx), u(x), u(sy), u(y)});
        rueckwaerts.push_back(runter ? Opcode{Tag::insert, u(px), u(px), u(py), u(sy)}
                                     : Opcode{Tag::delete_, u(px), u(sx), u(py), u(py)});
        x = px, y = py;
    }
    // With no edits left the walk stands on diagonal 0, and what remains is the common start.
    if (x > 0) rueckwaerts.push_back({Tag::equal, 0, u(x), 0, u(y)});
    // Deletions and insertions between two runs of equal elements become one opcode.
    std::vector<Opcode> out;
    // Reading backwards restores the order; a deletion next to an insertion becomes one replace,
    // since consecutive steps always touch.
    for (auto it = rueckwaerts.rbegin(); it != rueckwaerts.rend(); ++it) {
        if (out.empty() || out.back().tag == Tag::equal || it->tag == Tag::equal) {
            out.push_back(*it);
            continue;
        }
        Opcode& z = out.back();
        z.i2 = it->i2, z.j2 = it->j2;
        z.tag = art(z);
    }
    while (gegenueber_stellen(out, a, b)) out = _coalesce_opcodes(out);
    return out;
}

}  // namespace

std::vector<Opcode> _absatzopcodes(std::span<const std::u32string> a, std::span<const std::u32string> b) {
    if (static_cast<std::uint64_t>(a.size()) * b.size() <= ABSATZ_GROSS_PRODUCT)
        return BlockMatcher<std::u32string>(a, b, false).opcodes();
    std::size_t vorn = 0, hinten = 0;
    while (vorn < a.size() && vorn < b.size() && a[vorn] == b[vorn]) ++vorn;
    // Counting only what the prefix left over keeps the two ends from overlapping: for {x, x} and
    // {x, x, x} the prefix takes 2 and the suffix 0.
    while (hinten < a.size() - vorn && hinten < b.size() - vorn && a[a.size() - 1 - hinten] == b[b.size() - 1 - hinten])
        ++hinten;
    const std::size_t ea = a.size() - hinten, eb = b.size() - hinten;
    const auto ma = a.subspan(vorn, ea - vorn), mb = b.subspan(vorn, eb - vorn);
    std::vector<Opcode> mitte;
    // Trimming may bring the pair under the limit, and then the block matcher handles the middle
    // after all.
    if (static_cast<std::uint64_t>(ma.size()) * mb.size() <= ABSATZ_GROSS_PRODUCT) {
        mitte = BlockMatcher<std::u32string>(ma, mb, false).opcodes();
    } else {
        const Interniert ids = interniere(ma, mb);
        auto kurz = kurzer_weg(ids.a, ids.b, ABSATZ_KURZER_WEG_HOECHSTENS);
        // The middle already exceeds the product passed here, so if it yields no anchors it is
        // matched with the popular-element rule on.
        mitte = kurz ? std::move(*kurz) : _anchored_opcodes(ids.a, ids.b, 0, ABSATZ_GROSS_PRODUCT);
    }
    // Either end may be empty; the final coalescing removes it and joins the ends with equal
    // opcodes at the edges of the middle.
    std::vector<Opcode> ops{{Tag::equal, 0, vorn, 0, vorn}};
    for (Opcode o : mitte) {
        // One offset serves both sides because the common prefix has the same length in each.
        o.i1 += vorn, o.i2 += vorn, o.j1 += vorn, o.j2 += vorn;
        ops.push_back(o);
    }
    ops.push_back({Tag::equal, ea, a.size(), eb, b.size()});
    return _coalesce_opcodes(ops);
}

std::vector<Opcode> _word_level_opcodes(std::span<const std::u32string> a, std::span<const std::u32string> b,
                                        bool autojunk) {
    // Product 0 means an anchorless range uses the popular-element rule only when autojunk is set.
    return _wortopcodes(a, b, autojunk, 0);
}

}  // namespace quarvel::engine
