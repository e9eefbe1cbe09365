#include "quarvel/engine/verwerfen.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/verschiebungen.hpp"

namespace quarvel::engine {

namespace {

bool hat_inhalt(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return !text::is_space(c); });
}

bool hat_buchstabe_oder_ziffer(std::u32string_view t) {
    return std::any_of(t.begin(), t.end(), [](char32_t c) { return text::is_alnum(c); });
}

bool ist_bewegung(const Segment& s) { return s.op == "move_from" || s.op == "move_to"; }

// Whitespace runs (paragraph marks among them) collapsed to one blank, the ends trimmed.
std::u32string normal(std::u32string_view t) { return _leerraum_zusammen(t); }

// Whitespace runs (paragraph marks among them) collapsed to one blank, a blank at either end
// kept: two stretches equal in this form separate the words around them alike, so one may
// stand for the other in both versions.
std::u32string normal_mit_rand(std::u32string_view t) {
    std::u32string out;
    bool luecke = false;
    for (char32_t c : t) {
        if (_ist_leer(c)) {
            luecke = true;
            continue;
        }
        if (luecke) out.push_back(U' ');
        luecke = false;
        out.push_back(c);
    }
    if (luecke) out.push_back(U' ');
    return out;
}

// One piece of a move: paragraph and segment.
struct Stelle {
    std::size_t absatz = 0;
    std::size_t segment = 0;
};

struct Verschiebung {
    int id = 0;
    std::vector<Stelle> quellen;
    std::vector<Stelle> ziele;
};

// Every move with its pieces, in the order of its first source piece (moves without a source
// last, in the order of their first target piece).
std::vector<Verschiebung> verschiebungen(const std::vector<DiffParagraph>& paragraphs) {
    std::map<int, Verschiebung> nach_id;
    std::vector<int> reihenfolge, ohne_quelle;
    for (std::size_t a = 0; a < paragraphs.size(); ++a)
        for (std::size_t k = 0; k < paragraphs[a].segments.size(); ++k) {
            const Segment& s = paragraphs[a].segments[k];
            if (!ist_bewegung(s) || !s.move_id) continue;
            auto [it, neu] = nach_id.try_emplace(s.move_id);
            it->second.id = s.move_id;
            auto& liste = s.op == "move_from" ? it->second.quellen : it->second.ziele;
            if (s.op == "move_from" && it->second.quellen.empty()) reihenfolge.push_back(s.move_id);
            if (neu && s.op == "move_to") ohne_quelle.push_back(s.move_id);
            liste.push_back({a, k});
        }
    std::vector<Verschiebung> out;
    for (int id : reihenfolge) out.push_back(nach_id[id]);
    for (int id : ohne_quelle)
        if (nach_id[id].quellen.empty()) out.push_back(nach_id[id]);
    return out;
}

std::u32string verbunden(const std::vector<DiffParagraph>& p, const std::vector<Stelle>& stellen) {
    std::u32string t;
    for (const Stelle& s : stellen) t += p[s.absatz].segments[s.segment].text;
    return t;
}

// The pieces fall back to a plain deletion and insertion: text and runs stay.
void zuruecknehmen(std::vector<DiffParagraph>& p, const Verschiebung& v) {
    auto schlicht = [&](const Stelle& s, const char* op) {
        Segment& seg = p[s.absatz].segments[s.segment];
        Segment neu = _segment(op, seg.text);
        neu.runs = std::move(seg.runs);
        seg = std::move(neu);
    };
    for (const Stelle& s : v.quellen) schlicht(s, "delete");
    for (const Stelle& s : v.ziele) schlicht(s, "insert");
}

// A side of a move is complete when each piece is its paragraph's only wording, or one of its
// segments whose operation and number hold at least 0.8 of the paragraph's stripped text.
bool vollstaendig(const std::vector<DiffParagraph>& p, const std::vector<Stelle>& stellen) {
    for (const Stelle& st : stellen) {
        const DiffParagraph& absatz = p[st.absatz];
        const Segment& stueck = absatz.segments[st.segment];
        if (!hat_inhalt(absatz.plain_old() + absatz.plain_new())) return false;
        if (_ist_ganzer_absatz(absatz, st.segment)) continue;
        if (!hat_inhalt(stueck.text)) return false;
        std::size_t eigen = 0, alle = 0;
        for (const Segment& s : absatz.segments) {
            if (!hat_inhalt(s.text)) continue;
            const std::size_t n = text::strip(s.text).size();
            alle += n;
            if (s.op == stueck.op && s.move_id == stueck.move_id) eigen += n;
        }
        if (static_cast<double>(eigen) < ABSATZUMSTELLUNG_ANTEIL * static_cast<double>(alle)) return false;
    }
    return true;
}

// The start of a paragraph's old text looks like a comment, a note or a footnote read at the
// wrong place (letter case ignored): a bracketed label, "Kommentar", "Comment", "Anmerkung",
// "Note", "Fußnote", "Fn.", asterisks, or a note number before a word. The pattern is matched
// on the lower-cased start of the text, which is cheaper than a case-blind pattern.
bool pdf_randmuster(std::u32string_view alt) {
    static const text::Regex re(std::u32string_view(
        U"(?:\\[[^\\]]{1,40}\\]|kommentar|comment(?:s|ed)?\\b|anmerkung|note\\b|fu(?:ss|ß)note|fn\\.|\\*{1,3}\\s|"
        U"\\d{1,3}\\)?\\s+[a-zäöüß])"));
    std::size_t a = 0;
    while (a < alt.size() && text::is_space(alt[a])) ++a;
    // Every form ends within 42 characters, but for the blanks after a note number.
    std::size_t e = std::min(alt.size(), a + 48);
    while (e < alt.size() && text::is_space(alt[e - 1])) ++e;
    return re.match(text::lower(alt.substr(a, std::min(alt.size(), e + 1) - a))).has_value();
}

const text::Regex& gliederungsmarke() {
    static const text::Regex re(std::u32string_view(
        U"\\s*(?:\\d{1,3}(?:\\.\\d{1,3})*\\.?|[^\\W\\d_]\\)|\\([^\\W_]{1,4}\\)|§\\s*\\d+[a-z]?)(?=\\s+\\S)"));
    return re;
}

// The text of an unchanged stretch before the first piece (or after the last) holds no letter
// or digit: the pieces sit at the start (or the end) of their paragraph.
bool am_rand(const DiffParagraph& p, const std::vector<Stelle>& stellen, bool anfang) {
    std::size_t erstes = SIZE_MAX, letztes = 0;
    for (const Stelle& s : stellen) erstes = std::min(erstes, s.segment), letztes = std::max(letztes, s.segment);
    const std::size_t von = anfang ? 0 : letztes + 1, bis = anfang ? erstes : p.segments.size();
    for (std::size_t k = von; k < bis; ++k)
        if (p.segments[k].op == "equal" && hat_buchstabe_oder_ziffer(p.segments[k].text)) return false;
    return true;
}

}  // namespace

bool _ist_absatzumstellung(const std::vector<DiffParagraph>& p, const std::vector<std::pair<std::size_t, std::size_t>>& quellen,
                           const std::vector<std::pair<std::size_t, std::size_t>>& ziele) {
    std::vector<Stelle> q, z;
    for (const auto& [a, s] : quellen) q.push_back({a, s});
    for (const auto& [a, s] : ziele) z.push_back({a, s});
    const std::u32string text = normal(verbunden(p, q));
    return !text.empty() && text == normal(verbunden(p, z)) && vollstaendig(p, q) && vollstaendig(p, z);
}

bool _quelle_pdf_artefakt(const std::vector<DiffParagraph>& p, const std::vector<std::pair<std::size_t, std::size_t>>& quellen) {
    std::vector<Stelle> q;
    for (const auto& [a, s] : quellen) q.push_back({a, s});
    if (gliederungsmarke().match(verbunden(p, q))) return false;
    for (const auto& [a, s] : quellen) {
        const DiffParagraph& absatz = p[a];
        bool sonst_leer = true;
        for (const Segment& seg : absatz.segments)
            if ((seg.op == "equal" || seg.op == "delete") && hat_inhalt(seg.text)) sonst_leer = false;
        if (!sonst_leer && !pdf_randmuster(absatz.plain_old())) return false;
    }
    return true;
}

bool _grenzartefakt(const std::vector<DiffParagraph>& p, const std::vector<std::pair<std::size_t, std::size_t>>& quellen,
                    const std::vector<std::pair<std::size_t, std::size_t>>& ziele) {
    if (quellen.empty() || ziele.empty()) return false;
    const std::size_t qa = quellen[0].first, za = ziele[0].first;
    auto ein_absatz = [](const auto& stellen, std::size_t a) {
        return std::all_of(stellen.begin(), stellen.end(), [&](const auto& s) { return s.first == a; });
    };
    if (!ein_absatz(quellen, qa) || !ein_absatz(ziele, za) || (qa + 1 != za && za + 1 != qa)) return false;
    std::vector<Stelle> q, z;
    for (const auto& [a, s] : quellen) q.push_back({a, s});
    for (const auto& [a, s] : ziele) z.push_back({a, s});
    const bool quelle_vorn = qa < za;
    const auto& frueh = quelle_vorn ? q : z;
    const auto& spaet = quelle_vorn ? z : q;
    return am_rand(p[std::min(qa, za)], frueh, false) && am_rand(p[std::max(qa, za)], spaet, true);
}

void _verwerfe_nahe_verschiebungen(std::vector<DiffParagraph>& paragraphs, const std::set<int>& protected_moves,
                                   bool structure_reliable) {
    if (paragraphs.empty() || structure_reliable) return;
    const auto grenze = static_cast<std::size_t>(
        std::max(3L, std::min(20L, static_cast<long>(static_cast<double>(paragraphs.size()) * 0.05))));
    bool geaendert = false;
    for (const Verschiebung& v : verschiebungen(paragraphs)) {
        if (v.quellen.empty() || v.ziele.empty() || protected_moves.count(v.id)) continue;
        std::vector<std::pair<std::size_t, std::size_t>> q, z;
        for (const Stelle& s : v.quellen) q.emplace_back(s.absatz, s.segment);
        for (const Stelle& s : v.ziele) z.emplace_back(s.absatz, s.segment);
        if (_ist_absatzumstellung(paragraphs, q, z)) continue;
        std::size_t abstand = SIZE_MAX;
        for (const Stelle& a : v.quellen)
            for (const Stelle& b : v.ziele)
                abstand = std::min(abstand, a.absatz > b.absatz ? a.absatz - b.absatz : b.absatz - a.absatz);
        if (abstand >= grenze) continue;
        if (!_quelle_pdf_artefakt(paragraphs, q) && !_grenzartefakt(paragraphs, q, z)) continue;
        zuruecknehmen(paragraphs, v);
        geaendert = true;
    }
    if (geaendert) _coalesce(paragraphs);
}

void _verwerfe_mehrdeutige_verschiebungen(std::vector<DiffParagraph>& paragraphs) {
    const auto alle = verschiebungen(paragraphs);
    if (std::none_of(alle.begin(), alle.end(), [](const Verschiebung& v) { return !v.quellen.empty(); })) return;
    // Only unchanged segments of a move's length can equal its wording. Lower case keeps the
    // length of every character but "İ", which becomes two.
    auto laenge = [](std::u32string_view t) {
        return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char32_t c) { return !text::is_space(c); })) +
               static_cast<std::size_t>(std::count(t.begin(), t.end(), U'\u0130'));
    };
    std::unordered_set<std::size_t> laengen;
    for (const Verschiebung& v : alle) laengen.insert(laenge(verbunden(paragraphs, v.quellen)));
    std::unordered_set<std::u32string> unveraendert;
    for (const auto& p : paragraphs)
        for (const Segment& s : p.segments)
            if (s.op == "equal" && hat_inhalt(s.text) && laengen.count(laenge(s.text)))
                unveraendert.insert(text::lower(normal(s.text)));
    if (unveraendert.empty()) return;
    bool geaendert = false;
    for (const Verschiebung& v : alle) {
        const std::u32string q = text::lower(normal(verbunden(paragraphs, v.quellen)));
        if (q.empty() || q != text::lower(normal(verbunden(paragraphs, v.ziele))) || !unveraendert.count(q)) continue;
        // Only the pairing goes: which copy of a repeated wording moved cannot be told, but
        // the text did leave its old place and arrive at its new one, so both stay visible.
        zuruecknehmen(paragraphs, v);
        geaendert = true;
    }
    if (geaendert) _coalesce(paragraphs);
}

bool _nur_leerraumart(std::u32string_view alt, std::u32string_view neu) {
    auto leerraum = [](std::u32string_view t) {
        return std::all_of(t.begin(), t.end(), [](char32_t c) { return text::is_space(c) && c != PARA_BREAK; });
    };
    return leerraum(alt) && leerraum(neu) && (!alt.empty() || !neu.empty());
}

void _verwerfe_identische_paare(std::vector<DiffParagraph>& paragraphs) {
    for (auto& p : paragraphs) {
        auto& segs = p.segments;
        if (segs.size() < 2) continue;
        std::vector<Segment> out;
        out.reserve(segs.size());
        std::size_t k = 0;
        while (k < segs.size()) {
            if (k + 1 < segs.size()) {
                Segment& a = segs[k];
                Segment& b = segs[k + 1];
                const bool paar = (a.op == "delete" && b.op == "insert") || (a.op == "insert" && b.op == "delete");
                if (paar) {
                    Segment& del = a.op == "delete" ? a : b;
                    Segment& ins = a.op == "insert" ? a : b;
                    const bool leerraum = _nur_leerraumart(del.text, ins.text);
                    const bool gleich = hat_inhalt(a.text) && normal_mit_rand(a.text) == normal_mit_rand(b.text);
                    if (leerraum || gleich) {
                        Segment s = _segment("equal", ins.text);
                        s.runs = std::move(ins.runs);
                        out.push_back(std::move(s));
                        k += 2;
                        continue;
                    }
                }
            }
            out.push_back(std::move(segs[k]));
            ++k;
        }
        segs = std::move(out);
    }
    _coalesce(paragraphs);
}

namespace {

// The original's words in paragraphs [von, bis] as the result shows them, with the deleted
// segments weg dropped, the inserted ones gleich read as unchanged and the mark of paragraph
// marke_eingefuegt (if any) read as inserted: unchanged, deleted and moved-away text, a paragraph
// mark that the original has separating words.
std::vector<std::u32string> alte_woerter(const std::vector<DiffParagraph>& paragraphs, std::size_t von, std::size_t bis,
                                         std::span<const Stelle> weg, std::span<const Stelle> gleich,
                                         std::optional<std::size_t> marke_eingefuegt) {
    auto in = [](std::span<const Stelle> stellen, std::size_t a, std::size_t k) {
        return std::any_of(stellen.begin(), stellen.end(), [&](const Stelle& s) { return s.absatz == a && s.segment == k; });
    };
    std::u32string alt;
    for (std::size_t a = von; a <= bis; ++a) {
        const DiffParagraph& p = paragraphs[a];
        for (std::size_t k = 0; k < p.segments.size(); ++k) {
            const Segment& s = p.segments[k];
            const bool alt_teil = s.op == "equal" || s.op == "move_from" || (s.op == "delete" && !in(weg, a, k)) ||
                                  (s.op == "insert" && in(gleich, a, k));
            if (alt_teil) alt += s.text;
        }
        const bool eingefuegt = marke_eingefuegt == a || (p.break_op == "insert" && !p.suppress_break_mark);
        if (!eingefuegt) alt += U' ';
    }
    return text::split(alt);
}

// Whether dropping the deleted segments weg and keeping the inserted ones gleich leaves the
// original's words in paragraphs [von, bis] as they were; failing that, whether showing the mark
// between the two paragraphs of a run over two as inserted does, which adds von to
// eingefuegte_marken.
bool alte_woerter_bleiben(const std::vector<DiffParagraph>& paragraphs, std::size_t von, std::size_t bis,
                          std::span<const Stelle> weg, std::span<const Stelle> gleich,
                          std::vector<std::size_t>& eingefuegte_marken) {
    const auto vorher = alte_woerter(paragraphs, von, bis, {}, {}, std::nullopt);
    if (alte_woerter(paragraphs, von, bis, weg, gleich, std::nullopt) == vorher) return true;
    // A word of the original that the revised version breaks at a paragraph end (a line of a
    // text file ending in a hyphen) stays whole when that paragraph mark is shown as inserted.
    if (bis == von + 1 && paragraphs[von].break_op == "equal" &&
        alte_woerter(paragraphs, von, bis, weg, gleich, von) == vorher) {
        eingefuegte_marken.push_back(von);
        return true;
    }
    return false;
}

}  // namespace

void _verwerfe_identische_bloecke(std::vector<DiffParagraph>& paragraphs) {
    std::vector<Stelle> folge;
    for (std::size_t a = 0; a < paragraphs.size(); ++a)
        for (std::size_t k = 0; k < paragraphs[a].segments.size(); ++k) folge.push_back({a, k});
    auto seg = [&](const Stelle& s) -> Segment& { return paragraphs[s.absatz].segments[s.segment]; };
    auto grenze = [&](const Segment& s) { return ist_bewegung(s) || s.fmt_changed; };
    auto aenderung = [](const Segment& s) { return s.op == "delete" || s.op == "insert"; };
    // Deleted segments to drop and inserted ones to keep as unchanged text; paragraphs whose
    // unchanged mark becomes an inserted one.
    std::vector<Stelle> weg, gleich;
    std::vector<std::size_t> eingefuegte_marken;
    std::size_t k = 0;
    while (k < folge.size()) {
        const Segment& start = seg(folge[k]);
        if (!aenderung(start) || grenze(start)) {
            ++k;
            continue;
        }
        std::size_t e = k, letzte = k;
        while (e + 1 < folge.size()) {
            const Segment& s = seg(folge[e + 1]);
            if (grenze(s)) break;
            if (aenderung(s)) {
                letzte = ++e;
                continue;
            }
            if (s.op == "equal" && !hat_inhalt(s.text)) {
                ++e;
                continue;
            }
            break;
        }
        std::vector<Stelle> dels, inss;
        std::vector<std::size_t> del_pos, ins_pos;  // places in the run
        for (std::size_t m = k; m <= letzte; ++m) {
            const Segment& s = seg(folge[m]);
            if (s.op == "delete") dels.push_back(folge[m]), del_pos.push_back(m);
            if (s.op == "insert") inss.push_back(folge[m]), ins_pos.push_back(m);
        }
        const std::size_t weg_vorher = weg.size(), gleich_vorher = gleich.size();
        if (!dels.empty() && !inss.empty()) {
            auto gesamt = [&](const std::vector<Stelle>& stellen) {
                std::vector<std::u32string> teile;
                for (const Stelle& s : stellen) teile.push_back(seg(s).text);
                return normal_mit_rand(text::join(teile, U" "));
            };
            const std::u32string d = gesamt(dels);
            if (hat_inhalt(d) && d == gesamt(inss)) {
                weg.insert(weg.end(), dels.begin(), dels.end());
                gleich.insert(gleich.end(), inss.begin(), inss.end());
            } else {
                std::size_t dv = 0, iv = 0, dh = dels.size(), ih = inss.size();
                // Equal texts pair, unless a deletion still shown stands between the two: the
                // original's wording would then come back in another order.
                auto paart = [&](std::size_t di, std::size_t ii) {
                    const std::u32string t = normal_mit_rand(seg(dels[di]).text);
                    if (!hat_inhalt(t) || t != normal_mit_rand(seg(inss[ii]).text)) return false;
                    const auto [von, bis] = std::minmax(del_pos[di], ins_pos[ii]);
                    for (std::size_t x = dv; x < dh; ++x)
                        if (x != di && del_pos[x] > von && del_pos[x] < bis) return false;
                    return true;
                };
                while (dh > dv && ih > iv && paart(dh - 1, ih - 1)) {
                    weg.push_back(dels[--dh]);
                    gleich.push_back(inss[--ih]);
                }
                while (dv < dh && iv < ih && paart(dv, iv)) {
                    weg.push_back(dels[dv++]);
                    gleich.push_back(inss[iv++]);
                }
            }
        }
        if (weg.size() > weg_vorher &&
            !alte_woerter_bleiben(paragraphs, folge[k].absatz, folge[letzte].absatz,
                                  std::span(weg).subspan(weg_vorher), std::span(gleich).subspan(gleich_vorher), eingefuegte_marken)) {
            weg.resize(weg_vorher);
            gleich.resize(gleich_vorher);
        }
        k = letzte + 1;
    }
    for (std::size_t a : eingefuegte_marken) {
        paragraphs[a].break_op = "insert";
        paragraphs[a].suppress_break_mark = false;
    }
    if (weg.empty() && gleich.empty()) return;
    std::set<std::pair<std::size_t, std::size_t>> entfernen;
    for (const Stelle& s : weg) entfernen.emplace(s.absatz, s.segment);
    for (const Stelle& s : gleich) {
        Segment& alt = seg(s);
        Segment neu = _segment("equal", alt.text);
        neu.runs = std::move(alt.runs);
        alt = std::move(neu);
    }
    for (std::size_t a = 0; a < paragraphs.size(); ++a) {
        auto& segs = paragraphs[a].segments;
        std::vector<Segment> out;
        for (std::size_t m = 0; m < segs.size(); ++m)
            if (!entfernen.count({a, m})) out.push_back(std::move(segs[m]));
        segs = std::move(out);
    }
    _coalesce(paragraphs);
}

void _verwerfe_verdoppelte_absaetze(std::vector<DiffParagraph>& paragraphs) {
    enum class Klasse { leer, eingefuegt, geloescht, anders };
    auto klasse = [](const DiffParagraph& p) {
        bool ins = false, del = false, sonst = false;
        for (const Segment& s : p.segments) {
            if (!hat_inhalt(s.text)) continue;
            ins = ins || s.op == "insert";
            del = del || s.op == "delete";
            sonst = sonst || (s.op != "insert" && s.op != "delete");
        }
        if (sonst || (ins && del)) return Klasse::anders;
        return ins ? Klasse::eingefuegt : del ? Klasse::geloescht : Klasse::leer;
    };
    auto wortlaut = [](const DiffParagraph& p) {
        std::u32string t;
        for (const Segment& s : p.segments) t += s.text;
        return normal(t);
    };
    const std::size_t n = paragraphs.size();
    // The block of class c starting at i: its end (exclusive, after its last paragraph of
    // the class) and the blank-joined wording of its paragraphs of that class.
    auto block = [&](std::size_t i, Klasse c) {
        std::size_t e = i + 1, ende = i + 1;
        std::vector<std::u32string> teile{wortlaut(paragraphs[i])};
        while (e < n) {
            const Klasse k = klasse(paragraphs[e]);
            if (k == c) {
                teile.push_back(wortlaut(paragraphs[e]));
                ende = ++e;
            } else if (k == Klasse::leer) {
                ++e;
            } else {
                break;
            }
        }
        return std::make_pair(ende, normal(text::join(teile, U" ")));
    };
    std::size_t i = 0;
    while (i < n) {
        const Klasse c = klasse(paragraphs[i]);
        if (c != Klasse::eingefuegt && c != Klasse::geloescht) {
            ++i;
            continue;
        }
        const auto [ende1, text1] = block(i, c);
        std::size_t j = ende1;
        while (j < n && klasse(paragraphs[j]) == Klasse::leer) ++j;
        const Klasse gegen = c == Klasse::eingefuegt ? Klasse::geloescht : Klasse::eingefuegt;
        if (j >= n || klasse(paragraphs[j]) != gegen) {
            i = ende1;
            continue;
        }
        const auto [ende2, text2] = block(j, gegen);
        if (!text1.empty() && text1 == text2 && text1.size() >= VERDOPPELT_MINDESTLAENGE) {
            const std::size_t del_von = c == Klasse::geloescht ? i : j, del_bis = c == Klasse::geloescht ? ende1 : ende2;
            const std::size_t ins_von = c == Klasse::eingefuegt ? i : j, ins_bis = c == Klasse::eingefuegt ? ende1 : ende2;
            for (std::size_t a = del_von; a < del_bis; ++a)
                if (klasse(paragraphs[a]) == Klasse::geloescht)
                    std::erase_if(paragraphs[a].segments, [](const Segment& s) { return s.op == "delete"; });
            for (std::size_t a = ins_von; a < ins_bis; ++a)
                for (Segment& s : paragraphs[a].segments)
                    if (s.op == "insert") {
                        Segment neu = _segment("equal", s.text);
                        neu.runs = std::move(s.runs);
                        s = std::move(neu);
                    }
        }
        i = ende2;
    }
}

namespace {

bool mit_inhalt(const Segment& s) { return hat_inhalt(s.text); }

// A paragraph that the revised version joined to a neighbour, its wording gone as deleted or
// moved-away text: its mark went, and it holds nothing else but blanks and tabs.
bool verschmolzenes_stueck(const DiffParagraph& p) {
    if (p.break_op != "delete" || p.suppress_break_mark) return false;
    bool wortlaut = false;
    for (const Segment& s : p.segments) {
        if (!mit_inhalt(s)) continue;
        if (s.op != "delete" && s.op != "move_from") return false;
        wortlaut = true;
    }
    return wortlaut;
}

std::vector<std::u32string> woerter_alt(const DiffParagraph& p) { return text::split(p.plain_old()); }

// Merges whose pieces the comparison showed as deleted wording (or wording moved away) and the
// same wording inserted (or moved in) in the merged paragraph, whatever the position of each
// piece there: where the wording of paragraph z equals, word for word, the old wording of the
// pieces before it, its own and that of the pieces after it, and every move among them stays
// among them, the pieces' wording goes, z's inserted and moved-in wording counts as unchanged,
// and one emptied piece beside z (the nearest) stands for the marks the merge removed; a z only
// the revised version has takes the mark of a piece. Blanks and tabs of the pieces move into z,
// where the revised version has them.
bool verschmelzungen_aus_stuecken(std::vector<DiffParagraph>& paragraphs) {
    // The paragraphs holding pieces of every move, sources and targets.
    std::map<int, std::set<std::size_t>> quellen, ziele;
    for (std::size_t a = 0; a < paragraphs.size(); ++a)
        for (const Segment& s : paragraphs[a].segments) {
            if (!s.move_id || !mit_inhalt(s)) continue;
            if (s.op == "move_from") quellen[s.move_id].insert(a);
            if (s.op == "move_to") ziele[s.move_id].insert(a);
        }
    constexpr std::size_t HOECHSTENS = 8;  // pieces on either side
    std::vector<bool> weg(paragraphs.size(), false);
    bool geaendert = false;
    for (std::size_t z = 0; z < paragraphs.size(); ++z) {
        DiffParagraph& ziel = paragraphs[z];
        if (ziel.break_op == "delete" || weg[z]) continue;
        bool neu = false, alt = false;
        for (const Segment& s : ziel.segments) {
            if (!mit_inhalt(s)) continue;
            neu = neu || s.op == "insert" || s.op == "move_to";
            alt = alt || s.op == "delete" || s.op == "move_from";
        }
        if (!neu || alt) continue;
        std::size_t vorn = 0, hinten = 0;
        while (vorn < HOECHSTENS && vorn < z && !weg[z - vorn - 1] && verschmolzenes_stueck(paragraphs[z - vorn - 1])) ++vorn;
        while (hinten < HOECHSTENS && z + hinten + 1 < paragraphs.size() && verschmolzenes_stueck(paragraphs[z + hinten + 1]))
            ++hinten;
        if (vorn + hinten == 0) continue;
        const std::vector<std::u32string> soll = text::split(ziel.plain_new());
        const std::vector<std::u32string> eigen = woerter_alt(ziel);
        std::optional<std::pair<std::size_t, std::size_t>> gefunden;
        for (std::size_t v = 0; v <= vorn && !gefunden; ++v)
            for (std::size_t h = 0; h <= hinten && !gefunden; ++h) {
                if (v + h == 0) continue;
                std::vector<std::u32string> w;
                for (std::size_t a = z - v; a < z; ++a) {
                    const auto t = woerter_alt(paragraphs[a]);
                    w.insert(w.end(), t.begin(), t.end());
                }
                w.insert(w.end(), eigen.begin(), eigen.end());
                for (std::size_t a = z + 1; a <= z + h; ++a) {
                    const auto t = woerter_alt(paragraphs[a]);
                    w.insert(w.end(), t.begin(), t.end());
                }
                if (w != soll) continue;
                // Every move with a piece here has all its pieces here: sources among the
                // pieces, targets in z.
                const auto innen = [&](std::size_t a) { return a + v >= z && a <= z + h && a != z; };
                bool geschlossen = true;
                for (std::size_t a = z - v; a <= z + h && geschlossen; ++a)
                    for (const Segment& s : paragraphs[a].segments) {
                        if (!s.move_id || !mit_inhalt(s)) continue;
                        for (std::size_t q : quellen[s.move_id]) geschlossen = geschlossen && innen(q);
                        for (std::size_t t : ziele[s.move_id]) geschlossen = geschlossen && t == z;
                    }
                if (geschlossen) gefunden.emplace(v, h);
            }
        if (!gefunden) continue;
        const auto [v, h] = *gefunden;
        // A merged paragraph only the revised version has takes the mark of one of the pieces.
        // The piece that stays for the marks the merge removed (if it removed any): the nearest,
        // before z if any.
        const bool eigene_marke = ziel.break_op == "equal";
        if (!eigene_marke) {
            ziel.break_op = "equal";
            ziel.suppress_break_mark = false;
        }
        const std::size_t bleibt = !eigene_marke && v + h == 1 ? SIZE_MAX : v > 0 ? z - 1 : z + 1;
        std::vector<Segment> davor, danach;
        for (std::size_t a = z - v; a <= z + h; ++a) {
            if (a == z) continue;
            std::vector<Segment> rest;
            for (Segment& s : paragraphs[a].segments)
                if (!mit_inhalt(s) && (s.op == "equal" || s.op == "insert")) rest.push_back(std::move(s));
            paragraphs[a].segments.clear();
            auto& wohin = a < z ? davor : danach;
            wohin.insert(wohin.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
            if (a == bleibt) paragraphs[a].suppress_break_mark = true;
            else weg[a] = true;
        }
        for (Segment& s : ziel.segments)
            if (s.op == "insert" || s.op == "move_to") {
                Segment gleich = _segment("equal", s.text);
                gleich.runs = std::move(s.runs);
                s = std::move(gleich);
            }
        ziel.segments.insert(ziel.segments.begin(), std::make_move_iterator(davor.begin()), std::make_move_iterator(davor.end()));
        ziel.segments.insert(ziel.segments.end(), std::make_move_iterator(danach.begin()), std::make_move_iterator(danach.end()));
        geaendert = true;
    }
    if (!geaendert) return false;
    std::vector<DiffParagraph> behalten;
    behalten.reserve(paragraphs.size());
    for (std::size_t a = 0; a < paragraphs.size(); ++a)
        if (!weg[a]) behalten.push_back(std::move(paragraphs[a]));
    paragraphs = std::move(behalten);
    return true;
}

}  // namespace

void _verschmelzungen_erkennen(std::vector<DiffParagraph>& paragraphs) {
    const auto inhalt = [](const Segment& s) { return !text::is_space(s.text) && !s.text.empty(); };
    // Where the pieces of every move lie: (paragraph, segment) of its sources and of its targets.
    std::map<int, std::vector<std::pair<std::size_t, std::size_t>>> quellen, ziele;
    for (std::size_t p = 0; p < paragraphs.size(); ++p)
        for (std::size_t k = 0; k < paragraphs[p].segments.size(); ++k) {
            const Segment& s = paragraphs[p].segments[k];
            if (s.move_id == 0 || !inhalt(s)) continue;
            if (s.op == "move_from") quellen[s.move_id].emplace_back(p, k);
            if (s.op == "move_to") ziele[s.move_id].emplace_back(p, k);
        }
    bool geaendert = false;
    for (const auto& [id, q] : quellen) {
        const auto z = ziele.find(id);
        if (q.size() != 1 || z == ziele.end() || z->second.size() != 1) continue;
        const auto [qp, qk] = q.front();
        const auto [zp, zk] = z->second.front();
        DiffParagraph& quelle = paragraphs[qp];
        DiffParagraph& ziel = paragraphs[zp];
        // The source is a whole paragraph whose mark went, and the target the first wording of
        // the paragraph after it or the last of the one before it.
        if (quelle.break_op != "delete" ||
            std::count_if(quelle.segments.begin(), quelle.segments.end(), inhalt) != 1)
            continue;
        const auto erstes = std::find_if(ziel.segments.begin(), ziel.segments.end(), inhalt);
        const auto letztes = std::find_if(ziel.segments.rbegin(), ziel.segments.rend(), inhalt);
        const bool davor = zp == qp + 1 && erstes != ziel.segments.end() &&
                           static_cast<std::size_t>(erstes - ziel.segments.begin()) == zk;
        const bool danach = qp == zp + 1 && letztes != ziel.segments.rend() &&
                            static_cast<std::size_t>(ziel.segments.rend() - letztes) - 1 == zk;
        if (!davor && !danach) continue;
        if (text::join(text::split(quelle.segments[qk].text), U" ") != text::join(text::split(ziel.segments[zk].text), U" "))
            continue;
        ziel.segments[zk].op = "equal";
        ziel.segments[zk].move_id = 0;
        std::erase_if(quelle.segments, inhalt);
        quelle.suppress_break_mark = true;
        geaendert = true;
    }
    if (verschmelzungen_aus_stuecken(paragraphs)) geaendert = true;
    if (geaendert) _coalesce(paragraphs);
}

}  // namespace quarvel::engine
