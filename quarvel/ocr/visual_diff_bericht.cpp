// The visual-difference report: a cover with legend, summary and numbered list, then every page of
// the new version as an image with a numbered frame around each finding; and the module's own
// command line.
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <optional>
#include <set>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/ocr/seitenbild.hpp"
#include "quarvel/ocr/visual_diff.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr {

namespace {

using Texte = std::map<std::string, std::string, std::less<>>;

const Texte& deutsch() {
    static const Texte t = {
        {"title", "Bildhafter Vergleich"},
        {"legend", "Zeichenerklärung"},
        {"summary", "Zusammenfassung"},
        {"page", "Seite"},
        {"added", "hinzugekommen"},
        {"removed", "entfallen"},
        {"changed", "verändert"},
        {"page_added", "Seite eingefügt"},
        {"page_removed", "Seite entfallen"},
        {"count", "{n} auf {p}"},
        {"finding_one", "Befund"},
        {"finding_other", "Befunde"},
        {"page_one", "Seite"},
        {"page_other", "Seiten"},
        {"none", "Keine bildhaften Unterschiede."},
        {"old", "Ausgangsfassung"},
        {"new", "Vergleichsfassung"},
        {"removed_pages", "Entfallene Seiten der Ausgangsfassung: {s}"},
        {"mark", "Nr. {n}: {k}"},
        {"mark_short", "Nr. {n}"},
        {"old_page", "Seite {p} der Ausgangsfassung"},
    };
    return t;
}

const Texte& englisch() {
    static const Texte t = {
        {"title", "Visual comparison"},
        {"legend", "Legend"},
        {"summary", "Summary"},
        {"page", "Page"},
        {"added", "added"},
        {"removed", "removed"},
        {"changed", "changed"},
        {"page_added", "page inserted"},
        {"page_removed", "page removed"},
        {"count", "{n} on {p}"},
        {"finding_one", "finding"},
        {"finding_other", "findings"},
        {"page_one", "page"},
        {"page_other", "pages"},
        {"none", "No visual differences."},
        {"old", "Original version"},
        {"new", "Comparison version"},
        {"removed_pages", "Pages of the original version that were removed: {s}"},
        {"mark", "No. {n}: {k}"},
        {"mark_short", "No. {n}"},
        {"old_page", "page {p} of the original version"},
    };
    return t;
}

const std::vector<std::string>& arten() {
    static const std::vector<std::string> a = {"added", "removed", "changed", "page_added", "page_removed"};
    return a;
}

const layout::Farbe& farbe_von(std::string_view kind) {
    if (kind == "added" || kind == "page_added") return reports::BLUE;
    if (kind == "removed" || kind == "page_removed") return reports::RED;
    return reports::VIOLET;
}

bool ist_seitenbefund(std::string_view kind) { return kind == "page_added" || kind == "page_removed"; }

constexpr double A4_B = layout::A4_BREITE, A4_H = layout::A4_HOEHE;
constexpr double LINKS = 56;
const layout::Farbe SCHWARZ{};

// The report's fonts: the shared Unicode family, or Helvetica (through fontconfig's substitute).
std::string berichtsschrift() {
    try {
        return reports::register_unicode_fonts();
    } catch (const std::exception&) {
        stille_ausnahme("visual_diff._berichtsschrift");
        return "Helvetica";
    }
}

struct Nummerierung {
    std::vector<std::vector<std::size_t>> je_seite;  // drawn page -> findings in drawing order
    std::vector<int> nummer;                          // finding -> its number from 1
};

// Findings of the drawn pages by page, each page's from the top, then the left; then the others.
Nummerierung nummerieren(const std::vector<VisualChange>& changes, int seiten) {
    Nummerierung n;
    n.je_seite.resize(static_cast<std::size_t>(seiten));
    n.nummer.assign(changes.size(), 0);
    for (std::size_t k = 0; k < changes.size(); ++k)
        if (changes[k].page_index >= 0 && changes[k].page_index < seiten)
            n.je_seite[static_cast<std::size_t>(changes[k].page_index)].push_back(k);
    int naechste = 1;
    for (auto& liste : n.je_seite) {
        std::stable_sort(liste.begin(), liste.end(), [&](std::size_t a, std::size_t b) {
            const Bruchbox &x = changes[a].box_frac, &y = changes[b].box_frac;
            return std::pair(x[1], x[0]) < std::pair(y[1], y[0]);
        });
        for (std::size_t k : liste) n.nummer[k] = naechste++;
    }
    for (std::size_t k = 0; k < changes.size(); ++k)
        if (n.nummer[k] == 0) n.nummer[k] = naechste++;
    return n;
}

// "Nr. 3: entfallen", for a removed page followed by its old page number in parentheses.
std::string marke(const VisualChange& c, int nummer, std::string_view lang) {
    std::string s = _t("mark", lang, {{"n", std::to_string(nummer)}, {"k", _t(c.kind, lang)}});
    if (c.kind == "page_removed" && c.old_page_index)
        s += " (" + _t("old_page", lang, {{"p", std::to_string(*c.old_page_index + 1)}}) + ")";
    return s;
}

// Draws with y measured from the bottom of the page, as the cover's layout is given.
struct Deckblatt {
    pdf_zeichnen::Blatt& blatt;
    std::string schrift;
    double y = A4_H - 70;

    void zeile(const std::string& text, double groesse, bool fett, const layout::Farbe& farbe, double x = LINKS) {
        blatt.text(x, A4_H - y, text, schrift, groesse, farbe, fett);
    }
};

void deckblatt_zeichnen(pdf_zeichnen::Blatt& blatt, const std::string& schrift, const std::vector<VisualChange>& changes,
                        const Nummerierung& nummern, const fs::path& new_path,
                        const std::optional<fs::path>& old_path, std::string_view lang) {
    blatt.neue_seite(A4_B, A4_H);
    Deckblatt d{blatt, schrift};
    d.zeile(_t("title", lang), 16, true, reports::NAVY);
    d.y -= 26;
    if (old_path) {
        d.zeile(_t("old", lang) + ": " + old_path->filename().string(), 9.5, false, SCHWARZ);
        d.y -= 13;
    }
    d.zeile(_t("new", lang) + ": " + new_path.filename().string(), 9.5, false, SCHWARZ);
    d.y -= 24;

    d.zeile(_t("legend", lang), 11, true, SCHWARZ);
    d.y -= 16;
    for (const std::string& art : arten()) {
        blatt.rechteck_umranden(LINKS, A4_H - (d.y - 2 + 9), 18, 9, farbe_von(art), 1.5);
        d.zeile(_t(art, lang), 9.5, false, SCHWARZ, 82);
        d.y -= 14;
    }
    d.y -= 10;
    d.zeile(_t("summary", lang), 11, true, SCHWARZ);
    d.y -= 16;
    const VisualSummary s = summarize(changes);
    if (changes.empty()) {
        d.zeile(_t("none", lang), 9.5, false, SCHWARZ);
        d.y -= 13;
        return;
    }
    // The findings and their pages, each noun in its number.
    const auto gezaehlt = [&](std::size_t n, const char* art) {
        return std::to_string(n) + " " + _t(std::string(art) + (n == 1 ? "_one" : "_other"), lang);
    };
    d.zeile(_t("count", lang, {{"n", gezaehlt(static_cast<std::size_t>(s.total), "finding")}, {"p", gezaehlt(s.pages.size(), "page")}}),
            9.5, false, SCHWARZ);
    d.y -= 13;
    const std::map<std::string, int> anzahl = {{"added", s.added},
                                               {"removed", s.removed},
                                               {"changed", s.changed},
                                               {"page_added", s.page_added},
                                               {"page_removed", s.page_removed}};
    for (const std::string& art : arten())
        if (anzahl.at(art) > 0) {
            d.zeile(std::to_string(anzahl.at(art)) + " " + _t(art, lang), 9.5, false, SCHWARZ);
            d.y -= 13;
        }
    if (s.page_removed > 0) {
        std::set<int> alte;
        for (const VisualChange& c : changes)
            if (c.kind == "page_removed" && c.old_page_index) alte.insert(*c.old_page_index + 1);
        std::string liste;
        for (int seite : alte) liste += (liste.empty() ? "" : ", ") + std::to_string(seite);
        d.zeile(_t("removed_pages", lang, {{"s", liste}}), 9.5, false, SCHWARZ);
        d.y -= 13;
    }
    d.y -= 8;
    for (const auto& liste : nummern.je_seite)
        for (std::size_t k : liste) {
            if (d.y < 60) {
                blatt.neue_seite(A4_B, A4_H);
                d.y = A4_H - 60;
            }
            const VisualChange& c = changes[k];
            d.zeile(_t("page", lang) + " " + std::to_string(c.page_index + 1) + ": " + marke(c, nummern.nummer[k], lang), 9.5,
                    false, farbe_von(c.kind));
            d.y -= 12;
        }
}

// A rectangle in points from the top left of the page.
struct Flaeche {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Flaeche weiter(double d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
};

bool ueberlappen(const Flaeche& a, const Flaeche& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

double abstand(const Flaeche& a, const Flaeche& b) {
    const double dx = std::max({0.0, a.x0 - b.x1, b.x0 - a.x1});
    const double dy = std::max({0.0, a.y0 - b.y1, b.y0 - a.y1});
    return std::hypot(dx, dy);
}

// The ink of the page image (pixels darker than the recognition's ink threshold), counted over any
// rectangle at once.
class Tinte {
public:
    Tinte(const cv::Mat& rgb, double px_je_pt) : px_je_pt_(px_je_pt) {
        cv::Mat grau;
        cv::cvtColor(rgb, grau, cv::COLOR_RGB2GRAY);
        cv::integral(grau < INK_SCHWELLE, summen_, CV_32S);
    }
    long zaehlen(const Flaeche& f) const {
        const auto px = [&](double v, int grenze) { return std::clamp(static_cast<int>(std::floor(v * px_je_pt_)), 0, grenze); };
        const int x0 = px(f.x0, summen_.cols - 1), x1 = px(f.x1, summen_.cols - 1);
        const int y0 = px(f.y0, summen_.rows - 1), y1 = px(f.y1, summen_.rows - 1);
        if (x1 <= x0 || y1 <= y0) return 0;
        // The mask holds 255 for ink.
        return (static_cast<long>(summen_.at<int>(y1, x1)) - summen_.at<int>(y0, x1) - summen_.at<int>(y1, x0) +
                summen_.at<int>(y0, x0)) /
               255;
    }

private:
    cv::Mat summen_;
    double px_je_pt_;
};

// A thin line that ties a label set apart to its frame.
struct Strecke {
    double x0, y0, x1, y1;
};

Flaeche umriss(const Strecke& l) {
    return Flaeche{std::min(l.x0, l.x1), std::min(l.y0, l.y1), std::max(l.x0, l.x1), std::max(l.y0, l.y1)}.weiter(0.5);
}

// The band a line of a label keeps free of the page's ink: two points to each side (a line
// between two glyphs or close along a line of text reads as part of the text), not beyond its ends.
Flaeche spurbahn(const Strecke& l) {
    constexpr double d = 2;
    const bool waagerecht = std::abs(l.y1 - l.y0) < std::abs(l.x1 - l.x0);
    return {std::min(l.x0, l.x1) - (waagerecht ? 0 : d), std::min(l.y0, l.y1) - (waagerecht ? d : 0),
            std::max(l.x0, l.x1) + (waagerecht ? 0 : d), std::max(l.y0, l.y1) + (waagerecht ? d : 0)};
}

// The label of a finding as drawn: its text, where it stands, and the lines that tie it to its
// frame when it does not stand next to it.
struct Beschriftung {
    std::string text;
    Flaeche feld;       // the text's box: from the face's ascent above the baseline to 2 points below
    double grundlinie;  // from the top of the page
    std::vector<Strecke> linien;
};

// Places each finding's label where it covers neither another label, nor a frame, nor the page's
// ink, in this order of preference:
//   1. next to its frame: above or below it, to its left or right, nearest first;
//   2. stacked above or below its frame over open space, when the labels of close frames took the
//      places next to it;
//   3. in the page's margin (the nearer one first) level with the frame, stacked there when
//      several frames stand on one level, tied to its frame by a thin line along the emptiest lane
//      between them (the gap between two lines of text).
// The whole label is stacked no more than a few labels away; beyond that, and where it finds no
// place at all, the number alone is placed the same way ("Nr. 3"); where that finds none either,
// it stands next to the frame where it covers the least ink and no other label.
class Beschrifter {
public:
    Beschrifter(pdf_zeichnen::Blatt& blatt, const std::string& schrift, const Tinte& tinte, double wp, double hp)
        : blatt_(blatt), schrift_(schrift), tinte_(tinte), wp_(wp), hp_(hp),
          oberlaenge_(blatt.oberlaenge(schrift, GROESSE, true)) {}

    // A frame (clipped to the page) of the page's findings: no label covers it, and none stands
    // inside it unless it spans the whole page.
    void rahmen(const Flaeche& f, double linie, bool seite) { rahmen_.push_back({f, linie, seite}); }

    Beschriftung setzen(const Flaeche& r, const std::string& lang_text, const std::string& kurz_text, bool seite) {
        // The whole label only close to its frame; the number alone further up or down the margin.
        struct Versuch {
            const std::string* text;
            int gestapelt, am_rand;  // how many labels deep it may stand over open space, in the margin
        };
        for (const Versuch& v : {Versuch{&lang_text, 3, 3}, Versuch{&kurz_text, 6, 40}}) {
            const double w = breite(*v.text);
            for (const Ort& o : naechste(r, w, seite))
                if (frei(o)) return merken(*v.text, o);
            if (!seite) {
                for (const Ort& o : gestapelt(r, w, v.gestapelt))
                    if (frei(o)) return merken(*v.text, o);
                for (const Ort& o : am_rand(r, w, v.am_rand))
                    if (frei(o)) return merken(*v.text, o);
            }
        }
        // Nowhere free: the number alone next to the frame where it covers the least ink and no
        // other label.
        std::optional<Ort> beste;
        long wenigste = 0;
        for (const Ort& o : naechste(r, breite(kurz_text), seite)) {
            if (!im_blatt(o.feld) || belegt(o.feld)) continue;
            const long t = tinte_.zaehlen(o.feld);
            if (!beste || t < wenigste) {
                beste = o;
                wenigste = t;
            }
        }
        if (beste) return merken(kurz_text, *beste);
        // Not even that: above the frame's left edge, clear of the page's edges.
        const double w = breite(kurz_text);
        const double x = std::clamp(r.x0, RAND, std::max(RAND, wp_ - RAND - w));
        const double oben = std::clamp(r.y0 - LUFT - hoehe(), RAND, std::max(RAND, hp_ - RAND - hoehe()));
        return merken(kurz_text, {{x, oben, x + w, oben + hoehe()}, {}});
    }

private:
    static constexpr double GROESSE = 8;
    static constexpr double LUFT = 2;     // between a label and its frame
    static constexpr double RAND = 12;    // between a label and the page's edge, as printers leave
    static constexpr int SCHICHTEN = 12;  // labels stacked inside a frame of a whole page at most this many deep

    struct Rahmen {
        Flaeche f;
        double linie;
        bool seite;
    };
    struct Ort {
        Flaeche feld;
        std::vector<Strecke> linien;
    };

    double breite(const std::string& text) { return blatt_.textbreite(text, schrift_, GROESSE, true); }
    double hoehe() const { return oberlaenge_ + 2; }
    double schritt() const { return hoehe() + 1.5; }
    Flaeche feld(double x, double oben, double w) const { return {x, oben, x + w, oben + hoehe()}; }

    // The places touching the frame, nearest first (ties: above, below, left, right). A frame of
    // a whole page takes its label inside, at its top.
    std::vector<Ort> naechste(const Flaeche& r, double w, bool seite) const {
        std::vector<std::pair<double, Ort>> orte;
        const auto dazu = [&](double x, double oben) {
            const Flaeche f = feld(x, oben, w);
            orte.push_back({abstand(f, r), {f, {}}});
        };
        if (seite) {
            const double oben = std::max(RAND, r.y0 + 2 * LUFT);
            for (int k = 0; k < SCHICHTEN; ++k) {
                dazu(std::max(RAND, r.x0 + 2 * LUFT), oben + k * schritt());
                dazu(std::min(wp_ - RAND, r.x1 - 2 * LUFT) - w, oben + k * schritt());
            }
            std::vector<Ort> aus;
            for (auto& [d, o] : orte) aus.push_back(std::move(o));
            return aus;
        }
        const double xs[] = {r.x0, r.x1 - w, r.x0 - LUFT - w, r.x1 + LUFT};
        for (double x : xs) dazu(x, r.y0 - LUFT - hoehe());
        for (double x : xs) dazu(x, r.y1 + LUFT);
        for (double oben : {(r.y0 + r.y1 - hoehe()) / 2, r.y0, r.y1 - hoehe()}) {
            dazu(r.x0 - LUFT - w, oben);
            dazu(r.x1 + LUFT, oben);
        }
        std::stable_sort(orte.begin(), orte.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Ort> aus;
        for (auto& [d, o] : orte) aus.push_back(std::move(o));
        return aus;
    }

    // Further above or below the frame, one label's height at a time up to that many, where
    // nothing but open space lies between the label and the frame; a short line through that space
    // ties them.
    std::vector<Ort> gestapelt(const Flaeche& r, double w, int schichten) const {
        std::vector<Ort> aus;
        for (int k = 1; k < schichten; ++k)
            for (const bool oben : {true, false})
                for (const double x : {r.x0, r.x1 - w}) {
                    const Flaeche f = feld(x, oben ? r.y0 - LUFT - hoehe() - k * schritt() : r.y1 + LUFT + k * schritt(), w);
                    const Flaeche zwischen{f.x0, oben ? f.y1 : r.y1, f.x1, oben ? r.y0 : f.y0};
                    if (tinte_.zaehlen(zwischen) > 0) continue;
                    const double lx = std::clamp((f.x0 + f.x1) / 2, r.x0, r.x1);
                    aus.push_back({f, {{lx, oben ? f.y1 : f.y0, lx, oben ? r.y0 : r.y1}}});
                }
        return aus;
    }

    // In the margin beside the frame (the nearer one first), level with the emptiest lane from the
    // margin to the frame within the frame's height, then stacked away from that level up to that
    // many labels' heights.
    std::vector<Ort> am_rand(const Flaeche& r, double w, int schichten) const {
        std::vector<Ort> aus;
        const bool links_zuerst = r.x0 < wp_ - r.x1;
        for (const bool links : {links_zuerst, !links_zuerst}) {
            const double x = links ? RAND : wp_ - RAND - w;
            const double bis = links ? x + w + 2.5 : x - 2.5;  // where the lane meets the label, clear of its column
            const double von = links ? r.x0 : r.x1;         // and the frame
            if (links ? bis >= von : bis <= von) continue;
            double spur = (r.y0 + r.y1) / 2;
            long wenigste = -1, tinte_dort = 0;
            for (double y = r.y0 - 3; y <= r.y1 + 3; y += 0.5) {
                const Flaeche bahn{std::min(bis, von), y - 0.5, std::max(bis, von), y + 0.5};
                // A lane another label or its line takes is a last resort; one that passes within
                // half a label's height of text runs between its lines and reads as an underline
                // or a stroke.
                const long tinte = tinte_.zaehlen({bahn.x0, y - hoehe() / 2, bahn.x1, y + hoehe() / 2});
                long t = tinte;
                if (belegt(bahn)) t += 100000;
                for (const Strecke& l : linien_)
                    if (ueberlappen(bahn, umriss(l).weiter(0.5))) t += 100000;
                if (wenigste < 0 || t < wenigste) {
                    wenigste = t;
                    spur = y;
                    tinte_dort = tinte;
                }
            }
            // Where every lane to the frame runs through text or close along it, the line would
            // read as a stroke through the words or a line under them: it stops short of the text
            // beside the label's level, pointing along the frame's level from the margin.
            double ende = von;
            if (tinte_dort > 0) {
                const double schritt_x = links ? 0.5 : -0.5;
                ende = bis;
                for (double xx = bis; links ? xx < von : xx > von; xx += schritt_x) {
                    const Flaeche stueck{std::min(xx, xx + schritt_x), spur - hoehe() / 2, std::max(xx, xx + schritt_x), spur + hoehe() / 2};
                    if (tinte_.zaehlen(stueck) > 0) break;
                    ende = xx;
                }
                ende -= 6 * schritt_x;  // three points short of it
            }
            const bool strich = links ? ende - bis >= 3 : bis - ende >= 3;
            for (int k = 0; k < schichten; ++k)
                for (const int seite : {1, -1}) {
                    if (k == 0 && seite < 0) continue;
                    const Flaeche f = feld(x, spur - hoehe() / 2 + seite * k * schritt(), w);
                    const double mitte = (f.y0 + f.y1) / 2;
                    Ort o{f, {}};
                    if (strich) o.linien.push_back({bis, spur, ende, spur});
                    if (k > 0) o.linien.push_back({bis, mitte, bis, spur});
                    aus.push_back(std::move(o));
                }
        }
        return aus;
    }

    // Clear of the page's edges by RAND.
    bool im_blatt(const Flaeche& f) const { return f.x0 >= RAND && f.y0 >= RAND && f.x1 <= wp_ - RAND && f.y1 <= hp_ - RAND; }

    // Another label stands there.
    bool belegt(const Flaeche& f) const {
        return std::any_of(gesetzt_.begin(), gesetzt_.end(), [&](const Flaeche& g) { return ueberlappen(f, g.weiter(1)); });
    }

    // In the page, on no other label or its line, on no frame (inside a frame of a whole page
    // only off its lines), on no ink; its own lines cross no other label.
    bool frei(const Ort& o) const {
        const Flaeche& f = o.feld;
        if (!im_blatt(f) || belegt(f)) return false;
        for (const Strecke& l : linien_)
            if (ueberlappen(f, umriss(l))) return false;
        for (const Strecke& l : o.linien)
            if (belegt(umriss(l)) || tinte_.zaehlen(spurbahn(l)) > 0) return false;
        for (const Rahmen& r : rahmen_) {
            const double d = r.linie / 2 + 0.5;
            if (!ueberlappen(f, r.f.weiter(d))) continue;
            const Flaeche innen = r.f.weiter(-d);
            if (!r.seite || !(f.x0 >= innen.x0 && f.x1 <= innen.x1 && f.y0 >= innen.y0 && f.y1 <= innen.y1)) return false;
        }
        return tinte_.zaehlen(f.weiter(0.5)) == 0;
    }

    Beschriftung merken(const std::string& text, const Ort& o) {
        gesetzt_.push_back(o.feld);
        linien_.insert(linien_.end(), o.linien.begin(), o.linien.end());
        return {text, o.feld, o.feld.y0 + oberlaenge_, o.linien};
    }

    pdf_zeichnen::Blatt& blatt_;
    const std::string& schrift_;
    const Tinte& tinte_;
    double wp_, hp_;
    double oberlaenge_;
    std::vector<Rahmen> rahmen_;
    std::vector<Flaeche> gesetzt_;
    std::vector<Strecke> linien_;
};

// One page of the new version as its image (JPEG, or uncompressed when that fails) with the frames
// and labels of its findings; false when the page yields no image.
bool seite_zeichnen(pdf_zeichnen::Blatt& blatt, const std::string& schrift, const fs::path& new_path,
                    const pdf::Dokument& doc, int index, double dpi, const std::vector<VisualChange>& changes,
                    const std::vector<std::size_t>& befunde, const std::vector<int>& nummer, std::string_view lang) {
    std::optional<cv::Mat> bild = render_pdf_page_to_image(new_path, index, dpi, &doc);
    if (!bild || bild->empty() || !bild->isContinuous()) return false;
    const double wp = bild->cols * 72.0 / dpi, hp = bild->rows * 72.0 / dpi;
    blatt.neue_seite(wp, hp);
    bool gesetzt = false;
    if (std::optional<std::string> jpeg = jpeg::kodieren(bild->data, bild->cols, bild->rows, 85))
        gesetzt = blatt.jpeg(0, 0, wp, hp, std::move(*jpeg));
    if (!gesetzt) gesetzt = blatt.rgb_bild(0, 0, wp, hp, bild->data, bild->cols, bild->rows);
    const Tinte tinte(*bild, bild->cols / wp);
    bild.reset();
    if (!gesetzt) stille_ausnahme("visual_diff.render_report_pdf:bild");

    const double pad = std::max(2.0, 0.006 * std::max(wp, hp));
    const double linie = std::max(1.2, 0.0025 * std::max(wp, hp));
    // The frames, from the top of the page, clipped to it.
    std::vector<std::optional<Flaeche>> rahmen;
    Beschrifter beschrifter(blatt, schrift, tinte, wp, hp);
    for (std::size_t k : befunde) {
        const Bruchbox& b = changes[k].box_frac;
        const Flaeche f{std::clamp(b[0] * wp - pad, 0.0, wp), std::clamp(b[1] * hp - pad, 0.0, hp),
                        std::clamp(b[2] * wp + pad, 0.0, wp), std::clamp(b[3] * hp + pad, 0.0, hp)};
        rahmen.push_back(std::isfinite(f.x0 + f.y0 + f.x1 + f.y1) ? std::optional(f) : std::nullopt);
        if (rahmen.back()) beschrifter.rahmen(f, linie, ist_seitenbefund(changes[k].kind));
    }
    for (std::size_t i = 0; i < befunde.size(); ++i) {
        const VisualChange& c = changes[befunde[i]];
        const layout::Farbe& farbe = farbe_von(c.kind);
        const std::vector<double> muster = ist_seitenbefund(c.kind) ? std::vector<double>{6, 3} : std::vector<double>{};
        const Flaeche r = rahmen[i].value_or(Flaeche{0, 0, 0, 0});
        if (rahmen[i]) blatt.rechteck_umranden(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, farbe, linie, muster);
        const Beschriftung l = beschrifter.setzen(r, marke(c, nummer[befunde[i]], lang),
                                                  _t("mark_short", lang, {{"n", std::to_string(nummer[befunde[i]])}}),
                                                  ist_seitenbefund(c.kind));
        blatt.text(l.feld.x0, l.grundlinie, l.text, schrift, 8, farbe, true);
        for (const Strecke& st : l.linien) blatt.linie(st.x0, st.y0, st.x1, st.y1, farbe, 0.5);
    }
    return true;
}

pdf_write::Metadaten berichtsangaben(const fs::path& new_path, const std::optional<fs::path>& old_path,
                                     std::string_view lang) {
    pdf_write::Metadaten m;
    try {
        m = reports::metadaten_angaben(old_path.value_or(fs::path()), new_path, lang);
        m.title = _t("title", lang) + ": " + m.title;
    } catch (const std::exception&) {
        stille_ausnahme("visual_diff.render_report_pdf:metadaten");
        m.title = _t("title", lang);
        m.author = std::string(COMPANY_LINE);
        m.creator = "Semvora";
        m.lang = text::to_utf8(text::lower(text::from_utf8(lang.substr(0, 2))));
    }
    m.subject = _t("title", lang);
    return m;
}

}  // namespace

std::string _t(std::string_view key, std::string_view lang, const std::vector<std::pair<std::string, std::string>>& werte) {
    std::string code = lang.empty() ? "de" : std::string(lang.substr(0, 2));
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const Texte& tabelle = code == "de" ? deutsch() : englisch();
    auto t = tabelle.find(key);
    if (t == tabelle.end()) t = englisch().find(key);
    std::string s = t == englisch().end() ? std::string(key) : t->second;
    for (const auto& [name, wert] : werte) {
        const std::string platz = "{" + name + "}";
        for (std::size_t p = s.find(platz); p != std::string::npos; p = s.find(platz, p + wert.size()))
            s.replace(p, platz.size(), wert);
    }
    return s;
}

std::optional<fs::path> render_report_pdf(const fs::path& new_path, const std::vector<VisualChange>& changes,
                                          const fs::path& output_path, double dpi, std::optional<int> max_pages,
                                          std::string_view lang, const std::optional<fs::path>& old_path) {
    if (!(dpi > 0) || !std::isfinite(dpi)) dpi = 150;
    std::optional<pdf::Dokument> doc;
    int seiten = 0;
    try {
        doc.emplace(pdf::Dokument::oeffnen(new_path));
        seiten = doc->seitenzahl();
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("visual_diff.render_report_pdf:oeffnen");
        return std::nullopt;
    }
    if (seiten == 0) return std::nullopt;
    if (max_pages && *max_pages > 0) seiten = std::min(seiten, *max_pages);

    const std::string schrift = berichtsschrift();
    const Nummerierung nummern = nummerieren(changes, seiten);
    pdf_write::Fertigstellung zusaetze;
    zusaetze.metadaten = berichtsangaben(new_path, old_path, lang);
    try {
        pdf_zeichnen::Blatt blatt;
        deckblatt_zeichnen(blatt, schrift, changes, nummern, new_path, old_path, lang);
        for (int i = 0; i < seiten; ++i)
            seite_zeichnen(blatt, schrift, new_path, *doc, i, dpi, changes, nummern.je_seite[static_cast<std::size_t>(i)],
                           nummern.nummer, lang);
        doc.reset();
        const std::string bytes = pdf_write::fertigstellen(blatt.abschliessen(), zusaetze);
        // An existing file is never replaced: the report takes the first free numbered name.
        const fs::path seite = seitendatei_anlegen(output_path);
        try {
            datei_ersetzen(seite, bytes);
            const fs::path ordner = output_path.parent_path().empty() ? fs::path(".") : output_path.parent_path();
            const fs::path genommen = ablegen(seite, ordner, output_path.stem().string(), output_path.extension().string());
            return output_path.parent_path().empty() ? genommen.filename() : genommen;
        } catch (...) {
            std::error_code ec;
            fs::remove(seite, ec);
            throw;
        }
    } catch (const std::exception&) {
        log_exception("visual_diff.render_report_pdf");
        return std::nullopt;
    }
}

namespace {

// The summary as the command line says it: the findings by kind, and the pages (counted from 1)
// they are on.
std::string zusammenfassung_satz(const VisualSummary& s) {
    if (s.total == 0) return "keine";
    const auto anzahl = [](int n, const char* eins, const char* mehr) { return std::to_string(n) + " " + (n == 1 ? eins : mehr); };
    std::string satz = anzahl(s.total, "Fundstelle", "Fundstellen") + " (" + std::to_string(s.added) + " hinzugefuegt, " +
                       std::to_string(s.removed) + " entfernt, " + std::to_string(s.changed) + " geaendert";
    if (s.page_added) satz += ", " + anzahl(s.page_added, "Seite", "Seiten") + " hinzugefuegt";
    if (s.page_removed) satz += ", " + anzahl(s.page_removed, "Seite", "Seiten") + " entfernt";
    satz += ")";
    if (!s.pages.empty()) {
        satz += s.pages.size() == 1 ? ", auf Seite " : ", auf den Seiten ";
        for (std::size_t i = 0; i < s.pages.size(); ++i) satz += (i ? ", " : "") + std::to_string(s.pages[i] + 1);
    }
    return satz;
}

}  // namespace

int visual_diff_main(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    auto aufruf = [&] {
        err << "Aufruf: semvora --bildvergleich ALT.pdf NEU.pdf BERICHT.pdf [dpi]\n" << std::flush;
        return 2;
    };
    if (argv.size() < 3) return aufruf();
    double dpi = 150;
    if (argv.size() > 3) {
        try {
            std::size_t gelesen = 0;
            dpi = std::stod(argv[3], &gelesen);
            if (gelesen != argv[3].size() || !(dpi > 0) || !std::isfinite(dpi)) return aufruf();
        } catch (const std::exception&) {
            return aufruf();
        }
    }
    // A missing, empty, protected or damaged input is refused as the main command line refuses
    // it, rather than compared as a document without pages; a failure of the check itself lets
    // the comparison go on.
    try {
        for (const std::string& eingabe : {argv[0], argv[1]}) {
            const std::string satz = reading::eingabe_pruefen(eingabe, "de");
            if (satz.empty()) continue;
            out << satz << '\n' << std::flush;
            return 2;
        }
    } catch (const std::exception&) {
        log_exception("visual_diff_main:eingabe_pruefen");
    }
    // The report never takes the place of a compared document.
    if (ist_eine_von(fs::path(argv[2]), {fs::path(argv[0]), fs::path(argv[1])})) {
        out << sichtbar(tr("ausgabe_ist_eingabe", "de", {{"f", argv[2]}})) << '\n' << std::flush;
        return 1;
    }
    const std::vector<VisualChange> changes = compare_pdf_pages(argv[0], argv[1], dpi);
    out << "Visuelle Unterschiede: " << zusammenfassung_satz(summarize(changes)) << '\n';
    const std::optional<fs::path> bericht = render_report_pdf(argv[1], changes, argv[2], dpi);
    out << "Bericht: " << (bericht ? bericht->string() : std::string("nicht erstellt")) << '\n' << std::flush;
    return 0;
}

}  // namespace quarvel::ocr
