// The one run builder of every WordprocessingML fragment the report writers emit as text (the
// generated tracked-changes document, its tables, the report appendix, the brand header): it
// makes text safe for XML, writes run properties in schema order, turns tabs and line breaks
// into their elements and, when asked, records a run's former properties in a format-change
// record numbered by the build's one revision counter. The builder keeps no state; the
// revision context belongs to the build that creates it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::reports {

// The revision context of one build, never shared between builds. Its one counter numbers every
// revision element of a document (insertions, deletions, moves, move ranges, format records,
// paragraph-mark revisions), so no two share an id; the first id drawn is 101.
class BuildContext {
public:
    // An empty author gives the product name as the author of format-change records.
    explicit BuildContext(std::string_view change_author);
    int next_id() { return ++counter_; }
    const std::string& change_author() const { return change_author_; }

private:
    int counter_ = 100;
    std::string change_author_;
};

// The current time in a strftime format, as UTC or local wall-clock time.
std::string zeitpunkt(const char* format, bool utc);
// The current time as a revision date: UTC, "YYYY-MM-DDThh:mm:ssZ".
std::string revisionsdatum();

// w:tblBorders with the same border on all four sides and both inner lines.
std::string tabellenrahmen(std::string_view val, int sz, std::string_view color);

// Properties of one run. Strings are UTF-8; colours six hexadecimal digits; a highlight is a
// highlight name or "#" and six hexadecimal digits (written as shading); size in half points,
// 0 = none. underline_val other than empty replaces "single".
struct RunProps {
    std::string font;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool dstrike = false;
    std::string color;
    int size = 0;
    std::string highlight;
    bool underline = false;
    std::string underline_val;
    std::string border_color;  // a single run border of that colour (w:bdr)
    bool superscript = false;
    bool subscript = false;
};

// One w:r. del_mode writes the text as w:delText. With rpr_change, the run properties end with
// a w:rPrChange recording those properties (font, bold, italic, strike, colour, size,
// highlight, single underline, shading; double strike and vertical alignment are not
// recorded), with an id drawn from ctx at this moment, ctx's change author and the current
// date. A run without any property has no w:rPr.
std::string run(std::u32string_view text, const RunProps& props = {}, bool del_mode = false,
                const std::optional<RunProps>& rpr_change = std::nullopt, BuildContext* ctx = nullptr);
// The same for UTF-8 text (texts of the translation table and of the branding).
std::string run(std::string_view utf8, const RunProps& props = {}, bool del_mode = false,
                const std::optional<RunProps>& rpr_change = std::nullopt, BuildContext* ctx = nullptr);

// The content of a run: the text cut at tabs (w:tab between the pieces) and at line breaks
// (U+000B, a line feed, a carriage return or CR LF: w:br between the pieces); every non-empty
// piece becomes tag ("w:t" or "w:delText") with xml:space="preserve". A text that yields no
// element gives one empty tag; a text of tabs and breaks only gives only those elements. The
// paragraph-mark token U+2029 carries no text and is left out.
std::string textinhalt(std::u32string_view text, std::string_view tag = "w:t");

// Text safe for element content and attribute values: characters XML 1.0 does not allow
// become a blank (the C0 controls other than tab, line feed and carriage return) or U+FFFD
// (surrogates, U+FFFE, U+FFFF, values beyond U+10FFFF); then & < > " are escaped.
std::string xml_escape(std::u32string_view text);
std::string xml_escape(std::string_view utf8);

// The w:rPrChange element recording props (see run()).
std::string rpr_change_xml(const RunProps& props, BuildContext& ctx);

}  // namespace quarvel::reports
