/*
 * Adds a document's comments to a printed PDF as margin notes. Each comment's anchor text is
 * searched in the page text, the pages are scaled down to the left to free a column on the right,
 * and notes are laid out there, drawn on a separate sheet and laid over the page. Each located
 * comment also becomes a text annotation over its drawn note. Page content, existing annotations
 * and jump destinations must go through one and the same shift, or links would miss their text.
 * The new PDF is built in memory, read back and checked, and only then replaces the file.
 */
#include "quarvel/printing/kommentar_pdf.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>

// Has to stand before the first qpdf header, because the headers evaluate it while they are being
// included.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pdf_zeichnen.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"

namespace quarvel::printing {

namespace fs = std::filesystem;

namespace {

using Objekt = QPDFObjectHandle;

// One scale for all pages and both directions. On a page 595 wide the content shrinks to 464.1, so
// the column runs from 14 + 464.1 + 8 = 486.1 to 595 - 10 = 585, and the text in a note has 98.9 -
// 8 = 90.9 points.
constexpr double MASSSTAB = 0.78;        // scale of the page content
constexpr double RAND_LINKS = 14.0;      // left margin of the shrunk content
constexpr double SPALTE_ABSTAND = 8.0;   // between the shrunk content and the note column
constexpr double SPALTE_RAND = 10.0;     // column from the right, top and bottom page edges
constexpr double SCHRIFT = 7.2;          // all note text
constexpr double ZEILE = 8.8;            // line pitch inside a note
// A first limit for long comments, applied at wrapping; a crowded page can cut its notes further.
// The full wording stays in the annotation's /Contents.
constexpr int NOTIZ_HOECHSTZEILEN = 9;   // wording lines of one note
constexpr double NOTIZ_ABSTAND = 5.0;    // between two notes
constexpr double SYMBOL = 12.0;          // edge of a text annotation's square
// Two lines and a gap of 3, together 20.6 points. hoehe() and the first wording baseline in
// ueberlage_zeichnen both rest on this sum, so a change here has to be made there too.
constexpr double KOPF = 2 * ZEILE + 3;   // author and state lines
// The top of a note is wished this far above the shrunk top of its anchor, which brings the note's
// head about level with the marked line.
constexpr double WUNSCH_UEBER_ANKER = 6.0;

// Colour of lines and frame, pale fill of the note, and the translation key of the state label.
struct Aussehen {
    layout::Farbe farbe, ton;
    std::string_view schluessel;
};

// A state that is neither GESTRICHEN nor NEU, an empty one included, gets the third look. The
// statics live until the program ends, so callers may keep the reference.
const Aussehen& aussehen(std::string_view zustand) {
    static const Aussehen gestrichen{{0.7529, 0.0, 0.0}, {0.99, 0.93, 0.93}, "cmt_inline_removed"};
    static const Aussehen neu{{0.0, 0.4392, 0.7529}, {0.91, 0.95, 0.99}, "cmt_inline_new"};
    static const Aussehen sonst{{0.5137, 0.2353, 0.0}, {0.98, 0.95, 0.91}, "cmt_inline"};
    return zustand == GESTRICHEN ? gestrichen : zustand == NEU ? neu : sonst;
}

// A box in page coordinates (origin bottom left), relative to the media box's corner while read.
struct Kasten {
    double links = 0, unten = 0, rechts = 0, oben = 0;
};

// The page texts, read lazily in page order: each page's text without whitespace, with the box
// of every character.
class SeitenLeser {
public:
    explicit SeitenLeser(const fs::path& pfad) : dok_(pdf::Dokument::oeffnen(pfad)), zahl_(dok_.seitenzahl()) {}

    // Reads on until the page with this index is held, and answers false when the document has no
    // such page. text() and zeichenkasten() index without asking, so they need a true answer for
    // their page first.
    bool lies_bis(int index) {
        while (static_cast<int>(seiten_.size()) <= index) {
            if (static_cast<int>(seiten_.size()) >= zahl_) return false;
            seiten_.push_back(lesen(static_cast<int>(seiten_.size())));
        }
        return true;
    }
    const std::u32string& text(int seite) const { return seiten_[seite].text; }
    const Kasten& zeichenkasten(int seite, std::size_t position) const { return seiten_[seite].kaesten.at(position); }
    // Width and height of a page; a page the search did not reach is measured without reading it.
    std::pair<double, double> masse(int seite) const {
        // The pages read so far form an unbroken run from page 0, so comparing the index with
        // their number tells whether the page is held.
        if (seite < static_cast<int>(seiten_.size())) return {seiten_[seite].breite, seiten_[seite].hoehe};
        return dok_.seitengroesse(seite);
    }

private:
    // text and kaesten run in parallel: position p in the one belongs to position p in the other.
    // Whatever is left out of one must be left out of both.
    struct Seitentext {
        std::u32string text;
        std::vector<Kasten> kaesten;
        double breite = 0, hoehe = 0;
    };

    Seitentext lesen(int index) const {
        const pdf::Seite s = dok_.seite(index);
        Seitentext t;
        t.breite = s.width;
        t.hoehe = s.height;
        for (const pdf::Glyphe& g : s.glyphen)
            for (char32_t c : g.text) {
                // Line breaks and spacing in print differ from those in the anchor text, so
                // whitespace is dropped here and in ohne_leerraum alike.
                if (text::is_space(c)) continue;
                t.text.push_back(c);
                // Glyph positions count down from the top edge, boxes count up from the bottom: at
                // height 842 a glyph from 100 to 112 becomes oben 742 and unten 730. A glyph that
                // stands for several characters gives each of them the same box.
                t.kaesten.push_back({g.x0, s.height - g.bottom, g.x1, s.height - g.top});
            }
        return t;
    }

    // Declared before zahl_, because members are initialised in this order and zahl_ is taken from
    // the opened document.
    pdf::Dokument dok_;
    int zahl_;
    std::vector<Seitentext> seiten_;
};

// A located anchor: the page, the box of its last character (anker) and that of its first
// (anfang), both still in the coordinates of the unshrunk page.
struct Treffer {
    int seite = 0;
    Kasten anker, anfang;
    std::size_t reihe = 0;  // the comment's place in the list
};

std::u32string ohne_leerraum(std::u32string_view s) {
    std::u32string aus;
    for (char32_t c : s)
        if (!text::is_space(c)) aus.push_back(c);
    return aus;
}

// The anchors' places, searched in reading order from a cursor that moves behind each hit.
std::vector<Treffer> verorten(SeitenLeser& leser, const std::vector<KommentarAnker>& anmerkungen) {
    // Comments without a hit are simply missing from the answer, so the result can be shorter than
    // the list; reihe leads back to the comment.
    std::vector<Treffer> aus;
    int cursor_seite = 0;
    std::size_t cursor_pos = 0;
    // Looks for the piece from a given place to the end of the document. The position counts on
    // the first page only, later pages are searched from their start. Only a hit moves the cursor;
    // a failed search leaves it for the next attempt.
    auto suchen = [&](const std::u32string& stueck, int ab_seite, std::size_t ab_pos) -> std::optional<Treffer> {
        for (int s = ab_seite; leser.lies_bis(s); ++s) {
            const std::u32string& t = leser.text(s);
            const std::size_t p = t.find(stueck, s == ab_seite ? ab_pos : 0);
            if (p == std::u32string::npos) continue;
            Treffer h;
            h.seite = s;
            h.anker = leser.zeichenkasten(s, p + stueck.size() - 1);
            h.anfang = leser.zeichenkasten(s, p);
            cursor_seite = s;
            // Behind the hit, so that a second comment on the same words finds their next
            // occurrence and not this one again.
            cursor_pos = p + stueck.size();
            return h;
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < anmerkungen.size(); ++i) {
        const std::u32string anker = text::from_utf8(anmerkungen[i].anker);
        std::optional<Treffer> treffer;
        std::set<std::u32string> versucht;
        // The end of the anchor is tried in shrinking lengths, the most distinctive first, so a
        // start that reads differently in print does not spoil the match. The lengths count
        // characters before whitespace is removed.
        for (std::size_t n : {60u, 36u, 18u, 10u}) {
            const std::u32string stueck = ohne_leerraum(std::u32string_view(anker).substr(anker.size() - std::min(n, anker.size())));
            // Pieces under six characters would match almost anywhere. A short anchor yields the
            // same piece for several lengths, for instance twelve characters for 60, 36 and 18,
            // and is then searched once only.
            if (stueck.size() < 6 || !versucht.insert(stueck).second) continue;
            treffer = suchen(stueck, cursor_seite, cursor_pos);
            // An anchor that stands before the cursor, or a repeated one without a further
            // occurrence, is found by starting over from the first page. Such a hit also takes the
            // cursor back.
            if (!treffer) treffer = suchen(stueck, 0, 0);
            if (treffer) break;
        }
        if (!treffer) continue;
        // Position in the caller's list and not in the result, since comments that were not found
        // leave gaps.
        treffer->reihe = i;
        aus.push_back(*treffer);
    }
    return aus;
}

// One placed comment, in page coordinates after shrinking.
struct Notiz {
    // Filled in two steps: page, comment, label and raw boxes when the hits are sorted by page,
    // the rest by randnotizen_setzen.
    int seite = 0;
    Kasten roh_anker, roh_anfang;  // as located: the boxes of the anchor's last and first character
    double anker_x = 0, anker_y = 0;
    double anfang_x = 0, anfang_y = 0;
    // The marked stretch after shrinking, which is tinted and framed on the page.
    Kasten spanne;
    // The wished top edge; kasten holds the place the note really got.
    double wunsch = 0;
    std::vector<std::u32string> zeilen;
    // Points into the caller's list, which therefore has to outlive the notes.
    const KommentarAnker* k = nullptr;
    // The translated state label. It is not the comment's own identifier, which is k->kennung.
    std::string kennung;
    Kasten kasten;
};

using Breite = std::function<double(std::u32string_view, bool)>;

// Puts the ellipsis on in every case, even when the line would fit, because it stands for wording
// cut after it. Characters go from the end until line and ellipsis fit; if none fit, the ellipsis
// is returned alone.
std::u32string kuerzen(std::u32string zeile, double breite, const Breite& mass, bool fett = false) {
    zeile = text::rstrip(zeile);
    while (!zeile.empty() && mass(zeile + U" \u2026", fett) > breite) zeile.pop_back();
    return zeile + U" \u2026";
}

std::vector<std::u32string> umbrechen(std::u32string_view wortlaut, double breite, const Breite& mass) {
    // Without the carriage returns, Windows line ends split like plain ones.
    std::u32string ohne_cr;
    for (char32_t c : wortlaut)
        if (c != U'\r') ohne_cr.push_back(c);
    std::vector<std::u32string> zeilen;
    // Paragraphs are wrapped one by one, and one without words gives no line. An empty comment
    // thus has no wording lines, and its note consists of the head alone.
    for (const std::u32string& stueck : text::split(ohne_cr, U"\n")) {
        std::u32string aktuell;
        for (std::u32string wort : text::split(stueck)) {
            if (!aktuell.empty()) {
                if (mass(aktuell + U" " + wort, false) <= breite) {
                    aktuell += U" " + wort;
                    continue;
                }
                zeilen.push_back(std::move(aktuell));
                aktuell.clear();
            }
            // A word wider than the note is broken between characters. At least one character goes
            // to each piece, so the loop advances even if a single one is too wide, and at least
            // one stays behind to open the next line.
            while (wort.size() > 1 && mass(wort, false) > breite) {
                std::size_t n = 1;
                while (n + 1 < wort.size() && mass(wort.substr(0, n + 1), false) <= breite) ++n;
                zeilen.push_back(wort.substr(0, n));
                wort.erase(0, n);
            }
            aktuell = std::move(wort);
        }
        if (!aktuell.empty()) zeilen.push_back(std::move(aktuell));
    }
    return zeilen;
}

// Head, wording lines and 6 points below them: three lines give 20.6 + 26.4 + 6 = 53, the full
// nine give 105.8.
double hoehe(const Notiz& n) { return KOPF + ZEILE * static_cast<double>(n.zeilen.size()) + 6.0; }

// Lays out the notes of one page of width b and height h (the media box's corner at mx, my).
void randnotizen_setzen(std::vector<Notiz>& notizen, double b, double h, double mx, double my, const Breite& mass) {
    // Needs at least one note, and the notes sorted by anchor from top to bottom. Wrapping comes
    // first, since the heights used for cutting and stacking depend on the number of lines.
    const double s = MASSSTAB;
    // The left edge of the content lands 14 points from the page's edge, and the height is
    // centred: on a page 842 high, y = 742 becomes 92.62 + 578.76 = 671.38. anmerkungen_nachtragen
    // uses the same formula for the page content; if the two differ, frames and connecting lines
    // miss the text.
    const double tx = mx + RAND_LINKS - s * mx, ty = my + h * (1 - s) / 2 - s * my;
    auto px = [&](double x) { return tx + s * (mx + x); };
    auto py = [&](double y) { return ty + s * (my + y); };
    const double x0 = mx + RAND_LINKS + s * b + SPALTE_ABSTAND, x1 = mx + b - SPALTE_RAND;
    // The 8 are the padding of 4 points on either side of the text.
    const double innen = x1 - x0 - 8, oben = my + h - SPALTE_RAND, unten = my + SPALTE_RAND;
    for (Notiz& n : notizen) {
        n.zeilen = umbrechen(text::from_utf8(n.k->text), innen, mass);
        if (n.zeilen.size() > NOTIZ_HOECHSTZEILEN) {
            n.zeilen.resize(NOTIZ_HOECHSTZEILEN);
            n.zeilen.back() = kuerzen(n.zeilen.back(), innen, mass);
        }
    }
    for (Notiz& n : notizen) {
        const Kasten& a = n.roh_anker;
        const Kasten& f = n.roh_anfang;
        // The anchor counts as one line when the middles of its first and last character differ by
        // less than 0.6 of the last one's height, so by less than 6 points for a character 10
        // high. The span then runs from first to last. Otherwise only its last line is marked,
        // from the further left of the two characters.
        const double zeile = std::max(2.0, 0.6 * (a.oben - a.unten));
        Kasten sp;
        if (std::abs((f.oben + f.unten) / 2 - (a.oben + a.unten) / 2) < zeile && f.links < a.rechts)
            sp = {f.links, std::min(f.unten, a.unten), a.rechts, std::max(f.oben, a.oben)};
        else
            sp = {std::min(f.links, a.links), a.unten, a.rechts, a.oben};
        n.anker_x = px(a.rechts);
        n.anker_y = py((a.oben + a.unten) / 2);
        n.anfang_x = px(sp.links);
        n.anfang_y = py(sp.oben);
        // An anchor close to the top edge would push its note out of the column, so the wish ends
        // at the column's top.
        n.wunsch = std::min(py(a.oben) + WUNSCH_UEBER_ANKER, oben);
        n.spanne = {px(sp.links), py(sp.unten), px(sp.rechts), py(sp.oben)};
    }
    // The room for the notes themselves, with the gaps between them already taken off.
    const double verfuegbar = (oben - unten) - NOTIZ_ABSTAND * static_cast<double>(notizen.size() - 1);
    auto summe = [&] {
        double z = 0;
        for (const Notiz& n : notizen) z += hoehe(n);
        return z;
    };
    // Takes one line at a time from the note with the most, so long comments give way before short
    // ones. Ten notes of nine lines need 1058 points; with 842 - 20 - 45 = 777 available, 32 lines
    // have to go.
    while (summe() > verfuegbar) {
        Notiz* laengste = &notizen.front();
        for (Notiz& n : notizen)
            if (n.zeilen.size() > laengste->zeilen.size()) laengste = &n;
        // Only heads are left and they cannot shrink, so the loop has to end here even though the
        // notes still do not fit.
        if (laengste->zeilen.empty()) break;
        laengste->zeilen.pop_back();
        // The new last line may carry an ellipsis from an earlier cut; it is stripped first so
        // that it does not appear twice.
        if (!laengste->zeilen.empty())
            laengste->zeilen.back() = kuerzen(text::rstrip(laengste->zeilen.back(), U" \u2026"), innen, mass);
    }
    // First pass, downwards: a note gets its wish unless the one above reaches into it. With two
    // notes 53 high and wishes 700 and 690, the first ends at 647 and the second starts at 642.
    std::vector<double> tops(notizen.size());
    double grenze = oben;
    for (std::size_t i = 0; i < notizen.size(); ++i) {
        tops[i] = std::min(notizen[i].wunsch, grenze);
        grenze = tops[i] - hoehe(notizen[i]) - NOTIZ_ABSTAND;
    }
    // Second pass, upwards: a note below the column's end is lifted, and pushes those above it in
    // turn. A last note 53 high with top 40 moves to 63, and the one above must then end at 68 or
    // higher.
    grenze = unten;
    for (std::size_t i = notizen.size(); i-- > 0;) {
        if (tops[i] - hoehe(notizen[i]) < grenze) tops[i] = grenze + hoehe(notizen[i]);
        grenze = tops[i] + NOTIZ_ABSTAND;
    }
    for (std::size_t i = 0; i < notizen.size(); ++i) {
        // Matters only when the heads alone overfill the column; the notes then stay under the top
        // edge and may overlap.
        const double top = std::min(tops[i], oben);
        notizen[i].kasten = {x0, top - hoehe(notizen[i]), x1, top};
    }
}

// Draws the notes of one page on the sheet's current page (of height h, y downwards).
void ueberlage_zeichnen(pdf_zeichnen::Blatt& blatt, const std::vector<Notiz>& notizen, double mx, double my, double h,
                        const std::string& familie, const Breite& mass) {
    // The sheet counts from its own top left corner, the notes from the page's origin at the
    // bottom, so the media box's corner is taken off and the height turned round.
    auto y = [&](double v) { return h - (v - my); };
    auto x = [&](double v) { return v - mx; };
    const layout::Farbe wortlaut{0.05, 0.1, 0.16};
    const layout::Farbe grau{0.35, 0.35, 0.35};
    for (const Notiz& n : notizen) {
        const Aussehen& a = aussehen(n.k->zustand);
        const Kasten& sp = n.spanne;
        // Glyphs without extent give an empty span. The frame is then left out, but the line and
        // the note are still drawn.
        if (sp.rechts > sp.links && sp.oben > sp.unten) {
            const double l = x(sp.links - 0.8), t = y(sp.oben + 0.8);
            const double w = sp.rechts - sp.links + 1.6, hh = sp.oben - sp.unten + 1.6;
            blatt.rechteck_fuellen(l, t, w, hh, a.farbe, 0.10);
            blatt.rechteck_umranden(l, t, w, hh, a.farbe, 0.5);
        }
        const Kasten& k = n.kasten;
        // Drawn before the note, so that the note's fill covers whatever would reach into it.
        blatt.linie(x(n.anfang_x), y(n.anfang_y), x(k.links), y(k.oben - 6.0), a.farbe, 0.6, 1.0, {2.0, 2.0});
        blatt.abgerundetes_rechteck(x(k.links), y(k.oben), k.rechts - k.links, k.oben - k.unten, 3.0, a.ton, a.farbe, 0.6);
        const double innen = k.rechts - k.links - 8;
        std::u32string autor = text::from_utf8(n.k->autor.empty() ? "-" : n.k->autor);
        if (mass(autor, true) > innen) autor = kuerzen(autor, innen, mass, true);
        blatt.text(x(k.links + 4), y(k.oben - ZEILE), text::to_utf8(autor), familie, SCHRIFT, a.farbe, true);
        blatt.text(x(k.links + 4), y(k.oben - 2 * ZEILE), n.kennung, familie, SCHRIFT, a.farbe);
        std::string zusatz = n.k->datum;
        if (!n.k->antwort_auf.empty()) zusatz += (zusatz.empty() ? "" : " ") + std::string("\u21b3 ") + n.k->antwort_auf;
        const double label = mass(text::from_utf8(n.kennung), false);
        // Date and reply mark share the line with the state label. If they do not fit beside it
        // with a gap of 4 they are left out whole, not shortened.
        if (!zusatz.empty() && label + 4 + mass(text::from_utf8(zusatz), false) <= innen)
            blatt.text(x(k.links + 4 + label + 4), y(k.oben - 2 * ZEILE), zusatz, familie, SCHRIFT, grau);
        // Sits 29.4 below the top edge, which is the head plus one line. The last baseline is then
        // 6 points above the lower edge, in step with hoehe().
        double grundlinie = k.oben - 2 * ZEILE - 3 - ZEILE;
        for (const std::u32string& z : n.zeilen) {
            blatt.text(x(k.links + 4), y(grundlinie), text::to_utf8(z), familie, SCHRIFT, wortlaut);
            grundlinie -= ZEILE;
        }
    }
}

// Fixed notation, because PDF syntax knows no exponents.
std::string zahl(double v, int stellen) {
    char puffer[64];
    std::snprintf(puffer, sizeof puffer, "%.*f", stellen, v);
    return puffer;
}

Objekt reell(double v) { return Objekt::newReal(zahl(v, 4)); }

// Some files give the corners in swapped order, so they are sorted into lower left and upper
// right. Without a usable box the page counts as US Letter, 612 by 792.
std::array<double, 4> mediabox(QPDFPageObjectHelper& seite) {
    try {
        Objekt m = seite.getAttribute("/MediaBox", false);
        if (m.isRectangle()) {
            const auto r = m.getArrayAsRectangle();
            return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
        }
    } catch (const std::exception&) {
        stille_ausnahme("kommentar_pdf._seite_verkleinern:mediabox");
    }
    return {0, 0, 612, 792};
}

// The move of one page in absolute page coordinates. seite_verkleinern and ZielVerschieber apply
// the same object, which keeps content, annotations and destinations together.
struct Verschiebung {
    double tx = 0, ty = 0;
    double x(double v) const { return tx + MASSSTAB * v; }
    double y(double v) const { return ty + MASSSTAB * v; }
};

// The page's content streams, decoded and joined, passed through the filter when one is given.
std::string inhalt_lesen(QPDFPageObjectHelper& seite, QPDFObjectHandle::TokenFilter* filter = nullptr) {
    Pl_Buffer puffer("inhalt");
    if (filter) seite.filterContents(filter, &puffer);
    else seite.pipeContents(&puffer);
    const auto b = puffer.getBufferSharedPointer();
    // No buffer is read as empty content, not as an error.
    return b ? std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()) : std::string();
}

// Shrinks the page's content into the left part of the page and moves its annotations along.
// The content streams are wrapped without decoding them; a page whose content cannot be wrapped
// (no /Contents, one that is neither a stream nor an array, or a failed wrap) gets its content
// decoded and rewritten as one stream behind the same matrix. A page whose content cannot even
// be read stays as it was.
void seite_verkleinern(QPDF& q, QPDFPageObjectHelper& seite, const Verschiebung& v) {
    // The opening q is closed by the Q put after the content. What is added to the page later is
    // therefore outside the scaling and is drawn at full size.
    const std::string matrix = "q " + zahl(MASSSTAB, 6) + " 0 0 " + zahl(MASSSTAB, 6) + " " + zahl(v.tx, 4) + " " +
                               zahl(v.ty, 4) + " cm\n";
    Objekt seite_obj = seite.getObjectHandle();
    Objekt inhalt = seite_obj.getKey("/Contents");
    bool umhuellt = false;
    if (inhalt.isStream() || inhalt.isArray()) {
        try {
            seite.addPageContents(Objekt::newStream(&q, matrix), true);
            // The line breaks keep the operator apart from the last token of the page's own
            // content.
            seite.addPageContents(Objekt::newStream(&q, "\nQ\n"), false);
            umhuellt = true;
        } catch (const std::exception&) {
            stille_ausnahme("kommentar_pdf._seite_verkleinern:umhuellen");
            // The first addition may have succeeded before the second failed; putting the old
            // entry back prevents a q without its Q.
            seite_obj.replaceKey("/Contents", inhalt);
        }
    }
    if (!umhuellt) {
        try {
            const std::string alt = inhalt.isStream() || inhalt.isArray() ? inhalt_lesen(seite) : std::string();
            seite_obj.replaceKey("/Contents", Objekt::newStream(&q, matrix + alt + "\nQ\n"));
        } catch (const std::exception&) {
            stille_ausnahme("kommentar_pdf._seite_verkleinern:umschreiben");
            seite_obj.replaceKey("/Contents", inhalt);
        }
    }
    Objekt annots = seite.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) return;
    // Annotations lie outside the content stream, so the matrix does not reach them. Those of the
    // notes are created later, already in final coordinates, and must not pass through here.
    for (Objekt a : annots.getArrayAsVector()) {
        try {
            Objekt r = a.getKey("/Rect");
            if (r.isArray() && r.getArrayNItems() == 4) {
                auto w = r.getArrayAsVector();
                a.replaceKey("/Rect", Objekt::newArray({reell(v.x(w[0].getNumericValue())), reell(v.y(w[1].getNumericValue())),
                                                        reell(v.x(w[2].getNumericValue())), reell(v.y(w[3].getNumericValue()))}));
            }
            Objekt qp = a.getKey("/QuadPoints");
            if (qp.isArray()) {
                std::vector<Objekt> neu;
                auto w = qp.getArrayAsVector();
                // The numbers are taken as x and y pairs; a single one left over at the end is
                // dropped.
                for (std::size_t i = 0; i + 1 < w.size(); i += 2) {
                    neu.push_back(reell(v.x(w[i].getNumericValue())));
                    neu.push_back(reell(v.y(w[i + 1].getNumericValue())));
                }
                a.replaceKey("/QuadPoints", Objekt::newArray(neu));
            }
        } catch (const std::exception&) {
            stille_ausnahme("kommentar_pdf._seite_verkleinern:annot");
        }
    }
}

// Moves the places of explicit destinations ([page /XYZ left top zoom] and the /Fit kinds) with
// the shrunk content of their pages: named destinations (catalog dictionary and name tree),
// outline items, link annotations and the open action. Each destination is moved once.
class ZielVerschieber {
public:
    // Keeps references only, so the document and the map have to outlive the object. The map is
    // keyed by page object, as destinations name their page by reference and not by number.
    ZielVerschieber(QPDF& q, const std::map<QPDFObjGen, Verschiebung>& seiten) : q_(q), seiten_(seiten) {}

    void alle() {
        Objekt wurzel = q_.getRoot();
        Objekt dests = wurzel.getKey("/Dests");
        if (dests.isDictionary())
            for (const std::string& name : dests.getKeys()) ziel(dests.getKey(name));
        Objekt names = wurzel.getKey("/Names");
        if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
            QPDFNameTreeObjectHelper baum(names.getKey("/Dests"), q_);
            for (const auto& [name, wert] : baum) ziel(wert);
        }
        Objekt gliederung = wurzel.getKey("/Outlines");
        if (gliederung.isDictionary()) eintraege(gliederung.getKey("/First"));
        ziel_oder_aktion(wurzel.getKey("/OpenAction"));
        for (QPDFPageObjectHelper& s : QPDFPageDocumentHelper(q_).getAllPages()) {
            Objekt annots = s.getObjectHandle().getKey("/Annots");
            if (!annots.isArray()) continue;
            for (Objekt a : annots.getArrayAsVector())
                if (a.isDictionary() && a.getKey("/Subtype").isNameAndEquals("/Link")) {
                    // A link that names its target by text or name is passed over by ziel(),
                    // because it holds no coordinates; the named destination itself is moved
                    // through the catalog.
                    ziel(a.getKey("/Dest"));
                    ziel_oder_aktion(a.getKey("/A"));
                }
        }
    }

private:
    void eintraege(Objekt e) {
        while (e.isDictionary()) {
            // Ends the walk at an item seen before, so that an outline whose links form a circle
            // does not run forever.
            if (e.isIndirect() && !gesehen_.insert(e.getObjGen()).second) return;
            ziel(e.getKey("/Dest"));
            ziel_oder_aktion(e.getKey("/A"));
            eintraege(e.getKey("/First"));
            // Siblings are followed in the loop and only children by recursion, so the call depth
            // grows with nesting and not with the length of the outline.
            e = e.getKey("/Next");
        }
    }

    void ziel_oder_aktion(Objekt a) {
        // The open action may be a bare destination. Of the actions only /GoTo is taken, as it is
        // the one that leads to a place in this document.
        if (a.isArray()) ziel(a);
        else if (a.isDictionary() && a.getKey("/S").isNameAndEquals("/GoTo")) ziel(a.getKey("/D"));
    }

    void ziel(Objekt d) {
        try {
            if (d.isDictionary()) d = d.getKey("/D");
            if (!d.isArray() || d.getArrayNItems() < 2) return;
            // Several links can share one destination array. Without this check it would be moved
            // once per link: a height of 742 would become 671.38 and then 616.30.
            if (d.isIndirect() && !gesehen_.insert(d.getObjGen()).second) return;
            Objekt seite = d.getArrayItem(0);
            if (!seite.isIndirect()) return;
            const auto v = seiten_.find(seite.getObjGen());
            // A page missing from the map has no known move, so its destination keeps its numbers.
            if (v == seiten_.end()) return;
            const std::string art = d.getArrayItem(1).isName() ? d.getArrayItem(1).getName() : "";
            auto x = [&](int i) { setzen(d, i, [&](double w) { return v->second.x(w); }); };
            auto y = [&](int i) { setzen(d, i, [&](double w) { return v->second.y(w); }); };
            // Items 0 and 1 are page and kind, coordinates start at 2. The zoom of /XYZ stays, and
            // /Fit and /FitB carry no coordinates. For /XYZ 72 742 on a page 842 high with its
            // corner at the origin, the result is 70.16 and 671.38.
            if (art == "/XYZ") x(2), y(3);
            else if (art == "/FitH" || art == "/FitBH") y(2);
            else if (art == "/FitV" || art == "/FitBV") x(2);
            else if (art == "/FitR") x(2), y(3), x(4), y(5);
        } catch (const std::exception&) {
            stille_ausnahme("kommentar_pdf._seite_verkleinern:ziel");
        }
    }

    template <class F>
    static void setzen(Objekt& d, int i, F abbilden) {
        if (i >= d.getArrayNItems()) return;
        Objekt w = d.getArrayItem(i);
        // A null coordinate tells the viewer to keep its present position, so it must remain null
        // and not become a number.
        if (w.isNumber()) d.setArrayItem(i, reell(abbilden(w.getNumericValue())));
    }

    QPDF& q_;
    const std::map<QPDFObjGen, Verschiebung>& seiten_;
    std::set<QPDFObjGen> gesehen_;
};

// Brings a date into PDF form. Text that already starts with "D:" passes unchanged; otherwise the
// digits alone are used, in their given order.
std::string pdf_datum(const std::string& datum) {
    if (datum.starts_with("D:")) return datum;
    std::string ziffern;
    for (char c : datum)
        if (std::isdigit(static_cast<unsigned char>(c))) ziffern.push_back(c);
    if (ziffern.size() >= 8) {
        // Pads and cuts at once: a plain day of eight digits becomes midnight, and digits after
        // the seconds, such as fractions or an offset, fall away.
        ziffern.resize(14, '0');
        return "D:" + ziffern.substr(0, 14);
    }
    // With fewer than eight digits there is no full day, so the present local time is used.
    const std::time_t jetzt = std::time(nullptr);
    std::tm ortszeit{};
    // The variant with a caller's buffer, since localtime shares one result between threads.
    localtime_r(&jetzt, &ortszeit);
    char puffer[32];
    std::strftime(puffer, sizeof puffer, "D:%Y%m%d%H%M%S", &ortszeit);
    return puffer;
}

Objekt farbe(const layout::Farbe& f) { return Objekt::newArray({reell(f.r), reell(f.g), reell(f.b)}); }

// Taken before the changes and again from the written file, to show whether annotations were lost.
// texte counts only text annotations with a non-empty title.
struct Zaehlung {
    int texte = 0, links = 0;
};
Zaehlung annotationen_zaehlen(QPDF& q) {
    Zaehlung z;
    for (QPDFPageObjectHelper& s : QPDFPageDocumentHelper(q).getAllPages()) {
        Objekt annots = s.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) continue;
        for (Objekt a : annots.getArrayAsVector()) {
            if (!a.isDictionary()) continue;
            if (a.getKey("/Subtype").isNameAndEquals("/Link")) ++z.links;
            if (a.getKey("/Subtype").isNameAndEquals("/Text") && a.getKey("/T").isString() &&
                !a.getKey("/T").getUTF8Value().empty())
                ++z.texte;
        }
    }
    return z;
}

// Looks for the change bar mark in the document's properties; a file that had it must still have
// it after writing.
bool hat_balkenkennzeichen(QPDF& q) {
    Objekt info = q.getTrailer().getKey("/Info");
    return info.isDictionary() && info.hasKey("/SemvoraBalken");
}

std::string datei_lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error("cannot open");
    return std::string((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
}

Objekt ressourcen(Objekt seite_obj) {
    Objekt res = seite_obj.getKey("/Resources");
    // An empty dictionary set here would hide one inherited from the page tree. The entry point
    // therefore first pushes inherited attributes down to the pages.
    if (!res.isDictionary()) {
        res = Objekt::newDictionary();
        seite_obj.replaceKey("/Resources", res);
    }
    return res;
}

// The matrix that draws a page-sized drawing from the media box's corner.
std::string ecke(const std::array<double, 4>& mb) {
    return "1 0 0 1 " + zahl(mb[0], 4) + " " + zahl(mb[1], 4) + " cm";
}

// Puts the drawn page as a form XObject "SVNotiz<index>" on the page, called in a content
// stream of its own, its whole content marked as an artifact. Refuses (raises, before the page
// is touched) a drawing without content and a page whose resources already hold an XObject of
// that name, which the notes would otherwise replace.
void ueberlage_anlegen(QPDF& q, QPDFPageObjectHelper& seite, int index, QPDFPageObjectHelper zeichnung,
                       const std::array<double, 4>& mb) {
    // Both refusals come before any change, so the fallback starts from an untouched page.
    if (zeichnung.getObjectHandle().getPageContents().empty()) throw std::runtime_error("Zeichnung ohne Inhalt");
    const std::string name = "/SVNotiz" + std::to_string(index);
    Objekt seite_obj = seite.getObjectHandle();
    Objekt vorhanden = seite_obj.getKey("/Resources");
    if (vorhanden.isDictionary()) vorhanden = vorhanden.getKey("/XObject");
    if (vorhanden.isDictionary() && vorhanden.hasKey(name)) throw std::runtime_error(name + " schon belegt");
    // The marks are put on the drawing's page, so their streams have to belong to the drawing's
    // file. Only the finished form is copied over.
    QPDF& quelle = zeichnung.getObjectHandle().getQPDF();
    zeichnung.addPageContents(Objekt::newStream(&quelle, "/Artifact BMC\n"), true);
    zeichnung.addPageContents(Objekt::newStream(&quelle, "\nEMC\n"), false);
    Objekt form = q.copyForeignObject(zeichnung.getFormXObjectForPage());
    // The drawing starts at 0, 0; the matrix moves it to the media box's corner, which need not be
    // the origin.
    form.getDict().replaceKey("/Matrix", Objekt::newArray({reell(1), reell(0), reell(0), reell(1), reell(mb[0]), reell(mb[1])}));
    Objekt res = ressourcen(seite_obj);
    Objekt xobjekte = res.getKey("/XObject");
    if (!xobjekte.isDictionary()) {
        xobjekte = Objekt::newDictionary();
        res.replaceKey("/XObject", xobjekte);
    }
    xobjekte.replaceKey(name, form);
    // Appended behind the Q of seite_verkleinern, so the notes are not scaled. The page must
    // already have been shrunk at this point.
    seite.addPageContents(Objekt::newStream(&q, "\nq " + name + " Do Q\n"), false);
}

// Writes a content stream again with some resource names replaced.
class Umbenennung : public QPDFObjectHandle::TokenFilter {
public:
    explicit Umbenennung(const std::map<std::string, std::string>& neu) : neu_(neu) {}
    // Replaces name tokens only; text and numbers pass through unchanged. newName writes the
    // replacement with whatever escapes the PDF syntax requires.
    void handleToken(QPDFTokenizer::Token const& t) override {
        if (t.getType() == QPDFTokenizer::tt_name) {
            const auto it = neu_.find(t.getValue());
            if (it != neu_.end()) {
                write(Objekt::newName(it->second).unparse());
                return;
            }
        }
        writeToken(t);
    }

private:
    const std::map<std::string, std::string>& neu_;
};

// The fallback of ueberlage_anlegen: the drawing's page is merged onto the page. Its resources
// join the page's (a name the page already uses gets a new one, and the drawing's content is
// written with it), and its content, decoded, follows the page's own content in a stream of its
// own, marked as an artifact.
void zeichnung_verschmelzen(QPDF& q, QPDFPageObjectHelper& seite, QPDFPageObjectHelper zeichnung,
                            const std::array<double, 4>& mb) {
    QPDF& quelle = zeichnung.getObjectHandle().getQPDF();
    std::map<std::string, std::string> neu;
    Objekt fremd = zeichnung.getObjectHandle().getKey("/Resources");
    Objekt res = ressourcen(seite.getObjectHandle());
    if (fremd.isDictionary()) {
        // qpdf copies only indirect objects from one file to another, so a direct resource
        // dictionary is registered first.
        if (!fremd.isIndirect()) fremd = quelle.makeIndirectObject(fremd);
        std::map<std::string, std::map<std::string, std::string>> konflikte;
        res.mergeResources(q.copyForeignObject(fremd), &konflikte);
        for (const auto& [art, namen] : konflikte)
            for (const auto& [alt, ersatz] : namen) {
                const auto [eintrag, frisch] = neu.emplace(alt, ersatz);
                // The filter sees a name without its resource kind. If /F1 needed one replacement
                // as a font and another as a graphics state, the content could not be rewritten
                // correctly, so the merge gives up.
                if (!frisch && eintrag->second != ersatz) throw std::runtime_error("mehrdeutiger Name " + alt);
            }
    }
    Umbenennung umbenennung(neu);
    const std::string inhalt = inhalt_lesen(zeichnung, &umbenennung);
    seite.addPageContents(Objekt::newStream(&q, "\nq " + ecke(mb) + "\n/Artifact BMC\n" + inhalt + "\nEMC\nQ\n"), false);
}

}  // namespace

// Returns the comments placed and those not placed, which add up to the size of the list. The
// failures caught here return 0 and the full number and leave the file as it was.
std::pair<int, int> anmerkungen_nachtragen(const fs::path& pdf_path, const std::vector<KommentarAnker>& anmerkungen,
                                           std::string_view lang) {
    // A function static is initialised once per process, even when several threads arrive
    // together, so the call does not repeat for each document.
    static const bool gedaempft = (pdf_verweiswarnung_daempfen(), true);
    (void)gedaempft;
    const int alle = static_cast<int>(anmerkungen.size());
    if (anmerkungen.empty()) return {0, 0};

    std::optional<SeitenLeser> leser;
    try {
        leser.emplace(pdf_path);
    } catch (const std::exception&) {
        stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:lesen");
        return {0, alle};
    }
    const std::vector<Treffer> treffer = verorten(*leser, anmerkungen);
    // Without a single hit the pages keep their full size; an empty column would only cost room.
    if (treffer.empty()) return {0, alle};

    // qpdf reads from this buffer without copying it. It is declared before q so that it is
    // destroyed after it.
    std::string vorher;
    QPDF q;
    try {
        vorher = datei_lesen(pdf_path);
        q.setSuppressWarnings(true);
        q.processMemoryFile("pdf", vorher.data(), vorher.size());
    } catch (const std::exception&) {
        stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:lesen");
        return {0, alle};
    }
    std::vector<QPDFPageObjectHelper> seiten;
    try {
        // Afterwards resources and boxes stand on the pages themselves, which ressourcen() relies
        // on.
        QPDFPageDocumentHelper(q).pushInheritedAttributesToPage();
        seiten = QPDFPageDocumentHelper(q).getAllPages();
    } catch (const std::exception&) {
        stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:lesen");
        return {0, alle};
    }

    // The notes by page, pages in the order of their first located comment, each page's notes
    // by the top of their anchor, highest first.
    std::vector<int> seitenfolge;
    std::map<int, std::vector<Notiz>> je_seite;
    for (const Treffer& t : treffer) {
        // The two PDF libraries may disagree on the number of pages. A hit beyond qpdf's pages is
        // skipped and thus counts as not placed.
        if (t.seite >= static_cast<int>(seiten.size())) continue;
        if (!je_seite.count(t.seite)) seitenfolge.push_back(t.seite);
        Notiz n;
        n.seite = t.seite;
        n.k = &anmerkungen[t.reihe];
        n.kennung = tr(aussehen(n.k->zustand).schluessel, lang);
        n.roh_anker = t.anker;
        n.roh_anfang = t.anfang;
        je_seite[t.seite].push_back(std::move(n));
    }
    const std::string familie = reports::register_unicode_fonts();
    pdf_zeichnen::Blatt blatt;
    // Measures with the sheet that later draws, so wrapping and drawing use the same font widths.
    auto mass = [&](std::u32string_view s, bool fett) { return blatt.textbreite(text::to_utf8(s), familie, SCHRIFT, fett); };
    std::vector<Verschiebung> verschiebungen(seiten.size());
    std::map<QPDFObjGen, Verschiebung> nach_seite;
    // Pages without notes are moved as well, so that the whole document keeps one scale.
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const auto mb = mediabox(seiten[i]);
        double b = mb[2] - mb[0], h = mb[3] - mb[1];
        try {
            // The reader's measures are preferred because the anchor boxes were computed from
            // them; the media box stands in when they cannot be had.
            std::tie(b, h) = leser->masse(static_cast<int>(i));
        } catch (const std::exception&) {
            stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:seitenmasse");
        }
        verschiebungen[i] = {mb[0] + RAND_LINKS - MASSSTAB * mb[0], mb[1] + h * (1 - MASSSTAB) / 2 - MASSSTAB * mb[1]};
        nach_seite[seiten[i].getObjectHandle().getObjGen()] = verschiebungen[i];
    }
    for (int s : seitenfolge) {
        std::vector<Notiz>& notizen = je_seite[s];
        // The layout stacks downwards and needs this order. Being stable, the sort keeps comments
        // with equal anchor height in list order, so a reply listed after its parent stays below
        // it.
        std::stable_sort(notizen.begin(), notizen.end(),
                         [](const Notiz& a, const Notiz& b) { return a.roh_anker.oben > b.roh_anker.oben; });
        const auto mb = mediabox(seiten[s]);
        const auto [b, h] = leser->masse(s);
        // Adds one sheet per page with notes, in the order of seitenfolge. The overlay step below
        // pairs sheets and pages by this order alone.
        blatt.neue_seite(b, h);
        randnotizen_setzen(notizen, b, h, mb[0], mb[1], mass);
        ueberlage_zeichnen(blatt, notizen, mb[0], mb[1], h, familie, mass);
    }
    // Hits and notes hold copies of the boxes, so the reader can go before the file is replaced.
    // Nothing after this may ask it.
    leser.reset();

    int gesetzt = 0;
    try {
        // Has to be counted before the changes, since it is the measure for the written file.
        const Zaehlung quelle = annotationen_zaehlen(q);
        const bool kennzeichen = hat_balkenkennzeichen(q);
        ZielVerschieber(q, nach_seite).alle();
        for (std::size_t i = 0; i < seiten.size(); ++i) seite_verkleinern(q, seiten[i], verschiebungen[i]);

        QPDF zeichnung;
        zeichnung.setSuppressWarnings(true);
        // Like the source buffer, this one has to stay until the document is written, because qpdf
        // may still fetch the copied streams from it.
        const std::string gezeichnet = blatt.abschliessen();
        zeichnung.processMemoryFile("notizen", gezeichnet.data(), gezeichnet.size());
        std::vector<QPDFPageObjectHelper> blaetter = QPDFPageDocumentHelper(zeichnung).getAllPages();
        for (std::size_t k = 0; k < seitenfolge.size() && k < blaetter.size(); ++k) {
            QPDFPageObjectHelper& seite = seiten[seitenfolge[k]];
            try {
                ueberlage_anlegen(q, seite, seitenfolge[k], blaetter[k], mediabox(seite));
            } catch (const std::exception&) {
                stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:ueberlage");
                try {
                    // If the merge fails too, the page goes without drawn notes but still receives
                    // its annotations.
                    zeichnung_verschmelzen(q, seite, blaetter[k], mediabox(seite));
                } catch (const std::exception&) {
                    stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:verschmelzen");
                }
            }
        }

        // Annotations by comment identifier, for linking replies. Only a parent created earlier is
        // found; a reply whose parent has no place stands as a comment of its own.
        std::map<std::string, Objekt> nach_kennung;
        for (int s : seitenfolge)
            for (const Notiz& n : je_seite[s]) {
                const Aussehen& a = aussehen(n.k->zustand);
                const Kasten& k = n.kasten;
                // Made an indirect object because the page's list and the replies both refer to
                // it.
                Objekt annot = q.makeIndirectObject(Objekt::newDictionary());
                annot.replaceKey("/Type", Objekt::newName("/Annot"));
                annot.replaceKey("/Subtype", Objekt::newName("/Text"));
                // A square of 12 points in the upper right corner of the drawn note.
                annot.replaceKey("/Rect", Objekt::newArray({reell(k.rechts - SYMBOL), reell(k.oben - SYMBOL),
                                                            reell(k.rechts), reell(k.oben)}));
                annot.replaceKey("/Contents", Objekt::newUnicodeString(n.k->text));
                // The title is never empty, and annotationen_zaehlen depends on that when it
                // counts the written notes.
                annot.replaceKey("/T", Objekt::newUnicodeString((n.k->autor.empty() ? "-" : n.k->autor) + " [" +
                                                               n.kennung + "]"));
                annot.replaceKey("/Name", Objekt::newName("/Comment"));
                annot.replaceKey("/C", farbe(a.farbe));
                // The print flag, so the annotation is not left out on paper.
                annot.replaceKey("/F", Objekt::newInteger(4));
                annot.replaceKey("/Open", Objekt::newBool(false));
                try {
                    // An empty appearance keeps viewers from painting their own icon over the
                    // drawn note, while the square still responds to the pointer.
                    Objekt leer = Objekt::newStream(&q, "");
                    leer.getDict().replaceKey("/Type", Objekt::newName("/XObject"));
                    leer.getDict().replaceKey("/Subtype", Objekt::newName("/Form"));
                    leer.getDict().replaceKey("/BBox", Objekt::newArray({reell(0), reell(0), reell(SYMBOL), reell(SYMBOL)}));
                    leer.getDict().replaceKey("/Resources", Objekt::newDictionary());
                    Objekt ap = Objekt::newDictionary();
                    ap.replaceKey("/N", leer);
                    annot.replaceKey("/AP", ap);
                } catch (const std::exception&) {
                    stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:erscheinungsbild");
                }
                const std::string datum = pdf_datum(n.k->datum);
                annot.replaceKey("/M", Objekt::newString(datum));
                annot.replaceKey("/CreationDate", Objekt::newString(datum));
                if (!n.k->kennung.empty()) annot.replaceKey("/NM", Objekt::newUnicodeString(n.k->kennung));
                if (!n.k->antwort_auf.empty()) {
                    const auto eltern = nach_kennung.find(n.k->antwort_auf);
                    if (eltern != nach_kennung.end()) {
                        annot.replaceKey("/IRT", eltern->second);
                        annot.replaceKey("/RT", Objekt::newName("/R"));
                    }
                }
                Objekt seite_obj = seiten[s].getObjectHandle();
                Objekt annots = seite_obj.getKey("/Annots");
                if (!annots.isArray()) {
                    annots = Objekt::newArray();
                    seite_obj.replaceKey("/Annots", annots);
                }
                annots.appendItem(annot);
                annot.replaceKey("/P", seite_obj);
                if (!n.k->kennung.empty()) nach_kennung[n.k->kennung] = annot;
                ++gesetzt;
            }

        QPDFWriter w(q);
        w.setOutputMemory();
        w.write();
        const auto puffer = w.getBufferSharedPointer();
        const std::string nachher(reinterpret_cast<const char*>(puffer->getBuffer()), puffer->getSize());

        // Checks the bytes that would reach the disk, not the document in memory, so losses during
        // writing show up too.
        QPDF geschrieben;
        geschrieben.setSuppressWarnings(true);
        geschrieben.processMemoryFile("geschrieben", nachher.data(), nachher.size());
        if (kennzeichen && !hat_balkenkennzeichen(geschrieben)) {
            log_note("kommentar_pdf.anmerkungen_nachtragen:kennzeichen", "Aenderungsbalken-Kennzeichen fehlt");
            return {0, alle};
        }
        const Zaehlung neu = annotationen_zaehlen(geschrieben);
        // Counts every titled text annotation in the file, older ones included. A PDF that already
        // has some is therefore left unchanged, as in a second run over a finished file.
        if (neu.texte != gesetzt) {
            log_note("kommentar_pdf.anmerkungen_nachtragen:zaehlung",
                     std::to_string(neu.texte) + " statt " + std::to_string(gesetzt));
            return {0, alle};
        }
        // Links may not become fewer: a PDF without margin notes is preferred to one with lost
        // links.
        if (neu.links < quelle.links) {
            log_note("kommentar_pdf.verknuepfungen", "Sprechblasen verworfen, weil Verknuepfungen verloren gegangen waeren: vorher " +
                                                         std::to_string(quelle.links) + ", nachher " +
                                                         std::to_string(neu.links) + " (" +
                                                         pdf_path.filename().string() + ")");
            return {0, alle};
        }
        // The only write to the file, made after all checks have passed.
        datei_ersetzen(pdf_path, nachher);
    } catch (const std::exception&) {
        stille_ausnahme("kommentar_pdf.anmerkungen_nachtragen:schreiben");
        return {0, alle};
    }
    return {gesetzt, alle - gesetzt};
}

}  // namespace quarvel::printing
