/*
 * Supplies fixed inputs for report tests and checks a written DOCX against them. seg and par
 * assemble the sample result of alle_arten, and erwartet works out from such a result what each
 * paragraph reads once its changes are accepted or rejected. Separately, regelverstoesse unpacks a
 * package, parses its XML parts and runs its checks in turn: content types, relationships, then a
 * single walk over the main part. Violations are gathered as lines in one vector, so a run reports
 * all it finds instead of stopping at the first; only a missing or unparsable content type list or
 * main part ends it early.
 */
#include "tests/reports/docx_pruefung.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"

namespace quarvel::reports::pruefung {

namespace fs = std::filesystem;
using engine::CompareResult;
using engine::DiffParagraph;
using engine::ParaFormat;
using engine::RunFormat;
using engine::Segment;

namespace {

// Compared with ns(), so the checks hold whatever prefix the document binds to the namespace.
constexpr std::string_view W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Schema order of run and paragraph properties (the children the writers use).
const std::vector<std::string> RPR_FOLGE = {"rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike",
                                            "dstrike", "outline", "shadow", "emboss", "imprint", "noProof", "snapToGrid",
                                            "vanish", "webHidden", "color", "spacing", "w", "kern", "position", "sz",
                                            "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign",
                                            "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish", "oMath",
                                            "ins", "del", "moveFrom", "moveTo", "rPrChange"};
// A property that the writers start to use has to be entered here at its schema position,
// otherwise reihenfolge reports it as an unknown element. The same goes for RPR_FOLGE, whose last
// entries (ins, del, moveFrom, moveTo) serve the rPr of a paragraph mark.
const std::vector<std::string> PPR_FOLGE = {"pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr",
                                            "widowControl", "numPr", "suppressLineNumbers", "pBdr", "shd", "tabs",
                                            "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct",
                                            "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd",
                                            "snapToGrid", "spacing", "ind", "contextualSpacing", "mirrorIndents",
                                            "suppressOverlap", "jc", "textDirection", "textAlignment",
                                            "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr",
                                            "pPrChange"};

// Compares each child's position in folge with that of the known child before it. Equal positions
// count as a violation too, so a property given twice is reported.
void reihenfolge(const xml::Node& eltern, const std::vector<std::string>& folge, std::vector<std::string>& fehler) {
    long zuletzt = -1;
    for (const xml::Node& k : eltern.children()) {
        const auto pos = std::find(folge.begin(), folge.end(), std::string(k.name()));
        if (pos == folge.end()) {
            fehler.push_back("unbekanntes Element in " + std::string(eltern.name()) + ": " + std::string(k.name()));
            continue;
        }
        const long index = pos - folge.begin();
        if (index <= zuletzt) fehler.push_back("Reihenfolge in " + std::string(eltern.name()) + ": " + std::string(k.name()));
        // Set even after a violation, so one misplaced child is reported once: sz, b, i have the
        // positions 23, 2, 4 in RPR_FOLGE, b is reported, and i passes because 4 follows 2.
        zuletzt = index;
    }
}

std::string klein(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 names can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

Segment seg(std::string op, std::u32string text, int move_id) {
    Segment s;
    s.op = std::move(op);
    s.text = std::move(text);
    s.move_id = move_id;
    return s;
}

DiffParagraph par(std::vector<Segment> segments, std::string break_op) {
    DiffParagraph p;
    p.segments = std::move(segments);
    p.break_op = std::move(break_op);
    return p;
}

// The order of the paragraphs is part of the data, because the change records below refer to them
// by position.
CompareResult alle_arten() {
    CompareResult r;
    ParaFormat ueberschrift;
    ueberschrift.heading = 2;
    DiffParagraph titel = par({seg("equal", U"Kaufvertrag")});
    titel.fmt = ueberschrift;
    r.paragraphs.push_back(titel);

    Segment zwei_laeufe = seg("insert", U"120 netto");
    RunFormat fett;
    fett.bold = true;
    // The run texts joined give the segment's text again: "120" and " netto" make "120 netto".
    // Keep both in step when changing either.
    zwei_laeufe.runs = std::vector<std::pair<std::u32string, RunFormat>>{{U"120", fett}, {U" netto", RunFormat{}}};
    r.paragraphs.push_back(par({seg("equal", U"Der Preis beträgt "), seg("delete", U"100"), zwei_laeufe,
                                   seg("equal", U" Euro & <Steuer>.")}));
    // U+0001 and U+FFFF cannot stand in XML 1.0; erwartet turns them into a blank and U+FFFD. The
    // U+000B stays, as it stands for the line break.
    r.paragraphs.push_back(par({seg("equal", U"Erste Zeile\vzweite Zeile"), seg("insert", U" mit\u0001Steuerzeichen\uFFFF")}));
    // The move is one sentence cut at a paragraph end. Its two move_from pieces and the later
    // move_to share move_id 1, and the pieces joined equal the text at the target.
    r.paragraphs.push_back(par({seg("equal", U"Vorher. "), seg("move_from", U"Dieser Satz wandert ", 1)}));
    r.paragraphs.push_back(par({seg("move_from", U"über zwei Absätze.", 1), seg("equal", U" Rest bleibt.")}));
    r.paragraphs.push_back(par({seg("insert", U"Ganz neuer Absatz.")}, "insert"));
    r.paragraphs.push_back(par({seg("equal", U"Ziel: "), seg("move_to", U"Dieser Satz wandert über zwei Absätze.", 1)}));
    r.paragraphs.push_back(par({seg("delete", U"Gestrichener Absatz.")}, "delete"));
    Segment format = seg("equal", U"Jetzt fett gesetzt.");
    format.fmt_changed = true;
    format.runs = std::vector<std::pair<std::u32string, RunFormat>>{{U"Jetzt fett gesetzt.", fett}};
    r.paragraphs.push_back(par({format}));
    r.paragraphs.push_back(par({seg("equal", U"Name\tBetrag\tVermerk")}));
    r.paragraphs.push_back(par({seg("equal", U"Alpha\t"), seg("delete", U"1"), seg("insert", U"2"), seg("equal", U"\tgeprüft")}));
    r.paragraphs.push_back(par({seg("delete", U"Gamma\t4\tentfällt")}, "delete"));
    r.paragraphs.push_back(par({seg("equal", U"Beta\t3\t"), seg("insert", U"neu")}));
    r.paragraphs.push_back(par({seg("equal", U"Ein Tab\tim Satz.")}));

    // paragraph_index and move_from_par count from 1 in the order of the push_back calls: the
    // price paragraph, second in the vector, is 2, and the move goes from 4 to 7. A paragraph
    // added further up shifts these numbers. The word totals after the list are literals as well,
    // not computed from the segments.
    r.changes = {
        {.number = 1, .kind = "repl", .old_text = U"Der Preis beträgt 100 Euro.", .new_text = U"Der Preis beträgt 120 netto Euro.", .paragraph_index = 2, .kern_alt = U"100", .kern_neu = U"120 netto"},
        {.number = 2, .kind = "move", .old_text = U"Dieser Satz wandert über zwei Absätze.", .new_text = U"Dieser Satz wandert über zwei Absätze.", .paragraph_index = 7, .move_from_par = 4},
        {.number = 3, .kind = "ins", .new_text = U"Ganz neuer Absatz.", .paragraph_index = 6},
        {.number = 4, .kind = "del", .old_text = U"Gestrichener Absatz.", .paragraph_index = 8},
        {.number = 5, .kind = "format", .old_text = U"Jetzt fett gesetzt.", .new_text = U"Fett hinzugefügt", .paragraph_index = 9},
    };
    r.words_inserted = 7;
    r.words_deleted = 5;
    r.words_moved = 6;
    r.words_total_old = 40;
    r.words_total_new = 45;
    r.format_changes = 1;
    return r;
}

// Gives one string per paragraph of the result whatever its break_op, so positions match
// result.paragraphs. The deleted paragraph "Gestrichener Absatz." becomes an empty string when neu
// is true.
std::vector<std::string> erwartet(const CompareResult& result, bool neu) {
    std::vector<std::string> aus;
    for (const auto& p : result.paragraphs) {
        // The document shows unchanged text as the revised version spells it, whichever way
        // its changes are resolved.
        std::u32string t;
        // For the price paragraph, neu picks "120 netto" and its opposite "100", each between the
        // same equal segments.
        for (const auto& s : p.segments)
            if (s.op == "equal" || s.op == (neu ? "insert" : "delete") || s.op == (neu ? "move_to" : "move_from"))
                t += s.text;
        for (char32_t& c : t) {
            if (c < 0x20 && c != U'\t' && c != U'\v') c = U' ';
            if (c == 0xFFFF || c == 0xFFFE || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
        }
        aus.push_back(text::to_utf8(t));
    }
    return aus;
}

// Numbers the objects as catalog 1, page tree 2 and pages from 3 on, so two pages give the Kids "3
// 0 R 4 0 R ". No cross-reference table is written, so a reader has to find the objects by
// scanning.
std::string pdf(const std::vector<std::pair<int, int>>& seiten) {
    std::string kids, objekte;
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const std::string nr = std::to_string(3 + i);
        kids += nr + " 0 R ";
        objekte += nr + " 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + std::to_string(seiten[i].first) + " " +
                   std::to_string(seiten[i].second) + "]>>endobj\n";
    }
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[" + kids + "]/Count " +
           std::to_string(seiten.size()) + ">>endobj\n" + objekte + "trailer<</Root 1 0 R>>\n%%EOF\n";
}

std::vector<std::string> regelverstoesse(const fs::path& path) {
    std::vector<std::string> fehler;
    const zip::Archive archiv = zip::Archive::open(path);
    std::map<std::string, std::string> teile;
    for (const auto& e : archiv.entries()) teile[e.name] = archiv.read(e, 64 << 20);

    std::map<std::string, xml::Document> xmlteile;
    for (const auto& [name, daten] : teile) {
        if (name.size() < 4 || (klein(name.substr(name.size() - 4)) != ".xml" && klein(name.substr(name.size() - 5)) != ".rels"))
            continue;
        // A malformed part is noted and left out of xmlteile, so the later checks still run on the
        // parts that parsed.
        try {
            xmlteile.emplace(name, xml::parse(daten));
        } catch (const std::exception& e) {
            fehler.push_back(name + ": nicht wohlgeformt: " + e.what());
        }
    }
    // The accesses by operator[] further down rely on this return; without it they would insert an
    // empty document for the missing name.
    if (!xmlteile.count("[Content_Types].xml") || !xmlteile.count("word/document.xml")) {
        fehler.push_back("Inhaltstypen oder Hauptteil fehlen");
        return fehler;
    }

    // Content types: each part covered once, no entry twice in any letter case.
    std::set<std::string> endungen, overrides;
    // Lower-casing makes "PNG" and "png" the same extension, so the second insert fails and is
    // reported.
    for (const xml::Node& n : xmlteile["[Content_Types].xml"].root().children()) {
        if (n.name() == "Default" && !endungen.insert(klein(n.attr("Extension").value_or(""))).second)
            fehler.push_back("Inhaltstyp doppelt: " + n.attr("Extension").value_or(""));
        if (n.name() == "Override" && !overrides.insert(klein(n.attr("PartName").value_or(""))).second)
            fehler.push_back("Override doppelt: " + n.attr("PartName").value_or(""));
    }
    for (const auto& [name, daten] : teile) {
        if (name == "[Content_Types].xml") continue;
        // Without a dot, rfind gives npos, adding 1 wraps to 0, and the whole name counts as the
        // extension. Override names start with a slash that entry names lack, hence the "/" below.
        const std::string endung = klein(name.substr(name.rfind('.') + 1));
        if (!overrides.count(klein("/" + name)) && !endungen.count(endung)) fehler.push_back("ohne Inhaltstyp: " + name);
    }

    // Relationships: every target exists, every part but the rels and content types is reached,
    // every r: attribute of the main part names a relationship.
    std::set<std::string> erreicht;
    std::map<std::string, std::set<std::string>> ids_je_teil;
    for (const auto& [name, doc] : xmlteile) {
        if (name.size() < 5 || name.substr(name.size() - 5) != ".rels") continue;
        // Derives the source part from the name of its rels file: "word/_rels/document.xml.rels"
        // gives the folder "word/" and the source "word/document.xml". The 11 is the length of
        // "_rels/" plus that of ".rels". For the package's own "_rels/.rels" both are empty.
        const std::string ordner = name.substr(0, name.find("_rels/"));
        const std::string quelle = ordner + name.substr(name.find("_rels/") + 6, name.size() - name.find("_rels/") - 11);
        for (const xml::Node& rel : doc.root().children()) {
            // Plain joining, so a target has to be relative to the source's folder: "media/a.png"
            // from the main part becomes "word/media/a.png".
            const std::string ziel = ordner + rel.attr("Target").value_or("");
            ids_je_teil[quelle].insert(rel.attr("Id").value_or(""));
            if (!teile.count(ziel)) fehler.push_back("Beziehung ins Leere: " + name + " -> " + ziel);
            erreicht.insert(ziel);
        }
    }
    // Being the target of any one relationship is enough; the chain back to the package root is
    // not followed.
    for (const auto& [name, daten] : teile)
        if (name != "[Content_Types].xml" && name.find("_rels/") == std::string::npos && !erreicht.count(name))
            fehler.push_back("verwaister Teil: " + name);

    const xml::Node wurzel = xmlteile["word/document.xml"].root();
    std::vector<xml::Node> alle{wurzel};
    // Breadth-first walk using an index, since alle grows while it is read and push_back may
    // invalidate iterators. The result is not in document order, so starts and ends of ranges are
    // collected first and matched after the loop.
    for (std::size_t i = 0; i < alle.size(); ++i)
        for (const xml::Node& k : alle[i].children()) alle.push_back(k);

    std::set<std::string> revisions_ids;
    std::map<std::string, int> start_je_name;
    std::map<std::string, std::string> art_je_bereich;
    std::set<std::string> enden;
    // The range end elements are absent on purpose of the id check: an end repeats the id of its
    // start and would count as a duplicate.
    const std::set<std::string> revisionen = {"ins", "del", "moveFrom", "moveTo", "rPrChange", "moveFromRangeStart", "moveToRangeStart"};
    for (const xml::Node& n : alle) {
        // Has to come before the namespace filter, because pictures carry r:embed on DrawingML
        // elements outside the w: namespace.
        for (const char* a : {"embed", "id", "link"})
            if (auto v = n.attr(a, R); v && !ids_je_teil["word/document.xml"].count(*v))
                fehler.push_back("r:" + std::string(a) + " ohne Beziehung: " + *v);
        if (n.ns() != W) continue;
        const std::string name(n.name());
        if (revisionen.count(name)) {
            const auto id = n.attr("id", W);
            if (!id || !revisions_ids.insert(*id).second) fehler.push_back("Revisions-Id fehlt oder doppelt: " + id.value_or("-"));
            if (!n.attr("author", W) || !n.attr("date", W)) fehler.push_back(name + " ohne Autor oder Datum");
        }
        if (name == "moveFromRangeStart" || name == "moveToRangeStart") {
            if (++start_je_name[name + ":" + n.attr("name", W).value_or("")] > 1)
                fehler.push_back("mehr als ein " + name + " für " + n.attr("name", W).value_or(""));
            art_je_bereich[n.attr("id", W).value_or("")] = name;
        }
        if (name == "moveFromRangeEnd" || name == "moveToRangeEnd") enden.insert(name + ":" + n.attr("id", W).value_or(""));
        if (name == "delText") {
            bool in_del = false;
            // Looks through all ancestors, as the text sits in a run and the w:del lies further
            // out.
            for (xml::Node v = n.parent(); v; v = v.parent()) in_del = in_del || (v.ns() == W && v.name() == "del");
            if (!in_del) fehler.push_back("w:delText außerhalb einer Streichung");
        }
        if (name == "t" || name == "delText") {
            const std::string t = n.text();
            if (t.find_first_of("\t\n\r\v") != std::string::npos) fehler.push_back("Tab oder Umbruch in w:" + name);
        }
        if (name == "rPr") reihenfolge(n, RPR_FOLGE, fehler);
        if (name == "pPr") reihenfolge(n, PPR_FOLGE, fehler);
        // Word requires a paragraph at the end of each cell; an empty cell is reported too.
        if (name == "tc") {
            const xml::Node letzt = n.last_child();
            if (!letzt || !letzt.is(W, "p")) fehler.push_back("Tabellenzelle endet nicht mit einem Absatz");
        }
    }
    // The kind is part of the key, so a moveToRangeStart is not closed by a moveFromRangeEnd with
    // the same id.
    for (const auto& [id, art] : art_je_bereich) {
        const std::string ende = art == "moveFromRangeStart" ? "moveFromRangeEnd" : "moveToRangeEnd";
        if (!enden.count(ende + ":" + id)) fehler.push_back("Verschiebungsbereich ohne Ende: " + id);
    }
    // Splitting at the first colon is exact even if the move's name contains one, since the
    // element name before it has none.
    for (const auto& [schluessel, anzahl] : start_je_name) {
        const std::string name = schluessel.substr(schluessel.find(':') + 1);
        const std::string partner = schluessel.rfind("moveFrom", 0) == 0 ? "moveToRangeStart:" : "moveFromRangeStart:";
        if (!start_je_name.count(partner + name)) fehler.push_back("Verschiebung ohne Gegenstück: " + name);
    }
    return fehler;
}

}  // namespace quarvel::reports::pruefung
