/*
 * Redraws the pages of the revised document at their measured word positions and works the changes
 * against the old document into them. build_overlay_redline_pdf collects both documents, marks the
 * new one in place and hands it to Zeichner, which walks the source pages line by line. Two
 * running offsets, versatz_ and basis_, turn source heights into output heights, so inserted
 * deletions push later lines down and onto further pages. While drawing, bars, anchors and outline
 * entries gather in zusaetze; they are applied to the finished body afterwards, before the
 * appendix is joined on and the file is written.
 */
#include "quarvel/faithful/output_pdf_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <set>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/pdf_montage.hpp"
#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/faithful/kopf_hintergrund.hpp"
#include "quarvel/faithful/overlay_bilder.hpp"
#include "quarvel/faithful/overlay_markierung.hpp"
#include "quarvel/faithful/overlay_woerter.hpp"
#include "quarvel/faithful/schriften.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/printing/balken_verweise.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reports/pdf_anhang.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::faithful {

namespace fs = std::filesystem;

namespace {

constexpr double ZEILENFAKTOR = 1.45;   // reflowed text
constexpr double FN_ZEILENFAKTOR = 1.35;  // footnote-area text
constexpr double HDR_FS = 8.5;
// Lower limit when a long header is shrunk to one line: with 468 points of room, a header 600 wide
// is set at 6.63 points, while one 1000 wide would need 3.98 and is held at 6.
constexpr double HDR_MIN = 6.0;
constexpr double BILD_RAHMEN = 2.25;
constexpr int TAKT = 16;
// Used twice: a cell narrower than this takes the line's right edge instead, and a vertical rule
// that would leave less than this is not taken as a cell's border.
constexpr double ZELLE_MINDESTBREITE = 60.0;
// Multiple of a cell's width. Deletions wider than two cell widths leave the cell, either as a
// block in the first cell or with the wider right edge further on.
constexpr double LOESCH_ZEILEN_HOECHST = 2.0;
// Bounds handed to text_auf_breite when a word in a substitute face is fitted to the width it had
// in the source.
constexpr double SKALA_MIN = 0.6, SKALA_MAX = 1.5, SKALA_SPIEL = 0.015;
constexpr double KOPF_X = 71.0;
constexpr double KOPF_GRUNDLINIE = 34.0;  // from the top
constexpr double FUSS_RECHTS = 56.0;
constexpr double FUSS_GRUNDLINIE = 30.0;  // from the bottom
constexpr double FUSS_GROESSE = 8.0;

// A string that is no valid colour falls back to the default Farbe instead of throwing.
layout::Farbe hex(std::string_view h) { return layout::Farbe::aus_hex(h).value_or(layout::Farbe{}); }

// Returns a reference to static colours, so callers may keep it. Both halves of a move, mov and
// mdel, share one colour, and a kind not listed here, such as eq, gets the default one.
const layout::Farbe& farbe_der_art(std::string_view art) {
    static const layout::Farbe rot = hex(engine::COLOR_DELETE), blau = hex(engine::COLOR_INSERT),
                               gruen = hex(engine::COLOR_MOVE), violett = hex(engine::COLOR_FORMAT), schwarz{};
    if (art == "ins") return blau;
    if (art == "del") return rot;
    if (art == "mov" || art == "mdel") return gruen;
    if (art == "fmt") return violett;
    return schwarz;
}

// The bar lines of one page, recorded as artifact lines of the finishing pass.
class Balkenleinwand : public engine::Canvas {
public:
    Balkenleinwand(std::vector<pdf_write::Artefaktlinie>& ziel, int seite) : ziel_(ziel), seite_(seite) {}
    // State is not stacked: a width or colour set between save_state and restore_state stays in
    // force for later lines. Nothing is painted here; line only appends to the target vector,
    // which must outlive the canvas.
    void save_state() override {}
    void restore_state() override {}
    void set_line_width(double w) override { breite_ = w; }
    void set_stroke_color(const engine::Rgb& c) override { farbe_ = c; }
    void line(double x1, double y1, double x2, double y2) override {
        ziel_.push_back({seite_, x1, y1, x2, y2, breite_, farbe_.r, farbe_.g, farbe_.b, {}});
    }

private:
    std::vector<pdf_write::Artefaktlinie>& ziel_;
    int seite_;
    double breite_ = 1;
    engine::Rgb farbe_;
};

// The kinds of change seen since the last bar was drawn. zeilenbalken turns them into one bar and
// clears them, so whatever sets a flag must run before the bar of its own stretch of text.
struct Flaggen {
    bool ins = false, del = false, mov = false, fmt = false;
    bool irgendeine() const { return ins || del || mov || fmt; }
    void setzen(std::string_view art) {
        if (art == "ins") ins = true;
        else if (art == "del") del = true;
        else if (art == "mov" || art == "mdel") mov = true;
        else if (art == "fmt") fmt = true;
    }
};

// Something drawn beside the text, scheduled by its lower edge.
struct Beiwerk {
    // Lower edge in source coordinates, the key by which plan_ is sorted. One of the two pointers
    // is set and the other stays null; neither is owned, so the vectors they point into must not
    // grow while the plan is in use.
    double unten = 0;
    const BildEintrag* bild = nullptr;
    const StrichEintrag* strich = nullptr;
};

// Draws the whole document in one forward pass. quellseite prepares a source page and its plan of
// pictures and rules, then each line goes through spalte_beginnen and one of the two line methods.
// Pages can be opened from several places, in the middle of a line too, so neue_seite resets the
// page state and callers must set their offsets again afterwards. The object keeps references to
// most constructor arguments, which therefore have to live until zeichnen has returned.
class Zeichner {
public:
    Zeichner(const OverlayDokument& neu, const FaithfulOptionen& o, const std::vector<Kopfstueck>& kopf,
             std::map<int, reports::Ankerliste> anker, const Seitenstriche& striche, const Seitenbilder& bilder,
             const std::vector<BildEintrag>& entfallen, const std::vector<std::optional<double>>& grenzen)
        : neu_(neu), o_(o), kopf_(kopf), anker_(std::move(anker)), striche_(striche), bilder_(bilder),
          entfallen_(entfallen), entfallen_gesetzt_(entfallen.size(), false), grenzen_(grenzen) {
        sans_ = _register_sans();
        serif_ = _register_serif();
        sans_pdf_ = sans_schrift(neu);
        std::vector<double> rechts, links;
        for (const OverlaySeite& s : neu.seiten)
            for (const OverlayZeile& z : s.lines) {
                links.push_back(z.x0);
                for (const OverlayWort& w : z.words) rechts.push_back(w.x1);
            }
        erste_breite_ = neu.seiten.empty() ? 595.0 : neu.seiten.front().W;
        std::sort(rechts.begin(), rechts.end());
        std::sort(links.begin(), links.end());
        // A high percentile instead of the maximum keeps a few words far out in the margin from
        // widening the page: of 150 sorted right edges the one at index 145 counts. The index
        // stays below the size because the factor is under 1; a document without words uses the
        // first page's width less 56.
        rechte_grenze_ = rechts.empty() ? erste_breite_ - 56.0 : rechts[static_cast<std::size_t>(0.97 * static_cast<double>(rechts.size()))];
        // The counterpart for the left edge: of 50 sorted line starts the one at index 2 counts,
        // so up to two outliers further left do not move the change bars.
        dom_links_ = links.empty() ? 56.0 : links[static_cast<std::size_t>(0.05 * static_cast<double>(links.size()))];
        balken_x_ = std::max(6.0, dom_links_ - 12.0);
    }

    void zeichnen();
    std::string abschliessen() { return blatt_.abschliessen(); }

    // These members are read by the caller after zeichnen: the extras for the finishing pass, then
    // the page and the height at which each anchor was set, which the links of the appendix need.
    pdf_write::Fertigstellung zusaetze;
    reports::Seitenkarte seiten;
    std::map<std::string, double, std::less<>> oben;
    int zeilenzaehler = 0;

private:
    // Output position (from the top of the current output page) of a source value.
    double pos(double v) const { return v + versatz_ - basis_; }
    // Text is placed from the top of the page, whereas bars, anchors and the distance checks count
    // from the bottom. On a page 842 high, 100 from the top is 742 here.
    double pdf_y(double top_y) const { return H_ - top_y; }

    // Asks for cancellation before reporting, so a cancelled build makes no further report.
    // AbgebrochenError is no std::exception and so passes the guards in this class.
    void pruefen(int seite) {
        if (o_.should_cancel && o_.should_cancel()) throw AbgebrochenError();
        if (o_.on_progress) o_.on_progress("draw", seite, static_cast<int>(neu_.seiten.size()));
    }

    // Opens the first output page. It differs from neue_seite in drawing no running header and in
    // leaving fortsetzung_ unset, as nothing is being continued.
    void erste_seite(const OverlaySeite& s) {
        W_ = s.W;
        H_ = s.H;
        blatt_.neue_seite(W_, H_);
        seite_ = 1;
        fusszeile();
    }

    // Uses the current W_ and H_, so a change of page size must be set before the call. It assumes
    // an overflow and sets fortsetzung_; quellseite clears that again when the page was opened for
    // a new source page. Offsets are left alone, hence each caller sets basis_ or its own baseline
    // next.
    void neue_seite() {
        blatt_.neue_seite(W_, H_);
        ++seite_;
        fortsetzung_ = true;
        tief_ = 0;
        gesperrt_ = false;
        kopfzeile();
        fusszeile();
    }

    // The number goes flush right, so its width is measured first. It counts output pages, which
    // run ahead of the source pages once text has overflowed.
    void fusszeile() {
        const std::string t = std::to_string(seite_);
        const double b = blatt_.textbreite(t, sans_, FUSS_GROESSE);
        blatt_.text(W_ - FUSS_RECHTS - b, H_ - FUSS_GRUNDLINIE, t, sans_, FUSS_GROESSE, hex("666666"));
    }

    // Measures the whole line at full size first, then sets all pieces in one common size, so the
    // old and new wording stay on one line as long as the lower limit allows it. Pieces that are
    // neither del nor ins are drawn as unchanged text. With no pieces the page simply has no
    // header.
    void kopfzeile() {
        if (kopf_.empty()) return;
        double gesamt = 0;
        for (const Kopfstueck& k : kopf_)
            if (!k.text.empty()) gesamt += blatt_.textbreite(text::to_utf8(k.text) + " ", sans_, HDR_FS, true);
        double g = HDR_FS;
        const double platz = rechte_seite_ - KOPF_X;
        if (gesamt > platz && gesamt > 0) g = std::max(HDR_MIN, HDR_FS * platz / gesamt);
        double x = KOPF_X;
        for (const Kopfstueck& k : kopf_) {
            if (k.text.empty()) continue;
            const std::string t = text::to_utf8(reading::zeichen_darstellbar(k.text));
            const std::string art = k.art == "del" ? "del" : k.art == "ins" ? "ins" : "eq";
            blatt_.text(x, KOPF_GRUNDLINIE, t, sans_, g, farbe_der_art(art), true);
            const double b = blatt_.textbreite(t, sans_, g, true);
            linien(x, x + b, KOPF_GRUNDLINIE, art, g);
            x += b + blatt_.textbreite(" ", sans_, g, true);
        }
    }

    // The marks of a kind from x0 to x1 on a baseline (from the top).
    void linien(double x0, double x1, double grundlinie, std::string_view art, double s) {
        // An empty or reversed stretch gets no mark, for instance a word without any width.
        if (x1 <= x0) return;
        const layout::Farbe& f = farbe_der_art(art);
        if (art == "ins") {
            blatt_.linie(x0, grundlinie + 1.4, x1, grundlinie + 1.4, f, 0.5);
        } else if (art == "del") {
            // Heights grow downwards here, so subtracting lifts the line: at 10 points the stroke
            // runs 3 points above the baseline, through the lower-case letters.
            blatt_.linie(x0, grundlinie - 0.3 * s, x1, grundlinie - 0.3 * s, f, 0.5);
        } else if (art == "mov") {
            blatt_.linie(x0, grundlinie + 1.4, x1, grundlinie + 1.4, f, 0.5);
            blatt_.linie(x0, grundlinie + 2.8, x1, grundlinie + 2.8, f, 0.5);
        } else if (art == "mdel") {
            // The double strike of moved text at its old place lies evenly about the single one:
            // at 10 points, 3.7 and 2.3 above the baseline.
            blatt_.linie(x0, grundlinie - 0.3 * s - 0.7, x1, grundlinie - 0.3 * s - 0.7, f, 0.5);
            blatt_.linie(x0, grundlinie - 0.3 * s + 0.7, x1, grundlinie - 0.3 * s + 0.7, f, 0.5);
        } else if (art == "fmt") {
            blatt_.linie(x0, grundlinie + 1.4, x1, grundlinie + 1.4, f, 0.5, 1.0, {0.8, 1.6});
        }
    }

    // A change bar from oben to unten (from the top) as artifact content.
    void balken(double x, double oben_y, double unten_y, const std::vector<std::string>& werte) {
        // The bar is recorded for the page in seite_ at this moment. Code that breaks a page must
        // therefore draw the bar of the finished part before neue_seite, or it would land on the
        // following page.
        if (werte.empty() || unten_y <= oben_y) return;
        Balkenleinwand l(zusaetze.artefakte, seite_);
        engine::balken_zeichnen(l, x, pdf_y(oben_y), pdf_y(unten_y), werte);
    }

    // Sets the anchors of a result paragraph at the first of its words to be drawn. A paragraph
    // number of zero or less means the word belongs to none.
    void anker_setzen(int absatz, double grundlinie, double groesse) {
        if (absatz <= 0) return;
        const auto a = anker_.find(absatz);
        if (a == anker_.end()) return;
        try {
            for (const auto& [name, titel] : a->second) {
                // The first place wins. Later words of the paragraph call this again and must not
                // move the target or add a second outline entry.
                if (seiten.count(name)) continue;
                // The target lies a little above the text so that a jump shows the full line:
                // baseline 100 from the top of a page 842 high at 10 points gives 742 + 10 + 2 =
                // 754, capped at the page height.
                const double top = std::min(H_, pdf_y(grundlinie) + (groesse > 0 ? groesse : 10.0) + 2.0);
                seiten[name] = seite_;
                oben[name] = top;
                zusaetze.ziele.push_back({name, seite_, 0, top});
                if (!titel.empty()) zusaetze.gliederung.push_back({titel, name, 0, false, 0, 0, 0});
            }
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf_overlay._anker_setzen");
        }
    }

    // A word at its measured width; returns the width drawn.
    double wort(const OverlayWort& w, double grundlinie) {
        anker_setzen(w._absatz, grundlinie, w.size);
        const Gesicht g = _fontname(w, sans_, serif_, sans_pdf_);
        const std::string t = text::to_utf8(reading::zeichen_darstellbar(w.t));
        double b = 0;
        // If fitting the width fails, the word is drawn at its natural width instead. The marks
        // then follow the width actually drawn, which is why b is taken from whichever branch ran.
        try {
            b = blatt_.text_auf_breite(w.x0, grundlinie, t, g.familie, w.size, farbe_der_art(w._st), w.x1 - w.x0, SKALA_MIN,
                                       SKALA_MAX, SKALA_SPIEL, g.fett, g.kursiv);
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf_overlay._wort_zeichnen:laufweite");
            blatt_.text(w.x0, grundlinie, t, g.familie, w.size, farbe_der_art(w._st), g.fett, g.kursiv);
            b = blatt_.textbreite(t, g.familie, w.size, g.fett, g.kursiv);
        }
        if (w._st != "eq") {
            linien(w.x0, w.x0 + b, grundlinie, w._st, w.size);
            // A changed space is underlined or struck like its neighbours but raises no flag, so a
            // line whose sole change is white space gets no change bar.
            if (!text::is_space(w.t)) flaggen_.setzen(w._st);
        }
        return b;
    }

    // Uses up the flags on every path, even when no bar is drawn; otherwise a change on one line
    // would also flag the next one.
    void zeilenbalken(double oben_y, double unten_y) {
        if (!flaggen_.irgendeine() || unten_y <= oben_y) {
            flaggen_ = {};
            return;
        }
        std::vector<std::string> werte = engine::balken_hexwerte(flaggen_.ins, flaggen_.del, flaggen_.mov);
        // The format colour is used when nothing else changed. A line with both an insertion and a
        // format change shows the insertion alone in its bar.
        if (!flaggen_.ins && !flaggen_.del && !flaggen_.mov) werte = {std::string(engine::COLOR_FORMAT)};
        balken(balken_x_, oben_y, unten_y, werte);
        flaggen_ = {};
    }

    // Draws the marks that stand before the first word as one text in one colour. The caller must
    // make sure that the line has words and that the first one's _vor is not empty.
    void marke_setzen(const OverlayZeile& z, double grundlinie) {
        const auto& vor = z.words.front()._vor;
        std::vector<std::u32string> texte;
        std::string st = "eq";
        // The last kind found wins, so ins outranks mov and mov outranks fmt: a marker made of one
        // fmt and one ins piece is shown as inserted.
        for (const std::string s : {"fmt", "mov", "ins"})
            if (std::any_of(vor.begin(), vor.end(), [&](const auto& p) { return p.second == s; })) st = s;
        for (const auto& [t, s] : vor) texte.push_back(t);
        const std::string t = text::to_utf8(text::join(texte, U" "));
        const double g = z.size > 0 ? z.size : 10.0;
        const std::string& fam = sans_pdf_ ? sans_ : serif_;
        const double b = blatt_.textbreite(t, fam, g);
        // Without a measured place the marker ends one space before the first word: a word at 90,
        // a marker 15 wide and a space of 2.5 put it at 72.5. It never starts closer than 4 points
        // to the page edge.
        const double x = z.marke_x0 ? *z.marke_x0 : std::max(4.0, z.words.front().x0 - b - blatt_.textbreite(" ", fam, g));
        blatt_.text(x, grundlinie, t, fam, g, farbe_der_art(st));
        if (st != "eq") {
            linien(x, x + b, grundlinie, st, g);
            flaggen_.setzen(st);
        }
    }

    // Draws what ends at or above the given source height, with the offsets in force now. It
    // relies on plan_ being sorted and runs after the page break check, so a picture or rule
    // follows its line onto the new page. naechstes_ only moves forward, hence nothing is drawn
    // twice.
    void beiwerk_bis(double unten) {
        while (naechstes_ < plan_.size() && plan_[naechstes_].unten <= unten) beiwerk_zeichnen(plan_[naechstes_++]);
    }

    void beiwerk_zeichnen(const Beiwerk& b) {
        if (b.bild) {
            const BildEintrag& e = *b.bild;
            const double o = pos(e.oben), u = pos(e.unten);
            // Skips a picture that the shifted offsets carry into the edge of the page: on a page
            // 842 high, one ending below 822 or starting above 10.
            if (pdf_y(u) < 20.0 || pdf_y(o) > H_ - 10.0) return;
            // The pixels must be exactly three bytes each, so 100 by 50 needs 15000 bytes, since
            // rgb_bild receives a bare pointer and the dimensions. Copies made for dropped
            // pictures have no pixels and go straight on to their frame.
            if (!e.bild.empty() && e.bild_breite > 0 && e.bild_hoehe > 0 &&
                e.bild.size() == static_cast<std::size_t>(e.bild_breite) * static_cast<std::size_t>(e.bild_hoehe) * 3) {
                try {
                    // A mask has one byte per pixel, a third of the colour data. One of any other
                    // length is ignored and the picture drawn opaque.
                    const bool mit_alpha = e.bild_alpha.size() * 3 == e.bild.size();
                    blatt_.rgb_bild(e.x0, o, e.x1 - e.x0, u - o, reinterpret_cast<const std::uint8_t*>(e.bild.data()), e.bild_breite,
                                    e.bild_hoehe, mit_alpha ? reinterpret_cast<const std::uint8_t*>(e.bild_alpha.data()) : nullptr);
                } catch (const std::exception&) {
                    stille_ausnahme("output_pdf_overlay._bilder_bis:zeichnen");
                }
            }
            if (e._st == "ins" || e._st == "del") {
                const bool ins = e._st == "ins";
                // A new picture gets a solid frame, a dropped one a dashed frame.
                blatt_.rechteck_umranden(e.x0, o, e.x1 - e.x0, u - o, farbe_der_art(e._st), BILD_RAHMEN,
                                         ins ? std::vector<double>{} : std::vector<double>{4, 3});
                balken(std::max(6.0, balken_x_), o, u, engine::balken_hexwerte(ins, !ins));
            }
            return;
        }
        const StrichEintrag& s = *b.strich;
        double o = pos(s.oben);
        const double u = pos(s.unten);
        const bool waagrecht = s.unten - s.oben <= _STRICH_STAERKE;
        // An upright piece of a grid begins where the flat rule at its top was drawn on this output
        // page (the row above may have grown), else at the top of the page's text.
        if (!waagrecht) {
            // Half-point keys absorb small measuring differences between rules that meet. The page
            // is compared too, because a flat rule drawn on an earlier output page says nothing
            // about heights on this one.
            const auto oben = waagrechte_.find(std::lround(s.oben * 2));
            o = oben != waagrechte_.end() && oben->second.first == seite_ ? oben->second.second : std::max(o, oberrand_ - 4.0);
        }
        if (pdf_y(o) < 20.0 || pdf_y(o) > H_ - 10.0 || pdf_y(u) < 20.0 || pdf_y(u) > H_ - 10.0) return;
        if (waagrecht) {
            blatt_.linie(s.x0, (o + u) / 2, s.x1, (o + u) / 2, {}, s.staerke);
            // Registered under its top, middle and bottom, since an upright piece may start at any
            // of them: cut pieces begin at the middle, while an uncut rule may begin at either
            // edge.
            for (const double y : {s.oben, (s.oben + s.unten) / 2, s.unten}) waagrechte_[std::lround(y * 2)] = {seite_, (o + u) / 2};
        } else {
            blatt_.linie((s.x0 + s.x1) / 2, o, (s.x0 + s.x1) / 2, u, {}, s.staerke);
        }
    }

    // The columns of a page, and the cells of a table row, are drawn one after another, each
    // from the block's top: a further column or cell begins where the first began (the offset of
    // the lines above them), or, when the one before ran over onto a further output page, below
    // what that page holds; what follows a block goes below its deepest line. So deleted text set
    // into one column or cell never lands on another.
    void spalte_beginnen(const OverlayZeile& z) {
        // Running text has block and column -1 throughout, so its lines leave here at once and the
        // offsets carry on from line to line.
        if (z.block == block_ && z.spalte == spalte_) return;
        const double groesse = z.size > 0 ? z.size : 10.0;
        auto darunter = [&] {
            // Moves the line down until its top is half a line below the deepest text, and never
            // up: with tief_ at 400, size 10 and the top due at 380, basis_ drops by 25 and the
            // top lands at 405.
            if (pos(z.top) < tief_ + 0.5 * groesse) basis_ -= tief_ + 0.5 * groesse - pos(z.top);
        };
        if (z.block != block_) {
            if (block_ >= 0) darunter();
            block_seite_ = seite_;
            block_versatz_ = versatz_;
            block_basis_ = basis_;
        } else if (z.block >= 0 && seite_ == block_seite_) {
            // A further column on the page where the block began starts from the block's own
            // offsets, so the growth of the column before it does not push it down.
            versatz_ = block_versatz_;
            basis_ = block_basis_;
        } else if (z.block >= 0) {
            darunter();
        }
        block_ = z.block;
        spalte_ = z.spalte;
    }

    // Page break before a line whose output position exceeds the bottom limit.
    void umbruch_vor(const OverlayZeile& z) {
        // The test uses the line's bottom with all growth included. After the break, basis_ makes
        // that bottom fall on oberrand_: bottom 830, versatz_ 0 and a top margin of 75 give basis_
        // 755, and following lines keep their source spacing from there.
        if (pos(z.bottom) > untergrenze_) {
            neue_seite();
            basis_ = z.bottom + versatz_ - oberrand_;
        }
    }

    // The order matters: the break settles the offsets, then the pictures and rules up to this
    // line are drawn with them, then the words. Words keep their measured x and their own height
    // against the line's baseline, so raised marks stay raised.
    void zeile_ohne_loeschung(const OverlayZeile& z) {
        umbruch_vor(z);
        beiwerk_bis(z.bottom);
        const double gl = pos(z.grundlinie);
        if (!z.words.front()._vor.empty()) marke_setzen(z, gl);
        for (const OverlayWort& w : z.words) wort(w, gl + w.grundlinie - z.grundlinie);
        zeilenbalken(gl - z.size, gl + 2.0);
        tief_ = std::max(tief_, gl);
    }

    // The writing position within one line that is being broken anew. It is shared by all cells of
    // the line; unterzeilen counts the extra lines of the current cell on the current page, and
    // the two balken values frame the bar still to be drawn.
    struct Reflow {
        double cursor_x = 0, cursor_y = 0;  // y: baseline from the top
        double links = 0, rechts = 0, rechts_loesch = 0;
        int unterzeilen = 0;
        double balken_oben = 0, balken_unten = 0;
    };

    // Sets one word, or a forced break, at the cursor. A word that does not fit goes to the next
    // subline, except at the start of one, where it is drawn however wide it is. rechts is passed
    // per call because deletions may run further right than the line's own words.
    void emit(Reflow& r, const std::u32string& t, bool umbruch, std::string_view art, const Gesicht& g, double groesse,
              double rechts, int absatz, double hoch = 0.0) {
        const double lz = groesse * ZEILENFAKTOR;
        const std::string s = umbruch ? std::string() : text::to_utf8(reading::zeichen_darstellbar(t));
        const double b = umbruch ? 0.0 : blatt_.textbreite(s, g.familie, groesse, g.fett, g.kursiv);
        // A break at the start of a subline does nothing, so several breaks in a row leave no
        // empty lines.
        if (umbruch && r.cursor_x <= r.links) return;
        if (umbruch || (r.cursor_x > r.links && r.cursor_x + b > rechts)) {
            ++r.unterzeilen;
            r.cursor_x = r.links;
            r.cursor_y += lz;
            if (r.cursor_y > tiefste_unterzeile_) {
                // The part above the page break gets its bar first; this also clears the flags, so
                // the bar on the next page shows the changes drawn there.
                zeilenbalken(r.balken_oben, r.balken_unten);
                neue_seite();
                r.unterzeilen = 0;
                r.cursor_y = oberrand_;
                r.balken_oben = r.cursor_y - groesse;
                r.balken_unten = r.cursor_y + 2.0;
                // Tells zeile_mit_loeschung that its baseline belongs to an earlier page and that
                // later cells must go on at the cursor.
                uebergelaufen_ = true;
            }
            r.balken_unten = std::max(r.balken_unten, r.cursor_y + 2.0);
            if (umbruch) return;
        }
        if (!text::is_space(t)) flaggen_.setzen(art);
        anker_setzen(absatz, r.cursor_y, groesse);
        blatt_.text(r.cursor_x, r.cursor_y + hoch, s, g.familie, groesse, farbe_der_art(art), g.fett, g.kursiv);
        if (art != "eq") linien(r.cursor_x, r.cursor_x + b, r.cursor_y + hoch, art, groesse);
        r.cursor_x += b + blatt_.textbreite(" ", g.familie, groesse, g.fett, g.kursiv);
    }

    void loeschungen_setzen(Reflow& r, const std::vector<Loeschung>& liste, const Gesicht& g, double groesse, double rechts) {
        for (const Loeschung& l : _woerter_mit_umbruch(liste)) {
            // Deleted footnote text is not mixed into the running text; it waits in fn_ until
            // fussnoten_setzen sets it under the source page's last line.
            if (l.fussnote) {
                fn_.push_back(l);
                continue;
            }
            emit(r, l.text, l.umbruch || l.text == _ABSATZ, l.verschoben ? "mdel" : "del", g, groesse, rechts, l.absatz);
        }
    }

    // One line of deleted words and the result paragraphs its words belong to.
    struct Fuellzeile {
        std::string text;
        std::vector<int> absaetze;
    };

    // The deleted words filled greedily into lines no wider than breite in the face; a break
    // entry ends a line that has words.
    std::vector<Fuellzeile> zeilen_fuellen(const std::vector<Loeschung>& liste, double breite, const Gesicht& g,
                                           double groesse) {
        std::vector<Fuellzeile> zeilen;
        Fuellzeile zeile;
        for (const Loeschung& l : _woerter_mit_umbruch(liste)) {
            // A break closes a line that has words and otherwise adds nothing. The line is reset
            // afterwards because it has just been moved from.
            if (l.umbruch || l.text == _ABSATZ) {
                if (!zeile.text.empty()) zeilen.push_back(std::move(zeile));
                zeile = {};
                continue;
            }
            const std::string w = text::to_utf8(reading::zeichen_darstellbar(l.text));
            std::string probe = zeile.text.empty() ? w : zeile.text + " " + w;
            // A word wider than the whole line still gets a line of its own; the test needs text
            // already on the line, so no empty line is pushed before it.
            if (!zeile.text.empty() && blatt_.textbreite(probe, g.familie, groesse, g.fett, g.kursiv) > breite) {
                zeilen.push_back(std::move(zeile));
                zeile = {w, {}};
            } else {
                zeile.text = std::move(probe);
            }
            if (l.absatz > 0) zeile.absaetze.push_back(l.absatz);
        }
        if (!zeile.text.empty()) zeilen.push_back(std::move(zeile));
        return zeilen;
    }

    // Deleted words set as a block from links to rechts from the baseline down, each paragraph's
    // anchors on the line where its words begin; the number of lines drawn.
    int block_setzen(const std::vector<Loeschung>& liste, double links, double rechts, double grundlinie, double groesse,
                     const Gesicht& g, std::string_view art) {
        int zeilen = 0;
        for (const Fuellzeile& zeile : zeilen_fuellen(liste, rechts - links, g, groesse)) {
            for (int absatz : zeile.absaetze) anker_setzen(absatz, grundlinie, groesse);
            blatt_.text(links, grundlinie, zeile.text, g.familie, groesse, farbe_der_art(art), g.fett, g.kursiv);
            linien(links, links + blatt_.textbreite(zeile.text, g.familie, groesse, g.fett, g.kursiv), grundlinie, art, groesse);
            grundlinie += groesse * ZEILENFAKTOR;
            ++zeilen;
        }
        return zeilen;
    }

    // The right edge of a line's text: its column's, else the page's.
    double rechter_rand(const OverlayZeile& z) const { return z.rechts > 0 ? std::min(z.rechts, rechte_seite_) : rechte_seite_; }

    // The right edge of a cell that a vertical rule closes.
    double spaltengrenze(double x0, double rechts, const OverlayZeile& z) const {
        // Looks for the nearest vertical rule that overlaps the line in height. From x0 at 100, a
        // rule at 250 limits the cell to 247; one at 150 would leave 47 points and is passed over.
        double r = rechts;
        for (const StrichEintrag* s : senkrechte_) {
            const double x = (s->x0 + s->x1) / 2;
            if (x > x0 + 4.0 && s->oben < z.bottom && s->unten > z.top && x - 3.0 - x0 >= ZELLE_MINDESTBREITE) r = std::min(r, x - 3.0);
        }
        return r;
    }

    // Takes the line by value, because deletions and markers are removed from it as soon as they
    // are drawn, while the document itself stays unchanged.
    void zeile_mit_loeschung(OverlayZeile z) {
        umbruch_vor(z);
        beiwerk_bis(z.bottom);
        const double lg = z.size > 0 ? z.size : 10.0;
        double gl = pos(z.grundlinie);
        const auto zellen = _zellen(z.words, z.size);
        bool mit_block = false;  // a block of deletions stands above the line, from block_oben
        double block_oben = 0;
        // The first cell's deletions as a block when they are much wider than the cell.
        if (zellen.size() > 1) {
            std::vector<Loeschung> block;
            for (std::size_t i : zellen[0])
                for (const Loeschung& l : z.words[i]._del) (l.fussnote ? fn_ : block).push_back(l);
            // The footnote deletions of these words have just been copied to fn_. Leaving them
            // here would make loeschungen_setzen collect them a second time.
            for (std::size_t i : zellen[0])
                std::erase_if(z.words[i]._del, [](const Loeschung& l) { return l.fussnote; });
            if (!block.empty()) {
                const OverlayWort& erstes = z.words[zellen[0].front()];
                const Gesicht g = _fontname(erstes, sans_, serif_, sans_pdf_);
                const double dg = _loeschgroesse(erstes.size, z.size);
                std::vector<std::u32string> texte;
                for (const Loeschung& l : block)
                    if (!l.umbruch) texte.push_back(l.text);
                const double breite = blatt_.textbreite(text::to_utf8(text::join(texte, U" ")), g.familie, dg, g.fett, g.kursiv);
                const double zelle = z.words[zellen[1].front()].x0 - 2.0 - erstes.x0;
                // With the first cell starting at 80 and the second at 150, the cell is 68 wide,
                // so deletions over 136 points are set above the row across the line's full width
                // instead of as a tall, narrow column.
                if (breite > LOESCH_ZEILEN_HOECHST * zelle) {
                    // The block counts as moved text when all its visible words are moved; one
                    // plain deletion among them makes it a deletion. Breaks and white space have
                    // no say.
                    const bool verschoben = std::all_of(block.begin(), block.end(), [](const Loeschung& l) {
                        return l.umbruch || text::is_space(l.text) || l.verschoben;
                    });
                    flaggen_.setzen(verschoben ? "mdel" : "del");
                    mit_block = true;
                    block_oben = gl - dg;
                    const int n = block_setzen(block, z.x0, rechter_rand(z), gl, dg, g, verschoben ? "mdel" : "del");
                    // Room taken by the block: three lines at 9 points push down by 39.15. Both
                    // the local baseline and versatz_ grow by it, so this row and all that follows
                    // move together.
                    const double schub = n * dg * ZEILENFAKTOR;
                    gl += schub;
                    versatz_ += schub;
                    // Too little room is left for the row itself. The block keeps its bar on this
                    // page, the row starts at the top of the next, and mit_block is cleared so
                    // that the row's bar does not reach for a height on the old page.
                    if (pdf_y(gl) < 40.0) {
                        zeilenbalken(block_oben, gl);
                        neue_seite();
                        basis_ = z.bottom + versatz_ - oberrand_;
                        gl = oberrand_;
                        mit_block = false;
                    }
                    // Already drawn as a block, so the cell loop below must not set these words
                    // again.
                    for (std::size_t i : zellen[0]) z.words[i]._del.clear();
                }
            }
        }
        // Sublines may go one line below the normal limit before a new page is opened, but not
        // closer than 22 points to the page end: 808 + 14.5 would be 822.5, so 820 applies on a
        // page 842 high.
        tiefste_unterzeile_ = std::min(H_ - 22.0, untergrenze_ + lg * ZEILENFAKTOR);
        uebergelaufen_ = false;
        Reflow r;
        r.balken_oben = mit_block ? block_oben : gl - lg;
        r.balken_unten = gl + 2.0;
        r.cursor_y = gl;
        // Cells stand side by side, so the row grows by its tallest cell, not by the sum of all.
        int meiste = 0;
        for (std::size_t c = 0; c < zellen.size(); ++c) {
            const auto& zelle = zellen[c];
            const double links = z.words[zelle.front()].x0;
            double rechts = c + 1 < zellen.size() ? z.words[zellen[c + 1].front()].x0 - 2.0 : rechter_rand(z);
            if (rechts - links < ZELLE_MINDESTBREITE) rechts = rechter_rand(z);
            rechts = spaltengrenze(links, rechts, z);
            const bool mit = std::any_of(zelle.begin(), zelle.end(), [&](std::size_t i) {
                return !z.words[i]._del.empty() || !z.words[i]._nach.empty() || (i == 0 && !z.words[0]._vor.empty());
            });
            // A cell without deletions keeps its measured word positions. Once an earlier cell has
            // run onto a new page this no longer works, since gl is a height on the old page; the
            // cell is then set at the cursor like the others.
            if (!mit && !uebergelaufen_) {
                for (std::size_t i : zelle) wort(z.words[i], gl + z.words[i].grundlinie - z.grundlinie);
                continue;
            }
            r.links = links;
            r.cursor_x = links;
            if (!uebergelaufen_) r.cursor_y = gl;
            r.unterzeilen = 0;
            double rechts_loesch = rechts;
            {
                std::vector<std::u32string> eigen;
                for (std::size_t i : zelle)
                    for (const Loeschung& l : z.words[i]._del)
                        if (!l.fussnote && !l.umbruch) eigen.push_back(l.text);
                const OverlayWort& erstes = z.words[zelle.front()];
                const Gesicht g = _fontname(erstes, sans_, serif_, sans_pdf_);
                const double dg = _loeschgroesse(erstes.size, z.size);
                // Deletions may run past their cell to the line's right edge, but just when they
                // would fill more than two cell widths and no later cell holds visible text they
                // could cover. The line's own words keep the cell's edge.
                bool spaeter_sichtbar = false;
                for (std::size_t d = c + 1; d < zellen.size(); ++d)
                    for (std::size_t i : zellen[d]) spaeter_sichtbar |= !text::is_space(z.words[i].t);
                if (!eigen.empty() && !spaeter_sichtbar &&
                    blatt_.textbreite(text::to_utf8(text::join(eigen, U" ")), g.familie, dg, g.fett, g.kursiv) >
                        LOESCH_ZEILEN_HOECHST * (rechts - links))
                    rechts_loesch = rechter_rand(z);
            }
            for (std::size_t i : zelle) {
                OverlayWort& w = z.words[i];
                const Gesicht g = _fontname(w, sans_, serif_, sans_pdf_);
                const double dg = _loeschgroesse(w.size, z.size);
                if (i == 0 && !w._vor.empty()) {
                    marke_setzen(z, r.cursor_y);
                    // Cleared once drawn, so the marker of the line appears a single time.
                    w._vor.clear();
                }
                // Deletions in _del come before the word and those in _nach after it, which gives
                // the reading order of the old text around the kept words.
                loeschungen_setzen(r, w._del, g, dg, rechts_loesch);
                // A raised or lowered marker keeps its height against the line.
                const double hoch = w.size < _HOCHGESTELLT_ANTEIL * z.size ? w.grundlinie - z.grundlinie : 0.0;
                emit(r, w.t, false, w._st, g, w.size, rechts, w._absatz, hoch);
                loeschungen_setzen(r, w._nach, g, dg, rechts_loesch);
            }
            meiste = std::max(meiste, r.unterzeilen);
            r.balken_unten = std::max(r.balken_unten, r.cursor_y + 2.0);
        }
        zeilenbalken(r.balken_oben, r.balken_unten);
        tief_ = std::max(tief_, r.cursor_y + 0.35 * lg);
        // After an overflow the old growth no longer counts; basis_ is set so that the line's
        // bottom matches the cursor on the new page. Otherwise the following lines move down by
        // the extra sublines: two at 10 points give 29.
        if (uebergelaufen_)
            basis_ = z.bottom + versatz_ - r.cursor_y;
        else
            versatz_ += meiste * lg * ZEILENFAKTOR;
    }

    // Sets the deleted footnote text collected on this source page below its last line, with a
    // short rule above it. fn_ must not be empty; the caller checks that and locks the page
    // afterwards.
    void fussnoten_setzen(const OverlaySeite& s, std::size_t index) {
        const std::string& fam = sans_pdf_ ? sans_ : serif_;
        double g = 8.0;
        const std::optional<double> grenze = index < grenzen_.size() ? grenzen_[index] : std::nullopt;
        if (grenze) {
            std::vector<double> groessen;
            for (const OverlayZeile& z : s.lines)
                if (z.top >= *grenze && z.size > 0) groessen.push_back(z.size);
            std::sort(groessen.begin(), groessen.end());
            // The median size of the lines in the footnote area, so one odd line does not decide:
            // 7, 8, 8 and 9 give 8. Without a known area the size stays at 8.
            if (!groessen.empty()) g = groessen[groessen.size() / 2];
        }
        double unterste = 0;
        for (const OverlayZeile& z : s.lines) unterste = std::max(unterste, z.bottom);
        double gl = pos(unterste) + 2.4 * g;
        const double links = std::max(20.0, dom_links_);
        // Less than 60 points to the page end leaves no room for a useful start, so the footnotes
        // begin on a new page.
        if (pdf_y(gl) < 60.0) {
            neue_seite();
            gl = oberrand_;
        }
        blatt_.linie(links, gl - 1.6 * g, links + 140.0, gl - 1.6 * g, {}, 0.6);
        const double bx = std::max(6.0, links - 12.0);
        double balken_oben = gl - g;
        double letzte = gl;
        const Gesicht g_fn{fam, false, false};
        const std::vector<Fuellzeile> zeilen = zeilen_fuellen(fn_, rechte_seite_ - links, g_fn, g);
        for (std::size_t i = 0; i < zeilen.size(); ++i) {
            for (int absatz : zeilen[i].absaetze) anker_setzen(absatz, gl, g);
            blatt_.text(links, gl, zeilen[i].text, fam, g, farbe_der_art("del"));
            linien(links, links + blatt_.textbreite(zeilen[i].text, fam, g), gl, "del", g);
            letzte = gl;
            gl += FN_ZEILENFAKTOR * g;
            // Breaks just when another line follows, so the last line never leaves an empty page
            // behind. The bar is closed on the old page first and restarted on the new one.
            if (i + 1 < zeilen.size() && pdf_y(gl) < 30.0) {
                balken(bx, balken_oben, letzte + 2.0, {std::string(engine::COLOR_DELETE)});
                neue_seite();
                gl = oberrand_;
                balken_oben = gl - g;
            }
        }
        balken(bx, balken_oben, letzte + 2.0, {std::string(engine::COLOR_DELETE)});
        fn_.clear();
        tief_ = std::max(tief_, letzte);
    }

    void quellseite(std::size_t index);

    // The reference members belong to the caller. plan_ and senkrechte_ also point into striche_
    // and bilder_, so those must not change while drawing.
    const OverlayDokument& neu_;
    const FaithfulOptionen& o_;
    const std::vector<Kopfstueck>& kopf_;
    std::map<int, reports::Ankerliste> anker_;
    const Seitenstriche& striche_;
    const Seitenbilder& bilder_;
    const std::vector<BildEintrag>& entfallen_;
    std::vector<bool> entfallen_gesetzt_;
    // Frames for dropped pictures of the current source page. plan_ points into this vector, so it
    // is filled completely before the first pointer is taken.
    std::vector<BildEintrag> rahmenkopien_;
    const std::vector<std::optional<double>>& grenzen_;
    pdf_zeichnen::Blatt blatt_;
    std::string sans_, serif_;
    bool sans_pdf_ = true;
    double erste_breite_ = 595, rechte_grenze_ = 539, dom_links_ = 56, balken_x_ = 44;
    int seite_ = 0;
    bool fortsetzung_ = false, gesperrt_ = false, uebergelaufen_ = false;
    // The block and column of the line drawn last on this source page (-1: running text), and
    // the output page and offsets where its block began.
    int block_ = -1, spalte_ = -1;
    int block_seite_ = 0;
    double block_versatz_ = 0, block_basis_ = 0;
    double tief_ = 0;
    // versatz_ is the growth from inserted deletions, basis_ the source height that corresponds to
    // the top of the output page. A source height of 900 with versatz_ 30 and basis_ 755 is
    // therefore drawn 175 from the top.
    double W_ = 595, H_ = 842, oberrand_ = 75, untergrenze_ = 808, versatz_ = 0, basis_ = 0, rechte_seite_ = 539;
    double tiefste_unterzeile_ = 820;
    Flaggen flaggen_;
    std::vector<Loeschung> fn_;
    std::vector<Beiwerk> plan_;
    std::size_t naechstes_ = 0;
    std::vector<const StrichEintrag*> senkrechte_;
    // The upright rules of a grid cut at the flat rules that cross them (one piece per row), and
    // where the flat rules were drawn: their source y (half points) to the output page and y.
    std::vector<StrichEintrag> stuecke_;
    std::map<long, std::pair<int, double>> waagrechte_;
};

void Zeichner::quellseite(std::size_t index) {
    const OverlaySeite& s = neu_.seiten[index];
    // A source page without text lines opens no output page; if that holds for the whole document,
    // zeichnen adds a single page at the end.
    if (s.lines.empty()) return;
    const bool erste = seite_ == 0;
    const double size0 = s.lines.front().size > 0 ? s.lines.front().size : 10.0;
    // The page continues on the last output page when the one before it overflowed, ended above
    // three quarters of the page height, has no footnotes set below it and has the same size
    // within half a point. This avoids a nearly empty page after every overflow.
    const bool weiter = !erste && fortsetzung_ && !gesperrt_ && tief_ > 0 && tief_ < 0.75 * s.H && std::abs(W_ - s.W) <= 0.5 &&
                        std::abs(H_ - s.H) <= 0.5;
    versatz_ = 0;
    if (erste) {
        erste_seite(s);
        basis_ = 0;
    } else if (weiter) {
        // Places the first line's bottom 2.2 line sizes below the text already there: with tief_
        // at 300 and size 10 it lands at 322.
        basis_ = s.lines.front().bottom - (tief_ + 2.2 * size0);
    } else {
        W_ = s.W;
        H_ = s.H;
        neue_seite();
        basis_ = 0;
    }
    fortsetzung_ = false;
    gesperrt_ = false;
    oberrand_ = 0.09 * s.H;
    double unterste = 0;
    for (const OverlayZeile& z : s.lines) unterste = std::max(unterste, z.bottom);
    // An unchanged page must not break, so the limit gives way to its lowest line: a page 842 high
    // has 808, but a line ending at 815 raises it to 817.
    untergrenze_ = std::max(s.H - 34.0, unterste + 2.0);
    // The right edge is measured over the whole document and shifted by the difference in page
    // width: 539 on a first page 595 wide becomes 786 on a landscape page 842 wide.
    rechte_seite_ = rechte_grenze_ + (s.W - erste_breite_);

    plan_.clear();
    naechstes_ = 0;
    senkrechte_.clear();
    rahmenkopien_.clear();
    stuecke_.clear();
    waagrechte_.clear();
    if (index < striche_.size()) {
        const std::vector<StrichEintrag>& striche = striche_[index];
        for (const StrichEintrag& st : striche) {
            // Whole vertical rules are kept for spaltengrenze, which needs their full height; what
            // gets drawn are the pieces cut below.
            if (st.x1 - st.x0 <= _STRICH_STAERKE && st.unten - st.oben >= _STRICH_MINDESTLAENGE) senkrechte_.push_back(&st);
            if (st.unten - st.oben <= _STRICH_STAERKE) {
                plan_.push_back({st.unten, nullptr, &st});
                continue;
            }
            // An upright rule is drawn row by row between the flat rules that cross it, so that a
            // row that grows takes its piece of the rule along.
            std::vector<double> schnitte;
            const double x = (st.x0 + st.x1) / 2;
            for (const StrichEintrag& w : striche) {
                const double y = (w.oben + w.unten) / 2;
                if (w.unten - w.oben <= _STRICH_STAERKE && w.x0 <= x + 1.0 && w.x1 >= x - 1.0 && y > st.oben + 1.0 && y < st.unten - 1.0)
                    schnitte.push_back(y);
            }
            std::sort(schnitte.begin(), schnitte.end());
            double oben = st.oben;
            schnitte.push_back(st.unten);
            for (const double y : schnitte) {
                // A cut within a point of the previous one gives no piece of its own. A rule from
                // 100 to 300 crossed at 150 and 220 becomes 100 to 150, 150 to 220 and 220 to 300.
                if (y - oben < 1.0) continue;
                StrichEintrag stueck = st;
                stueck.oben = oben;
                stueck.unten = y;
                stuecke_.push_back(stueck);
                oben = y;
            }
        }
        // Pointers are taken in a second loop because stuecke_ may move its elements while it is
        // still growing.
        for (const StrichEintrag& st : stuecke_) plan_.push_back({st.unten, nullptr, &st});
    }
    if (index < bilder_.size())
        for (const BildEintrag& b : bilder_[index]) plan_.push_back({b.unten, &b, nullptr});
    for (std::size_t i = 0; i < entfallen_.size(); ++i) {
        const BildEintrag& e = entfallen_[i];
        // Each dropped picture is framed at most once, on the page with the index it had in the
        // old document.
        if (entfallen_gesetzt_[i] || e.seite != static_cast<int>(index)) continue;
        const bool bedeckt = std::any_of(s.lines.begin(), s.lines.end(), [&](const OverlayZeile& z) {
            double x1 = z.x0;
            for (const OverlayWort& w : z.words) x1 = std::max(x1, w.x1);
            return z.top < e.unten && z.bottom > e.oben && z.x0 < e.x1 && x1 > e.x0;
        });
        // Lines of the new text now stand where the picture was, so a frame there would run across
        // them; the picture is left out.
        if (bedeckt) continue;
        BildEintrag kopie = e;
        kopie._st = "del";
        // Without pixels the copy is drawn as a dashed frame and a bar alone.
        kopie.bild.clear();
        kopie.bild_alpha.clear();
        rahmenkopien_.push_back(std::move(kopie));
        entfallen_gesetzt_[i] = true;
    }
    for (const BildEintrag& k : rahmenkopien_) plan_.push_back({k.unten, &k, nullptr});
    // beiwerk_bis depends on this order. The sort is stable, so on equal lower edges rules come
    // before pictures and pictures before the frames of dropped ones.
    std::stable_sort(plan_.begin(), plan_.end(), [](const Beiwerk& a, const Beiwerk& b) { return a.unten < b.unten; });

    block_ = -1;
    spalte_ = -1;
    for (const OverlayZeile& z : s.lines) {
        // The counter runs on across pages, so reports come every 16 lines however short the pages
        // are, starting with the very first line.
        if (zeilenzaehler++ % TAKT == 0) pruefen(static_cast<int>(index));
        // Must come before the line is drawn, since it may change the offsets that the page break
        // check relies on.
        spalte_beginnen(z);
        const bool loeschung = std::any_of(z.words.begin(), z.words.end(), [](const OverlayWort& w) {
            return !w._del.empty() || !w._nach.empty();
        });
        if (loeschung)
            zeile_mit_loeschung(z);
        else
            zeile_ohne_loeschung(z);
    }
    // Draws what ends below the last line, while the offsets of this page still hold.
    beiwerk_bis(std::numeric_limits<double>::infinity());
    if (!fn_.empty()) {
        fussnoten_setzen(s, index);
        // Set after fussnoten_setzen, because a page break in there would clear it. It makes the
        // next source page start afresh, so that its text does not follow under the footnotes.
        gesperrt_ = true;
    }
}

void Zeichner::zeichnen() {
    for (std::size_t i = 0; i < neu_.seiten.size(); ++i) quellseite(i);
    if (seite_ == 0) {
        // A document whose pages carry no lines still gets its one page.
        W_ = neu_.seiten.empty() ? 595.0 : neu_.seiten.front().W;
        H_ = neu_.seiten.empty() ? 842.0 : neu_.seiten.front().H;
        blatt_.neue_seite(W_, H_);
        seite_ = 1;
        fusszeile();
    }
}

std::size_t wortzahl(const OverlayDokument& d) {
    std::size_t n = 0;
    for (const OverlaySeite& s : d.seiten)
        for (const OverlayZeile& z : s.lines) n += z.words.size();
    return n;
}

// The appendix and the note, laid out on A4 apart; nothing when neither could be built.
layout::Satzergebnis anhang_setzen(const fs::path& old_pdf, const fs::path& new_pdf,
                                                   const engine::CompareResult& result, const FaithfulOptionen& o,
                                                   const reports::Seitenkarte& seiten, std::vector<reports::VerweisEintrag>& verweise) {
    const std::string schrift = _register_serif();
    const std::string fett = fetter_schnitt(schrift);
    const fs::path anzeige_alt = o.display_old.empty() ? old_pdf : o.display_old;
    const fs::path anzeige_neu = o.display_new.empty() ? new_pdf : o.display_new;
    layout::Story story = reports::build_appendix_story(result, anzeige_alt, anzeige_neu, o.author, o.lang, o.detail, o.options,
                                                        &seiten, &verweise, o.herkunft);
    // The 127 are the side margins of 71 and 56 given to the page template below; the two must
    // change together.
    const double rahmenbreite = layout::A4_BREITE - 127.0;
    // The note on backgrounds is optional: if it cannot be built, the appendix is still set
    // without it.
    try {
        for (auto& b : _removed_background_flowables(old_pdf, new_pdf, o.lang, schrift, fett, rahmenbreite))
            story.push_back(std::move(b));
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_overlay._append_appendix_and_note:873");
    }
    layout::Seitenvorlage v = layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 71, 56, 40, 52);
    v.bei_seite = [schrift](layout::Leinwand& l) {
        const std::string t = std::to_string(l.seite());
        const double b = l.textbreite(t, schrift, 8);
        l.text(l.seitenbreite() - 56 - b, l.seitenhoehe() - 30, t, schrift, 8, hex("666666"));
    };
    return layout::setzen(story, v);
}

}  // namespace

// Words with the same font name and the same substitutes share one cached result. The lock covers
// lookup and computation together, so the static maps can be used from several threads; the face
// is returned by value and does not depend on the lock afterwards.
Gesicht _fontname(const OverlayWort& wort, const std::string& sans, const std::string& serif, bool sans_pdf) {
    using Schluessel = std::tuple<std::string, std::string, std::string, bool>;
    static std::mutex sperre;
    static std::map<Schluessel, Gesicht> gesichter;
    static std::map<std::string, std::string, std::less<>> familien;
    const std::lock_guard<std::mutex> halten(sperre);
    Schluessel k{wort.font, sans, serif, sans_pdf};
    if (const auto t = gesichter.find(k); t != gesichter.end()) return t->second;
    Gesicht g = ersatzgesicht(wort, sans, serif, sans_pdf);
    // The source family itself where the system has it (or its metric twin).
    const std::string familie = _font_family_aus_name(wort.font);
    if (!familie.empty()) {
        auto f = familien.find(familie);
        if (f == familien.end()) {
            std::string r = reports::resolve_font(familie);
            // Getting the general fallback font back means the family was not found. It is stored
            // as an empty name, so the lookup is not repeated for each font of that family.
            if (r == reports::register_unicode_fonts()) r.clear();
            f = familien.emplace(familie, std::move(r)).first;
        }
        // Just the family is replaced; bold and italic stay as ersatzgesicht chose them.
        if (!f->second.empty()) g.familie = f->second;
    }
    gesichter.emplace(std::move(k), g);
    return g;
}

// The order of steps is fixed: both documents are read, the pictures matched and the words marked
// before Zeichner runs, and the appendix comes last because it needs the pages on which the
// anchors ended up.
fs::path build_overlay_redline_pdf(const fs::path& old_pdf, const fs::path& new_pdf, const fs::path& output_path,
                                   engine::CompareResult* result, const FaithfulOptionen& o) {
    auto pruefe = [&](std::string_view phase, int done, int total) {
        if (o.should_cancel && o.should_cancel()) throw AbgebrochenError();
        if (o.on_progress) o.on_progress(phase, done, total);
    };
    _register_sans();
    _register_serif();

    OverlayDokument neu = _collect(new_pdf);
    OverlayDokument alt = _collect(old_pdf);
    // A gutter only one version shows is looked for on the other's pages, as the reading does.
    {
        // Both differences are taken before either document is read again, because the new reading
        // replaces the set of gutters that the other comparison needs.
        const auto fuer_neu = reading::fehlende_rinnen(neu.rinnen, alt.rinnen);
        const auto fuer_alt = reading::fehlende_rinnen(alt.rinnen, neu.rinnen);
        if (!fuer_neu.empty()) neu = _collect(new_pdf, fuer_neu);
        if (!fuer_alt.empty()) alt = _collect(old_pdf, fuer_alt);
    }
    // Rules and pictures are extras: when they cannot be read, an empty list stands in and the
    // text is still compared.
    const Seitenstriche striche_neu = _grafiken(new_pdf).value_or(Seitenstriche{});
    const Seitenstriche striche_alt = _grafiken(old_pdf).value_or(Seitenstriche{});
    // Not const, unlike its neighbours, because the matching below works on these entries and the
    // drawing later reads their change kind.
    Seitenbilder bilder_neu = _bilder(new_pdf).value_or(Seitenbilder{});
    const Seitenbilder bilder_alt = _bilder(old_pdf).value_or(Seitenbilder{});
    const std::vector<BildEintrag> entfallen = _bilder_abgleichen(bilder_alt, bilder_neu);
    const AlteWoerter alte_woerter = _old_word_list(alt, _fussnotengrenze(alt.seiten, striche_alt));
    pruefe("read", 1, 1);

    // Checked for both sides before any drawing, so an input with too little text ends here
    // without touching output_path.
    if (wortzahl(neu) < OVERLAY_MINDESTWOERTER || alte_woerter.size() < OVERLAY_MINDESTWOERTER)
        throw PdfUngeeignet(std::string(OVERLAY_OHNE_TEXT));

    _bildbefunde_eintragen(result, bilder_neu, entfallen);

    const std::vector<std::optional<double>> grenzen = _fussnotengrenze(neu.seiten, striche_neu);
    // Changes neu in place: the kinds and deletions that Zeichner draws are attached to its words,
    // so this must be done before drawing starts.
    woerter_markieren(neu, grenzen, alte_woerter, result);

    std::vector<Kopfstueck> kopf;
    {
        const std::u32string ka = _dominant_header_text(old_pdf);
        const std::u32string kn = _dominant_header_text(new_pdf);
        if (!ka.empty() || !kn.empty()) kopf = _header_redline_segments(ka, kn);
    }

    std::map<int, reports::Ankerliste> anker;
    // Without a result there are no anchors and no appendix. A failure here costs the anchors and
    // outline entries but not the redline.
    if (result) {
        try {
            anker = reports::anker_je_absatz(*result, o.lang);
        } catch (const std::exception&) {
            stille_ausnahme("output_pdf_overlay.aufbau:anker");
            anker.clear();
        }
    }

    Zeichner z(neu, o, kopf, std::move(anker), striche_neu, bilder_neu, entfallen, grenzen);
    z.zeichnen();
    // Last point at which the build can be cancelled; nothing has been written to output_path yet.
    pruefe("write", 0, 1);
    const std::string koerper = z.abschliessen();

    // The extras are moved out, but z.seiten and z.oben stay in place and are still read when the
    // appendix is linked.
    pdf_write::Fertigstellung zusaetze = std::move(z.zusaetze);
    try {
        const fs::path anzeige_alt = o.display_old.empty() ? old_pdf : o.display_old;
        const fs::path anzeige_neu = o.display_new.empty() ? new_pdf : o.display_new;
        zusaetze.metadaten = reports::metadaten_angaben(anzeige_alt, anzeige_neu, o.lang);
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_overlay.aufbau:metadaten");
    }
    zusaetze.gliederung_zeigen = !zusaetze.gliederung.empty();

    // gesamt is already a complete redline here. The appendix replaces it as the last step of its
    // block, so any failure before that leaves this version to be written.
    std::string gesamt = pdf_write::fertigstellen(koerper, zusaetze);
    if (result) {
        try {
            std::vector<reports::VerweisEintrag> verweise;
            const auto anhang = anhang_setzen(old_pdf, new_pdf, *result, o, z.seiten, verweise);
            printing::Verweisschreiber vorher = printing::verweisschreiber(gesamt);
            // Number of redline pages, added to each page number of the appendix, which was laid
            // out apart: after 12 pages its first page becomes page 13. Targets, links and
            // artifact lines all need the shift.
            const int versatz = static_cast<int>(vorher.seitenoben.size());
            pdf_montage::Montage m = pdf_montage::montieren(std::string_view(gesamt), {}, {}, anhang.pdf);
            printing::Verweisschreiber w = printing::verweisschreiber(m.pdf);
            pdf_write::Fertigstellung& a = w.zusaetze;
            for (auto zl : anhang.zusaetze.ziele) {
                zl.seite += versatz;
                a.ziele.push_back(std::move(zl));
            }
            for (auto v : anhang.zusaetze.verweise) {
                v.seite += versatz;
                a.verweise.push_back(std::move(v));
            }
            for (auto art : anhang.zusaetze.artefakte) {
                art.seite += versatz;
                a.artefakte.push_back(std::move(art));
            }
            // A guard of its own, so that trouble with metadata or cross references does not lose
            // the appendix as a whole.
            try {
                printing::metadaten_uebernehmen(w, &vorher.info, o.lang);
                printing::verweise_eintragen(w, verweise, z.seiten, versatz, z.oben);
            } catch (const std::exception&) {
                stille_ausnahme("output_pdf_overlay._append_appendix_and_note:verweise");
            }
            gesamt = pdf_write::fertigstellen(m.pdf, a);
        } catch (const std::exception&) {
            log_exception("overlay.appendix");
        }
    }
    pdf_write::fertigstellen(gesamt, {}, output_path);
    // Reports directly instead of through pruefe: the file is written, so cancelling would no
    // longer make sense.
    if (o.on_progress) o.on_progress("write", 1, 1);
    return output_path;
}

}  // namespace quarvel::faithful
