/*
 * Renders the report appendix as WordprocessingML text by plain string concatenation. appendix_xml
 * writes a page-break paragraph and the brand header, then hands each block from anhang_bloecke to
 * block_xml, which picks a renderer by the block's type. The renderers format text through run(),
 * which also escapes it, and wrap the runs with absatz for paragraphs or zelle for table cells. No
 * state passes from one block to the next, so the output order is simply the order of the block
 * list. nachweis_block uses the same helpers to give the proof on its own.
 */
#include "quarvel/reports/report_appendix.hpp"

#include <map>
#include <type_traits>
#include <variant>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/markenkopf.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace quarvel::reports {

namespace {

using namespace anhang;
using engine::Abschnitte;

constexpr std::string_view GRAU = "404040";
constexpr std::string_view BLAU_UEBERSCHRIFT = "1F3864";
constexpr std::string_view KOPF_FLAECHE = "D9E2F3";

// Sizes are half points here as in RunProps: 20 is 10 pt, 18 is 9 pt.
RunProps grau(int size, bool bold = false) { return RunProps{.bold = bold, .color = std::string(GRAU), .size = size}; }

// Both arguments go in as finished XML and are not escaped here, so plain text must pass through
// run() first. An empty ppr leaves out w:pPr altogether.
std::string absatz(std::string_view ppr, const std::string& laeufe) {
    return "<w:p>" + (ppr.empty() ? std::string() : "<w:pPr>" + std::string(ppr) + "</w:pPr>") + laeufe + "</w:p>";
}

// The one helper here that names a font; the other runs built in this unit leave it to the
// receiving document. Spacing is in twentieths of a point, so 240 before and 120 after are 12 pt
// and 6 pt.
std::string heading(std::string_view text, int size = 26) {
    return absatz("<w:spacing w:before=\"240\" w:after=\"120\"/>",
                  run(text, RunProps{.font = "Georgia", .bold = true, .color = std::string(BLAU_UEBERSCHRIFT), .size = size}));
}

std::string sub_heading(std::string_view text) {
    return absatz("<w:spacing w:before=\"120\" w:after=\"60\"/>", run(text, grau(20, true)));
}

std::string label_value_paragraph(std::string_view label, std::string_view value) {
    return absatz("<w:spacing w:after=\"60\"/>",
                  run(std::string(label) + ": ", grau(20, true)) + run(value, grau(20)));
}

std::string info_paragraph(std::string_view text, bool bold = false) {
    return absatz("<w:spacing w:after=\"60\"/>", run(text, grau(20, bold)));
}

// Ready-made paragraph properties for absatz: 2 pt after the paragraph and a left indent of 10 pt,
// both written in twentieths of a point.
constexpr std::string_view EINGERUECKT = "<w:spacing w:after=\"40\"/><w:ind w:left=\"200\"/>";

// Gives a run, not a paragraph, so that it can follow a sample on the same line. The blanks around
// the dash survive because textinhalt writes its text tags with xml:space="preserve".
std::string erklaerung(std::string_view text) { return run("  \u2013  " + std::string(text), grau(20)); }

// Builds one paragraph per legend row below the title. Each sample is formatted like the mark it
// explains, so a change to how a mark looks in the document has to be repeated in the matching
// case here.
std::string legend_block(const Legende& l) {
    using M = Legendenzeile::Muster;
    std::string x = sub_heading(l.titel);
    const std::string del(engine::COLOR_DELETE), ins(engine::COLOR_INSERT), mov(engine::COLOR_MOVE);
    // The author legend shows the marks in grey: Word colours the revisions by author.
    const std::string farbe_del = l.nachverfolgt ? std::string(GRAU) : del;
    const std::string farbe_ins = l.nachverfolgt ? std::string(GRAU) : ins;
    const std::string farbe_mov = l.nachverfolgt ? std::string(GRAU) : mov;
    for (const Legendenzeile& z : l.zeilen) {
        switch (z.muster) {
            // Notes have no sample: only the explanation is written, with slightly more space
            // after it than the sample rows get.
            case M::hinweis:
                x += absatz("<w:spacing w:after=\"60\"/><w:ind w:left=\"200\"/>", run(z.erklaerung, grau(20)));
                break;
            case M::hinweis_balken: x += absatz(EINGERUECKT, run(z.erklaerung, grau(20))); break;
            case M::geloescht:
                x += absatz(EINGERUECKT,
                            run(z.probe, RunProps{.strike = true, .color = farbe_del, .size = 20}) + erklaerung(z.erklaerung));
                break;
            case M::eingefuegt:
                x += absatz(EINGERUECKT, run(z.probe, RunProps{.color = farbe_ins, .size = 20, .underline = true}) +
                                             erklaerung(z.erklaerung));
                break;
            // The sample appears twice, as the old and the new place with an arrow between. The
            // author legend uses single strike and single underline in grey; otherwise both ends
            // and the arrow take the move colour, with double strike and double underline.
            case M::verschoben:
                if (l.nachverfolgt)
                    x += absatz(EINGERUECKT, run(z.probe, RunProps{.strike = true, .color = farbe_mov, .size = 20}) +
                                                 run(std::string_view("  \u2192  "), grau(20)) +
                                                 run(z.probe, RunProps{.color = farbe_mov, .size = 20, .underline = true}) +
                                                 erklaerung(z.erklaerung));
                else
                    x += absatz(EINGERUECKT,
                                run(z.probe, RunProps{.dstrike = true, .color = mov, .size = 20}) +
                                    run(std::string_view("  \u2192  "), RunProps{.color = mov, .size = 20}) +
                                    run(z.probe, RunProps{.color = mov, .size = 20, .underline = true, .underline_val = "double"}) +
                                    erklaerung(z.erklaerung));
                break;
            case M::format:
                x += absatz(EINGERUECKT, run(z.probe, RunProps{.bold = true,
                                                               .color = std::string(engine::COLOR_FORMAT),
                                                               .size = 20,
                                                               .underline = true,
                                                               .underline_val = "dotted"}) +
                                             erklaerung(z.erklaerung));
                break;
            case M::nummerierung:
                x += absatz(EINGERUECKT, run(z.probe, RunProps{.color = std::string(engine::COLOR_NUMBERING), .size = 20}) +
                                             erklaerung(z.erklaerung));
                break;
            case M::formatvorlage:
                x += absatz(EINGERUECKT, run(z.probe, RunProps{.color = std::string(engine::COLOR_STYLECHANGE), .size = 20}));
                break;
            case M::objekt:
                x += absatz(EINGERUECKT, run(z.probe, RunProps{.color = std::string(engine::COLOR_FORMAT),
                                                               .size = 20,
                                                               .border_color = std::string(engine::COLOR_FORMAT)}) +
                                             erklaerung(z.erklaerung));
                break;
            // One explanation covers two bars, the first in the deletion colour and the second in
            // the insertion colour. The case uses del and ins directly, so the bars stay coloured
            // in the author legend too.
            case M::balken:
                x += absatz(EINGERUECKT, run(z.probe, RunProps{.bold = true, .color = del, .size = 20}) +
                                             run(z.probe, RunProps{.bold = true, .color = ins, .size = 20}) +
                                             erklaerung(z.erklaerung));
                break;
        }
    }
    return x;
}

// Writes a count in the look of its kind of change, followed by its label in grey. With art "ins"
// and zahl 12 the line starts with a bold, underlined 12 in the insertion colour; a kind not
// listed here falls back to grey.
std::string zaehlzeile(const Zaehlzeile& z) {
    RunProps props;
    if (z.art == "ins") props = RunProps{.color = std::string(engine::COLOR_INSERT), .underline = true};
    else if (z.art == "del") props = RunProps{.strike = true, .color = std::string(engine::COLOR_DELETE)};
    else if (z.art == "move") props = RunProps{.color = std::string(engine::COLOR_MOVE)};
    else if (z.art == "numbering") props = RunProps{.color = std::string(engine::COLOR_NUMBERING)};
    else if (z.art == "objekt") props = RunProps{.color = std::string(engine::COLOR_FORMAT)};
    else props = RunProps{.color = std::string(GRAU)};
    // Weight and size must be set after the chain, because each branch assigns a whole new
    // RunProps and would reset them.
    props.bold = true;
    props.size = 22;
    return absatz(EINGERUECKT, run(std::to_string(z.zahl), props) + run("  " + z.label, grau(20)));
}

// --- tables -------------------------------------------------------------------------------------

std::string tabellen_kopf(const std::vector<int>& gitter) {
    // Opens the table and leaves it open: the caller adds the rows and the closing w:tbl tag. A
    // width of type pct counts fiftieths of a percent, so 5000 is the full text width, while the
    // grid columns are in twentieths of a point.
    std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/>" + tabellenrahmen("single", 4, "BFBFBF") +
                    "</w:tblPr><w:tblGrid>";
    for (int g : gitter) x += "<w:gridCol w:w=\"" + std::to_string(g) + "\"/>";
    return x + "</w:tblGrid>";
}

// breite is in fiftieths of a percent of the table width, and spanne is the number of grid columns
// covered. Width, span and shading are written in the order the schema demands. The w:p is needed
// even when laeufe is empty, since a table cell must hold at least one paragraph.
std::string zelle(int breite, const std::string& laeufe, bool kopf = false, int spanne = 1) {
    std::string x = "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(breite) + "\" w:type=\"pct\"/>";
    if (spanne > 1) x += "<w:gridSpan w:val=\"" + std::to_string(spanne) + "\"/>";
    if (kopf) x += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + std::string(KOPF_FLAECHE) + "\"/>";
    return x + "</w:tcPr><w:p>" + laeufe + "</w:p></w:tc>";
}

// The loop runs over the titles and reads breiten at the same index without a check, so there must
// be at least as many widths as titles.
std::string kopfzeile(const std::vector<int>& breiten, const std::vector<std::string>& titel) {
    std::string x = "<w:tr>";
    for (std::size_t i = 0; i < titel.size(); ++i)
        x += zelle(breiten[i], run(titel[i], RunProps{.bold = true, .size = 18}), true);
    return x + "</w:tr>";
}

std::string kommentar_tabelle(const Kommentare& k) {
    const std::vector<int> gitter = {1200, 1700, 4200, 2200};
    std::vector<int> breiten;
    // 9300 is the sum of the grid, so each column gets its share of 5000: 1200 becomes 645 and
    // 4200 becomes 2258. The multiplication has to come first, because g / 9300 in integers would
    // be 0. A change to the grid needs a new divisor.
    for (int g : gitter) breiten.push_back(g * 5000 / 9300);
    std::string x = tabellen_kopf(gitter) + kopfzeile(breiten, k.koepfe);
    const std::map<std::string, std::string, std::less<>> farben = {
        {"neu", "0050B3"}, {"entfallen", "C00000"}, {"unveraendert", "808080"}};
    for (const auto& e : k.zeilen) {
        // A state without an entry gives an empty colour, for which run() writes no w:color, so
        // the label keeps the document's text colour.
        const auto farbe = farben.find(e.zustand);
        x += "<w:tr>";
        x += zelle(breiten[0], run(e.label, RunProps{.bold = true, .color = farbe != farben.end() ? farbe->second : "", .size = 18}));
        x += zelle(breiten[1], run(e.autor, RunProps{.size = 18}));
        x += zelle(breiten[2], run(std::u32string_view(e.wortlaut), RunProps{.size = 18}));
        x += zelle(breiten[3], run(std::u32string_view(e.stelle), RunProps{.size = 18}));
        x += "</w:tr>";
    }
    return x + "</w:tbl>";
}

// Writes one side of a change, with alt choosing the deletion look over the insertion look. Only
// parts flagged as changed get the marking: kern means colour plus strike (old) or underline
// (new), stellen means colour plus bold. With any other marking the changed parts look like the
// rest.
std::string wortlaut_laeufe(const Wortlaut& w, bool alt) {
    // Without parts the loop below would write nothing; this run keeps an empty text element of
    // the table's size in the cell.
    if (w.teile.empty()) return run(std::string_view(""), RunProps{.size = 18});
    RunProps markiert{.size = 18};
    const std::string farbe(alt ? engine::COLOR_DELETE : engine::COLOR_INSERT);
    if (w.markierung == Wortlaut::Markierung::kern) {
        markiert.color = farbe;
        (alt ? markiert.strike : markiert.underline) = true;
    } else if (w.markierung == Wortlaut::Markierung::stellen) {
        markiert.color = farbe;
        markiert.bold = true;
    }
    std::string x;
    for (const auto& t : w.teile) x += run(std::u32string_view(t.text), t.changed ? markiert : RunProps{.size = 18});
    return x;
}

std::string changes_table(const Aenderungen& a) {
    const std::vector<int> gitter = {700, 1700, 3100, 3100, 700};
    // The grid's shares of 5000 worked out by hand: 700 * 5000 / 9300 gives 376 and 3100 * 5000 /
    // 9300 gives 1666. They must be changed together with gitter.
    const std::vector<int> breiten = {376, 913, 1666, 1666, 376};
    std::string x = tabellen_kopf(gitter) + kopfzeile(breiten, a.koepfe);
    for (const auto& z : a.zeilen) {
        const RunProps art{.bold = true, .color = z.art_farbe, .size = 18};
        // The number is read through the row's aenderung without a check, so each row must refer
        // to a change that still exists.
        x += "<w:tr>" + zelle(breiten[0], run(std::to_string(z.aenderung->number), RunProps{.size = 18}));
        x += zelle(breiten[1], run(z.art, art));
        // One cell takes the place of the old and new columns: span 2, and 3333 as the share of
        // 6200 out of 9300. The row thus still fills all five grid columns. Only z.alt is written
        // in this case, in the deletion look.
        if (z.ueber_beide)
            x += zelle(3333, wortlaut_laeufe(z.alt, true), false, 2);
        else
            x += zelle(breiten[2], wortlaut_laeufe(z.alt, true)) + zelle(breiten[3], wortlaut_laeufe(z.neu, false));
        x += zelle(breiten[4], run(z.absatz, RunProps{.size = 18})) + "</w:tr>";
    }
    return x + "</w:tbl>";
}

// The type is tested at compile time inside the visitor, so each alternative compiles only its own
// branch. Abstand gives nothing, as the paragraphs carry their own spacing. The last else takes
// every type not named above it; a new kind of block needs its own branch before it, or it is
// handed to changes_table.
std::string block_xml(const Block& block) {
    return std::visit(
        [](const auto& b) -> std::string {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, Ueberschrift>) return heading(b.text);
            else if constexpr (std::is_same_v<T, Untertitel>) return sub_heading(b.text);
            else if constexpr (std::is_same_v<T, Angabe>) return label_value_paragraph(b.label, b.wert);
            else if constexpr (std::is_same_v<T, Info>) return info_paragraph(b.text, b.fett);
            else if constexpr (std::is_same_v<T, Warnung>) return info_paragraph(b.label + " " + b.text, true);
            else if constexpr (std::is_same_v<T, Abstand>) return {};
            else if constexpr (std::is_same_v<T, Nachweistext>) return absatz(EINGERUECKT, run(b.text, grau(18)));
            else if constexpr (std::is_same_v<T, Zaehlzeile>) return zaehlzeile(b);
            else if constexpr (std::is_same_v<T, Legende>) return legend_block(b);
            else if constexpr (std::is_same_v<T, Kommentare>) return kommentar_tabelle(b);
            else return changes_table(b);
        },
        block);
}

}  // namespace

// nachweis_satz decides whether there is a proof to show. Without a sentence the title is left out
// as well, so no heading stands alone.
std::string nachweis_block(const engine::CompareResult& result, std::string_view lang) {
    const auto satz = nachweis_satz(result, lang);
    if (!satz) return {};
    return sub_heading(tr("nachweis_titel", lang)) + absatz(EINGERUECKT, run(*satz, grau(18)));
}

// The texts and their order are settled in anhang_bloecke, which is told to prepare them for Word;
// here they only get their form. Nothing is caught, so an exception from a block leaves the caller
// without any fragment rather than with half of one.
std::string appendix_xml(const engine::CompareResult& result, const std::filesystem::path& file_old,
                         const std::filesystem::path& file_new, std::string_view author, std::string_view lang,
                         std::string_view logo_rid, bool detail, const std::optional<engine::CompareOptions>& options,
                         int pic_id, bool nachverfolgt, const Herkunftsangaben& herkunft) {
    std::string x = "<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>";
    x += brand_paragraph(logo_rid, pic_id);
    for (const Block& b : anhang_bloecke(result, file_old, file_new, author, lang, detail, options, Darstellung::word,
                                         nachverfolgt, herkunft, "output_docx.appendix_xml"))
        x += block_xml(b);
    return x;
}

}  // namespace quarvel::reports
