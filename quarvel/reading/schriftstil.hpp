// Bold, italic and family of a PDF character's font. A PDF names its fonts by an internal name
// that usually carries family and cut ("FAAABG+Verdana-BoldItalic",
// "TimesNewRomanPS-ItalicMT"); where a thread has a font map of the file active (schriften_aus
// of schriftnamen), the map's answer comes first and the name rules are the fall-back.
#pragma once

#include <string>
#include <string_view>

namespace quarvel::reading {

// The lower-cased name contains "bold", "black", "heavy", "semibold", "-bd" or ",bd".
bool _bold_aus_name(std::string_view fontname);
// The lower-cased name contains "italic", "oblique", "-it", ",it" or "kursiv".
bool _italic_aus_name(std::string_view fontname);
// The family a name shows: without subset prefix and style words ("-Bold", "MT", "PS", ...),
// a known family by the beginning of its letters ("TimesNewRomanPS-ItalicMT" gives "Times New
// Roman"), else the name itself when it is one ASCII letter and 1 to 30 ASCII letters or
// blanks; else "" ("CIDFont+F1"). Memoised for the last 512 names.
std::string _font_family_aus_name(std::string_view fontname);

// The active map's bold (or italic) when it knows the name, or-ed with the name rule; the name
// rule alone otherwise.
bool _is_bold_font(std::string_view fontname);
bool _is_italic_font(std::string_view fontname);
// The active map's family put through the family rule (the family itself when the rule gives
// nothing), else the family rule on the internal name.
std::string _font_family(std::string_view fontname);

}  // namespace quarvel::reading
