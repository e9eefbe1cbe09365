// Finding the changes of a comparison on the pages of the revised PDF, for the annotated PDF:
// the result is cut into change items (what was inserted, deleted, replaced or moved, with the
// unchanged words around it), each item is searched among the positioned words of the pages,
// and each located item gets the number of its entry in the list of changes, so that the mark
// on the page, the legend and the appendix show the same number.
//
// The search compares characters, not words: each page becomes one string without whitespace,
// so a change is found where the PDF's word boundaries differ from the engine's (a dash glued
// to the next word). Patterns go from the most specific (change with context) to the bare
// change, page by page from the first, and a word once marked is never marked again. Matching
// is exact and case-sensitive.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/reading/pdf_woerter.hpp"

namespace quarvel::reports {

struct AenderungsItem {
    std::string kind;  // "insert", "delete", "replace", "move_to" (moved here), "move_from" (moved away)
    std::u32string old;  // removed words joined by single blanks
    std::u32string neu;  // inserted words joined by single blanks
    std::vector<std::u32string> new_words;
    std::vector<std::u32string> ctx_before;  // up to two unchanged words right before the change
    std::optional<std::u32string> ctx_after;  // the unchanged word right after it
    int par_index = 0;  // result paragraph, from 1
    int number = 0;     // set by _nummern_zuordnen
};

// (word, operation) of a result paragraph, the paragraph-mark segment left out.
std::vector<std::pair<std::u32string, std::string>> _tokens_with_ops(const engine::DiffParagraph& paragraph);

std::vector<AenderungsItem> _collect_change_items(const engine::CompareResult& result);

// One page for the search: its string of non-whitespace characters, the word each character came
// from, and the words. The second string leaves out the hyphen at the end of a line that divides
// a word (followed by a lower-case letter on the next line), which the text of the comparison
// no longer has; it is searched only for items the first string does not hold.
struct Seitenkarte_pdf {
    std::u32string zeichen;
    std::vector<std::size_t> eigner;
    std::vector<reading::PdfWort> woerter;
    std::u32string zeichen_ungetrennt;
    std::vector<std::size_t> eigner_ungetrennt;
};

Seitenkarte_pdf _page_charmap(std::vector<reading::PdfWort> words);

// Which pages hold each run of four characters (of either string of a page), so that a pattern is
// searched only on the pages that hold its rarest run; the result is the same as searching every
// page, at a cost that stays near-linear in the pages.
struct Seitenindex {
    std::unordered_map<std::uint64_t, std::vector<int>> seiten_je_gramm;
};
Seitenindex _seitenindex(const std::vector<Seitenkarte_pdf>& pages);

// (page index from 0, indexes of the item's words on that page, anchor flag), or nothing when
// the item is found nowhere. The words found join the page's used set. With the pages' index
// the search skips the pages that cannot hold a pattern.
struct Fundstelle {
    int seite = 0;
    std::vector<std::size_t> woerter;
    bool anker = false;
};
std::optional<Fundstelle> _locate(const std::vector<Seitenkarte_pdf>& pages, const AenderungsItem& item,
                                  std::vector<std::set<std::size_t>>& used_per_page, const Seitenindex* index = nullptr);

// Sets number on every item (given in the order of their marks).
void _nummern_zuordnen(std::vector<AenderungsItem*>& items, const engine::CompareResult& result);

}  // namespace quarvel::reports
