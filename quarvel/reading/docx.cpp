/*
 * Turns a Word package into three parallel lists of paragraph texts, formats and runs.
 * extract_docx opens the package, resolves tracked changes on a second tree of the main part and
 * lets one DocxLeser walk the headers, the body, the footers and then the notes; the order of
 * these calls is the reading order. Header and footer trees are resolved first and then freed of
 * volatile fields, before the reader sees them. Tables are flattened recursively and get a plainer
 * reading when that fails. Side parts, notes and style lookups catch their own failures, so damage
 * there costs only that piece.
 */
#include "quarvel/reading/docx.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/bereinigung.hpp"
#include "quarvel/reading/docx_formate.hpp"
#include "quarvel/reading/docx_text.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reading/revisions.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;
using xml::Node;

namespace docx {

namespace {

// The outermost table has depth 0, so depth 32 is still read and depth 33 throws. The limit bounds
// the mutual recursion of zellabsaetze and tabellenzeilen_tief.
constexpr int TABELLENTIEFE = 32;

// Relationship attributes sit in one namespace in transitional files and in another in Strict
// ones; trying both lets the callers ignore the difference.
std::optional<std::string> rel_attr(const Node& n, std::string_view local) {
    if (auto v = n.attr(local, wml::R)) return v;
    return n.attr(local, wml::R_STRICT);
}

bool ist_zeilenhuelle(const Node& n) {
    return wml::ist(n, "sdt") || wml::ist(n, "sdtContent") || wml::ist(n, "customXml");
}

// Children named local, also inside content-control and custom-XML wrappers.
void eingehuellt(const Node& container, std::string_view local, std::vector<Node>& out) {
    // A match is not searched further, so the rows of a table nested in a cell are not taken for
    // rows of the outer table.
    for (Node c = container.first_child(); c; c = c.next()) {
        if (wml::ist(c, local)) {
            out.push_back(c);
        } else if (ist_zeilenhuelle(c)) {
            // A content control keeps its content in sdtContent beside its properties, so the walk
            // goes on there; a wrapper without that child, such as customXml, is walked itself.
            const Node inhalt = wml::kind(c, "sdtContent");
            eingehuellt(inhalt ? inhalt : c, local, out);
        }
    }
}

std::vector<Node> eingehuellt(const Node& container, std::string_view local) {
    std::vector<Node> out;
    eingehuellt(container, local, out);
    return out;
}

// A vMerge without a value means "continue" in WordprocessingML. Only a different value, such as
// "restart", marks the cell that holds the text of the merged column.
bool vertikal_fortgesetzt(const Node& tc) {
    const Node vmerge = wml::kind(wml::kind(tc, "tcPr"), "vMerge");
    if (!vmerge) return false;
    const auto wert = wml::attr(vmerge, "val");
    return !wert || *wert == "continue";
}

void textfelder_sammeln(const Node& n, std::vector<Node>& out) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element() || ist_fallback(c)) continue;
        if (wml::ist(c, "txbxContent")) {
            for (const Node& b : blockelemente(c))
                if (wml::ist(b, "p")) out.push_back(b);
            // The search stops at the box. A box inside this box is found when DocxLeser::absatz
            // calls itself on the collected paragraphs; going deeper here as well would give its
            // text twice.
            continue;
        }
        textfelder_sammeln(c, out);
    }
}

// The paragraphs of the text boxes anchored in p, in document order; a box stored twice (as
// mc:Choice and mc:Fallback) is read once.
std::vector<Node> textfeld_absaetze(const Node& p) {
    std::vector<Node> out;
    textfelder_sammeln(p, out);
    return out;
}

std::vector<std::u32string> tabellenzeilen_tief(const Node& tbl, bool original, int tiefe);

// Flattens a cell into its non-empty texts: each paragraph is followed by the paragraphs of its
// text boxes, and a nested table adds its finished row lines as if they were paragraphs.
std::vector<std::u32string> zellabsaetze(const Node& tc, bool original, int tiefe) {
    std::vector<std::u32string> out;
    for (const Node& b : blockelemente(tc)) {
        if (wml::ist(b, "p")) {
            out.push_back(clean_text(absatz_rohtext(b, original)));
            for (const Node& q : textfeld_absaetze(b)) out.push_back(clean_text(absatz_rohtext(q, original)));
        } else {
            for (auto& zeile : tabellenzeilen_tief(b, original, tiefe + 1)) out.push_back(std::move(zeile));
        }
    }
    // Empty texts go before the caller counts, so the pairing of two-cell rows compares the
    // numbers of non-empty paragraphs.
    out.erase(std::remove_if(out.begin(), out.end(), [](const std::u32string& t) { return t.empty(); }), out.end());
    return out;
}

std::vector<std::u32string> tabellenzeilen_tief(const Node& tbl, bool original, int tiefe) {
    if (tiefe > TABELLENTIEFE) throw Error("table nesting too deep");
    std::vector<std::u32string> zeilen;
    for (const Node& tr : eingehuellt(tbl, "tr")) {
        std::vector<std::vector<std::u32string>> zellen;
        // A continued cell is left out altogether, not kept as an empty column, so a row of three
        // cells with one continued counts as two in the test below.
        for (const Node& tc : eingehuellt(tr, "tc"))
            if (!vertikal_fortgesetzt(tc)) zellen.push_back(zellabsaetze(tc, original, tiefe));
        // Two cells with equally many paragraphs are read as columns set side by side: "A", "B"
        // beside "1", "2" gives the lines "A<tab>1" and "B<tab>2". With one paragraph each, the
        // general path below already gives that single line.
        if (zellen.size() == 2 && zellen[0].size() == zellen[1].size() && zellen[0].size() >= 2) {
            for (std::size_t i = 0; i < zellen[0].size(); ++i) {
                std::u32string zeile = text::rstrip(zellen[0][i] + U"\t" + zellen[1][i]);
                if (!text::strip(zeile).empty()) zeilen.push_back(std::move(zeile));
            }
            continue;
        }
        std::vector<std::u32string> teile;
        // An empty cell still adds an empty piece, which keeps the columns in place: "A", "", "C"
        // becomes "A<tab><tab>C". Empty cells at the end vanish with the rstrip, and a row of
        // nothing but empty cells gives no line.
        for (const auto& zelle : zellen) teile.push_back(clean_text(text::join(zelle, U" ")));
        std::u32string zeile = text::rstrip(text::join(teile, U"\t"));
        if (!zeile.empty()) zeilen.push_back(std::move(zeile));
    }
    return zeilen;
}

// A table whose rows could not be read: one line per row of its paragraphs' texts.
std::vector<std::u32string> tabelle_einfach(const Node& tbl, bool original) {
    std::vector<std::u32string> zeilen;
    try {
        for (const Node& tr : wml::alle(tbl, "tr")) {
            std::vector<std::u32string> teile;
            for (const Node& p : wml::alle(tr, "p")) {
                // The rows of nested tables are in the list too. A paragraph counts only for the
                // nearest row around it, otherwise its text would appear once for the inner row
                // and again for each outer one.
                Node naechste = p.parent();
                while (naechste && !wml::ist(naechste, "tr")) naechste = naechste.parent();
                if (!(naechste == tr)) continue;
                std::u32string t = clean_text(absatz_rohtext(p, original));
                if (!t.empty()) teile.push_back(std::move(t));
            }
            if (!teile.empty()) zeilen.push_back(text::join(teile, U" "));
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_table_rows:einfach");
        // Last resort: the whole text of the table as one line. assign replaces the rows gathered
        // so far, because their text is part of this line as well.
        zeilen.assign(1, clean_text(text::from_utf8(tbl.text())));
        if (zeilen.front().empty()) zeilen.clear();
    }
    return zeilen;
}

// Follows the diagram reference in the paragraph: the "dm" id leads through the package's
// relationship targets to the data part, whose points hold the text. Each point with text gives
// one entry, its paragraphs joined by blanks. After a failure the entries gathered so far are
// still returned.
std::vector<std::u32string> smartart_texte(const Paket& paket, const Node& p) {
    std::vector<std::u32string> out;
    try {
        for (const Node& ids : wml::suche(p, [](const Node& n) { return wml::ist_in(n, wml::DGM, wml::DGM_STRICT, "relIds"); })) {
            const auto dm = rel_attr(ids, "dm");
            if (!dm) continue;
            const auto ziel = paket.ziele.find(*dm);
            if (ziel == paket.ziele.end() || ziel->second.empty()) continue;
            const auto daten = paket.teil(ziel->second);
            if (!daten) continue;
            for (const Node& pt : wml::suche(daten->root(), [](const Node& n) { return wml::ist_in(n, wml::DGM, wml::DGM_STRICT, "pt"); })) {
                const std::string typ = pt.attr("type").value_or("");
                // These point types stand for the diagram as a whole and for its presentation, not
                // for an entry the user typed. A point without a type is read as an ordinary
                // entry.
                if (typ == "doc" || typ == "pres") continue;
                std::vector<std::u32string> absaetze;
                for (const Node& ap : wml::suche(pt, [](const Node& n) { return wml::ist_in(n, wml::A, wml::A_STRICT, "p"); })) {
                    std::u32string t;
                    for (const Node& at : wml::suche(ap, [](const Node& n) { return wml::ist_in(n, wml::A, wml::A_STRICT, "t"); }))
                        t += text::from_utf8(at.text());
                    t = text::strip(t);
                    if (!t.empty()) absaetze.push_back(std::move(t));
                }
                std::u32string text_ = clean_text(text::join(absaetze, U" "));
                if (!text_.empty()) out.push_back(std::move(text_));
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._smartart_absaetze");
    }
    return out;
}

// Holds the tree itself and not just a node, since the reader walks it after nebenteile has
// returned.
struct Nebenteil {
    std::string art;  // "kopf" or "fuss"
    xml::Document baum;
};

// Collects the header and footer parts in the order in which the sections refer to them, each with
// its changes resolved and its volatile fields removed.
std::vector<Nebenteil> nebenteile(const Paket& paket, const Node& body, bool original) {
    std::vector<Nebenteil> out;
    try {
        std::set<std::string> genommen;
        for (const Node& sect : wml::alle(body, "sectPr")) {
            for (Node ref = sect.first_child(); ref; ref = ref.next()) {
                const bool kopf = wml::ist(ref, "headerReference");
                if (!kopf && !wml::ist(ref, "footerReference")) continue;
                const auto id = rel_attr(ref, "id");
                if (!id) continue;
                const auto ziel = paket.ziele.find(*id);
                // Several sections often share one part. genommen holds the targets already used,
                // so a header common to three sections is read once, at its first reference.
                if (ziel == paket.ziele.end() || ziel->second.empty() || genommen.count(ziel->second)) continue;
                if (!paket.archiv.find(ziel->second)) continue;
                genommen.insert(ziel->second);
                auto baum = paket.teil(ziel->second);
                if (!baum) continue;
                try {
                    // Changes are resolved before the fields are removed, so felder_entfernen
                    // works on the runs of the wanted version. If resolving fails, the part is
                    // still used and its text is not lost.
                    revisionen_aufloesen(baum->root(), original);
                } catch (const std::exception&) {
                    stille_ausnahme("extract._docx_nebenteile:revisionen");
                }
                felder_entfernen(baum->root());
                out.push_back({kopf ? "kopf" : "fuss", std::move(*baum)});
            }
        }
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_nebenteile");
    }
    return out;
}

// The row lines of a table; a table whose cells cannot be walked gives its simpler lines and is
// counted, so that its text still takes part in the comparison.
std::vector<std::u32string> tabellenzeilen_oder_einfach(const Node& tbl, bool original, int& vereinfacht) {
    // Only outermost tables come through here. A failure anywhere inside, even in a deeply nested
    // table, makes the whole outer table fall back and raises the counter by one.
    try {
        return tabellenzeilen(tbl, original);
    } catch (const std::exception&) {
        stille_ausnahme("extract._docx_table_rows");
        ++vereinfacht;
        return tabelle_einfach(tbl, original);
    }
}

std::vector<std::u32string> noten(const Paket& paket, bool original, int& vereinfacht) {
    std::vector<std::u32string> out;
    for (const auto& [teilname, element] : {std::pair{"word/footnotes.xml", "footnote"}, std::pair{"word/endnotes.xml", "endnote"}}) {
        auto baum = paket.teil(teilname);
        if (!baum) continue;
        try {
            revisionen_aufloesen(baum->root(), original);
        } catch (const std::exception&) {
            stille_ausnahme("extract._docx_noten:revisionen");
        }
        for (const Node& note : wml::kinder(baum->root(), element)) {
            // Word stores the separator lines between text and notes as notes too, marked by a
            // type; they hold no text of the document.
            if (wml::attr(note, "type")) continue;
            std::vector<std::u32string> teile;
            for (const Node& b : blockelemente(note)) {
                if (wml::ist(b, "p")) {
                    teile.push_back(absatz_rohtext(b, original));
                    for (const Node& q : textfeld_absaetze(b)) teile.push_back(absatz_rohtext(q, original));
                } else {
                    for (auto& z : tabellenzeilen_oder_einfach(b, original, vereinfacht)) teile.push_back(std::move(z));
                }
            }
            teile.erase(std::remove_if(teile.begin(), teile.end(), [](const std::u32string& t) { return t.empty(); }),
                        teile.end());
            // One note becomes one paragraph, however many paragraphs, text boxes or table rows it
            // holds.
            std::u32string t = clean_text(text::join(teile, U" "));
            if (!t.empty()) out.push_back(std::move(t));
        }
    }
    return out;
}

// Appends to doc in the order of the calls. It keeps a reference to the package, which must
// therefore outlive it. The document defaults read in the constructor step in where a paragraph's
// style chain names no font or size.
class DocxLeser {
public:
    DocxLeser(const Paket& paket, bool original) : paket_(paket), original_(original) {
        std::tie(dfont_, dsize_) = docx_defaults(paket);
        zeichen_ = docx_zeichenvorlagen(paket);
    }

    // art is "" for the body, "kopf" for a header and "fuss" for a footer. The paragraph is added
    // first, then its text boxes through a recursive call, then its SmartArt texts. Each style
    // lookup has its own guard, so a failed one leaves a neutral value and the others still run.
    void absatz(const Node& p, const std::string& art) {
        // Tabs and line breaks stay: a contents line keeps its tab before the page number, and
        // the redline writes both back.
        std::u32string text_ = clean_text_keep_breaks(absatz_rohtext(p, original_, &verborgen_));
        Node stil;
        std::pair<bool, bool> betonung{false, false};
        std::pair<std::string, int> schrift{"", 0};
        try {
            stil = para_style(paket_, p);
        } catch (const std::exception&) {
        }
        try {
            betonung = style_chain_emphasis(paket_, stil);
        } catch (const std::exception&) {
        }
        try {
            schrift = style_chain_font(paket_, stil);
        } catch (const std::exception&) {
        }
        std::vector<Lauf> runs;
        try {
            // An empty font name or a size of 0 means that the style chain gave none; then the
            // document default is used.
            const LaufVorgaben vorgaben{betonung.first, betonung.second, schrift.second ? schrift.second : dsize_,
                                        schrift.first.empty() ? dfont_ : schrift.first, paket_.themen};
            runs = docx_paragraph_runs(p, original_, vorgaben, &zeichen_);
        } catch (const std::exception&) {
            runs.clear();
        }
        if (!art.empty()) {
            // The marker goes into the text and in front of the runs alike; with only one of them
            // changed, the comparison further down would discard the runs. An empty paragraph gets
            // no marker and stays empty.
            const std::u32string marke = art == "kopf" ? U"[Kopfzeile]" : U"[Fu\u00DFzeile]";
            if (!text_.empty()) text_ = text::strip(marke + U" " + text_);
            if (!runs.empty()) runs.insert(runs.begin(), Lauf{marke + U" ", engine::RunFormat{}});
        }
        engine::ParaFormat format =
            docx_para_format(paket_, p, dfont_, dsize_, stil, betonung, original_ ? nullptr : &runs);
        if (!art.empty()) format.nebenteil = art;
        std::vector<Lauf> sauber;
        try {
            sauber = clean_runs(runs, true);
            std::u32string zusammen;
            for (const auto& [t, f] : sauber) zusammen += t;
            // Runs are kept only when together they spell exactly the paragraph text. Were the
            // text "a b" and the runs "a" and "b", they would be dropped: an empty list is better
            // than formats laid over the wrong characters.
            if (zusammen != text_) sauber.clear();
        } catch (const std::exception&) {
            sauber.clear();
        }
        hinzufuegen(std::move(text_), std::move(format), std::move(sauber));
        for (const Node& q : textfeld_absaetze(p)) absatz(q, art);
        for (auto& t : smartart_texte(paket_, p)) {
            engine::ParaFormat f;
            f.nebenteil = art;
            hinzufuegen(std::move(t), std::move(f), {});
        }
    }

    void tabelle(const Node& tbl, const std::string& art) {
        for (auto& z : tabellenzeilen_oder_einfach(tbl, original_, tabellen_vereinfacht_)) {
            engine::ParaFormat f;
            f.tabelle = true;
            f.zellen = true;
            f.nebenteil = art;
            if (!art.empty()) z = (art == "kopf" ? U"[Kopfzeile] " : U"[Fu\u00DFzeile] ") + z;
            hinzufuegen(std::move(z), std::move(f), {});
        }
    }

    void bloecke(const Node& container, const std::string& art) {
        for (const Node& b : blockelemente(container)) {
            // Whatever is not a paragraph is handled as a table, which relies on blockelemente
            // giving only these two kinds.
            if (wml::ist(b, "p"))
                absatz(b, art);
            else
                tabelle(b, art);
        }
    }

    // The only place that appends to doc's lists. It adds one entry to each of the three, so index
    // i means the same paragraph in all of them; extract_docx relies on this when it trims them.
    void hinzufuegen(std::u32string text_, engine::ParaFormat format, std::vector<Lauf> runs) {
        format.quelle = "docx";
        doc.paragraphs.push_back(std::move(text_));
        doc.formats.push_back(std::move(format));
        doc.runs.push_back(std::move(runs));
    }

    ExtractedDocument doc;
    int verborgen_ = 0;
    int tabellen_vereinfacht_ = 0;

private:
    const Paket& paket_;
    bool original_;
    std::string dfont_;
    int dsize_ = engine::DEFAULT_SIZE_HALFPT;
    Zeichenvorlagen zeichen_;
};

// Cuts the instruction into words and compares each in upper case with the list. "page \*
// MERGEFORMAT" matches at the first blank; "PAGEREF _Toc1" yields the words PAGEREF and _TOC1, and
// neither is listed.
bool wortweise_fluechtig(std::string_view anweisung) {
    static const std::set<std::string, std::less<>> FLUECHTIG = {"PAGE",     "NUMPAGES",  "SECTIONPAGES",
                                                                 "DATE",     "TIME",      "SAVEDATE",
                                                                 "PRINTDATE", "CREATEDATE", "FILENAME"};
    std::string wort;
    const auto pruefen = [&]() {
        const bool treffer = FLUECHTIG.count(wort) > 0;
        // Cleared on a miss as well, so that the next word starts empty.
        wort.clear();
        return treffer;
    };
    for (char c : anweisung) {
        // Digits, the underscore and all bytes of non-ASCII UTF-8 characters belong to a word, so
        // PAGE inside a longer name does not count as a word of its own.
        const bool wortzeichen = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                 c == '_' || static_cast<unsigned char>(c) >= 0x80;
        if (wortzeichen) {
            wort.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        } else if (!wort.empty() && pruefen()) {
            return true;
        }
    }
    // The last word has no separator behind it; an instruction of just "NUMPAGES" is recognised
    // only here.
    return !wort.empty() && pruefen();
}

Node naechster_absatz(const Node& n) {
    Node e = n.parent();
    while (e && !wml::ist(e, "p")) e = e.parent();
    return e;
}

}  // namespace

bool feld_fluechtig(std::string_view anweisung) { return wortweise_fluechtig(anweisung); }

void felder_entfernen(const Node& root) {
    std::vector<Node> einfach = wml::alle(root, "fldSimple");
    // Backwards in document order, an inner field comes before the field around it. It is thus
    // judged and removed while still attached, not after its outer field has gone.
    std::reverse(einfach.begin(), einfach.end());
    for (Node f : einfach)
        if (feld_fluechtig(wml::attr(f, "instr").value_or(""))) f.remove();

    for (const Node& p : wml::alle(root, "p")) {
        // A paragraph inside a field result that went with its field (a text box) is gone too.
        if (!root.contains(p)) continue;
        // Holds the runs since the latest begin mark; without a value, the walk is outside any
        // field. A field that does not end within its paragraph never reaches weg and stays.
        std::optional<std::vector<Node>> gruppe;
        std::vector<std::string> anweisung;
        std::vector<Node> weg;
        for (const Node& r : wml::alle(p, "r")) {
            // The runs of a text box anchored here belong to the box's own paragraph and are
            // handled when its turn comes; mixed in, they could disturb the begin and end marks of
            // this one.
            if (!(naechster_absatz(r) == p)) continue;
            const Node zeichen = wml::kind(r, "fldChar");
            const std::string typ = zeichen ? wml::attr(zeichen, "fldCharType").value_or("") : "";
            if (typ == "begin") {
                // A second begin replaces the group of the outer field. With begin A, begin B,
                // end, end, the first end closes B and the second finds no group, so A's own runs
                // stay.
                gruppe = std::vector<Node>{r};
                anweisung.clear();
                continue;
            }
            if (!gruppe) continue;
            gruppe->push_back(r);
            if (const Node instr = wml::kind(r, "instrText")) anweisung.push_back(instr.text());
            if (typ == "end") {
                std::string ganz;
                for (const auto& a : anweisung) ganz += (ganz.empty() ? "" : " ") + a;
                if (feld_fluechtig(ganz)) weg.insert(weg.end(), gruppe->begin(), gruppe->end());
                gruppe.reset();
            }
        }
        // Removal waits until the paragraph has been walked: a run may contain a text box with
        // further runs, and these must still have their parents when naechster_absatz climbs from
        // them.
        for (const Node& r : weg) r.remove();
    }
}

std::vector<std::u32string> tabellenzeilen(const Node& tbl, bool original) { return tabellenzeilen_tief(tbl, original, 0); }

void revisionen_aufloesen(const Node& root, bool original) {
    if (original) {
        verwerfe_in_teil(root);
        return;
    }
    // Accepting a deleted row removes it with its content. This and the merging of paragraphs look
    // for deletion marks, so flatten_revisions comes last.
    for (Node tr : wml::alle(root, "tr"))
        if (wml::kind(wml::kind(tr, "trPr"), "del")) tr.remove();
    wml::merge_deleted_paragraph_marks(root);
    wml::flatten_revisions(root);
}

}  // namespace docx

// Reads the main part as a stream and stops at the first hit, so a caller can ask without building
// the whole tree.
bool docx_hat_revisionen(const zip::Archive& paket) {
    try {
        const std::string haupt = docx::hauptteil_name(paket);
        if (haupt.empty()) return false;
        const auto leser = teil_strom(paket, haupt);
        if (!leser) return false;
        while (leser->next()) {
            if (leser->kind() != xml::StreamReader::Kind::Element || !wml::ist_w_namensraum(leser->ns())) continue;
            const std::string_view name = leser->name();
            if (name == "ins" || name == "del" || name == "moveFrom" || name == "moveTo") return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

namespace {

// The same test on the main part as already parsed: an element of the Word namespace named
// ins, del, moveFrom or moveTo anywhere below.
bool hat_revisionen(const xml::Node& n) {
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element()) continue;
        if (wml::ist_w_namensraum(c.ns())) {
            const std::string_view name = c.name();
            if (name == "ins" || name == "del" || name == "moveFrom" || name == "moveTo") return true;
        }
        if (hat_revisionen(c)) return true;
    }
    return false;
}

// The pending changes below n: each inserted, deleted or moved stretch (w:ins, w:del,
// w:moveFrom, w:moveTo), and a paragraph mark inserted or deleted in a paragraph that holds no
// stretch of the same kind (with one, the mark goes with it, as Word counts them).
std::size_t offene_aenderungen(const xml::Node& n) {
    std::size_t zahl = 0;
    for (Node c = n.first_child(); c; c = c.next()) {
        if (!c.is_element()) continue;
        if (wml::ist_w_namensraum(c.ns())) {
            const std::string_view name = c.name();
            // The change marks in here belong to the paragraph mark and are counted at the
            // paragraph below; descending would count them a second time.
            if (name == "rPr") continue;
            if (name == "ins" || name == "del" || name == "moveFrom" || name == "moveTo") ++zahl;
            if (name == "p") {
                const Node marke = wml::kind(wml::kind(c, "pPr"), "rPr");
                for (const char* art : {"ins", "del"})
                    if (wml::kind(marke, art) && !wml::kind(c, art)) ++zahl;
            }
        }
        zahl += offene_aenderungen(c);
    }
    return zahl;
}

}  // namespace

ExtractedDocument extract_docx(const fs::path& path, const std::string& revision_mode, std::string_view lang,
                               const xml::Document* hauptteil, std::string_view anzeigename) {
    using namespace docx;
    const bool original = revision_mode == "original";
    Paket paket = oeffnen(path, lang, hauptteil);
    const bool revisionen = hat_revisionen(paket.dokument.root());
    // Counted before anything is resolved, and only when the changes will be accepted; otherwise
    // it stays 0 and no notice is added.
    const std::size_t offen = revisionen && !original ? offene_aenderungen(paket.dokument.root()) : 0;

    if (revisionen && original) {
        try {
            formatrevisionen_zuruecknehmen(paket.dokument.root());
        } catch (const std::exception&) {
            stille_ausnahme("extract._extract_docx:341");
        }
    }
    // The changes are resolved on a tree of its own, so that the package's tree remains as a
    // fallback. It is a separate tree, so the format changes have to be taken back on it as well.
    std::optional<xml::Document> fassung;
    if (revisionen) {
        try {
            fassung = paket.teil(paket.hauptteil);
            if (fassung && original) formatrevisionen_zuruecknehmen(fassung->root());
        } catch (const std::exception&) {
            stille_ausnahme("extract._revisionsfassung:kopie");
            fassung.reset();
        }
        if (fassung) {
            try {
                revisionen_aufloesen(fassung->root(), original);
            } catch (const std::exception&) {
                stille_ausnahme("extract._revisionsfassung:aufloesen");
                // A half-resolved tree could mix both versions, so it is dropped and the body
                // comes from the package's tree. The text functions are given the version too.
                fassung.reset();
            }
        }
    }
    Node body = fassung ? wml::kind(fassung->root(), "body") : Node();
    if (!body) body = paket.body();

    DocxLeser leser(paket, original);
    // Sections are looked up in the package's tree, not the resolved one, so a header does not
    // depend on whether the paragraph holding its section survived the resolving. teile owns the
    // trees and must live until the loop below is done.
    std::vector<Nebenteil> teile = nebenteile(paket, paket.body(), original);
    for (const char* art : {"kopf", "", "fuss"}) {
        if (std::string_view(art).empty()) {
            // Outside any guard, unlike the headers and footers: without its body the document
            // would be worthless, so a failure here goes to the caller.
            leser.bloecke(body, "");
            continue;
        }
        try {
            // The guard surrounds the loop. After a failure, paragraphs already added stay, while
            // the remaining parts of the same kind are skipped.
            for (const Nebenteil& t : teile)
                if (t.art == art) leser.bloecke(t.baum.root(), art);
        } catch (const std::exception&) {
            stille_ausnahme(std::string_view(art) == "kopf" ? "extract._extract_docx:kopfzeilen"
                                                            : "extract._extract_docx:fusszeilen");
        }
    }
    try {
        for (auto& t : noten(paket, original, leser.tabellen_vereinfacht_)) leser.hinzufuegen(std::move(t), engine::ParaFormat{}, {});
    } catch (const std::exception&) {
        stille_ausnahme("extract._extract_docx:noten");
    }

    ExtractedDocument& doc = leser.doc;
    // Empty paragraphs are cut only at the two ends: "", "A", "", "B", "" gives anfang 1 and ende
    // 4 and leaves "A", "", "B". If all are empty, both equal the size and the lists end up empty.
    std::size_t anfang = 0;
    std::size_t ende = doc.paragraphs.size();
    while (anfang < ende && doc.paragraphs[anfang].empty()) ++anfang;
    while (ende > anfang && doc.paragraphs[ende - 1].empty()) --ende;
    const auto kuerzen = [&](auto& liste) {
        // The tail goes first, because erasing the front would shift the positions that ende
        // refers to. All three lists are cut by the same range and stay parallel.
        liste.erase(liste.begin() + static_cast<std::ptrdiff_t>(ende), liste.end());
        liste.erase(liste.begin(), liste.begin() + static_cast<std::ptrdiff_t>(anfang));
    };
    kuerzen(doc.paragraphs);
    kuerzen(doc.formats);
    kuerzen(doc.runs);

    if (leser.verborgen_ > 0) doc.warnings.push_back(tr("warn_docx_verborgen", lang, {{"n", leser.verborgen_}}));
    if (leser.tabellen_vereinfacht_ > 0)
        doc.warnings.push_back(tr("warn_docx_tabellen", lang, {{"n", leser.tabellen_vereinfacht_}}));
    if (offen > 0) {
        const std::string name = anzeigename.empty() ? path.filename().string() : std::string(anzeigename);
        doc.warnings.push_back(tr("warn_docx_offene_aenderungen", lang, {{"f", name}, {"n", offen}}));
    }
    doc.source_path = path;
    doc.source_format = "DOCX";
    // Tells that the file contains tracked changes, whichever version was read and even if
    // resolving them failed.
    doc.has_revisions = revisionen;
    // doc is a reference to a member of leser, so without std::move the return would copy all the
    // lists.
    return std::move(doc);
}

}  // namespace quarvel::reading
