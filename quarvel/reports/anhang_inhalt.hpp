// The content of the report appendix that closes every comparison output, once for all its
// renderings: which blocks it has, in which order, under which conditions, with which texts
// and which wordings in its tables. The Word rendering (report_appendix) and the PDF rendering
// (pdf_anhang) only give the blocks their look.
//
// Blocks in order: title, legend, files, checksums, time, version, certificate, credit,
// author, options, warnings, diagnostics (Word), proof and scope or summary, comments, list of
// changes, disclaimer. The two renderings differ where their look needs it: the PDF has spaces
// between some blocks, a style-change legend row, its proof whenever the figures exist, the
// paragraph-mark and numbering lines also after a scope sentence, every change (the Word list
// stops at 300) and wordings cut at 350 characters instead of 400.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/engine/wortstellen.hpp"

namespace quarvel::reports {

// (label, value) rows.
using Angabezeilen = std::vector<std::pair<std::string, std::string>>;

// The provenance rows of the appendix, supplied by the front end that has them. Each is
// optional: an empty function leaves its block out; a function that throws is recorded as a
// silent failure and its block is left out (rows already added stay).
struct Herkunftsangaben {
    // Checksum rows of the compared files (old first; only readable files), computed over the
    // display paths. Non-empty rows are followed by the note doc_hash_hint.
    std::function<Angabezeilen(const std::filesystem::path& file_old, const std::filesystem::path& file_new,
                               std::string_view lang)>
        pruefsummen;
    // The certificate rows of the comparison run open on this thread and their note; empty
    // rows when no run is open.
    std::function<std::pair<Angabezeilen, std::string>(std::string_view lang)> nachweis;
};

inline constexpr int CHANGES_LIST_MAX = 300;

enum class Darstellung { word, pdf };

namespace anhang {

struct Ueberschrift {
    std::string text;
};
// The title of a small block (legend, options, proof, summary).
struct Untertitel {
    std::string text;
};
struct Angabe {
    std::string label;
    std::string wert;
};
struct Info {
    std::string text;
    bool fett = false;
};
struct Warnung {
    std::string label;  // "Warning:"
    std::string text;
};
// Vertical space in points; PDF only.
struct Abstand {
    double punkte = 0;
};
// The sentence of the recoverability proof.
struct Nachweistext {
    std::string text;
};
// One count line of the summary; art is "ins", "del", "move", "format", "pbreak", "numbering"
// or "objekt".
struct Zaehlzeile {
    long zahl = 0;
    std::string art;
    std::string label;
};

struct Legendenzeile {
    enum class Muster { geloescht, eingefuegt, verschoben, format, nummerierung, formatvorlage, objekt, balken,
                        hinweis, hinweis_balken };
    Muster muster;
    std::string probe;  // the sample word (for formatvorlage: the whole text)
    std::string erklaerung;
};
// nachverfolgt: the author legend of a package with one revision author per change kind.
struct Legende {
    std::string titel;
    bool nachverfolgt = false;
    std::vector<Legendenzeile> zeilen;
};

struct Kommentarzeile {
    std::string zustand;  // "neu", "entfallen", "unveraendert" or another state
    std::string label;
    std::string autor;
    std::u32string wortlaut;  // shortened
    std::u32string stelle;    // shortened; empty when the entry has none
};
struct Kommentare {
    std::vector<std::string> koepfe;
    std::vector<Kommentarzeile> zeilen;
};

// One side of a change row: its pieces and how the flagged ones are marked.
struct Wortlaut {
    enum class Markierung { keine, kern, stellen };
    engine::Abschnitte teile;
    Markierung markierung = Markierung::keine;
};
struct Aenderungszeile {
    const engine::ChangeRecord* aenderung = nullptr;  // the entry of the result's list
    std::string art;                                  // the kind label
    std::string art_farbe;                            // hex, empty for the default colour
    bool ueber_beide = false;                         // the old wording spans both wording columns
    Wortlaut alt;
    Wortlaut neu;
    std::string absatz;                               // the paragraph column
};
struct Aenderungen {
    std::vector<std::string> koepfe;  // number, kind, old, new, paragraph
    std::vector<Aenderungszeile> zeilen;
};

using Block = std::variant<Ueberschrift, Untertitel, Angabe, Info, Warnung, Abstand, Nachweistext, Zaehlzeile, Legende,
                           Kommentare, Aenderungen>;

}  // namespace anhang

// The appendix of the result as blocks for the rendering. file_old and file_new are the display
// paths (their base names are shown); an empty author is shown as the product name; detail
// false leaves the list of changes out; options none leaves the options block out;
// nachverfolgt (Word only) chooses the author legend. The blocks point into result, which
// must outlive them. Failures of the provenance rows are recorded under ort + ":pruefsummen"
// or ":nachweis" and leave their block out; other failures propagate.
std::vector<anhang::Block> anhang_bloecke(const engine::CompareResult& result, const std::filesystem::path& file_old,
                                          const std::filesystem::path& file_new, std::string_view author,
                                          std::string_view lang, bool detail,
                                          const std::optional<engine::CompareOptions>& options, Darstellung darstellung,
                                          bool nachverfolgt, const Herkunftsangaben& herkunft, std::string_view ort);

// The label of a change's kind in lang ("move" names its source paragraph, "?" when unknown).
std::string kind_text(const engine::ChangeRecord& change, std::string_view lang);

// The sentence of the recoverability proof with both figures, or nothing when the result
// carries no recoverability figures.
std::optional<std::string> nachweis_satz(const engine::CompareResult& result, std::string_view lang);

// The wording cut into pieces in which only the core passages (joined by " … ") are flagged;
// nothing when the core is empty, the text blank, the core the whole wording, or a passage is
// not found.
std::optional<engine::Abschnitte> kernabschnitte(std::u32string_view text, std::u32string_view kern);

// A text cut to limit characters with " [...]" appended when it is longer.
std::u32string shorten(std::u32string_view text, std::size_t limit);

// Whole number with "." between groups of three digits.
std::string tausender(long wert);

// The author as the appendix names it: the product name when empty.
std::string basisautor(std::string_view author);

}  // namespace quarvel::reports
