// The change items of a scanned page pair: wording items from the line pairing, graphic items
// from the ink of line strips, and changes outside the text from the ink of reduced pages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <span>

#include <opencv2/imgproc.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/ocr/scan_compare_zeilen.hpp"

namespace quarvel::ocr {

namespace {

double aehnlichkeit(std::u32string_view a, std::u32string_view b) {
    return engine::BlockMatcher<char32_t>(a, b, false).ratio();
}

// The lag in [-grenze, grenze] at which the profile b, moved back by it, best matches a moved
// profile a (the first largest correlation of the mean-free profiles); 0 when either profile is
// flat. a and b have one length.
int beste_verschiebung(const std::vector<double>& a, const std::vector<double>& b, int grenze) {
    const auto flach = [](const std::vector<double>& p) {
        return p.empty() || std::all_of(p.begin(), p.end(), [&](double v) { return v == p.front(); });
    };
    if (flach(a) || flach(b)) return 0;
    const auto mittelfrei = [](std::vector<double> p) {
        const double m = std::accumulate(p.begin(), p.end(), 0.0) / static_cast<double>(p.size());
        for (double& v : p) v -= m;
        return p;
    };
    const std::vector<double> ma = mittelfrei(a), mb = mittelfrei(b);
    const int n = static_cast<int>(ma.size());
    int bester = 0;
    double bestwert = -std::numeric_limits<double>::infinity();
    for (int lag = -grenze; lag <= grenze; ++lag) {
        double s = 0;
        for (int k = std::max(0, -lag); k < std::min(n, n - lag); ++k) s += mb[static_cast<std::size_t>(k + lag)] * ma[static_cast<std::size_t>(k)];
        if (s > bestwert) {
            bestwert = s;
            bester = lag;
        }
    }
    return bester;
}

std::vector<double> spaltenprofil(const cv::Mat& maske) {
    cv::Mat summe;
    cv::reduce(maske, summe, 0, cv::REDUCE_SUM, CV_64F);
    return std::vector<double>(summe.begin<double>(), summe.end<double>());
}

std::vector<double> zeilenprofil(const cv::Mat& maske) {
    cv::Mat summe;
    cv::reduce(maske, summe, 1, cv::REDUCE_SUM, CV_64F);
    return std::vector<double>(summe.begin<double>(), summe.end<double>());
}

// Set pixels of a that are unset in b.
int ohne(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat rest;
    cv::bitwise_and(a, 1 - b, rest);
    return cv::countNonZero(rest);
}

bool hat_buchstaben(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_alpha(c); });
}

std::u32string verbunden(const std::vector<std::u32string>& teile) {
    std::vector<std::u32string> voll;
    for (const std::u32string& t : teile)
        if (std::u32string s = text::strip(t); !s.empty()) voll.push_back(std::move(s));
    return text::join(voll, U" ");
}

std::u32string woerter_text(const Woerter& woerter) {
    std::vector<std::u32string> texte;
    for (const OcrWord& w : woerter) texte.push_back(w.text);
    return text::join(texte, U" ");
}

std::u32string ohne_blanks(std::u32string_view t) {
    std::u32string aus;
    for (char32_t c : t)
        if (c != U' ') aus += c;
    return aus;
}

Kasten zeilenkasten(const ScanLine& l) { return {l.x0, l.y0, l.x1, l.y1}; }

std::vector<std::u32string> ziffernteile(const ScanLine& l) {
    std::vector<std::u32string> teile;
    for (const OcrWord& w : l.words) {
        if (!_guarded(w.text)) continue;
        std::u32string z;
        for (char32_t c : w.text)
            if (text::is_digit(c)) z += c;
        teile.push_back(std::move(z));
    }
    std::sort(teile.begin(), teile.end());
    return teile;
}

std::u32string gefaltete_buchstaben(const Woerter& woerter) {
    std::vector<std::u32string> folds;
    for (const OcrWord& w : woerter) folds.push_back(_fold(w.text));
    return _letters(text::join(folds, U" "));
}

// A figure added or removed over words whose letters are alike: a stroke or a note over the line
// rather than a changed wording.
bool ziffernstrich(const ScanLine& a, const ScanLine& b, const Woerter& alt, const Woerter& neu, const cv::Mat& alt_grau,
                   const cv::Mat& neu_grau) {
    const std::vector<std::u32string> za = ziffernteile(a), zb = ziffernteile(b);
    if (za == zb) return false;
    const auto& kurz = za.size() <= zb.size() ? za : zb;
    const auto& lang = za.size() <= zb.size() ? zb : za;
    if (!std::includes(lang.begin(), lang.end(), kurz.begin(), kurz.end())) return false;
    const std::u32string la = gefaltete_buchstaben(alt), lb = gefaltete_buchstaben(neu);
    const std::u32string& kuerzer = la.size() <= lb.size() ? la : lb;
    const std::u32string& laenger = la.size() <= lb.size() ? lb : la;
    if (kuerzer.empty()) return false;
    if (!text::contains(laenger, kuerzer) && aehnlichkeit(kuerzer, laenger) < _STROKE_LETTERS) return false;
    return _graphic_residual(alt_grau, neu_grau, a, b) >= _STROKE_RESIDUAL;
}

bool buchstaben_fuer_art(const ScanItem& it) {
    if (it.kind == "repl") return hat_buchstaben(it.old_text) && hat_buchstaben(it.new_text);
    if (it.kind == "ins") return hat_buchstaben(it.new_text);
    if (it.kind == "del") return hat_buchstaben(it.old_text);
    return false;
}

// The words of two wordings less those that match pairwise at the start and then at the end.
std::pair<std::u32string, std::u32string> gekuerzt(std::u32string_view alt, std::u32string_view neu) {
    const std::vector<std::u32string> a = text::split(alt), b = text::split(neu);
    std::size_t vorn = 0, hinten = 0;
    while (vorn < std::min(a.size(), b.size()) && _tok_match(a[vorn], b[vorn])) ++vorn;
    while (hinten < std::min(a.size(), b.size()) - vorn && _tok_match(a[a.size() - 1 - hinten], b[b.size() - 1 - hinten])) ++hinten;
    const auto mitte = [&](const std::vector<std::u32string>& w) {
        return text::join(std::vector<std::u32string>(w.begin() + static_cast<std::ptrdiff_t>(vorn), w.end() - static_cast<std::ptrdiff_t>(hinten)), U" ");
    };
    return {mitte(a), mitte(b)};
}

bool wortlaut(const ScanItem& it) { return it.kind == "repl" || it.kind == "ins" || it.kind == "del"; }

// Whether a line or item from `oben` down to `unten` follows one that ends at `ende` closely enough
// to be read on with it: it starts at most 66 pixels below that end, or above it by less than half
// its own height (at least one pixel). The boxes of neighbouring lines overlap where a descender
// of one reaches below a capital of the next, on a page left a little turned by a few pixels; an
// item of the same line lies beside the other, not below it.
bool darunter(double oben, double unten, double ende) {
    const double abstand = oben - ende;
    return abstand <= _MERGE_GAP && abstand >= -std::max(1.0, (unten - oben) / 2);
}

bool anschliessend(const ScanItem& letztes, const ScanItem& it) {
    return wortlaut(letztes) && wortlaut(it) && buchstaben_fuer_art(letztes) && buchstaben_fuer_art(it) &&
           darunter(it.y_ref, it.y_end, letztes.y_end);
}

void vereinigen(ScanItem& letztes, const ScanItem& it) {
    letztes.old_text = verbunden({letztes.old_text, it.old_text});
    letztes.new_text = verbunden({letztes.new_text, it.new_text});
    if (letztes.box && it.box)
        letztes.box = Kasten{std::min((*letztes.box)[0], (*it.box)[0]), std::min((*letztes.box)[1], (*it.box)[1]),
                             std::max((*letztes.box)[2], (*it.box)[2]), std::max((*letztes.box)[3], (*it.box)[3])};
    else if (!letztes.box)
        letztes.box = it.box;
    letztes.y_end = it.y_end;
}

std::size_t wortzahl(const ScanItem& it) { return text::split(it.old_text).size() + text::split(it.new_text).size(); }

// The line words a wording item stands for: each line with the words [von, bis) it names as
// changed.
struct Stueck {
    const ScanLine* zeile = nullptr;
    std::size_t von = 0, bis = 0;
};
struct Bezug {
    std::vector<Stueck> alt, neu;
};

// The line with the words of `teil`, a stretch taken from its words, as the words it names.
Stueck stueck(const ScanLine& zeile, const Woerter& teil) {
    if (teil.empty()) return {&zeile, 0, 0};
    for (std::size_t k = 0; k + teil.size() <= zeile.words.size(); ++k) {
        const OcrWord& w = zeile.words[k];
        if (w.x0 == teil.front().x0 && w.top == teil.front().top && w.text == teil.front().text) return {&zeile, k, k + teil.size()};
    }
    return {&zeile, 0, zeile.words.size()};
}

// The changed words of a run, told from the whole lines of the run: the words of its old lines
// and of its new lines, each side read on as one stream, are aligned by their folds, and the
// stretches that differ are kept where they hold a word some item of the run names as changed
// (a word the alignment of its own line found changed, not one another scan read otherwise at
// the line's unchanged ends). The words from the first to the last kept stretch, old and new;
// nothing when every stretch of the run is a word that only moved. A deletion or an insertion
// that runs over a line break is named so with its own words, where the items of single lines
// and their joined wordings would name words that only moved to the next line.
std::optional<std::pair<std::u32string, std::u32string>> laufwoerter(const std::vector<Bezug>& bezuege) {
    struct Seite {
        std::vector<const OcrWord*> woerter;
        std::vector<std::u32string> schluessel;
        std::vector<bool> genannt;
    };
    const auto seite = [&](bool alt) {
        std::vector<const ScanLine*> zeilen;
        std::map<const ScanLine*, std::vector<bool>> marken;
        for (const Bezug& b : bezuege)
            for (const Stueck& s : alt ? b.alt : b.neu) {
                if (!s.zeile) continue;
                auto [it, neu] = marken.try_emplace(s.zeile, s.zeile->words.size(), false);
                if (neu) zeilen.push_back(s.zeile);
                for (std::size_t k = s.von; k < std::min(s.bis, s.zeile->words.size()); ++k) it->second[k] = true;
            }
        Seite aus;
        for (const ScanLine* z : zeilen)
            for (std::size_t k = 0; k < z->words.size(); ++k) {
                const OcrWord& w = z->words[k];
                std::u32string f = _fold(w.text);
                aus.woerter.push_back(&w);
                aus.schluessel.push_back(f.empty() ? w.text : std::move(f));
                aus.genannt.push_back(marken[z][k]);
            }
        return aus;
    };
    const Seite a = seite(true), b = seite(false);
    // Each side is a few lines; a run as long as a page of changed lines keeps its joined wordings.
    if (a.woerter.empty() && b.woerter.empty()) return std::nullopt;
    if (a.woerter.size() * b.woerter.size() > 4'000'000) return std::nullopt;
    const engine::BlockMatcher<std::u32string> matcher(a.schluessel, b.schluessel, false);
    std::optional<engine::Opcode> erste, letzte;
    for (const engine::Opcode& op : matcher.opcodes()) {
        if (op.tag == engine::Tag::equal) continue;
        bool genannt = false;
        for (std::size_t i = op.i1; i < op.i2 && !genannt; ++i) genannt = a.genannt[i];
        for (std::size_t j = op.j1; j < op.j2 && !genannt; ++j) genannt = b.genannt[j];
        if (!genannt) continue;
        if (!erste) erste = op;
        letzte = op;
    }
    if (!erste) return std::pair<std::u32string, std::u32string>{};
    const auto text_von = [](const Seite& s, std::size_t von, std::size_t bis) {
        std::vector<std::u32string> texte;
        for (std::size_t k = von; k < bis; ++k) texte.push_back(s.woerter[k]->text);
        return text::join(texte, U" ");
    };
    return std::pair{text_von(a, erste->i1, letzte->i2), text_von(b, erste->j1, letzte->j2)};
}

// The items of a page in the order of the line pairing. An item is joined into the last one when
// both are of one wording kind, carry letters, and the new one lies below the last one (darunter);
// otherwise added. Wording items that follow each other so closely, of whatever
// kind, form a run: when words moved between them (a line that changed pushes its last words onto
// the next line or takes them from it), the run is one change, whose wordings are the words of
// its lines that changed (laufwoerter; where the lines are not known, the run's joined wordings
// less the words they share at both ends); a run that then has no word changed is no change at
// all.
class Befundliste {
public:
    void anfuegen(ScanItem it, Bezug bezug = {}) {
        if (!items_.empty() && !fest_.back() && anschliessend(items_.back(), it)) {
            if (items_.back().kind == it.kind) {
                vereinigen(items_.back(), it);
                Bezug& b = bezuege_.back();
                b.alt.insert(b.alt.end(), bezug.alt.begin(), bezug.alt.end());
                b.neu.insert(b.neu.end(), bezug.neu.begin(), bezug.neu.end());
                return;
            }
            items_.push_back(std::move(it));
            bezuege_.push_back(std::move(bezug));
            laeufe_.push_back(laeufe_.back());
            fest_.push_back(false);
            return;
        }
        const double oben = it.y_ref, unten = it.y_end;
        grafik(std::move(it));
        bezuege_.back() = std::move(bezug);
        // The unchanged line just above starts the run's wording.
        if (vorher_ && darunter(oben, unten, vorher_->second))
            kontext_[laeufe_.back()].first = vorher_->first;
    }

    // A line pair read alike (y0, y1: its new line's top and bottom): no item, but the wording of
    // a run of items next to it reads on into its words: a change that starts or ends at a line
    // break is named with the words on both sides of the break.
    void gleich(Bezug bezug, double y0, double y1) {
        if (!items_.empty() && !fest_.back() && wortlaut(items_.back())) {
            auto& hinten = kontext_[laeufe_.back()].second;
            if (!hinten && darunter(y0, y1, items_.back().y_end)) hinten = bezug;
        }
        vorher_ = std::pair(std::move(bezug), y1);
    }

    void grafik(ScanItem it) {
        items_.push_back(std::move(it));
        bezuege_.emplace_back();
        laeufe_.push_back(items_.size());
        fest_.push_back(false);
    }

    // An item that stands on its own: nothing is joined into it, and no run takes it in (a
    // changed character whose words the runs would trim away as alike).
    void fest(ScanItem it) {
        grafik(std::move(it));
        fest_.back() = true;
    }

    std::vector<ScanItem> fertig() && {
        std::vector<ScanItem> aus;
        for (std::size_t k = 0; k < items_.size();) {
            std::size_t ende = k + 1;
            while (ende < items_.size() && laeufe_[ende] == laeufe_[k]) ++ende;
            if (ende - k == 1) {
                // An item of joined lines names the words its lines changed, read on over the
                // breaks between them, where that adds no more than the word on either side of a
                // break (two changes on neighbouring lines keep their own words).
                ScanItem& it = items_[k];
                const std::optional<std::pair<std::u32string, std::u32string>> eigene =
                    wortlaut(it) && !fest_[k] && (!bezuege_[k].alt.empty() || !bezuege_[k].neu.empty()) ? laufwoerter(mit_kontext(k, ende))
                                                                                                        : std::nullopt;
                if (eigene && (!eigene->first.empty() || !eigene->second.empty())) {
                    ScanItem neu = it;
                    std::tie(neu.old_text, neu.new_text) = *eigene;
                    if (wortzahl(neu) <= wortzahl(it) + 2) {
                        neu.kind = neu.old_text.empty() ? "ins" : neu.new_text.empty() ? "del" : "repl";
                        it = std::move(neu);
                    }
                }
                aus.push_back(std::move(it));
                k = ende;
                continue;
            }
            ScanItem lauf = items_[k];
            std::size_t woerter = wortzahl(items_[k]);
            bool bekannt = !bezuege_[k].alt.empty() || !bezuege_[k].neu.empty();
            for (std::size_t j = k + 1; j < ende; ++j) {
                vereinigen(lauf, items_[j]);
                woerter += wortzahl(items_[j]);
                bekannt = bekannt && (!bezuege_[j].alt.empty() || !bezuege_[j].neu.empty());
            }
            std::optional<std::pair<std::u32string, std::u32string>> eigene;
            if (bekannt) eigene = laufwoerter(mit_kontext(k, ende));
            if (eigene)
                std::tie(lauf.old_text, lauf.new_text) = std::move(*eigene);
            else
                std::tie(lauf.old_text, lauf.new_text) = gekuerzt(lauf.old_text, lauf.new_text);
            if (wortzahl(lauf) < woerter) {
                if (!lauf.old_text.empty() || !lauf.new_text.empty()) {
                    lauf.kind = lauf.old_text.empty() ? "ins" : lauf.new_text.empty() ? "del" : "repl";
                    aus.push_back(std::move(lauf));
                }
            } else {
                for (std::size_t j = k; j < ende; ++j) aus.push_back(std::move(items_[j]));
            }
            k = ende;
        }
        std::stable_sort(aus.begin(), aus.end(), [](const ScanItem& a, const ScanItem& b) { return a.y_ref < b.y_ref; });
        return aus;
    }

private:
    // The line words of the items [k, ende) of one run, with the unchanged lines before and after it.
    std::vector<Bezug> mit_kontext(std::size_t k, std::size_t ende) const {
        std::vector<Bezug> aus;
        const auto it = kontext_.find(laeufe_[k]);
        if (it != kontext_.end() && it->second.first) aus.push_back(*it->second.first);
        aus.insert(aus.end(), bezuege_.begin() + static_cast<std::ptrdiff_t>(k), bezuege_.begin() + static_cast<std::ptrdiff_t>(ende));
        if (it != kontext_.end() && it->second.second) aus.push_back(*it->second.second);
        return aus;
    }

    std::vector<ScanItem> items_;
    std::optional<std::pair<Bezug, double>> vorher_;  // the last line pair read alike, its new line's bottom
    std::map<std::size_t, std::pair<std::optional<Bezug>, std::optional<Bezug>>> kontext_;  // per run: lines before, after
    std::vector<Bezug> bezuege_;       // the line words of each item, where known
    std::vector<std::size_t> laeufe_;  // the run of each item: items of one run share the number
    std::vector<bool> fest_;           // items that stand on their own
};

// The shifts, in reduced pixels, that lay the old page onto the new one, row by row: each row of
// the new page takes the shift of the unchanged line pair (equal keys) whose new line lies
// nearest to it, an old line the shift of the pair whose old line lies nearest; the page's shift
// where no line is unchanged. The old page's coordinates are scaled to the new page's size first.
class Ortsversatz {
public:
    Ortsversatz(const std::vector<ScanLine>& alte, const std::vector<ScanLine>& neue, double fx, double fy,
                std::pair<int, int> seite)
        : fy_(fy), seite_(seite) {
        std::vector<std::u32string> ka, kb;
        for (const ScanLine& l : alte) ka.push_back(_line_key(l));
        for (const ScanLine& l : neue) kb.push_back(_line_key(l));
        const engine::BlockMatcher<std::u32string> matcher(ka, kb, false);
        for (const engine::Opcode& op : matcher.opcodes()) {
            if (op.tag != engine::Tag::equal) continue;
            for (std::size_t k = 0; k < op.i2 - op.i1; ++k) {
                const ScanLine &a = alte[op.i1 + k], &b = neue[op.j1 + k];
                if (ka[op.i1 + k].size() < 3 || !std::isfinite(a.x0 + a.x1 + a.y0 + a.y1 + b.x0 + b.x1 + b.y0 + b.y1)) continue;
                const double ay = (a.y0 + a.y1) / 2 * fy, by = (b.y0 + b.y1) / 2;
                paare_.push_back({ay, by, reduziert(by - ay), reduziert((b.x0 + b.x1) / 2 - (a.x0 + a.x1) / 2 * fx)});
            }
        }
    }

    // (rows, columns) at the row y of the new page, or at an old line.
    std::pair<int, int> an_neuer_zeile(double y) const { return naechstes(y, false); }
    std::pair<int, int> an_alter_zeile(const ScanLine& l) const { return naechstes((l.y0 + l.y1) / 2 * fy_, true); }

    // The mask of the old page (reduced) moved into the new page's frame; vacated pixels unset.
    cv::Mat verlegen(const cv::Mat& maske) const {
        if (paare_.empty()) return _verschieben(maske, seite_.first, seite_.second);
        cv::Mat aus = cv::Mat::zeros(maske.size(), maske.type());
        for (int y = 0; y < maske.rows; ++y) {
            const auto [dy, dx] = an_neuer_zeile((y + 0.5) * _REST_SKALA);
            const int quelle = y - dy, breite = maske.cols - std::abs(dx);
            if (quelle < 0 || quelle >= maske.rows || breite <= 0) continue;
            maske.row(quelle).colRange(std::max(0, -dx), std::max(0, -dx) + breite)
                .copyTo(aus.row(y).colRange(std::max(0, dx), std::max(0, dx) + breite));
        }
        return aus;
    }

private:
    struct Paar {
        double alt_y, neu_y;  // line middles, full pixels in the new page's frame
        int dy, dx;           // reduced pixels
    };

    static int reduziert(double v) { return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6) / _REST_SKALA)); }

    std::pair<int, int> naechstes(double y, bool alt) const {
        if (paare_.empty()) return seite_;
        const Paar* bestes = &paare_.front();
        for (const Paar& p : paare_)
            if (std::abs((alt ? p.alt_y : p.neu_y) - y) < std::abs((alt ? bestes->alt_y : bestes->neu_y) - y)) bestes = &p;
        return {bestes->dy, bestes->dx};
    }

    double fy_;
    std::pair<int, int> seite_;
    std::vector<Paar> paare_;
};

// Every pixel of the reduced page that holds any ink of the full page (Otsu at full size): a
// rule one or two pixels thick is averaged away or kept by the reduction depending on where it
// falls between the reduced rows, so the reduced ink of one scan is excused only where the other
// scan has no ink at all.
cv::Mat jede_tinte(const cv::Mat& grau, cv::Size klein) {
    cv::Mat tinte = _otsu_binary_inv(grau), anteil;
    tinte *= 255;  // in place: a page-sized image fewer
    cv::resize(tinte, anteil, klein, 0, 0, cv::INTER_AREA);
    return (anteil > 0) & 1;
}

ScanItem grafik(const ScanLine& neu) { return {"graphic", {}, {}, zeilenkasten(neu), neu.y0, neu.y1}; }

// The two pages of a pair as the other side of a line read on one of them only. The recognition
// of two scans of one page does not read the same words: a list number beside a heading, a word
// in a table cell or the start of a line may be read on one scan and passed over on the other.
// Such words are no change when their ink lies at their place on the other page. Their place
// there is given by the unchanged line pair nearest to them; the ink masks of the whole pages
// (Otsu) are made when first asked for.
class Gegenseiten {
public:
    Gegenseiten(const cv::Mat& alt_grau, const cv::Mat& neu_grau, const std::vector<Zeilenpaar>& pairs)
        : grau_{alt_grau, neu_grau} {
        for (const Zeilenpaar& p : pairs)
            if ((p.kind == "equal" || p.kind == "noise") && p.alt && p.neu) anker_.emplace_back(p.alt, p.neu);
    }

    // Whether the old line lies, moved onto the new page, where the new line lies (its rows
    // overlapping within the vertical search): then the two are one line read differently or
    // changed; else the pairing only put them together.
    bool an_einer_stelle(const ScanLine& a, const ScanLine& b) const {
        const double dy = versatz(a.y0, a.y1, true)[1];
        return a.y0 + dy < b.y1 + _STRIP_SUCHE && b.y0 < a.y1 + dy + _STRIP_SUCHE;
    }

    // Whether the ink under the box of the old page (alt) or of the new one lies at its place on
    // the other page: the other page searched within 30 pixels sideways and 12 up and down of the
    // place (normalised correlation), and of the ink of both under 0.12 found on one side only
    // (each dilated by 2). A box with fewer than 20 pixels of ink is never found.
    bool gegenueber(const std::optional<Kasten>& box, bool alt) const {
        try {
            if (!box || grau_[0].empty() || grau_[1].empty()) return false;
            const int von = alt ? 0 : 1, nach = 1 - von;
            const auto [dx, dy] = [&] {
                const std::array<double, 2> v = versatz((*box)[1], (*box)[3], alt);
                return alt ? std::pair(v[0], v[1]) : std::pair(-v[0], -v[1]);
            }();
            const cv::Rect quelle = cv::Rect(cv::Point(static_cast<int>(std::floor((*box)[0])) - 6, static_cast<int>(std::floor((*box)[1])) - 6),
                                             cv::Point(static_cast<int>(std::ceil((*box)[2])) + 6, static_cast<int>(std::ceil((*box)[3])) + 6)) &
                                    cv::Rect(0, 0, grau_[von].cols, grau_[von].rows);
            if (quelle.area() <= 0) return false;
            const cv::Mat tq = tinte(von)(quelle);
            const int nq = cv::countNonZero(tq);
            if (nq < 20) return false;
            const cv::Rect suche(quelle.x + static_cast<int>(std::lround(dx)) - _SHIFT_MAX, quelle.y + static_cast<int>(std::lround(dy)) - _STRIP_SUCHE,
                                 quelle.width + 2 * _SHIFT_MAX, quelle.height + 2 * _STRIP_SUCHE);
            const cv::Rect da = suche & cv::Rect(0, 0, grau_[nach].cols, grau_[nach].rows);
            if (da.area() <= 0) return false;
            cv::Mat feld(suche.size(), CV_8UC1, cv::Scalar(255)), feld_tinte = cv::Mat::zeros(suche.size(), CV_8U);
            grau_[nach](da).copyTo(feld(da - suche.tl()));
            tinte(nach)(da).copyTo(feld_tinte(da - suche.tl()));
            cv::Mat guete;
            cv::matchTemplate(feld, grau_[von](quelle), guete, cv::TM_CCOEFF_NORMED);
            cv::Point bester;
            cv::minMaxLoc(guete, nullptr, nullptr, nullptr, &bester);
            const cv::Mat tn = feld_tinte(cv::Rect(bester, quelle.size()));
            const double einseitig = ohne(tq, _dilate_bool(tn, 2)) + ohne(tn, _dilate_bool(tq, 2));
            return einseitig < _GRAPHIC_RESIDUAL * (nq + cv::countNonZero(tn));
        } catch (const cv::Exception&) {
            return false;
        }
    }

    // The largest patch of ink one line has and the other lacks.
    struct Fleck {
        int pixel = 0;           // its size
        bool gestapelt = false;  // ink both pages show lies over or under it in its columns
    };

    // The largest patch of ink (pixels, 8-connected) that lies under the new box on the new page
    // or under the old box on the old page but not on the other page, after the new box is laid
    // where it matches the old page best (normalised correlation, within 12 pixels sideways and
    // 8 up and down of the old box), the other side's faint ink (grey under 200) widened by 2
    // pixels against it: a letter, a comma or a dot one line has and the other lacks. It is
    // stacked where ink both pages show, at least half its size, lies in its columns above or
    // below its rows: the comma under a semicolon's dot, the dot over a comma's tail. Nothing
    // when either box lies off its page.
    Fleck einseitiger_fleck(const Kasten& alt_box, const Kasten& neu_box) const {
        try {
            if (grau_[0].empty() || grau_[1].empty()) return {};
            const cv::Rect seite_b(0, 0, grau_[1].cols, grau_[1].rows), seite_a(0, 0, grau_[0].cols, grau_[0].rows);
            const auto rechteck = [](const Kasten& k, int rand) {
                return cv::Rect(cv::Point(static_cast<int>(std::floor(k[0])) - rand, static_cast<int>(std::floor(k[1])) - rand),
                                cv::Point(static_cast<int>(std::ceil(k[2])) + rand, static_cast<int>(std::ceil(k[3])) + rand));
            };
            const cv::Rect nb = rechteck(neu_box, 3) & seite_b;
            const cv::Rect ab = rechteck(alt_box, 3);
            if (nb.area() <= 0 || (ab & seite_a).area() <= 0) return {};
            // Where the new box lies on the old page.
            constexpr int quer = 12, hoch = 8;
            const cv::Point erwartet(ab.x + (ab.width - nb.width) / 2, ab.y + (ab.height - nb.height) / 2);
            const cv::Rect suche(erwartet.x - quer, erwartet.y - hoch, nb.width + 2 * quer, nb.height + 2 * hoch);
            cv::Mat feld(suche.size(), CV_8UC1, cv::Scalar(255));
            const cv::Rect da = suche & seite_a;
            if (da.area() <= 0) return {};
            grau_[0](da).copyTo(feld(da - suche.tl()));
            cv::Mat guete;
            cv::matchTemplate(feld, grau_[1](nb), guete, cv::TM_CCOEFF_NORMED);
            cv::Point bester;
            cv::minMaxLoc(guete, nullptr, nullptr, nullptr, &bester);
            const cv::Point versatz = suche.tl() + bester - nb.tl();  // new page -> old page
            // Both boxes in the new page's frame; each side's ink over their union.
            const cv::Rect vereint = (nb | (ab - versatz)) & seite_b & ((seite_a - versatz));
            if (vereint.area() <= 0) return {};
            // Ink of one side counts as missing on the other only where that side shows not even
            // faint ink nearby: a thin quote mark or a speck one scan renders a shade lighter
            // falls under the other scan's threshold, but is there.
            const cv::Mat tb = tinte(1)(vereint), ta = tinte(0)(vereint + versatz);
            const cv::Mat fb = (grau_[1](vereint) < _ZEICHEN_BLASS) / 255, fa = (grau_[0](vereint + versatz) < _ZEICHEN_BLASS) / 255;
            cv::Mat nur_b, nur_a, einseitig;
            cv::bitwise_and(tb, 1 - _dilate_bool(fa, 2), nur_b);
            cv::bitwise_and(ta, 1 - _dilate_bool(fb, 2), nur_a);
            cv::bitwise_or(nur_b, nur_a, einseitig);
            cv::Mat marken, werte, mitten;
            const int n = cv::connectedComponentsWithStats(einseitig, marken, werte, mitten, 8, CV_32S);
            int groesster = 0;
            for (int k = 1; k < n; ++k)
                if (werte.at<int>(k, cv::CC_STAT_AREA) > (groesster ? werte.at<int>(groesster, cv::CC_STAT_AREA) : 0)) groesster = k;
            if (!groesster) return {};
            const int flaeche = werte.at<int>(groesster, cv::CC_STAT_AREA);
            const int x = werte.at<int>(groesster, cv::CC_STAT_LEFT), w = werte.at<int>(groesster, cv::CC_STAT_WIDTH);
            const int y = werte.at<int>(groesster, cv::CC_STAT_TOP), h = werte.at<int>(groesster, cv::CC_STAT_HEIGHT);
            const cv::Mat gemeinsam = tb & ta;
            const int ueber = y > 0 ? cv::countNonZero(gemeinsam(cv::Rect(x, 0, w, y))) : 0;
            const int unter = y + h < gemeinsam.rows ? cv::countNonZero(gemeinsam(cv::Rect(x, y + h, w, gemeinsam.rows - y - h))) : 0;
            return {flaeche, 2 * std::max(ueber, unter) >= flaeche};
        } catch (const cv::Exception&) {
            return {};
        }
    }

private:
    // (dx, dy) from the old page to the new one at the rows y0..y1 of the old page (alt) or of
    // the new one: the shift of the line pair whose line on that page lies nearest; (0, 0) when
    // no line pair is unchanged.
    std::array<double, 2> versatz(double y0, double y1, bool alt) const {
        const ScanLine* a = nullptr;
        const ScanLine* b = nullptr;
        double naechste = std::numeric_limits<double>::infinity();
        for (const auto& [pa, pb] : anker_) {
            const ScanLine& l = alt ? *pa : *pb;
            const double d = std::abs((l.y0 + l.y1) - (y0 + y1)) / 2;
            if (d < naechste) {
                naechste = d;
                a = pa;
                b = pb;
            }
        }
        if (!a) return {0.0, 0.0};
        return {b->x0 - a->x0, b->y0 - a->y0};
    }

    const cv::Mat& tinte(int seite) const {
        if (!tinte_[seite]) tinte_[seite] = _otsu_binary_inv(grau_[seite]);
        return *tinte_[seite];
    }

    std::array<cv::Mat, 2> grau_;
    std::vector<std::pair<const ScanLine*, const ScanLine*>> anker_;
    mutable std::array<std::optional<cv::Mat>, 2> tinte_;
};

// A word's text with its typographic quotes made plain: the recognition reads a quote as curly
// on one scan and straight on the other, and no reader of the comparison cares.
std::u32string lesart(std::u32string_view t) {
    std::u32string aus;
    for (char32_t c : text::nfkc(t)) {
        if (c == U'\u2018' || c == U'\u2019' || c == U'\u201A' || c == U'\u2032' || c == U'`' || c == U'\u00B4')
            aus += U'\'';
        else if (c == U'\u201C' || c == U'\u201D' || c == U'\u201E' || c == U'\u2033' || c == U'\u00AB' || c == U'\u00BB')
            aus += U'"';
        else
            aus += c;
    }
    return aus;
}

bool sicher_gelesen(std::span<const OcrWord> woerter, double schwelle = _ZEICHEN_SICHER) {
    return std::all_of(woerter.begin(), woerter.end(), [&](const OcrWord& w) { return w.conf && *w.conf >= schwelle; });
}

// Whether two readings of a stretch differ only in marks read as other marks at their places:
// of equal length, and wherever they differ, neither reads a letter or a figure.
bool marke_getauscht(std::span<const std::u32string> alt, std::span<const std::u32string> neu) {
    const std::u32string a = text::join(std::vector<std::u32string>(alt.begin(), alt.end()), U" ");
    const std::u32string b = text::join(std::vector<std::u32string>(neu.begin(), neu.end()), U" ");
    if (a.size() != b.size() || a == b) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && (text::is_alnum(a[i]) || text::is_alnum(b[i]) || a[i] == U' ' || b[i] == U' ')) return false;
    return true;
}

Kasten wortkasten(std::span<const OcrWord> woerter) {
    Kasten k{woerter.front().x0, woerter.front().top, woerter.front().x1, woerter.front().bottom};
    for (const OcrWord& w : woerter) k = {std::min(k[0], w.x0), std::min(k[1], w.top), std::max(k[2], w.x1), std::max(k[3], w.bottom)};
    return k;
}

// A stretch of words two readings of one line differ in: old words [i1, i2), new words [j1, j2).
struct Strecke {
    std::size_t i1, i2, j1, j2;
};

// The stretches in which two readings of one line differ in a character that the recognition and
// the ink both vouch for: the words of both readings aligned by their texts, and a differing
// stretch taken as real only when a patch of ink of at least _ZEICHEN_FLECK times the square of
// the line's word height lies under it on one page only (a semicolon's dot, a comma, a changed
// letter) and every word of it was read with a confidence of at least _ZEICHEN_SICHER on both
// sides, or, where only marks turned into other marks, of at least _ZEICHEN_TAUSCH_SICHER with
// the patch stacked on ink both pages show. A stretch one reading lacks is compared with the
// place beside the nearest words both readings share. None when every difference may be a
// misreading.
std::vector<Strecke> zeichenwechsel(const ScanLine& a, const ScanLine& b, const Gegenseiten& seiten) {
    std::vector<std::u32string> ta, tb;
    for (const OcrWord& w : a.words) ta.push_back(lesart(w.text));
    for (const OcrWord& w : b.words) tb.push_back(lesart(w.text));
    if (ta == tb || b.words.empty()) return {};
    std::vector<double> hoehen;
    for (const OcrWord& w : b.words) hoehen.push_back(std::max(1.0, w.bottom - w.top));
    std::nth_element(hoehen.begin(), hoehen.begin() + static_cast<std::ptrdiff_t>(hoehen.size() / 2), hoehen.end());
    const double h = hoehen[hoehen.size() / 2];
    const int mindestens = std::max(6, static_cast<int>(std::lround(_ZEICHEN_FLECK * h * h)));
    const std::span<const OcrWord> wa(a.words), wb(b.words);
    const engine::BlockMatcher<std::u32string> matcher(ta, tb, false);
    const std::vector<engine::Opcode> ops = matcher.opcodes();
    // The shift from the old words to the new ones next to a stretch: the nearest words both
    // readings share, else the line's.
    const auto nachbarversatz = [&](std::size_t k) {
        for (std::size_t d = 1; d <= ops.size(); ++d)
            for (const std::size_t n : {k - d, k + d})
                if (n < ops.size() && ops[n].tag == engine::Tag::equal) {
                    const OcrWord& x = wa[ops[n].i1];
                    const OcrWord& y = wb[ops[n].j1];
                    return std::array<double, 2>{y.x0 - x.x0, y.top - x.top};
                }
        return std::array<double, 2>{b.x0 - a.x0, b.y0 - a.y0};
    };
    std::vector<Strecke> echt;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const engine::Opcode& op = ops[k];
        if (op.tag == engine::Tag::equal) continue;
        // Words replaced one for one are judged word by word: a misread word beside a changed
        // one neither hides the change nor becomes part of it.
        std::vector<Strecke> teile;
        if (op.tag == engine::Tag::replace && op.i2 - op.i1 == op.j2 - op.j1)
            for (std::size_t w = 0; w < op.i2 - op.i1; ++w) teile.push_back({op.i1 + w, op.i1 + w + 1, op.j1 + w, op.j1 + w + 1});
        else
            teile.push_back({op.i1, op.i2, op.j1, op.j2});
        for (const Strecke& t : teile) {
            const std::span<const OcrWord> alt = wa.subspan(t.i1, t.i2 - t.i1), neu = wb.subspan(t.j1, t.j2 - t.j1);
            if (alt.size() == 1 && neu.size() == 1 && ta[t.i1] == tb[t.j1]) continue;
            const bool sicher = sicher_gelesen(alt) && sicher_gelesen(neu);
            const bool getauscht = !sicher && sicher_gelesen(alt, _ZEICHEN_TAUSCH_SICHER) && sicher_gelesen(neu, _ZEICHEN_TAUSCH_SICHER) &&
                                   marke_getauscht(std::span(ta).subspan(t.i1, t.i2 - t.i1), std::span(tb).subspan(t.j1, t.j2 - t.j1));
            if (!sicher && !getauscht) continue;
            const auto [dx, dy] = nachbarversatz(k);
            const Kasten ka = alt.empty() ? Kasten{wortkasten(neu)[0] - dx, wortkasten(neu)[1] - dy, wortkasten(neu)[2] - dx, wortkasten(neu)[3] - dy}
                                          : wortkasten(alt);
            const Kasten kb = neu.empty() ? Kasten{ka[0] + dx, ka[1] + dy, ka[2] + dx, ka[3] + dy} : wortkasten(neu);
            const Gegenseiten::Fleck fleck = seiten.einseitiger_fleck(ka, kb);
            if (fleck.pixel >= mindestens && (sicher || fleck.gestapelt)) echt.push_back(t);
        }
    }
    return echt;
}

// Whether the changed words of a line pair are the same words with words read on one side only,
// at one place or more (a list number, a word read twice), each stretch of them held unread at its
// place by the other scan: the words aligned by their folds, and no stretch replaced by another.
bool nur_ungelesene_woerter(const Woerter& alt, const Woerter& neu, const Gegenseiten& seiten) {
    std::vector<std::u32string> fa, fb;
    for (const OcrWord& w : alt) fa.push_back(_fold(w.text));
    for (const OcrWord& w : neu) fb.push_back(_fold(w.text));
    const engine::BlockMatcher<std::u32string> matcher(fa, fb, false);
    bool einseitig = false;
    for (const engine::Opcode& o : matcher.opcodes()) {
        if (o.tag == engine::Tag::equal) continue;
        if (o.i1 != o.i2 && o.j1 != o.j2) return false;
        const bool weg = o.i1 != o.i2;
        const std::span<const OcrWord> teil = weg ? std::span<const OcrWord>(alt).subspan(o.i1, o.i2 - o.i1)
                                                  : std::span<const OcrWord>(neu).subspan(o.j1, o.j2 - o.j1);
        if (!seiten.gegenueber(wortkasten(teil), weg)) return false;
        einseitig = true;
    }
    return einseitig;
}

}  // namespace

std::optional<cv::Mat> _strip(const cv::Mat& grau, const ScanLine& line, int margin) {
    if (grau.empty() || !std::isfinite(line.x0 + line.x1 + line.y0 + line.y1)) return std::nullopt;
    const auto klemmen = [](double v, int groesse) {
        return static_cast<int>(std::clamp(std::floor(v), 0.0, static_cast<double>(groesse)));
    };
    const int x0 = klemmen(line.x0 - margin, grau.cols), x1 = klemmen(line.x1 + margin, grau.cols);
    const int y0 = klemmen(line.y0 - margin, grau.rows), y1 = klemmen(line.y1 + margin, grau.rows);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return grau(cv::Rect(x0, y0, x1 - x0, y1 - y0));
}

cv::Mat _otsu_binary_inv(const cv::Mat& grau) {
    // The threshold writes every pixel of the mask: a mask of zeros is made for an empty image only.
    if (grau.empty()) return cv::Mat::zeros(grau.size(), CV_8U);
    CV_Assert(grau.type() == CV_8UC1);
    // Counted in whole numbers (a page has millions of pixels; adding them up as reals is slow).
    std::array<std::uint32_t, 256> zahl{};
    for (int y = 0; y < grau.rows; ++y) {
        const std::uint8_t* z = grau.ptr<std::uint8_t>(y);
        for (int x = 0; x < grau.cols; ++x) ++zahl[z[x]];
    }
    std::array<double, 256> anteil{};
    const double gesamt = static_cast<double>(grau.total());
    double M = 0;
    for (int v = 0; v < 256; ++v) {
        anteil[static_cast<std::size_t>(v)] = zahl[static_cast<std::size_t>(v)] / gesamt;
        M += v * anteil[static_cast<std::size_t>(v)];
    }
    int schwelle = 127;
    double beste = -1, w = 0, m = 0;
    for (int t = 0; t < 256; ++t) {
        w += anteil[static_cast<std::size_t>(t)];
        m += t * anteil[static_cast<std::size_t>(t)];
        const double nenner = w * (1 - w);
        if (!(nenner > 0)) continue;
        const double varianz = (M * w - m) * (M * w - m) / nenner;
        if (varianz > beste) {
            beste = varianz;
            schwelle = t;
        }
    }
    cv::Mat aus;
    cv::threshold(grau, aus, schwelle, 1, cv::THRESH_BINARY_INV);  // 1 where grau <= schwelle
    return aus;
}

cv::Mat _dilate_bool(const cv::Mat& maske, int r) {
    if (maske.empty() || r <= 0) return maske.clone();
    cv::Mat aus;
    cv::dilate(maske, aus, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1)), cv::Point(-1, -1), 1,
               cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return aus;
}

cv::Mat _verschieben(const cv::Mat& maske, int dy, int dx) {
    cv::Mat aus = cv::Mat::zeros(maske.size(), maske.type());
    const int breite = maske.cols - std::abs(dx), hoehe = maske.rows - std::abs(dy);
    if (breite <= 0 || hoehe <= 0) return aus;
    maske(cv::Rect(std::max(0, -dx), std::max(0, -dy), breite, hoehe))
        .copyTo(aus(cv::Rect(std::max(0, dx), std::max(0, dy), breite, hoehe)));
    return aus;
}

cv::Point _beste_stelle(const cv::Mat& feld, const cv::Mat& muster) {
    const auto ganz = [&] {
        cv::Mat guete;
        cv::matchTemplate(feld, muster, guete, cv::TM_CCOEFF_NORMED);
        cv::Point bester;
        cv::minMaxLoc(guete, nullptr, nullptr, nullptr, &bester);
        return bester;
    };
    const cv::Size spiel(feld.cols - muster.cols, feld.rows - muster.rows);
    // Small patterns and small searches are searched whole; so is a pattern of one grey.
    if (muster.total() < 4096 || spiel.width < 8 || spiel.height < 8 || muster.rows < 16 || muster.cols < 16) return ganz();
    const double n = static_cast<double>(muster.total());
    const double summe_m = cv::sum(muster)[0], quadrate_m = muster.dot(muster);
    const double streuung_m = quadrate_m - summe_m * summe_m / n;
    if (!(streuung_m > 0)) return ganz();
    // Both halved (the mean of 2 x 2 pixels) and searched whole.
    const auto halb = [](const cv::Mat& m) {
        cv::Mat h;
        cv::resize(m(cv::Rect(0, 0, m.cols & ~1, m.rows & ~1)), h, cv::Size(m.cols / 2, m.rows / 2), 0, 0, cv::INTER_AREA);
        return h;
    };
    cv::Mat grob;
    cv::matchTemplate(halb(feld), halb(muster), grob, cv::TM_CCOEFF_NORMED);
    double grob_bestes = 0;
    cv::minMaxLoc(grob, nullptr, &grob_bestes);
    // Every halved place within 0.05 of the best, the best first (at most four), searched at full
    // size within two pixels of where it lies.
    std::vector<std::pair<float, cv::Point>> orte;
    for (int y = 0; y < grob.rows; ++y)
        for (int x = 0; x < grob.cols; ++x)
            if (grob.at<float>(y, x) >= grob_bestes - 0.05) orte.push_back({grob.at<float>(y, x), {2 * x, 2 * y}});
    std::stable_sort(orte.begin(), orte.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (orte.size() > 4) orte.resize(4);
    constexpr int NAH = 2;
    cv::Mat gewertet = cv::Mat::zeros(spiel.height + 1, spiel.width + 1, CV_8U);
    cv::Point bester(-1, -1);
    double bestwert = -std::numeric_limits<double>::infinity();
    for (const auto& [wert, ort] : orte) {
        const cv::Rect nah = cv::Rect(ort.x - NAH, ort.y - NAH, 2 * NAH + 1, 2 * NAH + 1) & cv::Rect(0, 0, spiel.width + 1, spiel.height + 1);
        if (nah.area() <= 0) continue;
        // Sums of the field's grey values and of their squares under every place searched.
        cv::Mat summen, quadrate;
        cv::integral(feld(cv::Rect(nah.tl(), nah.size() + muster.size() - cv::Size(1, 1))), summen, quadrate, CV_64F, CV_64F);
        for (int y = nah.y; y < nah.y + nah.height; ++y)
            for (int x = nah.x; x < nah.x + nah.width; ++x) {
                if (gewertet.at<std::uint8_t>(y, x)) continue;
                gewertet.at<std::uint8_t>(y, x) = 1;
                const int iy = y - nah.y, ix = x - nah.x;
                const auto flaeche = [&](const cv::Mat& s) {
                    return s.at<double>(iy + muster.rows, ix + muster.cols) - s.at<double>(iy, ix + muster.cols) -
                           s.at<double>(iy + muster.rows, ix) + s.at<double>(iy, ix);
                };
                const double summe_f = flaeche(summen), streuung_f = flaeche(quadrate) - summe_f * summe_f / n;
                const double produkt = feld(cv::Rect(x, y, muster.cols, muster.rows)).dot(muster) - summe_f * summe_m / n;
                const double guete = streuung_f > 0 ? produkt / std::sqrt(streuung_f * streuung_m) : 0.0;
                if (guete > bestwert || (guete == bestwert && std::pair(y, x) < std::pair(bester.y, bester.x))) {
                    bestwert = guete;
                    bester = {x, y};
                }
            }
    }
    return bester.x < 0 ? ganz() : bester;
}

double _graphic_residual(const cv::Mat& alt_grau, const cv::Mat& neu_grau, const ScanLine& a, const ScanLine& b) {
    const std::optional<cv::Mat> sa = _strip(alt_grau, a), sb = _strip(neu_grau, b);
    if (!sa || !sb) return 0.0;
    // The old strip is the place of the old page around the old line that best matches the new
    // strip: two scans of one line differ by a few pixels in where they lie and in how far the
    // recognition's boxes reach (a speck or a descender taken in), so the boxes alone do not lay
    // the ink over each other.
    const int breite = sb->cols, hoehe = sb->rows;
    // A word one reading left out at an end of the line moves the middle of its box by half that
    // word: the search reaches as far sideways as it does up and down.
    const int hoch = _STRIP_SUCHE + static_cast<int>(std::ceil(std::abs((a.y1 - a.y0) - (b.y1 - b.y0)) / 2));
    const int quer = _SHIFT_MAX + static_cast<int>(std::ceil(std::abs((a.x1 - a.x0) - (b.x1 - b.x0)) / 2));
    const int x0 = static_cast<int>(std::floor((a.x0 + a.x1) / 2 - breite / 2.0)) - quer;
    const int y0 = static_cast<int>(std::floor((a.y0 + a.y1) / 2 - hoehe / 2.0)) - hoch;
    const cv::Rect suche(x0, y0, breite + 2 * quer, hoehe + 2 * hoch);
    cv::Mat feld(suche.size(), CV_8UC1, cv::Scalar(255));
    const cv::Rect da = suche & cv::Rect(0, 0, alt_grau.cols, alt_grau.rows);
    if (da.area() <= 0) return 0.0;
    alt_grau(da).copyTo(feld(da - suche.tl()));
    const cv::Point bester = _beste_stelle(feld, *sb);
    const cv::Mat ma = _otsu_binary_inv(feld(cv::Rect(bester, sb->size())));
    const cv::Mat mb = _otsu_binary_inv(*sb);
    const double na = cv::countNonZero(ma), nb = cv::countNonZero(mb);
    const double gesamt = std::max(1.0, na + nb);
    cv::Mat beide;
    cv::bitwise_and(ma, mb, beide);
    if (na + nb - 2.0 * cv::countNonZero(beide) < _MIN_RESIDUAL_INK) return 0.0;
    const double einseitig = ohne(mb, _dilate_bool(ma, 2)) + ohne(ma, _dilate_bool(mb, 2));
    if (einseitig < _MIN_RESIDUAL_INK) return 0.0;
    return einseitig / gesamt;
}

std::pair<int, int> _seitenversatz(const cv::Mat& alt, const cv::Mat& neu) {
    return {beste_verschiebung(zeilenprofil(alt), zeilenprofil(neu), _REST_VERSATZ_MAX),
            beste_verschiebung(spaltenprofil(alt), spaltenprofil(neu), _REST_VERSATZ_MAX)};
}

std::string _lage_bezeichnung(const Kasten& box, double breite, double hoehe, std::string_view lang) {
    const bool de = lang == "de";
    const double mx = (box[0] + box[2]) / 2 / breite, my = (box[1] + box[3]) / 2 / hoehe;
    const char* senkrecht = my < 0.18 ? (de ? "oberer Rand" : "top margin")
                            : my > 0.82 ? (de ? "unterer Rand" : "bottom margin")
                                        : (de ? "Mitte" : "middle");
    const char* waagerecht = mx < 0.3 ? (de ? "links" : "left") : mx > 0.7 ? (de ? "rechts" : "right") : (de ? "mittig" : "centre");
    return std::string(senkrecht) + ", " + waagerecht;
}

std::vector<ScanItem> _restflaechen_befunde(const cv::Mat& alt_grau, const cv::Mat& neu_grau, const std::vector<ScanLine>& alte,
                                            const std::vector<ScanLine>& neue, std::string_view lang, int seite) {
    try {
        if (alt_grau.empty() || neu_grau.empty()) return {};
        cv::Mat alt = alt_grau;
        if (alt.size() != neu_grau.size()) cv::resize(alt_grau, alt, neu_grau.size(), 0, 0, cv::INTER_LINEAR);
        const cv::Size klein(std::max(1, neu_grau.cols / _REST_SKALA), std::max(1, neu_grau.rows / _REST_SKALA));
        cv::Mat ka, kb;
        cv::resize(alt, ka, klein, 0, 0, cv::INTER_AREA);
        cv::resize(neu_grau, kb, klein, 0, 0, cv::INTER_AREA);
        cv::Mat ma = _otsu_binary_inv(ka);
        const cv::Mat mb = _otsu_binary_inv(kb);
        // The old page laid onto the new one row by row, each row by the shift of the unchanged
        // line nearest to it: a table pushed down by a line added above it moves with its own
        // lines, while the text above it stays; one shift for the whole page would leave either
        // the table or the text displaced. Without unchanged lines, the page's shift.
        const Ortsversatz versatz(alte, neue, static_cast<double>(neu_grau.cols) / alt_grau.cols,
                                  static_cast<double>(neu_grau.rows) / alt_grau.rows, _seitenversatz(ma, mb));
        ma = versatz.verlegen(ma);
        const cv::Mat spur_a = versatz.verlegen(jede_tinte(alt, klein)), spur_b = jede_tinte(neu_grau, klein);

        // Text lines of both pages, widened, and the page margin are no free area.
        cv::Mat frei = cv::Mat::ones(klein, CV_8U);
        const int polster = _REST_POLSTER / _REST_SKALA;
        auto markieren = [&](cv::Mat& ziel, const ScanLine& l, int sy, int sx) {
            if (!std::isfinite(l.x0 + l.x1 + l.y0 + l.y1)) return;
            const auto reduziert = [](double v) { return std::clamp(std::floor(v / _REST_SKALA), -1e9, 1e9); };
            const double x0 = reduziert(l.x0) + sx - polster, x1 = reduziert(l.x1) + sx + polster;
            const double y0 = reduziert(l.y0) + sy - polster, y1 = reduziert(l.y1) + sy + polster;
            const int cx0 = static_cast<int>(std::clamp(x0, 0.0, static_cast<double>(klein.width)));
            const int cx1 = static_cast<int>(std::clamp(x1, 0.0, static_cast<double>(klein.width)));
            const int cy0 = static_cast<int>(std::clamp(y0, 0.0, static_cast<double>(klein.height)));
            const int cy1 = static_cast<int>(std::clamp(y1, 0.0, static_cast<double>(klein.height)));
            if (cx1 > cx0 && cy1 > cy0) ziel(cv::Rect(cx0, cy0, cx1 - cx0, cy1 - cy0)).setTo(0);
        };
        // An old line in the new page's measure (the old page was scaled to the new one's size).
        const double fx = static_cast<double>(neu_grau.cols) / alt_grau.cols, fy = static_cast<double>(neu_grau.rows) / alt_grau.rows;
        const auto gemessen = [&](const ScanLine& l) {
            ScanLine m;
            m.x0 = l.x0 * fx;
            m.x1 = l.x1 * fx;
            m.y0 = l.y0 * fy;
            m.y1 = l.y1 * fy;
            return m;
        };
        // Between two pieces of one row: a word the recognition left out inside a line (a web
        // address read in pieces, the middle piece dropped) splits the line, and the ink of that
        // word is text, not a change outside it.
        const auto zwischenraeume = [](const std::vector<ScanLine>& zeilen) {
            std::vector<ScanLine> aus;
            for (std::size_t i = 0; i < zeilen.size(); ++i)
                for (std::size_t j = i + 1; j < zeilen.size(); ++j) {
                    const ScanLine *a = &zeilen[i], *b = &zeilen[j];
                    if (!std::isfinite(a->x0 + a->x1 + a->y0 + a->y1 + b->x0 + b->x1 + b->y0 + b->y1)) continue;
                    if (a->x0 > b->x0) std::swap(a, b);
                    const double hoch = std::min(a->y1 - a->y0, b->y1 - b->y0);
                    const double oben = std::max(a->y0, b->y0), unten = std::min(a->y1, b->y1);
                    if (!(hoch > 0) || unten - oben < hoch / 2 || b->x0 <= a->x1 || b->x0 - a->x1 > _ZEILENLUECKE_TEXT * hoch) continue;
                    ScanLine l;
                    l.x0 = a->x1;
                    l.x1 = b->x0;
                    l.y0 = oben;
                    l.y1 = unten;
                    aus.push_back(l);
                }
            return aus;
        };
        for (const ScanLine& l : neue) markieren(frei, l, 0, 0);
        for (const ScanLine& l : zwischenraeume(neue)) markieren(frei, l, 0, 0);
        for (const ScanLine& l : alte) {
            const auto [sy, sx] = versatz.an_alter_zeile(l);
            markieren(frei, gemessen(l), sy, sx);
        }
        // The old lines also where the old page's ink is laid row by row: in a paragraph that
        // re-wrapped, a row of an old line may take the shift of an unchanged line on its other
        // side, and the ink of a longer old line then lies beside the blank end of a shorter new
        // line. Old text is never a change outside the text, wherever its ink lands.
        cv::Mat ausser_alten = cv::Mat::ones(klein, CV_8U);
        for (const ScanLine& l : alte) markieren(ausser_alten, gemessen(l), 0, 0);
        for (const ScanLine& l : zwischenraeume(alte)) markieren(ausser_alten, gemessen(l), 0, 0);
        frei.setTo(0, versatz.verlegen(1 - ausser_alten));
        const int rand = std::max(2, static_cast<int>(0.02 * std::min(klein.width, klein.height)));
        cv::Mat innen = cv::Mat::zeros(klein, CV_8U);
        if (klein.width > 2 * rand && klein.height > 2 * rand)
            innen(cv::Rect(rand, rand, klein.width - 2 * rand, klein.height - 2 * rand)).setTo(1);
        frei &= innen;

        cv::Mat neu_allein, alt_allein, geaendert;
        // Ink of one page counts as come or gone only where the other page has no ink within a
        // reduced pixel sideways and two up or down: where one scan lies turned a little against
        // the other (what the levelling of each left), the long edge of a dark band stands a few
        // pixels higher at one end and lower at the other, wider than one row shift can lay.
        const auto umgebung = [](const cv::Mat& spur) {
            cv::Mat aus;
            cv::dilate(spur, aus, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 5)), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
            return aus;
        };
        cv::bitwise_and(mb, 1 - umgebung(spur_a), neu_allein);
        cv::bitwise_and(ma, 1 - umgebung(spur_b), alt_allein);
        cv::bitwise_or(neu_allein, alt_allein, geaendert);
        geaendert &= frei;
        if (cv::countNonZero(geaendert) == 0) return {};

        const int zeilen = (klein.height + _REST_ZELLE - 1) / _REST_ZELLE, spalten = (klein.width + _REST_ZELLE - 1) / _REST_ZELLE;
        auto zelle = [&](int r, int c) {
            return cv::Rect(c * _REST_ZELLE, r * _REST_ZELLE, std::min(_REST_ZELLE, klein.width - c * _REST_ZELLE),
                            std::min(_REST_ZELLE, klein.height - r * _REST_ZELLE));
        };
        std::vector<int> eltern(static_cast<std::size_t>(zeilen * spalten), -1);  // -1: cell does not count
        for (int r = 0; r < zeilen; ++r)
            for (int c = 0; c < spalten; ++c) {
                const cv::Rect z = zelle(r, c);
                if (cv::countNonZero(geaendert(z)) >= _REST_MIN_ANTEIL * z.area()) eltern[static_cast<std::size_t>(r * spalten + c)] = r * spalten + c;
            }
        auto wurzel = [&](int k) {
            while (eltern[static_cast<std::size_t>(k)] != k) {
                eltern[static_cast<std::size_t>(k)] = eltern[static_cast<std::size_t>(eltern[static_cast<std::size_t>(k)])];
                k = eltern[static_cast<std::size_t>(k)];
            }
            return k;
        };
        for (int r = 0; r < zeilen; ++r)
            for (int c = 0; c < spalten; ++c) {
                const int k = r * spalten + c;
                if (eltern[static_cast<std::size_t>(k)] < 0) continue;
                for (const auto& [nr, nc] : {std::pair(r, c + 1), std::pair(r + 1, c - 1), std::pair(r + 1, c), std::pair(r + 1, c + 1)}) {
                    if (nr >= zeilen || nc < 0 || nc >= spalten || eltern[static_cast<std::size_t>(nr * spalten + nc)] < 0) continue;
                    const int a = wurzel(k), b = wurzel(nr * spalten + nc);
                    if (a != b) eltern[static_cast<std::size_t>(b)] = a;
                }
            }
        // Groups in the order of their first cell, each with its cell box.
        std::vector<int> reihenfolge;
        std::vector<std::array<int, 4>> kaesten(eltern.size());
        std::vector<bool> gesehen(eltern.size(), false);
        for (int r = 0; r < zeilen; ++r)
            for (int c = 0; c < spalten; ++c) {
                const int k = r * spalten + c;
                if (eltern[static_cast<std::size_t>(k)] < 0) continue;
                const auto w = static_cast<std::size_t>(wurzel(k));
                if (!gesehen[w]) {
                    gesehen[w] = true;
                    reihenfolge.push_back(static_cast<int>(w));
                    kaesten[w] = {c, r, c, r};
                }
                std::array<int, 4>& b = kaesten[w];
                b = {std::min(b[0], c), std::min(b[1], r), std::max(b[2], c), std::max(b[3], r)};
            }
        std::vector<ScanItem> items;
        for (int w : reihenfolge) {
            const std::array<int, 4>& b = kaesten[static_cast<std::size_t>(w)];
            const int x0 = b[0] * _REST_ZELLE, y0 = b[1] * _REST_ZELLE;
            const int x1 = std::min(klein.width, (b[2] + 1) * _REST_ZELLE), y1 = std::min(klein.height, (b[3] + 1) * _REST_ZELLE);
            if (cv::countNonZero(geaendert(cv::Rect(x0, y0, x1 - x0, y1 - y0))) < _MIN_RESIDUAL_INK / 16) continue;
            const Kasten box{static_cast<double>(x0 * _REST_SKALA), static_cast<double>(y0 * _REST_SKALA),
                             static_cast<double>(x1 * _REST_SKALA), static_cast<double>(y1 * _REST_SKALA)};
            const std::string lage = _lage_bezeichnung(box, neu_grau.cols, neu_grau.rows, lang);
            char beschreibung[160];
            std::snprintf(beschreibung, sizeof beschreibung,
                          lang == "de" ? "\xC3\x84nderung au\xC3\x9F" "erhalb des Textes, Seite %d, Lage: %s"
                                       : "Change outside the text, page %d, position: %s",
                          seite, lage.c_str());
            items.push_back({"graphic_aussen", {}, text::from_utf8(beschreibung), box, box[1], box[3]});
        }
        return items;
    } catch (const std::exception&) {
        return {};
    }
}

std::pair<double, int> _mittlere_sicherheit(const Woerter& words) {
    double summe = 0;
    int anzahl = 0;
    for (const OcrWord& w : words)
        if (w.conf && *w.conf >= 0) {
            summe += *w.conf;
            ++anzahl;
        }
    return {anzahl ? summe / anzahl : 100.0, anzahl};
}

std::optional<Kasten> _bbox(const Woerter& words, const ScanLine* fallback) {
    if (!words.empty()) {
        Kasten k{words.front().x0, words.front().top, words.front().x1, words.front().bottom};
        for (const OcrWord& w : words) k = {std::min(k[0], w.x0), std::min(k[1], w.top), std::max(k[2], w.x1), std::max(k[3], w.bottom)};
        return k;
    }
    if (fallback) return zeilenkasten(*fallback);
    return std::nullopt;
}

bool _contained(std::u32string_view key, const std::vector<std::u32string>& andere) {
    if (andere.empty()) return false;
    const std::u32string k = ohne_blanks(key);
    if (k.size() < 6) return false;
    for (const std::u32string& anderer : andere) {
        const std::u32string o = ohne_blanks(anderer);
        if (text::contains(o, k)) return true;
        if (o.size() >= 6 && text::contains(k, o)) return true;
        if (o.size() >= 12 && aehnlichkeit(k, o) >= 0.62) return true;
    }
    return false;
}

void _ueber_seitenumbruch(std::vector<Zeilenpaar>& erste, std::vector<Zeilenpaar>& zweite) {
    // The old lines left in one pairing against the new lines left in the other: a pair found
    // leaves the first pairing and stands in the second in its new line's place.
    const auto richtung = [](std::vector<Zeilenpaar>& mit_alten, std::vector<Zeilenpaar>& mit_neuen) {
        std::vector<std::size_t> ia, in;
        std::vector<ScanLine> alte, neue;
        for (std::size_t k = 0; k < mit_alten.size(); ++k)
            if (mit_alten[k].kind == "del" && mit_alten[k].alt) {
                ia.push_back(k);
                alte.push_back(*mit_alten[k].alt);
            }
        for (std::size_t k = 0; k < mit_neuen.size(); ++k)
            if (mit_neuen[k].kind == "ins" && mit_neuen[k].neu) {
                in.push_back(k);
                neue.push_back(*mit_neuen[k].neu);
            }
        if (alte.empty() || neue.empty()) return;
        std::vector<bool> weg(mit_alten.size(), false);
        for (const Zeilenpaar& p : _pair_lines(alte, neue)) {
            if (!p.alt || !p.neu) continue;
            if (p.kind == "repl" && _pair_score(*p.alt, *p.neu) < _UMBRUCH_AEHNLICH) continue;
            const std::size_t i = ia[static_cast<std::size_t>(p.alt - alte.data())], j = in[static_cast<std::size_t>(p.neu - neue.data())];
            weg[i] = true;
            mit_neuen[j] = {p.kind == "repl" ? "umbruch" : p.kind, mit_alten[i].alt, mit_neuen[j].neu};
        }
        std::vector<Zeilenpaar> bleiben;
        for (std::size_t k = 0; k < mit_alten.size(); ++k)
            if (!weg[k]) bleiben.push_back(std::move(mit_alten[k]));
        mit_alten = std::move(bleiben);
    };
    richtung(erste, zweite);
    richtung(zweite, erste);
}

std::vector<ScanItem> _collect_items(const std::vector<Zeilenpaar>& pairs, const cv::Mat& alt_grau, const cv::Mat& neu_grau,
                                     std::string_view /*lang*/, const std::vector<std::u32string>& alte_keys,
                                     const std::vector<std::u32string>& neue_keys, const Altseiten& altseiten) {
    Befundliste items;
    // Pairs whose old line lies on another old page (paired over a page break) take that page's
    // ink and lend no shift to the lines of this page.
    const auto fremd = [&](const Zeilenpaar& p) -> const cv::Mat* { return p.alt && altseiten ? altseiten(*p.alt) : nullptr; };
    std::vector<Zeilenpaar> eigene;
    for (const Zeilenpaar& p : pairs)
        if (!fremd(p)) eigene.push_back(p);
    const Gegenseiten gegenseiten(alt_grau, neu_grau, eigene);
    std::map<const cv::Mat*, Gegenseiten> fremde_seiten;
    const auto seiten_von = [&](const Zeilenpaar& p) -> const Gegenseiten& {
        const cv::Mat* bild = fremd(p);
        if (!bild) return gegenseiten;
        auto it = fremde_seiten.find(bild);
        if (it == fremde_seiten.end()) it = fremde_seiten.emplace(bild, Gegenseiten(*bild, neu_grau, {})).first;
        return it->second;
    };
    const auto altbild = [&](const Zeilenpaar& p) -> const cv::Mat& {
        const cv::Mat* bild = fremd(p);
        return bild ? *bild : alt_grau;
    };
    double letzter_boden = 0.0;
    const auto nur_neu = [&](const ScanLine& neu) {
        letzter_boden = neu.y1;
        if (neu.fine && _contained(_line_key(neu), alte_keys)) return;
        if (gegenseiten.gegenueber(zeilenkasten(neu), false)) return;
        items.anfuegen({"ins", {}, neu.text, zeilenkasten(neu), neu.y0, neu.y1}, {{}, {{&neu, 0, neu.words.size()}}});
    };
    const auto nur_alt = [&](const ScanLine& alt) {
        if (alt.fine && _contained(_line_key(alt), neue_keys)) return;
        if (gegenseiten.gegenueber(zeilenkasten(alt), true)) return;
        items.anfuegen({"del", alt.text, {}, std::nullopt, letzter_boden + 2, letzter_boden + 2}, {{{&alt, 0, alt.words.size()}}, {}});
    };
    // A character two readings of a line differ in, which both readings are sure of and the ink
    // confirms: a change of its own. With `zone`, only such characters in the words a changed
    // line keeps at its start ([0, vorn)) and end (the last `hinten` words).
    const auto zeichen = [&](const Zeilenpaar& p, std::optional<std::pair<std::size_t, std::size_t>> zone) {
        const ScanLine &a = *p.alt, &b = *p.neu;
        std::vector<Strecke> strecken = zeichenwechsel(a, b, seiten_von(p));
        if (zone) {
            const std::size_t vorn = zone->first, hinten = zone->second;
            std::erase_if(strecken, [&](const Strecke& s) {
                const bool anfang = s.i2 <= vorn && s.j2 <= vorn;
                const bool ende = s.i1 >= a.words.size() - hinten && s.j1 >= b.words.size() - hinten;
                return !anfang && !ende;
            });
        }
        const auto eintragen = [&](std::size_t i1, std::size_t i2, std::size_t j1, std::size_t j2) {
            const Woerter alt(a.words.begin() + static_cast<std::ptrdiff_t>(i1), a.words.begin() + static_cast<std::ptrdiff_t>(i2));
            const Woerter neu(b.words.begin() + static_cast<std::ptrdiff_t>(j1), b.words.begin() + static_cast<std::ptrdiff_t>(j2));
            const std::u32string alt_text = woerter_text(alt), neu_text = woerter_text(neu);
            const std::string art = alt_text.empty() ? "ins" : neu_text.empty() ? "del" : "repl";
            ScanItem it{art, alt_text, neu_text, art == "del" ? std::optional<Kasten>(zeilenkasten(b)) : _bbox(neu, &b), b.y0, b.y1};
            // Whole words one reading has more may be words a re-wrapped paragraph moved over the
            // line break: they join the run of the changed lines beside them, which drops words
            // that only moved. A changed character stands on its own.
            if (art == "repl")
                items.fest(std::move(it));
            else
                items.anfuegen(std::move(it), {{stueck(a, alt)}, {stueck(b, neu)}});
        };
        if (strecken.empty()) return;
        if (zone) {
            for (const Strecke& s : strecken) eintragen(s.i1, s.i2, s.j1, s.j2);
        } else {
            eintragen(strecken.front().i1, strecken.back().i2, strecken.front().j1, strecken.back().j2);
        }
    };
    for (const Zeilenpaar& p : pairs) {
        if ((p.kind == "equal" || p.kind == "noise") && p.alt && p.neu) {
            if (_graphic_residual(altbild(p), neu_grau, *p.alt, *p.neu) >= _GRAPHIC_RESIDUAL) {
                items.grafik(grafik(*p.neu));
            } else {
                zeichen(p, std::nullopt);
                items.gleich({{{p.alt, 0, 0}}, {{p.neu, 0, 0}}}, p.neu->y0, p.neu->y1);
            }
            letzter_boden = p.neu->y1;
        } else if ((p.kind == "repl" || p.kind == "umbruch") && p.alt && p.neu) {
            const ScanLine &a = *p.alt, &b = *p.neu;
            // A line paired over a page break is a changed line wherever the two lie.
            const bool umbruch = p.kind == "umbruch" || fremd(p);
            // Lines left over in a changed block are paired in order wherever they lie; two that
            // do not lie at one place are a removed and an added line.
            if (!umbruch && !gegenseiten.an_einer_stelle(a, b)) {
                nur_alt(a);
                nur_neu(b);
                continue;
            }
            letzter_boden = b.y1;
            // Alike readings paired as a change differ in a real word: that word is the change.
            std::optional<std::pair<Woerter, Woerter>> wechsel;
            if (_noise_equal(a, b)) wechsel = _wortwechsel(a, b);
            const auto [alt, neu] = wechsel ? std::move(*wechsel) : _trim_pair(a, b);
            const std::u32string alt_text = woerter_text(alt), neu_text = woerter_text(neu);
            if (alt_text.empty() && neu_text.empty()) {
                if (_graphic_residual(altbild(p), neu_grau, a, b) >= _GRAPHIC_RESIDUAL)
                    items.grafik(grafik(b));
                else
                    zeichen(p, std::nullopt);
                continue;
            }
            if (!wechsel) zeichen(p, _trim_grenzen(a, b));
            if (!alt.empty() && !neu.empty() && (_mittlere_sicherheit(alt).first < _LOW_CONF || _mittlere_sicherheit(neu).first < _LOW_CONF)) {
                items.grafik(grafik(b));
                continue;
            }
            if (ziffernstrich(a, b, alt, neu, altbild(p), neu_grau)) {
                items.grafik(grafik(b));
                continue;
            }
            const std::string art = alt_text.empty() ? "ins" : neu_text.empty() ? "del" : "repl";
            // Words of one side only that the other scan holds unread at their place, also where
            // they stand at more than one place of the line.
            if (!umbruch && art != "repl" && gegenseiten.gegenueber(_bbox(art == "ins" ? neu : alt, nullptr), art == "del")) continue;
            if (!umbruch && art == "repl" && nur_ungelesene_woerter(alt, neu, gegenseiten)) continue;
            const std::optional<Kasten> box = art == "del" ? std::optional<Kasten>(zeilenkasten(b)) : _bbox(neu, &b);
            items.anfuegen({art, alt_text, neu_text, box, b.y0, b.y1}, {{stueck(a, alt)}, {stueck(b, neu)}});
        } else if (p.kind == "ins" && p.neu) {
            nur_neu(*p.neu);
        } else if (p.kind == "del" && p.alt && fremd(p)) {
            // A line of another old page (text a page break moved) that no line of this page
            // takes up: its place on this page says nothing of it.
            items.anfuegen({"del", p.alt->text, {}, std::nullopt, letzter_boden + 2, letzter_boden + 2},
                           {{{p.alt, 0, p.alt->words.size()}}, {}});
        } else if (p.kind == "del" && p.alt) {
            nur_alt(*p.alt);
        }
    }
    return std::move(items).fertig();
}

}  // namespace quarvel::ocr
