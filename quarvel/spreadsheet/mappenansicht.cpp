/*
 * Answers the common view's questions from the WorkbookDiff it refers to, building fresh values on
 * each call. Kinds that begin with "folge_" mark follow-on entries, and only these get their
 * extent, read from the brackets in the cell text. An index past the change list throws, since
 * at() checks it.
 */
#include "quarvel/spreadsheet/mappenansicht.hpp"

#include "quarvel/base/text.hpp"

namespace quarvel::spreadsheet {

engine::Eintragsansicht Mappenansicht::eintrag(std::size_t i) const {
    const ChangeRecord& c = d_.changes.at(i);
    engine::Eintragsansicht e;
    e.kind = c.kind;
    e.blatt = c.sheet;
    e.stelle = c.cell;
    e.alt = c.old;
    e.neu = c.neu;
    e.folge = c.kind.starts_with("folge_");
    if (e.folge) e.umfang = engine::anzahl_in_klammern(c.cell);
    return e;
}

engine::Zaehlungen Mappenansicht::zaehlungen() const {
    engine::Zaehlungen z;
    z.words_inserted = d_.words_inserted;
    z.words_deleted = d_.words_deleted;
    z.words_moved = d_.words_moved;
    // Format changes are tallied here from the entries, so a grouped entry such as "E (40)" counts
    // once.
    for (const ChangeRecord& c : d_.changes)
        if (c.kind == "format") ++z.format_changes;
    return z;
}

std::vector<std::string> Mappenansicht::warnungen() const {
    std::vector<std::string> w;
    for (const std::u32string& t : d_.warnings) w.push_back(text::to_utf8(t));
    return w;
}

}  // namespace quarvel::spreadsheet
