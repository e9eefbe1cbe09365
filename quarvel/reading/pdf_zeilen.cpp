/*
 * Joins the members of a page or column into line fragments, with tabs between cells and blanks
 * between words. glieder_bilden filters the input into working records, neigung measures the slant
 * of the page, zeilen_bilden groups the records into rows by corrected height and fragment_bilden
 * writes each row as text with its positions and styles. Then _randspalte_abtrennen splits off a
 * letterhead column in the margin, and _tabellenraster_anwenden sets the rows of tables onto
 * common columns. The records borrow their text from the input and their font family from the
 * Stilspeicher, so both must outlive them.
 */
#include "quarvel/reading/pdf_zeilen.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/median.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/einzug_fussnoten.hpp"
#include "quarvel/reading/schriftstil.hpp"
#include "quarvel/reading/seitenelemente.hpp"

namespace quarvel::reading {

namespace {

// Letterhead margin column.
constexpr double RAND_ANTEIL = 0.6;
// Widest the margin column may be, as a share of the rightmost text edge: 176 points for an edge
// at 550.
constexpr double RAND_BREITE = 0.32;
// The lines holding only margin text must have a median size of at most this share of the median
// of all lines: 9.2 against 10.
constexpr double RAND_GROESSE = 0.92;
// Asked of the candidates, of the largest chain and of the lines finally taken.
constexpr std::size_t RAND_MIND_ZEILEN = 4;
// Greatest distance in points between neighbouring starts of one chain.
constexpr double RAND_TOLERANZ = 8.0;
// Largest share of all characters the split-off pieces may hold; beyond it the column is taken for
// body text.
constexpr double RAND_HOECHSTANTEIL = 0.35;
// A line counts as high when its middle lies within this share of the page height; at least half
// of the lines must.
constexpr double RAND_OBEN = 0.55;
constexpr std::size_t RAND_KOPFANTEIL = 40;  // percent
// Lines that must consist of margin text alone, without a body cell to their left.
constexpr std::size_t RAND_REIN_MIND = 3;
// Table raster.
constexpr std::size_t RASTER_MIND_ZELLEN = 3;
// Fewest lines of a table run, bridged lines included.
constexpr std::size_t RASTER_MIND_ZEILEN = 2;
// Lower limit of the distance in points at which two positions count as one column; large type
// raises it.
constexpr double RASTER_TOLERANZ = 6.0;
// A cell raster with more columns than this multiple of the fullest row's cells is dropped as
// scattered.
constexpr double RASTER_HOECHSTFAKTOR = 1.5;
// Share of the lines with words that must have a word beginning at a place for it to become a
// column.
constexpr double SPALTE_TRAEGERANTEIL = 0.6;
constexpr std::size_t SPALTE_MIND_TRAEGER = 3;
// With fewer lines than this, words starting one below the other may be chance, so no word raster
// is formed.
constexpr std::size_t SPALTE_MIND_ZEILEN = 5;

bool ist_leer(std::u32string_view t) { return text::strip(t).empty(); }

// The working record of one input record.
struct Glied {
    double x0 = 0, x1 = 0, top = 0, bottom = 0, ymid = 0, size = 0;
    // A view into the input member, not a copy.
    std::u32string_view text;
    bool bold = false, italic = false;
    // Points into the Stilspeicher of the call.
    const std::string* familie = nullptr;
    bool ocr_word = false, unsicher = false;
    // The height used for forming rows. It equals ymid until a slant is corrected, while ymid
    // keeps the true position.
    double ysort = 0;
    double mitte_x() const { return (x0 + x1) / 2; }
};

struct Stil {
    bool bold = false, italic = false;
    std::string familie;
};

// Font judgements are asked once per distinct font of the call.
class Stilspeicher {
public:
    // Keyed by the address of the font name, which is cheap since a document holds one object per
    // distinct name; equal names at two addresses are merely judged twice. A null or empty name
    // gets the plain style. The references stay valid while the map grows, and Glied::familie
    // relies on that.
    const Stil& stil(const std::string* fontname) {
        auto [it, neu] = stile_.try_emplace(fontname);
        if (neu && fontname && !fontname->empty())
            it->second = Stil{_is_bold_font(*fontname), _is_italic_font(*fontname), _font_family(*fontname)};
        return it->second;
    }

private:
    std::unordered_map<const std::string*, Stil> stile_;
};

// The result can be shorter than the input, so indices used later refer to the records and not to
// the input.
std::vector<Glied> glieder_bilden(std::span<const Zeilenglied> eingabe, Stilspeicher& stile) {
    std::vector<Glied> aus;
    aus.reserve(eingabe.size());
    for (const auto& e : eingabe) {
        if (e.text.empty()) continue;
        // A NaN among the coordinates would break the strict order the sorts below need.
        if (!std::isfinite(e.x0) || !std::isfinite(e.x1) || !std::isfinite(e.top) || !std::isfinite(e.bottom) ||
            !std::isfinite(e.size))
            continue;
        Glied g;
        g.x0 = e.x0;
        g.x1 = e.x1;
        g.top = e.top;
        g.bottom = e.bottom;
        g.ymid = (e.top + e.bottom) / 2;
        g.size = e.size;
        g.text = e.text;
        const Stil& s = stile.stil(e.fontname);
        g.bold = s.bold;
        g.italic = s.italic;
        g.familie = &s.familie;
        g.ocr_word = e.ocr_word;
        // A confidence of 0 or one that is not finite is read as not given and becomes -1, so such
        // a word is not marked unsure.
        const double conf = std::isfinite(e.conf) && e.conf != 0 ? e.conf : -1.0;
        g.unsicher = e.ocr_word && conf >= 0 && conf < _OCR_UNSICHER_SCHWELLE;
        g.ysort = g.ymid;
        aus.push_back(g);
    }
    return aus;
}

// Finds the slope of the lines by trial. For each candidate the members are shifted back by that
// slope and counted in horizontal bins; the right slope puts whole lines into few bins and so
// gives the largest sum of squared counts. Six members in two bins of three score 18, spread over
// six bins only 6. The result is the change in height per point to the right, 0 for level or
// undecided pages.
double neigung(const std::vector<Glied>& glieder) {
    const std::size_t n = glieder.size();
    // Too few members give no reliable pattern, so the page is taken as level.
    if (n < 40) return 0.0;
    std::vector<double> hoehen;
    hoehen.reserve(n);
    for (const auto& g : glieder) hoehen.push_back(std::max(0.0, g.bottom - g.top));
    const double h = oberer_median(std::move(hoehen), 0.0);
    if (h == 0) return 0.0;
    // Thins out large pages to about 800 samples at most, since every candidate sorts them all:
    // 2000 members give a step of 3 and 667 samples.
    const std::size_t schritt = n > 800 ? n / 800 + 1 : 1;
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < n; i += schritt) {
        xs.push_back(glieder[i].mitte_x());
        ys.push_back(glieder[i].ymid);
    }
    const double x_ref = std::accumulate(xs.begin(), xs.end(), 0.0) / static_cast<double>(xs.size());
    // A bin is a third of the median height, so members of one line share a bin while neighbouring
    // lines stay apart: height 12 gives bins of 4 points.
    const double fach = std::max(0.5, h / 3);
    const double y_min = *std::min_element(ys.begin(), ys.end());
    std::vector<long long> faecher(xs.size());
    auto wertung = [&](double s) {
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double v = (ys[i] - s * (xs[i] - x_ref) - y_min) / fach;
            // Truncated toward zero; far-off values (only from absurd input) share the end bins.
            faecher[i] = static_cast<long long>(std::clamp(v, -1e15, 1e15));
        }
        // Sorting puts equal bins next to each other, so each run below is the count of one bin.
        // The buffer is refilled on every call.
        std::sort(faecher.begin(), faecher.end());
        double summe = 0;
        for (std::size_t i = 0; i < faecher.size();) {
            std::size_t j = i;
            while (j < faecher.size() && faecher[j] == faecher[i]) ++j;
            summe += static_cast<double>(j - i) * static_cast<double>(j - i);
            i = j;
        }
        return summe;
    };
    double beste = 0.0;
    double beste_wertung = wertung(0.0);
    // The coarse pass tries slopes from -0.052 to 0.052 in steps of 0.004. Zero has been scored
    // already, and only a strictly better score replaces it, so ties favour the level page.
    for (int k = -13; k <= 13; ++k) {
        if (k == 0) continue;
        const double s = k * 0.004;
        if (const double w = wertung(s); w > beste_wertung) {
            beste = s;
            beste_wertung = w;
        }
    }
    // The fine pass goes in steps of 0.0008 from the best slope so far.
    for (int k = -4; k <= 4; ++k) {
        if (k == 0) continue;
        const double s = beste + k * 0.0008;
        if (const double w = wertung(s); w > beste_wertung) {
            beste = s;
            beste_wertung = w;
        }
    }
    // A slope under 0.0015 moves a line by less than 0.75 points over 500 points of width and is
    // not worth correcting; one above 0.06 is not believed.
    if (std::abs(beste) < 0.0015 || std::abs(beste) > 0.06) return 0.0;
    return beste;
}

// The members of each visual row, rows ordered by their smallest ysort.
std::vector<std::vector<std::size_t>> zeilen_bilden(const std::vector<Glied>& g) {
    // Needs at least one member, as the edge positions below read the sorted lists; the caller
    // returns earlier when there is none.
    const std::size_t n = g.size();
    std::vector<std::size_t> ordnung(n);
    std::iota(ordnung.begin(), ordnung.end(), 0);
    std::stable_sort(ordnung.begin(), ordnung.end(), [&](std::size_t a, std::size_t b) {
        return g[a].ysort != g[b].ysort ? g[a].ysort < g[b].ysort : g[a].x0 < g[b].x0;
    });
    std::vector<double> groessen, x0s, x1s;
    for (const auto& e : g) {
        if (e.size > 0) groessen.push_back(e.size);
        x0s.push_back(e.x0);
        x1s.push_back(e.x1);
    }
    const double m = oberer_median(std::move(groessen), 0.0);
    std::sort(x0s.begin(), x0s.end());
    std::sort(x1s.begin(), x1s.end());
    // Edges of the text with a tenth of the members left outside on each side, so a few stray
    // words do not move them: with 50 members, indices 5 and 44.
    const double links = x0s[n / 10];
    const double rechts = x1s[n - 1 - n / 10];
    // A recognised word, clearly larger than the median, that lies wholly outside the text edges.
    // It may join a row but not found one, because its size would give that row too wide a
    // tolerance and pull separate lines together.
    auto randausreisser = [&](const Glied& e) {
        return e.ocr_word && e.size > 0 && m > 0 && e.size > 1.25 * m && (e.x1 < links - 8 || e.x0 > rechts + 8);
    };

    std::vector<std::vector<std::size_t>> zeilen;
    std::vector<double> summen;  // ysort sums of the rows' members
    std::vector<long> zeile_von(n, -1);
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t i = ordnung[p];
        if (zeile_von[i] >= 0 || randausreisser(g[i])) continue;
        // Half the size of the founding member, at least 2 points: 6 for size 12, and 2.5 when no
        // size is known.
        const double toleranz = g[i].size != 0 ? std::max(2.0, 0.5 * g[i].size) : 2.5;
        const long r = static_cast<long>(zeilen.size());
        zeilen.push_back({i});
        summen.push_back(g[i].ysort);
        zeile_von[i] = r;
        for (std::size_t q = p + 1; q < n; ++q) {
            const std::size_t j = ordnung[q];
            // Measured from the founder of the row, not from its last member, so a row cannot
            // creep downwards: with a tolerance of 6, heights 100 and 105 share a row and 110
            // begins the next. The members are sorted by ysort, hence everything behind is farther
            // away still.
            if (g[j].ysort - g[i].ysort > toleranz) break;
            if (zeile_von[j] >= 0) continue;
            zeilen.back().push_back(j);
            summen.back() += g[j].ysort;
            zeile_von[j] = r;
        }
    }
    // The outliers left over go to the row with the nearest mean height if it is within half the
    // median size, at least 2 points; otherwise they become rows of their own.
    const double reichweite = std::max(2.0, 0.5 * m);
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t i = ordnung[p];
        if (zeile_von[i] >= 0) continue;
        long beste = -1;
        double bester_abstand = 0;
        for (std::size_t r = 0; r < zeilen.size(); ++r) {
            const double d = std::abs(summen[r] / static_cast<double>(zeilen[r].size()) - g[i].ysort);
            if (beste < 0 || d < bester_abstand) {
                beste = static_cast<long>(r);
                bester_abstand = d;
            }
        }
        if (beste >= 0 && bester_abstand <= reichweite) {
            zeilen[static_cast<std::size_t>(beste)].push_back(i);
            // Keeps the mean current, so later outliers are compared with the row as it now
            // stands.
            summen[static_cast<std::size_t>(beste)] += g[i].ysort;
            zeile_von[i] = beste;
        } else {
            zeile_von[i] = static_cast<long>(zeilen.size());
            zeilen.push_back({i});
            summen.push_back(g[i].ysort);
        }
    }
    // A late joiner can lie higher than the founder, and rows made for outliers stand at the end
    // of the list, so the rows are put in order again by their highest member.
    std::vector<double> kleinste(zeilen.size());
    for (std::size_t r = 0; r < zeilen.size(); ++r) {
        kleinste[r] = g[zeilen[r].front()].ysort;
        for (std::size_t i : zeilen[r]) kleinste[r] = std::min(kleinste[r], g[i].ysort);
    }
    std::vector<std::size_t> folge(zeilen.size());
    std::iota(folge.begin(), folge.end(), 0);
    std::stable_sort(folge.begin(), folge.end(), [&](std::size_t a, std::size_t b) { return kleinste[a] < kleinste[b]; });
    std::vector<std::vector<std::size_t>> aus;
    aus.reserve(zeilen.size());
    for (std::size_t r : folge) aus.push_back(std::move(zeilen[r]));
    return aus;
}

std::size_t buchstaben(std::u32string_view w) {
    return static_cast<std::size_t>(std::count_if(w.begin(), w.end(), [](char32_t c) { return text::is_alpha(c); }));
}

// One row of members (sorted by x0) as a fragment; nothing when its text is blank.
std::optional<LineFragment> fragment_bilden(const std::vector<Glied>& g, std::vector<std::size_t> glieder,
                                            double page_height) {
    std::stable_sort(glieder.begin(), glieder.end(), [&](std::size_t a, std::size_t b) { return g[a].x0 < g[b].x0; });
    std::vector<Zeilenzeichen> reihe;
    reihe.reserve(glieder.size());
    for (std::size_t i : glieder) reihe.push_back({g[i].text, g[i].size, g[i].ymid, g[i].ocr_word});
    LineFragment f;
    f.fnmark = _fussnotenmarke_am_zeilenanfang(reihe);
    const std::vector<std::size_t> marken = _fussnotenmarken(reihe);
    // Erased from the back so that the remaining indices stay right: with marks at 2 and 5,
    // removing 5 first leaves 2 in place. This relies on the list being in ascending order.
    for (auto it = marken.rbegin(); it != marken.rend(); ++it) glieder.erase(glieder.begin() + static_cast<std::ptrdiff_t>(*it));
    // A row made up of footnote marks alone gives no fragment.
    if (glieder.empty()) return std::nullopt;

    const Glied& erstes = g[glieder.front()];
    const auto stil_von = [](const Glied& m) {
        return static_cast<std::uint8_t>((m.bold ? STIL_FETT : 0) | (m.italic ? STIL_KURSIV : 0));
    };
    f.text = erstes.text;
    // Holds one style per character of the text, so every later change of the text must extend
    // this list as well.
    f.zeichenstil.assign(erstes.text.size(), stil_von(erstes));
    // The first cell starts here; each tab written below adds one more position.
    f.zellen_x = {erstes.x0};
    // wort_x records the words whose gap made this function write a blank or tab; wort_x_alle also
    // those that follow a blank or tab already drawn on the page.
    f.wort_x = f.wort_x_alle = {{erstes.x0, 0}};
    std::vector<double> spaltenluecken, wortluecken;
    bool leer_seither = ist_leer(erstes.text);
    // Right edge of the last member that was not blank, so drawn blanks do not count as part of a
    // word.
    double letzter_nichtleer_x1 = erstes.x1;
    std::optional<double> erstes_wort_ende;
    for (std::size_t k = 1; k < glieder.size(); ++k) {
        const Glied& vor = g[glieder[k - 1]];
        const Glied& m = g[glieder[k]];
        const double luecke = m.x0 - vor.x1;
        const double ref = m.size != 0 ? m.size : 10.0;
        bool blank_gewollt = true;
        bool spaltenluecke = false;
        // Gaps decide only between two text-layer characters. As soon as a recognised word is
        // involved, the members are whole words, so a blank is wanted between them and no column
        // gap is looked for.
        if (!vor.ocr_word && !m.ocr_word) {
            blank_gewollt = luecke > WORTLUECKE * ref;
            // A gap of more than two sizes, at least 4 points, separates cells: more than 20
            // points at size 10. Between two digits it does not, so a widely set number stays in
            // one cell.
            spaltenluecke = luecke > std::max(2 * ref, 4.0) &&
                            !(!f.text.empty() && text::is_digit(f.text.back()) && text::is_digit(m.text.front()));
        }
        const bool m_leer = ist_leer(m.text);
        const bool endet_leer = !f.text.empty() && f.text.back() == U' ';
        const bool endet_tab = !f.text.empty() && f.text.back() == U'\t';
        bool neues_wort = false;
        if (spaltenluecke && !m_leer && !endet_tab) {
            // Written even after a drawn blank. Each tab goes with one entry in zellen_x, and the
            // later steps compare the number of cells with the number of positions.
            f.text += U'\t';
            f.zellen_x.push_back(m.x0);
            spaltenluecken.push_back(luecke);
            neues_wort = true;
        } else if (blank_gewollt && !m_leer && !endet_leer) {
            f.text += U' ';
            wortluecken.push_back(luecke);
            neues_wort = true;
        } else if (leer_seither && !m_leer && !spaltenluecke) {
            // The page drew the blank itself, so the text needs nothing; only the width is noted,
            // as proof for the even-spacing test that the line has ordinary word gaps.
            wortluecken.push_back(std::max(0.0, m.x0 - letzter_nichtleer_x1));
        }
        // Set once, when the first word is closed by a separator or a drawn blank. It must run
        // before letzter_nichtleer_x1 moves on to the current member.
        if (!erstes_wort_ende && !ist_leer(f.text) && (neues_wort || m_leer)) erstes_wort_ende = letzter_nichtleer_x1;
        // Gives the inserted blank or tab a plain style before the member's own characters are
        // added.
        f.zeichenstil.resize(f.text.size(), 0);
        // The offset of the member's first character, behind any separator just written.
        const Wortlage lage{m.x0, f.text.size()};
        if (neues_wort) {
            f.wort_x.push_back(lage);
            f.wort_x_alle.push_back(lage);
        } else if ((f.text.back() == U' ' || f.text.back() == U'\t') && !m_leer) {
            f.wort_x_alle.push_back(lage);
        }
        f.text += m.text;
        f.zeichenstil.resize(f.text.size(), stil_von(m));
        if (m_leer) {
            leer_seither = true;
        } else {
            leer_seither = false;
            letzter_nichtleer_x1 = m.x1;
        }
    }
    if (ist_leer(f.text)) return std::nullopt;

    // Evenly spaced gaps are letter-spaced or widely justified text, not cells.
    if (spaltenluecken.size() >= 3 && wortluecken.empty() &&
        *std::max_element(spaltenluecken.begin(), spaltenluecken.end()) <=
            1.35 * *std::min_element(spaltenluecken.begin(), spaltenluecken.end())) {
        // Reached with three or more cell gaps, no word gap and the widest at most 1.35 times the
        // narrowest, such as 22, 25 and 28. Two words of three letters or more must be present as
        // well, so a row of short figures stays a table row.
        std::size_t lange_woerter = 0;
        for (const auto& w : text::split(f.text))
            if (buchstaben(w) >= 3) ++lange_woerter;
        if (lange_woerter >= 2) {
            // Tab and blank are both one character long, so offsets and styles stay right; only
            // the cell positions must shrink to the first.
            std::replace(f.text.begin(), f.text.end(), U'\t', U' ');
            f.zellen_x.resize(1);
        }
    }

    std::vector<double> groessen;
    std::size_t zeichen = 0, fett = 0, kursiv = 0;
    double ymid_summe = 0;
    // Counts members per family and compares by name, since a regular and a bold font of one
    // family bring different pointers. On a tie the family met first wins.
    std::vector<std::pair<const std::string*, std::size_t>> familien;
    f.x0 = erstes.x0;
    f.x1 = erstes.x1;
    f.y0 = erstes.top;
    f.y1 = erstes.bottom;
    // Box, sizes and shares come from the members left after the footnote marks were taken out, so
    // a raised mark does not shift them.
    for (std::size_t i : glieder) {
        const Glied& m = g[i];
        f.x1 = std::max(f.x1, m.x1);
        f.y0 = std::min(f.y0, m.top);
        f.y1 = std::max(f.y1, m.bottom);
        ymid_summe += m.ymid;
        if (m.size > 0) groessen.push_back(m.size);
        zeichen += m.text.size();
        if (m.bold) fett += m.text.size();
        if (m.italic) kursiv += m.text.size();
        if (m.familie && !m.familie->empty()) {
            auto it = std::find_if(familien.begin(), familien.end(), [&](const auto& p) { return *p.first == *m.familie; });
            if (it == familien.end())
                familien.emplace_back(m.familie, 1);
            else
                ++it->second;
        }
        if (m.ocr_word) f.ocr = true;
        if (m.unsicher) f.unsichere.emplace_back(m.text);
    }
    // A line of one word has no recorded end of its first word and takes the right edge of the
    // line.
    f.erstes_wort_x1 = erstes_wort_ende.value_or(f.x1);
    // The mean of the members' middles and not the middle of the box, so one tall character hardly
    // moves it.
    f.ymid = ymid_summe / static_cast<double>(glieder.size());
    f.size = oberer_median(std::move(groessen), 0.0);
    // More than 60 % of the characters must be bold: 7 of 10 are enough, 5 of 10 are not. Inserted
    // blanks and tabs are not counted.
    f.bold = zeichen > 0 && static_cast<double>(fett) > 0.6 * static_cast<double>(zeichen);
    f.italic = zeichen > 0 && static_cast<double>(kursiv) > 0.6 * static_cast<double>(zeichen);
    if (!familien.empty())
        f.font = *std::max_element(familien.begin(), familien.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first;
    f.page_height = page_height;
    return f;
}

// The tab-separated cells of a text.
std::vector<std::u32string> zellen(std::u32string_view t) { return text::split(t, U"\t"); }

}  // namespace

// Font names are passed on as pointers, so the page data they belong to must live as long as the
// result.
std::vector<Zeilenglied> zeilenglieder(std::span<const Zeichen> chars) {
    std::vector<Zeilenglied> aus;
    aus.reserve(chars.size());
    for (const auto& z : chars) {
        Zeilenglied g;
        g.text = z.text;
        g.x0 = z.x0;
        g.x1 = z.x1;
        g.top = z.top;
        g.bottom = z.bottom;
        g.size = z.size;
        g.fontname = z.fontname;
        // The reader leaves this flag unset, and unset counts as a text-layer character.
        g.ocr_word = z.ocr_word.value_or(false);
        aus.push_back(std::move(g));
    }
    return aus;
}

// Uses the same filter as line forming, so it gives the very slope that is corrected there.
double _schaetze_neigung(std::span<const Zeilenglied> eingabe) {
    Stilspeicher stile;
    return neigung(glieder_bilden(eingabe, stile));
}

std::vector<LineFragment> _pdf_chars_to_line_fragments(std::span<const Zeichen> chars, double page_height) {
    const std::vector<Zeilenglied> glieder = zeilenglieder(chars);
    return _pdf_chars_to_line_fragments(std::span<const Zeilenglied>(glieder), page_height);
}

std::vector<LineFragment> _pdf_chars_to_line_fragments(std::span<const Zeilenglied> eingabe, double page_height) {
    Stilspeicher stile;
    std::vector<Glied> g = glieder_bilden(eingabe, stile);
    if (g.empty()) return {};
    // Shifts each height back by the slope times the distance from the mean x: at slope 0.02 a
    // member 200 points right of it goes up by 4. Only ysort changes; ymid and the boxes keep the
    // places on the page.
    if (const double s = neigung(g); s != 0) {
        double summe = 0;
        for (const auto& e : g) summe += e.mitte_x();
        const double mittel = summe / static_cast<double>(g.size());
        for (auto& e : g) e.ysort = e.ymid - s * (e.mitte_x() - mittel);
    }
    std::vector<LineFragment> aus;
    for (auto& zeile : zeilen_bilden(g))
        if (auto f = fragment_bilden(g, std::move(zeile), page_height)) aus.push_back(std::move(*f));
    // A failure in splitting off the margin column is caught here, so the table raster still runs
    // and the lines are returned.
    try {
        _randspalte_abtrennen(aus);
    } catch (const std::exception&) {
        stille_ausnahme("extract._randspalte_abtrennen");
    }
    // Must follow the split: while margin text still hangs on the body lines as an extra cell,
    // ordinary letter lines would look like table rows.
    _tabellenraster_anwenden(aus);
    return aus;
}

bool _ist_briefkopfmerkmal(std::u32string_view roh) {
    static const text::Regex merkmal(R"(^[TFM]\s*\+?\d|\b(?:ATU|FN|DVR)\s*\d|\bSitz\s*:|\bUID\b)");
    // White space is collapsed and trimmed first, since the first alternative of the pattern holds
    // only at the very start: "T 01" matches there, "Tel 01" does not.
    const std::u32string t = text::join(text::split(roh), U" ");
    return t.find(U'@') != std::u32string::npos || merkmal.search(t).has_value() || ist_briefkopfzeile(t);
}

// Takes the first page height that is known. Without one, the lowest line middle stands in for it,
// and a fixed value when there are no lines.
double _seitenhoehe(const std::vector<LineFragment>& fragments) {
    for (const auto& f : fragments)
        if (f.page_height > 0) return f.page_height;
    std::optional<double> groesste;
    for (const auto& f : fragments)
        if (!groesste || f.ymid > *groesste) groesste = f.ymid;
    return groesste.value_or(842.0);
}

// The smaller of the cells in the text and the recorded positions, because a tab drawn on the page
// adds a cell without a position: three tabs with two positions count as 2.
std::size_t _zellenzahl(const LineFragment& f) {
    if (f.zellen_x.empty()) return 0;
    const auto tabs = static_cast<std::size_t>(std::count(f.text.begin(), f.text.end(), U'\t'));
    return std::min(tabs + 1, f.zellen_x.size());
}

// Splits off the letterhead column and returns the number of pieces. All tests come before the
// first change, so every return of 0 leaves the fragments as they were. The pieces become
// fragments of their own, marked randspalte.
std::size_t _randspalte_abtrennen(std::vector<LineFragment>& fragments) {
    if (fragments.size() < RAND_MIND_ZEILEN) return 0;
    double breite = 0;
    std::vector<double> groessen;
    for (const auto& f : fragments) {
        breite = std::max(breite, f.x1);
        if (f.size > 0) groessen.push_back(f.size);
    }
    if (!(breite > 0) || groessen.empty()) return 0;
    // Measured on the rightmost text edge, not on the page width: with an edge at 550, cells from
    // 330 on are candidates.
    const double grenze = RAND_ANTEIL * breite;
    const double s = oberer_median(groessen, 0.0);

    struct Kandidat {
        double x;
        std::size_t fragment, zelle;
    };
    std::vector<Kandidat> kandidaten;
    std::vector<std::vector<std::u32string>> zellen_je(fragments.size());
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        zellen_je[i] = zellen(fragments[i].text);
        // Without one position per cell it is unknown where a cell begins, so the line cannot be
        // cut. Its cells are stored all the same, to keep the index equal to that of the fragment.
        if (fragments[i].zellen_x.size() != zellen_je[i].size()) continue;
        for (std::size_t c = 0; c < zellen_je[i].size(); ++c)
            if (fragments[i].zellen_x[c] >= grenze && !ist_leer(zellen_je[i][c])) {
                // Only the first cell beyond the limit is noted; the cells to its right belong to
                // the same piece.
                kandidaten.push_back({fragments[i].zellen_x[c], i, c});
                break;
            }
    }
    if (kandidaten.size() < RAND_MIND_ZEILEN) return 0;
    std::vector<double> lagen;
    for (const auto& k : kandidaten) lagen.push_back(k.x);
    std::sort(lagen.begin(), lagen.end());
    // The largest chain of positions at most 8 points apart, the leftmost of equal ones.
    std::size_t beste_anfang = 0, beste_laenge = 0;
    // Neighbours are compared, not the ends: 400, 403 and 409 form one chain, and 450 begins
    // another.
    for (std::size_t a = 0; a < lagen.size();) {
        std::size_t e = a + 1;
        while (e < lagen.size() && lagen[e] - lagen[e - 1] <= RAND_TOLERANZ) ++e;
        if (e - a > beste_laenge) {
            beste_anfang = a;
            beste_laenge = e - a;
        }
        a = e;
    }
    if (beste_laenge < RAND_MIND_ZEILEN) return 0;
    const double unten = lagen[beste_anfang] - 0.01;
    const double oben = lagen[beste_anfang + beste_laenge - 1] + 0.01;
    std::vector<Kandidat> betroffen;
    for (const auto& k : kandidaten)
        if (k.x >= unten && k.x <= oben) betroffen.push_back(k);
    if (betroffen.size() < RAND_MIND_ZEILEN) return 0;

    double rechts = 0;
    std::size_t hoch = 0;
    const double seitenhoehe = _seitenhoehe(fragments);
    std::vector<double> reine_groessen;
    std::size_t reine = 0;
    for (const auto& k : betroffen) {
        const LineFragment& f = fragments[k.fragment];
        // The line's right edge is also that of its margin piece, because the piece takes every
        // cell up to the end.
        rechts = std::max(rechts, f.x1);
        if (f.ymid <= RAND_OBEN * seitenhoehe) ++hoch;
        // The margin cell is the whole line here. Such lines show the type size of the column
        // undisturbed by body text.
        if (k.zelle == 0 && f.zellen_x.size() <= 1) {
            ++reine;
            if (f.size > 0) reine_groessen.push_back(f.size);
        }
    }
    if (rechts - unten > RAND_BREITE * breite) return 0;
    // Five lines need three high ones: with two, 4 is less than 5 and the split is given up.
    if (2 * hoch < betroffen.size()) return 0;
    if (reine < RAND_REIN_MIND || reine_groessen.empty() || oberer_median(reine_groessen, 0.0) > RAND_GROESSE * s)
        return 0;

    // Runs parallel to betroffen: entry n is the text of its n-th line from the margin cell on,
    // empty cells left out.
    std::vector<std::u32string> stuecke;
    std::size_t merkmale = 0, stueck_zeichen = 0, alle_zeichen = 0;
    for (const auto& f : fragments) alle_zeichen += f.text.size();
    for (const auto& k : betroffen) {
        const auto& z = zellen_je[k.fragment];
        std::vector<std::u32string> teile;
        for (std::size_t c = k.zelle; c < z.size(); ++c) {
            stueck_zeichen += z[c].size();
            if (std::u32string t = text::strip(z[c]); !t.empty()) teile.push_back(std::move(t));
        }
        stuecke.push_back(text::join(teile, U" "));
        if (_ist_briefkopfmerkmal(text::join(std::vector<std::u32string>(z.begin() + static_cast<std::ptrdiff_t>(k.zelle), z.end()), U" ")))
            ++merkmale;
    }
    // Eight lines need four with a letterhead feature, as 300 falls short of 320. A narrow
    // right-hand column of figures or notes is kept in its lines this way.
    if (100 * merkmale < RAND_KOPFANTEIL * betroffen.size()) return 0;
    if (static_cast<double>(stueck_zeichen) > RAND_HOECHSTANTEIL * static_cast<double>(alle_zeichen)) return 0;

    // The pieces follow in the order of their lines; each keeps word positions of its own text.
    std::vector<std::size_t> folge(betroffen.size());
    std::iota(folge.begin(), folge.end(), 0);
    std::sort(folge.begin(), folge.end(), [&](std::size_t a, std::size_t b) { return betroffen[a].fragment < betroffen[b].fragment; });
    std::vector<LineFragment> teile;
    for (std::size_t idx : folge) {
        const Kandidat& k = betroffen[idx];
        LineFragment& f = fragments[k.fragment];
        // The copy brings along height, size and page data of the line; text, starts and word
        // positions are replaced below.
        LineFragment stueck = f;
        stueck.text = stuecke[idx];
        // The text has been put together anew, so styles counted per character would no longer
        // fit; an empty list stands for no styles.
        stueck.zeichenstil.clear();
        stueck.x0 = k.x;
        stueck.zellen_x = {k.x};
        stueck.wort_x = stueck.wort_x_alle = {{k.x, 0}};
        stueck.randspalte = true;
        teile.push_back(std::move(stueck));

        const auto& z = zellen_je[k.fragment];
        std::u32string rest;
        std::vector<double> starts;
        std::vector<Wortlage> lagen_rest;
        // Rebuilds the cells left of the margin piece. With the margin cell in front the loop does
        // not run, the text becomes empty and the line is dropped at the end.
        for (std::size_t c = 0; c < k.zelle; ++c) {
            if (c > 0) rest += U'\t';
            starts.push_back(f.zellen_x[c]);
            // Noted before the cell is added, so the offset points at its first character.
            lagen_rest.push_back({f.zellen_x[c], rest.size()});
            rest += z[c];
        }
        // Stripping the joined cells moves every offset by the leading white space removed.
        const std::size_t vorn = rest.size() - text::lstrip(rest).size();
        f.text = text::strip(rest);
        f.zeichenstil.clear();
        // With two blanks removed in front, offset 7 becomes 5 and offset 0 stays 0 instead of
        // wrapping around. The upper limit covers cells lost to trimming at the end.
        for (auto& l : lagen_rest) l.offset = std::min(l.offset > vorn ? l.offset - vorn : 0, f.text.size());
        f.zellen_x = starts.empty() ? std::vector<double>{f.x0} : starts;
        f.wort_x = f.wort_x_alle = lagen_rest.empty() ? std::vector<Wortlage>{{f.x0, 0}} : lagen_rest;
    }
    // Body lines keep their order and the margin pieces follow behind all of them, so the
    // letterhead does not interrupt the running text.
    std::vector<LineFragment> aus;
    for (auto& f : fragments)
        if (!ist_leer(f.text)) aus.push_back(std::move(f));
    const std::size_t anzahl = teile.size();
    for (auto& t : teile) aus.push_back(std::move(t));
    fragments = std::move(aus);
    return anzahl;
}

// Returns the table runs as pairs of first index and index after the last.
std::vector<std::pair<std::size_t, std::size_t>> _tabellenbloecke(const std::vector<LineFragment>& fragments) {
    std::vector<std::pair<std::size_t, std::size_t>> laeufe;
    const std::size_t n = fragments.size();
    std::optional<std::size_t> anfang;
    // Closes an open run and keeps it only if it has at least two lines and one of them at least
    // three cells; lines with two cells throughout are no table here.
    auto schliessen = [&](std::size_t ende) {
        if (!anfang) return;
        bool drei = false;
        for (std::size_t i = *anfang; i < ende; ++i) drei = drei || _zellenzahl(fragments[i]) >= RASTER_MIND_ZELLEN;
        if (ende - *anfang >= RASTER_MIND_ZEILEN && drei) laeufe.emplace_back(*anfang, ende);
        anfang.reset();
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (_zellenzahl(fragments[i]) >= 2) {
            if (!anfang) anfang = i;
            continue;
        }
        // One line with fewer than two cells is bridged when a row follows directly, two in
        // succession end the run. Cell counts of 3, 1, 3, 1, 1 give the run from 0 to 3.
        if (anfang && i + 1 < n && _zellenzahl(fragments[i + 1]) >= 2) continue;
        schliessen(i);
    }
    schliessen(n);
    return laeufe;
}

// Keeps the leftmost position of each chain and compares with the neighbour before, not with the
// one kept: at a tolerance of 6, 100, 104, 109 and 200 become 100 and 200.
std::vector<double> _spalten_verdichten(std::vector<double> lagen, double toleranz) {
    std::sort(lagen.begin(), lagen.end());
    std::vector<double> aus;
    for (std::size_t i = 0; i < lagen.size(); ++i)
        if (i == 0 || lagen[i] - lagen[i - 1] > toleranz) aus.push_back(lagen[i]);
    return aus;
}

namespace {

struct Wort {
    double x = 0;
    std::u32string text;
};

// The words of a line by its word starts; empty when an offset is negative, beyond the text or
// smaller than the one before.
std::vector<Wort> worte_der_zeile(const LineFragment& f) {
    std::vector<Wort> aus;
    for (std::size_t i = 0; i < f.wort_x.size(); ++i) {
        const std::size_t von = f.wort_x[i].offset;
        // Offsets that do not fit the text make the whole line count as having no words, and
        // wortraster then leaves it as it is.
        if (von > f.text.size() || (i > 0 && von < f.wort_x[i - 1].offset)) return {};
        // A word reaches to the start of the next one; the separator between them is stripped off
        // below.
        const std::size_t bis = i + 1 < f.wort_x.size() ? std::min(f.wort_x[i + 1].offset, f.text.size()) : f.text.size();
        aus.push_back({f.wort_x[i].x, text::strip(std::u32string_view(f.text).substr(von, bis > von ? bis - von : 0), U" \t")});
    }
    return aus;
}

// The word raster of a run: positions where a word begins in most lines.
std::vector<double> spalten_aus_wortlagen(const std::vector<std::vector<Wort>>& worte, double toleranz) {
    std::size_t zeilen_mit_worten = 0;
    std::vector<double> starts;
    for (const auto& w : worte) {
        if (w.empty()) continue;
        ++zeilen_mit_worten;
        for (const auto& x : w) starts.push_back(x.x);
    }
    // Lines without usable words are not counted here, so a long run can still fall short.
    if (zeilen_mit_worten < SPALTE_MIND_ZEILEN) return {};
    std::sort(starts.begin(), starts.end());
    // The share is cut to a whole number, never below three: 7 lines need 4, 5 lines need 3.
    const std::size_t noetig = std::max(SPALTE_MIND_TRAEGER, static_cast<std::size_t>(SPALTE_TRAEGERANTEIL * static_cast<double>(zeilen_mit_worten)));
    std::vector<double> spalten;
    for (std::size_t a = 0; a < starts.size();) {
        std::size_t e = a + 1;
        while (e < starts.size() && starts[e] - starts[e - 1] <= toleranz) ++e;
        const double unten = starts[a] - 0.01, oben = starts[e - 1] + 0.01;
        // Counts lines, not words, so two words of one line in the same chain support it once. A
        // chain with enough lines becomes a column at the mean of its starts.
        std::size_t traeger = 0;
        for (const auto& w : worte)
            if (std::any_of(w.begin(), w.end(), [&](const Wort& x) { return x.x >= unten && x.x <= oben; })) ++traeger;
        if (traeger >= noetig)
            spalten.push_back(std::accumulate(starts.begin() + static_cast<std::ptrdiff_t>(a),
                                              starts.begin() + static_cast<std::ptrdiff_t>(e), 0.0) /
                              static_cast<double>(e - a));
        a = e;
    }
    return spalten;
}

// The nearest column of x (the leftmost on a tie), and whether it lies within reach.
std::pair<std::size_t, bool> naechste_spalte(const std::vector<double>& spalten, double x, double reichweite) {
    // Needs at least one column. The nearest index comes back even when it is out of reach; the
    // callers still place the entry there and only count it as far.
    std::size_t beste = 0;
    for (std::size_t s = 1; s < spalten.size(); ++s)
        if (std::abs(spalten[s] - x) < std::abs(spalten[beste] - x)) beste = s;
    return {beste, std::abs(spalten[beste] - x) <= reichweite};
}

void wortraster(std::vector<LineFragment>& fragments, std::size_t anfang, std::size_t ende,
                const std::vector<std::vector<Wort>>& worte, const std::vector<double>& spalten, double toleranz) {
    for (std::size_t i = anfang; i < ende; ++i) {
        const auto& w = worte[i - anfang];
        if (w.empty()) continue;
        // The words gathered per column, in the order they have in the line.
        std::vector<std::vector<const Wort*>> je(spalten.size());
        std::size_t fern = 0;
        for (const auto& x : w) {
            const auto [s, nah] = naechste_spalte(spalten, x.x, 3 * toleranz);
            if (!nah) ++fern;
            je[s].push_back(&x);
        }
        // With more than half of its words far from every column the line does not belong to the
        // raster and stays as it was. Of five words, two may be far; they are placed all the same.
        if (2 * fern > w.size()) continue;
        std::u32string neu;
        std::vector<Wortlage> lagen;
        bool etwas = false;
        for (std::size_t s = 0; s < spalten.size(); ++s) {
            // A tab is written for every further column, empty ones and those at the end included,
            // so the number of cells agrees with zellen_x, which is set to the full list of
            // columns.
            if (s > 0) neu += U'\t';
            for (std::size_t k = 0; k < je[s].size(); ++k) {
                if (k > 0) neu += U' ';
                lagen.push_back({je[s][k]->x, neu.size()});
                neu += je[s][k]->text;
                etwas = etwas || !je[s][k]->text.empty();
            }
        }
        // A line that would consist of tabs alone is not replaced.
        if (!etwas) continue;
        LineFragment& f = fragments[i];
        f.text = std::move(neu);
        f.zeichenstil.clear();
        f.zellen_x = spalten;
        f.wort_x = f.wort_x_alle = lagen;
    }
}

// Moves word positions along with the cells of a rewritten line: cell c of the old text now
// begins at neue_anfaenge[c].
std::vector<Wortlage> lagen_versetzen(const std::vector<Wortlage>& lagen, const std::vector<std::size_t>& alte_anfaenge,
                                      const std::vector<std::size_t>& neue_anfaenge) {
    // Looks for the last cell that begins at or before the offset and keeps the distance inside
    // it. With old starts 0 and 5 and new starts 0 and 7, offset 8 lies 3 into the second cell and
    // becomes 10.
    std::vector<Wortlage> aus;
    for (const auto& l : lagen) {
        std::size_t c = 0;
        while (c + 1 < alte_anfaenge.size() && alte_anfaenge[c + 1] <= l.offset) ++c;
        aus.push_back({l.x, neue_anfaenge[c] + (l.offset - alte_anfaenge[c])});
    }
    return aus;
}

void zellraster(std::vector<LineFragment>& fragments, std::size_t anfang, std::size_t ende,
                const std::vector<double>& spalten, double toleranz) {
    for (std::size_t i = anfang; i < ende; ++i) {
        LineFragment& f = fragments[i];
        const auto z = zellen(f.text);
        // Only lines with one position per cell can be assigned to columns.
        if (f.zellen_x.size() != z.size()) continue;
        std::vector<std::size_t> ziel(z.size());
        std::size_t fern = 0;
        for (std::size_t c = 0; c < z.size(); ++c) {
            const auto [s, nah] = naechste_spalte(spalten, f.zellen_x[c], 3 * toleranz);
            ziel[c] = s;
            if (!nah) ++fern;
        }
        if (2 * fern > z.size()) continue;
        if (std::all_of(z.begin(), z.end(), [](const auto& t) { return t.empty(); })) continue;
        std::u32string neu;
        std::vector<std::size_t> alte_anfaenge, neue_anfaenge;
        std::size_t alt = 0;
        std::size_t spalte = 0;
        for (std::size_t c = 0; c < z.size(); ++c) {
            // Two neighbouring cells nearest to the same column are joined by a blank. Otherwise
            // tabs lead up to the target column: with columns 50, 200 and 350, cells at 51 and 349
            // are separated by two tabs, leaving the middle one empty.
            const bool selbe_spalte = c > 0 && ziel[c] == ziel[c - 1];
            if (selbe_spalte)
                neu += U' ';
            else
                for (; spalte < ziel[c]; ++spalte) neu += U'\t';
            alte_anfaenge.push_back(alt);
            neue_anfaenge.push_back(neu.size());
            neu += z[c];
            // Plus one for the tab that ended the cell in the old text.
            alt += z[c].size() + 1;
        }
        while (!neu.empty() && neu.back() == U'\t') neu.pop_back();
        // Tabs at the end have just been removed, so the start of an empty last cell may lie
        // beyond the text.
        for (auto& n : neue_anfaenge) n = std::min(n, neu.size());
        f.wort_x = lagen_versetzen(f.wort_x, alte_anfaenge, neue_anfaenge);
        f.wort_x_alle = lagen_versetzen(f.wort_x_alle, alte_anfaenge, neue_anfaenge);
        // Offsets inside the cells are limited as well, since the distance kept by lagen_versetzen
        // can reach past the shortened text.
        for (auto* lagen : {&f.wort_x, &f.wort_x_alle})
            for (auto& l : *lagen) l.offset = std::min(l.offset, neu.size());
        f.text = std::move(neu);
        f.zeichenstil.clear();
    }
}

}  // namespace

// Lays each table run onto common columns, so that a row with empty cells keeps its values under
// the right heading. Two rasters compete: one from the cell positions of the fuller rows, one from
// places where words begin in many lines. If neither is usable, the run stays as it is.
void _tabellenraster_anwenden(std::vector<LineFragment>& fragments) {
    for (const auto& [anfang, ende] : _tabellenbloecke(fragments)) {
        std::vector<std::size_t> zahlen;
        std::vector<double> groessen;
        bool erkannt = false;
        for (std::size_t i = anfang; i < ende; ++i) {
            zahlen.push_back(_zellenzahl(fragments[i]));
            if (fragments[i].size > 0) groessen.push_back(fragments[i].size);
            erkannt = erkannt || fragments[i].ocr;
        }
        const std::size_t c_max = *std::max_element(zahlen.begin(), zahlen.end());
        // Without a row of three cells, or with equal counts in all rows, there is nothing to
        // align.
        if (c_max < RASTER_MIND_ZELLEN || std::all_of(zahlen.begin(), zahlen.end(), [&](std::size_t z) { return z == c_max; }))
            continue;
        // Rows with at least the median count, and at least three cells, supply the positions:
        // with counts 2, 3, 4, 4 and 4 only those with four cells do, as rows with gaps say less
        // about the grid.
        const std::size_t median = oberer_median(zahlen, std::size_t{0});
        std::vector<double> lagen;
        for (std::size_t i = anfang; i < ende; ++i)
            if (zahlen[i - anfang] >= std::max<std::size_t>(3, median))
                lagen.insert(lagen.end(), fragments[i].zellen_x.begin(), fragments[i].zellen_x.end());
        if (lagen.empty())
            for (std::size_t i = anfang; i < ende; ++i)
                if (zahlen[i - anfang] + 1 >= c_max)
                    lagen.insert(lagen.end(), fragments[i].zellen_x.begin(), fragments[i].zellen_x.end());
        if (lagen.empty()) continue;
        // Grows with the type: 7.2 points at a median size of 12, while size 9 stays at the lower
        // limit of 6.
        const double toleranz = std::max(RASTER_TOLERANZ, 0.6 * oberer_median(groessen, 0.0));
        const std::vector<double> zellspalten = _spalten_verdichten(lagen, toleranz);
        std::vector<std::vector<Wort>> worte;
        std::vector<double> wortspalten;
        std::size_t meiste_worte = 0;
        // Runs with recognised text get no word raster; their lists stay empty and only the cell
        // raster can apply.
        if (!erkannt) {
            for (std::size_t i = anfang; i < ende; ++i) {
                worte.push_back(worte_der_zeile(fragments[i]));
                meiste_worte = std::max(meiste_worte, worte.back().size());
            }
            wortspalten = spalten_aus_wortlagen(worte, toleranz);
        }
        // With four cells in the fullest row, up to six columns are accepted.
        const bool zell_brauchbar = static_cast<double>(zellspalten.size()) <= RASTER_HOECHSTFAKTOR * static_cast<double>(c_max);
        // More columns than the longest line has words cannot be a real grid.
        const bool wort_brauchbar = wortspalten.size() >= 3 && wortspalten.size() <= meiste_worte;
        // The word raster goes first only where the cell raster is unusable or has fewer columns,
        // as when narrow gaps left several columns in one cell.
        if (wort_brauchbar && (!zell_brauchbar || wortspalten.size() > zellspalten.size()))
            wortraster(fragments, anfang, ende, worte, wortspalten, toleranz);
        else if (zell_brauchbar)
            zellraster(fragments, anfang, ende, zellspalten, toleranz);
    }
}

}  // namespace quarvel::reading
