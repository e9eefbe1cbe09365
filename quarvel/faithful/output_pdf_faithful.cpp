/*
 * Sets the new version of a PDF afresh as a redline and writes it to a file. Both PDFs are read
 * into lines and classified paragraphs; the differences become marked segments per new paragraph,
 * taken from the given result where they can be mapped and otherwise computed from the two token
 * streams. Aufbau turns a paragraph into a layout block, _Bar puts the change bar beside it, and
 * Seitenschmuck draws header and footer. The marking, the old contents entries and the anchors
 * must be complete before the blocks are built, since Aufbau only refers to them. A shared flag,
 * raised by way marks within the story, switches the running header off for the closing sections.
 */
#include "quarvel/faithful/output_pdf_faithful.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/faithful/abgleich.hpp"
#include "quarvel/faithful/kopf_hintergrund.hpp"
#include "quarvel/faithful/schriften.hpp"
#include "quarvel/faithful/tabellenfinder.hpp"
#include "quarvel/faithful/zeilen.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reports/pdf_anhang.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "quarvel/reports/pdf_balken.hpp"

namespace quarvel::faithful {

namespace fs = std::filesystem;

namespace {

using layout::Text;

// Side margin in points and also the zero of all indents: a source position of 85 becomes an
// indent of 85 - 71 = 14.
constexpr double RAND = 71;
constexpr double OBEN = 40;
constexpr double UNTEN = 52;
constexpr double FUSS_GROESSE = 8;
constexpr double KOPF_GROESSE = 8.5;
constexpr std::string_view NBSP = "\u00A0";

// The outline markers split off a body paragraph into its marker column (no bullets, dashes, or
// numbers without a final full stop).
const text::Regex& abgespaltene_marke() {
    // Numbers need a full stop followed by white space or the end, so "3.1. Text" gives the marker
    // "3.1." while "3.1 Text" and "12.5 percent" give none. Group 1 holds the marker without the
    // leading white space.
    static const text::Regex re(
        "^\\s*(\\(\\d+\\)|\\([a-z]{1,2}\\)|\\((?:i|ii|iii|iv|v|vi|vii|viii|ix|x)\\)|§\\s*\\d+|"
        "(?:\\d{1,2}\\.){1,4}(?=\\s|$))");
    return re;
}

const text::Regex& paragraphen_schluessel() {
    static const text::Regex re("^\\s*(§\\s*\\d+)");
    return re;
}

std::string utf8(std::u32string_view t) { return text::to_utf8(_esc(t)); }

std::string klartext(const Text& t) {
    std::string aus;
    for (const auto& s : t) aus += s.text;
    return aus;
}

bool hat_farbe(const Text& t, const layout::Farbe& f) {
    return std::any_of(t.begin(), t.end(), [&](const layout::Stueck& s) { return s.zeichen.farbe == f; });
}

void anhaengen(Text& ziel, Text mehr) {
    ziel.insert(ziel.end(), std::make_move_iterator(mehr.begin()), std::make_move_iterator(mehr.end()));
}

// An empty text yields no piece at all, not an empty one, so koerper can tell from t.empty() that
// a paragraph has nothing to show.
Text schlicht(std::u32string_view t) {
    if (t.empty()) return {};
    return {{utf8(t), {}, ""}};
}

Text farbig(std::u32string_view t, const layout::Farbe& f, layout::Linie unter, layout::Linie durch) {
    if (t.empty()) return {};
    layout::Stueck s{utf8(t), {}, ""};
    s.zeichen.farbe = f;
    s.zeichen.unterstrich = unter;
    s.zeichen.durchstrich = durch;
    return {s};
}

// The mark-up of marked segments.
Text markup(const std::vector<Markiert>& segmente) {
    Text t;
    for (const Markiert& m : segmente) {
        if (m.text.empty()) continue;
        switch (m.art) {
            case Segmentart::ins: anhaengen(t, farbig(m.text, reports::BLUE, layout::Linie::einfach, layout::Linie::keine)); break;
            // Deleted text is coloured line by line and the breaks between the lines stay plain:
            // "a\nb" becomes a red "a", an unmarked break and a red "b". Moved-away text is split
            // in the same way.
            case Segmentart::del: {
                const auto zeilen = text::split(m.text, U"\n");
                for (std::size_t i = 0; i < zeilen.size(); ++i) {
                    if (i > 0) anhaengen(t, schlicht(U"\n"));
                    anhaengen(t, farbig(zeilen[i], reports::RED, layout::Linie::keine, layout::Linie::einfach));
                }
                break;
            }
            case Segmentart::mov: anhaengen(t, reports::markup_move_to(schlicht(m.text))); break;
            case Segmentart::movdel: {
                const auto zeilen = text::split(m.text, U"\n");
                for (std::size_t i = 0; i < zeilen.size(); ++i) {
                    if (i > 0) anhaengen(t, schlicht(U"\n"));
                    anhaengen(t, reports::markup_move_from(schlicht(zeilen[i])));
                }
                break;
            }
            case Segmentart::fmt: anhaengen(t, reports::markup_format(schlicht(m.text))); break;
            case Segmentart::eq: anhaengen(t, schlicht(m.text)); break;
        }
    }
    return t;
}

// Segments of white space alone do not count towards a colour. Formatting segments set none of the
// three flags; should the list come out empty, _Bar falls back to the formatting colour.
std::vector<std::string> balkenfarben(const std::vector<Markiert>& segmente) {
    auto hat = [&](std::initializer_list<Segmentart> arten) {
        return std::any_of(segmente.begin(), segmente.end(), [&](const Markiert& m) {
            return std::find(arten.begin(), arten.end(), m.art) != arten.end() && !text::strip(m.text).empty();
        });
    };
    return engine::balken_hexwerte(hat({Segmentart::ins}), hat({Segmentart::del}), hat({Segmentart::mov, Segmentart::movdel}));
}

// The measures and styles of one build.
struct Satzmass {
    double seitenbreite = layout::A4_BREITE;
    double seitenhoehe = layout::A4_HOEHE;
    double fw = 0;       // frame width
    double size = 11;    // base size
    double lead = 15.5;  // leading
    std::string font;    // regular face
    std::string bold;    // bold face
    double dotw = 0;     // width of one full stop

    layout::Absatzstil stil(double zeilenabstand, layout::Ausrichtung ausrichtung) const {
        layout::Absatzstil s;
        s.familie = font;
        s.groesse = size;
        s.zeilenabstand = zeilenabstand;
        s.ausrichtung = ausrichtung;
        return s;
    }
    double breite(std::string_view t) const { return layout::textbreite(t, font, size); }

    // " " and hyphens that fill the last line of the text up to the available width; "" when
    // fewer than two would fit.
    std::string strichfuellung(const std::string& klar, double verfuegbar) const {
        double letzte = 0;
        std::u32string zeile;
        // Repeats a greedy line break to learn how wide the last line will be. A word wider than
        // the space still gets a line of its own, hence the test for an empty line.
        for (const auto& w : text::split(text::from_utf8(klar))) {
            std::u32string kandidat = zeile.empty() ? w : zeile + U" " + w;
            if (zeile.empty() || breite(text::to_utf8(kandidat)) <= verfuegbar)
                zeile = std::move(kandidat);
            else
                zeile = w;
        }
        letzte = zeile.empty() ? 0 : breite(text::to_utf8(zeile));
        const double strich = breite("-");
        if (!(strich > 0)) return {};
        // Two full-stop widths are held back, which is all the allowance there is for the space
        // put in front. With 450 available, a last line of 200, a full stop of 3 and a hyphen of
        // 4, (450 - 200 - 6) / 4 gives 61 hyphens. A last line wider than the space makes n
        // negative and so yields no fill.
        const int n = static_cast<int>((verfuegbar - letzte - 2 * dotw) / strich);
        return n >= 2 ? " " + std::string(static_cast<std::size_t>(n), '-') : std::string();
    }
};

// The running header and the footer of every page.
struct Seitenschmuck {
    std::string seitenwort;
    std::vector<Kopfstueck> kopf;
    // Shared on purpose: the page template receives a copy of this object, and only through the
    // pointer does a way mark's change reach the copy that draws.
    std::shared_ptr<bool> unterdrueckt = std::make_shared<bool>(false);
    Satzmass mass;

    void operator()(layout::Leinwand& l) const {
        const std::string fuss = seitenwort + " " + std::to_string(l.seite());
        const double fb = l.textbreite(fuss, mass.font, FUSS_GROESSE);
        l.text(l.seitenbreite() - RAND - fb, l.seitenhoehe() - 30, fuss, mass.font, FUSS_GROESSE, {0.4, 0.4, 0.4});
        // The footer is already drawn here, so it also appears on page 1 and on the closing pages;
        // the header starts on page 2 and stops once the flag is raised.
        if (l.seite() < 2 || *unterdrueckt || kopf.empty()) return;
        double groesse = KOPF_GROESSE;
        // Counts a space after each piece, just as x advances in the drawing loop below; the two
        // must stay alike or the header is no longer centred. It reads groesse by reference, so
        // the second call measures the reduced size.
        auto gesamt = [&] {
            double b = 0;
            for (const auto& k : kopf)
                if (!k.text.empty()) b += l.textbreite(text::to_utf8(k.text) + " ", mass.font, groesse);
            return b;
        };
        double b = gesamt();
        if (b > mass.fw) {
            // Scales the type to the frame: a header 500 wide in a frame of 450 gets 8.5 * 450 /
            // 500 = 7.65. The size stops at 6, so a very long header may still be wider than the
            // frame and then reaches past it evenly on both sides.
            groesse = std::max(6.0, KOPF_GROESSE * mass.fw / b);
            b = gesamt();
        }
        double x = (l.seitenbreite() - b) / 2;
        const double grundlinie = 30;
        for (const auto& k : kopf) {
            if (k.text.empty()) continue;
            const std::string t = text::to_utf8(k.text);
            const layout::Farbe f = k.art == "del" ? reports::RED : k.art == "ins" ? reports::BLUE : layout::Farbe{};
            l.text(x, grundlinie, t, mass.font, groesse, f);
            const double tb = l.textbreite(t, mass.font, groesse);
            if (k.art == "del" || k.art == "ins") {
                l.speichern();
                l.linienbreite(0.6);
                l.strichfarbe(f);
                // y grows downwards, so the strike line lies above the baseline (30 - 0.28 * 8.5 =
                // 27.62) and the underline below it (31.6). Saving and restoring the state keeps
                // line width and colour away from what is drawn next.
                const double y = k.art == "del" ? grundlinie - 0.28 * groesse : grundlinie + 1.6;
                l.linie(x, y, x + tb, y);
                l.wiederherstellen();
            }
            x += l.textbreite(t + " ", mass.font, groesse);
        }
    }
};

// Everything the layout of one build needs.
struct Aufbau {
    // The members are references: paragraphs, marking, maps and measures belong to
    // build_faithful_redline_pdf and must outlive this object. The old contents entries are in
    // turn pointers into the vector of old paragraphs.
    const std::vector<Absatz>& neu;
    const Markierung& markierung;
    const std::map<std::u32string, const Absatz*>& altes_verzeichnis;
    const std::map<std::size_t, reports::Ankerliste>& anker;
    const std::map<std::size_t, Text>& paarverweise;
    const Satzmass& m;

    // The anchors of a paragraph's place and the text with its move links.
    std::pair<reports::Ankerliste, Text> ankertext(std::size_t index, Text t) const {
        // The move links go behind whatever the text already holds. Callers therefore add leader
        // dots and hyphen fill first, and the links are not counted in those widths.
        const auto eigene = anker.find(index);
        if (const auto p = paarverweise.find(index); p != paarverweise.end()) anhaengen(t, p->second);
        return {eigene == anker.end() ? reports::Ankerliste{} : eigene->second, std::move(t)};
    }

    // Headings show the new wording only: neither the marked segments nor a change bar enter here,
    // just the anchors and move links of the place.
    std::shared_ptr<layout::Baustein> zentriert(std::size_t index) const {
        layout::Absatzstil s = m.stil(16, layout::Ausrichtung::mitte);
        const Schnitt fett = schnitt_aus_name(m.bold);
        s.familie = fett.familie;
        s.fett = fett.fett;
        s.abstand_nach = 2;
        auto [liste, t] = ankertext(index, schlicht(neu[index].text));
        return reports::punkt_absatz(std::move(t), std::move(s), liste);
    }

    std::shared_ptr<layout::Baustein> verzeichniszeile(std::size_t index) const {
        const Absatz& a = neu[index];
        const auto [titel, seite] = _toc_split(a.text);
        Text titelmarkup, seitenmarkup;
        bool geaendert = true;
        // A contents line does not use the marking but is compared with the old entry of the same
        // key. Without such an entry, title and page number are shown as inserted. White space in
        // the title does not count as a change, whereas the page text must match exactly.
        const auto alt = altes_verzeichnis.find(verzeichnisschluessel(a.text));
        if (alt != altes_verzeichnis.end()) {
            const auto [alter_titel, alte_seite] = _toc_split(alt->second->text);
            titelmarkup = _redline_markup(alter_titel, titel);
            seitenmarkup = _redline_markup(alte_seite, seite);
            geaendert = ohne_leerraum(alter_titel) != ohne_leerraum(titel) || alte_seite != seite;
        } else {
            titelmarkup = farbig(titel, reports::BLUE, layout::Linie::einfach, layout::Linie::keine);
            seitenmarkup = farbig(seite, reports::BLUE, layout::Linie::einfach, layout::Linie::keine);
        }
        // The page column is measured on what is shown, so a struck old number beside the new one
        // widens it and narrows the title column by the same amount.
        const std::string seitenklar = text::to_utf8(text::join(text::split(text::from_utf8(klartext(seitenmarkup))), U" "));
        const double seitenspalte = m.breite(seitenklar) + 2;
        const double titelspalte = m.fw - seitenspalte;
        // The leader fills what the shown title leaves, struck old wording included, so that the
        // line stays one line.
        const int punkte = std::max(3, static_cast<int>((titelspalte - m.breite(klartext(titelmarkup) + " ") - m.breite(" ")) / m.dotw));
        // The bar's colours are read from the finished mark-up, so this has to happen before both
        // texts are moved into their cells.
        const bool ins = hat_farbe(titelmarkup, reports::BLUE) || hat_farbe(seitenmarkup, reports::BLUE);
        const bool del = hat_farbe(titelmarkup, reports::RED) || hat_farbe(seitenmarkup, reports::RED);
        anhaengen(titelmarkup, schlicht(U" " + std::u32string(static_cast<std::size_t>(punkte), U'.')));
        auto [liste, t] = ankertext(index, std::move(titelmarkup));
        auto links = reports::punkt_absatz(std::move(t), m.stil(17, layout::Ausrichtung::links), liste);
        auto rechts = std::make_shared<layout::Absatz>(std::move(seitenmarkup), m.stil(17, layout::Ausrichtung::rechts));
        layout::Tabellenstil ts;
        ts.lage = layout::Ausrichtung::links;
        std::vector<layout::Tabellenzeile> zeilen{{layout::Zelle{{links}}, layout::Zelle{{rechts}}}};
        auto tabelle = std::make_shared<layout::Tabelle>(std::move(zeilen), std::vector<double>{titelspalte, seitenspalte}, ts);
        return std::make_shared<_Bar>(tabelle, geaendert, engine::balken_hexwerte(ins, del));
    }

    std::shared_ptr<layout::Baustein> koerper(std::size_t index) const {
        const Absatz& a = neu[index];
        // A position of 0 stands for "not given": the marker then falls on the frame edge and the
        // text on the marker, which rules out a separate marker column.
        const double mx = a.marker_x != 0 ? a.marker_x : RAND;
        const double tx = a.text_x != 0 ? a.text_x : mx;
        const std::vector<Markiert>& segs = markierung.von(index);
        std::optional<std::pair<Segmentart, std::u32string>> marke;
        std::vector<Markiert> rest;
        if (!segs.empty())
            if (const auto treffer = abgespaltene_marke().match(segs.front().text)) {
                marke.emplace(segs.front().art, treffer->group(segs.front().text, 1));
                const std::u32string danach = text::lstrip(std::u32string_view(segs.front().text).substr(treffer->end));
                if (!danach.empty()) rest.push_back({segs.front().art, danach});
                rest.insert(rest.end(), segs.begin() + 1, segs.end());
            }
        layout::Absatzstil stil = m.stil(m.lead, layout::Ausrichtung::block);
        stil.fett = a.bold;
        Text t;
        double verfuegbar = 0;
        // A column of its own needs text more than one point to the right of the marker. Otherwise
        // all segments are set as running text, marker included, and the split-off rest is not
        // used.
        if (!marke || tx <= mx + 1) {
            t = markup(segs);
            verfuegbar = m.fw - std::max(0.0, mx - RAND);
            if (a.align_right)
                stil.ausrichtung = layout::Ausrichtung::rechts;
            else
                stil.einzug_links = std::max(0.0, mx - RAND);
        } else {
            t = markup(rest);
            // The text keeps the source's distance from its marker: on a source whose margin lies
            // left of the frame edge the marker stands at the edge, not the text over it.
            const double marke_einzug = std::max(0.0, mx - RAND);
            // With marker at 85 and text at 113 the indents are 14 and 14 + 28 = 42; with 50 and
            // 78 the marker is held at 0 and the text stands at 28.
            stil.einzug_links = marke_einzug + (tx - mx);
            verfuegbar = m.fw - stil.einzug_links;
            const layout::Farbe farbe = marke->first == Segmentart::ins   ? reports::BLUE
                                        : marke->first == Segmentart::del ? reports::RED
                                        : marke->first == Segmentart::mov || marke->first == Segmentart::movdel
                                            ? reports::GREEN
                                            : layout::Farbe{};
            const Schnitt fett = schnitt_aus_name(m.bold);
            stil.marke = layout::Marke{utf8(marke->second), marke_einzug, a.bold ? fett.familie : m.font,
                                       m.size, a.bold, farbe};
        }
        // A paragraph holding only its marker, or no segments at all, still needs a piece of text
        // to be set; the no-break space supplies it.
        if (t.empty()) t = {{std::string(NBSP), {}, ""}};
        if (a.dashfill) {
            const std::string fuellung = m.strichfuellung(klartext(t), verfuegbar);
            if (!fuellung.empty()) {
                layout::Stueck s{fuellung, {}, ""};
                s.zeichen.farbe = layout::Farbe{};
                t.push_back(std::move(s));
            }
        }
        auto [liste, mit_verweisen] = ankertext(index, std::move(t));
        auto absatz = reports::punkt_absatz(std::move(mit_verweisen), std::move(stil), liste);
        return std::make_shared<_Bar>(absatz, markierung.geaendert(index), balkenfarben(segs));
    }

    static std::u32string ohne_leerraum(std::u32string_view t) {
        std::u32string aus;
        for (char32_t c : t)
            if (!text::is_space(c)) aus.push_back(c);
        return aus;
    }

    static std::u32string verzeichnisschluessel(std::u32string_view t) {
        // The section number alone identifies an entry, so "§ 12 Haftung" and "§12 Gewährleistung"
        // share the key "§12" and a reworded title is shown as a change. Other entries go by their
        // first 12 characters: "Anhang A Preise" gives "Anhang A Pre".
        if (const auto m = paragraphen_schluessel().match(t)) return ohne_leerraum(m->group(t, 1));
        return std::u32string(t.substr(0, std::min<std::size_t>(12, t.size())));
    }
};

// Pages of the revised PDF whose content rows (between 5 % and 88 % of the height) end above
// 72 % of the height.
std::set<int> frueh_endende_seiten(const std::vector<Seitenzeilen>& seiten) {
    // Holds positions in the list, counted from 0, which the build looks up by Absatz::page. On a
    // page 842 high, rows between about 42 and 741 count, and the page ends early if the lowest of
    // them starts above about 606. A page without such rows is not included.
    std::set<int> aus;
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const Seitenzeilen& s = seiten[i];
        if (!(s.H > 0) || s.zeilen.empty()) continue;
        std::optional<double> tiefste;
        for (const Zeile& z : s.zeilen)
            if (z.y0 > 0.05 * s.H && z.y0 < 0.88 * s.H) tiefste = std::max(tiefste.value_or(z.y0), z.y0);
        if (tiefste && *tiefste < 0.72 * s.H) aus.insert(static_cast<int>(i));
    }
    return aus;
}

std::size_t klassifizierter_text(const std::vector<Absatz>& absaetze) {
    std::size_t n = 0;
    for (const Absatz& a : absaetze)
        if (a.kind == Art::body || a.kind == Art::toc || a.kind == Art::heading || a.kind == Art::zentriert ||
            a.kind == Art::abschnitt)
            n += a.text.size();
    return n;
}

// Gives a place to every result paragraph of a listed change (or of a move's source) that was
// found in no paragraph the redline sets (an inserted page number, say, which it leaves out): the
// place of the nearest result paragraph before it that has one, else after it. So every listed
// change keeps its anchor and outline entry.
void nachbarorte(const engine::CompareResult& result, std::map<int, std::size_t>& ort) {
    if (ort.empty()) return;
    // Neighbours are sought in this snapshot, not in the growing map, so a place that was itself
    // borrowed never serves as a neighbour and the order of the changes does not matter.
    const std::map<int, std::size_t> gefunden = ort;
    auto platzieren = [&](int r) {
        if (r <= 0 || ort.count(r)) return;
        // With places for 3 and 8, paragraph 5 finds 8 and steps back to 3, paragraph 9 finds the
        // end and steps back to 8, and paragraph 1 finds the beginning and takes the place of 3.
        auto danach = gefunden.lower_bound(r);
        ort[r] = danach == gefunden.begin() ? danach->second : std::prev(danach)->second;
    };
    for (const engine::ChangeRecord& c : result.changes) {
        platzieren(c.paragraph_index);
        platzieren(c.move_from_par);
    }
}

void hinweis_anfuegen(engine::CompareResult& result, const std::string& hinweis) {
    if (std::find(result.warnings.begin(), result.warnings.end(), hinweis) != result.warnings.end()) return;
    // The list is extended as a copy and then assigned, so a failure while adding leaves the
    // caller's warnings as they were.
    std::vector<std::string> neu = result.warnings;
    neu.push_back(hinweis);
    result.warnings = std::move(neu);
}

}  // namespace

std::optional<std::vector<reading::BereinigteSeite>> _seiten_chars(const fs::path& pdf) {
    try {
        // A failure becomes an empty value: the build then hands the line extraction no characters
        // and skips the exchange of column gutters.
        return reading::seitenzeichen_je_seite(pdf);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double _Bar::umbrechen(layout::Leinwand& leinwand, double breite) {
    // zeichnen takes the length of the bar from this stored height, so a block must be wrapped
    // before it is drawn.
    hoehe_ = fl_->umbrechen(leinwand, breite);
    return hoehe_;
}

std::vector<std::shared_ptr<layout::Baustein>> _Bar::teilen(layout::Leinwand& leinwand, double breite, double hoehe) {
    std::vector<std::shared_ptr<layout::Baustein>> teile;
    try {
        teile = fl_->teilen(leinwand, breite, hoehe);
    } catch (const std::exception&) {
        return {};
    }
    // Each part gets a bar of its own with the same colours, so the bar goes on across a page
    // break. If the inner block throws, the empty list reports that there is no split.
    for (auto& t : teile) t = std::make_shared<_Bar>(t, changed_, farben_);
    return teile;
}

void _Bar::zeichnen(layout::Leinwand& leinwand, double x, double y) {
    if (changed_) {
        // The bar is bracketed as an artefact, apart from the document's content. An error while
        // drawing it is caught inside the bracket, so the bracket is still closed and the text
        // still drawn.
        leinwand.artefakt_beginn();
        try {
            reports::balken_auf_leinwand(leinwand, x - 14, y - 1, y + hoehe_ + 1,
                                         farben_.empty() ? std::vector<std::string>{std::string(engine::COLOR_FORMAT)} : farben_);
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf_faithful._Bar.draw");
        }
        leinwand.artefakt_ende();
    }
    fl_->zeichnen(leinwand, x, y);
}

fs::path build_faithful_redline_pdf(const fs::path& old_pdf, const fs::path& new_pdf, const fs::path& output_path,
                                    engine::CompareResult* result, const FaithfulOptionen& o) {
    auto melden = [&](std::string_view phase, int erledigt, int gesamt) {
        // Cancelling takes effect only at these calls, by exception, and is checked before
        // progress is reported.
        if (o.should_cancel && o.should_cancel()) throw AbgebrochenError{};
        if (o.on_progress) o.on_progress(phase, erledigt, gesamt);
    };
    const std::string& lang = o.lang;

    // Reading both PDFs, their characters from the reading cache where it has them; pages of
    // columns column by column as the reading reads them, a gutter only one version shows looked
    // for on the other's pages.
    const auto alt_zeichen = _seiten_chars(old_pdf);
    const auto neu_zeichen = _seiten_chars(new_pdf);
    Zeilenbau bau_alt, bau_neu;
    bau_alt.spalten = bau_neu.spalten = true;
    // Ruled tables give the rows of their cells, as the reading reads them.
    bau_alt.gitter = gitter_des_dokuments(old_pdf);
    bau_neu.gitter = gitter_des_dokuments(new_pdf);
    if (alt_zeichen && neu_zeichen) {
        const auto rinnen_alt = _spaltenrinnen(*alt_zeichen, bau_alt.gitter), rinnen_neu = _spaltenrinnen(*neu_zeichen, bau_neu.gitter);
        bau_alt.fremde_rinnen = reading::fehlende_rinnen(rinnen_alt, rinnen_neu);
        bau_neu.fremde_rinnen = reading::fehlende_rinnen(rinnen_neu, rinnen_alt);
    }
    const std::vector<Absatz> alt = _classify(_extract_lines(old_pdf, alt_zeichen ? &*alt_zeichen : nullptr, bau_alt));
    melden("read", 1, 2);
    const std::vector<Seitenzeilen> neu_zeilen = _extract_lines(new_pdf, neu_zeichen ? &*neu_zeichen : nullptr, bau_neu);
    const std::vector<Absatz> neu = _classify(neu_zeilen);
    melden("read", 2, 2);

    Satzmass m;
    const auto [klasse, groesse] = _dominant_font_and_size(neu);
    m.font = klasse == "sans" ? _register_sans() : _register_serif();
    m.bold = fetter_schnitt(m.font);
    const std::set<int> frueh = frueh_endende_seiten(neu_zeilen);
    // Either version falling short is enough to refuse the build; nothing has been written at this
    // point.
    if (klassifizierter_text(alt) < MINDESTTEXT || klassifizierter_text(neu) < MINDESTTEXT)
        throw PdfUngeeignet(std::string(OHNE_TEXT));

    std::size_t quer = 0;
    for (const Seitenzeilen& s : neu_zeilen)
        if (s.W > s.H) ++quer;
    // Landscape needs more than half of the new pages to be wider than high: 3 of 5 swaps the
    // measures, 2 of 4 does not. The frame width below is derived from the result, so the swap
    // comes first.
    if (quer * 2 > std::max<std::size_t>(1, neu_zeilen.size())) std::swap(m.seitenbreite, m.seitenhoehe);
    m.fw = m.seitenbreite - 2 * RAND;
    m.size = groesse;
    // Rounded to a tenth of a point: size 11 gives 15.51 and so 15.5. The dot width follows last,
    // because measuring needs both face and size.
    m.lead = std::round(1.41 * groesse * 10) / 10;
    m.dotw = m.breite(".");

    // The marking: from the result where it fits, else the own alignment.
    const Tokenstrom alt_strom = tokenstrom(alt);
    const Tokenstrom neu_strom = tokenstrom(neu);
    Markierung markierung(neu_strom.absaetze.empty() ? std::nullopt : std::optional<std::size_t>(neu_strom.absaetze.front()));
    const auto gefunden = _segmente_aus_ergebnis(result, tokenstrom(neu, true), markierung);
    std::vector<engine::Opcode> ops;
    // If the result cannot be mapped onto the paragraphs, the two token streams are compared
    // directly. A result that was passed in then receives a note about this, once only, and
    // failing to add it does not stop the build.
    if (!gefunden) {
        ops = _verankerte_opcodes(alt_strom, neu_strom);
        if (result) {
            try {
                hinweis_anfuegen(*result, rueckfall_hinweis(lang));
            } catch (const std::exception&) {
                stille_ausnahme("output_pdf_faithful.build_faithful_redline_pdf:rueckfall");
            }
        }
    }
    melden("diff", 1, 1);
    if (!gefunden) opcodes_markieren(ops, alt_strom, neu_strom, markierung);

    std::map<std::u32string, const Absatz*> altes_verzeichnis;
    for (const Absatz& a : alt)
        if (a.kind == Art::toc) altes_verzeichnis[Aufbau::verzeichnisschluessel(a.text)] = &a;

    // Anchors and move links, only where the marking came from the result.
    std::map<std::size_t, reports::Ankerliste> anker;
    std::map<std::size_t, Text> paarverweise;
    if (gefunden && result) {
        try {
            std::map<int, std::size_t> ort;
            for (const auto& [p, absaetze] : *gefunden)
                for (int r : absaetze) ort.try_emplace(r, p);
            nachbarorte(*result, ort);
            std::set<int> gesetzt;
            for (const auto& [r, p] : ort) gesetzt.insert(r);
            std::set<std::string> namen;
            for (const auto& [r, liste] : reports::anker_je_absatz(*result, lang, gesetzt)) {
                auto& ziel = anker[ort.at(r)];
                ziel.insert(ziel.end(), liste.begin(), liste.end());
                for (const auto& [name, titel] : liste) namen.insert(name);
            }
            // Takes the names of the anchors placed above, so that loop has to be finished first.
            // An exception in this block costs anchors or links, not the document.
            const reports::Verschiebungsverweise vv = reports::verschiebungs_verweise(*result, namen);
            for (int r : gesetzt) {
                Text t = reports::paarverweis_markup(vv, r, lang);
                if (!t.empty()) anhaengen(paarverweise[ort.at(r)], std::move(t));
            }
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf_faithful.aufbau:anker");
        }
    }

    Seitenschmuck schmuck;
    schmuck.seitenwort = tr("page", lang);
    schmuck.mass = m;
    const std::u32string kopf_alt = _dominant_header_text(old_pdf);
    const std::u32string kopf_neu = _dominant_header_text(new_pdf);
    if (!kopf_alt.empty() || !kopf_neu.empty()) schmuck.kopf = _header_redline_segments(kopf_alt, kopf_neu);

    layout::Seitenvorlage vorlage = layout::seitenvorlage(m.seitenbreite, m.seitenhoehe, RAND, RAND, OBEN, UNTEN);
    vorlage.bei_seite = schmuck;
    const std::shared_ptr<bool> unterdrueckt = schmuck.unterdrueckt;
    // Raises the flag when the block's callback runs, not while the story is being put together.
    auto kopfstopp = [unterdrueckt] { return std::make_shared<layout::Wegmarke>([unterdrueckt] { *unterdrueckt = true; }); };

    const Aufbau aufbau{neu, markierung, altes_verzeichnis, anker, paarverweise, m};
    layout::Story story;
    std::optional<int> letzte_seite;
    const int anzahl = static_cast<int>(neu.size());
    for (int i = 0; i < anzahl; ++i) {
        if (i % _TAKT == 0) melden("layout", i, anzahl);
        const Absatz& a = neu[static_cast<std::size_t>(i)];
        // Left out before letzte_seite is updated, so a paragraph that is not set can neither
        // cause a page break nor hide one.
        if (a.kind == Art::skip || a.kind == Art::randkommentar) continue;
        if (letzte_seite && a.page != *letzte_seite)
            for (int s = *letzte_seite; s < a.page; ++s)
                if (frueh.count(s)) {
                    story.push_back(std::make_shared<layout::Seitenumbruch>());
                    break;
                }
        letzte_seite = a.page;
        switch (a.kind) {
            case Art::heading:
            case Art::zentriert:
            case Art::abschnitt: story.push_back(aufbau.zentriert(static_cast<std::size_t>(i))); break;
            case Art::toc: story.push_back(aufbau.verzeichniszeile(static_cast<std::size_t>(i))); break;
            default:
                story.push_back(aufbau.koerper(static_cast<std::size_t>(i)));
                story.push_back(std::make_shared<layout::Abstand>(7));
                break;
        }
    }
    const fs::path anzeige_alt = o.display_old.empty() ? old_pdf : o.display_old;
    const fs::path anzeige_neu = o.display_new.empty() ? new_pdf : o.display_new;
    if (result) {
        // Stands ahead of the page break, so the flag is up before the first page of the appendix
        // begins.
        story.push_back(kopfstopp());
        story.push_back(std::make_shared<layout::Seitenumbruch>());
        for (auto& b : reports::build_appendix_story(*result, anzeige_alt, anzeige_neu, o.author, lang, o.detail, o.options,
                                                     nullptr, nullptr, o.herkunft))
            story.push_back(std::move(b));
    }
    // Needed for builds without a result, which have no appendix; after an appendix it merely sets
    // the flag again.
    story.push_back(kopfstopp());
    try {
        for (auto& b : _removed_background_flowables(old_pdf, new_pdf, lang, m.font, m.bold, m.fw)) story.push_back(std::move(b));
    } catch (const std::exception&) {
        log_exception("faithful.background_note");
    }

    melden("write", 0, 1);
    layout::Satzergebnis satz = layout::setzen(story, vorlage);
    satz.zusaetze.metadaten = reports::metadaten_angaben(anzeige_alt, anzeige_neu, lang);
    satz.zusaetze.gliederung_zeigen = !satz.zusaetze.gliederung.empty();
    pdf_write::fertigstellen(satz.pdf, satz.zusaetze, output_path);
    // Calls the progress function directly instead of melden, so a cancel request arriving once
    // the file is written no longer turns the finished build into an exception.
    if (o.on_progress) o.on_progress("write", 1, 1);
    return output_path;
}

}  // namespace quarvel::faithful
