// The opened Word package and the formats of its paragraphs and runs. A value is resolved in
// the order run, character style, paragraph style chain, document default, so that a change
// from an inherited to an explicit font or size shows as a difference, and a heading bold only
// through its style stays bold.
//
// Every step is guarded: a failure gives the neutral value (no style, no emphasis, no font,
// size 0, no list, no alignment) and, where it matters, a line in the diagnostic log.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::reading::docx {

// A file that is no Word document this program can read (no package, no main document, or a
// main document in an unknown vocabulary). The message is one sentence for the user.
class DocxUnlesbar : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "DocxUnlesbar"; }
};

// A character style with what its chain sets; unset emphasis stays nothing.
struct Zeichenvorlage {
    std::string font;
    int size_halfpt = 0;
    std::optional<bool> bold;
    std::optional<bool> italic;
};
using Zeichenvorlagen = std::map<std::string, Zeichenvorlage, std::less<>>;

// A Word package opened for reading: the main document tree (changed in memory only), its
// relationships and the style table. Transitional and Strict documents are both accepted.
// The theme's major (headings) and minor (body) Latin fonts; empty when the theme names none.
struct Themenschriften {
    std::string haupt;
    std::string text;
};

struct Paket {
    zip::Archive archiv;
    std::string hauptteil;  // e.g. "word/document.xml"
    xml::Document dokument;
    std::optional<xml::Document> stile;
    std::map<std::string, std::string, std::less<>> ziele;  // relationship id -> part name
    std::map<std::string, std::string, std::less<>> typen;  // relationship id -> relationship type
    std::map<std::string, xml::Node, std::less<>> stil_nach_id;
    xml::Node standard_absatzstil;
    // A font reference to the theme ("majorHAnsi", "minorAscii", ...) names one of these.
    Themenschriften themen;

    xml::Node body() const;
    // The parsed part of that name, or nothing when the package does not hold it.
    std::optional<xml::Document> teil(const std::string& name) const;
};

// Opens the package. A file that is no ZIP package, has no main document, or whose main
// document is no WordprocessingML document raises DocxUnlesbar with a sentence in lang.
// hauptteil, when given, is the package's "word/document.xml" as already parsed from the same
// bytes: when that is the main part, a copy of it is taken instead of parsing the part again.
Paket oeffnen(const std::filesystem::path& pfad, std::string_view lang = "de",
              const xml::Document* hauptteil = nullptr);
// The name of the main document part from the package relationships ("word/document.xml" when
// they do not say), or empty when the package holds neither.
std::string hauptteil_name(const zip::Archive& archiv);

// Paragraph defaults handed down to the runs of a paragraph.
struct LaufVorgaben {
    bool bold = false;
    bool italic = false;
    int size_halfpt = 0;
    std::string font;
    Themenschriften themen;
};

std::string clean_font_name(std::string_view name);
// (font, size in half points) of the document; size 22 when nothing gives one.
std::pair<std::string, int> docx_defaults(const Paket& paket);
std::string theme_textschrift(const Paket& paket);
// The theme's major and minor Latin fonts.
Themenschriften theme_schriften(const Paket& paket);
// The paragraph's style element (or the default paragraph style), or an empty node.
xml::Node para_style(const Paket& paket, const xml::Node& p);
// The style's display name ("heading 1" shows as "Heading 1").
std::string stilname(const xml::Node& stil);
std::pair<std::string, int> style_chain_font(const Paket& paket, const xml::Node& stil);
std::pair<bool, bool> style_chain_emphasis(const Paket& paket, const xml::Node& stil);
Zeichenvorlagen docx_zeichenvorlagen(const Paket& paket);
// (list id, level): list id 0 means no list, level -1 not given.
std::pair<int, int> docx_numpr(const Paket& paket, const xml::Node& p);

std::optional<bool> bool_toggle(const xml::Node& rpr, std::string_view name);
engine::RunFormat run_format_from_rpr(const xml::Node& rpr, const LaufVorgaben& vorgaben,
                                      const Zeichenvorlagen* zeichen = nullptr);
std::vector<Lauf> docx_paragraph_runs(const xml::Node& p, bool original, const LaufVorgaben& vorgaben,
                                      const Zeichenvorlagen* zeichen = nullptr);
// The run-by-run twin of clean_text (with umbrueche of clean_text_keep_breaks): joined, the
// result equals that clean-up of the joined input.
std::vector<Lauf> clean_runs(const std::vector<Lauf>& runs, bool umbrueche = false);

// The paragraph format. stil, betonung and runs are optional: the reader passes what it has.
engine::ParaFormat docx_para_format(const Paket& paket, const xml::Node& p, const std::string& default_font,
                                    int default_size, const std::optional<xml::Node>& stil = std::nullopt,
                                    const std::optional<std::pair<bool, bool>>& betonung = std::nullopt,
                                    const std::vector<Lauf>* runs = nullptr);

}  // namespace quarvel::reading::docx
