/*
 * Turns a paragraph comparison into a Word document body with tracked revisions, followed by the
 * report appendix and the page setup. document_xml first finds stretches of tab-separated
 * paragraphs that become tables, then walks the paragraphs in order and writes each as a plain
 * paragraph or as part of its table. Both paths share one Koerper, which supplies revision ids and
 * remembers open move ranges, so text must pass through it in document order and leftover ranges
 * are closed only after the last paragraph. Columns follow the new text where it has visible
 * content and tabs.
 */
#include "quarvel/reports/output_docx.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "quarvel/reports/ooxml_namen.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace quarvel::reports {

namespace fs = std::filesystem;
using engine::DiffParagraph;
using engine::ParaFormat;
using engine::RunFormat;
using engine::Segment;

namespace {

// Unchanged text counts as new only, so what ist_gestrichen selects is just the removed text and
// not the whole old paragraph.
bool ist_neu(const std::string& op) { return op == "equal" || op == "insert" || op == "move_to"; }
bool ist_gestrichen(const std::string& op) { return op == "delete" || op == "move_from"; }

bool hat_inhalt(std::u32string_view s) {
    return std::any_of(s.begin(), s.end(), [](char32_t c) { return !text::is_space(c); });
}
bool hat_tab(std::u32string_view s) { return s.find(U'\t') != std::u32string_view::npos; }

std::u32string seite(const Segmente& segments, bool neu) {
    std::u32string aus;
    for (const auto& s : segments)
        if (neu ? ist_neu(s.op) : ist_gestrichen(s.op)) aus += s.text;
    return aus;
}

std::u32string alles(const Segmente& segments) {
    std::u32string aus;
    for (const auto& s : segments) aus += s.text;
    return aus;
}

// Paragraph run properties of a ParaFormat: bold, italic, underline, size, font.
RunProps absatz_props(const std::optional<ParaFormat>& fmt) {
    RunProps p;
    if (!fmt) return p;
    p.bold = fmt->bold;
    p.italic = fmt->italic;
    p.underline = fmt->underline;
    p.size = fmt->effective_size_halfpt(0);
    p.font = fmt->font;
    return p;
}

// A run without its own size or font takes the paragraph's. Bold, italic and the other switches
// come from the run alone, so a plain run in a bold paragraph stays plain. Superscript wins when
// both positions are set.
RunProps lauf_props(const RunFormat& rf, const RunProps& absatz) {
    RunProps p;
    p.bold = rf.bold;
    p.italic = rf.italic;
    p.underline = rf.underline;
    p.strike = rf.strike;
    p.highlight = rf.highlight;
    p.color = rf.color;
    p.superscript = rf.superscript;
    p.subscript = !rf.superscript && rf.subscript;
    p.size = rf.size_halfpt > 0 ? rf.size_halfpt : absatz.size;
    p.font = !rf.font.empty() ? rf.font : absatz.font;
    return p;
}

// The text of a segment cut at tabs into pieces; runs follow the pieces' characters.
struct Stueck {
    std::u32string text;
    std::optional<std::vector<std::pair<std::u32string, RunFormat>>> runs;
};

// Cuts at each tab and drops the tab, so n tabs give n + 1 pieces, some of them possibly empty. A
// bold run "ab<tab>c" becomes the pieces "ab" and "c", each with its own bold run. When the
// segment has runs, the pieces are built from them and not from the segment's text.
std::vector<Stueck> an_tabs_schneiden(const Segment& s) {
    std::vector<Stueck> stuecke(1);
    auto neues_stueck = [&] {
        stuecke.emplace_back();
        if (s.runs) stuecke.back().runs.emplace();
    };
    if (!s.runs) {
        for (char32_t c : s.text) {
            if (c == U'\t')
                neues_stueck();
            else
                stuecke.back().text.push_back(c);
        }
        return stuecke;
    }
    stuecke.back().runs.emplace();
    for (const auto& [t, rf] : *s.runs) {
        // A run is opened only when its first character arrives, so a tab at the start or end of a
        // source run leaves no empty run behind.
        bool neuer_lauf = true;
        for (char32_t c : t) {
            if (c == U'\t') {
                neues_stueck();
                neuer_lauf = true;
                continue;
            }
            // Fetched anew for each character, because neues_stueck grows the vector and may move
            // its elements.
            Stueck& st = stuecke.back();
            st.text.push_back(c);
            if (neuer_lauf) st.runs->emplace_back(std::u32string(), rf);
            neuer_lauf = false;
            st.runs->back().first.push_back(c);
        }
    }
    return stuecke;
}

// The copy keeps the operation and the move id, so a cut piece still belongs to the same revision
// or move as its source.
Segment kopie_mit(const Segment& s, std::u32string text,
                  std::optional<std::vector<std::pair<std::u32string, RunFormat>>> runs) {
    Segment k = s;
    k.text = std::move(text);
    k.runs = std::move(runs);
    return k;
}

// Cuts segments into cells at the tabs of the splitting operations, without fitting the count.
std::vector<Segmente> zellen_schneiden(const Segmente& segments, const std::set<std::string>& teilend) {
    // Starts with one cell, so even an empty list yields a cell.
    std::vector<Segmente> zellen(1);
    for (const auto& s : segments) {
        if (!hat_tab(s.text)) {
            zellen.back().push_back(s);
        } else if (!teilend.count(s.op)) {
            // A tab on a side that does not set the columns must not open a cell, or deleted text
            // would push the new text out of its column. It becomes a space, which keeps the words
            // apart.
            zellen.back().push_back(ersetze_tab(s));
        } else {
            const auto stuecke = an_tabs_schneiden(s);
            for (std::size_t i = 0; i < stuecke.size(); ++i) {
                // The first piece continues the current cell and each later one opens the next. An
                // empty piece still opens its cell but adds no segment to it.
                if (i > 0) zellen.emplace_back();
                if (!stuecke[i].text.empty()) zellen.back().push_back(kopie_mit(s, stuecke[i].text, stuecke[i].runs));
            }
        }
    }
    return zellen;
}

// Used where no new text sets the columns, so that tabs in deleted or moved-away text cut cells as
// well.
const std::set<std::string> ALLE_OPS = {"equal", "insert", "delete", "move_from", "move_to"};

// State of one half of a move, counted in characters. gesamt is the length in the whole comparison
// and geschrieben the part written so far. A bereich_id of 0 means that the range has not been
// started.
struct Bewegung {
    std::size_t gesamt = 0;
    std::size_t geschrieben = 0;
    int bereich_id = 0;
    bool offen = false;
};

// The body of one build: revision context, date, flat switch and move bookkeeping.
class Koerper {
public:
    // The lengths are summed over the whole comparison before anything is written, because gepaart
    // must know of a partner that may come much later in the document. Empty segments are left
    // out, so a half without text is no partner.
    Koerper(const engine::CompareResult& result, std::string_view author, bool flat)
        : ctx_(author), autor_(xml_escape(author)), datum_(revisionsdatum()), flat_(flat) {
        for (const auto& p : result.paragraphs)
            for (const auto& s : p.segments)
                if ((s.op == "move_from" || s.op == "move_to") && !s.text.empty())
                    bewegungen_[{s.op, s.move_id}].gesamt += s.text.size();
    }

    BuildContext& ctx() { return ctx_; }

    // Draws a new id on each call, so the result belongs to one element and must not be reused for
    // a second. The author name is already escaped here.
    std::string revisionsattribute() {
        return "w:id=\"" + std::to_string(ctx_.next_id()) + "\" w:author=\"" + autor_ + "\" w:date=\"" + datum_ + "\"";
    }

    // Runs of a list of segments with their revision wrappers and move ranges.
    std::string laeufe(const Segmente& segments, const RunProps& absatz) {
        std::string aus;
        for (const auto& s : segments) {
            if (s.text.empty()) continue;
            const bool bewegt = (s.op == "move_from" || s.op == "move_to") && gepaart(s);
            // A move half without its partner would leave a move range Word repairs; it is
            // written as the deletion or insertion it amounts to.
            const std::string op = bewegt || (s.op != "move_from" && s.op != "move_to") ? s.op
                                   : s.op == "move_from"                                 ? "delete"
                                                                                         : "insert";
            if (bewegt) aus += bereich_oeffnen(s);
            for (const auto& [text, props] : teillaeufe(s, absatz)) aus += stueck(op, text, props);
            if (bewegt) aus += bereich_pruefen(s);
        }
        return aus;
    }

    // The paragraph holding the ends of ranges still open, in the order they were opened.
    std::string offene_bereiche() {
        // Needed because tabs used as cell cuts are counted in gesamt but never written. A moved
        // "a<tab>b" has length 3, yet its two cells write only 2 characters, so bereich_pruefen
        // leaves the range open. Call this after the last paragraph; an empty result means nothing
        // was left open.
        std::string enden;
        for (const auto& schluessel : reihenfolge_) {
            Bewegung& b = bewegungen_[schluessel];
            if (!b.offen) continue;
            enden += ende(schluessel.first, b);
        }
        return enden.empty() ? std::string() : "<w:p>" + enden + "</w:p>";
    }

    bool flat() const { return flat_; }

private:
    bool gepaart(const Segment& s) const {
        const auto partner = bewegungen_.find({s.op == "move_from" ? "move_to" : "move_from", s.move_id});
        return partner != bewegungen_.end() && partner->second.gesamt > 0;
    }

    // Runs replace the segment's text when they are present; otherwise the whole text becomes one
    // part with the paragraph's properties.
    std::vector<std::pair<std::u32string, RunProps>> teillaeufe(const Segment& s, const RunProps& absatz) {
        std::vector<std::pair<std::u32string, RunProps>> aus;
        if (s.runs) {
            for (const auto& [t, rf] : *s.runs)
                if (!t.empty()) aus.emplace_back(t, lauf_props(rf, absatz));
        } else {
            aus.emplace_back(s.text, absatz);
        }
        return aus;
    }

    std::string stueck(const std::string& op, const std::u32string& text, const RunProps& basis) {
        if (op == "equal") return run(std::u32string_view(text), basis);
        std::string tag = op == "insert" ? "w:ins" : op == "delete" ? "w:del" : op == "move_from" ? "w:moveFrom" : "w:moveTo";
        RunProps sichtbar = basis;
        // The flat form shows the change in the ordinary formatting as well, with colour plus
        // underline for arriving text and strike for leaving text. The revision element is written
        // in both forms.
        if (flat_) {
            if (op == "insert") {
                sichtbar.color = engine::COLOR_INSERT;
                sichtbar.underline = true;
            } else if (op == "delete") {
                sichtbar.color = engine::COLOR_DELETE;
                sichtbar.strike = true;
            } else {
                sichtbar.color = engine::COLOR_MOVE;
                if (op == "move_from")
                    sichtbar.strike = true;
                else
                    sichtbar.underline = true;
            }
        }
        const std::string kopf = "<" + tag + " " + revisionsattribute() + ">";
        // The flag is set for deletions only: WordprocessingML keeps text inside w:del in
        // w:delText, but text inside w:moveFrom in w:t. basis goes along as the formatting without
        // the colour marks.
        return kopf + run(std::u32string_view(text), sichtbar, op == "delete", basis, &ctx_) + "</" + tag + ">";
    }

    std::string bereich_oeffnen(const Segment& s) {
        const std::pair<std::string, int> schluessel{s.op, s.move_id};
        Bewegung& b = bewegungen_[schluessel];
        std::string aus;
        // The start is written once per half, before its first segment, even if the half spans
        // several paragraphs. Both halves carry the same w:name, such as "move3" for move id 3,
        // which is how Word pairs them.
        if (b.bereich_id == 0) {
            b.bereich_id = ctx_.next_id();
            b.offen = true;
            reihenfolge_.push_back(schluessel);
            const std::string tag = s.op == "move_from" ? "w:moveFromRangeStart" : "w:moveToRangeStart";
            aus = "<" + tag + " w:id=\"" + std::to_string(b.bereich_id) + "\" w:name=\"move" +
                  std::to_string(s.move_id) + "\" w:author=\"" + autor_ + "\" w:date=\"" + datum_ + "\"/>";
        }
        b.geschrieben += s.text.size();
        return aus;
    }

    std::string bereich_pruefen(const Segment& s) {
        Bewegung& b = bewegungen_[{s.op, s.move_id}];
        // Runs after the segment's text is out, so the end marker follows the last character of
        // the half. Until then the range stays open across segments and paragraphs.
        if (b.offen && b.geschrieben >= b.gesamt) return ende(s.op, b);
        return {};
    }

    // The end marker names its start by w:id alone, so it reuses bereich_id and draws no new one.
    std::string ende(const std::string& op, Bewegung& b) {
        b.offen = false;
        const std::string tag = op == "move_from" ? "w:moveFromRangeEnd" : "w:moveToRangeEnd";
        return "<" + tag + " w:id=\"" + std::to_string(b.bereich_id) + "\"/>";
    }

    BuildContext ctx_;
    std::string autor_;
    std::string datum_;
    bool flat_;
    std::map<std::pair<std::string, int>, Bewegung> bewegungen_;
    // The map is sorted by operation and move id, so the order of opening has to be kept
    // separately.
    std::vector<std::pair<std::string, int>> reihenfolge_;
};

int begrenzt(int twips) { return std::clamp(twips, 0, IND_MAX); }

// Child elements of w:pPr have a fixed sequence in the schema, and the appends below follow it:
// keepNext, pBdr, spacing, ind, jc, outlineLvl, rPr. A new property must go in at its own place.
// An empty result lets the caller leave w:pPr out.
std::string absatz_eigenschaften(const DiffParagraph& p, Koerper& k) {
    std::string x;
    const int ebene = p.fmt ? p.fmt->heading : 0;
    if (ebene > 0) x += "<w:keepNext/>";
    if (k.flat()) {
        if (const auto farbe = engine::balkenfarbe(p))
            x += "<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"8\" w:color=\"" + *farbe + "\"/></w:pBdr>";
    }
    if (ebene > 0) x += "<w:spacing w:before=\"240\" w:after=\"120\"/>";
    if (p.fmt) {
        // Negative values are clamped to 0, and a 0 is not written at all.
        const int links = begrenzt(p.fmt->indent_twips);
        const int haengend = begrenzt(p.fmt->hanging_twips);
        const int erste = begrenzt(p.fmt->first_line_twips);
        std::string ind;
        if (links) ind += " w:left=\"" + std::to_string(links) + "\"";
        // A hanging indent excludes a first-line indent, so the latter is used only when the
        // former is 0.
        if (haengend)
            ind += " w:hanging=\"" + std::to_string(haengend) + "\"";
        else if (erste)
            ind += " w:firstLine=\"" + std::to_string(erste) + "\"";
        if (!ind.empty()) x += "<w:ind" + ind + "/>";
        const std::string& a = p.fmt->align;
        if (a == "center" || a == "right" || a == "both") x += "<w:jc w:val=\"" + a + "\"/>";
    }
    // Word counts outline levels from 0, so heading 1 becomes level 0.
    if (ebene > 0) x += "<w:outlineLvl w:val=\"" + std::to_string(ebene - 1) + "\"/>";
    // A revision in the paragraph mark's run properties tracks the paragraph break itself, apart
    // from the text.
    if (!p.suppress_break_mark && (p.break_op == "insert" || p.break_op == "delete")) {
        const std::string tag = p.break_op == "insert" ? "w:ins" : "w:del";
        x += "<w:rPr><" + tag + " " + k.revisionsattribute() + "/></w:rPr>";
    }
    return x;
}

std::string tabelle_schreiben(const std::vector<DiffParagraph>& paragraphs, const Tabellenbereich& bereich, Koerper& k) {
    std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/>" + tabellenrahmen("single", 4, "BFBFBF") +
                    "<w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
    // The grid is in twips while the cells use fiftieths of a percent. A width of 2500, half the
    // table, gives 9000 * 2500 / 5000 = 4500.
    for (int b : bereich.breiten) x += "<w:gridCol w:w=\"" + std::to_string(9000 * b / 5000) + "\"/>";
    x += "</w:tblGrid>";
    for (int index : bereich.zeilen) {
        const DiffParagraph& p = paragraphs[static_cast<std::size_t>(index)];
        const RunProps absatz = absatz_props(p.fmt);
        const auto teilend_absatz = teilende_seite(p);
        for (const auto& gruppe : zeilengruppen(p.segments)) {
            const bool hat_neue = std::any_of(gruppe.begin(), gruppe.end(), [](const Segment& s) { return ist_neu(s.op); });
            // A group of removed text alone is cut at its own tabs. With the paragraph's set,
            // which may hold the new operations only, its tabs would turn into spaces and the row
            // would end up in one cell.
            const auto zellen = segmente_in_zellen(gruppe, hat_neue ? teilend_absatz : ALLE_OPS, bereich.spalten);
            x += "<w:tr>";
            for (std::size_t c = 0; c < zellen.size(); ++c)
                x += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(bereich.breiten[c]) +
                     "\" w:type=\"pct\"/></w:tcPr><w:p>" + k.laeufe(zellen[c], absatz) + "</w:p></w:tc>";
            x += "</w:tr>";
        }
    }
    // The empty paragraph keeps two tables in a row apart, since Word joins tables that directly
    // follow each other.
    return x + "</w:tbl><w:p/>";
}

// A4 in twips, with width and height exchanged for landscape; w:orient alone would not turn the
// page.
std::string sektion(bool quer) {
    if (quer)
        return "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/><w:pgMar w:top=\"1134\" "
               "w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"708\" w:footer=\"708\" "
               "w:gutter=\"0\"/></w:sectPr>";
    return "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
           "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
}

}  // namespace

// Counts on the new side and turns to the removed text only when the new side has no visible
// content. "a<tab>b<tab>c" gives 3, and a paragraph without tabs gives 1.
int zellenzahl(const DiffParagraph& paragraph) {
    std::u32string s = seite(paragraph.segments, true);
    if (!hat_inhalt(s)) s = seite(paragraph.segments, false);
    if (!hat_tab(s)) return 1;
    return static_cast<int>(std::count(s.begin(), s.end(), U'\t')) + 1;
}

std::set<std::string> teilende_seite(const DiffParagraph& paragraph) {
    const std::u32string neu = seite(paragraph.segments, true);
    if (hat_inhalt(neu) && hat_tab(neu)) return {"equal", "insert", "move_to"};
    return ALLE_OPS;
}

// Gathers neighbouring paragraphs into a run and keeps it if it has enough rows and a permitted
// number of columns. The paragraphs of a rejected run are in no range and are written as plain
// paragraphs.
std::vector<Tabellenbereich> tabellenbereiche(const std::vector<DiffParagraph>& paragraphs) {
    std::vector<Tabellenbereich> bereiche;
    std::vector<int> lauf;
    auto abschliessen = [&] {
        if (static_cast<int>(lauf.size()) >= TAB_MIN_ZEILEN) {
            int spalten = 0;
            for (int i : lauf) spalten = std::max(spalten, zellenzahl(paragraphs[static_cast<std::size_t>(i)]));
            if (spalten >= 2 && spalten <= TAB_MAX_SPALTEN)
                bereiche.push_back({lauf, spalten, spaltenbreiten(paragraphs, lauf, spalten)});
        }
        lauf.clear();
    };
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const bool tabelle = paragraphs[i].fmt && paragraphs[i].fmt->tabelle;
        // A Word paragraph that is no table row keeps its tabs as tabs.
        const bool word_absatz = paragraphs[i].fmt && paragraphs[i].fmt->quelle == "docx" && !tabelle;
        const int n = word_absatz ? 1 : zellenzahl(paragraphs[i]);
        // Two cells are weak evidence, since one tab also occurs in ordinary text. They continue a
        // run but start one only if the paragraph is marked as a table row.
        if (n >= 3 || (n == 2 && (!lauf.empty() || tabelle)))
            lauf.push_back(static_cast<int>(i));
        else
            abschliessen();
    }
    abschliessen();
    return bereiche;
}

// Widths are in fiftieths of a percent, 5000 being the full table. Longest texts of 2 and 100
// characters give weights 8 and 64, hence 555 and 4444; the 1 lost in rounding goes to the wider
// column, making 4445.
std::vector<int> spaltenbreiten(const std::vector<DiffParagraph>& paragraphs, const std::vector<int>& zeilen,
                                int spalten) {
    std::vector<std::size_t> laengen(static_cast<std::size_t>(spalten), 0);
    for (int index : zeilen) {
        const DiffParagraph& p = paragraphs[static_cast<std::size_t>(index)];
        const auto zellen = zellen_schneiden(p.segments, teilende_seite(p));
        for (std::size_t c = 0; c < zellen.size() && c < laengen.size(); ++c) {
            const std::u32string gefaltet = text::join(text::split(alles(zellen[c])), U" ");
            laengen[c] = std::max(laengen[c], gefaltet.size());
        }
    }
    std::vector<long> gewichte;
    // Lengths count between 4 and 60 only, so an empty column keeps some room and one long text
    // cannot take nearly everything.
    for (std::size_t l : laengen) gewichte.push_back(std::min<long>(std::max<long>(static_cast<long>(l), 4), 60) + 4);
    const long summe = std::accumulate(gewichte.begin(), gewichte.end(), 0L);
    // A column is at least 400 fiftieths of a percent wide, or an equal share where the table has
    // too many columns for that. The widths add up to the whole table: what the minimum added is
    // taken back from the widest columns, never below the minimum (a negative grid width makes
    // the package invalid).
    const int minimum = std::min(400, 5000 / std::max(spalten, 1));
    std::vector<int> breiten;
    for (long g : gewichte) breiten.push_back(std::max(static_cast<int>(5000 * g / summe), minimum));
    int rest = 5000 - std::accumulate(breiten.begin(), breiten.end(), 0);
    // With one column of 60 characters and nine empty ones, the first gets 2352 and the others are
    // raised from 294 to 400, 5952 in all. The loop takes the surplus 952 from the widest, leaving
    // 1400.
    while (rest < 0) {
        int& breiteste = *std::max_element(breiten.begin(), breiten.end());
        const int weg = std::min(-rest, breiteste - minimum);
        if (weg <= 0) break;
        breiteste -= weg;
        rest += weg;
    }
    if (rest > 0) *std::max_element(breiten.begin(), breiten.end()) += rest;
    return breiten;
}

// Decides whether a paragraph holds one table row or several. Removed text at the start or end
// becomes its own row if both it and the remainder have tabs and visible content: deleted
// "a<tab>b" followed by inserted "c<tab>d" gives two rows. Removed text between new text stays in
// the row.
std::vector<Segmente> zeilengruppen(const Segmente& segments) {
    std::vector<Segmente> strecken;
    for (const auto& s : segments) {
        if (strecken.empty() || ist_gestrichen(strecken.back().front().op) != ist_gestrichen(s.op)) strecken.emplace_back();
        strecken.back().push_back(s);
    }
    if (strecken.size() <= 1) return {segments};
    auto zellig = [](const Segmente& teil) {
        const std::u32string t = alles(teil);
        return hat_tab(t) && hat_inhalt(t);
    };
    auto gestrichen = [](const Segmente& teil) { return ist_gestrichen(teil.front().op); };
    auto verbinden = [&](std::size_t von, std::size_t bis) {
        Segmente aus;
        for (std::size_t i = von; i < bis; ++i) aus.insert(aus.end(), strecken[i].begin(), strecken[i].end());
        return aus;
    };
    const bool vorn = gestrichen(strecken.front()) && zellig(strecken.front()) && zellig(verbinden(1, strecken.size()));
    const bool hinten = gestrichen(strecken.back()) && zellig(strecken.back()) &&
                        zellig(verbinden(0, strecken.size() - 1));
    std::vector<Segmente> gruppen;
    const std::size_t anfang = vorn ? 1 : 0;
    const std::size_t schluss = hinten ? strecken.size() - 1 : strecken.size();
    if (vorn) gruppen.push_back(strecken.front());
    if (anfang < schluss) gruppen.push_back(verbinden(anfang, schluss));
    if (hinten) gruppen.push_back(strecken.back());
    return gruppen;
}

// Returns exactly spalten cells, as the grid requires, padding short rows with empty ones. Surplus
// cells are joined in the last: "x", "y", "z" in two columns become "x" and "y z".
std::vector<Segmente> segmente_in_zellen(const Segmente& segments, const std::set<std::string>& teilend, int spalten) {
    std::vector<Segmente> zellen = zellen_schneiden(segments, teilend);
    const auto n = static_cast<std::size_t>(std::max(spalten, 1));
    if (zellen.size() > n) {
        Segmente letzte;
        for (std::size_t c = n - 1; c < zellen.size(); ++c) {
            if (zellen[c].empty()) continue;
            // The joining space copies the preceding segment's operation, so it is accepted or
            // rejected together with that text.
            if (!letzte.empty()) letzte.push_back(kopie_mit(letzte.back(), U" ", std::nullopt));
            letzte.insert(letzte.end(), zellen[c].begin(), zellen[c].end());
        }
        zellen.resize(n);
        zellen[n - 1] = std::move(letzte);
    }
    zellen.resize(n);
    return zellen;
}

// Each tab is replaced by one character in both text and runs, so lengths stay equal and the count
// of moved characters still comes out.
Segment ersetze_tab(const Segment& segment) {
    Segment k = segment;
    std::replace(k.text.begin(), k.text.end(), U'\t', U' ');
    if (k.runs)
        for (auto& [t, rf] : *k.runs) std::replace(t.begin(), t.end(), U'\t', U' ');
    return k;
}

// Landscape needs more than half of the pages: 3 of 4 are enough, 2 of 4 are not. Files that are
// no PDF or cannot be read give false, so an unreadable source yields a portrait page and no
// error.
bool quelle_querformat(const fs::path& path) {
    try {
        if (text::lower(text::from_utf8(path.extension().string())) != U".pdf") return false;
        std::error_code fehler;
        if (!fs::is_regular_file(path, fehler)) return false;
        // The PDF adapter holds the PDF library's process-wide state; no other front end of the
        // library may run beside it.
        const pdf::Dokument doc = pdf::Dokument::oeffnen(path);
        const int seiten = doc.seitenzahl();
        int quer = 0;
        for (int i = 0; i < seiten; ++i) {
            const auto [breite, hoehe] = doc.seitengroesse(i);
            if (breite > hoehe) ++quer;
        }
        return seiten > 0 && quer * 2 > seiten;
    } catch (...) {
        return false;
    }
}

std::string document_xml(const engine::CompareResult& result, const fs::path& file_old, const fs::path& file_new,
                         std::string_view author, std::string_view lang, bool detail,
                         const std::optional<engine::CompareOptions>& options, bool flat,
                         const Herkunftsangaben& herkunft) {
    Koerper k(result, author, flat);
    const auto bereiche = tabellenbereiche(result.paragraphs);
    std::map<int, const Tabellenbereich*> bereich_je_absatz;
    // Points into bereiche, which must stay unchanged while the paragraphs are written.
    for (const auto& b : bereiche)
        for (int i : b.zeilen) bereich_je_absatz[i] = &b;

    std::vector<std::string> teile;
    teile.reserve(result.paragraphs.size() + 8);
    teile.push_back(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"") +
                    std::string(ooxml::W) + "\" xmlns:r=\"" + std::string(ooxml::R) + "\" xmlns:wp=\"" + std::string(ooxml::WP) +
                    "\"><w:body>");
    for (std::size_t i = 0; i < result.paragraphs.size(); ++i) {
        const DiffParagraph& p = result.paragraphs[i];
        const auto treffer = bereich_je_absatz.find(static_cast<int>(i));
        if (treffer != bereich_je_absatz.end()) {
            // The whole table is written at its first row; its other paragraphs are skipped, as
            // their text has already gone through k.
            if (treffer->second->zeilen.front() == static_cast<int>(i))
                teile.push_back(tabelle_schreiben(result.paragraphs, *treffer->second, k));
            continue;
        }
        const std::string laeufe = k.laeufe(p.segments, absatz_props(p.fmt));
        const std::string ppr = absatz_eigenschaften(p, k);
        teile.push_back("<w:p>" + (ppr.empty() ? std::string() : "<w:pPr>" + ppr + "</w:pPr>") + laeufe + "</w:p>");
    }
    // A revised mark on the last body paragraph joins it, on accepting or rejecting, with the
    // next paragraph: that must not be the appendix's first paragraph, whose page break would go.
    std::string schluss = k.offene_bereiche();
    // A paragraph holding range ends already separates the body from the appendix, and so does the
    // empty one after a table, so neither case needs another.
    if (schluss.empty() && !result.paragraphs.empty()) {
        const DiffParagraph& letzter = result.paragraphs.back();
        const bool in_tabelle = bereich_je_absatz.count(static_cast<int>(result.paragraphs.size() - 1)) > 0;
        if (!in_tabelle && !letzter.suppress_break_mark && letzter.break_op != "equal") schluss = "<w:p/>";
    }
    teile.push_back(schluss);
    teile.push_back(appendix_xml(result, file_old, file_new, author, lang, "rIdLogo", detail, options, APPENDIX_PIC_ID,
                                 false, herkunft));
    // The section properties must be the last child of w:body, so anything added to the document
    // belongs before them.
    teile.push_back(sektion(quelle_querformat(file_new)));
    teile.push_back("</w:body></w:document>");
    std::string aus;
    for (const auto& t : teile) aus += t;
    return aus;
}

fs::path build_trackchanges_docx(const Dokumentauftrag& a, bool flat) {
    // The XML is complete before the writer is called, so an exception while building it leaves
    // the output path untouched.
    write_docx_package(a.output_path, document_xml(a.result, a.file_old, a.file_new, a.author, a.lang, a.detail, a.options,
                                                   flat, a.herkunft));
    return a.output_path;
}

}  // namespace quarvel::reports
