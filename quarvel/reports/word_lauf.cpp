/*
 * Turns text and run properties into w:r elements. run() collects the properties through
 * eigenschaften, adds the record from rpr_change_xml when one is asked for, and lets textinhalt
 * cut the text into elements, each piece passing through xml_escape. The UTF-8 overloads convert
 * to code points and call the UTF-32 ones, so the rules exist once. The only state that changes is
 * the counter of the caller's BuildContext, which moves on by one for each format record.
 */
#include "quarvel/reports/word_lauf.hpp"

#include <chrono>
#include <ctime>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"

namespace quarvel::reports {

BuildContext::BuildContext(std::string_view change_author)
    : change_author_(change_author.empty() ? std::string(PRODUCT) : std::string(change_author)) {}

// Uses the reentrant gmtime_r and localtime_r, which fill the local zeit instead of a buffer
// shared by the whole process.
std::string zeitpunkt(const char* format, bool utc) {
    const std::time_t jetzt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm zeit{};
    if (utc)
        gmtime_r(&jetzt, &zeit);
    else
        localtime_r(&jetzt, &zeit);
    char puffer[64];
    // strftime gives 0 when the text and its terminator do not fit into the 64 bytes, so a format
    // that is too long yields an empty string.
    const std::size_t n = std::strftime(puffer, sizeof puffer, format, &zeit);
    return std::string(puffer, n);
}

// The Z in the format is a literal character; it is true only because UTC is requested in the same
// call.
std::string revisionsdatum() { return zeitpunkt("%Y-%m-%dT%H:%M:%SZ", true); }

// The sides are listed in the order the schema demands. sz counts eighths of a point, so 4 is a
// line of 0.5 pt. val and color are not escaped and must be plain values.
std::string tabellenrahmen(std::string_view val, int sz, std::string_view color) {
    std::string x = "<w:tblBorders>";
    for (const char* seite : {"top", "left", "bottom", "right", "insideH", "insideV"})
        x += std::string("<w:") + seite + " w:val=\"" + std::string(val) + "\" w:sz=\"" + std::to_string(sz) +
             "\" w:color=\"" + std::string(color) + "\"/>";
    return x + "</w:tblBorders>";
}

namespace {

bool xml_verboten(char32_t c) {
    return (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF;
}

bool steuerzeichen(char32_t c) {
    return c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r';
}

// The shared property sequence of a run and of its recorded former state; only the run itself
// carries double strike, border and vertical alignment.
std::string eigenschaften(const RunProps& p, bool aufgezeichnet) {
    // The order of the appends below is the schema's order of run properties, so a new property
    // has to go in at its schema position and not at the end.
    std::string x;
    if (!p.font.empty()) {
        const std::string f = xml_escape(std::string_view(p.font));
        x += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\"/>";
    }
    if (p.bold) x += "<w:b/>";
    if (p.italic) x += "<w:i/>";
    if (p.strike) x += "<w:strike/>";
    if (p.dstrike && !aufgezeichnet) x += "<w:dstrike/>";
    if (!p.color.empty()) x += "<w:color w:val=\"" + xml_escape(std::string_view(p.color)) + "\"/>";
    if (p.size > 0) {
        const std::string s = std::to_string(p.size);
        x += "<w:sz w:val=\"" + s + "\"/><w:szCs w:val=\"" + s + "\"/>";
    }
    // A highlight such as "#FFEE00" cannot go into w:highlight, which takes only colour names. It
    // becomes a w:shd with the fill FFEE00, written further down because shading follows underline
    // and border in the schema.
    const bool schattierung = !p.highlight.empty() && p.highlight.front() == '#';
    if (!p.highlight.empty() && !schattierung)
        x += "<w:highlight w:val=\"" + xml_escape(std::string_view(p.highlight)) + "\"/>";
    if (p.underline) {
        // The condition reads as (aufgezeichnet || empty) ? "single" : underline_val, so a
        // recorded state is always written with a single underline.
        const std::string wert = aufgezeichnet || p.underline_val.empty() ? "single" : p.underline_val;
        x += "<w:u w:val=\"" + xml_escape(std::string_view(wert)) + "\"/>";
    }
    if (!p.border_color.empty() && !aufgezeichnet)
        x += "<w:bdr w:val=\"single\" w:sz=\"8\" w:space=\"1\" w:color=\"" +
             xml_escape(std::string_view(p.border_color)) + "\"/>";
    if (schattierung)
        x += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
             xml_escape(std::string_view(p.highlight).substr(1)) + "\"/>";
    // A run has one vertical alignment; with both flags set, superscript wins.
    if (!aufgezeichnet && (p.superscript || p.subscript))
        x += std::string("<w:vertAlign w:val=\"") + (p.superscript ? "superscript" : "subscript") + "\"/>";
    return x;
}

}  // namespace

// Works in two passes: forbidden characters are replaced on code points, then the four markup
// characters are escaped byte by byte. The second pass can work on bytes because UTF-8 never uses
// ASCII values inside a longer sequence. The apostrophe stays as it is, so attribute values must
// stand in double quotes. The input must be raw text, as a second call would escape the ampersands
// of the first.
std::string xml_escape(std::u32string_view text) {
    std::u32string sauber;
    sauber.reserve(text.size());
    for (char32_t c : text) {
        if (steuerzeichen(c))
            sauber.push_back(U' ');
        else if (xml_verboten(c))
            sauber.push_back(U'\uFFFD');
        else
            sauber.push_back(c);
    }
    std::string roh = text::to_utf8(sauber);
    std::string aus;
    aus.reserve(roh.size() + 16);
    for (char c : roh) {
        switch (c) {
            case '&': aus += "&amp;"; break;
            case '<': aus += "&lt;"; break;
            case '>': aus += "&gt;"; break;
            case '"': aus += "&quot;"; break;
            default: aus.push_back(c);
        }
    }
    return aus;
}

std::string xml_escape(std::string_view utf8) { return xml_escape(text::from_utf8(utf8)); }

std::string textinhalt(std::u32string_view text, std::string_view tag) {
    const std::string auf = "<" + std::string(tag) + " xml:space=\"preserve\">";
    const std::string zu = "</" + std::string(tag) + ">";
    std::string aus;
    std::u32string stueck;
    bool element = false;
    // Writes out the collected piece, if there is one. It has to run before each tab or break
    // element, or the text would end up behind it.
    auto stueck_schreiben = [&] {
        if (stueck.empty()) return;
        aus += auf + xml_escape(stueck) + zu;
        stueck.clear();
        element = true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\t') {
            stueck_schreiben();
            aus += "<w:tab/>";
            element = true;
        } else if (c == U'\v' || c == U'\n' || c == U'\r') {
            // Skips the line feed of a CR LF pair, so "a", CR LF, "b" gives one w:br and not two.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            stueck_schreiben();
            aus += "<w:br/>";
            element = true;
        } else if (c != U'\u2029') {
            stueck.push_back(c);
        }
    }
    stueck_schreiben();
    // Reached with no element when the text is empty or holds nothing but U+2029; the empty tag
    // then gives the run its content.
    if (!element) aus = auf + zu;
    return aus;
}

std::string rpr_change_xml(const RunProps& props, BuildContext& ctx) {
    const int id = ctx.next_id();
    return "<w:rPrChange w:id=\"" + std::to_string(id) + "\" w:author=\"" +
           xml_escape(std::string_view(ctx.change_author())) + "\" w:date=\"" + revisionsdatum() + "\"><w:rPr>" +
           eigenschaften(props, true) + "</w:rPr></w:rPrChange>";
}

std::string run(std::u32string_view text, const RunProps& props, bool del_mode,
                const std::optional<RunProps>& rpr_change, BuildContext* ctx) {
    std::string rpr = eigenschaften(props, false);
    // The record must be the last child of w:rPr, hence after the run's own properties. It is
    // written only if both rpr_change and ctx are given; without a context the former state is
    // left out silently.
    if (rpr_change && ctx) rpr += rpr_change_xml(*rpr_change, *ctx);
    std::string aus = "<w:r>";
    if (!rpr.empty()) aus += "<w:rPr>" + rpr + "</w:rPr>";
    aus += textinhalt(text, del_mode ? "w:delText" : "w:t");
    aus += "</w:r>";
    return aus;
}

std::string run(std::string_view utf8, const RunProps& props, bool del_mode,
                const std::optional<RunProps>& rpr_change, BuildContext* ctx) {
    // The view points into a temporary string, which lives until the end of this full expression
    // and so outlasts the inner call.
    return run(std::u32string_view(text::from_utf8(utf8)), props, del_mode, rpr_change, ctx);
}

}  // namespace quarvel::reports
