// The sequence matcher every alignment of the program rests on (Ratcliff and Obershelp): find
// the longest common block, then recursively the longest blocks to its left and right, and
// turn the blocks into edit operations.
//
// Which of several equally long blocks wins, which elements are junk and which are too
// frequent decides what the user sees as changed, so these rules are fixed:
// - Tie rule: only a strictly longer block replaces the best one, so among equally long blocks
//   the one starting earliest in a wins, and among those the one starting earliest in b.
// - Junk: elements of b for which the junk predicate holds never start a block; equal junk
//   elements directly next to a found block are absorbed into it.
// - Popular elements (autojunk, on by default): when b has at least 200 elements, a value that
//   occurs more than len(b) / 100 + 1 times in b cannot start a block either; it is absorbed
//   next to a found block like any equal element. Popular elements are not junk.
// The behaviour equals Python's difflib.SequenceMatcher element for element.
//
// Cost: building the index is linear in b; a longest-match search visits, for each element of
// the a-range, the positions of that value in the b-range, so plain matching costs up to the
// product of the lengths. Elements are interned to dense integer ids once; all matching runs
// on flat arrays of ids. When matching blocks are collected, each search knows the longest
// stretch of indexed elements in its ranges and stops once it found a run that long, so that
// sequences cut into short stretches by junk (blank paragraphs among paragraph keys) match in
// about linear time instead of peeling one short block per full scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace quarvel::engine {

// "uebergangen" is used by the word stream only; the matcher never produces it.
enum class Tag : std::uint8_t { equal, replace, delete_, insert, uebergangen };

// "equal", "replace", "delete", "insert", "uebergangen".
std::string_view tag_name(Tag tag);

// a[i1:i2] corresponds to b[j1:j2]. A list of opcodes covers both sequences in order.
struct Opcode {
    Tag tag = Tag::equal;
    std::size_t i1 = 0;
    std::size_t i2 = 0;
    std::size_t j1 = 0;
    std::size_t j2 = 0;
    friend bool operator==(const Opcode&, const Opcode&) = default;
};

// a[i:i+size] equals b[j:j+size].
struct Block {
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t size = 0;
    friend bool operator==(const Block&, const Block&) = default;
    friend auto operator<=>(const Block&, const Block&) = default;
};

// The matcher over integer ids. Ids of b must be dense (0 .. n-1 for a small n): the index is
// a flat array over them. Ids of a outside that range, or negative, match nothing.
// junk[id] != 0 marks a value of b as junk (the vector may be shorter than the id range).
class IdBlockMatcher {
public:
    IdBlockMatcher(std::vector<std::int32_t> a, std::vector<std::int32_t> b, bool autojunk = true,
                   std::vector<std::uint8_t> junk = {});

    // Replaces a and keeps the index of b.
    void set_a(std::vector<std::int32_t> a);
    // Replaces b and builds its index anew.
    void set_b(std::vector<std::int32_t> b, std::vector<std::uint8_t> junk = {});

    // The longest matching block within a[alo:ahi] and b[blo:bhi], by the rules above; size 0
    // at (alo, blo) when nothing matches.
    Block longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const;
    // Ascending, adjacent blocks merged, ending with the sentinel (len(a), len(b), 0).
    // Computed once and kept until a sequence is replaced.
    const std::vector<Block>& matching_blocks() const;
    // Never two "equal" opcodes in a row, nor two others. Empty for two empty sequences.
    const std::vector<Opcode>& opcodes() const;
    // 2M / (len(a) + len(b)), M the matched elements; 1.0 for two empty sequences.
    double ratio() const;
    // 2 × multiset intersection / total length (junk and popular elements included): an upper
    // bound of ratio that costs one pass.
    double multiset_bound() const;
    // 2 × min(len(a), len(b)) / total length: an upper bound of multiset_bound for free.
    double length_bound() const;

    std::size_t size_a() const { return a_.size(); }
    std::size_t size_b() const { return b_.size(); }

private:
    void index_b();
    // longest_match, knowing that no run of indexed elements in the range is longer than
    // hoechstens: the search ends as soon as it found a run of that length.
    Block longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi,
                        std::size_t hoechstens) const;
    bool indexed(std::int32_t id) const {
        return id >= 0 && static_cast<std::size_t>(id) < n_ids_ && offsets_[id + 1] > offsets_[id];
    }
    bool is_junk(std::int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < junk_.size() && junk_[id]; }

    std::vector<std::int32_t> a_;
    std::vector<std::int32_t> b_;
    bool autojunk_;
    std::vector<std::uint8_t> junk_;
    std::size_t n_ids_ = 0;
    // Positions of each indexed value of b, ascending: positions_[offsets_[id] .. offsets_[id+1]).
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> positions_;
    // Occurrences of every value in b, junk and popular ones included.
    std::vector<std::uint32_t> counts_;
    // Scratch of the longest-match search, by b position + 1: a run length and the row that
    // wrote it, side by side so that one cache line serves both.
    struct Zelle {
        std::uint32_t laenge = 0;
        std::uint32_t zeile = 0;
    };
    mutable std::vector<Zelle> zellen_;
    mutable std::uint32_t serial_ = 0;
    mutable std::optional<std::vector<Block>> blocks_;
    mutable std::optional<std::vector<Opcode>> opcodes_;
};

// The matcher over any elements that are equal by value and hashable: characters of a text,
// words, paragraph keys. The junk predicate is asked once per distinct element of b. A matcher
// keeps scratch space of its searches: use one instance from one thread at a time.
template <class T, class Hash = std::hash<T>>
class BlockMatcher {
public:
    using JunkPredicate = std::function<bool(const T&)>;

    // a and b: any contiguous sequence of T (vector, span, u32string, string view). A string
    // literal counts up to its terminating null, not including it.
    template <class A, class B>
    BlockMatcher(const A& a, const B& b, bool autojunk = true) : BlockMatcher(JunkPredicate{}, a, b, autojunk) {}
    template <class A, class B>
    BlockMatcher(JunkPredicate isjunk, const A& a, const B& b, bool autojunk = true)
        : isjunk_(std::move(isjunk)), core_({}, {}, autojunk) {
        const std::span<const T> va = folge(a);
        a_.assign(va.begin(), va.end());
        set_b(folge(b));
    }

    // Replaces a and keeps the index of b.
    void set_a(std::span<const T> a) {
        a_.assign(a.begin(), a.end());
        core_.set_a(intern_a());
    }
    // Replaces b and builds its index anew.
    void set_b(std::span<const T> b) {
        ids_.clear();
        std::vector<std::int32_t> b_ids;
        b_ids.reserve(b.size());
        std::vector<std::uint8_t> junk;
        for (const T& x : b) {
            auto [it, neu] = ids_.try_emplace(x, static_cast<std::int32_t>(ids_.size()));
            if (neu && isjunk_) junk.push_back(isjunk_(x) ? 1 : 0);
            b_ids.push_back(it->second);
        }
        core_.set_b(std::move(b_ids), std::move(junk));
        core_.set_a(intern_a());
    }

    Block longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) const {
        return core_.longest_match(alo, ahi, blo, bhi);
    }
    const std::vector<Block>& matching_blocks() const { return core_.matching_blocks(); }
    const std::vector<Opcode>& opcodes() const { return core_.opcodes(); }
    double ratio() const { return core_.ratio(); }
    double multiset_bound() const { return core_.multiset_bound(); }
    double length_bound() const { return core_.length_bound(); }

private:
    template <class R>
    static std::span<const T> folge(const R& r) {
        if constexpr (std::is_array_v<R> && std::is_same_v<T, char32_t>)
            return std::u32string_view(r);
        else
            return std::span<const T>(r);
    }

    std::vector<std::int32_t> intern_a() const {
        std::vector<std::int32_t> out;
        out.reserve(a_.size());
        for (const T& x : a_) {
            auto it = ids_.find(x);
            out.push_back(it == ids_.end() ? -1 : it->second);
        }
        return out;
    }

    JunkPredicate isjunk_;
    std::vector<T> a_;
    std::unordered_map<T, std::int32_t, Hash> ids_;
    IdBlockMatcher core_;
};

// BlockMatcher(text_a, text_b) compares two texts character by character; two vectors compare
// element by element.
BlockMatcher(std::u32string_view, std::u32string_view, bool = true) -> BlockMatcher<char32_t>;
template <class T>
BlockMatcher(const std::vector<T>&, const std::vector<T>&, bool = true) -> BlockMatcher<T>;

}  // namespace quarvel::engine
