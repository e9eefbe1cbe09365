/*
 * Reads reviewer comments and VML watermark texts from a DOCX package and compares two such lists
 * as multisets. extract_comments takes the comments part first, gathers the ids of the comments
 * that have text, and then walks the main document twice with those ids: anker finds the commented
 * wording, umfelder the surrounding paragraph. The results are joined to the records by id, so the
 * comments part has to be read before the document. comment_diff sends only the texts through
 * multiset_diff and afterwards picks the matching records back out. Errors of the package end
 * inside the two extract functions, as an empty or a partial list.
 */
#include "quarvel/reading/annotations.hpp"

#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/reading/docx_text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view VML = "urn:schemas-microsoft-com:vml";

// Splitting and rejoining also trims, and text of nothing but white space comes out empty. The
// callers rely on that when they drop comments and watermarks without text.
std::string normalisiert(std::string_view utf8) {
    return text::to_utf8(text::join(text::split(text::from_utf8(utf8)), U" "));
}

bool ist_docx(const fs::path& path) { return kleine_endung(path) == ".docx"; }

// A part parsed with the hardened reader; nothing when it is missing or does not parse. Failures
// of the package itself pass to the caller.
std::optional<xml::Document> teil(const zip::Archive& paket, std::string_view name) {
    const std::optional<std::string> bytes = teil_lesen(paket, name);
    if (!bytes) return std::nullopt;
    try {
        return xml_aus_text(*bytes);
    } catch (const xml::XmlError&) {
        return std::nullopt;
    }
}

// Calls f for every element below start (start excluded) in document order, without recursion.
template <typename F>
void elemente(const xml::Node& start, F&& f) {
    // The walk keeps no stack: it goes down to a first child, else on to the next sibling, else
    // up. With a(b) and c below start it visits a, b, c. A start without children ends at once,
    // because n is null from the beginning.
    xml::Node n = start.first_child();
    while (n) {
        if (n.is_element()) {
            f(n);
            if (xml::Node kind = n.first_child()) {
                n = kind;
                continue;
            }
        }
        // Climbs until some ancestor still has a sibling to visit. Stopping at start keeps the
        // walk inside its subtree; without that test it would run on into the siblings of start.
        while (!n.next()) {
            n = n.parent();
            if (!n || n == start) return;
        }
        n = n.next();
    }
}

bool ist_text(const xml::Node& n) { return wml::ist(n, "t") || wml::ist(n, "delText"); }

std::string kennung(const xml::Node& n) { return wml::attr(n, "id").value_or(""); }

// Anchors of the wanted comment ids (step 2 of the reading). Every w:t and w:delText text goes
// into one running text, and a range is the stretch of it between its start and its end, so the
// cost stays linear in the document however many ranges stay open.
std::map<std::string, std::string> anker(const xml::Node& wurzel, const std::set<std::string>& gesucht) {
    std::string laufend;
    std::map<std::string, std::size_t> offen;  // id -> start in laufend
    std::map<std::string, std::string> ergebnis;
    // Paragraph texts for ids met at a reference with no closed range so far. They stay apart from
    // ergebnis because the range may still close later in the document.
    std::map<std::string, std::string> ersatz;
    // Cache by paragraph node, so several references in one paragraph cost a single walk over it.
    // References outside a paragraph share one entry whose text stays empty.
    std::map<xmlNode*, std::string> absatztexte;
    // The w:t text of the nearest paragraph around n, normalised; empty outside a paragraph.
    auto absatztext = [&](const xml::Node& n) -> const std::string& {
        xml::Node p = n.parent();
        while (p && !wml::ist(p, "p")) p = p.parent();
        auto [it, neu] = absatztexte.try_emplace(p.raw());
        if (neu && p) {
            std::string text;
            elemente(p, [&](const xml::Node& e) {
                if (wml::ist(e, "t")) text += docx::lauftext(e);
            });
            it->second = normalisiert(text);
        }
        return it->second;
    };
    elemente(wurzel, [&](const xml::Node& e) {
        if (ist_text(e)) {
            laufend += e.text();
            return;
        }
        const bool start = wml::ist(e, "commentRangeStart"), ende = wml::ist(e, "commentRangeEnd"),
                   verweis = wml::ist(e, "commentReference");
        if (!start && !ende && !verweis) return;
        const std::string id = kennung(e);
        // Ids outside gesucht belong to comments without text or to none at all, so their marks
        // cost nothing further.
        if (!gesucht.count(id)) return;
        if (start) {
            offen[id] = laufend.size();
        } else if (ende) {
            if (auto it = offen.find(id); it != offen.end()) {
                // laufend ends exactly at the current position, so the rest from the stored offset
                // is the range. With laufend "Der Mieter" and a start at 4 the anchor is "Mieter".
                // An end whose start was not seen is ignored.
                ergebnis[id] = normalisiert(std::string_view(laufend).substr(it->second));
                offen.erase(it);
            }
        } else if (!ergebnis.count(id)) {
            ersatz[id] = absatztext(e);
        }
    });
    // emplace leaves existing entries alone, so a closed range wins over the paragraph text even
    // when it closed after the reference.
    for (auto& [id, text] : ersatz) ergebnis.emplace(id, text);
    return ergebnis;
}

struct Umfeld {
    std::string context;
    std::string before;
};

// Context and text before the mark of the wanted comment ids (step 3 of the reading).
std::map<std::string, Umfeld> umfelder(const xml::Node& wurzel, const std::set<std::string>& gesucht) {
    std::map<std::string, Umfeld> ergebnis;
    // Collected in document order, so an outer paragraph comes before one nested in it, such as in
    // a text box. The walk over the outer one also covers the nested text and marks, and therefore
    // claims those ids first.
    std::vector<xml::Node> absaetze;
    elemente(wurzel, [&](const xml::Node& e) {
        if (wml::ist(e, "p")) absaetze.push_back(e);
    });
    for (const xml::Node& p : absaetze) {
        std::u32string text;
        std::vector<std::pair<std::string, std::size_t>> marken;  // first mark per id, in order
        std::set<std::string> gesehen;
        elemente(p, [&](const xml::Node& e) {
            if (ist_text(e)) {
                // Decoded to code points, so the offsets kept in marken can cut the text without
                // splitting a UTF-8 sequence.
                text += text::from_utf8(e.text());
            } else if (wml::ist(e, "commentRangeStart") || wml::ist(e, "commentReference")) {
                const std::string id = kennung(e);
                // Takes a mark only if its id is wanted, was not settled by an earlier paragraph
                // and is new in this one. A reference behind its own range start therefore does
                // not move the position.
                if (gesucht.count(id) && !ergebnis.count(id) && gesehen.insert(id).second) marken.emplace_back(id, text.size());
            }
        });
        if (marken.empty()) continue;
        const std::string ganz = normalisiert(text::to_utf8(text));
        // The offset counts characters of the raw text, so the cut must come before white space is
        // collapsed. Raw "Die  Miete" with a mark at 5 gives the context "Die Miete" and the text
        // before it "Die".
        for (const auto& [id, pos] : marken) ergebnis[id] = Umfeld{ganz, normalisiert(text::to_utf8(text.substr(0, pos)))};
    }
    return ergebnis;
}

}  // namespace

std::vector<CommentRecord> extract_comments(const fs::path& path) {
    if (!ist_docx(path)) return {};
    try {
        const zip::Archive paket = zip::Archive::open(path);
        const std::optional<xml::Document> kommentare = teil(paket, "word/comments.xml");
        if (!kommentare) return {};
        std::vector<CommentRecord> ergebnis;
        std::set<std::string> ids;
        for (const xml::Node& c : wml::kinder(kommentare->root(), "comment")) {
            std::string roh;
            elemente(c, [&](const xml::Node& e) {
                if (wml::ist(e, "t")) roh += docx::lauftext(e);
            });
            CommentRecord r;
            r.text = normalisiert(roh);
            // Skipped before its id is noted, so ids names only comments that are returned.
            if (r.text.empty()) continue;
            r.author = wml::attr(c, "author").value_or("");
            r.id = kennung(c);
            ids.insert(r.id);
            ergebnis.push_back(std::move(r));
        }
        // Without comments the main document need not be parsed at all.
        if (ergebnis.empty()) return ergebnis;
        const std::optional<xml::Document> dokument = teil(paket, "word/document.xml");
        // The comments are still worth returning without the main document; their anchor, context
        // and before stay empty.
        if (!dokument) return ergebnis;
        const std::map<std::string, std::string> anker_je_id = anker(dokument->root(), ids);
        const std::map<std::string, Umfeld> umfeld_je_id = umfelder(dokument->root(), ids);
        for (CommentRecord& r : ergebnis) {
            if (auto it = anker_je_id.find(r.id); it != anker_je_id.end()) r.anchor = it->second;
            if (auto it = umfeld_je_id.find(r.id); it != umfeld_je_id.end()) {
                r.context = it->second.context;
                r.before = it->second.before;
            }
        }
        return ergebnis;
    } catch (const std::exception&) {
        // The list lives inside the try block, so a failure drops even comments already read.
        return {};
    }
}

std::pair<std::vector<std::string>, std::vector<std::string>> multiset_diff(const std::vector<std::string>& alt,
                                                                            const std::vector<std::string>& neu) {
    // The keys are views into the strings of alt and neu, which outlive this map; the results are
    // copies.
    std::map<std::string_view, long> zaehlung;  // old count minus new count
    for (const auto& t : alt) ++zaehlung[t];
    for (const auto& t : neu) --zaehlung[t];
    // The sign turns the shared count into the surplus of one side. For old a, a, b and new a, c
    // the counts are a 1, b 1, c -1, which gives a, b for the old side and c for the new one.
    auto seite = [&](const std::vector<std::string>& liste, long vorzeichen) {
        std::vector<std::string> nur;
        std::set<std::string_view> erledigt;
        for (const auto& t : liste) {
            // The first occurrence of a text writes its whole surplus, so later occurrences must
            // be passed over or the surplus would be written again.
            if (!erledigt.insert(t).second) continue;
            for (long k = vorzeichen * zaehlung[t]; k > 0; --k) nur.push_back(t);
        }
        return nur;
    };
    return {seite(alt, 1), seite(neu, -1)};
}

std::pair<std::vector<CommentRecord>, std::vector<CommentRecord>> comment_diff(const fs::path& old_path,
                                                                               const fs::path& new_path) {
    const std::vector<CommentRecord> alt = extract_comments(old_path);
    const std::vector<CommentRecord> neu = extract_comments(new_path);
    auto texte = [](const std::vector<CommentRecord>& liste) {
        std::vector<std::string> t;
        for (const auto& c : liste) t.push_back(c.text);
        return t;
    };
    const auto [nur_alt, nur_neu] = multiset_diff(texte(alt), texte(neu));
    // Turns the surplus texts back into records by using up a demand per text. If a text stands
    // three times in the old file and once in the new one, the demand is two and the first two old
    // records are taken.
    auto waehlen = [](const std::vector<CommentRecord>& liste, const std::vector<std::string>& nur) {
        std::map<std::string_view, long> bedarf;
        for (const auto& t : nur) ++bedarf[t];
        std::vector<CommentRecord> gewaehlt;
        for (const auto& c : liste)
            if (auto it = bedarf.find(c.text); it != bedarf.end() && it->second > 0) {
                --it->second;
                gewaehlt.push_back(c);
            }
        return gewaehlt;
    };
    return {waehlen(alt, nur_alt), waehlen(neu, nur_neu)};
}

std::vector<std::string> extract_watermark_texts(const fs::path& path) {
    if (!ist_docx(path)) return {};
    // Declared outside the try block so that texts from headers already read survive a later
    // failure.
    std::vector<std::string> texte;
    std::set<std::string> gesehen;
    try {
        const zip::Archive paket = zip::Archive::open(path);
        for (const zip::Entry& eintrag : paket.entries()) {
            const std::string_view name = eintrag.name;
            if (!name.starts_with("word/header") || !name.ends_with(".xml")) continue;
            const std::optional<xml::Document> kopf = teil(paket, name);
            // A header that does not parse is passed over and the remaining ones are still read.
            if (!kopf) continue;
            elemente(kopf->root(), [&](const xml::Node& e) {
                if (!e.is(VML, "textpath")) return;
                const std::string t = normalisiert(e.attr("string").value_or(""));
                // Word keeps separate headers for first, even and other pages, so one watermark
                // often occurs several times in a package; gesehen reduces it to one text.
                if (!t.empty() && gesehen.insert(t).second) texte.push_back(t);
            });
        }
    } catch (const std::exception&) {
        // the texts found so far stand
    }
    return texte;
}

}  // namespace quarvel::reading
