// Tables (split between rows, header rows repeated on every part) and images.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <numeric>

#include "quarvel/base/jpeg.hpp"
#include "quarvel/base/layout_intern.hpp"
#include "quarvel/base/pfad.hpp"

namespace quarvel::layout {

namespace {

constexpr double SPIEL = 1e-6;

double versatz(Ausrichtung lage, double rahmen, double breite) {
    switch (lage) {
        case Ausrichtung::mitte: return std::max(0.0, (rahmen - breite) / 2);
        case Ausrichtung::rechts: return std::max(0.0, rahmen - breite);
        default: return 0;
    }
}

}  // namespace

struct Tabelle::Daten {
    std::vector<Tabellenzeile> zeilen;
    std::vector<double> spalten;
    Tabellenstil stil;
    std::size_t kopfzeilen = 0;

    // Left edge and width of a cell starting at column spalte.
    std::pair<double, double> zellenlage(std::size_t spalte, int spanne) const {
        const std::size_t bis = std::min(spalten.size(), spalte + static_cast<std::size_t>(std::max(1, spanne)));
        const double x = std::accumulate(spalten.begin(), spalten.begin() + static_cast<long>(std::min(spalte, spalten.size())), 0.0);
        const double b = std::accumulate(spalten.begin() + static_cast<long>(std::min(spalte, spalten.size())),
                                         spalten.begin() + static_cast<long>(bis), 0.0);
        return {x, b};
    }

    double inhaltshoehe(Leinwand& leinwand, const Zelle& zelle, double breite) const {
        double h = 0;
        for (std::size_t i = 0; i < zelle.inhalt.size(); ++i) {
            h += zelle.inhalt[i]->umbrechen(leinwand, breite);
            if (i > 0) h += zelle.inhalt[i]->abstand_vor();
            if (i + 1 < zelle.inhalt.size()) h += zelle.inhalt[i]->abstand_nach();
        }
        return h;
    }

    double zeilenhoehe(Leinwand& leinwand, const Tabellenzeile& zeile) const {
        double h = 0;
        std::size_t spalte = 0;
        for (const Zelle& z : zeile) {
            if (spalte >= spalten.size()) break;
            const double breite = zellenlage(spalte, z.spanne).second - stil.polster_links - stil.polster_rechts;
            h = std::max(h, inhaltshoehe(leinwand, z, std::max(1.0, breite)));
            spalte += static_cast<std::size_t>(std::max(1, z.spanne));
        }
        return h + stil.polster_oben + stil.polster_unten;
    }
};

Tabelle::Tabelle(std::vector<Tabellenzeile> zeilen, std::vector<double> spalten, Tabellenstil stil, int kopfzeilen)
    : daten_(std::make_shared<Daten>()) {
    daten_->zeilen = std::move(zeilen);
    daten_->spalten = std::move(spalten);
    daten_->stil = stil;
    daten_->kopfzeilen = static_cast<std::size_t>(std::clamp(kopfzeilen, 0, static_cast<int>(daten_->zeilen.size())));
    reihen_.resize(daten_->zeilen.size());
    std::iota(reihen_.begin(), reihen_.end(), std::size_t{0});
}

Tabelle::Tabelle(std::shared_ptr<Daten> daten, std::vector<std::size_t> reihen)
    : daten_(std::move(daten)), reihen_(std::move(reihen)) {}

double Tabelle::umbrechen(Leinwand& leinwand, double breite) {
    rahmenbreite_ = breite;
    hoehen_.clear();
    for (std::size_t r : reihen_) hoehen_.push_back(daten_->zeilenhoehe(leinwand, daten_->zeilen[r]));
    return std::accumulate(hoehen_.begin(), hoehen_.end(), 0.0);
}

std::vector<std::shared_ptr<Baustein>> Tabelle::teilen(Leinwand& leinwand, double breite, double hoehe) {
    umbrechen(leinwand, breite);
    std::size_t kopf = 0;
    while (kopf < reihen_.size() && reihen_[kopf] < daten_->kopfzeilen) ++kopf;
    double summe = 0;
    for (std::size_t i = 0; i < kopf; ++i) summe += hoehen_[i];
    std::size_t k = kopf;
    while (k < reihen_.size() && summe + hoehen_[k] <= hoehe + SPIEL) summe += hoehen_[k++];
    if (k == kopf || k >= reihen_.size()) return {};
    std::vector<std::size_t> erste(reihen_.begin(), reihen_.begin() + static_cast<long>(k));
    std::vector<std::size_t> zweite(reihen_.begin(), reihen_.begin() + static_cast<long>(kopf));
    zweite.insert(zweite.end(), reihen_.begin() + static_cast<long>(k), reihen_.end());
    auto a = std::shared_ptr<Tabelle>(new Tabelle(daten_, std::move(erste)));
    auto b = std::shared_ptr<Tabelle>(new Tabelle(daten_, std::move(zweite)));
    a->nachher = nachher;
    b->nachher = nachher;
    return {a, b};
}

void Tabelle::zeichnen(Leinwand& leinwand, double x, double y) {
    const Daten& d = *daten_;
    const double breite = std::accumulate(d.spalten.begin(), d.spalten.end(), 0.0);
    const double links = x + versatz(d.stil.lage, rahmenbreite_, breite);
    Tabellenbild bild{links, y, breite, {y}, {}};
    double oben = y;
    for (std::size_t i = 0; i < reihen_.size(); ++i) {
        const std::size_t r = reihen_[i];
        const Tabellenzeile& zeile = d.zeilen[r];
        const double h = hoehen_[i];
        if (r < d.kopfzeilen && d.stil.kopf_hintergrund) leinwand.flaeche(links, oben, breite, h, *d.stil.kopf_hintergrund);
        std::size_t spalte = 0;
        for (const Zelle& z : zeile) {
            if (spalte >= d.spalten.size()) break;
            const auto [zx, zb] = d.zellenlage(spalte, z.spanne);
            const double innen = std::max(1.0, zb - d.stil.polster_links - d.stil.polster_rechts);
            double cy = oben + d.stil.polster_oben;
            if (d.stil.mittig) cy += std::max(0.0, (h - d.stil.polster_oben - d.stil.polster_unten - d.inhaltshoehe(leinwand, z, innen)) / 2);
            for (std::size_t k = 0; k < z.inhalt.size(); ++k) {
                if (k > 0) cy += z.inhalt[k]->abstand_vor();
                const double hk = z.inhalt[k]->umbrechen(leinwand, innen);
                z.inhalt[k]->zeichnen(leinwand, links + zx + d.stil.polster_links, cy);
                cy += hk;
                if (k + 1 < z.inhalt.size()) cy += z.inhalt[k]->abstand_nach();
            }
            if (d.stil.gitter > 0) {
                leinwand.speichern();
                leinwand.linienbreite(d.stil.gitter);
                leinwand.strichfarbe(d.stil.gitterfarbe);
                leinwand.linie(links + zx, oben, links + zx + zb, oben);
                leinwand.linie(links + zx, oben + h, links + zx + zb, oben + h);
                leinwand.linie(links + zx, oben, links + zx, oben + h);
                leinwand.linie(links + zx + zb, oben, links + zx + zb, oben + h);
                leinwand.wiederherstellen();
            }
            spalte += static_cast<std::size_t>(std::max(1, z.spanne));
        }
        oben += h;
        bild.grenzen.push_back(oben);
        bild.zeilen.push_back(&zeile);
    }
    if (nachher) nachher(leinwand, bild);
}

// --- images ---------------------------------------------------------------------------------------

Bild::Bild(std::filesystem::path datei, double breite, double hoehe, Ausrichtung lage)
    : datei_(std::move(datei)), breite_(breite), hoehe_(hoehe), lage_(lage) {}

double Bild::umbrechen(Leinwand&, double breite) {
    rahmenbreite_ = breite;
    return hoehe_;
}

namespace {

std::string datei_lesen(const std::filesystem::path& pfad) {
    std::string daten;
    if (FILE* f = std::fopen(pfad.c_str(), "rb")) {
        char puffer[65536];
        std::size_t n;
        while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) daten.append(puffer, n);
        std::fclose(f);
    }
    return daten;
}

// The image as a cairo surface; a JPEG is handed to the PDF as it is.
cairo_surface_t* bildflaeche(const std::filesystem::path& datei) {
    const std::string endung = kleine_endung(datei);
    if (endung == ".png") {
        cairo_surface_t* s = cairo_image_surface_create_from_png(datei.c_str());
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (endung == ".jpg" || endung == ".jpeg") return jpeg_flaeche(datei_lesen(datei));
    return nullptr;
}

}  // namespace

cairo_surface_t* jpeg_flaeche(std::string daten) {
    const auto groesse = jpeg::groesse(daten);
    if (!groesse || groesse->first <= 0 || groesse->second <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, groesse->first, groesse->second);
    auto* halter = new std::string(std::move(daten));
    cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(halter->data()),
                                halter->size(), [](void* p) { delete static_cast<std::string*>(p); }, halter);
    return s;
}

std::optional<std::pair<int, int>> bildpixel(const std::filesystem::path& datei) {
    cairo_surface_t* s = bildflaeche(datei);
    if (!s) return std::nullopt;
    const std::pair<int, int> groesse(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_surface_destroy(s);
    if (groesse.first <= 0 || groesse.second <= 0) return std::nullopt;
    return groesse;
}

bool flaeche_malen(cairo_t* cr, cairo_surface_t* s, double x, double y, double breite, double hoehe) {
    if (!s) return false;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, breite / std::max(1, w), hoehe / std::max(1, h));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
    return true;
}

void Bild::zeichnen(Leinwand& leinwand, double x, double y) {
    if (!flaeche_malen(leinwand.intern().cr, bildflaeche(datei_), x + versatz(lage_, rahmenbreite_, breite_), y, breite_,
                       hoehe_))
        throw LayoutFehler("Ein Bild kann nicht gelesen werden.");
}

}  // namespace quarvel::layout
