// Comments of a comparison as margin notes of the printed redline PDF: the content of every page
// is shrunk and kept at the left edge; each comment becomes a note box in the column at the right,
// in the colour of its state, joined by a dashed leader line to its anchor words, which are
// outlined; and a text annotation without an icon of its own carries the full wording, author,
// date and reply link to the comment panel of PDF viewers. Shrinking moves link rectangles, named
// destinations and outline targets with the content, so every jump still lands on its place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::printing {

// The states of a comment (compared as exact texts).
inline constexpr std::string_view GESTRICHEN = "gestrichen";      // removed in the new version
inline constexpr std::string_view NEU = "neu";                    // added in the new version
inline constexpr std::string_view UNVERAENDERT = "unveraendert";  // present in both

// One comment to place. zustand is one of the states above (empty or another text counts as
// UNVERAENDERT); anker is the document text immediately before the comment mark in its paragraph
// (the whole paragraph when nothing stands before it). The flat print template fills the first
// four fields; datum (ISO as "2026-10-19T10:30:00", or a PDF date "D:..."), kennung (the
// comment's identifier) and antwort_auf (the identifier it answers) are optional.
struct KommentarAnker {
    std::string autor;
    std::string text;
    std::string zustand;
    std::string anker;
    std::string datum;
    std::string kennung;
    std::string antwort_auf;
    bool operator==(const KommentarAnker&) const = default;
};

// Places the comments (in the document's reading order) as margin notes into the PDF, in place.
// Returns (placed, not located): (0, 0) for no comments; (0, all) when none could be located, the
// PDF cannot be read, writing fails or the written file failed its self-check (a link or the
// change-bar marker lost, a text annotation count that differs); the file is then untouched.
// lang selects the state labels. A failure while reading the page texts raises.
std::pair<int, int> anmerkungen_nachtragen(const std::filesystem::path& pdf_path,
                                           const std::vector<KommentarAnker>& anmerkungen,
                                           std::string_view lang = "de");

}  // namespace quarvel::printing
