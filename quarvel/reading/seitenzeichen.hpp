// The characters of a PDF page in the shape in which they belong to the document's text, and the
// line-end hyphen rule. Every PDF road (reading, overlay, reconstruction) cleans page characters
// through seitenzeichen_bereinigt and joins hyphenated line ends through
// silbentrennung_aufloesen, so a clean-up added here takes effect everywhere at once.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/reading/pdf_seiten.hpp"

namespace quarvel::reading {

// Hyphen-minus, soft hyphen, hyphen and non-breaking hyphen (an en dash is none).
inline constexpr std::u32string_view _HYPHEN_CHARS = U"-\u00AD\u2010\u2011";
// More struck characters than this share of a page's characters are part of its layout.
inline constexpr double _STREICHUNG_HOECHSTANTEIL = 0.35;
// A strike-through runs through the body of the lower-case letters, a sixth to a third of the
// text height above the baseline; an underline lies about a tenth below it. A stroke counts only
// when it lies more than this share of the character's height above its baseline.
inline constexpr double _STREICHUNG_UEBER_GRUNDLINIE = 0.05;
// A comment balloon's lead-in starts at least this share of the page width from the left.
inline constexpr double _KOMMENTARSPALTE_MINDESTLAGE = 0.6;

// "Vertrags-" and "laufzeit" are one word: the text before the line end without its final
// hyphen, followed by the next piece without its leading white space. Nothing when either piece
// is empty, the first does not end with one of _HYPHEN_CHARS, the second does not begin (after
// white space) with a lower-case letter, or its first word is a conjunction or preposition after
// which the hyphen is a suspended compound ("Kauf- und Verkaufsvertrag"). A web address broken
// after one of its own hyphens ("https://example.org/version-" and "2/full-text.html") is joined
// with the hyphen kept, whatever follows.
std::optional<std::u32string> silbentrennung_aufloesen(std::u32string_view vorher, std::u32string_view weiter);
// The last word of the text is a web address ("://" in it, or beginning with "www.") that ends in
// one of _HYPHEN_CHARS.
bool _adresse_am_ende(std::u32string_view vorher);
// A conjunction or preposition (lower case) after which a line-end hyphen marks a suspended
// compound ("Kauf- und Verkaufsvertrag", "pre- and post-processing").
bool ist_ergaenzungswort(std::u32string_view wort);

// The counters a caller may pass to the clean-up: "streichung" (struck-through characters
// removed), "kommentar" (comment-column characters removed) and "platzhalter" (glyphs without a
// character removed); a key is touched only when something was removed.
using Bereinigungszaehler = std::map<std::string, long>;

// The page's characters without rotated ones (watermarks, stamps), without visibly
// struck-through text, without Word's printed comment column, and with private-use bullets
// shown as their marks, TeX's overprinted signs joined, and unshowable characters (glyphs
// without a character among them) gone: a new list, in the page's order.
std::vector<Zeichen> seitenzeichen_bereinigt(const PageData& seite, Bereinigungszaehler* zaehler = nullptr);

struct BereinigteSeite {
    double width = 0, height = 0;
    std::vector<Zeichen> chars;
    std::shared_ptr<const pdf::Werte> werte;  // what the characters point into
};
// For every page of pdf_page_data(pfad): its size and cleaned characters, which stay valid
// while the page lives, whatever the page cache drops meanwhile.
std::vector<BereinigteSeite> seitenzeichen_je_seite(const std::filesystem::path& pfad);

// The steps of the clean-up, also used on their own.

// Keeps characters without matrix and those of the page's dominant orientation (0, 90, 180 or
// 270 degrees of their baseline: the most frequent among the characters, the first met on a tie,
// upright when no character is axis-parallel); characters on an oblique baseline and other
// orientations go. Glyphs slanted on an axis-parallel baseline (an italic the font lacks) stay.
std::vector<Zeichen> _drop_rotated_chars(std::vector<Zeichen> chars);

// A stroke that may strike text through: (vertical position, left x, right x). Flat lines
// (height below 0.8) give their top; flat rectangles (at most 1.4 high, at least 3 wide) their
// middle.
struct Strich {
    double y = 0, x0 = 0, x1 = 0;
};
std::vector<Strich> _streichungskandidaten(const std::vector<pdf::Form>& lines, const std::vector<pdf::Form>& rects);
// Removes the non-blank characters that a stroke runs through (within 0.22 of their height of
// their middle, at least 0.5 points, over at least 0.6 of their width, and above the baseline by
// more than _STREICHUNG_UEBER_GRUNDLINIE of their height, so an underline is none; a character
// without a horizontal baseline counts its box's bottom), unless that would be more than 35 % of
// all characters: then the strokes are part of the layout and all stay.
std::vector<Zeichen> ohne_durchgestrichene_zeichen(std::vector<Zeichen> chars, const std::vector<pdf::Form>& lines,
                                                   const std::vector<pdf::Form>& rects);
// Word prints comments as balloons in a column at the right: from the leftmost lead-in such as
// "Kommentiert [AB1]:" that starts at 60 % of the page width or further right, everything from 3
// points left of it to the right edge goes, on every line.
std::vector<Zeichen> ohne_kommentarspalte(std::vector<Zeichen> chars, double seitenbreite);
// Private-use bullets of the Symbol and Wingdings fonts become their visible marks (others of
// the private-use area go), U+FFFD and control characters other than tab and line feed go.
std::u32string zeichen_darstellbar(std::u32string_view text);
// zeichen_darstellbar on every record; a record left without text goes, and so does a glyph
// without a character (its text the reader's placeholder "(cid:N)").
std::vector<Zeichen> _ohne_unlesbare_zeichen(std::vector<Zeichen> chars);
// Whether a text is the reader's placeholder of a glyph without a character: "(cid:" digits ")".
bool _ist_platzhalter(std::u32string_view t);
// TeX builds signs from two glyphs: its big circle (U+25EF) with a "c" or "r" set inside (drawn
// just before or after it) becomes "©" or "®"; a negation slash (U+0338, U+0337) followed by the glyph it stands over becomes that
// glyph with the slash, composed where Unicode has the sign ("≠", "∉").
std::vector<Zeichen> _ueberdrucke_vereinen(std::vector<Zeichen> chars);

}  // namespace quarvel::reading
