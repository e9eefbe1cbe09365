#include "quarvel/printing/rueckgewinnung.hpp"

#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>

#include "quarvel/base/error.hpp"
#include "quarvel/base/nebenlauf.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/base/zip_umschreiben.hpp"
#include "quarvel/engine/formats.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/printing/satzpruefung.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "quarvel/reports/report_appendix.hpp"

namespace quarvel::printing::rueckgewinnung {

namespace fs = std::filesystem;
using xml::Node;

namespace {

constexpr std::string_view HAUPTTEIL = "word/document.xml";
constexpr std::string_view SICHERUNG = ".vor_nachweis";

// Change colours of the flat print template.
constexpr std::string_view FARBE_GELOESCHT = engine::COLOR_DELETE;
constexpr std::string_view FARBE_EINGEFUEGT = engine::COLOR_INSERT;
constexpr std::string_view FARBE_VERSCHOBEN = engine::COLOR_MOVE;

std::u32string gefaltet(std::u32string_view s) { return text::casefold(text::join(text::split(s), U" ")); }

const std::set<std::u32string>& anhangtitel() {
    static const std::set<std::u32string> titel = [] {
        std::set<std::u32string> t{gefaltet(U"Angaben zur Pruefung"), gefaltet(U"Angaben zur Prüfung")};
        for (const Language& l : LANGUAGES) t.insert(gefaltet(text::from_utf8(tr("doc_appendix", l.code))));
        return t;
    }();
    return titel;
}

// The texts of the w:t elements below n in document order, appended.
void t_texte(const Node& n, std::string& aus) {
    for (Node k = n.first_child(); k; k = k.next()) {
        if (!k.is_element()) continue;
        if (wml::ist(k, "t")) aus += k.text();
        if (k.first_child()) t_texte(k, aus);
    }
}

// Whether the w:t texts of a paragraph (t) open the appendix. A text with more ASCII letters and
// digits than an opening may have characters is ruled out before it is decoded.
bool oeffnet_anhang(std::string_view t);

bool ist_revision(const Node& n) {
    return wml::ist(n, "ins") || wml::ist(n, "del") || wml::ist(n, "moveFrom") || wml::ist(n, "moveTo");
}

bool schalter_an(const Node& el, std::initializer_list<std::string_view> aus) {
    if (!el) return false;
    const std::optional<std::string> v = wml::attr(el, "val");
    return !v || std::find(aus.begin(), aus.end(), *v) == aus.end();
}

enum class Zustand { keiner, neu, alt };

// The state a flat template's run properties give.
Zustand flacher_zustand(const Node& lauf) {
    const Node rpr = wml::kind(lauf, "rPr");
    if (!rpr) return Zustand::keiner;
    std::string farbe = wml::kindwert(rpr, "color").value_or("");
    std::transform(farbe.begin(), farbe.end(), farbe.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const bool gestrichen = schalter_an(wml::kind(rpr, "strike"), {"0", "false"}) ||
                            schalter_an(wml::kind(rpr, "dstrike"), {"0", "false"});
    const bool unterstrichen = schalter_an(wml::kind(rpr, "u"), {"none"});
    if (farbe == FARBE_GELOESCHT && gestrichen) return Zustand::alt;
    if (farbe == FARBE_EINGEFUEGT && unterstrichen) return Zustand::neu;
    if (farbe == FARBE_VERSCHOBEN && gestrichen) return Zustand::alt;
    if (farbe == FARBE_VERSCHOBEN && unterstrichen) return Zustand::neu;
    return Zustand::keiner;
}

Zustand wrapper_zustand(const Node& wrapper) {
    if (!wrapper) return Zustand::keiner;
    return wml::ist(wrapper, "ins") || wml::ist(wrapper, "moveTo") ? Zustand::neu : Zustand::alt;
}

void lauftext(const Node& lauf, std::string& aus) {
    for (Node k = lauf.first_child(); k; k = k.next()) {
        if (!k.is_element()) continue;
        if (wml::ist(k, "t") || wml::ist(k, "delText"))
            aus += k.text();
        else if (wml::ist(k, "tab") || wml::ist(k, "br") || wml::ist(k, "cr"))
            aus += ' ';
    }
}

// The version a paragraph belongs to by the table rows and cells around it: a row or a cell
// tracked as inserted (or deleted) is the new (old) version's alone, with everything in it.
Zustand zeilenzustand(const Node& p) {
    for (Node a = p.parent(); a; a = a.parent()) {
        const bool zeile = wml::ist(a, "tr");
        if (!zeile && !wml::ist(a, "tc")) continue;
        const Node pr = wml::kind(a, zeile ? "trPr" : "tcPr");
        if (wml::kind(pr, zeile ? "ins" : "cellIns")) return Zustand::neu;
        if (wml::kind(pr, zeile ? "del" : "cellDel")) return Zustand::alt;
    }
    return Zustand::keiner;
}

// Whether a paragraph is the last of its table cell.
bool zellenende(const Node& p) {
    if (!p.parent() || !wml::ist(p.parent(), "tc")) return false;
    for (Node k = p.next_element(); k; k = k.next_element())
        if (wml::ist(k, "p") || wml::ist(k, "tbl")) return false;
    return true;
}

// What ends a paragraph in a version's text (U+2029; the chains leave it out like white space).
constexpr const char* ABSATZENDE = "\u2029";
constexpr char32_t ABSATZENDE_32 = U'\u2029';

// The walk of the body in document order, paragraph by paragraph, up to the appendix. The
// versions are gathered as UTF-8 and decoded once.
struct Leser {
    bool flach = false;
    bool anhang = false;
    std::string alt, neu;
    std::string puffer;

    void absatz(const Node& p, const Node& wrapper) {
        puffer.clear();
        t_texte(p, puffer);
        if (oeffnet_anhang(puffer)) {
            anhang = true;
            return;
        }
        gehen(p, wrapper);
        if (anhang) return;
        // The paragraph ends in the version whose mark it is: an inserted mark ends it in the
        // new version alone, a deleted one in the old alone. A row or cell tracked as inserted or
        // deleted takes its paragraphs with it whatever their marks; the last paragraph of a cell
        // in any other row stays, as the cell's end cannot be taken away.
        const Node rpr = wml::kind(wml::kind(p, "pPr"), "rPr");
        bool nur_neu = !flach && rpr && (wml::kind(rpr, "ins") || wml::kind(rpr, "moveTo"));
        bool nur_alt = !flach && rpr && (wml::kind(rpr, "del") || wml::kind(rpr, "moveFrom"));
        if (!flach) {
            const Zustand zeile = zeilenzustand(p);
            nur_neu = zeile == Zustand::neu || (zeile == Zustand::keiner && nur_neu && !zellenende(p));
            nur_alt = zeile == Zustand::alt || (zeile == Zustand::keiner && nur_alt && !zellenende(p));
        }
        alt += nur_neu ? " " : ABSATZENDE;
        neu += nur_alt ? " " : ABSATZENDE;
    }

    // The run's own text, then the paragraphs of a text box it holds.
    void lauf(const Node& r, const Node& wrapper) {
        puffer.clear();
        lauftext(r, puffer);
        if (!puffer.empty()) {
            Zustand z = flach ? flacher_zustand(r) : Zustand::keiner;
            if (z == Zustand::keiner) z = wrapper_zustand(wrapper);
            if (z != Zustand::neu) alt += puffer;
            if (z != Zustand::alt) neu += puffer;
        }
        gehen(r, wrapper);
    }

    void gehen(const Node& n, Node wrapper) {
        for (Node k = n.first_child(); k; k = k.next()) {
            if (anhang) return;
            if (!k.is_element()) continue;
            if (fallback(k)) continue;
            if (wml::ist(k, "p"))
                absatz(k, wrapper);
            else if (wml::ist(k, "r"))
                lauf(k, wrapper);
            else
                gehen(k, ist_revision(k) ? k : wrapper);
        }
    }

    static bool fallback(const Node& n) { return n.is(wml::MC, "Fallback"); }
};

Lueckenmass gemessen(std::u32string_view referenz, std::u32string_view kandidat) {
    Lueckenmass m = luecken_messen(referenz, kandidat);
    m.laenge = std::max<std::size_t>(m.laenge, 1);
    return m;
}

// The bytes back at pfad with the earlier modification time.
void zuruecksetzen(const fs::path& pfad, const std::string& bytes, fs::file_time_type zeit) {
    datei_ersetzen(pfad, bytes);
    std::error_code egal;
    fs::last_write_time(pfad, zeit, egal);
}

// The document part of a package as stored, within the reader's limits.
std::string hauptteil_text(const zip::Archive& paket) {
    reading::pruefe_paket_zum_lesen(paket);
    std::optional<std::string> teil = reading::teil_lesen(paket, HAUPTTEIL);
    if (!teil) throw Error("word/document.xml fehlt");
    return std::move(*teil);
}

// The search for the appendix paragraph that holds the summary title: every paragraph below n
// in document order, up to the one found.
struct Platzsuche {
    std::u32string_view titel;
    bool im_anhang = false;
    std::string t;

    Node in(const Node& n) {
        for (Node k = n.first_child(); k; k = k.next()) {
            if (!k.is_element()) continue;
            if (wml::ist(k, "p")) {
                t.clear();
                t_texte(k, t);
                if (!im_anhang && oeffnet_anhang(t)) im_anhang = true;
                if (im_anhang && text::contains(text::from_utf8(t), titel)) return k;
            }
            if (k.first_child())
                if (const Node p = in(k)) return p;
        }
        return Node();
    }
};

// The appendix paragraph that holds the summary title (titel), or an empty node.
Node blockplatz(const xml::Document& dok, std::u32string_view titel) {
    const Node wurzel = dok.root();
    if (!wurzel) return Node();
    return Platzsuche{titel}.in(wurzel);
}

std::u32string summentitel(std::string_view lang) { return text::from_utf8(tr("summary_title", lang)); }

// The document part (as parsed from the package, changed here) with the block in front of ziel,
// a paragraph of it.
std::string mit_block(xml::Document& dok, Node ziel, std::string_view block) {
    const xml::Document fragment = reading::xml_aus_text("<w:wurzel xmlns:w=\"" + std::string(wml::W) + "\">" +
                                                         std::string(block) + "</w:wurzel>");
    for (const Node& p : fragment.root().children()) ziel.insert_before(p.copy_for(ziel));
    dok.raw()->standalone = 1;
    return dok.to_string();
}

}  // namespace

namespace {

// Case folding never shortens a text, so one with more characters than an opening may have once
// its blanks are closed up is none.
std::size_t hoechstens() {
    static const std::size_t n = [] {
        std::size_t m = std::u32string_view(U"semvora® powered by").size();
        for (const std::u32string& titel : anhangtitel()) m = std::max(m, titel.size() + 3);
        return m;
    }();
    return n;
}

bool oeffnet_anhang(std::string_view t) {
    const std::size_t zeichen = static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }));
    return zeichen <= hoechstens() && ist_anhangbeginn(text::from_utf8(t));
}

}  // namespace

bool ist_anhangbeginn(std::u32string_view absatztext) {
    // Most paragraphs are ruled out without folding.
    if (static_cast<std::size_t>(std::count_if(absatztext.begin(), absatztext.end(),
                                               [](char32_t c) { return !text::is_space(c); })) > hoechstens())
        return false;
    const std::u32string t = gefaltet(absatztext);
    if (t.empty()) return false;
    if (t == U"semvora®" || t == U"semvora® powered by") return true;
    for (const std::u32string& titel : anhangtitel())
        if (t.starts_with(titel) && t.size() <= titel.size() + 3) return true;
    return false;
}

namespace {

// Both versions of a file or of the result as measured: their chains.
// The chain of a version's text and where its paragraphs end in it (places after a chain
// character; a place is named once for every paragraph that ends there, so that empty lines
// count, but the end of the text once: the empty paragraph a writer sets before the appendix
// belongs to neither version).
std::pair<std::u32string, std::vector<std::size_t>> kette_mit_enden(std::u32string_view t) {
    std::u32string kette;
    std::vector<std::size_t> enden;
    std::size_t von = 0;
    while (von <= t.size()) {
        std::size_t bis = t.find(ABSATZENDE_32, von);
        const bool ende = bis != std::u32string_view::npos;
        if (!ende) bis = t.size();
        kette += zeichenkette(t.substr(von, bis - von));
        if (ende) enden.push_back(kette.size());
        von = bis + 1;
    }
    while (enden.size() >= 2 && enden[enden.size() - 2] == kette.size()) enden.pop_back();
    return {std::move(kette), std::move(enden)};
}

struct Ketten {
    std::u32string alt;
    std::u32string neu;
    std::vector<std::size_t> alt_enden, neu_enden;
    bool enden_gelten = false;
    bool leerzeilen_gelten = false;
    // The original's paragraph ends in the old chain, one per paragraph (so an empty paragraph
    // repeats the place of the one before); empty when not known or when the original's
    // paragraphs do not add up to the old chain.
    std::vector<std::size_t> original_enden;
    Ketten() = default;
    explicit Ketten(const Fassungen& f) : enden_gelten(f.absaetze_genau), leerzeilen_gelten(f.leerzeilen_genau) {
        std::tie(alt, alt_enden) = kette_mit_enden(f.alt);
        std::tie(neu, neu_enden) = kette_mit_enden(f.neu);
        std::size_t stelle = 0;
        for (const std::size_t n : f.alt_absatzzeichen) original_enden.push_back(stelle += n);
        if (stelle != alt.size()) original_enden.clear();
    }
    bool operator==(const Ketten&) const = default;
};

// A document part as parsed, and the chains of both versions read from it.
struct Lesung {
    xml::Document dok;
    Ketten k;
};

bool hat_revision(const Node& n) {
    for (Node k = n.first_child(); k; k = k.next())
        if (k.is_element() && (ist_revision(k) || hat_revision(k))) return true;
    return false;
}

// Both versions as read from a parsed document part.
Fassungen fassungen_aus(const xml::Document& dok) {
    const Node body = wml::kind(dok.root(), "body");
    Leser leser;
    leser.flach = !hat_revision(dok.root());
    if (body) leser.gehen(body, Node());
    // A flat file shows no change of a paragraph mark: its paragraph ends are both versions'.
    return Fassungen{text::from_utf8(leser.alt), text::from_utf8(leser.neu), !leser.flach};
}

// The document part of the DOCX at pfad, parsed.
xml::Document lesen(const fs::path& pfad) { return reading::xml_aus_text(hauptteil_text(zip::Archive::open(pfad))); }

// The lengths of the result's versions as the figures give them (at least 1); the proof block
// states these alone, so it is known before the measuring.
Rueckgewinnungswerte zeichenzahlen(const Ketten& r) {
    return {{"alt_zeichen", static_cast<long>(std::max<std::size_t>(r.alt.size(), 1))},
            {"neu_zeichen", static_cast<long>(std::max<std::size_t>(r.neu.size(), 1))}};
}

// The figures of the file's versions against the result's; empty when both of the result's are
// empty or the measuring fails. They depend on the chains alone.
Rueckgewinnungswerte messen(const Ketten& datei, const Ketten& r) {
    try {
        if (r.alt.empty() && r.neu.empty()) return {};
        // The old and the new version are measured side by side, each in both directions.
        struct Mass {
            Lueckenmass fehlt;
            std::size_t ueberschuss = 0;
        };
        const auto seite = [](std::u32string_view ergebnisseite, std::u32string_view dateiseite) {
            return Mass{gemessen(ergebnisseite, dateiseite), luecken_messen(dateiseite, ergebnisseite).groesste};
        };
        Nebenlauf<Mass> neu_messen([&] { return seite(r.neu, datei.neu); });
        const Mass alt = seite(r.alt, datei.alt);
        const Mass neu = neu_messen.holen();
        Rueckgewinnungswerte werte = zeichenzahlen(r);
        werte.insert({
            {"alt_fehlend", static_cast<long>(alt.fehlt.fehlend)},
            {"alt_luecke", static_cast<long>(alt.fehlt.groesste)},
            {"neu_fehlend", static_cast<long>(neu.fehlt.fehlend)},
            {"neu_luecke", static_cast<long>(neu.fehlt.groesste)},
            {"alt_ueberschuss", static_cast<long>(alt.ueberschuss)},
            {"neu_ueberschuss", static_cast<long>(neu.ueberschuss)},
        });
        // Where the result knows both versions' paragraph ends and the file's versions hold
        // its very wording, each version must end its paragraphs at the same places.
        if (datei.enden_gelten && r.enden_gelten) {
            const auto enden = [&werte](const char* name, const std::u32string& kette, const std::u32string& soll_kette,
                                        const std::vector<std::size_t>& ist, const std::vector<std::size_t>& soll) {
                if (kette != soll_kette) return;
                std::vector<std::size_t> anders;
                std::set_symmetric_difference(ist.begin(), ist.end(), soll.begin(), soll.end(), std::back_inserter(anders));
                werte[std::string(name) + "_absatzenden"] = static_cast<long>(anders.size());
                if (anders.empty()) return;
                // The stretch between the ends of both around the first place that differs.
                std::vector<std::size_t> alle;
                std::set_union(ist.begin(), ist.end(), soll.begin(), soll.end(), std::back_inserter(alle));
                const auto k = std::lower_bound(alle.begin(), alle.end(), anders.front());
                const std::size_t von = k == alle.begin() ? 0 : *(k - 1);
                const std::size_t bis = k + 1 == alle.end() ? kette.size() : *(k + 1);
                werte[std::string(name) + "_absatzstrecke"] = static_cast<long>(std::max<std::size_t>(bis - von, 1));
            };
            enden("alt", datei.alt, r.alt, datei.alt_enden, r.alt_enden);
            enden("neu", datei.neu, r.neu, datei.neu_enden, r.neu_enden);
        } else if (datei.enden_gelten && (r.leerzeilen_gelten || !r.original_enden.empty()) && datei.alt == r.alt) {
            // The original's empty paragraphs are known (from the result's marks, or from the
            // original's paragraphs it carries), though not all its paragraph ends: wherever both
            // end a paragraph between the first and the last character, the file's old version
            // holds as many empty paragraphs there as the original.
            std::map<std::size_t, std::size_t> ist, soll;
            for (const std::size_t e : datei.alt_enden) ++ist[e];
            for (const std::size_t e : r.leerzeilen_gelten ? r.alt_enden : r.original_enden) ++soll[e];
            std::vector<std::size_t> anders;
            for (const auto& [stelle, zahl] : soll)
                if (const auto i = ist.find(stelle);
                    stelle > 0 && stelle < r.alt.size() && i != ist.end() && i->second != zahl)
                    anders.push_back(stelle);
            werte["alt_leerzeilen"] = static_cast<long>(anders.size());
            if (!anders.empty()) {
                // The stretch between the ends of both around the first place that differs.
                const auto k = ist.find(anders.front());
                const std::size_t von = k == ist.begin() ? 0 : std::prev(k)->first;
                const std::size_t bis = std::next(k) == ist.end() ? r.alt.size() : std::next(k)->first;
                werte["alt_leerzeilenstrecke"] = static_cast<long>(std::max<std::size_t>(bis - von, 1));
            }
        }
        return werte;
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.pruefen:messen");
        return {};
    }
}

// The proof block of the figures in lang; nothing when there are none or it cannot be made.
std::optional<std::string> block_fuer(const Rueckgewinnungswerte& werte, std::string_view lang);
// The package with the document part replaced by teil, made from the package's bytes.
std::string mit_teil(const std::string& vorher, const std::string& teil) {
    zip::Aenderungen aenderungen;
    aenderungen.ersetzt.emplace(std::string(HAUPTTEIL), teil);
    return zip::umschreiben(vorher, aenderungen);
}

// Replaces the DOCX at pfad, whose bytes are vorher, with paket.
bool paket_ersetzen(const fs::path& pfad, const std::string& vorher, const std::string& paket);

// A document part parsed, with the chains of both its versions.
Lesung lesung_aus(const std::string& teil) {
    Lesung l{reading::xml_aus_text(teil), {}};
    l.k = Ketten(fassungen_aus(l.dok));
    return l;
}

}  // namespace

Fassungen aus_datei(const fs::path& pfad) { return fassungen_aus(lesen(pfad)); }

Fassungen aus_ergebnis(const engine::CompareResult& result, bool leerzeilen_genau) {
    Fassungen f;
    f.leerzeilen_genau = leerzeilen_genau;
    f.alt_absatzzeichen = result.nachtrag.alt_absatzzeichen;
    // Tab-separated rows become tables, whose cells end paragraphs of their own in the file.
    f.absaetze_genau = result.absatzgrenzen_genau;
    for (const engine::DiffParagraph& p : result.paragraphs) {
        for (const engine::Segment& s : p.segments) {
            if (s.text.empty()) continue;
            const bool neu = s.op == "insert" || s.op == "move_to";
            const bool alt = s.op == "delete" || s.op == "move_from";
            if (!neu) f.alt += s.text;
            if (!alt) f.neu += s.text;
        }
        f.absaetze_genau = f.absaetze_genau && std::none_of(p.segments.begin(), p.segments.end(), [](const engine::Segment& s) {
                               return s.text.find(U'\t') != std::u32string::npos;
                           });
        const bool gezeigt = !p.suppress_break_mark;
        f.alt += gezeigt && p.break_op == "insert" ? U' ' : ABSATZENDE_32;
        f.neu += gezeigt && p.break_op == "delete" ? U' ' : ABSATZENDE_32;
    }
    return f;
}

Rueckgewinnungswerte pruefen(const fs::path& pfad, const engine::CompareResult& result, bool leerzeilen_genau) {
    Ketten datei;
    std::optional<Ketten> ketten;
    try {
        datei = Ketten(aus_datei(pfad));
        ketten.emplace(aus_ergebnis(result, leerzeilen_genau));
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.pruefen:lesen");
        return {};
    }
    return messen(datei, *ketten);
}

int beanstandet(const Rueckgewinnungswerte& werte) {
    if (werte.empty()) return -1;
    long groesste = 0;
    for (const char* name : {"alt_luecke", "neu_luecke", "alt_ueberschuss", "neu_ueberschuss"}) {
        const auto t = werte.find(name);
        if (t != werte.end()) groesste = std::max(groesste, t->second);
    }
    if (groesste < static_cast<long>(HOECHSTLUECKE)) groesste = 0;
    for (const char* name : {"alt_absatzstrecke", "neu_absatzstrecke", "alt_leerzeilenstrecke"}) {
        const auto t = werte.find(name);
        if (t != werte.end()) groesste = std::max(groesste, t->second);
    }
    return static_cast<int>(groesste);
}

bool nachweis_eintragen(const fs::path& pfad, const Rueckgewinnungswerte& werte, std::string_view lang) {
    const std::optional<std::string> block = block_fuer(werte, lang);
    if (!block) return false;
    std::string vorher;
    std::optional<std::string> teil;
    try {
        vorher = datei_einlesen(pfad);
        xml::Document dok = reading::xml_aus_text(hauptteil_text(zip::Archive::from_bytes(vorher)));
        if (const Node ziel = blockplatz(dok, summentitel(lang))) teil = mit_block(dok, ziel, *block);
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.nachweis_eintragen:schreiben");
        return false;
    }
    if (!teil) return false;
    std::string paket;
    try {
        paket = mit_teil(vorher, *teil);
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.nachweis_eintragen:schreiben");
        return false;
    }
    return paket_ersetzen(pfad, vorher, paket);
}

namespace {

std::optional<std::string> block_fuer(const Rueckgewinnungswerte& werte, std::string_view lang) {
    if (werte.empty()) return std::nullopt;
    try {
        engine::CompareResult traeger;
        traeger.nachtrag.rueckgewinnung = werte;
        std::string block = reports::nachweis_block(traeger, lang);
        if (!block.empty()) return block;
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.nachweis_eintragen:laden");
    }
    return std::nullopt;
}

// The earlier file kept beside it: a second name for it where the file system allows (the file
// is only ever replaced, never written in place), else a copy of its bytes and time.
void sichern(const fs::path& pfad, const fs::path& sicherung, std::string_view bytes, fs::file_time_type zeit) {
    std::error_code fehler;
    fs::remove(sicherung, fehler);
    fs::create_hard_link(pfad, sicherung, fehler);
    if (!fehler) return;
    datei_ersetzen(sicherung, bytes, false);
    fs::last_write_time(sicherung, zeit);
}

// While the file is written, the earlier one stays beside it as "<name>.vor_nachweis" and is
// put back on any failure; that copy is gone when the call returns. False, with the file as it
// was, when anything fails.
bool paket_ersetzen(const fs::path& pfad, const std::string& vorher, const std::string& paket) {
    const fs::path sicherung = pfad.string() + std::string(SICHERUNG);
    fs::file_time_type zeit;
    try {
        zeit = fs::last_write_time(pfad);
        sichern(pfad, sicherung, vorher, zeit);
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.nachweis_eintragen:sichern");
        std::error_code egal;
        fs::remove(sicherung, egal);
        return false;
    }
    bool eingetragen = false;
    try {
        datei_ersetzen(pfad, paket, false);
        eingetragen = true;
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.nachweis_eintragen:schreiben");
        try {
            zuruecksetzen(pfad, datei_einlesen(sicherung), zeit);
        } catch (const std::exception&) {
            stille_ausnahme("rueckgewinnung.nachweis_eintragen:ruecksetzen");
        }
    }
    std::error_code fehler;
    fs::remove(sicherung, fehler);
    if (fehler) {
        try {
            throw fs::filesystem_error("remove", sicherung, fehler);
        } catch (const std::exception&) {
            stille_ausnahme("rueckgewinnung.nachweis_eintragen:aufraeumen");
        }
    }
    return eingetragen;
}

// The entry made ready, short of writing it.
struct Vorbereitung {
    std::shared_ptr<const std::string> teil;
    std::string paket;
    bool paket_stimmt = false;            // the package's document part reads back as teil
    std::exception_ptr paket_unlesbar;    // why the package could not be read back
    std::optional<Nebenlauf<Lesung>> wieder_gelesen;  // the part as written parsed again
};

// The block placed into dok (changed here) before ziel and the part serialized; then the part is
// parsed again beside the freeing of dok and the package's rewrite, the parsed tree kept only
// when behalten. Stops short of the rest once vergeblich is set.
Vorbereitung vorbereiten(xml::Document& dok, Node ziel, const std::string& vorher, const std::string& block,
                         const std::atomic<bool>& vergeblich, bool behalten) {
    Vorbereitung v;
    if (vergeblich) return v;
    const auto teil = std::make_shared<const std::string>(mit_block(dok, ziel, block));
    v.teil = teil;
    if (vergeblich) return v;
    v.wieder_gelesen.emplace([teil, &dok, behalten] {
        Nebenlauf<void> freigeben([&dok] { const xml::Document weg = std::move(dok); });
        Lesung l = lesung_aus(*teil);
        if (!behalten) l.dok = xml::Document();
        freigeben.holen();
        return l;
    });
    v.paket = mit_teil(vorher, *teil);
    try {
        v.paket_stimmt = hauptteil_text(zip::Archive::from_bytes(v.paket)) == *teil;
    } catch (const std::exception&) {
        v.paket_unlesbar = std::current_exception();
    }
    return v;
}

}  // namespace

struct Vorlesung {
    std::shared_ptr<const std::string> teil;
    Nebenlauf<Lesung> lesung;
};

std::shared_ptr<Vorlesung> vorlesen(std::shared_ptr<const std::string> teil) {
    return std::make_shared<Vorlesung>(Vorlesung{teil, Nebenlauf<Lesung>([teil] { return lesung_aus(*teil); })});
}

namespace {

// The writer's parse of the document part, where the file stores exactly the part it parsed and
// the parse succeeded.
std::optional<Lesung> vorgelesen(const std::shared_ptr<Vorlesung>& vorlesung, const std::string& teil) {
    if (!vorlesung || *vorlesung->teil != teil) return std::nullopt;
    try {
        return vorlesung->lesung.holen();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

Selbstnachweis nachweisen(const fs::path& pfad, const engine::CompareResult& result, std::string_view lang,
                          std::optional<GeparsterTeil>* geschrieben, std::shared_ptr<Vorlesung> vorlesung,
                          bool leerzeilen_genau) {
    Selbstnachweis s;
    // The file is parsed once for the check and the entry. The proof block states only the
    // lengths of the result's versions, so the entry is made ready while the versions are
    // measured and written once the check passed. The check after the entry reads the versions of
    // the part as written and makes sure the file stores exactly that part, and measures again
    // only when the versions read differently.
    // The file's bytes are read once: the check parses them, and they are what an entry that
    // fails puts back.
    std::string vorher;
    fs::file_time_type zeit;
    bool gesichert = false;
    try {
        vorher = datei_einlesen(pfad);
        zeit = fs::last_write_time(pfad);
        gesichert = true;
    } catch (const std::exception&) {
        // Without the earlier state the entry could not be taken back: the file stays as written.
    }
    std::optional<Lesung> lesung;
    std::optional<Ketten> ketten;
    Node ziel;
    try {
        // The result's versions are made ready while the file is read, and the file's versions
        // while the block's place is looked for.
        Nebenlauf<Ketten> ergebnisketten([&result, leerzeilen_genau] { return Ketten(aus_ergebnis(result, leerzeilen_genau)); });
        std::optional<Nebenlauf<Ketten>> versionen;
        std::optional<std::string> teil;
        if (gesichert) {
            teil = hauptteil_text(zip::Archive::from_bytes(vorher));
            lesung = vorgelesen(vorlesung, *teil);
        }
        vorlesung.reset();
        if (!lesung) {
            lesung.emplace(Lesung{teil ? reading::xml_aus_text(*teil) : lesen(pfad), {}});
            versionen.emplace([&dok = lesung->dok] { return Ketten(fassungen_aus(dok)); });
        }
        try {
            ziel = blockplatz(lesung->dok, summentitel(lang));
        } catch (const std::exception&) {
            stille_ausnahme("rueckgewinnung.nachweis_eintragen:schreiben");
        }
        ketten.emplace(ergebnisketten.holen());
        if (versionen) lesung->k = versionen->holen();
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.pruefen:lesen");
        lesung.reset();
    }
    std::atomic<bool> vergeblich{false};
    std::optional<std::string> block;
    std::optional<Nebenlauf<Vorbereitung>> vorbereitung;
    if (lesung) {
        if (gesichert && (!ketten->alt.empty() || !ketten->neu.empty())) block = block_fuer(zeichenzahlen(*ketten), lang);
        if (block && ziel)
            vorbereitung.emplace(
                [&] { return vorbereiten(lesung->dok, ziel, vorher, *block, vergeblich, geschrieben != nullptr); });
        s.werte = messen(lesung->k, *ketten);
    }
    s.bewertung = beanstandet(s.werte);
    if (s.bewertung != 0) vergeblich = true;
    if (s.bewertung > 0) {
        s.warnung = tr("warn_rueckgewinnung", lang, {{"n", s.bewertung}});
        return s;
    }
    if (s.bewertung < 0) return s;
    if (!gesichert) {
        stille_ausnahme("rueckgewinnung.nachweisen:sichern");
        return s;
    }
    if (!vorbereitung || block_fuer(s.werte, lang) != block) return s;
    Vorbereitung v;
    try {
        v = vorbereitung->holen();
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.nachweis_eintragen:schreiben");
        return s;
    }
    if (!v.teil || !paket_ersetzen(pfad, vorher, v.paket)) return s;
    Rueckgewinnungswerte danach;
    std::optional<Lesung> jetzt;
    try {
        jetzt = v.wieder_gelesen->holen();
        // The file holds the package, whose document part is the part parsed again.
        if (v.paket_unlesbar) std::rethrow_exception(v.paket_unlesbar);
        if (v.paket_stimmt && datei_einlesen(pfad) == v.paket)
            danach = jetzt->k == lesung->k ? s.werte : messen(jetzt->k, *ketten);
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.pruefen:lesen");
    }
    if (beanstandet(danach) == 0) {
        s.eingetragen = true;
        if (geschrieben) geschrieben->emplace(GeparsterTeil{std::string(HAUPTTEIL), *v.teil, std::move(jetzt->dok)});
        return s;
    }
    s.verworfen = true;
    try {
        zuruecksetzen(pfad, vorher, zeit);
    } catch (const std::exception&) {
        stille_ausnahme("rueckgewinnung.nachweisen:ruecksetzen");
    }
    return s;
}

void uebernehmen(engine::CompareResult& result, const Selbstnachweis& s) {
    if (s.warnung && std::find(result.warnings.begin(), result.warnings.end(), *s.warnung) == result.warnings.end())
        result.warnings.push_back(*s.warnung);
    if (s.bewertung == 0) result.nachtrag.rueckgewinnung = s.werte;
}

}  // namespace quarvel::printing::rueckgewinnung
