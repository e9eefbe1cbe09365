/*
 * Turns plain text into the paragraph list the comparison engine takes, and the engine's result
 * into JSON. The two functions stand at either end of a comparison and share no state: the caller
 * cuts both texts with text_absaetze, compares them, and passes the result to als_json. Text is
 * UTF-32 in between and UTF-8 outside.
 */
#include "tools/diff_txt/diff_txt.hpp"

#include <algorithm>

#include "quarvel/base/text.hpp"

namespace semvora::tools {

namespace text = quarvel::text;
using namespace quarvel::engine;

std::vector<std::u32string> text_absaetze(std::string_view utf8) {
    std::u32string alles = text::from_utf8(utf8);
    // The replacement runs before the cutting, so a line holding nothing but this character
    // becomes blank and ends a paragraph like any other blank line.
    std::replace(alles.begin(), alles.end(), PARA_BREAK, U' ');
    std::vector<std::u32string> absaetze;
    std::u32string aktuell;
    bool offen = false;
    for (const auto& zeile : text::split(alles, U"\n")) {
        // Stripping the right end also takes the CR left over from a CR LF line end and reduces a
        // whitespace-only line to an empty one, so one emptiness test below finds every kind of
        // blank line.
        const std::u32string z = text::rstrip(zeile);
        if (z.empty()) {
            // Only an open paragraph is stored, so leading blank lines and runs of them yield no
            // empty entries. The clear that follows is needed because a moved-from string has no
            // specified content.
            if (offen) absaetze.push_back(std::move(aktuell));
            aktuell.clear();
            offen = false;
            continue;
        }
        if (offen) {
            aktuell += U' ';
            aktuell += text::lstrip(z);
        } else {
            aktuell = z;
            offen = true;
        }
    }
    // A text that does not end in a blank line still has its last paragraph open here; without
    // this step it would be lost.
    if (offen) absaetze.push_back(std::move(aktuell));
    return absaetze;
}

nlohmann::json als_json(const CompareResult& r) {
    using nlohmann::json;
    auto u8 = [](std::u32string_view t) { return text::to_utf8(t); };
    json absaetze = json::array();
    for (const auto& p : r.paragraphs) {
        json segmente = json::array();
        for (const auto& s : p.segments) {
            json j{{"op", s.op}, {"text", u8(s.text)}};
            // The optional keys appear only when set, so a reader has to take a missing move_id as
            // 0 and a missing flag as false. The same holds for suppress_break_mark and, in the
            // change list, for move_from_par and unsicher.
            if (s.move_id) j["move_id"] = s.move_id;
            if (s.fmt_changed) j["fmt_changed"] = true;
            if (s.unsicher) j["unsicher"] = true;
            segmente.push_back(std::move(j));
        }
        json a{{"break_op", p.break_op}, {"segments", std::move(segmente)}};
        if (p.suppress_break_mark) a["suppress_break_mark"] = true;
        absaetze.push_back(std::move(a));
    }
    json aenderungen = json::array();
    for (const auto& c : r.changes) {
        json j{{"number", c.number},
               {"kind", c.kind},
               {"old_text", u8(c.old_text)},
               {"new_text", u8(c.new_text)},
               {"paragraph_index", c.paragraph_index},
               {"context", u8(c.context)},
               {"kern_alt", u8(c.kern_alt)},
               {"kern_neu", u8(c.kern_neu)},
               {"anteil", c.anteil}};
        if (c.move_from_par) j["move_from_par"] = c.move_from_par;
        if (c.unsicher) j["unsicher"] = true;
        aenderungen.push_back(std::move(j));
    }
    return json{{"paragraphs", std::move(absaetze)},
                {"changes", std::move(aenderungen)},
                {"words_inserted", r.words_inserted},
                {"words_deleted", r.words_deleted},
                {"words_moved", r.words_moved},
                {"words_total_old", r.words_total_old},
                {"words_total_new", r.words_total_new},
                {"format_changes", r.format_changes},
                {"paragraph_marks", r.paragraph_marks},
                {"unsichere_stellen", r.unsichere_stellen},
                {"identical", r.identical()},
                {"similarity", r.similarity()},
                {"bestand_unveraendert", r.bestand_unveraendert()},
                {"neuer_umfang", r.neuer_umfang()},
                {"warnings", r.warnings}};
}

}  // namespace semvora::tools
