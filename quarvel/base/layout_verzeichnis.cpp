// The contents list and the builds that settle its page numbers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "quarvel/base/layout.hpp"

namespace quarvel::layout {

namespace {

// Open end for a list whose entries are added after it is built; umbrechen and teilen cut it down
// to the number of entries present.
constexpr std::size_t BIS_ENDE = std::numeric_limits<std::size_t>::max();
// Room kept for the page number (as wide as this many digits) and the gaps around the leaders.
constexpr std::string_view NUMMERNPLATZ = "00000";
constexpr double LUECKE = 4;
constexpr std::string_view PUNKT = ". ";

}  // namespace

// Shared by a list and the parts teilen makes of it, so a page number taken over through one of
// them shows in all.
struct Verzeichnis::Daten {
    std::vector<Absatzstil> stile;
    std::vector<Verzeichniseintrag> eintraege;

    // Levels outside the styles are clamped: with three styles, level 5 takes index 2 and level -1
    // takes index 0. A list without styles uses a default one.
    const Absatzstil& stil(int ebene) const {
        static const Absatzstil standard;
        if (stile.empty()) return standard;
        return stile[std::min<std::size_t>(static_cast<std::size_t>(std::max(ebene, 0)), stile.size() - 1)];
    }
};

Verzeichnis::Verzeichnis(std::vector<Absatzstil> stile) : daten_(std::make_shared<Daten>()), bis_(BIS_ENDE) {
    daten_->stile = std::move(stile);
}

Verzeichnis::Verzeichnis(std::shared_ptr<Daten> daten, std::size_t von, std::size_t bis)
    : daten_(std::move(daten)), von_(von), bis_(bis) {}

void Verzeichnis::eintragen(int ebene, std::string titel, std::string ziel) {
    // Page 0 stands for not known yet, and zeichnen prints no number for it.
    daten_->eintraege.push_back({.ebene = ebene, .titel = std::move(titel), .ziel = std::move(ziel), .seite = 0});
}

const std::vector<Verzeichniseintrag>& Verzeichnis::eintraege() const { return daten_->eintraege; }

// Takes over the pages of the last build and tells whether any number differs from the one that
// build printed. An entry whose target is missing goes back to 0.
bool Verzeichnis::seiten_uebernehmen(const pdf_write::Fertigstellung& zusaetze) {
    std::map<std::string_view, int> seiten;
    // Of several targets with one name the first counts, as emplace leaves an existing key alone.
    // The keys are views into zusaetze, which outlives the map.
    for (const pdf_write::Ziel& z : zusaetze.ziele) seiten.emplace(z.name, z.seite);
    bool geaendert = false;
    for (Verzeichniseintrag& e : daten_->eintraege) {
        const auto treffer = seiten.find(e.ziel);
        const int seite = treffer == seiten.end() ? 0 : treffer->second;
        geaendert = geaendert || seite != e.seite;
        e.seite = seite;
    }
    return geaendert;
}

double Verzeichnis::umbrechen(Leinwand& leinwand, double breite) {
    // zeichnen aligns the numbers to this width, so umbrechen has to run before it.
    breite_ = breite;
    zeilen_.clear();
    const std::size_t ende = std::min(bis_, daten_->eintraege.size());
    double hoehe = 0;
    for (std::size_t i = von_; i < ende; ++i) {
        const Verzeichniseintrag& e = daten_->eintraege[i];
        const Absatzstil& s = daten_->stil(e.ebene);
        // The number's room is fixed, so line breaks stay the same whatever number is found. At
        // width 400, indent 20 and 25 for the digits, 400 - 20 - 25 - 8 = 347 is left for the
        // title.
        const double platz = breite - s.einzug_links - leinwand.textbreite(NUMMERNPLATZ, s.familie, s.groesse, s.fett) - 2 * LUECKE;
        auto passt = [&](std::size_t von, std::size_t bis) {
            return leinwand.textbreite(std::string_view(e.titel).substr(von, bis - von), s.familie, s.groesse, s.fett) <= platz;
        };
        // Greedy at blanks; a word wider than the room stands on a line of its own.
        std::vector<std::pair<std::size_t, std::size_t>> zeilen;
        std::size_t anfang = 0;
        while (anfang < e.titel.size() && !passt(anfang, e.titel.size())) {
            std::size_t bis = anfang;
            for (std::size_t blank = e.titel.find(' ', anfang + 1); blank != std::string::npos;
                 blank = e.titel.find(' ', blank + 1)) {
                if (!passt(anfang, blank)) break;
                bis = blank;
            }
            // Without a further blank find gives npos, which min turns into the end of the title.
            // The line is never empty, so the loop moves on.
            if (bis == anfang) bis = std::min(e.titel.find(' ', anfang + 1), e.titel.size());
            zeilen.emplace_back(anfang, bis);
            anfang = bis;
            while (anfang < e.titel.size() && e.titel[anfang] == ' ') ++anfang;
        }
        // An empty title still gets one empty line, because zeichnen relies on zeilen.back().
        if (anfang < e.titel.size() || zeilen.empty()) zeilen.emplace_back(anfang, e.titel.size());
        hoehe += s.abstand_vor + static_cast<double>(zeilen.size()) * s.zeilenabstand + s.abstand_nach;
        zeilen_.push_back(std::move(zeilen));
    }
    return hoehe;
}

// Splits between entries, never inside one. With height 100 and entries of 40 each, two go into
// the first part. The parts start without lines and need their own umbrechen before zeichnen.
std::vector<std::shared_ptr<Baustein>> Verzeichnis::teilen(Leinwand& leinwand, double breite, double hoehe) {
    umbrechen(leinwand, breite);
    const std::size_t ende = std::min(bis_, daten_->eintraege.size());
    double summe = 0;
    std::size_t k = 0;
    for (; von_ + k < ende; ++k) {
        const Absatzstil& s = daten_->stil(daten_->eintraege[von_ + k].ebene);
        const double h = s.abstand_vor + static_cast<double>(zeilen_[k].size()) * s.zeilenabstand + s.abstand_nach;
        if (summe + h > hoehe) break;
        summe += h;
    }
    // Not even the first entry fits, so there is nothing to split off.
    if (k == 0) return {};
    return {std::shared_ptr<Baustein>(new Verzeichnis(daten_, von_, von_ + k)),
            std::shared_ptr<Baustein>(new Verzeichnis(daten_, von_ + k, ende))};
}

void Verzeichnis::zeichnen(Leinwand& leinwand, double x, double y) {
    for (std::size_t k = 0; k < zeilen_.size(); ++k) {
        const Verzeichniseintrag& e = daten_->eintraege[von_ + k];
        const Absatzstil& s = daten_->stil(e.ebene);
        const double oben = y + s.abstand_vor;
        const double links = x + s.einzug_links;
        const auto& zeilen = zeilen_[k];
        double grundlinie = oben + s.groesse;
        for (const auto& [von, bis] : zeilen) {
            leinwand.text(links, grundlinie, std::string_view(e.titel).substr(von, bis - von), s.familie, s.groesse,
                          s.farbe, s.fett, s.kursiv);
            grundlinie += s.zeilenabstand;
        }
        // The loop has stepped one line too far; number and leaders belong on the last title line.
        grundlinie -= s.zeilenabstand;
        const double rechts = x + breite_;
        const std::string nummer = e.seite > 0 ? std::to_string(e.seite) : std::string();
        const double nummer_x = rechts - leinwand.textbreite(nummer, s.familie, s.groesse, s.fett);
        if (!nummer.empty()) leinwand.text(nummer_x, grundlinie, nummer, s.familie, s.groesse, s.farbe, s.fett);
        // The leaders on a grid of the page, so that the dots of all entries stand in columns.
        const auto& [von, bis] = zeilen.back();
        const double textende =
            links + leinwand.textbreite(std::string_view(e.titel).substr(von, bis - von), s.familie, s.groesse, s.fett);
        const double schritt = leinwand.textbreite(PUNKT, s.familie, s.groesse, s.fett);
        if (schritt > 0) {
            // The first dot sits on the next multiple of the step: text ending at 101 and a step
            // of 6 give ceil(105 / 6) * 6 = 108. With the number at 300, floor((300 - 4 - 108) /
            // 6) = 31 dots follow.
            const double erster = std::ceil((textende + LUECKE) / schritt) * schritt;
            const auto anzahl = static_cast<long>(std::floor((nummer_x - LUECKE - erster) / schritt));
            if (anzahl > 0) {
                std::string punkte;
                for (long i = 0; i < anzahl; ++i) punkte += PUNKT;
                punkte.pop_back();
                leinwand.text(erster, grundlinie, punkte, s.familie, s.groesse, s.farbe, s.fett);
            }
        }
        const double unten = oben + static_cast<double>(zeilen.size()) * s.zeilenabstand;
        if (!e.ziel.empty()) leinwand.verweis(links, oben, rechts, unten, e.ziel);
        y = unten + s.abstand_nach;
    }
}

// Repeats the build until it finds the page numbers it has itself printed. A fresh list with
// resolvable targets needs at least two builds, since the first prints no numbers.
Satzergebnis setzen(const Story& story, const Seitenvorlage& vorlage, Verzeichnis& verzeichnis, int hoechstens) {
    for (int bau = 1;; ++bau) {
        Satzergebnis ergebnis = setzen(story, vorlage);
        if (!verzeichnis.seiten_uebernehmen(ergebnis.zusaetze)) return ergebnis;
        if (bau >= hoechstens)
            throw LayoutFehler("Die Seitenzahlen des Inhaltsverzeichnisses kommen nach " + std::to_string(bau) +
                               " Durchgaengen nicht zur Ruhe.");
    }
}

}  // namespace quarvel::layout
