// The words a written Word package shows as inserted, deleted and moved, counted after every
// stage has written, so that every report states what the reader actually sees. The tracked
// build counts by the enclosing revisions, the flat print template by colour and decoration.
#pragma once

#include <filesystem>
#include <string>

#include "quarvel/base/xml.hpp"
#include "quarvel/native/baukontext.hpp"

namespace quarvel::native {

struct Sichtbar {
    long eingefuegt = 0;
    long geloescht = 0;
    long verschoben = 0;
};

// The kind of one run: "ins", "del", "mov" (a move's target) or empty (unchanged text and a
// move's source). Tracked: the nearest enclosing w:del, w:ins, w:moveTo or w:moveFrom below the
// paragraph; flat: the change colour with its decoration.
std::string lauf_kennzeichnung(const xml::Node& run, bool flat);

// The counts of one part's tree: the runs of each paragraph (a text box's with its own
// paragraph), consecutive runs of one kind joined before words are counted; a former list number
// shown as deleted text (ctx.nummernmarken) counts as no deleted word.
Sichtbar sichtbare_zaehlung(const xml::Node& root, bool flat, const Baukontext* ctx = nullptr);

// The body tree and the header, footer, footnote and endnote parts of the work folder; a side
// part that cannot be read is passed over.
Sichtbar sichtbare_zaehlung_paket(const xml::Node& root, const std::filesystem::path& workdir, bool flat,
                                  const Baukontext* ctx = nullptr);

}  // namespace quarvel::native
