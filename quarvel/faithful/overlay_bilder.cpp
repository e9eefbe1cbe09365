/*
 * Gathers the rules and pictures of a PDF's pages, pairs the pictures of two PDFs and enters the
 * unpaired ones into a comparison result. Page data goes through size filters into one list per
 * page, where a picture carries a checksum for exact matches and a small grey fingerprint for
 * similar ones. The matching writes its status into the new PDF's entries and hands back the old
 * entries left without a partner; both are then needed for the findings, so matching has to come
 * first. The collected rules also serve to find where a page's footnote area begins. Reading
 * failures are logged and come back as an empty optional, while a page without pictures or rules
 * is an empty list.
 */
#include "quarvel/faithful/overlay_bilder.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <tuple>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"

namespace quarvel::faithful {

namespace {

// Two boxes within this many points on every edge are one picture.
constexpr double DOPPELT = 1.0;
// Bounds in points for the stored thickness of a rule, whatever was measured.
constexpr double STRICH_DUENNSTE = 0.4;
constexpr double STRICH_DICKSTE = 1.2;
// Look-alikes: aspect ratios within this share of the larger one.
constexpr double SEITENVERHAELTNIS = 0.15;
// The footnote area by size: lines below this share of the dominant size, below this share of
// the page height.
constexpr double FN_KLEINER = 0.9;
constexpr double FN_UNTEN = 0.55;

// SHA-1 over the colours, the opacities (a mask decides what the picture shows) and the size.
std::string sha1_hex(const std::vector<std::uint8_t>& daten, const std::vector<std::uint8_t>& alpha, std::string_view nachsatz) {
    // A failure at any step gives an empty string, which callers treat as having no checksum.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return {};
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    const bool ok = EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, daten.data(), daten.size()) == 1 &&
                    EVP_DigestUpdate(ctx, alpha.data(), alpha.size()) == 1 &&
                    EVP_DigestUpdate(ctx, nachsatz.data(), nachsatz.size()) == 1 && EVP_DigestFinal_ex(ctx, d, &n) == 1;
    // Freed before the result is looked at, so the failing path releases the context too.
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s += HEX[d[i] >> 4];
        s += HEX[d[i] & 15];
    }
    return s;
}

// Needs a sorted list with at least one page, since it reads the first and last element. Pages 3,
// 5 and 9 give "Seiten 3 bis 9 (3 Seiten)": the count in brackets shows that the range can have
// gaps.
std::string seitenangabe(const std::vector<int>& seiten) {
    if (seiten.size() == 1) return "Seite " + std::to_string(seiten.front());
    return "Seiten " + std::to_string(seiten.front()) + " bis " + std::to_string(seiten.back()) + " (" +
           std::to_string(seiten.size()) + " Seiten)";
}

using Platz = std::array<long, 4>;

// The most frequent rounded box of the entries (the first met on a tie).
Platz ueblicher_platz(const std::vector<const BildEintrag*>& eintraege) {
    std::map<Platz, int> zahl;
    // The map sorts by coordinates, so the order of first appearance is kept apart to decide ties.
    std::vector<Platz> reihenfolge;
    for (const BildEintrag* b : eintraege) {
        // The rounding is done by nearbyint, which in the default mode takes halves to the even
        // number (2.5 becomes 2, 3.5 becomes 4); lround then just converts to an integer.
        const Platz p{std::lround(std::nearbyint(b->x0)), std::lround(std::nearbyint(b->oben)), std::lround(std::nearbyint(b->x1)),
                      std::lround(std::nearbyint(b->unten))};
        if (zahl[p]++ == 0) reihenfolge.push_back(p);
    }
    // Requires at least one entry. The lists built by beiwerk meet this, because a key is created
    // there together with its first entry.
    Platz best = reihenfolge.front();
    for (const Platz& p : reihenfolge)
        if (zahl[p] > zahl[best]) best = p;
    return best;
}

// Each of the four edges is compared by itself, so a box that keeps its corner but grows beyond
// the tolerance counts as moved.
bool gleicher_platz(const Platz& a, const Platz& b) {
    for (std::size_t i = 0; i < 4; ++i)
        if (std::abs(static_cast<double>(a[i] - b[i])) > _BEIWERK_LAGETOLERANZ) return false;
    return true;
}

// The checksums that stand on at least _BEIWERK_SEITEN pages, with their entries.
std::map<std::string, std::vector<const BildEintrag*>> beiwerk(const std::vector<BildEintrag*>& liste) {
    std::map<std::string, std::set<int>> seiten;
    // Sets of pages rather than counters: a picture standing twice on one page counts once towards
    // the threshold.
    for (const BildEintrag* b : liste) seiten[b->pruefsumme].insert(b->seite);
    std::map<std::string, std::vector<const BildEintrag*>> r;
    for (const BildEintrag* b : liste)
        if (static_cast<int>(seiten[b->pruefsumme].size()) >= _BEIWERK_SEITEN) r[b->pruefsumme].push_back(b);
    return r;
}

// Width by height, with the height taken as at least 1 so that a flat box cannot divide by zero. A
// box of 200 by 100 gives 2.0.
double seitenverhaeltnis(const BildEintrag& b) { return (b.x1 - b.x0) / std::max(1.0, b.unten - b.oben); }

}  // namespace

// Takes drawn lines and rectangles alike, because a rule may be stored as a thin filled box. A
// form counts when it is thin in one direction and long enough in the other; frames and areas drop
// out.
std::vector<StrichEintrag> _striche_der_seite(const reading::PageData& seite) {
    std::vector<StrichEintrag> r;
    auto nehmen = [&](const pdf::Form& f) {
        const double b = f.x1 - f.x0;
        const double h = f.bottom - f.top;
        if (!std::isfinite(b) || !std::isfinite(h) || b < 0 || h < 0) return;
        double staerke;
        if (h <= _STRICH_STAERKE && b >= _STRICH_MINDESTLAENGE)
            staerke = h;
        else if (b <= _STRICH_STAERKE && h >= _STRICH_MINDESTLAENGE)
            staerke = b;
        else
            return;
        // The box keeps its measured edges and just the thickness is clamped: a line of height 0
        // is stored with 0.4 and so stays visible.
        r.push_back({f.x0, f.top, f.x1, f.bottom, std::clamp(staerke, STRICH_DUENNSTE, STRICH_DICKSTE)});
    };
    for (const pdf::Form& f : seite.lines) nehmen(f);
    for (const pdf::Form& f : seite.rects) nehmen(f);
    return r;
}

// The outer list has one entry per page, in page order, so its index is the page index that
// _fussnotengrenze relies on.
std::optional<Seitenstriche> _grafiken(const std::filesystem::path& pfad) {
    try {
        const auto daten = reading::pdf_page_data(pfad);
        Seitenstriche r;
        for (const reading::PageData& p : *daten) r.push_back(_striche_der_seite(p));
        return r;
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_overlay._grafiken");
        return std::nullopt;
    }
}

// Shrinks the picture to a small grey square whose cells can be compared one by one, whatever the
// original size. The square of _ABDRUCK_MASS must fit into the 256 cells of the array, as the
// copying loop has no other bound. The buffers must hold three colour bytes, and one opacity byte
// if given, per pixel.
std::optional<std::array<std::uint8_t, 256>> _bildabdruck(const std::uint8_t* rgb, int breite, int hoehe, const std::uint8_t* alpha) {
    if (!rgb || breite <= 0 || hoehe <= 0) return std::nullopt;
    try {
        // The matrix wraps the caller's buffer without copying it. The const_cast is there because
        // the constructor wants a mutable pointer; the data is just read.
        const cv::Mat bild(hoehe, breite, CV_8UC3, const_cast<std::uint8_t*>(rgb));
        cv::Mat grau, klein;
        cv::cvtColor(bild, grau, cv::COLOR_RGB2GRAY);
        if (alpha) {
            // As the picture shows on white paper.
            const cv::Mat deckung(hoehe, breite, CV_8UC1, const_cast<std::uint8_t*>(alpha));
            cv::Mat weiss(hoehe, breite, CV_8UC1, cv::Scalar(255)), g, d;
            grau.convertTo(g, CV_32F);
            deckung.convertTo(d, CV_32F, 1.0 / 255.0);
            cv::Mat w;
            weiss.convertTo(w, CV_32F);
            // Mixed in floating point, as products of 8-bit values would saturate. Grey 100 at
            // opacity 51 (0.2) becomes 100 * 0.2 + 255 * 0.8 = 224.
            cv::Mat gemischt = g.mul(d) + w.mul(1.0 - d);
            gemischt.convertTo(grau, CV_8U);
        }
        cv::resize(grau, klein, cv::Size(_ABDRUCK_MASS, _ABDRUCK_MASS), 0, 0, cv::INTER_LINEAR);
        std::array<std::uint8_t, 256> a{};
        for (int y = 0; y < _ABDRUCK_MASS; ++y)
            for (int x = 0; x < _ABDRUCK_MASS; ++x) a[static_cast<std::size_t>(y * _ABDRUCK_MASS + x)] = klein.at<std::uint8_t>(y, x);
        return a;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Compares the mean difference per cell with the tolerance: if 128 of the 256 cells differ by 10
// and the rest agree, the mean is 5. An entry without a fingerprint is like no other.
bool _abdruck_gleich(const BildEintrag& a, const BildEintrag& b) {
    if (!a.hat_abdruck || !b.hat_abdruck) return false;
    double summe = 0;
    for (std::size_t i = 0; i < a.abdruck.size(); ++i) summe += std::abs(static_cast<int>(a.abdruck[i]) - static_cast<int>(b.abdruck[i]));
    return summe / static_cast<double>(a.abdruck.size()) <= _ABDRUCK_TOLERANZ;
}

std::vector<BildEintrag> _bilder_der_seite(const std::vector<pdf::Bild>& boxen, const std::vector<pdf::Bildpixel>& pixel,
                                           int seite, double w, double h) {
    std::vector<BildEintrag> r;
    // Pixels belong to boxes by index alone. When the counts differ no assignment can be relied
    // on, so the page's pictures get no checksum and drop out below.
    const bool mit_pixeln = pixel.size() == boxen.size();
    for (std::size_t i = 0; i < boxen.size(); ++i) {
        const pdf::Bild& b = boxen[i];
        const double breite = b.x1 - b.x0, hoehe = b.bottom - b.top;
        if (!std::isfinite(breite) || !std::isfinite(hoehe)) continue;
        if (breite < _BILD_MINDESTMASS || hoehe < _BILD_MINDESTMASS) continue;
        // Left out when small in both directions; a low but wide picture stays.
        if (hoehe <= _ZEICHENBILD_HOEHE && breite <= _ZEICHENBILD_BREITE) continue;
        // Pictures covering a large share of the page are skipped. Without a known page width the
        // test is not applied.
        if (w > 0 && breite * hoehe >= _SEITENANTEIL_SCAN * w * h) continue;
        // Compared with the entries already kept, so the first of several coinciding boxes wins. A
        // box dropped for lack of pixels does not block a later one at the same place.
        if (std::any_of(r.begin(), r.end(), [&](const BildEintrag& e) {
                return std::abs(e.x0 - b.x0) < DOPPELT && std::abs(e.x1 - b.x1) < DOPPELT && std::abs(e.oben - b.top) < DOPPELT &&
                       std::abs(e.unten - b.bottom) < DOPPELT;
            }))
            continue;
        BildEintrag e;
        e.x0 = b.x0;
        e.x1 = b.x1;
        e.oben = b.top;
        e.unten = b.bottom;
        e.seite = seite;
        if (mit_pixeln && !pixel[i].rgb.empty()) {
            const pdf::Bildpixel& p = pixel[i];
            // The size is hashed as well, because the same bytes can form a 2x8 or a 4x4 picture.
            e.pruefsumme = sha1_hex(p.rgb, p.alpha, "|" + std::to_string(p.breite) + "x" + std::to_string(p.hoehe));
            e.bild.assign(p.rgb.begin(), p.rgb.end());
            // Opacities are kept only with exactly one value per pixel; the fingerprint below
            // reads them by width and height and would otherwise run past the end.
            if (p.alpha.size() == p.rgb.size() / 3) e.bild_alpha.assign(p.alpha.begin(), p.alpha.end());
            e.bild_breite = p.breite;
            e.bild_hoehe = p.hoehe;
            if (auto a = _bildabdruck(p.rgb.data(), p.breite, p.hoehe, e.bild_alpha.empty() ? nullptr : p.alpha.data())) {
                e.abdruck = *a;
                e.hat_abdruck = true;
            }
        }
        // Without a checksum a picture could not be paired and would show up as a false change.
        if (e.pruefsumme.empty()) continue;
        r.push_back(std::move(e));
    }
    return r;
}

std::optional<Seitenbilder> _bilder(const std::filesystem::path& pfad) {
    try {
        const auto daten = reading::pdf_page_data(pfad);
        std::optional<pdf::Dokument> doc;
        Seitenbilder r;
        for (std::size_t i = 0; i < daten->size(); ++i) {
            const reading::PageData& p = (*daten)[i];
            std::vector<pdf::Bildpixel> pixel;
            if (!p.images.empty()) {
                try {
                    // Opened at the first page that has pictures and then reused, so a PDF without
                    // pictures is not opened a second time for its pixels.
                    if (!doc) doc.emplace(pdf::Dokument::oeffnen(pfad));
                    pixel = doc->bildpixel(static_cast<int>(i));
                } catch (const std::exception&) {
                    // Failed pixels cost this page its pictures but not its slot in the list, so
                    // the later page indices stay right.
                    stille_ausnahme("output_pdf_overlay._bilder:seite");
                }
            }
            r.push_back(_bilder_der_seite(p.images, pixel, static_cast<int>(i), p.width, p.height));
        }
        return r;
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_overlay._bilder");
        return std::nullopt;
    }
}

// Pairs in three rounds, from sure to vague: repeated decoration as a group, then equal checksums
// one to one, then look-alikes. The new entries get "eq" or "ins" and both sides their recurrence
// flag. The old side is worked on as a copy, from which the entries without a partner are returned
// in page order.
std::vector<BildEintrag> _bilder_abgleichen(const Seitenbilder& alt, Seitenbilder& neu) {
    std::vector<BildEintrag> alte;
    for (const auto& s : alt)
        for (const BildEintrag& b : s) alte.push_back(b);
    std::vector<BildEintrag*> neue, altzeiger;
    for (auto& s : neu)
        for (BildEintrag& b : s) neue.push_back(&b);
    // Pointers are taken only once the vector is complete, since further growth would invalidate
    // them.
    for (BildEintrag& b : alte) altzeiger.push_back(&b);
    // Marks the old entries still without a partner; each round takes from what the previous ones
    // left.
    std::vector<bool> frei(alte.size(), true);

    const auto beiwerk_alt = beiwerk(altzeiger);
    const auto beiwerk_neu = beiwerk(neue);
    for (BildEintrag* b : altzeiger) b->wiederkehrend = beiwerk_alt.count(b->pruefsumme) > 0;
    for (BildEintrag* b : neue) b->wiederkehrend = beiwerk_neu.count(b->pruefsumme) > 0;

    // Decoration by checksum, usual place or look.
    std::set<std::string> alt_frei;
    // Old decoration still to be assigned; a checksum is erased once matched, so it serves one new
    // decoration at most.
    for (const auto& [summe, _] : beiwerk_alt) alt_frei.insert(summe);
    std::set<std::string> beiwerk_erledigt;
    for (const auto& [summe, eintraege] : beiwerk_neu) {
        const BildEintrag& probe = *eintraege.front();
        const Platz platz = ueblicher_platz(eintraege);
        std::string partner;
        // The best grade wins: 3 for the same checksum, 2 for the same usual place, 1 for a
        // similar look. A logo exchanged for another at the same spot thus scores 2 and is not
        // reported. On equal grades the first candidate in checksum order stays.
        int beste = 0;
        for (const std::string& kandidat : alt_frei) {
            const auto& alte_eintraege = beiwerk_alt.at(kandidat);
            int note = 0;
            if (kandidat == summe)
                note = 3;
            else if (gleicher_platz(platz, ueblicher_platz(alte_eintraege)))
                note = 2;
            else if (_abdruck_gleich(*alte_eintraege.front(), probe))
                note = 1;
            if (note > beste) {
                beste = note;
                partner = kandidat;
            }
        }
        // Decoration without a counterpart is not marked as settled and goes on to the
        // single-picture rounds.
        if (beste == 0) continue;
        beiwerk_erledigt.insert(summe);
        alt_frei.erase(partner);
        for (BildEintrag* b : neue)
            if (b->pruefsumme == summe) {
                b->_st = "eq";
                b->_beiwerk_gleich = true;
            }
        // All old copies of the partner are taken at once, so a logo on 40 old and 38 new pages
        // leaves no two deletions behind.
        for (std::size_t i = 0; i < alte.size(); ++i)
            if (alte[i].pruefsumme == partner) frei[i] = false;
    }
    // Pairs by checksum.
    for (BildEintrag* b : neue) {
        if (beiwerk_erledigt.count(b->pruefsumme)) continue;
        // Counts as inserted until a partner turns up. One old copy serves one new picture: with
        // two equal pictures in the new PDF and one in the old, the first becomes "eq" and the
        // second stays "ins".
        b->_st = "ins";
        for (std::size_t i = 0; i < alte.size(); ++i)
            if (frei[i] && alte[i].pruefsumme == b->pruefsumme) {
                b->_st = "eq";
                frei[i] = false;
                break;
            }
    }
    // Look-alikes.
    for (BildEintrag* b : neue) {
        if (b->_st != "ins") continue;
        const double v = seitenverhaeltnis(*b);
        for (std::size_t i = 0; i < alte.size(); ++i) {
            if (!frei[i]) continue;
            const double va = seitenverhaeltnis(alte[i]);
            // The tolerance is relative to the larger ratio: 1.5 against 1.3 differs by 0.2,
            // within 0.15 * 1.5 = 0.225, so the fingerprints decide.
            if (std::abs(v - va) <= SEITENVERHAELTNIS * std::max(v, va) && _abdruck_gleich(alte[i], *b)) {
                b->_st = "eq";
                frei[i] = false;
                break;
            }
        }
    }
    std::vector<BildEintrag> entfallen;
    // Moving the entries out empties what the decoration maps point to, so this has to remain the
    // last use of them.
    for (std::size_t i = 0; i < alte.size(); ++i)
        if (frei[i]) entfallen.push_back(std::move(alte[i]));
    return entfallen;
}

// Gives the height at which the footnote area starts for each page, or nothing where none is
// found. A separating rule takes precedence; line sizes are consulted only without one.
std::vector<std::optional<double>> _fussnotengrenze(const std::vector<OverlaySeite>& seiten, const Seitenstriche& striche) {
    std::vector<std::optional<double>> r;
    for (std::size_t i = 0; i < seiten.size(); ++i) {
        const OverlaySeite& s = seiten[i];
        // Pages without a size are measured as A4, 595 by 842 points.
        const double H = s.H > 0 ? s.H : 842.0;
        const double W = s.W > 0 ? s.W : 595.0;
        std::optional<double> grenze;
        if (i < striche.size())
            for (const StrichEintrag& st : striche[i]) {
                const double laenge = st.x1 - st.x0;
                // A separator is a horizontal rule of moderate length, low enough on the page. Of
                // several, the topmost sets the boundary.
                if (st.unten - st.oben <= _STRICH_STAERKE && laenge >= _FN_STRICH_MIN * W && laenge <= _FN_STRICH_MAX * W &&
                    st.oben >= _FN_STRICH_OBEN * H)
                    grenze = grenze ? std::min(*grenze, st.oben) : st.oben;
            }
        if (!grenze && !s.lines.empty()) {
            std::vector<double> groessen;
            for (const OverlayZeile& z : s.lines) groessen.push_back(z.size > 0 ? z.size : 10.0);
            std::sort(groessen.begin(), groessen.end());
            // The median of the line sizes, the upper one for even counts: 8, 8, 10, 10 gives 10.
            const double dominant = groessen[groessen.size() / 2];
            std::optional<double> oberste;
            // Walks up from the last line and stops at the first that is too large or too high, so
            // small print further up is not taken for footnotes. This relies on the lines being
            // ordered from top to bottom.
            for (auto it = s.lines.rbegin(); it != s.lines.rend(); ++it) {
                const double g = it->size > 0 ? it->size : 10.0;
                // With a dominant size of 10 on a page 842 high, a line must be smaller than 9 and
                // end below 463.1.
                if (!(g < FN_KLEINER * dominant && it->bottom > FN_UNTEN * H)) break;
                oberste = it->top;
            }
            // One point above the topmost small line, so that this line itself falls below the
            // boundary.
            if (oberste) grenze = *oberste - 1.0;
        }
        r.push_back(grenze);
    }
    return r;
}

// Expects entries already through _bilder_abgleichen, as it selects by their status. The counts
// stored in the result double as a marker: once they are set, a further call changes nothing.
void _bildbefunde_eintragen(engine::CompareResult* result, const Seitenbilder& neu, const std::vector<BildEintrag>& entfallen) {
    if (!result || result->nachtrag.bildbefunde) return;
    try {
        const std::u32string bild = text::from_utf8(tr("objekt_bild", "de"));
        engine::Objektzahlen zahlen;
        auto eintragen = [&](const std::vector<const BildEintrag*>& bilder, const std::string& art) {
            std::vector<std::vector<int>> befunde;
            // Maps a checksum to its place in the findings, so that a recurring picture gets one
            // record for all its pages. Others get one record per occurrence.
            std::map<std::string, std::size_t> je_summe;
            for (const BildEintrag* b : bilder) {
                if (b->wiederkehrend) {
                    const auto [it, neu_] = je_summe.emplace(b->pruefsumme, befunde.size());
                    if (neu_) befunde.emplace_back();
                    befunde[it->second].push_back(b->seite + 1);
                } else {
                    befunde.push_back({b->seite + 1});
                }
            }
            for (std::vector<int>& seiten : befunde) {
                std::sort(seiten.begin(), seiten.end());
                // A picture standing twice on a page counts once there. Recurring on pages 1 to
                // 12, it gives one record with 11 repetitions.
                seiten.erase(std::unique(seiten.begin(), seiten.end()), seiten.end());
                engine::ChangeRecord c;
                // Continues the numbering of the changes already listed.
                c.number = static_cast<int>(result->changes.size()) + 1;
                c.kind = art;
                (art == "objekt_del" ? c.old_text : c.new_text) = bild;
                c.paragraph_index = 0;
                c.context = text::from_utf8(seitenangabe(seiten));
                c.wiederholungen = static_cast<int>(seiten.size()) - 1;
                result->changes.push_back(std::move(c));
                ++(art == "objekt_del" ? zahlen.entfallen : zahlen.eingefuegt);
            }
        };
        std::vector<const BildEintrag*> neue, weg;
        for (const auto& s : neu)
            for (const BildEintrag& b : s)
                if (b._st == "ins") neue.push_back(&b);
        for (const BildEintrag& b : entfallen) weg.push_back(&b);
        eintragen(neue, "objekt_ins");
        eintragen(weg, "objekt_del");
        result->nachtrag.bildbefunde = zahlen;
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_overlay._bildbefunde_eintragen");
    }
}

// Undoes _bildbefunde_eintragen and returns how many records were taken out, 0 when no picture
// findings were marked as entered.
int bildbefunde_entfernen(engine::CompareResult* result) {
    if (!result || !result->nachtrag.bildbefunde) return 0;
    try {
        const std::size_t vorher = result->changes.size();
        std::erase_if(result->changes, [](const engine::ChangeRecord& c) { return c.kind == "objekt_ins" || c.kind == "objekt_del"; });
        // Numbers run from 1 without gaps in list order, whatever was removed.
        for (std::size_t i = 0; i < result->changes.size(); ++i) result->changes[i].number = static_cast<int>(i + 1);
        // Clearing the marker lets the findings be entered again later.
        result->nachtrag.bildbefunde.reset();
        return static_cast<int>(vorher - result->changes.size());
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_overlay.bildbefunde_entfernen");
        return 0;
    }
}

}  // namespace quarvel::faithful
