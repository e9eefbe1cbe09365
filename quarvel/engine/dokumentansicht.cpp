/*
 * Maps a document's comparison result onto the common entry and count structures, field by field.
 */
#include "quarvel/engine/ergebnisansicht.hpp"

namespace quarvel::engine {

Eintragsansicht Dokumentansicht::eintrag(std::size_t i) const {
    // A reference, not a copy: the string views in e point into this record.
    const ChangeRecord& c = r_.changes.at(i);
    Eintragsansicht e;
    e.kind = c.kind;
    e.alt = c.old_text;
    e.neu = c.new_text;
    e.absatz = c.paragraph_index;
    return e;
}

Zaehlungen Dokumentansicht::zaehlungen() const {
    Zaehlungen z;
    z.words_inserted = r_.words_inserted;
    z.words_deleted = r_.words_deleted;
    z.words_moved = r_.words_moved;
    z.format_changes = r_.format_changes;
    z.paragraph_marks = r_.paragraph_marks;
    return z;
}

}  // namespace quarvel::engine
