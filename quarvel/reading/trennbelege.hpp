// Line-end hyphens decided from evidence. Whether "interface-" at the end of a line and
// "compatible" at the start of the next are a compound that keeps its hyphen or one word the
// typesetter divided ("Vertrags-" and "laufzeit") cannot be told from the two pieces alone. The
// words of the documents are the evidence: the joined or the hyphenated form used elsewhere, or
// both halves used as words of their own (which the halves of a divided word seldom are). Only
// where there is no evidence does the line-end rule of silbentrennung_aufloesen decide.
//
// The reader gathers the evidence of one document; once both versions of a comparison are read,
// trennungen_angleichen decides every recorded line-end hyphen of both again with the words of
// both, so that a compound divided at a line end in one version and standing whole in the other
// reads alike in both.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarvel::reading {

class Trennbelege {
public:
    // Counts the words of a text (white-space separated, quotes, brackets and punctuation
    // around them removed, lower case); a negative count takes words out again.
    void zaehlen(std::u32string_view text, long mal = 1);
    // The count of one word as zaehlen forms it.
    long anzahl(std::u32string_view wort) const;

    enum class Form { verbunden, getrennt, offen };
    // What the words say of the halves of a line-end hyphen (links without its hyphen): the more
    // frequent of the joined and the hyphenated form, else "getrennt" when both halves (three
    // letters or more, no function words) occur as words of their own, else nothing.
    Form belegt(std::u32string_view links, std::u32string_view rechts) const;

    // Whether the typesetter divides words: at least one of the line-end hyphens given (their
    // halves) is a division by the words (belegt says "verbunden": the joined form is used).
    bool teilt_woerter(const std::vector<std::pair<std::u32string, std::u32string>>& haelften) const;
    // What aufloesen does with a hyphen the words do not decide: with teilt the line-end rule
    // decides; without, the hyphen stays (a hard hyphen at a line end, "on-duty", in a document
    // whose typesetter is not shown to divide words). Until this is called the line-end rule
    // decides.
    void gewohnheit(bool teilt) { teilt_ = teilt; }

    // The two pieces of a line end joined, or nothing when they are no hyphenated word (the
    // caller then joins them with a blank): the first must end with a hyphen; with evidence the
    // hyphen goes (only before a lower-case letter) or stays, without it the line-end rule
    // decides, or the typesetter's habit (gewohnheit). After a conjunction ("Kauf- und") the
    // hyphen always keeps its blank.
    std::optional<std::u32string> aufloesen(std::u32string_view vorher, std::u32string_view weiter) const;

private:
    std::unordered_map<std::u32string, long> zahl_;
    std::optional<bool> teilt_;
};

// The halves of a line-end hyphen: the word before it (without the hyphen) and the word after
// it (up to the next white space), both without the punctuation around them; empty halves when
// vorher does not end with a hyphen.
struct Trennhaelften {
    std::u32string links, rechts;
    char32_t strich = U'-';
};
Trennhaelften trennhaelften(std::u32string_view vorher, std::u32string_view weiter);

// Whether a line of a narrow cell that is one word (vorn) and the next line (weiter, both without
// the blanks around them) are a word the cell's width broke at a character, to be joined without
// a blank: vorn ends in a letter, weiter begins in lower case, and weiter's first character
// (naechstes_zeichen wide) would not have fitted after vorn's right edge (ende) within the cell's
// inner right edge (grenze). A word the page uses elsewhere on its own (belege: twice or more)
// where the joined form stands nowhere was wrapped whole after a word that filled the line
// ("binding" / "staff of the port"); belege is asked only then.
bool zeichenbruch(std::u32string_view vorn, std::u32string_view weiter, double ende, double naechstes_zeichen, double grenze,
                  const std::function<const Trennbelege&()>& belege);

// A word as zaehlen counts it.
std::u32string trennwort(std::u32string_view wort);

// Where the white-space separated words of a text stand: (first, end) offsets.
std::vector<std::pair<std::size_t, std::size_t>> wortbereiche(std::u32string_view text);

}  // namespace quarvel::reading
