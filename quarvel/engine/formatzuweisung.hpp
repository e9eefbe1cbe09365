// Paragraph and character formats attached to the result paragraphs once the wording is settled,
// and the format changes of unchanged text.
//
// Paragraph level: each result paragraph takes the format of the revised paragraph with the same
// (whitespace-collapsed) text, else the original's; a cursor per side only moves forward, so a
// text that occurs twice takes the occurrence at or after it and a reworded paragraph that is not
// found leaves the cursor in place. An unchanged paragraph whose formats differ only in its list
// gets numbering_changed, one whose style name changed gets style_changed (old, new); one whose
// style kept its name but changed its font and size gets the two looks as "Style (Font, 11 pt)";
// every other difference is counted.
//
// Character level: runs are used only where a result paragraph's text equals a source
// paragraph's text exactly (merged or split paragraphs keep the paragraph format alone).
// Unchanged text is cut where old and new character formats differ visibly, and those parts are
// flagged as format changes.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/engine/eingaben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/engine/records.hpp"

namespace quarvel::engine {

// Attaches paragraph formats, the recognition-uncertain words, style names and the numbering and
// style markers; returns the number of other paragraph format changes. With size_uncertain
// (scans) differences of size, font and indents alone are estimates and count nothing.
long _assign_formats(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& old_texts,
                     const std::optional<std::vector<ParaFormat>>& old_formats,
                     const std::vector<std::u32string>& new_texts,
                     const std::optional<std::vector<ParaFormat>>& new_formats, bool size_uncertain = false);
// Attaches character runs (inserted, unchanged and moved-to text from the revised version,
// deleted and moved-from text from the original) and splits unchanged segments where the
// format differs; returns the number of flagged parts.
long _assign_run_formats(std::vector<DiffParagraph>& paragraphs, const std::vector<std::u32string>& old_texts,
                         const std::optional<AbsatzLaeufe>& old_runs, const std::vector<std::u32string>& new_texts,
                         const std::optional<AbsatzLaeufe>& new_runs, bool size_uncertain = false);

// A visible difference: any of bold, italic, underline, strike, super- and subscript, highlight,
// colour and character style; size or font only when both are set and either is set directly on the run or
// style_equal holds, and never with size_uncertain. An inherited value never counts.
bool _run_formats_differ(const RunFormat& old_fmt, const RunFormat& new_fmt, bool size_uncertain, bool style_equal);

// Appends the unchanged segment to out cut into stretches of equal decision of
// _run_formats_differ; a differing stretch holding more than whitespace is flagged with the
// formats of its first character. The per-character formats cover the segment from its first
// character. Returns the number of flagged stretches.
long _emit_equal_with_format(const Segment& segment, std::vector<Segment>& out, const std::vector<RunFormat>& old_chars,
                             const std::vector<RunFormat>& new_chars, bool size_uncertain, bool style_equal);

// The German description of a run-format change ("Fett hinzugefügt, Textfarbe geändert",
// "Schriftgröße 11 auf 12"); "Formatierung geändert" when a format is missing or nothing
// describable differs.
std::string _describe_format_delta(const std::optional<RunFormat>& old_fmt, const std::optional<RunFormat>& new_fmt,
                                   bool style_equal = false);

}  // namespace quarvel::engine
