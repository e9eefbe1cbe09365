/*
 * Marks the changes on the pages of the new PDF and adds a numbered legend band above each marked
 * page and an appendix behind them. build_annotated_pdf reads each page's words, locates the
 * change items among them, adds picture marks, sorts everything into reading order and numbers it.
 * Overlay sheets and appendix are then drawn separately and merged with the new PDF, after which
 * links and outline entries are aimed at the marks. Marks must be sorted before numbering and
 * numbered before drawing, since disc, legend and anchor share the number. Failures of
 * recognition, pictures, numbering or appendix are logged, and the build goes on without that
 * part.
 */
#include "quarvel/reports/output_pdf_annotated.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_montage.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/pdf_seiten.hpp"
#include "quarvel/reading/texterkennung.hpp"
#include "quarvel/reports/output_pdf.hpp"
#include "quarvel/reports/pdf_anhang.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::reports {

namespace fs = std::filesystem;

namespace {

using engine::CompareResult;
using layout::Farbe;

constexpr double ZEILE = 11.0;
constexpr double POLSTER = 8.0;
// Height of the band's title line and note line. legende reserves this space and seite_zeichnen
// steps through it with its own offsets, so the two must change together.
constexpr double KOPF = 15.0 + 13.0;
constexpr double TEXT_X = 22.0;
constexpr double EINTRAG_X = 38.0, FOLGE_X = 46.0;
constexpr double LEGENDE_RADIUS = 6.0, MARKE_RADIUS = 7.0;
// Page size used when the reader reports a width or height that is zero, negative or not finite.
constexpr double ERSATZ_BREITE = 960.0, ERSATZ_HOEHE = 540.0;
// A jump lands this far above the mark, so that it does not stick to the window's upper edge.
constexpr double SPRUNG_UEBER_MARKE = 14.0;

const Farbe MARKE_BLAU{0.0, 0.502, 1.0};
const Farbe MARKE_ORANGE{1.0, 0.502, 0.2};
const Farbe BAND{0.917, 0.949, 1.0};
const Farbe TINTE{0.063, 0.137, 0.239};
const Farbe ROT{0.78, 0.1, 0.1};
const Farbe GELB{1.0, 0.92, 0.2};
constexpr double GELB_DECKKRAFT = 0.38;
const Farbe NOTIZGRAU{0.35, 0.35, 0.35};
const Farbe LEGENDENTEXT{0.1, 0.1, 0.1};
const Farbe WEISS{1, 1, 1};

constexpr std::string_view ORT = "output_pdf_annotated.build_annotated_pdf:";

std::string ort(std::string_view marke) { return std::string(ORT) + std::string(marke); }

// One page of the new PDF. Word coordinates run downwards from the page's top, as do the boxes,
// discs and band derived from them.
struct Tragseite {
    double breite = ERSATZ_BREITE, hoehe = ERSATZ_HOEHE;
    std::vector<reading::PdfWort> woerter;
};

// An empty callback means that the build cannot be cancelled.
void pruefen(const std::function<bool()>& abbrechen) {
    if (abbrechen && abbrechen()) throw AbgebrochenError();
}

void melden(const engine::ProgressCallback& f, std::string_view phase, long done, long total) {
    if (f) f(phase, done, total);
}

std::vector<Tragseite> traeger_lesen(const fs::path& pfad) {
    const auto seiten = reading::pdf_page_data(pfad);
    std::vector<Tragseite> aus;
    for (const reading::PageData& s : *seiten) {
        Tragseite t;
        if (s.width > 0 && std::isfinite(s.width)) t.breite = s.width;
        if (s.height > 0 && std::isfinite(s.height)) t.hoehe = s.height;
        t.woerter = reading::seitenwoerter(s.chars);
        aus.push_back(std::move(t));
    }
    return aus;
}

// Pages without words read by text recognition, one after the other.
void erkennen(std::vector<Tragseite>& seiten, const fs::path& pfad, std::string_view lang,
              const std::function<bool()>& abbrechen) {
    // True when at least one page has no words. If every page has some, text recognition is not
    // even looked up.
    const bool leer = std::any_of(seiten.begin(), seiten.end(), [](const Tragseite& s) { return s.woerter.empty(); });
    if (!leer) return;
    const reading::Texterkennung t = reading::texterkennung();
    if (!t.verfuegbar || !t.seiten_lesen || !t.verfuegbar()) return;
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        // Pages with words of their own are skipped, and cancelling is checked before each page
        // that has to be recognised.
        if (!seiten[i].woerter.empty()) continue;
        pruefen(abbrechen);
        try {
            for (const reading::Seitenerkennung& e : t.seiten_lesen(pfad, {static_cast<int>(i)}, "auto",
                                                                     lang.empty() ? "de" : lang, 1))
                for (const reading::Erkanntwort& w : e.woerter)
                    if (!text::strip(w.text).empty()) seiten[i].woerter.push_back({w.text, w.x0, w.x1, w.top, w.bottom});
        } catch (const std::exception&) {
            // Words gathered before the failure are dropped, so the page counts as unread instead
            // of half read, and the loop continues with the next page.
            seiten[i].woerter.clear();
        }
    }
}

// Builds one box per word found. f.woerter holds indices into this page's word list, so the list
// must be the one the character map was built from, and there must be at least one index because
// the first box is read below. The smallest top and left edge become the sort position.
PlatzierteMarke textmarke(const Tragseite& seite, int index, const AenderungsItem& item, const Fundstelle& f) {
    PlatzierteMarke m;
    m.page = index;
    m.item = item;
    m.anchor = f.anker;
    for (std::size_t w : f.woerter) {
        const reading::PdfWort& wort = seite.woerter[w];
        m.boxes.push_back({wort.x0, wort.top, wort.x1, wort.bottom});
    }
    m.top = m.boxes.front()[1];
    m.x0 = m.boxes.front()[0];
    for (const auto& b : m.boxes) {
        m.top = std::min(m.top, b[1]);
        m.x0 = std::min(m.x0, b[0]);
    }
    return m;
}

// A non-empty rahmen is what tells a picture mark from a text mark in numbering and drawing. The
// kinds match those of the change list, from which nummerieren takes the numbers.
PlatzierteMarke bildmarke(int seite, const BildEintrag& b, const std::string& art) {
    PlatzierteMarke m;
    m.page = seite;
    m.boxes.push_back({b.x0, b.oben, b.x1, b.unten});
    m.item.kind = art == "ins" ? "objekt_ins" : "objekt_del";
    m.top = b.oben;
    m.x0 = b.x0;
    m.rahmen = art;
    return m;
}

void bilder_markieren(const fs::path& old_path, const fs::path& new_path, CompareResult& result,
                      const std::vector<Tragseite>& seiten, std::vector<PlatzierteMarke>& marken) {
    const FormattreueWege w = formattreue_wege();
    // All three routines are needed together; if one is absent, no picture is marked.
    if (!w.bilder || !w.bilder_abgleichen || !w.bildbefunde_eintragen) return;
    Seitenbilder neu = w.bilder(new_path).value_or(Seitenbilder{});
    const Seitenbilder alt = w.bilder(old_path).value_or(Seitenbilder{});
    // Sets the state of each picture in neu, so it must run before the loop that looks for "ins".
    // The findings are then entered in the change list, where nummerieren later picks up their
    // numbers.
    const std::vector<BildEintrag> entfallen = w.bilder_abgleichen(alt, neu);
    w.bildbefunde_eintragen(result, neu, entfallen);
    const int n = static_cast<int>(seiten.size());
    for (const auto& seite : neu)
        for (const BildEintrag& b : seite)
            if (b._st == "ins" && b.seite >= 0 && b.seite < n) marken.push_back(bildmarke(b.seite, b, "ins"));
    for (const BildEintrag& b : entfallen) {
        // A vanished picture has the page number and box of the old document but is drawn on the
        // new one. If the new document has no such page, it gets no mark.
        if (b.seite < 0 || b.seite >= n) continue;
        PlatzierteMarke m = bildmarke(b.seite, b, "del");
        auto& box = m.boxes.front();
        const bool bedeckt = std::any_of(seiten[static_cast<std::size_t>(b.seite)].woerter.begin(),
                                         seiten[static_cast<std::size_t>(b.seite)].woerter.end(), [&](const reading::PdfWort& x) {
                                             return x.x0 < box[2] && x.x1 > box[0] && x.top < box[3] && x.bottom > box[1];
                                         });
        // Where words of the new version now occupy the place, the frame shrinks to a strip at
        // most 10 high, so it does not enclose unrelated text: a box from 100 to 300 becomes 100
        // to 110.
        if (bedeckt) box[3] = std::min(box[3], box[1] + 10);
        marken.push_back(std::move(m));
    }
}

// Numbers text marks through _nummern_zuordnen and picture marks from the change list. The
// pointers lead into marken, which must not grow or be reordered meanwhile.
void nummerieren(std::vector<PlatzierteMarke>& marken, const CompareResult& result) {
    std::vector<AenderungsItem*> texte;
    for (PlatzierteMarke& m : marken)
        if (m.rahmen.empty()) texte.push_back(&m.item);
    _nummern_zuordnen(texte, result);
    int hoechste = 0;
    for (const auto& c : result.changes) hoechste = std::max(hoechste, c.number);
    for (const AenderungsItem* i : texte) hoechste = std::max(hoechste, i->number);
    // Picture marks take the numbers of the change-list entries of their kind in order, and any
    // surplus gets fresh numbers above the highest in use. With entries 7 and 8, a highest number
    // of 9 and three marks, they become 7, 8 and 10.
    for (const std::string art : {"objekt_ins", "objekt_del"}) {
        std::vector<int> nummern;
        for (const auto& c : result.changes)
            if (c.kind == art) nummern.push_back(c.number);
        std::size_t naechste = 0;
        for (PlatzierteMarke& m : marken)
            if (!m.rahmen.empty() && m.item.kind == art)
                m.item.number = naechste < nummern.size() ? nummern[naechste++] : ++hoechste;
    }
    for (PlatzierteMarke& m : marken) m.number = m.item.number;
}

// Sort positions are rounded to tenths, so tops of 99.98 and 100.02 both become 100.0 and the left
// edge decides. Rounding beforehand keeps the order consistent, which comparing with a tolerance
// would not, as it is not transitive.
double runden1(double v) { return std::round(v * 10) / 10; }

struct Seitenlegende {
    std::vector<std::vector<std::u32string>> eintraege;  // lines per mark
    double band = 0;
};

Seitenlegende legende(const std::vector<const PlatzierteMarke*>& marken, double breite, std::string_view lang) {
    Seitenlegende l;
    std::size_t zeilen = 0;
    for (const PlatzierteMarke* m : marken) {
        l.eintraege.push_back(_legendenzeilen(text::from_utf8(_legend_text(m->item, lang)), breite));
        zeilen += l.eintraege.back().size();
    }
    // Three legend lines give 16 + 28 + 33 = 77. seite_zeichnen sets the first entry at 18 + 13 +
    // 13 = 44 and the third at 66, which leaves one line height below it.
    l.band = 2 * POLSTER + KOPF + ZEILE * static_cast<double>(zeilen);
    return l;
}

void zentriert(pdf_zeichnen::Blatt& b, double x, double grundlinie, const std::string& t, const std::string& familie,
               double groesse) {
    const double w = b.textbreite(t, familie, groesse, true);
    b.text(x - w / 2, grundlinie, t, familie, groesse, WEISS, true);
}

// Draws one overlay sheet, taller than the page by the band. The page's own content begins below
// the band, so each position taken from the page is moved down by that height. gezeichnet runs on
// across sheets.
void seite_zeichnen(pdf_zeichnen::Blatt& b, const Tragseite& s, const std::vector<const PlatzierteMarke*>& marken,
                    const Seitenlegende& l, std::string_view author, std::string_view lang, int& gezeichnet) {
    const std::string& familie = register_unicode_fonts();
    const double W = s.breite, band = l.band;
    b.neue_seite(W, s.hoehe + band);
    std::vector<std::pair<double, double>> scheiben;
    for (const PlatzierteMarke* m : marken) {
        if (!m->rahmen.empty()) {
            const auto& k = m->boxes.front();
            const bool neu = m->rahmen == "ins";
            // New pictures get a solid frame and vanished ones a dashed frame, so the two differ
            // without colour too.
            b.rechteck_umranden(k[0], band + k[1], k[2] - k[0], k[3] - k[1], farbe(neu ? "0050B3" : "C00000"), 2.25,
                                neu ? std::vector<double>{} : std::vector<double>{4, 3});
        } else {
            for (const auto& k : m->boxes)
                b.rechteck_fuellen(k[0] - 1, band + k[1] - 1, k[2] - k[0] + 2, k[3] - k[1] + 2, GELB, GELB_DECKKRAFT);
        }
        // A picture's disc stands at its frame; a text mark's beside its words, covering none.
        const auto& erste = m->boxes.front();
        // The disc of a picture sits left of the frame, or inside it when the margin is too
        // narrow: a frame at 50 gives 42, one at 10 gives 17 because 2 is less than the radius.
        auto [cx, cy] = m->rahmen.empty() ? _scheibenlage(erste, s.woerter, scheiben, W, MARKE_RADIUS)
                                          : std::pair{erste[0] - 8 < MARKE_RADIUS ? erste[0] + MARKE_RADIUS : erste[0] - 8,
                                                      erste[1] + MARKE_RADIUS};
        // Stored before the band is added, because _scheibenlage compares discs in page
        // coordinates.
        scheiben.emplace_back(cx, cy);
        cy += band;
        b.kreis_fuellen(cx, cy, MARKE_RADIUS, ROT);
        zentriert(b, cx, cy + 3, std::to_string(m->number), familie, 8);
        ++gezeichnet;
    }
    // Painted after the marks, so it covers the edge of a highlight that reaches above the top of
    // the page.
    b.rechteck_fuellen(0, 0, W, band, BAND);
    b.rechteck_fuellen(0, 0, 6, band, MARKE_ORANGE);
    b.linie(0, 1.25, W, 1.25, MARKE_BLAU, 2.5);
    b.linie(0, band, W, band, MARKE_BLAU, 0.8, 0.5);
    double y = 18;
    // The two differently coloured halves are measured so that the second starts where the first
    // ends and the title follows both.
    const double sem = b.textbreite("Sem", familie, 12, true);
    const double vora = b.textbreite("vora", familie, 12, true);
    b.text(TEXT_X, y, "Sem", familie, 12, MARKE_BLAU, true);
    b.text(TEXT_X + sem, y, "vora", familie, 12, MARKE_ORANGE, true);
    b.text(TEXT_X + sem + vora + 8, y, tr("annot_band_title", lang), familie, 11, TINTE, true);
    y += 13;
    b.text(TEXT_X, y, tr("annot_band_note", lang, {{"a", author}}), familie, 7.6, NOTIZGRAU, false, true);
    y += 13;
    for (std::size_t i = 0; i < marken.size(); ++i) {
        b.kreis_fuellen(28, y - 3, LEGENDE_RADIUS, ROT);
        zentriert(b, 28, y - 0.6, std::to_string(marken[i]->number), familie, 7.5);
        const auto& zeilen = l.eintraege[i];
        // The first line of an entry stands beside the disc and continuation lines are indented
        // further. y advances by one line height for each line counted in legende.
        for (std::size_t z = 0; z < zeilen.size(); ++z) {
            b.text(z == 0 ? EINTRAG_X : FOLGE_X, y, text::to_utf8(zeilen[z]), familie, 8.5, LEGENDENTEXT);
            y += ZEILE;
        }
    }
}

// The carrier's document information for the finishing pass: title, author and language of the
// report; creator and subject only where the carrier has none.
pdf_write::Metadaten metadaten(const fs::path& old_path, const fs::path& new_path, std::string_view lang,
                               const std::map<std::string, std::string>& vorhanden) {
    pdf_write::Metadaten m = metadaten_angaben(old_path, new_path, lang);
    m.title = pdf_titel(old_path, new_path, lang);
    // A value consisting of blanks counts as absent, so the report's own entry is kept in that
    // case.
    auto hat = [&](const char* k) {
        const auto t = vorhanden.find(k);
        return t != vorhanden.end() && !text::strip(text::from_utf8(t->second)).empty();
    };
    if (hat("/Creator")) m.creator.clear();
    if (hat("/Subject")) m.subject.clear();
    if (hat("/Producer")) m.producer.clear();
    return m;
}

}  // namespace

// Finds the centre of a number disc. The height is fixed at the top of the box plus r and only the
// horizontal place varies: first just left of the box, then beside the words of its line and in
// the margin to the left, then the same to the right. The result is in page coordinates, without
// the band.
std::pair<double, double> _scheibenlage(const std::array<double, 4>& box, const std::vector<reading::PdfWort>& woerter,
                                        const std::vector<std::pair<double, double>>& placed, double breite, double r) {
    const double cy = box[1] + r;
    // A disc covers a word when their boxes overlap by more than half a point.
    const auto frei = [&](double cx) {
        // The disc must lie wholly within the page width. With r = 7 and a box at 100, the first
        // try is 92, spanning 85 to 99; a word ending at 95 blocks it, and if that word begins at
        // 60 the next try is 52.
        if (cx - r < 0 || cx + r > breite) return false;
        for (const reading::PdfWort& w : woerter)
            if (w.x0 < cx + r - 0.5 && w.x1 > cx - r + 0.5 && w.top < cy + r - 0.5 && w.bottom > cy - r + 0.5) return false;
        // Two discs collide when their centres are closer than a diameter both across and down.
        return std::none_of(placed.begin(), placed.end(), [&](const auto& p) {
            return std::abs(p.first - cx) < 2 * r && std::abs(p.second - cy) < 2 * r;
        });
    };
    const double vorgabe = box[0] - 8;
    if (frei(vorgabe)) return {vorgabe, cy};
    // The words of the box's line, left of it (nearest first) and right of it.
    std::vector<const reading::PdfWort*> links, rechts;
    for (const reading::PdfWort& w : woerter) {
        // A word belongs to the line when its vertical extent overlaps that of the box. The box's
        // own words start at or after its left edge and so fall into rechts, which makes the gap
        // behind them a candidate.
        if (!(w.top < box[3] && w.bottom > box[1])) continue;
        if (w.x1 <= box[0] + 0.5) links.push_back(&w);
        else if (w.x0 >= box[0] - 0.5) rechts.push_back(&w);
    }
    std::sort(links.begin(), links.end(), [](const auto* a, const auto* b) { return a->x0 > b->x0; });
    std::sort(rechts.begin(), rechts.end(), [](const auto* a, const auto* b) { return a->x1 < b->x1; });
    const double schritt = 2 * r + 1;
    for (const reading::PdfWort* w : links)
        if (frei(w->x0 - r - 1)) return {w->x0 - r - 1, cy};
    // The last entry of links is the leftmost word. The steps begin one stride further out,
    // because the place directly beside it has been tried already.
    const double anfang = links.empty() ? box[0] : links.back()->x0;
    for (double cx = anfang - r - 1 - schritt; cx - r >= 0; cx -= schritt)
        if (frei(cx)) return {cx, cy};
    double ende = box[2];
    for (const reading::PdfWort* w : rechts) {
        ende = std::max(ende, w->x1);
        if (frei(w->x1 + r + 1)) return {w->x1 + r + 1, cy};
    }
    for (double cx = ende + r + 1 + schritt; cx + r <= breite; cx += schritt)
        if (frei(cx)) return {cx, cy};
    // No free place was found, so an overlap is accepted and the disc is merely kept inside the
    // left edge: a box at 12 with r = 7 gives 19.
    return {vorgabe < r ? box[0] + r : vorgabe, cy};
}

std::vector<std::u32string> _legendenzeilen(std::u32string_view t, double breite) {
    // Wraps by an estimated number of characters, at least 28: a page 595 wide allows (595 - 62) /
    // 4.9, rounded down to 108.
    const std::size_t grenze = static_cast<std::size_t>(std::max(28.0, std::floor((breite - 62) / 4.9)));
    std::vector<std::u32string> zeilen;
    std::u32string aktuell;
    for (const std::u32string& wort : text::split(t, U" ")) {
        // A word longer than the limit is not broken and gets a line of its own, because an empty
        // line accepts any word.
        if (aktuell.empty() || aktuell.size() + 1 + wort.size() <= grenze) {
            if (!aktuell.empty()) aktuell += U' ';
            aktuell += wort;
        } else {
            zeilen.push_back(std::move(aktuell));
            aktuell = wort;
        }
    }
    // An empty text still yields one empty line, so every mark has a legend entry with height
    // reserved for its disc.
    if (!aktuell.empty() || zeilen.empty()) zeilen.push_back(std::move(aktuell));
    return zeilen;
}

std::string _legend_text(const AenderungsItem& item, std::string_view lang) {
    if (item.kind == "objekt_ins" || item.kind == "objekt_del") return tr("kind_" + item.kind, lang);
    // Any language other than "en" gets the German wording, except for the picture kinds above,
    // whose text comes from tr.
    const bool en = lang == "en";
    auto zitat = [](const std::u32string& s) { return "\"" + text::to_utf8(text::strip(s)) + "\""; };
    if (item.kind == "replace")
        return std::string(en ? "changed from " : "geändert von ") + zitat(item.old) + (en ? " to " : " auf ") + zitat(item.neu);
    if (item.kind == "insert") return std::string(en ? "inserted " : "eingefügt ") + zitat(item.neu);
    if (item.kind == "move_to") return std::string(en ? "moved here: " : "hierher verschoben ") + zitat(item.neu);
    if (item.kind == "move_from") return std::string(en ? "moved away: " : "von hier verschoben ") + zitat(item.old);
    // Reached by deletions and by any kind not handled above; the old text is shown.
    return std::string(en ? "deleted " : "gelöscht ") + zitat(item.old);
}

std::pair<fs::path, int> build_annotated_pdf(const Dokumentauftrag& a) {
    const fs::path& old_path = a.file_old;
    const fs::path& new_path = a.file_new;
    const fs::path& out_path = a.output_path;
    CompareResult& result = a.result;
    const std::string_view lang = a.lang;
    const engine::ProgressCallback& on_progress = a.on_progress;
    const engine::CancelCallback& should_cancel = a.should_cancel;
    const std::string author = a.author.empty() ? std::string("Semvora") : a.author;

    // Read the carrier and recognise its pages without words.
    std::vector<Tragseite> seiten = traeger_lesen(new_path);
    const int n_seiten = static_cast<int>(seiten.size());
    try {
        // Recognition has to finish before the character maps are built, as marks refer to words
        // by their index. If it fails, pages without words stay empty and the build continues.
        erkennen(seiten, new_path, lang, should_cancel);
    } catch (const std::exception&) {
        stille_ausnahme(ort("584"));
    }
    std::vector<Seitenkarte_pdf> karten;
    karten.reserve(seiten.size());
    for (const Tragseite& s : seiten) karten.push_back(_page_charmap(s.woerter));
    const std::vector<AenderungsItem> items = _collect_change_items(result);
    melden(on_progress, "read", n_seiten, n_seiten);

    // Locate the items.
    std::vector<PlatzierteMarke> marken;
    const Seitenindex index = _seitenindex(karten);
    // Holds one set per page, like karten, and is carried from one _locate call to the next.
    std::vector<std::set<std::size_t>> benutzt(seiten.size());
    int unverortet = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % _TAKT == 0) {
            pruefen(should_cancel);
            melden(on_progress, "locate", static_cast<int>(i), static_cast<int>(items.size()));
        }
        // Items without a place on the pages get no mark and are counted for the notice below.
        if (const auto f = _locate(karten, items[i], benutzt, &index))
            marken.push_back(textmarke(seiten[static_cast<std::size_t>(f->seite)], f->seite, items[i], *f));
        else
            ++unverortet;
    }
    if (unverortet > 0) {
        try {
            const std::string w =
                "Annotierter PDF-Vergleich: " + std::to_string(unverortet) +
                (unverortet == 1 ? " erkannte Aenderung konnte" : " erkannte Aenderungen konnten") +
                " auf der Originalseite nicht eindeutig verortet und daher nicht als "
                "Randnummer ausgewiesen werden. Der vollstaendige Aenderungsstand liegt in der Textvergleichsfassung vor.";
            // The count is part of the text, so a repeated build with the same outcome adds
            // nothing, while a different count gives a notice of its own.
            if (std::find(result.warnings.begin(), result.warnings.end(), w) == result.warnings.end())
                result.warnings.push_back(w);
        } catch (const std::exception&) {
            stille_ausnahme(ort("635"));
        }
    }

    // Pictures.
    const std::size_t textmarken = marken.size();
    try {
        bilder_markieren(old_path, new_path, result, seiten, marken);
    } catch (const std::exception&) {
        // Removes picture marks added before the failure, leaving exactly the text marks.
        marken.resize(textmarken);
        stille_ausnahme(ort("bilder"));
    }

    // Orders marks by page, then from top to bottom, then from left to right. The sort is stable,
    // so marks at the same place keep the order in which they were added.
    std::stable_sort(marken.begin(), marken.end(), [](const PlatzierteMarke& m1, const PlatzierteMarke& m2) {
        return std::tuple(m1.page, runden1(m1.top), runden1(m1.x0)) < std::tuple(m2.page, runden1(m2.top), runden1(m2.x0));
    });
    try {
        nummerieren(marken, result);
    } catch (const std::exception&) {
        stille_ausnahme(ort("nummern"));
        // Falls back to numbering from 1 in reading order. Both fields are set because drawing
        // reads number while the legend entry belongs to item.
        for (std::size_t i = 0; i < marken.size(); ++i) marken[i].number = marken[i].item.number = static_cast<int>(i + 1);
    }

    // The overlay pages, one per marked page.
    std::map<int, std::vector<const PlatzierteMarke*>> je_seite;
    // Stores pointers into marken, which must not be resized or sorted from here on. The map
    // yields the pages in ascending order.
    for (const PlatzierteMarke& m : marken) je_seite[m.page].push_back(&m);
    pdf_zeichnen::Blatt blatt;
    std::vector<pdf_montage::Auflage> auflagen;
    std::map<int, double> baender;
    int gezeichnet = 0;
    for (const auto& [seite, liste] : je_seite) {
        const Tragseite& s = seiten[static_cast<std::size_t>(seite)];
        const Seitenlegende l = legende(liste, s.breite, lang);
        seite_zeichnen(blatt, s, liste, l, author, lang, gezeichnet);
        // Ties the page, counted from 1, to the sheet just drawn and to the band height, so this
        // has to follow seite_zeichnen.
        auflagen.push_back({seite + 1, blatt.seiten(), l.band});
        baender[seite] = l.band;
        if (seite % _TAKT == 0) {
            pruefen(should_cancel);
            melden(on_progress, "overlay", seite + 1, n_seiten);
        }
    }
    const std::string bogen = blatt.abschliessen();

    // The appendix, laid out on its own.
    Seitenkarte seitenkarte;
    // Several marks can share one number. The first in reading order supplies both the page shown
    // in the appendix and the jump target, since emplace ignores later ones.
    std::map<std::string, std::pair<int, double>> sprungstellen;  // name -> (page, top of the first mark)
    for (const PlatzierteMarke& m : marken) {
        if (m.number <= 0) continue;
        // The source of a move gets an anchor name of its own, so the two ends can be reached
        // separately under one number.
        const std::string name = anker_name(m.number, m.item.kind == "move_from");
        if (seitenkarte.emplace(name, m.page + 1).second) sprungstellen.emplace(name, std::pair(m.page, m.top));
    }
    std::string anhang;
    pdf_write::Fertigstellung zusaetze;
    std::vector<VerweisEintrag> verweise;
    try {
        const layout::Story story = build_appendix_story(result, old_path, new_path, author, lang, true, std::nullopt,
                                                         &seitenkarte, &verweise, a.herkunft);
        const layout::Seitenvorlage v = layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 2 * layout::CM,
                                                              2 * layout::CM, 1.8 * layout::CM, 1.8 * layout::CM);
        layout::Satzergebnis satz = layout::setzen(story, v);
        anhang = std::move(satz.pdf);
        zusaetze = std::move(satz.zusaetze);
    } catch (const std::exception&) {
        try {
            log_exception("output_pdf_annotated.appendix");
        } catch (...) {
            // Logging may itself fail; catching that here makes sure the resets below still run.
            stille_ausnahme(ort("857"));
        }
        // All three are reset together, so nothing half-built is merged and no link leads from an
        // appendix that does not exist. The marked pages are still written.
        anhang.clear();
        zusaetze = {};
        verweise.clear();
    }

    // Merge.
    pdf_montage::Montage montage = pdf_montage::montieren(new_path, bogen, auflagen, anhang);
    // A step that failed on a single page is logged under its own key and does not stop the build.
    for (const auto& [seite, schritt] : montage.fehlschlaege)
        stille_ausnahme(ort(schritt == "cropbox" ? "817" : schritt == "boxen" ? "823" : "827"));
    pruefen(should_cancel);
    melden(on_progress, "merge", n_seiten, n_seiten);

    // Links and outline of the appendix, moved behind the carrier's pages.
    for (auto& z : zusaetze.ziele) z.seite += n_seiten;
    // Positions so far count within the appendix alone: behind 12 pages, appendix page p becomes p
    // + 12. The links added below include the offset already, so this must run before them or they
    // would be shifted twice.
    for (auto& v : zusaetze.verweise) v.seite += n_seiten;
    for (auto& art : zusaetze.artefakte) art.seite += n_seiten;
    if (!anhang.empty()) {
        try {
            auto sprung = [&](const std::string& name) -> std::optional<std::pair<int, std::pair<double, double>>> {
                // Gives the page, counted from 1, and the point for a jump to a mark, or nothing
                // if the anchor has no mark or the page no known position. The band's height is
                // added because the page content moved down.
                const auto t = sprungstellen.find(name);
                if (t == sprungstellen.end() || t->second.first >= static_cast<int>(montage.lagen.size())) return std::nullopt;
                const auto [seite, oben] = t->second;
                const double band = baender.count(seite) ? baender.at(seite) : 0.0;
                // With a band of 77 and a mark at 100, the target is 77 + 100 - 14 = 163 from the
                // top of the enlarged page; nutzerpunkt converts that to the page's own
                // coordinates.
                const double y = std::max(0.0, band + oben - SPRUNG_UEBER_MARKE);
                return std::pair(seite + 1, pdf_montage::nutzerpunkt(montage.lagen[static_cast<std::size_t>(seite)], 0, y));
            };
            for (const VerweisEintrag& v : verweise) {
                const auto s = sprung(v.anker);
                // A change that could not be located stays in the appendix as plain text without a
                // link.
                if (!s) continue;
                zusaetze.verweise.push_back({.seite = n_seiten + v.seite, .x0 = v.x0, .y0 = v.y0, .x1 = v.x1, .y1 = v.y1,
                                             .ziel = v.anker, .sprung_seite = s->first, .sprung_x = s->second.first,
                                             .sprung_y = s->second.second});
            }
            for (const engine::ChangeRecord& c : result.changes) {
                const auto s = sprung(anker_name(c.number));
                if (!s) continue;
                zusaetze.gliederung.push_back({.titel = gliederungstitel(c, lang), .ziel = anker_name(c.number), .ebene = 0,
                                               .offen = false, .sprung_seite = s->first, .sprung_x = s->second.first,
                                               .sprung_y = s->second.second});
            }
        } catch (const std::exception&) {
            stille_ausnahme(ort("verweise"));
        }
    }
    try {
        zusaetze.metadaten = metadaten(old_path, new_path, lang, montage.info);
    } catch (const std::exception&) {
        stille_ausnahme(ort("metadaten"));
    }
    zusaetze.gliederung_zeigen = !zusaetze.gliederung.empty();
    // The output path is first passed on for writing here, so a cancel or failure further up
    // leaves an existing file as it was.
    pdf_write::fertigstellen(montage.pdf, zusaetze, out_path);
    // The second value counts the discs drawn, so changes that were not located are not included.
    return {out_path, gezeichnet};
}

}  // namespace quarvel::reports
