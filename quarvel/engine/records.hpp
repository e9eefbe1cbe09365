// The records that enter and leave the comparison engine: the options of one comparison, the
// pieces of the result and the result itself with its derived percentages, the one rule that
// gives a result paragraph its change-bar colour, and the cancellation and progress protocol.
//
// The result always follows the paragraph structure of the revised version; the original is
// present in it only through deleted and moved-away text. Document text is held as code points
// (std::u32string); kind codes, operations, names and notices are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/engine/formats.hpp"

namespace quarvel::engine {

// The paragraph-mark token: it ends every paragraph in a token stream. A segment whose text is
// exactly this character carries no words.
inline constexpr char32_t PARA_BREAK = U'\u2029';

// Bar colour of a paragraph with both insertions and deletions.
inline constexpr std::string_view BALKEN_GEMISCHT = "10233D";

// The options of one comparison. Front ends build one and make changed copies; nobody changes
// a record in place (compare itself works on a copy when it switches case_sensitive on).
struct CompareOptions {
    // Spreadsheet comparison only; the text engine ignores these three.
    int xl_rundung = -1;                     // decimal places 0..10; -1 = no rounding
    std::vector<std::string> xl_ausschluss;  // column titles left out
    std::string xl_schluessel;               // title of the key column; empty = automatic

    bool ignore_case = false;             // token and paragraph keys are lower-cased
    bool ignore_punctuation = false;      // keys lose everything but letters, digits, _ and blanks
    bool ignore_formatting = false;       // formats attached, but no format change is counted
    bool ignore_multiple_spaces = true;   // a run of blanks matches one blank
    bool case_sensitive = false;          // word keys keep case; compare may switch it on
    bool ocr_tolerant = false;            // recognition-tolerant matching for scans
    std::string ocr_lang;                 // recognition language ("de", "en"); empty = German
    bool zeichen_streng = false;          // typographic variants are not folded

    friend bool operator==(const CompareOptions&, const CompareOptions&) = default;
};

// One stretch of text of a result paragraph.
struct Segment {
    // "equal", "insert", "delete", "move_from" (old position of a move, shown deleted) or
    // "move_to" (new position).
    std::string op;
    std::u32string text;
    int move_id = 0;  // pairs the two halves of one move; 0 = no move
    // Character-exact formatting: the run texts joined give exactly text. No value = the
    // paragraph format applies.
    std::optional<std::vector<std::pair<std::u32string, RunFormat>>> runs;
    bool fmt_changed = false;  // unchanged text whose character format differs
    std::optional<RunFormat> fmt_old;
    std::optional<RunFormat> fmt_new;
    bool fmt_vorlage_gleich = false;  // both paragraphs carry the same paragraph style
    bool unsicher = false;            // touches a word the recognition marked as uncertain
    // An unchanged segment whose original spells it differently in what the matching folds
    // (letter case, typographic variants, white space): pairs of (revised piece, original
    // piece); the revised pieces join to exactly text. No value = the original reads text.
    std::optional<std::vector<std::pair<std::u32string, std::u32string>>> original;

    // The segment's wording as the original has it: the original pieces joined where present,
    // else text.
    std::u32string text_alt() const;
};

using Originalstuecke = std::vector<std::pair<std::u32string, std::u32string>>;
// The original pieces of the revised characters [start, ende) of a segment: a piece cut inside
// keeps the same offsets when both spellings are equally long, else it goes whole to the cut
// that holds its first character, so the cuts of a segment still join to its original wording.
std::optional<Originalstuecke> _original_ausschnitt(const Segment& segment, std::size_t start, std::size_t ende);
// Appends the pieces of b to a (a segment without pieces reads as its own text).
void _original_anhaengen(Segment& a, const Segment& b);

// One result paragraph.
struct DiffParagraph {
    std::vector<Segment> segments;
    // The paragraph mark: "equal", "insert" (new break) or "delete" (two old paragraphs joined;
    // the paragraph has no element in the revised version).
    std::string break_op = "equal";
    std::optional<ParaFormat> fmt;  // the revised version's where found, else the original's
    bool numbering_changed = false;
    std::optional<std::pair<std::string, std::string>> style_changed;  // (old, new) description
    std::optional<std::pair<std::string, std::string>> vorlagen;       // (old, new) style name
    std::vector<std::u32string> unsichere_alt;
    std::vector<std::u32string> unsichere_neu;
    bool suppress_break_mark = false;  // the mark's change is neither shown nor listed

    // break_op is not "equal" or any segment's op is not "equal".
    bool has_changes() const;
    // Texts of the "equal" (as the original spells them), "delete" and "move_from" segments:
    // the old wording.
    std::u32string plain_old() const;
    // Texts of the "equal", "insert" and "move_to" segments: the new wording.
    std::u32string plain_new() const;
};

// One numbered entry of the list of changes. Kind codes of the engine: "ins", "del", "repl",
// "move", "numbering", "stylechange", "format", "schreibweise", "unlesbar" ("pbreak_ins" and
// "pbreak_del" only inside compare). Writers of embedded objects add "objekt_ins",
// "objekt_del" and "objekt_geaendert"; consumers must accept kinds they do not know.
struct ChangeRecord {
    int number = 0;  // 1-based position in the final list
    std::string kind;
    std::u32string old_text;
    std::u32string new_text;
    int paragraph_index = 0;  // 1-based result paragraph; 0 = none
    std::u32string context;
    int move_from_par = 0;  // a move's source paragraph, 1-based; 0 = none
    int wiederholungen = 0;  // further places with the same change gathered here
    std::vector<int> wiederholungs_absaetze;
    std::u32string kern_alt;  // the changed words alone
    std::u32string kern_neu;
    double anteil = 0.0;  // length of the cores over the length of the texts
    bool unsicher = false;
    // The header, footer or note the change lies in ("Fußzeile 1"), set by the native Word road;
    // empty for the body. The engine never sets or reads it.
    std::string teil;
};

// One entry of the comment comparison: state "neu", "entfallen" or "unveraendert", the author,
// the comment's wording and, optionally, its place.
struct KommentarBefund {
    std::string zustand;
    std::string autor;
    std::string wortlaut;
    std::optional<std::string> stelle;
};

// The embedded objects a native Word build matched: inserted, removed, changed and those it could
// not show.
struct Objektzahlen {
    long eingefuegt = 0;
    long entfallen = 0;
    long geaendert = 0;
    long nicht_dargestellt = 0;
};

// What the stages after the comparison attach to a result for the writers and front ends that
// follow it; the engine neither sets nor reads any of it.
struct Nachtrag {
    // The figures of a passed recoverability check of a written DOCX ("alt_zeichen",
    // "neu_zeichen", ...); empty when no check passed. Later appendices show them as the proof.
    std::map<std::string, long> rueckgewinnung;
    // Lines of the Word appendix's diagnostics block.
    std::vector<std::string> diagnostics;
    // Set once the native Word build has entered its object findings into the change list.
    std::optional<Objektzahlen> objekte;
    // Set while the picture findings of two PDFs (new and vanished pictures) stand in the change
    // list; a PDF road that fails takes them out again.
    std::optional<Objektzahlen> bildbefunde;
    // The original's body paragraphs in document order, each as the number of characters the
    // recoverability check compares in its wording (an empty paragraph 0), set by a road that
    // read them: where its empty paragraphs stand, which the result's paragraphs need not show.
    // Empty when not known.
    std::vector<std::size_t> alt_absatzzeichen;
};

// The result of one comparison.
struct CompareResult {
    std::vector<DiffParagraph> paragraphs;  // in the revised version's paragraph order
    std::vector<ChangeRecord> changes;
    long words_inserted = 0;  // counted before the readability passes
    long words_deleted = 0;
    long words_moved = 0;  // words in "move_to" segments of the final result
    long words_total_old = 0;
    long words_total_new = 0;
    long format_changes = 0;
    long paragraph_marks = 0;  // marks counted and taken out of the list
    // The paragraphs' marks give the original's paragraph ends exactly (CompareInputs::
    // absatzgrenzen_zeigen): the versions of a file written from the result can be checked
    // paragraph by paragraph.
    bool absatzgrenzen_genau = false;
    std::vector<std::string> warnings;  // without duplicates, in first-seen order
    bool text_unavailable = false;
    std::vector<KommentarBefund> kommentare;
    // The engine's own counts: writers may overwrite words_inserted/words_deleted with visible
    // counts; the percentages keep using these.
    std::optional<long> gemessen_inserted;
    std::optional<long> gemessen_deleted;
    long unsichere_stellen = 0;
    Nachtrag nachtrag;

    // No change record and no inserted or deleted segment with anything but whitespace and
    // paragraph marks.
    bool identical() const;
    long numbering_changes() const;
    // 100 × (1 − (ins + del) / max(old + new total, 1)), not below 0; ins and del are the
    // gemessen counts where they hold a value. Unrounded.
    double similarity() const;
    // Share of the old wording kept, 0..100.
    double bestand_unveraendert() const;
    // Share of the new version that is new, 0..100.
    double neuer_umfang() const;
};

// The change-bar colour of a result paragraph, or no value (no bar): the move colour when a
// non-empty move segment is present; BALKEN_GEMISCHT for insertions and deletions together;
// the insertion or deletion colour alone; else numbering, style change, then format colour.
// An inserted or deleted paragraph mark counts unless suppress_break_mark; whitespace-only
// segments count.
std::optional<std::string> balkenfarbe(const DiffParagraph& paragraph);

// Ends a cancelled comparison; no result is delivered. It is deliberately not an Error nor a
// std::exception, so that the guards around optional steps never swallow it.
class CompareAbgebrochen {
public:
    const char* what() const noexcept { return "Der Vergleich wurde abgebrochen."; }
    const char* kind() const noexcept { return "CompareAbgebrochen"; }
};

// Polling interval of the progress protocol: every 64th unit of work.
inline constexpr int ABLAUF_TAKT = 64;

// Progress report: phase ("vergleich", "verschiebungen" or "formate"), done, total.
using ProgressCallback = std::function<void(std::string_view, long, long)>;
using CancelCallback = std::function<bool()>;

// The two optional callbacks of one comparison. compare creates one only when a callback is
// given; polling places test for its absence first, so a comparison without callbacks pays
// nothing. Callbacks run on the comparing thread.
struct Ablauf {
    ProgressCallback on_progress;
    CancelCallback should_cancel;

    // Throws CompareAbgebrochen when should_cancel is given and answers true.
    void pruefe() const;
    // pruefe(), then on_progress(phase, done, total) when given.
    void takt(std::string_view phase, long done, long total) const;
};

}  // namespace quarvel::engine
