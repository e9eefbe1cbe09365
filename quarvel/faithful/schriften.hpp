// The font layer of the redlines that keep the look of the revised PDF: the two substitute
// families every text of the faithful and the overlay redline is set in (SVSerif with serifs,
// ZADaroArial without), the dominant font class and base size of a PDF, and bold, italic and
// the plain family of a PDF-internal font name.
//
// The substitute families are the Liberation faces (Liberation Serif and Liberation Sans, metric
// twins of Times New Roman and Arial), looked up in the program's asset folder, then in the
// Linux font folders; without a complete set the operating-system layer offers its substitute
// sets; without any the families fall back to the standard PDF fonts Times-Roman and Helvetica
// (which fontconfig substitutes). Each class is chosen once per process.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/plattform/plattform.hpp"

namespace quarvel::faithful {

struct Absatz;

inline constexpr std::string_view SERIF_FAMILIE = "SVSerif";
inline constexpr std::string_view SANS_FAMILIE = "ZADaroArial";

// A face of a family as the layout layer sets it: the family and the bold flag. Face names
// follow the drawing convention: the bold face of a family is its name followed by "-Bold",
// except for the built-in fallbacks, whose bold faces are "Times-Bold" and "Helvetica-Bold".
struct Schnitt {
    std::string familie;
    bool fett = false;
};
std::string fetter_schnitt(std::string_view familie);
Schnitt schnitt_aus_name(std::string_view schnittname);

// A new, empty work folder whose name begins with the prefix: a marked work folder of this
// process, or, when that cannot be made, a plain temporary folder with the same prefix.
std::filesystem::path _spuren_ordner(std::string_view praefix);

// The first of the system's substitute sets of the class ("serif" or "sans") whose four faces
// (keys "", "-Bold", "-Italic", "-BoldItalic") all lie in one of its font folders, as face key
// -> file path (each face from the first folder that holds it); empty when none is complete or
// the system cannot answer.
std::map<std::string, std::filesystem::path> _systemschrift(const Plattform& system, std::string_view art);

// The four files of a set (regular, bold, italic, bold italic), each from the first folder that
// holds it; empty when any one of them is missing: a partial set is never mixed with others.
std::vector<std::filesystem::path> _vollstaendiger_satz(const std::vector<std::string>& dateinamen,
                                                        const std::vector<std::filesystem::path>& ordner);

// The family to set serif (sans) text in: SVSerif (ZADaroArial) from the Liberation files or
// the system's substitutes, else "Times-Roman" ("Helvetica"). Chosen on the first call; never
// fails (a failure is recorded and gives the fallback).
std::string _register_serif();
std::string _register_sans();

// (font class "sans" or "serif", base size 9 to 13) of a PDF from its body paragraphs, each
// weighing the length of its text: "sans" only when the sans weight is strictly greater; the
// size of the greatest weight (whole points, halves to even), 11 without any size.
std::pair<std::string, int> _dominant_font_and_size(const std::vector<Absatz>& absaetze);

// The class a font name (PDF-internal or family, subset prefix allowed) tells: true for a face
// with serifs, false for one without, nothing when the name tells neither. Beside the common
// family words the names of the faces typesetters such as TeX embed count ("NimbusRomNo9L",
// "CMR10", "ptmr8r" with serifs; "NimbusSanL", "CMSS10" without).
std::optional<bool> _serifenschrift(std::string_view fontname);

// Bold (italic) by the font name alone: "bold", "black", "heavy", "semibold", "-bd", ",bd"
// ("italic", "oblique", "-it", ",it", "kursiv") in the lower-cased name.
bool _is_bold_name(std::string_view fontname);
bool _is_italic_name(std::string_view fontname);
// The embedded font file's answer (active font map of the thread) or-ed with the name test.
bool _is_bold_font(std::string_view fontname);
bool _is_italic_font(std::string_view fontname);
// The plain family of a PDF-internal font name: the embedded font file's family put through
// _font_family_aus_name (the embedded family itself when that gives nothing), else
// _font_family_aus_name of the internal name.
std::string _font_family(std::string_view fontname);
// The family a name shows: without subset prefix, cut at its first "-" and then its first ",",
// without one trailing style word; a known family by the beginning of its letters
// ("TimesNewRomanPS-BoldMT" gives "Times New Roman"), else the name itself when it is one ASCII
// letter and 1 to 40 ASCII letters or blanks, else "" ("CIDFont+F1"). Memoised for the process.
std::string _font_family_aus_name(std::string_view fontname);

}  // namespace quarvel::faithful
