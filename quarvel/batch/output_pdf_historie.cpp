// The version-history PDF: front matter, contents, the seven sections, the layout in as many
// builds as the contents list needs, and the layout without tables when that fails.
#include "quarvel/batch/output_pdf_historie.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>

#include "quarvel/base/pdf_write.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/engine/blockmatcher.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "quarvel/reports/pdf_aussehen.hpp"
#include "quarvel/reports/pdf_balken.hpp"

namespace fs = std::filesystem;

namespace quarvel::batch {

using layout::CM;
using layout::Text;
using layout::Zeichen;
using text::from_utf8;
using text::to_utf8;

namespace {

constexpr std::size_t TITEL_HOECHSTENS = 120;
constexpr std::size_t WORTLAUT_MUSTER = 220;
constexpr std::size_t WORTLAUT_KLAUSEL = 900;
constexpr std::size_t WORTLAUT_VERZEICHNIS = 400;
constexpr std::size_t BILANZ_FUNDSTELLEN = 10;
constexpr std::string_view STRICH = "\u2014";
constexpr std::string_view ORT_ANKER = "output_pdf_historie.draw:105";

const layout::Farbe& zwischen() {
    static const layout::Farbe f = reports::farbe(ZWISCHEN);
    return f;
}

const reports::PdfStile& stile() { return reports::pdf_stile(); }

Zeichen farbig(const layout::Farbe& f, bool unter = false, bool durch = false) {
    Zeichen z;
    z.farbe = f;
    if (unter) z.unterstrich = layout::Linie::einfach;
    if (durch) z.durchstrich = layout::Linie::einfach;
    return z;
}

Zeichen fett() {
    Zeichen z;
    z.fett = true;
    return z;
}

// The version marker: a superscript at 6 pt in the marker's colour.
layout::Stueck marke(std::string text, const layout::Farbe& f) {
    Zeichen z = farbig(f);
    z.groesse = 6;
    z.hebung = 3.5;
    return {std::move(text), z, ""};
}

std::shared_ptr<layout::Absatz> absatz(Text t, const layout::Absatzstil& stil) {
    return std::make_shared<layout::Absatz>(std::move(t), stil);
}
std::shared_ptr<layout::Absatz> absatz(std::string t, const layout::Absatzstil& stil) {
    return absatz(Text{{std::move(t), {}, ""}}, stil);
}
std::shared_ptr<layout::Abstand> abstand(double pt) { return std::make_shared<layout::Abstand>(pt); }

std::string titel_gekuerzt(const std::string& t) {
    const std::u32string u = from_utf8(t);
    return u.size() <= TITEL_HOECHSTENS ? t : to_utf8(u.substr(0, TITEL_HOECHSTENS));
}

bool blank(std::u32string_view t) { return text::is_space(t) || t.empty(); }

// The zero of a count shows as an empty cell.
std::string zahl(std::size_t n) { return n == 0 ? std::string() : std::to_string(n); }

layout::Zelle zelle(std::string t, bool kopf = false) {
    layout::Zelle z;
    z.schlicht = layout::Schlicht{.text = std::move(t), .fett = kopf, .umbrechen = true};
    if (kopf) z.schlicht->farbe = stile().cell_head.farbe;
    return z;
}

layout::Zelle zelle(Text t, const layout::Absatzstil& stil) { return layout::Zelle{{absatz(std::move(t), stil)}, 1}; }

std::shared_ptr<layout::Tabelle> tabelle(std::vector<layout::Tabellenzeile> zeilen, std::initializer_list<double> cm) {
    layout::Tabellenstil ts;
    ts.gitter = 0.4;
    ts.gitterfarbe = reports::farbe(RASTER);
    ts.kopf_hintergrund = reports::farbe(KOPFFELD);
    ts.polster_links = ts.polster_rechts = 4;
    ts.polster_oben = ts.polster_unten = 3;
    const layout::Absatzstil& zs = stile().cell;
    ts.familie = zs.familie;
    ts.groesse = zs.groesse;
    ts.zeilenabstand = zs.zeilenabstand;
    ts.farbe = zs.farbe;
    std::vector<double> spalten;
    for (const double b : cm) spalten.push_back(b * CM);
    return std::make_shared<layout::Tabelle>(std::move(zeilen), std::move(spalten), std::move(ts), 1);
}

layout::Tabellenzeile kopfzeile(std::string_view lang, std::initializer_list<const char*> keys) {
    layout::Tabellenzeile z;
    for (const char* k : keys) z.push_back(zelle(tr(k, lang), true));
    return z;
}

std::string heute() {
    const std::time_t jetzt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm zeit{};
    localtime_r(&jetzt, &zeit);
    char puffer[32];
    std::strftime(puffer, sizeof puffer, "%d.%m.%Y %H:%M", &zeit);
    return puffer;
}

class Aufbau {
public:
    Aufbau(const Geschichte& gesch, const Auswertung& aw, const Historienangaben& angaben, std::string_view author,
           std::string_view lang)
        : g_(gesch), aw_(aw), angaben_(angaben), author_(author), lang_(lang),
          inhalt_(std::make_shared<layout::Verzeichnis>(verzeichnisstile())) {}

    layout::Story story() {
        kopf();
        vorspann();
        story_.push_back(std::make_shared<layout::Seitenumbruch>());
        story_.push_back(absatz(tr("khist_inhalt", lang_), stile().h1));
        story_.push_back(abstand(6));
        story_.push_back(inhalt_);
        story_.push_back(std::make_shared<layout::Seitenumbruch>());
        fassungen();
        umbruch();
        verlauf();
        umbruch();
        mehrfach();
        umbruch();
        klauseln();
        umbruch();
        gesamttext();
        umbruch();
        register_();
        umbruch();
        schluss();
        return std::move(story_);
    }

    layout::Verzeichnis& inhalt() { return *inhalt_; }

private:
    const Geschichte& g_;
    const Auswertung& aw_;
    const Historienangaben& angaben_;
    std::string author_;
    std::string lang_;
    std::shared_ptr<layout::Verzeichnis> inhalt_;
    layout::Story story_;

    static std::vector<layout::Absatzstil> verzeichnisstile() {
        layout::Absatzstil null = stile().body;
        null.name = "Inhalt0";
        null.fett = true;
        null.groesse = 10.5;
        null.zeilenabstand = 17;
        null.farbe = reports::NAVY;
        null.abstand_vor = null.abstand_nach = 0;
        layout::Absatzstil eins = stile().body;
        eins.name = "Inhalt1";
        eins.groesse = 9.5;
        eins.zeilenabstand = 14;
        eins.farbe = {};
        eins.einzug_links = 14;
        eins.abstand_vor = eins.abstand_nach = 0;
        return {null, eins};
    }

    void umbruch() { story_.push_back(std::make_shared<layout::Seitenumbruch>()); }

    std::string fassung_n(int n) const { return tr("hist_fassung_n", lang_, {{"n", n}}); }

    // An anchor: the destination at the start of the text, the outline entry (open) made when the
    // paragraph is drawn, and the contents line.
    void verankern(layout::Absatz& a, int ebene, const std::string& titel, const std::string& ziel) {
        try {
            const std::string t = titel_gekuerzt(titel);
            a.gliederung.push_back({.titel = t, .ziel = ziel, .ebene = ebene, .offen = true});
            inhalt_->eintragen(ebene, t, ziel);
        } catch (const std::exception&) {
            stille_ausnahme(ORT_ANKER);
        }
    }

    void abschnitt(int nummer, const char* key) {
        const std::string titel = std::to_string(nummer) + "  " + tr(key, lang_);
        const std::string ziel = "k" + std::to_string(nummer);
        auto a = absatz(Text{{"", {}, ziel}, {titel, {}, ""}}, stile().h1);
        verankern(*a, 0, titel, ziel);
        story_.push_back(a);
        story_.push_back(abstand(4));
    }

    // The brand lettering, beside the product symbol when it is shipped.
    void kopf() {
        layout::Absatzstil gross = stile().meta;
        gross.groesse = 22;
        gross.zeilenabstand = 26;
        gross.abstand_nach = 0;
        const std::u32string name = U"Semvora";
        Zeichen zeichen = fett();
        zeichen.farbe = reports::farbe("10233D");
        zeichen.groesse = 12;
        zeichen.hebung = 8;
        Zeichen vorn = fett(), hinten = fett();
        vorn.farbe = reports::farbe("0080FF");
        hinten.farbe = reports::farbe("FF8033");
        auto schrift = absatz(Text{{to_utf8(name.substr(0, 3)), vorn, ""}, {to_utf8(name.substr(3)), hinten, ""},
                                   {"\u00ae", zeichen, ""}},
                              gross);
        if (const auto mark = reports::markenbilder().mark) {
            layout::Tabellenstil ohne;
            ohne.mittig = true;
            ohne.lage = layout::Ausrichtung::links;
            const double h = 0.88 * CM;
            auto bild = std::make_shared<layout::Bild>(*mark, h * 980.0 / 1024.0, h);
            story_.push_back(std::make_shared<layout::Tabelle>(
                std::vector<layout::Tabellenzeile>{{{{bild}, 1}, {{schrift}, 1}}}, std::vector<double>{1.45 * CM, 9.0 * CM},
                ohne));
        } else {
            story_.push_back(schrift);
        }
        story_.push_back(abstand(10));
    }

    void vorspann() {
        story_.push_back(absatz(tr("hist_titel", lang_), stile().h1));
        std::string von, bis;
        for (const Fassung& f : g_.fassungen) {
            if (f.datum.empty()) continue;
            if (von.empty()) von = f.datum;
            bis = f.datum;
        }
        if (von.empty()) von = bis = std::string(STRICH);
        story_.push_back(absatz(
            tr("khist_unter", lang_, {{"n", static_cast<long>(g_.fassungen.size())}, {"von", von}, {"bis", bis}}),
            stile().meta));
        story_.push_back(abstand(6));
        story_.push_back(absatz(tr("hist_erstellt", lang_, {{"d", heute()}, {"a", author_.empty() ? std::string(PRODUCT) : author_}}),
                                stile().meta));
        if (!g_.warnungen.empty()) {
            story_.push_back(abstand(8));
            story_.push_back(absatz(tr("hist_hinweise", lang_), stile().h2));
            for (const std::string& w : g_.warnungen) story_.push_back(absatz(w, stile().meta));
        }
        if (!angaben_.abgelehnt.empty()) {
            story_.push_back(abstand(8));
            story_.push_back(absatz(tr("khist_eignung_titel", lang_), stile().h2));
            for (const std::string& z : angaben_.abgelehnt) story_.push_back(absatz(z, stile().meta));
        }
        story_.push_back(abstand(10));
        story_.push_back(absatz(tr("hist_legende", lang_), stile().h2));
        const std::pair<const char*, layout::Farbe> zeilen[] = {{"hist_leg_ins", reports::BLUE},
                                                                 {"hist_leg_del", reports::RED},
                                                                 {"hist_leg_beides", zwischen()},
                                                                 {"hist_leg_move", reports::GREEN}};
        for (const auto& [key, f] : zeilen)
            story_.push_back(absatz(Text{{"\u25A0", farbig(f), ""}, {" " + tr(key, lang_), {}, ""}}, stile().meta));
        story_.push_back(absatz(tr("hist_leg_marke", lang_), stile().meta));
        story_.push_back(absatz(tr("hist_leg_balken", lang_), stile().meta));
    }

    // Section 1: the versions and their checksums.
    void fassungen() {
        abschnitt(1, "khist_k1");
        const std::map<int, Wortzahlen> zaehlung = g_.zaehlung();
        std::vector<layout::Tabellenzeile> zeilen{kopfzeile(
            lang_, {"hist_sp_fassung", "hist_sp_datei", "hist_sp_datum", "khist_sp_verfasser", "hist_sp_ins", "hist_sp_del"})};
        for (const Fassung& f : g_.fassungen) {
            std::string datum = f.datum;
            if (!f.datum.empty() && !f.datumsquelle.empty())
                datum += " (" + tr(f.datumsquelle == "name" ? "hist_quelle_name" : "hist_quelle_datei", lang_) + ")";
            const auto verfasser = aw_.verfasser.find(f.nummer);
            const auto z = zaehlung.find(f.nummer);
            const bool zaehlt = f.nummer > 1 && z != zaehlung.end();
            zeilen.push_back({zelle(fassung_n(f.nummer)), zelle(f.dateiname()), zelle(datum),
                              zelle(verfasser == aw_.verfasser.end() ? std::string() : verfasser->second),
                              zelle(zaehlt ? zahl(z->second.eingefuegt) : std::string()),
                              zelle(zaehlt ? zahl(z->second.gestrichen) : std::string())});
        }
        story_.push_back(tabelle(std::move(zeilen), {1.7, 4.3, 2.7, 3.3, 2.3, 2.3}));
        if (angaben_.pruefsummen.empty()) return;
        story_.push_back(abstand(8));
        story_.push_back(absatz(tr("khist_nachweis", lang_), stile().meta));
        story_.push_back(abstand(4));
        layout::Absatzstil klein = stile().cell;
        klein.groesse = 6.4;
        klein.zeilenabstand = 8.0;
        std::vector<layout::Tabellenzeile> summen{kopfzeile(lang_, {"hist_sp_fassung", "khist_sp_pruefsumme"})};
        for (const Fassung& f : g_.fassungen) {
            const auto s = angaben_.pruefsummen.find(f.nummer);
            summen.push_back({zelle(fassung_n(f.nummer)),
                              zelle(Text{{s == angaben_.pruefsummen.end() ? std::string() : s->second, {}, ""}}, klein)});
        }
        story_.push_back(tabelle(std::move(summen), {1.8, 14.4}));
    }

    // Section 2: the figures of every version.
    void verlauf() {
        abschnitt(2, "khist_k2");
        for (const Fassungsbilanz& b : aw_.bilanz) {
            const auto f = std::find_if(g_.fassungen.begin(), g_.fassungen.end(),
                                        [&](const Fassung& x) { return x.nummer == b.nummer; });
            if (f == g_.fassungen.end()) continue;
            story_.push_back(absatz(Text{{fassung_n(b.nummer) + " \u2014 " + f->dateiname(), fett(), ""}}, stile().body));
            std::string t;
            if (b.nummer == 1) {
                t = tr("khist_ausgangsfassung", lang_);
            } else if (b.eintraege == 0) {
                t = tr("khist_bilanz_keine", lang_, {{"n", b.nummer}});
            } else {
                t = tr("khist_bilanz_txt", lang_,
                       {{"ein", static_cast<long>(b.eingefuegt)}, {"weg", static_cast<long>(b.gestrichen)},
                        {"e", static_cast<long>(b.eintraege)}});
                if (!b.fundstellen.empty()) {
                    std::vector<std::u32string> erste(
                        b.fundstellen.begin(),
                        b.fundstellen.begin() + static_cast<long>(std::min(BILANZ_FUNDSTELLEN, b.fundstellen.size())));
                    t += " " + tr("khist_sp_fundstelle", lang_) + ": " + to_utf8(text::join(erste, U"; "));
                }
            }
            story_.push_back(absatz(t, stile().meta));
            story_.push_back(abstand(7));
        }
    }

    std::string fundstelle(std::u32string_view f) const { return f.empty() ? std::string(STRICH) : to_utf8(f); }

    // Section 3: places changed more than once.
    void mehrfach() {
        abschnitt(3, "khist_k3");
        if (aw_.mehrfach.empty()) {
            story_.push_back(absatz(tr("khist_keine_mehrfach", lang_), stile().body));
            return;
        }
        const std::pair<std::string_view, const char*> muster[] = {{MUSTER_EIN_UND_AUS, "khist_muster_ein_aus"},
                                                                    {MUSTER_AUS_UND_EIN, "khist_muster_aus_ein"},
                                                                    {MUSTER_MEHRFACH, "khist_muster_mehrfach"}};
        for (const auto& [art, key] : muster) {
            std::vector<layout::Tabellenzeile> zeilen{
                kopfzeile(lang_, {"khist_sp_fundstelle", "hist_sp_vorgang", "hist_sp_wortlaut"})};
            for (const Mehrfachstelle& m : aw_.mehrfach) {
                if (m.art != art) continue;
                if (zeilen.size() > _HOECHSTZEILEN) break;
                zeilen.push_back({zelle(fundstelle(m.fundstelle)), zelle(vorgang(m)),
                                  zelle(to_utf8(_kuerzen(m.text, WORTLAUT_MUSTER)))});
            }
            if (zeilen.size() == 1) continue;
            story_.push_back(absatz(Text{{tr(key, lang_), fett(), ""}}, stile().body));
            story_.push_back(tabelle(std::move(zeilen), {3.6, 5.4, 7.2}));
            story_.push_back(abstand(8));
        }
    }

    std::string vorgang(const Mehrfachstelle& m) const {
        const int n = m.fassungen.empty() ? 0 : m.fassungen.front();
        const int k = m.fassungen.size() > 1 ? m.fassungen[1] : 0;
        if (m.art == MUSTER_EIN_UND_AUS) return tr("khist_muster_ein_aus_txt", lang_, {{"n", n}, {"m", k}});
        if (m.art == MUSTER_AUS_UND_EIN) return tr("khist_muster_aus_ein_txt", lang_, {{"n", n}, {"m", k}});
        std::string liste;
        for (const int f : m.fassungen) liste += (liste.empty() ? "" : ", ") + std::to_string(f);
        return tr("khist_muster_mehrfach_txt", lang_, {{"k", m.anzahl}, {"liste", liste}});
    }

    // Section 4: the wording of every changed place, version by version.
    void klauseln() {
        abschnitt(4, "khist_k4");
        story_.push_back(absatz(tr("khist_klausel_ein", lang_), stile().meta));
        story_.push_back(abstand(6));
        const std::size_t n = std::min(_HOECHSTKLAUSELN, aw_.verlauf.size());
        for (std::size_t i = 0; i < n; ++i) {
            const Klauselverlauf& k = aw_.verlauf[i];
            std::vector<layout::Tabellenzeile> zeilen{kopfzeile(lang_, {"hist_sp_fassung", "hist_sp_wortlaut"})};
            for (std::size_t s = 0; s < k.schritte.size(); ++s) {
                const Schritt& schritt = k.schritte[s];
                Text wortlaut;
                if (schritt.wortlaut.empty())
                    wortlaut = {{tr("khist_nicht_vorhanden", lang_), farbig(reports::RED), ""}};
                else if (s == 0)
                    wortlaut = {{to_utf8(_kuerzen(schritt.wortlaut, WORTLAUT_KLAUSEL)), {}, ""}};
                else
                    wortlaut = _wortdiff_markup(_kuerzen(k.schritte[s - 1].wortlaut, WORTLAUT_KLAUSEL),
                                                _kuerzen(schritt.wortlaut, WORTLAUT_KLAUSEL));
                zeilen.push_back({zelle(fassung_n(schritt.fassung)), zelle(std::move(wortlaut), stile().cell)});
            }
            story_.push_back(std::make_shared<layout::ZusammenHalten>(
                layout::Story{absatz(Text{{fundstelle(k.fundstelle), fett(), ""}}, stile().body),
                              tabelle(std::move(zeilen), {1.8, 14.4}), abstand(9)}));
        }
        if (aw_.verlauf.size() > n)
            story_.push_back(absatz(tr("khist_klausel_weitere", lang_, {{"n", static_cast<long>(aw_.verlauf.size() - n)}}),
                                    stile().meta));
    }

    // Section 5: the full text, one paragraph per paragraph group.
    void gesamttext() {
        abschnitt(5, "khist_k5");
        const std::vector<Gruppe> gruppen = g_.absaetze();
        std::set<std::u32string> gesehen;
        int nummer = 0;
        const reports::Balkenart balken{.zusatzfarben = {std::string(ZWISCHEN)}, .nur_zeilen = true};
        for (std::size_t i = 0; i < gruppen.size(); ++i) {
            const Gruppe& gruppe = gruppen[i];
            const bool gezaehlt = std::any_of(gruppe.begin(), gruppe.end(), [](const Stueck* s) { return !blank(s->text); });
            if (gezaehlt) ++nummer;
            Text markup;
            bool sichtbar = false;
            for (const Stueck* s : gruppe) {
                for (layout::Stueck& st : _stueck_markup(*s)) markup.push_back(std::move(st));
                sichtbar = sichtbar || !blank(s->text) || _zustand(*s) != "gleich";
            }
            if (!sichtbar) {
                story_.push_back(abstand(6));
                continue;
            }
            const std::optional<engine::ParaFormat> format =
                i < aw_.formate.size() ? aw_.formate[i] : std::optional<engine::ParaFormat>();
            std::string anker;
            std::u32string ort;
            if (gezaehlt) {
                const auto o = aw_.orte.find(nummer);
                if (o != aw_.orte.end() && !o->second.empty() && gesehen.insert(o->second).second) {
                    ort = o->second;
                    anker = "text_" + std::to_string(nummer);
                    markup.insert(markup.begin(), layout::Stueck{"", {}, anker});
                }
            }
            auto a = absatz(std::move(markup), _absatzstil(format));
            if (!anker.empty()) verankern(*a, 1, to_utf8(ort), anker);
            if (const auto farbe = _balkenfarbe(gruppe)) reports::bar_paragraph(*a, *farbe, balken);
            story_.push_back(a);
        }
    }

    // Section 6: the register.
    void register_() {
        abschnitt(6, "khist_k6");
        if (aw_.posten.empty()) {
            story_.push_back(absatz(tr("hist_keine", lang_), stile().body));
            return;
        }
        std::vector<layout::Tabellenzeile> zeilen{
            kopfzeile(lang_, {"stapel_sp_nr", "khist_sp_fundstelle", "hist_sp_vorgang", "hist_sp_wortlaut"})};
        zeilen.reserve(aw_.posten.size() + 1);
        for (const Eintrag& e : aw_.posten)
            zeilen.push_back({zelle(std::to_string(e.nummer)), zelle(fundstelle(e.fundstelle)), zelle(_vorgang(e, lang_)),
                              zelle(to_utf8(_kuerzen(e.text, WORTLAUT_VERZEICHNIS)))});
        story_.push_back(tabelle(std::move(zeilen), {1.0, 3.4, 3.6, 8.2}));
    }

    // Section 7: method, evidence and reservation.
    void schluss() {
        abschnitt(7, "khist_k7");
        for (const char* key : {"khist_methode", "kette_grundsatz", "khist_nachweis"}) {
            story_.push_back(absatz(tr(key, lang_), stile().body));
            story_.push_back(abstand(5));
        }
        story_.push_back(abstand(6));
        story_.push_back(absatz(PUBLISHER_CONFIGURED ? tr("disclaimer", lang_,
                                                          {{"p", std::string(PRODUCT)},
                                                           {"c", std::string(COMPANY)},
                                                           {"a", std::string(COMPANY_ADDRESS)},
                                                           {"f", std::string(COMPANY_FN)},
                                                           {"g", std::string(COMPANY_COURT)},
                                                           {"w", std::string(COMPANY_WEB)}})
                                                     : tr("disclaimer_neutral", lang_),
                                stile().meta));
    }
};

// The story without its tables, contents list and kept-together blocks (the whole story when
// nothing would remain), with the note that they were left out.
layout::Story ohne_tabellen(const layout::Story& story, std::string_view lang) {
    layout::Story aus;
    for (const auto& b : story) {
        if (dynamic_cast<const layout::Tabelle*>(b.get()) || dynamic_cast<const layout::Verzeichnis*>(b.get()) ||
            dynamic_cast<const layout::ZusammenHalten*>(b.get()))
            continue;
        aus.push_back(b);
    }
    if (aus.empty()) aus = story;
    aus.push_back(absatz(tr("hist_tabelle_entfallen", lang), stile().meta));
    return aus;
}

}  // namespace

std::string_view _zustand(const Stueck& s) {
    if (s.ein_art == Art::verschoben || s.aus_art == Art::verschoben) return "move";
    if (s.ein > 1 && s.aus != 0) return "insdel";
    if (s.ein > 1) return "ins";
    if (s.aus != 0) return "del";
    return "gleich";
}

layout::Text _stueck_markup(const Stueck& s) {
    const std::string t = to_utf8(s.text);
    const std::string_view z = _zustand(s);
    const std::string ein = std::to_string(s.ein), aus = std::to_string(s.aus);
    if (z == "ins") return {{t, farbig(reports::BLUE, true), ""}, marke("[+" + ein + "]", reports::BLUE)};
    if (z == "del") return {{t, farbig(reports::RED, false, true), ""}, marke("[-" + aus + "]", reports::RED)};
    if (z == "insdel")
        return {{t, farbig(zwischen(), false, true), ""}, marke("[+" + ein + "-" + aus + "]", zwischen())};
    if (z == "move") {
        const bool quelle = s.aus != 0;
        return {{t, farbig(reports::GREEN, !quelle, quelle), ""},
                marke(quelle ? "[-" + aus + "]" : "[+" + ein + "]", reports::GREEN)};
    }
    return {{t, {}, ""}};
}

std::optional<std::string> _balkenfarbe(const Gruppe& gruppe) {
    std::set<std::string_view> zustaende;
    for (const Stueck* s : gruppe) {
        if (blank(s->text)) continue;
        const std::string_view z = _zustand(*s);
        if (z != "gleich") zustaende.insert(z);
    }
    if (zustaende.empty()) return std::nullopt;
    if (zustaende.count("move")) return std::string(engine::COLOR_MOVE);
    if (zustaende.size() > 1) return std::string(reports::BAR_MIXED);
    const std::string_view z = *zustaende.begin();
    if (z == "ins") return std::string(engine::COLOR_INSERT);
    if (z == "del") return std::string(engine::COLOR_DELETE);
    return std::string(ZWISCHEN);
}

layout::Absatzstil _absatzstil(const std::optional<engine::ParaFormat>& format) {
    // The document's words are never divided: a line breaks at blanks and hyphens only.
    layout::Absatzstil s = stile().body;
    s.woerter_ganz = true;
    if (!format) return s;
    const engine::ParaFormat& f = *format;
    s.name = "Gesamttext";
    s.groesse = std::clamp(f.effective_size_halfpt() / 2.0, _GRAD_KLEINST, _GRAD_GROESST);
    s.zeilenabstand = 1.35 * s.groesse;
    s.fett = f.effective_bold();
    s.einzug_links = std::clamp(f.indent_twips / 20.0, 0.0, 96.0);
    s.einzug_erste = f.hanging_twips ? -f.hanging_twips / 20.0 : f.first_line_twips / 20.0;
    if (f.align == "center") s.ausrichtung = layout::Ausrichtung::mitte;
    else if (f.align == "right") s.ausrichtung = layout::Ausrichtung::rechts;
    else if (f.align == "both" || f.align == "justify") s.ausrichtung = layout::Ausrichtung::block;
    else s.ausrichtung = layout::Ausrichtung::links;
    if (f.heading != 0) {
        s.farbe = reports::NAVY;
        s.abstand_vor = 6;
        s.abstand_nach = 3;
    } else {
        s.abstand_vor = 2;
        s.abstand_nach = 2;
    }
    return s;
}

layout::Text _wortdiff_markup(std::u32string_view alt, std::u32string_view neu) {
    const std::vector<std::u32string> a = text::split(alt), b = text::split(neu);
    if (a.empty()) return {{to_utf8(text::join(b, U" ")), farbig(reports::BLUE, true), ""}};
    Text aus;
    auto teil = [&](std::size_t von, std::size_t bis, const std::vector<std::u32string>& w, const Zeichen& z) {
        if (von >= bis) return;
        if (!aus.empty()) aus.push_back({" ", {}, ""});
        aus.push_back({to_utf8(text::join({w.begin() + static_cast<long>(von), w.begin() + static_cast<long>(bis)}, U" ")), z, ""});
    };
    const engine::BlockMatcher<std::u32string> m(a, b, false);
    for (const engine::Opcode& op : m.opcodes()) {
        if (op.tag == engine::Tag::equal) {
            teil(op.j1, op.j2, b, {});
            continue;
        }
        teil(op.i1, op.i2, a, farbig(reports::RED, false, true));
        teil(op.j1, op.j2, b, farbig(reports::BLUE, true));
    }
    return aus;
}

std::u32string _kuerzen(std::u32string_view t, std::size_t grenze) {
    std::u32string aus = text::join(text::split(t), U" ");
    if (aus.size() > grenze) {
        aus.resize(grenze);
        aus += U"\u2026";
    }
    return aus;
}

std::string _vorgang(const Eintrag& e, std::string_view lang) {
    if (e.art == "insdel") return tr("hist_vorgang_insdel", lang, {{"n", e.ein}, {"m", e.aus}});
    if (e.art == "ins") return tr("hist_vorgang_ins", lang, {{"n", e.ein}});
    return tr("hist_vorgang_del", lang, {{"m", e.aus}});
}

fs::path build_historie_pdf(const Historienauftrag& a, const Historienangaben& angaben) {
    const Geschichte& gesch = a.result;
    const Auswertung aw = angaben.auswertung ? *angaben.auswertung : auswerten(gesch);
    layout::Seitenvorlage vorlage =
        layout::seitenvorlage(layout::A4_BREITE, layout::A4_HOEHE, 2.2 * CM, 2.2 * CM, 2.0 * CM, 2.0 * CM);
    vorlage.bei_seite = reports::make_footer(tr("page", a.lang));
    Aufbau aufbau(gesch, aw, angaben, a.author, a.lang);
    const layout::Story story = aufbau.story();
    layout::Satzergebnis satz;
    try {
        satz = layout::setzen(story, vorlage, aufbau.inhalt());
    } catch (const std::exception&) {
        stille_ausnahme("output_pdf_historie.build_historie_pdf:rueckfall");
        satz = layout::setzen(ohne_tabellen(story, a.lang), vorlage);
    }
    satz.zusaetze.gliederung_zeigen = true;
    satz.zusaetze.metadaten = reports::metadaten_angaben({}, {}, a.lang);
    satz.zusaetze.metadaten.title = tr("hist_titel", a.lang);
    satz.zusaetze.metadaten.subject = satz.zusaetze.metadaten.title;
    satz.zusaetze.metadaten.author = std::string(PRODUCT) + (COMPANY.empty() ? "" : " (" + std::string(COMPANY) + ")");
    pdf_write::fertigstellen(satz.pdf, satz.zusaetze, a.output_path);
    return a.output_path;
}

}  // namespace quarvel::batch
