// Tables (split between rows, header rows repeated on every part) and images.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <numeric>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/base/layout_intern.hpp"
#include "quarvel/base/pfad.hpp"

namespace quarvel::layout {

namespace {

// Tolerance for summed row heights, so that rows that fill the space exactly are not pushed on by
// rounding.
constexpr double SPIEL = 1e-6;

// In a frame of 500 a width of 300 is moved by 100 when centred and by 200 when set right.
// Something wider than its frame starts at the left edge instead of sticking out there.
double versatz(Ausrichtung lage, double rahmen, double breite) {
    switch (lage) {
        case Ausrichtung::mitte: return std::max(0.0, (rahmen - breite) / 2);
        case Ausrichtung::rechts: return std::max(0.0, rahmen - breite);
        default: return 0;
    }
}

}  // namespace

// A cell as laid out: its row, the index of its cell in that row, its first column and how far
// it reaches.
struct Zellort {
    // The row the cell starts in, also when the entry is found in verdeckt under a lower row.
    std::size_t zeile = 0;
    std::size_t zelle = 0;
    std::size_t spalte = 0;
    std::size_t spanne = 1;
    std::size_t zeilen = 1;
};

// Shared by all parts that teilen makes of a table, so adjusted columns and measured heights hold
// for every part at once.
struct Tabelle::Daten {
    std::vector<Tabellenzeile> zeilen;
    std::vector<double> spalten;
    std::vector<double> kanten;  // left edge of every column, then the table's width
    Tabellenstil stil;
    std::size_t kopfzeilen = 0;
    std::vector<Hintergrund> hintergruende;  // by first row
    // A background over rows 2 to 5 counts as 3. zeichnen uses it to limit how far above a part it
    // has to search.
    std::size_t laengster_hintergrund = 0;   // the most rows one background covers, less one
    // Per row, the columns covered by a cell of a row above, with that cell's row and column.
    std::vector<std::vector<Zellort>> verdeckt;
    // The row heights of the last build they were measured in, and their sums from the first row
    // on (one more than rows).
    long bau = 0;
    std::vector<double> hoehen;
    std::vector<double> summen;

    Daten(std::vector<Tabellenzeile> z, std::vector<double> s, Tabellenstil st, int kopf, std::vector<Hintergrund> h)
        : zeilen(std::move(z)), spalten(std::move(s)), stil(std::move(st)), hintergruende(std::move(h)) {
        // A negative count becomes 0 and one beyond the table becomes the number of rows.
        kopfzeilen = static_cast<std::size_t>(std::clamp(kopf, 0, static_cast<int>(zeilen.size())));
        kanten.push_back(0);
        // Widths 30 and 50 give the edges 0, 30 and 80, so a cell's width is the difference of two
        // entries.
        for (double b : spalten) kanten.push_back(kanten.back() + b);
        // The order lets zeichnen search by first row and stop early. Being stable, it keeps
        // backgrounds with the same first row in the order given, the later one painted over the
        // earlier.
        std::stable_sort(hintergruende.begin(), hintergruende.end(),
                         [](const Hintergrund& a, const Hintergrund& b) { return a.erste_zeile < b.erste_zeile; });
        for (const Hintergrund& g : hintergruende)
            laengster_hintergrund = std::max(laengster_hintergrund, g.letzte_zeile - std::min(g.letzte_zeile, g.erste_zeile));
        verdeckt.resize(zeilen.size());
        for (std::size_t r = 0; r < zeilen.size(); ++r)
            zellen(r, [&](const Zellort& o) {
                // Rows are taken from the top, since zellen(r) consults verdeckt[r], which the
                // rows above must have filled by then. A cell reaching past the table's end is cut
                // off there.
                for (std::size_t u = r + 1; u < std::min(zeilen.size(), r + o.zeilen); ++u) verdeckt[u].push_back(o);
            });
    }

    bool ist_verdeckt(std::size_t zeile, std::size_t spalte) const {
        return std::any_of(verdeckt[zeile].begin(), verdeckt[zeile].end(),
                           [&](const Zellort& o) { return spalte >= o.spalte && spalte < o.spalte + o.spanne; });
    }

    // Calls f for every cell of the row that is drawn (not covered from above), left to right.
    template <class F>
    void zellen(std::size_t r, F f) const {
        std::size_t spalte = 0;
        const Tabellenzeile& zeile = zeilen[r];
        // Cells beyond the last column are dropped.
        for (std::size_t i = 0; i < zeile.size() && spalte < spalten.size(); ++i) {
            // A span is cut at the table's edge, and one below 1 counts as 1: a span of 5 at
            // column 2 of 4 becomes 2.
            const std::size_t spanne = std::min(static_cast<std::size_t>(std::max(1, zeile[i].spanne)), spalten.size() - spalte);
            if (!ist_verdeckt(r, spalte))
                f(Zellort{r, i, spalte, spanne, static_cast<std::size_t>(std::max(1, zeile[i].zeilen))});
            // Advances for covered cells as well, so a row must hold a placeholder wherever a cell
            // from above reaches into it; without one, the cells after it would shift left.
            spalte += spanne;
        }
    }

    // At least 1, so that padding wider than the column does not yield a width of zero or less.
    double innenbreite(const Zellort& o) const {
        return std::max(1.0, kanten[o.spalte + o.spanne] - kanten[o.spalte] - stil.polster_links - stil.polster_rechts);
    }

    // The space before the first block and after the last is not counted. zeichnen adds up the
    // blocks by the same rule, and the two must stay in step or the content would not match the
    // row height.
    double inhaltshoehe(Leinwand& leinwand, const Zelle& zelle, double breite) const {
        if (zelle.schlicht) return leinwand.intern().schlicht_zeilen(*zelle.schlicht, breite, stil) * stil.zeilenabstand;
        double h = 0;
        for (std::size_t i = 0; i < zelle.inhalt.size(); ++i) {
            h += zelle.inhalt[i]->umbrechen(leinwand, breite);
            if (i > 0) h += zelle.inhalt[i]->abstand_vor();
            if (i + 1 < zelle.inhalt.size()) h += zelle.inhalt[i]->abstand_nach();
        }
        return h;
    }

    // Columns narrower than the widest word their cells keep whole grow to it; the room comes
    // from the columns with room to spare, in proportion to it. Done once for all parts, before
    // the rows are first measured.
    bool angepasst = false;
    void spalten_anpassen(Leinwand& leinwand) {
        // Set before the early return below, so a table that needs no change is not examined
        // again.
        angepasst = true;
        const double gesamt = kanten.back();
        std::vector<double> bedarf(spalten.size(), 0.0);
        for (std::size_t r = 0; r < zeilen.size(); ++r)
            zellen(r, [&](const Zellort& o) {
                // A cell over several columns makes no demand, as it would be unclear which of
                // them should grow.
                if (o.spanne > 1) return;
                double wort = 0;
                for (const auto& b : zeilen[r][o.zelle].inhalt) wort = std::max(wort, b->mindestbreite(leinwand));
                const double noetig = wort + stil.polster_links + stil.polster_rechts + 0.5;
                // A need above half the table's width is ignored: in a table of 400, a word
                // needing 210 does not widen its column and is left to wrapping.
                if (wort > 0 && noetig <= 0.5 * gesamt) bedarf[o.spalte] = std::max(bedarf[o.spalte], noetig);
            });
        double fehlt = 0, frei = 0;
        for (std::size_t i = 0; i < spalten.size(); ++i) {
            if (bedarf[i] > spalten[i])
                fehlt += bedarf[i] - spalten[i];
            else
                frei += spalten[i] - bedarf[i];
        }
        // Also keeps the divisions below from dividing by zero.
        if (fehlt <= 0 || frei <= 0) return;
        // With widths 40, 100, 60 and needs 60, 50, 40, 20 is missing and 70 is free. The first
        // column grows to 60, the others give 14.3 and 5.7, and the total stays 200. If less is
        // free than missing, the growing columns share what there is.
        const double gegeben = std::min(fehlt, frei);
        for (std::size_t i = 0; i < spalten.size(); ++i) {
            if (bedarf[i] > spalten[i])
                spalten[i] += (bedarf[i] - spalten[i]) * gegeben / fehlt;
            else
                spalten[i] -= (spalten[i] - bedarf[i]) * gegeben / frei;
            // Follows each width at once, since innenbreite and zeichnen read the edges and not
            // the widths.
            kanten[i + 1] = kanten[i] + spalten[i];
        }
    }

    // Measures every row once per build: a row is as high as its tallest cell of one row; a cell
    // covering several rows makes the last of them grow when its rows together are too low.
    void messen(Leinwand& leinwand) {
        const long jetzt = leinwand.intern().bau;
        // Parts of one table share the result, so in the same build only the first call measures.
        if (bau == jetzt && hoehen.size() == zeilen.size()) return;
        const double polster = stil.polster_oben + stil.polster_unten;
        // A row whose cells are all covered from above still gets the height of the padding.
        hoehen.assign(zeilen.size(), polster);
        std::vector<std::pair<Zellort, double>> hohe;
        for (std::size_t r = 0; r < zeilen.size(); ++r)
            zellen(r, [&](const Zellort& o) {
                const Zelle& z = zeilen[r][o.zelle];
                const double h = inhaltshoehe(leinwand, z, innenbreite(o)) + polster;
                // The blocks are released as soon as their height is known, so zeichnen has to
                // wrap them again before it draws them.
                for (const auto& b : z.inhalt) b->freigeben();
                if (o.zeilen > 1) hohe.emplace_back(o, h);
                else hoehen[r] = std::max(hoehen[r], h);
            });
        // Comes after all single-row cells, because their heights decide whether anything is
        // missing. Two rows of 20 under a cell of 50 become 20 and 30; a later cell over the same
        // rows sees the grown height.
        for (const auto& [o, h] : hohe) {
            const std::size_t bis = std::min(zeilen.size(), o.zeile + o.zeilen);
            const double summe = std::accumulate(hoehen.begin() + static_cast<long>(o.zeile), hoehen.begin() + static_cast<long>(bis), 0.0);
            if (h > summe) hoehen[bis - 1] += h - summe;
        }
        // Heights 20 and 30 give 0, 20 and 50, so hoehe needs one subtraction for any range of
        // rows.
        summen.assign(1, 0.0);
        for (double h : hoehen) summen.push_back(summen.back() + h);
        bau = jetzt;
    }

    // Covers the rows from von to before bis; valid once messen has run.
    double hoehe(std::size_t von, std::size_t bis) const { return summen[bis] - summen[von]; }
};

Tabelle::Tabelle(std::vector<Tabellenzeile> zeilen, std::vector<double> spalten, Tabellenstil stil, int kopfzeilen,
                 std::vector<Hintergrund> hintergruende)
    : daten_(std::make_shared<Daten>(std::move(zeilen), std::move(spalten), std::move(stil), kopfzeilen,
                                     std::move(hintergruende))) {
    // The body starts after the header rows, which are added separately to each part's height and
    // drawing.
    von_ = daten_->kopfzeilen;
    bis_ = daten_->zeilen.size();
}

Tabelle::Tabelle(std::shared_ptr<Daten> daten, std::size_t von, std::size_t bis)
    : daten_(std::move(daten)), von_(von), bis_(bis) {}

// Columns are adjusted before measuring, as the row heights depend on them. The given width does
// not change the columns; it is kept for aligning the table in its frame.
double Tabelle::umbrechen(Leinwand& leinwand, double breite) {
    if (daten_->stil.spalten_nach_woertern && !daten_->angepasst) daten_->spalten_anpassen(leinwand);
    rahmenbreite_ = breite;
    daten_->messen(leinwand);
    return daten_->hoehe(0, daten_->kopfzeilen) + daten_->hoehe(von_, bis_);
}

// Cuts the part into what fits into hoehe and the rest. The result is empty if not even one body
// row fits under the header, or if all of them do and no cut is needed.
std::vector<std::shared_ptr<Baustein>> Tabelle::teilen(Leinwand& leinwand, double breite, double hoehe) {
    umbrechen(leinwand, breite);
    const Daten& d = *daten_;
    // With a header of 20, rows of 30 and a height of 100, two rows are taken (80), as a third
    // would make 110.
    double summe = d.hoehe(0, d.kopfzeilen);
    std::size_t k = von_;
    while (k < bis_ && summe + d.hoehen[k] <= hoehe + SPIEL) summe += d.hoehen[k++];
    if (k == von_ || k >= bis_) return {};
    // Not inside a cell that covers several rows, unless nothing else fits.
    std::size_t schnitt = k;
    while (schnitt > von_ && !d.verdeckt[schnitt].empty()) --schnitt;
    // If moving back reached the first row, the cut stays inside the spanning cell. zeichnen then
    // ends that cell's box at the last row of this part.
    if (schnitt > von_) k = schnitt;
    auto a = std::shared_ptr<Tabelle>(new Tabelle(daten_, von_, k));
    auto b = std::shared_ptr<Tabelle>(new Tabelle(daten_, k, bis_));
    // Both parts carry the callback, so it runs once for each part drawn.
    a->nachher = nachher;
    b->nachher = nachher;
    return {a, b};
}

namespace {

// A line of the grid from (x1, y1) to (x2, y2).
using Strecke = std::array<double, 4>;

// Joins the edges along one line into segments: kante(i) says whether there is an edge over
// step i of the line, von(i) and bis(i) give its ends.
template <class Kante, class Von, class Bis>
void strecken(std::size_t n, Kante kante, Von von, Bis bis, std::vector<Strecke>& aus) {
    // Edges over steps 0, 1 and 3 become two segments, one over 0 and 1 and one over 3.
    for (std::size_t i = 0; i < n;) {
        if (!kante(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && kante(j + 1)) ++j;
        const auto [x1, y1] = von(i);
        const auto [x2, y2] = bis(j);
        aus.push_back({x1, y1, x2, y2});
        i = j + 1;
    }
}

}  // namespace

// Needs umbrechen on this very part first: teilen does not hand the frame width on to the parts it
// makes. Painting goes from backgrounds over contents to the grid, so the later lies on the
// earlier.
void Tabelle::zeichnen(Leinwand& leinwand, double x, double y) {
    const Daten& d = *daten_;
    const std::size_t nspalten = d.spalten.size();
    const double breite = d.kanten.back();
    const double links = x + versatz(d.stil.lage, rahmenbreite_, breite);
    // The rows of this part: the header rows, then von_ to before bis_.
    const std::size_t kopf = d.kopfzeilen;
    std::vector<std::size_t> reihen(kopf);
    std::iota(reihen.begin(), reihen.end(), std::size_t{0});
    for (std::size_t r = von_; r < bis_; ++r) reihen.push_back(r);
    // grenzen starts with the top edge and gets one entry per row, so row i lies between entries i
    // and i + 1.
    Tabellenbild bild{links, y, breite, {y}, {}};
    for (std::size_t r : reihen) {
        bild.grenzen.push_back(bild.grenzen.back() + d.hoehen[r]);
        // These point into the shared data and are valid only as long as that exists.
        bild.zeilen.push_back(&d.zeilen[r]);
    }
    const std::size_t erste = von_;
    // Avoids an underflow when the part has no body rows.
    const std::size_t letzte = bis_ > von_ ? bis_ - 1 : von_;
    // Where a table row stands in this part.
    auto stelle = [&](std::size_t r) -> std::optional<std::size_t> {
        if (r < kopf) return r;
        // With one header row and a part starting at row 10, table row 12 is row 3 of the part.
        if (von_ < bis_ && r >= erste && r <= letzte) return kopf + (r - erste);
        return std::nullopt;
    };

    // Backgrounds: the header's, then the table's rectangles on the rows of this part.
    for (std::size_t i = 0; i < kopf; ++i)
        if (d.stil.kopf_hintergrund)
            leinwand.flaeche(links, bild.grenzen[i], breite, d.hoehen[i], *d.stil.kopf_hintergrund);
    // Takes table rows already clipped to the header or to this part's body; rows that are in
    // neither have no place here and draw nothing.
    auto rechteck = [&](const Hintergrund& g, std::size_t von, std::size_t bis) {
        if (g.erste_spalte >= nspalten || von > bis) return;
        const auto a = stelle(von), b = stelle(bis);
        if (!a || !b) return;
        const std::size_t s2 = std::min(g.letzte_spalte, nspalten - 1);
        leinwand.flaeche(links + d.kanten[g.erste_spalte], bild.grenzen[*a], d.kanten[s2 + 1] - d.kanten[g.erste_spalte],
                         bild.grenzen[*b + 1] - bild.grenzen[*a], g.farbe);
    };
    for (const Hintergrund& g : d.hintergruende) {
        if (g.erste_zeile >= d.kopfzeilen) break;
        if (kopf > 0) rechteck(g, g.erste_zeile, std::min(g.letzte_zeile, kopf - 1));
        // A background that starts in the header may reach into the body, and is then painted a
        // second time on the rows of this part it covers. One over rows 0 to 5 with one header
        // row, on a part from row 3, fills row 0 and rows 3 to 5.
        if (von_ < bis_ && g.letzte_zeile >= erste) rechteck(g, erste, std::min(g.letzte_zeile, letzte));
    }
    if (von_ < bis_) {
        // A background starting earlier than this cannot reach the part: with a first row of 40
        // and a longest reach of 3, the search starts at row 37.
        const std::size_t ab = erste - std::min(erste, d.laengster_hintergrund);
        auto it = std::lower_bound(d.hintergruende.begin(), d.hintergruende.end(), ab,
                                   [](const Hintergrund& g, std::size_t z) { return g.erste_zeile < z; });
        // Those starting in the header are skipped, as the loop above has painted them.
        for (; it != d.hintergruende.end() && it->erste_zeile <= letzte; ++it)
            if (it->letzte_zeile >= erste && it->erste_zeile >= d.kopfzeilen)
                rechteck(*it, std::max(it->erste_zeile, erste), std::min(it->letzte_zeile, letzte));
    }

    // The cells, and which cell each grid position belongs to for the lines.
    constexpr std::size_t KEINE = static_cast<std::size_t>(-1);
    // One entry per row of the part and column. KEINE remains where a row has fewer cells than the
    // table has columns.
    std::vector<std::size_t> besitzer(reihen.size() * nspalten, KEINE);
    // Unique per cell, because a column is always less than the factor nspalten + 1.
    auto kennung = [&](std::size_t zeile, std::size_t spalte) { return zeile * (nspalten + 1) + spalte; };
    for (std::size_t i = 0; i < reihen.size(); ++i) {
        const std::size_t r = reihen[i];
        // Rows below a spanning cell carry that cell's number, so no grid line crosses it, even if
        // the cell began on an earlier part.
        for (const Zellort& o : d.verdeckt[r])
            for (std::size_t s = o.spalte; s < o.spalte + o.spanne; ++s) besitzer[i * nspalten + s] = kennung(o.zeile, o.spalte);
        d.zellen(r, [&](const Zellort& o) {
            for (std::size_t s = o.spalte; s < o.spalte + o.spanne; ++s) besitzer[i * nspalten + s] = kennung(r, o.spalte);
            // The cell's box grows only over rows that also follow each other in the table. A
            // header cell reaching into the body therefore stops at the header when the part goes
            // on with row 10.
            std::size_t unten = i + 1;
            while (unten < reihen.size() && unten - i < o.zeilen && reihen[unten] == reihen[unten - 1] + 1) ++unten;
            const Zelle& z = d.zeilen[r][o.zelle];
            const double zx = links + d.kanten[o.spalte];
            const double oben = bild.grenzen[i];
            const double h = bild.grenzen[unten] - oben;
            for (const std::string& name : z.ziele) leinwand.ziel(name, zx, oben);
            const double innen = d.innenbreite(o);
            double cy = oben + d.stil.polster_oben;
            if (d.stil.mittig)
                cy += std::max(0.0, (h - d.stil.polster_oben - d.stil.polster_unten - d.inhaltshoehe(leinwand, z, innen)) / 2);
            if (z.schlicht) {
                // The baseline is put one font size below the top of the content. innen is the
                // width messen used, so the text breaks into as many lines as the row was measured
                // for.
                leinwand.intern().schlicht_zeichnen(zx + d.stil.polster_links, innen, cy + d.stil.groesse, *z.schlicht,
                                                    d.stil);
                return;
            }
            for (std::size_t k = 0; k < z.inhalt.size(); ++k) {
                if (k > 0) cy += z.inhalt[k]->abstand_vor();
                const double hk = z.inhalt[k]->umbrechen(leinwand, innen);
                z.inhalt[k]->zeichnen(leinwand, zx + d.stil.polster_links, cy);
                z.inhalt[k]->freigeben();
                cy += hk;
                if (k + 1 < z.inhalt.size()) cy += z.inhalt[k]->abstand_nach();
            }
        });
    }

    // The plain text of all cells is still only collected at this point and would be missing
    // without this call.
    leinwand.intern().schlicht_ausgeben();

    // The lines: an edge between two grid positions that belong to different cells, one of them
    // at least a cell; joined along each row and column boundary and drawn in one stroke.
    if (d.stil.gitter > 0 && !reihen.empty() && nspalten > 0) {
        const std::size_t n = reihen.size();
        // Positions outside the part count as KEINE, which gives the cells on the rim their outer
        // edge.
        auto b = [&](std::size_t i, std::size_t s) { return i < n && s < nspalten ? besitzer[i * nspalten + s] : KEINE; };
        auto trennt = [](std::size_t a, std::size_t c) { return a != c && (a != KEINE || c != KEINE); };
        std::vector<Strecke> linien;
        for (std::size_t i = 0; i <= n; ++i)
            strecken(
                nspalten, [&](std::size_t s) { return trennt(i > 0 ? b(i - 1, s) : KEINE, b(i, s)); },
                [&](std::size_t s) { return std::pair{links + d.kanten[s], bild.grenzen[i]}; },
                [&](std::size_t s) { return std::pair{links + d.kanten[s + 1], bild.grenzen[i]}; }, linien);
        for (std::size_t s = 0; s <= nspalten; ++s)
            strecken(
                n, [&](std::size_t i) { return trennt(s > 0 ? b(i, s - 1) : KEINE, b(i, s)); },
                [&](std::size_t i) { return std::pair{links + d.kanten[s], bild.grenzen[i]}; },
                [&](std::size_t i) { return std::pair{links + d.kanten[s], bild.grenzen[i + 1]}; }, linien);
        leinwand.speichern();
        leinwand.linienbreite(d.stil.gitter);
        leinwand.strichfarbe(d.stil.gitterfarbe);
        leinwand.linien(linien);
        leinwand.wiederherstellen();
    }
    // Runs last, so whatever the callback draws lies on top of the finished part.
    if (nachher) nachher(leinwand, bild);
}

// --- images ---------------------------------------------------------------------------------------

Bild::Bild(std::filesystem::path datei, double breite, double hoehe, Ausrichtung lage)
    : datei_(std::move(datei)), breite_(breite), hoehe_(hoehe), lage_(lage) {}

// An image has a fixed height; the width is only remembered for the alignment in zeichnen.
double Bild::umbrechen(Leinwand&, double breite) {
    rahmenbreite_ = breite;
    return hoehe_;
}

namespace {

// Yields an empty string if the file cannot be opened.
std::string datei_lesen(const std::filesystem::path& pfad) {
    std::string daten;
    if (FILE* f = std::fopen(pfad.c_str(), "rb")) {
        char puffer[65536];
        std::size_t n;
        while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) daten.append(puffer, n);
        std::fclose(f);
    }
    return daten;
}

// The image as a cairo surface; a JPEG is handed to the PDF as it is.
cairo_surface_t* bildflaeche(const std::filesystem::path& datei) {
    const std::string endung = kleine_endung(datei);
    if (endung == ".png") {
        cairo_surface_t* s = cairo_image_surface_create_from_png(datei.c_str());
        // Cairo reports a failed read through the status of a surface it still returns, so that
        // surface has to be destroyed as well.
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (endung == ".jpg" || endung == ".jpeg") return jpeg_flaeche(datei_lesen(datei));
    return nullptr;
}

}  // namespace

cairo_surface_t* jpeg_flaeche(std::string daten) {
    // Must come before daten is moved into the holder.
    const auto groesse = jpeg::groesse(daten);
    if (!groesse || groesse->first <= 0 || groesse->second <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, groesse->first, groesse->second);
    // Cairo keeps the pointer without copying the bytes, so they live on the heap until the
    // surface drops them and calls the deleter. The surface has the image's size, but its pixels
    // are not decoded here; the picture is in the attached data.
    auto* halter = new std::string(std::move(daten));
    cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(halter->data()),
                                halter->size(), [](void* p) { delete static_cast<std::string*>(p); }, halter);
    return s;
}

std::optional<std::pair<int, int>> bildpixel(const std::filesystem::path& datei) {
    cairo_surface_t* s = bildflaeche(datei);
    if (!s) return std::nullopt;
    const std::pair<int, int> groesse(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_surface_destroy(s);
    if (groesse.first <= 0 || groesse.second <= 0) return std::nullopt;
    return groesse;
}

// Takes over the surface and destroys it on every path, so the caller must not use it again. A
// null surface is allowed and yields false.
bool flaeche_malen(cairo_t* cr, cairo_surface_t* s, double x, double y, double breite, double hoehe) {
    if (!s) return false;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Scales pixels to the wanted size, 200 pixels on a width of 100 by 0.5. It follows the
    // translation, so x and y are not scaled.
    cairo_scale(cr, breite / std::max(1, w), hoehe / std::max(1, h));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
    return true;
}

// The file is read again for each drawing, and one that yields no usable surface ends in the
// exception.
void Bild::zeichnen(Leinwand& leinwand, double x, double y) {
    if (!flaeche_malen(leinwand.intern().cr, bildflaeche(datei_), x + versatz(lage_, rahmenbreite_, breite_), y, breite_,
                       hoehe_))
        throw LayoutFehler("Ein Bild kann nicht gelesen werden.");
}

}  // namespace quarvel::layout
