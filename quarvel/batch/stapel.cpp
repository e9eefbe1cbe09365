#include "quarvel/batch/stapel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include "quarvel/base/codepage.hpp"
#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::batch {

namespace fs = std::filesystem;

bool ist_dokument(const fs::path& pfad) {
    std::error_code ec;
    if (pfad.empty() || !fs::is_regular_file(pfad, ec)) return false;
    return reading::SUPPORTED_EXTENSIONS.contains(kleine_endung(pfad));
}

namespace {

int zahl(std::u32string_view ziffern) {
    int wert = 0;
    for (char32_t c : ziffern) wert = wert * 10 + static_cast<int>(c - U'0');
    return wert;
}

std::optional<Datum> gueltig(int jahr, int monat, int tag) {
    if (monat < 1 || monat > 12 || tag < 1 || tag > 31) return std::nullopt;
    return Datum{jahr, monat, tag};
}

}  // namespace

std::optional<Datum> _datum_aus_name(std::string_view name) {
    // [0-9] rather than \d: a date is written in ASCII digits.
    static const text::Regex JAHR_ZUERST(R"((20[0-9]{2})[._-]?([0-9]{2})[._-]?([0-9]{2}))");
    static const text::Regex TAG_ZUERST(R"(\b([0-9]{1,2})[._-]([0-9]{1,2})[._-](20[0-9]{2}|[0-9]{2})\b)");
    const std::u32string n = text::from_utf8(name);
    if (const auto m = JAHR_ZUERST.search(n)) {
        if (auto d = gueltig(zahl(m->group(n, 1)), zahl(m->group(n, 2)), zahl(m->group(n, 3)))) return d;
        // An invalid first year-first date does not end the search: the day-first form may follow.
    }
    if (const auto m = TAG_ZUERST.search(n)) {
        const std::u32string jahr = m->group(n, 3);
        return gueltig(jahr.size() == 2 ? 2000 + zahl(jahr) : zahl(jahr), zahl(m->group(n, 2)), zahl(m->group(n, 1)));
    }
    return std::nullopt;
}

namespace {

// Stems of the program's own overview workbooks, lower-cased: a second run over a folder must
// not take the first run's overview for a document.
constexpr std::u32string_view EIGENE_UEBERSICHTEN[] = {U"semvora stapelvergleich", U"semvora versionskette"};

std::u32string name_u32(const fs::path& p) { return text::from_utf8(p.filename().string()); }
std::u32string kleiner_name(const fs::path& p) { return text::lower(name_u32(p)); }

fs::path absolut(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return (ec ? p : a).lexically_normal();
}

}  // namespace

namespace {

// Whether the entry, followed through every link, is a file inside the folder (given in
// canonical form) or below it.
bool bleibt_im_ordner(const fs::path& eintrag, const fs::path& ordner_echt) {
    std::error_code ec;
    const fs::path ziel = fs::canonical(eintrag, ec);
    if (ec) return false;
    auto z = ziel.begin();
    for (auto o = ordner_echt.begin(); o != ordner_echt.end(); ++o, ++z)
        if (z == ziel.end() || *z != *o) return false;
    return z != ziel.end();
}

}  // namespace

Ordnerinhalt ordner_lesen(const fs::path& ordner) {
    std::vector<std::string> namen;
    std::error_code ec;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec))
        namen.push_back(it->path().filename().string());
    if (ec) return {};
    const fs::path ordner_echt = fs::canonical(ordner, ec);
    if (ec) return {};
    // UTF-8 byte order is code-point order: "B.docx" before "a.docx".
    std::sort(namen.begin(), namen.end());
    Ordnerinhalt inhalt;
    for (const std::string& name : namen) {
        if (name.starts_with("~$")) continue;
        const fs::path pfad = ordner / name;
        if (kleine_endung(pfad) == ".xlsx") {
            const std::u32string stamm = text::lower(text::from_utf8(pfad.stem().string()));
            if (std::any_of(std::begin(EIGENE_UEBERSICHTEN), std::end(EIGENE_UEBERSICHTEN),
                            [&](std::u32string_view p) { return stamm.starts_with(p); }))
                continue;
        }
        if (!ist_dokument(pfad)) continue;
        // A link that leads elsewhere would put another folder's file, or a system file, into
        // the reports.
        if (!bleibt_im_ordner(pfad, ordner_echt)) {
            inhalt.ausgelassen.push_back({pfad, "Verknüpfung auf eine Datei außerhalb des Ordners " + ordner.string() +
                                                    "; nicht verglichen."});
            continue;
        }
        inhalt.dokumente.push_back(pfad);
    }
    return inhalt;
}

std::vector<fs::path> sammle_dokumente(const fs::path& ordner) { return ordner_lesen(ordner).dokumente; }

std::u32string _saeubern(std::u32string_view text) {
    auto behalten = [](char32_t c) {
        return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
               std::u32string_view(U"ÄÖÜäöüß").find(c) != std::u32string_view::npos;
    };
    std::u32string grob;
    for (char32_t c : text) {
        if (behalten(c))
            grob.push_back(c);
        else if (grob.empty() || grob.back() != U' ')
            grob.push_back(U' ');
    }
    // Lower-casing keeps the kept letters kept and adds no blanks, so trimming afterwards suffices.
    std::u32string klein = text::lower(grob);
    const auto a = klein.find_first_not_of(U' ');
    if (a == std::u32string::npos) return {};
    return klein.substr(a, klein.find_last_not_of(U' ') - a + 1);
}

std::u32string _kern(const fs::path& pfad) {
    // Tried in this order at each position: day-first date, year-first date, compact date, year,
    // version tag, draft words.
    static const text::Regex STOERTEILE(
        R"([0-9]{1,2}[._-][0-9]{1,2}[._-][0-9]{2,4})"
        R"(|[0-9]{4}[._-][0-9]{1,2}[._-][0-9]{1,2})"
        R"(|\b[0-9]{6,8}\b)"
        R"(|(?:19|20)[0-9]{2}\b)"
        R"(|\bv\s?[0-9]+(?:\.[0-9]+)*\b)"
        R"(|\b(?:version|fassung|entwurf|draft|final|clean|neu|alt|new|old|rev|stand)\b)",
        text::Regex::IgnoreCase);
    const std::u32string stamm = text::replace(text::from_utf8(pfad.stem().string()), U"_", U" ");
    std::u32string kern = _saeubern(STOERTEILE.sub(stamm, U" "));
    return kern.empty() ? _saeubern(stamm) : kern;
}

namespace {

std::set<std::u32string> wortmenge(const std::u32string& kern) {
    std::set<std::u32string> w;
    for (auto& wort : text::split(kern, U" ")) if (!wort.empty()) w.insert(std::move(wort));
    return w;
}

std::u32string zeichen(std::u32string kern) {
    std::sort(kern.begin(), kern.end());
    return kern;
}

// The name score of two cores, or -1 when it certainly stays below untergrenze (the character
// ratio is then not computed; 2 min / total bounds it from above).
// Characters shared by two texts given as sorted characters (multiset intersection).
std::size_t gemeinsame_zeichen(const std::u32string& a, const std::u32string& b) {
    std::size_t n = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            ++n, ++i, ++j;
        } else if (a[i] < b[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return n;
}

double guete_der_kerne(const std::u32string& a, const std::u32string& b, const std::u32string& za,
                       const std::u32string& zb, const std::set<std::u32string>& wa, const std::set<std::u32string>& wb,
                       double untergrenze) {
    if (a.empty() || b.empty()) return 0.0;
    if (a == b) return 1.0;
    std::size_t gemeinsam = 0;
    for (const auto& w : wa) gemeinsam += wb.contains(w);
    const std::size_t alle = wa.size() + wb.size() - gemeinsam;
    const double ueberlappung = alle ? static_cast<double>(gemeinsam) / static_cast<double>(alle) : 0.0;
    // The shared characters bound the character ratio from above: most combinations of a large
    // folder end here without a matcher.
    const double schranke =
        2.0 * static_cast<double>(gemeinsame_zeichen(za, zb)) / static_cast<double>(a.size() + b.size());
    if (0.5 * schranke + 0.5 * ueberlappung < untergrenze) return -1.0;
    const engine::BlockMatcher<char32_t> m{std::u32string_view(a), std::u32string_view(b)};
    return 0.5 * m.ratio() + 0.5 * ueberlappung;
}

}  // namespace

double _guete(const fs::path& alt, const fs::path& neu) {
    const std::u32string a = _kern(alt), b = _kern(neu);
    return guete_der_kerne(a, b, zeichen(a), zeichen(b), wortmenge(a), wortmenge(b), 0.0);
}

namespace {

std::string anfang(const fs::path& pfad) {
    std::string bytes = datei_einlesen(pfad);
    if (bytes.size() > _INHALT_HOECHSTBYTES) bytes.resize(_INHALT_HOECHSTBYTES);
    return bytes;
}

std::u32string docx_text(const fs::path& pfad) {
    // Word order is all the pairing needs: no formats, tables or notes, and no XML tree.
    static const text::Regex GELOESCHT(R"(<w:delText\b[^>]*/>|<w:delText\b[^>]*>.*?</w:delText>)", text::Regex::DotAll);
    static const text::Regex ABSATZENDE(R"(</w:p>)");
    static const text::Regex MARKE(R"(<[^>]*>)");
    // A document part beyond this is no ordinary contract; its start serves the pairing.
    constexpr std::uint64_t HOECHSTENS = 64u << 20;
    const zip::Archive paket = zip::Archive::open(pfad, zip::DuplicateNames::Allow);
    const zip::Entry* teil = paket.find("word/document.xml");
    if (!teil) return {};
    std::u32string t = text::from_utf8(text::utf8_ohne_fehler(paket.read(*teil, HOECHSTENS)));
    t = GELOESCHT.sub(t, U" ");
    t = ABSATZENDE.sub(t, U"\n");
    return MARKE.sub(t, U"");
}

std::u32string klartext(const fs::path& pfad) {
    const std::string bytes = anfang(pfad);
    if (auto t = codepage::decode(bytes, "utf-8")) return *t;
    return codepage::decode_lenient(bytes, "cp1252", true);
}

std::u32string rtf_text(const fs::path& pfad) {
    static const text::Regex HEX(R"(\\'[0-9a-fA-F]{2})");
    static const text::Regex STEUER(R"(\\[a-zA-Z]+-?[0-9]* ?|[{}])");
    const std::string bytes = anfang(pfad);
    std::u32string t;  // Latin-1: each byte is its code point
    t.reserve(bytes.size());
    for (unsigned char b : bytes) t.push_back(b);
    return STEUER.sub(HEX.sub(t, U" "), U" ");
}

std::u32string pdf_text(const fs::path& pfad) {
    const pdf::Dokument doc = pdf::Dokument::oeffnen(pfad);
    std::u32string t;
    std::size_t woerter = 0;
    const int seiten = std::min(doc.seitenzahl(), _INHALT_PDF_SEITEN);
    for (int i = 0; i < seiten && woerter < _INHALT_HOECHSTWORTE; ++i) {
        if (i) t.push_back(U'\n');
        std::u32string seite;
        for (const pdf::Textzeichen& z : doc.textzeichen(i)) {
            seite.push_back(z.code);
            if (z.wortende) seite.push_back(U' ');
        }
        for (const auto& w : text::split(seite, U" ")) woerter += !w.empty();
        t += seite;
    }
    return t;
}

std::u32string mappen_text(const fs::path& pfad) {
    const spreadsheet::Workbook mappe = spreadsheet::read_workbook(pfad);
    std::u32string t;
    std::size_t zellen = 0;
    for (const auto& blatt : mappe.sheets) {
        for (const auto& zeile : blatt.rows) {
            for (const auto& zelle : zeile) {
                if (zelle.disp().empty()) continue;
                t += zelle.disp();
                t.push_back(U' ');
                ++zellen;
            }
            if (zellen >= _INHALT_HOECHSTWORTE) return t;
        }
    }
    return t;
}

}  // namespace

std::u32string _inhaltstext(const fs::path& pfad) {
    try {
        const std::string endung = kleine_endung(pfad);
        if (endung == ".docx") return docx_text(pfad);
        if (endung == ".txt" || endung == ".csv") return klartext(pfad);
        if (endung == ".rtf") return rtf_text(pfad);
        if (endung == ".pdf") return pdf_text(pfad);
        if (endung == ".xlsx" || endung == ".xlsm") return mappen_text(pfad);
    } catch (const std::exception&) {
        stille_ausnahme("stapel._inhaltstext");
    }
    return {};
}

namespace {

// Word sequences by file version; the oldest insertions go first beyond the limit. Shared by
// every pairing of the process (the window pairs again on each change of its fields).
struct Wortfolgen {
    std::mutex sperre;
    std::map<Dateistand, std::vector<std::u32string>> folgen;
    std::deque<Dateistand> reihe;
};

Wortfolgen& wortfolgen() {
    static Wortfolgen w;
    return w;
}

}  // namespace

std::vector<std::u32string> _wortfolge(const fs::path& pfad) {
    const auto stand = dateistand(pfad);
    if (!stand) return {};
    Wortfolgen& cache = wortfolgen();
    {
        std::lock_guard lock(cache.sperre);
        if (auto it = cache.folgen.find(*stand); it != cache.folgen.end()) return it->second;
    }
    const std::u32string t = text::lower(_inhaltstext(pfad));
    std::vector<std::u32string> woerter;
    for (std::size_t i = 0; i < t.size() && woerter.size() < _INHALT_HOECHSTWORTE;) {
        if (!text::is_word(t[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < t.size() && text::is_word(t[j])) ++j;
        woerter.emplace_back(t.substr(i, j - i));
        i = j;
    }
    std::lock_guard lock(cache.sperre);
    if (cache.folgen.emplace(*stand, woerter).second) {
        cache.reihe.push_back(*stand);
        while (cache.reihe.size() > _WORTFOLGEN_HOECHSTENS) {
            cache.folgen.erase(cache.reihe.front());
            cache.reihe.pop_front();
        }
    }
    return woerter;
}

void wortfolgen_leeren() {
    Wortfolgen& cache = wortfolgen();
    std::lock_guard lock(cache.sperre);
    cache.folgen.clear();
    cache.reihe.clear();
}

double _inhaltsguete(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
    if (a.size() < _INHALT_MINDESTWORTE || b.size() < _INHALT_MINDESTWORTE) return 0.0;
    const engine::BlockMatcher<std::u32string> m(a, b);
    if (m.multiset_bound() < INHALTSGUETE) return 0.0;
    return m.ratio();
}

namespace {

struct Datei {
    fs::path pfad;
    std::u32string kern;
    std::u32string zeichen;  // the core's characters, sorted
    std::set<std::u32string> woerter;
    std::u32string klein;  // lower-cased base name, for ties
};

Datei datei(const fs::path& p) {
    Datei d{p, _kern(p), {}, {}, kleiner_name(p)};
    d.zeichen = zeichen(d.kern);
    d.woerter = wortmenge(d.kern);
    return d;
}

struct Kandidat {
    std::size_t a = 0, n = 0;
    double guete = 0.0;   // name score
    double inhalt = 0.0;  // content score (second stage)
};

// The combinations of an original and a revised file not yet taken whose name score can reach
// untergrenze, by original and then revised index; every other combination certainly scores
// below it, so scoring only these gives the pairs of scoring every combination.
//
// Each core is taken as a set of tokens: its words and its characters (the n-th "e" of a core
// being its own token, so that shared tokens count the shared characters of both multisets).
// With all tokens in one order, rarest first, a file's prefix is its tokens up to where the rest
// could not lift the score's bound (0.5 x shared characters bound + 0.5 x word overlap) to
// untergrenze even if another file shared all of them. Two files reaching untergrenze share
// tokens beyond their rests; the first of those in the order stands in both prefixes. So only
// files sharing a prefix token are candidates, and rare tokens keep the lists short.
std::vector<std::pair<std::size_t, std::size_t>> anwaerter(const std::vector<Datei>& alt,
                                                           const std::vector<bool>& alt_vergeben,
                                                           const std::vector<Datei>& neu,
                                                           const std::vector<bool>& neu_vergeben, double untergrenze) {
    std::vector<std::pair<std::size_t, std::size_t>> paare;
    if (untergrenze <= 0.0) {
        // Every combination reaches it, also those of an empty core (score 0).
        for (std::size_t i = 0; i < alt.size(); ++i)
            for (std::size_t j = 0; j < neu.size() && !alt_vergeben[i]; ++j)
                if (!neu_vergeben[j]) paare.emplace_back(i, j);
        return paare;
    }
    std::unordered_map<std::u32string, std::size_t> wort_nr;
    std::unordered_map<std::uint64_t, std::size_t> zeichen_nr;
    std::vector<std::size_t> haeufigkeit;  // by token: files holding it
    std::vector<std::size_t> wortlaenge;   // by token: characters of a word, 0 for a character
    const auto marken = [&](const Datei& d) {
        std::vector<std::size_t> m;
        const auto zaehlen = [&](std::size_t nr, std::size_t laenge) {
            if (nr == haeufigkeit.size()) {
                haeufigkeit.push_back(0);
                wortlaenge.push_back(laenge);
            }
            ++haeufigkeit[nr];
            m.push_back(nr);
        };
        for (const auto& w : d.woerter) zaehlen(wort_nr.try_emplace(w, haeufigkeit.size()).first->second, w.size());
        std::uint64_t vorkommen = 0;
        for (std::size_t k = 0; k < d.zeichen.size(); ++k) {
            vorkommen = k && d.zeichen[k - 1] == d.zeichen[k] ? vorkommen + 1 : 0;
            const std::uint64_t schluessel = (static_cast<std::uint64_t>(d.zeichen[k]) << 32) | vorkommen;
            zaehlen(zeichen_nr.try_emplace(schluessel, haeufigkeit.size()).first->second, 0);
        }
        return m;
    };
    std::vector<std::vector<std::size_t>> alt_marken(alt.size()), neu_marken(neu.size());
    for (std::size_t i = 0; i < alt.size(); ++i)
        if (!alt_vergeben[i] && !alt[i].kern.empty()) alt_marken[i] = marken(alt[i]);
    for (std::size_t j = 0; j < neu.size(); ++j)
        if (!neu_vergeben[j] && !neu[j].kern.empty()) neu_marken[j] = marken(neu[j]);

    // The most a core of x characters and w words can score with another file sharing only the
    // rest: z of its characters and words of the given lengths (ascending). Sharing k of these
    // words gives a word overlap of at most k / w, reached when the other core is just these
    // words; it then has at least their characters and k - 1 blanks, and shares at most z of
    // them. More words of its own lower the overlap and add characters, so they never help.
    const auto hoechstens = [](double x, double w, double z, const std::vector<std::size_t>& laengen) {
        double beste = z / (x + z);  // no shared word
        double summe = 0;
        for (std::size_t k = 1; k <= laengen.size(); ++k) {
            summe += static_cast<double>(laengen[k - 1]) + (k > 1 ? 1.0 : 0.0);
            beste = std::max(beste, 0.5 * static_cast<double>(k) / w + z / (x + std::max(z, summe)));
        }
        return beste;
    };
    // Rounding may not lose a combination: a rest counts as too weak only with a margin.
    constexpr double SPIELRAUM = 1e-9;
    const auto praefix = [&](const Datei& d, std::vector<std::size_t>& m) {
        std::sort(m.begin(), m.end(), [&](std::size_t x, std::size_t y) {
            return std::tie(haeufigkeit[x], x) < std::tie(haeufigkeit[y], y);
        });
        const double zeichen = static_cast<double>(d.zeichen.size()), woerter = static_cast<double>(d.woerter.size());
        double rest_zeichen = 0;
        std::vector<std::size_t> rest_woerter;
        std::size_t laenge = m.size();
        for (; laenge > 0; --laenge) {
            if (const std::size_t l = wortlaenge[m[laenge - 1]])
                rest_woerter.insert(std::upper_bound(rest_woerter.begin(), rest_woerter.end(), l), l);
            else
                rest_zeichen += 1;
            if (hoechstens(zeichen, woerter, rest_zeichen, rest_woerter) >= untergrenze - SPIELRAUM) break;
        }
        m.resize(laenge);
    };
    std::unordered_map<std::size_t, std::vector<std::size_t>> liste;  // prefix token -> revised files
    for (std::size_t j = 0; j < neu.size(); ++j) {
        if (neu_marken[j].empty()) continue;
        praefix(neu[j], neu_marken[j]);
        for (std::size_t nr : neu_marken[j]) liste[nr].push_back(j);
    }
    std::vector<std::size_t> gesehen(neu.size(), 0);
    for (std::size_t i = 0; i < alt.size(); ++i) {
        if (alt_marken[i].empty()) continue;
        praefix(alt[i], alt_marken[i]);
        const std::size_t anfang = paare.size();
        for (std::size_t nr : alt_marken[i])
            if (const auto t = liste.find(nr); t != liste.end())
                for (std::size_t j : t->second)
                    if (gesehen[j] != i + 1) {
                        gesehen[j] = i + 1;
                        paare.emplace_back(i, j);
                    }
        std::sort(paare.begin() + static_cast<std::ptrdiff_t>(anfang), paare.end());
    }
    return paare;
}

// Takes candidates one to one in the order given; true for each taken one.
std::vector<bool> gierig(const std::vector<Kandidat>& kandidaten, std::vector<bool>& alt_vergeben,
                         std::vector<bool>& neu_vergeben) {
    std::vector<bool> genommen(kandidaten.size(), false);
    for (std::size_t k = 0; k < kandidaten.size(); ++k) {
        const Kandidat& c = kandidaten[k];
        if (alt_vergeben[c.a] || neu_vergeben[c.n]) continue;
        alt_vergeben[c.a] = neu_vergeben[c.n] = genommen[k] = true;
    }
    return genommen;
}

}  // namespace

Paarung paare_bilden(const std::vector<fs::path>& alt_liste, const std::vector<fs::path>& neu_liste,
                     double mindestguete, bool inhalt) {
    std::vector<Datei> alt, neu;
    for (const auto& p : alt_liste) alt.push_back(datei(p));
    for (const auto& p : neu_liste) neu.push_back(datei(p));

    const auto rangfolge = [&](const Kandidat& x, const Kandidat& y) {
        if (x.guete != y.guete) return x.guete > y.guete;
        return std::tie(alt[x.a].klein, neu[x.n].klein) < std::tie(alt[y.a].klein, neu[y.n].klein);
    };
    Paarung ergebnis;
    std::vector<std::size_t> paar_alt;  // index of each pair's original, for the final order
    std::vector<bool> alt_vergeben(alt.size(), false), neu_vergeben(neu.size(), false);
    const auto nehmen = [&](std::vector<Kandidat>& kandidaten) {
        std::stable_sort(kandidaten.begin(), kandidaten.end(), rangfolge);
        const std::vector<bool> genommen = gierig(kandidaten, alt_vergeben, neu_vergeben);
        for (std::size_t k = 0; k < kandidaten.size(); ++k)
            if (genommen[k]) {
                ergebnis.paare.push_back({alt[kandidaten[k].a].pfad, neu[kandidaten[k].n].pfad, kandidaten[k].guete});
                paar_alt.push_back(kandidaten[k].a);
            }
    };
    // The greedy walk over every combination, best first, in bands of the score: a band holds the
    // combinations of files still open that reach its floor, and goes before the next lower one.
    // A combination above the floor of the band before would have stood in that band, and there
    // one of its files was taken. So the pairs are those of scoring every combination, while each
    // band scores only what anwaerter lets through, which a high floor keeps to a few per file;
    // most files are taken before the lowest floor widens the candidates.
    // Equal cores score 1.0, the most a pair can: the first band, found through a map.
    if (mindestguete <= 1.0) {
        std::vector<Kandidat> gleich;
        std::unordered_map<std::u32string, std::vector<std::size_t>> nach_kern;
        for (std::size_t j = 0; j < neu.size(); ++j)
            if (!neu[j].kern.empty()) nach_kern[neu[j].kern].push_back(j);
        for (std::size_t i = 0; i < alt.size(); ++i)
            if (const auto t = nach_kern.find(alt[i].kern); !alt[i].kern.empty() && t != nach_kern.end())
                for (std::size_t j : t->second) gleich.push_back({i, j, 1.0, 0.0});
        nehmen(gleich);
    }
    std::vector<double> boeden;
    for (double b : {0.95, 0.9, 0.85, 0.8, 0.75, 0.7, 0.65, 0.6, 0.55, 0.5})
        if (b > mindestguete) boeden.push_back(b);
    boeden.push_back(mindestguete);
    for (double boden : boeden) {
        std::vector<Kandidat> band;
        for (const auto& [i, j] : anwaerter(alt, alt_vergeben, neu, neu_vergeben, boden)) {
            const double g = guete_der_kerne(alt[i].kern, neu[j].kern, alt[i].zeichen, neu[j].zeichen, alt[i].woerter,
                                             neu[j].woerter, boden);
            if (g >= boden) band.push_back({i, j, g, 0.0});
        }
        nehmen(band);
    }

    const bool alt_offen = std::find(alt_vergeben.begin(), alt_vergeben.end(), false) != alt_vergeben.end();
    const bool neu_offen = std::find(neu_vergeben.begin(), neu_vergeben.end(), false) != neu_vergeben.end();
    if (inhalt && alt_offen && neu_offen) {
        std::vector<Kandidat> zweite;
        for (const auto& [i, j] : anwaerter(alt, alt_vergeben, neu, neu_vergeben, NAMENSGUETE_SCHWACH)) {
            const double g = guete_der_kerne(alt[i].kern, neu[j].kern, alt[i].zeichen, neu[j].zeichen, alt[i].woerter,
                                             neu[j].woerter, NAMENSGUETE_SCHWACH);
            if (g < NAMENSGUETE_SCHWACH) continue;
            const double c = _inhaltsguete(_wortfolge(alt[i].pfad), _wortfolge(neu[j].pfad));
            if (c >= INHALTSGUETE) zweite.push_back({i, j, g, c});
        }
        std::stable_sort(zweite.begin(), zweite.end(), [&](const Kandidat& x, const Kandidat& y) {
            if (x.inhalt != y.inhalt) return x.inhalt > y.inhalt;
            if (x.guete != y.guete) return x.guete > y.guete;
            return std::tie(alt[x.a].klein, neu[x.n].klein) < std::tie(alt[y.a].klein, neu[y.n].klein);
        });
        const std::vector<bool> genommen2 = gierig(zweite, alt_vergeben, neu_vergeben);
        for (std::size_t k = 0; k < zweite.size(); ++k) {
            if (!genommen2[k]) continue;
            const Kandidat& c = zweite[k];
            ergebnis.paare.push_back({alt[c.a].pfad, neu[c.n].pfad, c.inhalt});
            paar_alt.push_back(c.a);
            ergebnis.inhaltspaare[{absolut(alt[c.a].pfad), absolut(neu[c.n].pfad)}] = {c.guete, c.inhalt};
        }
    }
    for (std::size_t i = 0; i < alt.size(); ++i)
        if (!alt_vergeben[i]) ergebnis.nur_alt.push_back(alt[i].pfad);
    for (std::size_t j = 0; j < neu.size(); ++j)
        if (!neu_vergeben[j]) ergebnis.nur_neu.push_back(neu[j].pfad);

    std::vector<std::size_t> reihe(ergebnis.paare.size());
    for (std::size_t k = 0; k < reihe.size(); ++k) reihe[k] = k;
    std::stable_sort(reihe.begin(), reihe.end(),
                     [&](std::size_t x, std::size_t y) { return alt[paar_alt[x]].klein < alt[paar_alt[y]].klein; });
    std::vector<Paar> sortiert;
    for (std::size_t k : reihe) sortiert.push_back(std::move(ergebnis.paare[k]));
    ergebnis.paare = std::move(sortiert);
    return ergebnis;
}

std::optional<Inhaltsguete> zuordnung_nach_inhalt(const Inhaltspaare& register_, const fs::path& alt,
                                                  const fs::path& neu) {
    const auto it = register_.find({absolut(alt), absolut(neu)});
    if (it == register_.end()) return std::nullopt;
    return it->second;
}

std::string zuordnungshinweis(const Inhaltspaare& register_, const fs::path& alt, const fs::path& neu,
                              std::string_view lang) {
    const auto g = zuordnung_nach_inhalt(register_, alt, neu);
    if (!g) return {};
    // nearbyint in the default rounding mode takes halves to even.
    const auto n = static_cast<long long>(std::nearbyint(g->name * 100.0));
    const auto i = static_cast<long long>(std::nearbyint(g->inhalt * 100.0));
    std::string hinweis = tr("stapel_zuord_inhalt", lang, {{"n", n}, {"i", i}});
    if (hinweis.empty() || hinweis == "stapel_zuord_inhalt")
        hinweis = "Zuordnung nach Inhalt (" + std::to_string(n) + " % / " + std::to_string(i) + " %)";
    return hinweis;
}

std::vector<fs::path> kette_ordnen(const std::vector<fs::path>& dateien) {
    struct Schluessel {
        int ohne_datum = 0;
        Datum datum;
        double zeit = 0.0;
        std::u32string name;
        auto operator<=>(const Schluessel&) const = default;
    };
    std::vector<std::pair<Schluessel, fs::path>> reihe;
    for (const fs::path& p : dateien) {
        if (!ist_dokument(p)) continue;
        Schluessel s;
        s.name = kleiner_name(p);
        if (auto d = _datum_aus_name(p.filename().string())) {
            s.datum = *d;
        } else {
            s.ohne_datum = 1;
            if (const auto stand = dateistand(p)) s.zeit = static_cast<double>(std::get<1>(*stand)) / 1e9;
        }
        reihe.emplace_back(std::move(s), p);
    }
    std::stable_sort(reihe.begin(), reihe.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<fs::path> geordnet;
    for (auto& [s, p] : reihe) geordnet.push_back(std::move(p));
    return geordnet;
}

}  // namespace quarvel::batch
