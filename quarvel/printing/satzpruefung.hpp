// The typesetting check of the printed redline PDF and the shingle-gap measure all self-checks
// share.
//
// The print template is typeset by an outside program; instead of trusting it, the check
// measures whether the whole wording of the template's main text reached the PDF. It measures in
// one direction only: what the PDF has in addition (headers, footers, page and list numbers) is
// never held against it.
//
// The measure compares character chains: a text in Unicode lower case of which only "a" to "z",
// "0" to "9" and U+00E0 to U+00FF are kept, so that spacing, punctuation, hyphenation and quotes
// never count (and letters of other scripts, "ß" included, drop out). Every position of the
// reference chain that lies inside a 16-character piece also found in the candidate chain is
// covered; uncovered runs of 40 or more characters add up as missing, and the largest run is
// reported once it reaches 60. Small differences of typesetting and numbering therefore never
// count while a lost sentence does. One pass over each chain with a hash set of the candidate's
// pieces: the cost grows linearly with the text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::printing {

inline constexpr std::size_t STUECK = 16;         // piece (shingle) length in characters
inline constexpr std::size_t LUECKE = 40;         // an uncovered run this long counts as missing
inline constexpr std::size_t HOECHSTLUECKE = 60;  // a largest run this long is reported

// The character chain of a text (see above).
std::u32string zeichenkette(std::u32string_view text);

// The shingle-gap measure of a reference chain against a candidate chain: the largest uncovered
// run of the reference, the sum of its uncovered runs of LUECKE or more, and its length. A
// reference shorter than STUECK reports nothing missing (largest run 0, missing 0). Both must be
// chains (zeichenkette): a character of neither (U+0000 or above U+00FF) raises
// std::invalid_argument.
struct Lueckenmass {
    std::size_t groesste = 0;
    std::size_t fehlend = 0;
    std::size_t laenge = 0;
};
Lueckenmass luecken_messen(std::u32string_view referenz, std::u32string_view kandidat);

// What one typesetting check found: the missing share of the template's characters, the missing
// characters, the template's characters and the largest uncovered run; a share of -1 means the
// check could not be made.
struct Satzbefund {
    double anteil = 0.0;
    long fehlend = 0;
    long zeichen = 0;
    long groesste = 0;
};

// The words of the template's main text (word/document.xml only: headers, footers, notes and
// comments are other parts): the texts of every "t" and "delText" element in any namespace, a
// blank for "tab", "br", "cr" and in front of every "p". The package is foreign input and keeps
// the reader's limits. Raises when the package or the part cannot be read.
std::vector<std::u32string> docx_wortlaut(const std::filesystem::path& docx_pfad);

// The words of the PDF's pages. Two readers of the PDF adapter are combined, because each gives
// empty pages on some printed files where the other finds the text: the text extraction reads
// every page (a page it cannot read counts as empty; a file it cannot open has no pages,
// logged), and the glyph records, which map characters by their own rules, stand in for all
// pages when the extraction gave none, else for the pages it left empty (only white space).
std::vector<std::u32string> pdf_wortlaut(const std::filesystem::path& pdf_pfad);

// Checks the template against the printed PDF. A template chain shorter than STUECK answers
// (0, 0, 0, 0); a file that cannot be read, or an empty word list on either side, answers
// (-1, 0, 0, 0). Never raises.
Satzbefund satz_pruefen(const std::filesystem::path& docx_pfad, const std::filesystem::path& pdf_pfad);

// The rating of a check: the largest missing run when it is HOECHSTLUECKE or more; 0 when the
// wording is complete in that sense; -1 when the check could not be made (never a pass).
int satz_bewertung(const Satzbefund& befund);
// The rating of the check of the template against the printed PDF.
int satz_beanstandet(const std::filesystem::path& docx_pfad, const std::filesystem::path& pdf_pfad);

}  // namespace quarvel::printing
