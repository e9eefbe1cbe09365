/*
 * Turns the format-neutral blocks of the report appendix into a story of layout elements for the
 * PDF. build_appendix_story visits the blocks in order and maps each kind to paragraphs, gaps or
 * tables; story_ohne_grosstabellen derives a variant without tables from a finished story. Page
 * numbers and links in the list of changes are not fixed while the story is built: its link cells
 * look them up when they are wrapped and drawn. A page map or link list passed in by the caller
 * then takes the place of the canvas's own lookup or links.
 */
#include "quarvel/reports/pdf_anhang.hpp"

#include <type_traits>
#include <variant>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::reports {

namespace {

using namespace anhang;
using layout::Absatzstil;
using layout::CM;
using layout::Farbe;
using layout::Linie;
using layout::Stueck;
using layout::Text;
using layout::Zeichen;

// Change rows per table. A longer list becomes several tables, each with its own header row: 50
// changes give tables of 24, 24 and 2.
constexpr std::size_t BLOCKGROESSE = 24;

Zeichen fett(std::optional<Farbe> f = std::nullopt) {
    Zeichen z;
    z.fett = true;
    z.farbe = f;
    return z;
}

Zeichen farbig(const Farbe& f) {
    Zeichen z;
    z.farbe = f;
    return z;
}

Zeichen gestrichen(const Farbe& f) {
    Zeichen z = farbig(f);
    z.durchstrich = Linie::einfach;
    return z;
}

Zeichen unterstrichen(const Farbe& f) {
    Zeichen z = farbig(f);
    z.unterstrich = Linie::einfach;
    return z;
}

std::shared_ptr<layout::Absatz> absatz(Text text, const Absatzstil& stil) {
    return std::make_shared<layout::Absatz>(std::move(text), stil);
}

std::shared_ptr<layout::Absatz> meta(Text text) { return absatz(std::move(text), pdf_stile().meta); }

std::string utf8(const std::u32string& t) { return text::to_utf8(t); }

// A cell of the list of changes that shows change numbers and pages, linked to the anchors.
class VerweisZelle : public layout::Baustein {
public:
    // A piece without text stands for the page of its anchor.
    struct Eintrag {
        std::optional<std::string> text;
        // Together with a text, the anchor only makes that text a link; without one, it also
        // supplies the page number to show.
        std::optional<std::string> anker;
    };

    // The cell keeps both bare pointers, so the map and the list must live until the story has
    // been laid out and drawn. Null for either means that the canvas does that part.
    VerweisZelle(std::vector<Eintrag> eintraege, const Seitenkarte* seiten, std::vector<VerweisEintrag>* verweise)
        : eintraege_(std::move(eintraege)), seiten_(seiten), verweise_(verweise), stil_(pdf_stile().cell) {}

    // Selects and measures the pieces that zeichnen later draws, so it must run first, and again
    // once more pages are known; each run starts from an empty list. The offered width is ignored:
    // the pieces stand side by side on one line, and the height is one line spacing even when
    // nothing is left to show.
    double umbrechen(layout::Leinwand& l, double) override {
        teile_.clear();
        for (std::size_t i = 0; i < eintraege_.size(); ++i) {
            const Eintrag& e = eintraege_[i];
            const std::optional<int> seite = e.anker ? seite_von(l, *e.anker) : std::nullopt;
            Teil t;
            if (!e.text) {
                // A page that is not known yet leaves its piece out instead of showing a wrong
                // number.
                if (!seite) continue;
                t.text = std::to_string(*seite);
            } else {
                // The " ← " before a page that is not known goes with it.
                if (!e.anker && i + 1 < eintraege_.size() && !eintraege_[i + 1].text && eintraege_[i + 1].anker &&
                    !seite_von(l, *eintraege_[i + 1].anker))
                    continue;
                t.text = *e.text;
            }
            // Only an anchor with a known page becomes a link target. The number of a change
            // without one is still shown, as plain text.
            if (seite) t.anker = *e.anker;
            t.breite = l.textbreite(t.text, stil_.familie, stil_.groesse, stil_.fett);
            teile_.push_back(std::move(t));
        }
        return stil_.zeilenabstand;
    }

    void zeichnen(layout::Leinwand& l, double x, double y) override {
        // y is the top of the cell, while text is placed by its baseline, one font size further
        // down.
        const double grundlinie = y + stil_.groesse;
        for (const Teil& t : teile_) {
            l.text(x, grundlinie, t.text, stil_.familie, stil_.groesse, stil_.farbe, stil_.fett);
            if (!t.anker.empty()) {
                try {
                    // The clickable area reaches half a point above the font height and 1.5 points
                    // below the baseline, so that descenders are covered too.
                    const double oben = grundlinie - stil_.groesse - 0.5;
                    const double unten = grundlinie + 1.5;
                    // Collected links are not set on the canvas. They carry the page being drawn
                    // and heights converted by pdf_y, lower edge first, whereas l.verweis takes
                    // the layout's own coordinates, upper edge first.
                    if (verweise_)
                        verweise_->push_back({t.anker, l.seite(), x, l.pdf_y(unten), x + t.breite, l.pdf_y(oben)});
                    else
                        l.verweis(x, oben, x + t.breite, unten, t.anker);
                } catch (const std::exception&) {
                    // A failed link costs only the link: its text is already drawn, and the loop
                    // goes on to the next piece.
                    stille_ausnahme("output_pdf._VerweisZelle.draw:verweis");
                }
            }
            x += t.breite;
        }
    }

private:
    struct Teil {
        std::string text;
        std::string anker;  // linked when not empty
        // Measured while wrapping with the same font as used for drawing; zeichnen moves x on by
        // it and ends the link area there.
        double breite = 0;
    };

    // A given map has the last word: an anchor missing from it counts as unknown, and the canvas
    // is not asked instead.
    std::optional<int> seite_von(layout::Leinwand& l, const std::string& anker) const {
        if (!seiten_) return l.seite_von(anker);
        const auto t = seiten_->find(anker);
        if (t == seiten_->end()) return std::nullopt;
        return t->second;
    }

    std::vector<Eintrag> eintraege_;
    const Seitenkarte* seiten_;
    std::vector<VerweisEintrag>* verweise_;
    Absatzstil stil_;
    std::vector<Teil> teile_;
};

layout::Tabellenstil tabellenstil() {
    layout::Tabellenstil s;
    s.polster_links = s.polster_rechts = 4;
    s.polster_oben = s.polster_unten = 3;
    s.gitter = 0.4;
    s.gitterfarbe = farbe("BFBFBF");
    s.kopf_hintergrund = farbe("D9E2F3");
    return s;
}

layout::Zelle zelle(Text text, const Absatzstil& stil, int spanne = 1) { return {{absatz(std::move(text), stil)}, spanne}; }

// A cell style that breaks lines at blanks and hyphens only, in the report's language.
Absatzstil ganze_woerter(Absatzstil stil, std::string_view lang) {
    stil.woerter_ganz = true;
    stil.sprache = std::string(lang);
    return stil;
}

// With a language the titles follow the same whole-word breaking as the cells of the list of
// changes; without one, as for the comment table, the plain header style is used.
layout::Tabellenzeile kopfzeile(const std::vector<std::string>& koepfe, std::string_view lang = {}) {
    layout::Tabellenzeile z;
    const Absatzstil kopf = lang.empty() ? pdf_stile().cell_head : ganze_woerter(pdf_stile().cell_head, lang);
    for (const auto& k : koepfe) z.push_back(zelle({{k, {}, ""}}, kopf));
    return z;
}

// Only changed parts are marked, red for the old wording and blue for the new. With "stellen" they
// are bold; with "kern" the old text is struck through and the new underlined; under another
// marking they stay plain.
Text wortlaut_text(const Wortlaut& w, bool alt) {
    Text t;
    const Farbe f = alt ? RED : BLUE;
    for (const auto& teil : w.teile) {
        Zeichen z;
        if (teil.changed && w.markierung == Wortlaut::Markierung::stellen) z = fett(f);
        else if (teil.changed && w.markierung == Wortlaut::Markierung::kern) z = alt ? gestrichen(f) : unterstrichen(f);
        t.push_back({utf8(teil.text), z, ""});
    }
    return t;
}

// Builds one table from the rows von up to, but not including, bis. The number and page columns
// use VerweisZelle because their links and page numbers depend on the finished layout; the other
// cells are fixed here.
std::shared_ptr<layout::Tabelle> changes_table(const std::vector<Aenderungszeile>& zeilen, std::size_t von, std::size_t bis,
                                               const std::vector<std::string>& koepfe, std::string_view lang,
                                               const Seitenkarte* seiten, std::vector<VerweisEintrag>* verweise) {
    const Absatzstil zs = ganze_woerter(pdf_stile().cell, lang);
    std::vector<layout::Tabellenzeile> tabelle;
    // The page title is added here, so koepfe must bring the other five titles to match the six
    // column widths below. A further column needs a title, a cell in each row and a width.
    std::vector<std::string> alle_koepfe = koepfe;
    alle_koepfe.push_back(tr("page", lang));
    tabelle.push_back(kopfzeile(alle_koepfe, lang));
    for (std::size_t i = von; i < bis; ++i) {
        const Aenderungszeile& z = zeilen[i];
        const engine::ChangeRecord& c = *z.aenderung;
        layout::Tabellenzeile r;
        r.push_back({{std::make_shared<VerweisZelle>(
                         std::vector<VerweisZelle::Eintrag>{{std::to_string(c.number), anker_name(c.number)}}, seiten, verweise)},
                     1});
        const std::optional<Farbe> art_farbe = z.art_farbe.empty() ? std::nullopt : std::optional(farbe(z.art_farbe));
        r.push_back(zelle({{z.art, fett(art_farbe), ""}}, zs));
        // One cell across both wording columns keeps the row at six columns: 1 + 1 + 2 + 1 + 1.
        // Only z.alt is shown then; z.neu is not used.
        if (z.ueber_beide) {
            r.push_back(zelle(wortlaut_text(z.alt, true), zs, 2));
        } else {
            r.push_back(zelle(wortlaut_text(z.alt, true), zs));
            r.push_back(zelle(wortlaut_text(z.neu, false), zs));
        }
        r.push_back(zelle({{z.absatz, {}, ""}}, zs));
        // A move whose two anchors lie on pages 7 and 3 reads "7 ← 3". While the page of the
        // second anchor is unknown, the cell drops the arrow as well and reads "7".
        std::vector<VerweisZelle::Eintrag> seite = {{std::nullopt, anker_name(c.number)}};
        if (c.kind == "move" && c.move_from_par > 0) {
            seite.push_back({" \u2190 ", std::nullopt});
            seite.push_back({std::nullopt, anker_name(c.number, true)});
        }
        r.push_back({{std::make_shared<VerweisZelle>(std::move(seite), seiten, verweise)}, 1});
        tabelle.push_back(std::move(r));
    }
    layout::Tabellenstil stil = tabellenstil();
    stil.spalten_nach_woertern = true;
    return std::make_shared<layout::Tabelle>(std::move(tabelle),
                                             std::vector<double>{0.9 * CM, 2.3 * CM, 5.6 * CM, 5.6 * CM, 0.9 * CM, 1.2 * CM},
                                             stil, 1);
}

std::shared_ptr<layout::Tabelle> kommentar_tabelle(const Kommentare& k) {
    const Absatzstil& zs = pdf_stile().cell;
    std::vector<layout::Tabellenzeile> tabelle = {kopfzeile(k.koepfe)};
    for (const auto& e : k.zeilen) {
        // Any state other than these three gets the default colour.
        const Farbe f = e.zustand == "neu"            ? BLUE
                        : e.zustand == "entfallen"    ? RED
                        : e.zustand == "unveraendert" ? farbe("808080")
                                                      : Farbe{};
        tabelle.push_back({zelle({{e.label, fett(f), ""}}, zs), zelle({{e.autor, {}, ""}}, zs),
                           zelle({{utf8(e.wortlaut), {}, ""}}, zs), zelle({{utf8(e.stelle), {}, ""}}, zs)});
    }
    return std::make_shared<layout::Tabelle>(std::move(tabelle), std::vector<double>{2.0 * CM, 2.9 * CM, 7.3 * CM, 4.1 * CM},
                                             tabellenstil(), 1);
}

// Writes the title and then one paragraph per legend line. Each pattern formats its sample as the
// kind of change it stands for, and the explanation follows after a dash.
void legende(const Legende& l, layout::Story& story) {
    using M = Legendenzeile::Muster;
    story.push_back(meta({{l.titel, fett(), ""}}));
    for (const auto& z : l.zeilen) {
        Text t;
        switch (z.muster) {
            case M::geloescht: t = {{z.probe, gestrichen(RED), ""}}; break;
            case M::eingefuegt: t = {{z.probe, unterstrichen(BLUE), ""}}; break;
            case M::verschoben:
                // The sample appears twice, once marked as moved away and once as moved here, with
                // a green arrow between them.
                t = markup_move_from({{z.probe, {}, ""}});
                t.push_back({" \u2192 ", farbig(GREEN), ""});
                for (auto& s : markup_move_to({{z.probe, {}, ""}})) t.push_back(std::move(s));
                break;
            case M::format: t = markup_format({{z.probe, {}, ""}}); break;
            case M::nummerierung: t = {{z.probe, farbig(ORANGE), ""}}; break;
            case M::formatvorlage: t = {{z.probe, farbig(farbe(engine::COLOR_STYLECHANGE)), ""}}; break;
            case M::balken: t = {{z.probe, fett(RED), ""}, {z.probe, fett(BLUE), ""}}; break;
            case M::objekt:
            case M::hinweis:
            // These patterns show the explanation as their whole text. They rely on an empty
            // probe; with a sample set, the step below would append the explanation a second time.
            case M::hinweis_balken: t = {{z.erklaerung, {}, ""}}; break;
        }
        if (!z.probe.empty() && !z.erklaerung.empty()) t.push_back({" \u2013 " + z.erklaerung, {}, ""});
        story.push_back(meta(std::move(t)));
    }
}

void zaehlzeile(const Zaehlzeile& z, layout::Story& story) {
    Zeichen zahl = fett();
    if (z.art == "ins") zahl = unterstrichen(BLUE);
    else if (z.art == "del") zahl = gestrichen(RED);
    else if (z.art == "move") zahl = farbig(GREEN);
    // Bold is set last because the branches above replace the whole character format, including
    // the bold it started with.
    zahl.fett = true;
    story.push_back(meta({{std::to_string(z.zahl), zahl, ""}, {" " + z.label, {}, ""}}));
}

// The word mark and the logos, when the maker logo is shipped.
void markenkopf(layout::Story& story) {
    std::error_code fehler;
    const auto logo = asset_path(LOGO_FULL);
    // Without this logo the whole header is left out, including the gap after it. The error_code
    // overload turns a file system error into "not there" instead of an exception that would end
    // the report.
    if (!std::filesystem::is_regular_file(logo, fehler)) return;
    Absatzstil gross = pdf_stile().meta;
    gross.groesse = 22;
    gross.zeilenabstand = 26;
    Zeichen zeichen = fett(farbe("10233D"));
    zeichen.groesse = 12;
    // The sign has 12 points and is raised by 8, so it ends at about 20, just below the top of the
    // 22-point letters.
    zeichen.hebung = 8;
    auto wortmarke = absatz({{"Sem", fett(farbe("0080FF")), ""}, {"vora", fett(farbe("FF8033")), ""}, {"\u00ae", zeichen, ""}},
                            gross);
    layout::Tabellenstil ohne;
    ohne.mittig = true;
    ohne.lage = layout::Ausrichtung::links;
    layout::Zelle links{{wortmarke}, 1};
    const auto mark = asset_path(SV_MARK);
    // The mark is optional. With it, the word mark moves into an inner table of 1.45 + 7.5 = 8.95
    // cm, which must stay within the 9.0 cm of the outer left column.
    if (std::filesystem::is_regular_file(mark, fehler)) {
        const double h = 0.88 * CM;
        auto bild = std::make_shared<layout::Bild>(mark, h * 980.0 / 1024.0, h);
        links = {{std::make_shared<layout::Tabelle>(std::vector<layout::Tabellenzeile>{{{{bild}, 1}, {{wortmarke}, 1}}},
                                                   std::vector<double>{1.45 * CM, 7.5 * CM}, ohne)},
                 1};
    }
    Absatzstil klein = pdf_stile().meta;
    klein.groesse = 8;
    klein.zeilenabstand = 10;
    klein.ausrichtung = layout::Ausrichtung::rechts;
    klein.abstand_nach = 0;
    layout::Tabellenstil rechts_stil = ohne;
    rechts_stil.lage = layout::Ausrichtung::rechts;
    // The height follows from this width by the picture's ratio: 2.1 cm wide gives about 1.0 cm
    // high.
    const double b = 2.1 * CM;
    auto rechts = std::make_shared<layout::Tabelle>(
        std::vector<layout::Tabellenzeile>{
            {{{absatz({{"powered by", farbig(farbe("808080")), ""}}, klein)}, 1}},
            {{{std::make_shared<layout::Bild>(logo, b, b * 773.0 / 1615.0, layout::Ausrichtung::rechts)}, 1}}},
        std::vector<double>{5.4 * CM}, rechts_stil);
    story.push_back(std::make_shared<layout::Tabelle>(
        std::vector<layout::Tabellenzeile>{{links, {{rechts}, 1}}}, std::vector<double>{9.0 * CM, 7.6 * CM}, ohne));
    story.push_back(std::make_shared<layout::Abstand>(12));
}

}  // namespace

layout::Story build_appendix_story(const engine::CompareResult& result, const std::filesystem::path& file_old,
                                   const std::filesystem::path& file_new, std::string_view author, std::string_view lang,
                                   bool detail, const std::optional<engine::CompareOptions>& options,
                                   const Seitenkarte* seiten, std::vector<VerweisEintrag>* verweise,
                                   const Herkunftsangaben& herkunft) {
    layout::Story story;
    markenkopf(story);
    for (const Block& block : anhang_bloecke(result, file_old, file_new, author, lang, detail, options, Darstellung::pdf,
                                             false, herkunft, "output_pdf.build_appendix_story")) {
        // The last branch takes every remaining kind of block for the list of changes. A new kind
        // without zeilen and koepfe therefore fails to compile here instead of vanishing from the
        // report. An empty list gives no table, not even a header row.
        std::visit(
            [&](const auto& b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, Ueberschrift>) story.push_back(absatz({{b.text, {}, ""}}, pdf_stile().h2));
                else if constexpr (std::is_same_v<T, Untertitel>) story.push_back(meta({{b.text, fett(), ""}}));
                else if constexpr (std::is_same_v<T, Angabe>)
                    story.push_back(meta({{b.label + ":", fett(), ""}, {" " + b.wert, {}, ""}}));
                else if constexpr (std::is_same_v<T, Info>) story.push_back(meta({{b.text, b.fett ? fett() : Zeichen{}, ""}}));
                else if constexpr (std::is_same_v<T, Warnung>)
                    story.push_back(meta({{b.label, fett(RED), ""}, {" " + b.text, farbig(RED), ""}}));
                else if constexpr (std::is_same_v<T, Abstand>) story.push_back(std::make_shared<layout::Abstand>(b.punkte));
                else if constexpr (std::is_same_v<T, Nachweistext>) story.push_back(meta({{b.text, {}, ""}}));
                else if constexpr (std::is_same_v<T, Zaehlzeile>) zaehlzeile(b, story);
                else if constexpr (std::is_same_v<T, Legende>) legende(b, story);
                else if constexpr (std::is_same_v<T, Kommentare>) story.push_back(kommentar_tabelle(b));
                else
                    for (std::size_t von = 0; von < b.zeilen.size(); von += BLOCKGROESSE)
                        story.push_back(changes_table(b.zeilen, von, std::min(b.zeilen.size(), von + BLOCKGROESSE), b.koepfe,
                                                      lang, seiten, verweise));
            },
            block);
    }
    return story;
}

// Leaves out every table, so the brand header and the comments go along with the list of changes.
// The remaining elements are shared with the given story, not copied; the story itself keeps its
// order and content.
layout::Story story_ohne_grosstabellen(const layout::Story& story, const engine::CompareResult& result,
                                       std::string_view lang) {
    layout::Story aus;
    std::optional<std::size_t> letzte_h2;
    for (const auto& b : story) {
        if (dynamic_cast<const layout::Tabelle*>(b.get())) continue;
        // The position counts in the new story, where the tables are already missing: for heading,
        // table, heading it ends at 1, not 2. Headings are recognised by the style name "H2", so
        // renaming that style would lose them.
        if (const auto* a = dynamic_cast<const layout::Absatz*>(b.get()); a && a->stil().name == "H2") letzte_h2 = aus.size();
        aus.push_back(b);
    }
    // The note gives the number of changes, so a comparison without changes gets none. It goes in
    // bold red directly before the last heading, or plain at the end when there is no heading.
    if (!result.changes.empty()) {
        const std::string hinweis = tr("summary_table_omitted", lang, {{"n", static_cast<long>(result.changes.size())}});
        if (letzte_h2)
            aus.insert(aus.begin() + static_cast<long>(*letzte_h2), meta({{hinweis, fett(RED), ""}}));
        else
            aus.push_back(meta({{hinweis, {}, ""}}));
    }
    return aus;
}

}  // namespace quarvel::reports
