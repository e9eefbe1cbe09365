/*
 * Decides which lines of a PDF page are furniture rather than text, mostly by comparing pages.
 * kopf_fuss_kandidaten picks the texts nearest to each edge; _recurring_hf_set keeps the wordings
 * that recur in such lists, while _formgleiche_kopf_fuss finds lines whose wording may change but
 * whose place and type style stay. seite_nummeriert tests one page for a number,
 * seitenzahlen_wiederkehrend judges such answers together, and randelement takes a judgement of
 * this kind to classify a single line. Coordinates grow downwards: bbox[1] is the top edge,
 * bbox[3] the bottom.
 */
#include "quarvel/reading/kopf_fusszeilen.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <span>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/reading/blockformat.hpp"
#include "quarvel/reading/seitenelemente.hpp"

namespace quarvel::reading {

namespace {

constexpr double AEHNLICHKEIT = 0.7;

// Disjoint sets over the indices 0 to n-1. wurzel shortens the path while it walks, so even a
// lookup writes. Membership is transitive: two texts can share a group through a third without
// resembling each other.
class Gruppen {
public:
    explicit Gruppen(std::size_t n) : eltern_(n) { std::iota(eltern_.begin(), eltern_.end(), 0); }
    std::size_t wurzel(std::size_t i) {
        while (eltern_[i] != i) i = eltern_[i] = eltern_[eltern_[i]];
        return i;
    }
    void vereinen(std::size_t a, std::size_t b) { eltern_[wurzel(a)] = wurzel(b); }

private:
    std::vector<std::size_t> eltern_;
};

// A text with every run of digits as "#".
std::u32string ohne_ziffern(const std::u32string& t) {
    static const text::Regex ziffern("\\d+");
    return ziffern.sub(t, U"#");
}

// Too varied: the texts nearest to the edge are running text, not page furniture. Only those
// are counted, because the lines offered below a running head are body text that differs from
// page to page on every document whose text reaches into the band.
bool zu_vielfaeltig(const Bandtexte& seiten, std::size_t page_count) {
    std::set<std::u32string> naechste;
    for (const auto& texte : seiten) {
        // The first non-empty entry counts as the nearest, so a page's list has to run from the
        // edge inwards, as kopf_fuss_kandidaten orders it.
        const auto t = std::find_if(texte.begin(), texte.end(), [](const auto& x) { return !x.empty(); });
        if (t != texte.end()) naechste.insert(*t);
    }
    const double grenze = std::max(8.0, 0.5 * static_cast<double>(std::max<std::size_t>(page_count, 1)));
    if (static_cast<double>(naechste.size()) <= grenze) return false;
    // Folding the digits spares numbered heads: with 40 pages the limit is 20, and "Seite 1" to
    // "Seite 40" are 40 texts but one wording.
    std::set<std::u32string> wortlaute;
    for (const auto& s : naechste) wortlaute.insert(ohne_ziffern(s));
    return static_cast<double>(wortlaute.size()) > grenze;
}

// The number of pages each wording (digit runs as "#") stands on.
std::map<std::u32string, std::size_t> seiten_je_wortlaut(const Bandtexte& seiten) {
    std::map<std::u32string, std::size_t> aus;
    for (const auto& texte : seiten) {
        // One set per page, so a wording that stands twice on a page counts once; anzahl in band
        // counts both.
        std::set<std::u32string> hier;
        for (const auto& t : texte)
            if (!t.empty()) hier.insert(ohne_ziffern(t));
        for (const auto& t : hier) ++aus[t];
    }
    return aus;
}

std::set<std::u32string> band(const Bandtexte& seiten, std::size_t page_count) {
    std::vector<std::u32string> schluessel;
    std::map<std::u32string, std::size_t> anzahl;
    for (const auto& texte : seiten)
        for (const auto& t : texte) {
            if (t.empty()) continue;
            if (anzahl[t]++ == 0) schluessel.push_back(t);
        }
    if (zu_vielfaeltig(seiten, page_count)) return {};
    // Ascending length is what allows the break in the inner loop: after one text that is too
    // long, the later ones are too long as well.
    std::sort(schluessel.begin(), schluessel.end(), [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    // With a ratio of twice the matching characters over both lengths, 0.7 is out of reach once
    // one text is more than 1.857 times as long as the other: 10 against 18 gives at best 20/28 =
    // 0.71, 10 against 19 only 20/29 = 0.69.
    const double spanne = (2 - AEHNLICHKEIT) / AEHNLICHKEIT;
    Gruppen gruppen(schluessel.size());
    std::size_t budget = _HF_CLUSTER_RATIO_BUDGET;
    bool erschoepft = false;
    for (std::size_t a = 0; a < schluessel.size() && !erschoepft; ++a) {
        const std::u32string& text_a = schluessel[a];
        std::optional<engine::BlockMatcher<char32_t>> matcher;
        for (std::size_t b = a + 1; b < schluessel.size(); ++b) {
            if (static_cast<double>(schluessel[b].size()) > static_cast<double>(text_a.size()) * spanne) break;
            if (gruppen.wurzel(a) == gruppen.wurzel(b)) continue;
            if (!matcher)
                matcher.emplace(schluessel[b], text_a, false);
            else
                matcher->set_a(std::span<const char32_t>(schluessel[b].data(), schluessel[b].size()));
            if (matcher->length_bound() < AEHNLICHKEIT || matcher->multiset_bound() < AEHNLICHKEIT) continue;
            // Only full ratio calls use up budget; pairs already grouped or ruled out by the
            // bounds cost nothing. Once it is spent both loops end, and the groups formed so far
            // are judged as they stand.
            if (budget == 0) {
                erschoepft = true;
                break;
            }
            --budget;
            if (matcher->ratio() >= AEHNLICHKEIT) gruppen.vereinen(a, b);
        }
    }
    // 60 % of the pages rounded down, but at least 2: 9 pages need 5, 3 pages need 2.
    const std::size_t noetig = std::max<std::size_t>(2, static_cast<std::size_t>(0.6 * static_cast<double>(page_count)));
    // A running head repeats its wording (page numbers aside) from page to page, and a variant of
    // it stands beside the wording that recurs; two body lines that merely resemble each other
    // (a heading near the top of page 1 and a line of text at the top of page 3 of a short
    // document) recur nowhere and stay text.
    const std::map<std::u32string, std::size_t> wortlaute = seiten_je_wortlaut(seiten);
    std::map<std::size_t, std::size_t> summe, wiederkehrend;
    for (std::size_t i = 0; i < schluessel.size(); ++i) {
        const std::size_t n = anzahl[schluessel[i]];
        summe[gruppen.wurzel(i)] += n;
        if (wortlaute.at(ohne_ziffern(schluessel[i])) >= 2) wiederkehrend[gruppen.wurzel(i)] += n;
    }
    std::set<std::u32string> aus;
    for (std::size_t i = 0; i < schluessel.size(); ++i) {
        const std::size_t g = gruppen.wurzel(i);
        // At least two occurrences, and at least half of the group's, must have a recurring
        // wording. On 3 pages two look-alike lines that stand once each reach the needed sum of 2,
        // but have 0 recurring and fail against 4. A group that passes yields all its members,
        // one-off variants included.
        if (summe[g] >= noetig && 2 * wiederkehrend[g] >= std::max<std::size_t>(4, summe[g])) aus.insert(schluessel[i]);
    }
    return aus;
}

}  // namespace

// Each band is judged alone, so a text standing once at the top and once at the foot does not add
// up to two. The joined set no longer tells the band.
std::set<std::u32string> _recurring_hf_set(const Bandtexte& top_texts, const Bandtexte& bottom_texts, std::size_t page_count) {
    std::set<std::u32string> aus = band(top_texts, page_count);
    aus.merge(band(bottom_texts, page_count));
    return aus;
}

std::pair<std::vector<std::u32string>, std::vector<std::u32string>> kopf_fuss_kandidaten(const std::vector<PageBlock>& blocks) {
    std::vector<std::pair<double, std::u32string>> oben, unten;
    for (const auto& b : blocks) {
        std::u32string t = normalize_hf(b.text);
        if (t.empty() || !(b.page_height > 0)) continue;
        // The whole block has to lie in the band: on a page 800 high its bottom edge before 128,
        // or its top edge beyond 704.
        if (b.bbox[3] < 0.16 * b.page_height)
            oben.emplace_back(b.bbox[3], std::move(t));
        else if (b.bbox[1] > 0.88 * b.page_height)
            unten.emplace_back(-b.bbox[1], std::move(t));
    }
    auto erste = [](std::vector<std::pair<double, std::u32string>>& v) {
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::u32string> aus;
        for (std::size_t i = 0; i < v.size() && i < _HF_LINES_PER_BAND; ++i) aus.push_back(std::move(v[i].second));
        return aus;
    };
    return {erste(oben), erste(unten)};
}

std::set<std::u32string> _formgleiche_kopf_fuss(const std::vector<std::vector<PageBlock>>& seiten) {
    std::set<std::u32string> aus;
    // 60 % of the pages rounded up in integers, but at least 3: 5 pages need 3, 7 pages need 5.
    const std::size_t mindestens = std::max<std::size_t>(3, (6 * seiten.size() + 9) / 10);
    if (seiten.size() < 3) return aus;
    for (const bool oben : {true, false}) {
        // Per page the line nearest the edge in the band, if it stands apart from the next one.
        std::vector<const PageBlock*> rand;
        for (const auto& bloecke : seiten) {
            const PageBlock* bester = nullptr;
            for (const PageBlock& b : bloecke) {
                if (!(b.page_height > 0) || !(b.size > 0) || normalize_hf(b.text).empty()) continue;
                const bool im_band = oben ? b.bbox[3] < 0.16 * b.page_height : b.bbox[1] > 0.88 * b.page_height;
                if (im_band && (!bester || (oben ? b.bbox[1] < bester->bbox[1] : b.bbox[3] > bester->bbox[3]))) bester = &b;
            }
            if (bester && bester->bbox[3] - bester->bbox[1] > 1.6 * bester->size) bester = nullptr;  // more than one line
            if (bester) {
                double abstand = std::numeric_limits<double>::infinity();
                for (const PageBlock& b : bloecke) {
                    if (&b == bester) continue;
                    const double d = oben ? b.bbox[1] - bester->bbox[3] : bester->bbox[1] - b.bbox[3];
                    // An overlap of less than half a type size still counts as a distance. A block
                    // deeper at the same height is ignored when it lies clear to the left or
                    // right, so a head in two parts can pass. With no other block to measure, the
                    // distance stays infinite and the line passes.
                    if (d > -0.5 * bester->size) abstand = std::min(abstand, d);
                    else if (b.bbox[0] < bester->bbox[2] && bester->bbox[0] < b.bbox[2]) abstand = -1;  // a line beside or across it
                }
                if (!(abstand > bester->size)) bester = nullptr;
            }
            rand.push_back(bester);
        }
        // The wording is not compared, so titles that change from page to page can match. One
        // shared alignment is enough; the last test compares sums of the side edges, twice the
        // centre: 100 to 200 and 90 to 210 both sum to 300, so centred titles of different width
        // agree.
        const auto gleich = [](const PageBlock& a, const PageBlock& b) {
            const auto nah = [](double x, double y, double t) { return std::abs(x - y) <= t; };
            return nah(a.bbox[1], b.bbox[1], 1.0) && nah(a.size, b.size, 0.05) && a.bold == b.bold && a.italic == b.italic &&
                   a.font == b.font &&
                   (nah(a.bbox[0], b.bbox[0], 2.0) || nah(a.bbox[2], b.bbox[2], 2.0) ||
                    nah(a.bbox[0] + a.bbox[2], b.bbox[0] + b.bbox[2], 4.0));
        };
        for (const PageBlock* muster : rand) {
            if (!muster) continue;
            std::size_t treffer = 0;
            // The pattern also matches itself, so on 5 pages two others are enough. Pages without
            // a usable line hold null and add nothing.
            for (const PageBlock* b : rand) treffer += b && gleich(*muster, *b);
            if (treffer >= mindestens) aus.insert(normalize_hf(muster->text));
        }
    }
    return aus;
}

bool seite_nummeriert(const std::vector<LineFragment>& fragments, double page_height) {
    if (!(page_height > 0)) return false;
    return std::any_of(fragments.begin(), fragments.end(), [&](const LineFragment& f) {
        return in_randzone(f.ymid, page_height) && ist_nackte_zahlzeile(f.text);
    });
}

bool seitenzahlen_wiederkehrend(const std::vector<bool>& nummeriert) {
    const auto zahl = static_cast<std::size_t>(std::count(nummeriert.begin(), nummeriert.end(), true));
    if (nummeriert.size() <= 1) return zahl >= 1;
    const auto erste = static_cast<std::size_t>(std::find(nummeriert.begin(), nummeriert.end(), true) - nummeriert.begin());
    // Pages before the first numbered one, such as a cover, do not count against the rule. If the
    // first number of 10 pages is at index 4, 6 pages remain: 4 numbered ones pass with 20 >= 18,
    // 3 fail with 15.
    const std::size_t spanne = erste < nummeriert.size() ? nummeriert.size() - erste : nummeriert.size();
    return zahl >= 2 && 5 * zahl >= 3 * std::max<std::size_t>(1, spanne);
}

Randelement randelement(const LineFragment& f, double page_height, bool zahlen_wiederkehrend, bool erkannt,
                        const std::set<std::u32string>& briefkoepfe) {
    const bool rand = page_height > 0 && in_randzone(f.ymid, page_height);
    // A bare number in the margin is dropped only when numbers recur over the pages; otherwise it
    // may be text and goes on to the tests below.
    if (rand && ist_seitenzier(f.text) && (zahlen_wiederkehrend || !ist_nackte_zahlzeile(f.text)))
        return Randelement::seitenzier;
    const bool unscharf = (erkannt || f.ocr_word) && page_height > 0 && (f.ymid < 0.1 * page_height || f.ymid > 0.9 * page_height);
    // This test applies anywhere on the page; only the flag depends on the place, being set for
    // recognised text in the outer tenth at the top or bottom.
    if (ist_seitenzaehlung_ausgesprochen(f.text, unscharf)) return Randelement::seitenzaehlung;
    if (rand && !briefkoepfe.empty() && ist_briefkopfzeile(f.text) && briefkoepfe.count(normalize_hf(f.text)))
        return Randelement::briefkopf;
    return Randelement::keins;
}

// Judges a letterhead line by itself, without the set of known wordings that randelement requires.
// The kinds randelement tests for first are excluded here too.
bool briefkopfzeile_am_rand(const LineFragment& f, double page_height) {
    return page_height > 0 && in_randzone(f.ymid, page_height) && !ist_seitenzier(f.text) &&
           !ist_seitenzaehlung_ausgesprochen(f.text) && ist_briefkopfzeile(f.text);
}

}  // namespace quarvel::reading
