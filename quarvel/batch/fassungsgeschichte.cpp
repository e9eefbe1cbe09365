/*
 * Proposes an order for a chain of document files and merges the ordered versions into one list of
 * pieces. The proposal reads no document, so its result can be rearranged before it is handed to
 * the build. The build first fills in the paragraphs of every version, then carries two values
 * from transition to transition: the merged pieces and the token row of the version merged last.
 * Both must describe the same version whenever a transition starts. Merging of neighbours and
 * detection of moves follow only after the last transition.
 */
#include "quarvel/batch/fassungsgeschichte.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "quarvel/base/text.hpp"
#include "quarvel/batch/geschichte_stuecke.hpp"
#include "quarvel/batch/stapel.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/extract.hpp"

namespace quarvel::batch {

namespace fs = std::filesystem;
using intern::Reihe;

// ---- Ordering ----------------------------------------------------------------------------------

std::vector<Fassung> reihung_vorschlagen(const std::vector<fs::path>& dateien) {
    // The tuple compares from left to right, so the leading 0 or 1 separates name-dated files from
    // the rest before any date counts. The slot a group does not use holds a constant and ties:
    // two files dated 2024-03-05 by name both carry 0.0 and are ordered by name.
    struct Kandidat {
        std::tuple<int, Datum, double, std::u32string> schluessel;
        Fassung fassung;
    };
    std::vector<Kandidat> liste;
    for (const fs::path& pfad : dateien) {
        if (!ist_dokument(pfad)) continue;
        Kandidat k;
        k.fassung.pfad = pfad;
        const std::u32string name = text::lower(text::from_utf8(pfad.filename().string()));
        if (const auto d = _datum_aus_name(pfad.filename().string())) {
            k.schluessel = {0, *d, 0.0, name};
            char puffer[16];
            std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d", d->jahr, d->monat, d->tag);
            k.fassung.datum = puffer;
            k.fassung.datumsquelle = "name";
        } else {
            double sekunden = 0.0;
            // With the error code the call reports failure instead of throwing. An unreadable time
            // leaves sekunden at 0.0 and datum empty, and the file stays in the list.
            std::error_code ec;
            const auto zeit = fs::last_write_time(pfad, ec);
            if (!ec) {
                const auto sys = std::chrono::file_clock::to_sys(zeit);
                sekunden = std::chrono::duration<double>(sys.time_since_epoch()).count();
                const std::time_t t = std::chrono::system_clock::to_time_t(sys);
                std::tm tm{};
                if (::localtime_r(&t, &tm)) {
                    char puffer[32];
                    if (std::strftime(puffer, sizeof puffer, "%Y-%m-%d", &tm) > 0) k.fassung.datum = puffer;
                }
            }
            k.schluessel = {1, Datum{}, sekunden, name};
            if (!k.fassung.datum.empty()) k.fassung.datumsquelle = "datei";
        }
        liste.push_back(std::move(k));
    }
    // Files with equal keys, such as the same dated name in two folders, keep their input order.
    std::stable_sort(liste.begin(), liste.end(),
                     [](const Kandidat& a, const Kandidat& b) { return a.schluessel < b.schluessel; });
    std::vector<Fassung> out;
    for (auto& k : liste) out.push_back(std::move(k.fassung));
    return neu_nummerieren(std::move(out));
}

std::vector<Fassung> neu_nummerieren(std::vector<Fassung> fassungen) {
    for (std::size_t i = 0; i < fassungen.size(); ++i) fassungen[i].nummer = static_cast<int>(i + 1);
    return fassungen;
}

// ---- The whole history -------------------------------------------------------------------------

Geschichte geschichte_aufbauen(std::vector<Fassung> fassungen, const engine::CompareOptions& options,
                               const Fortschritt& fortschritt) {
    Geschichte gesch;
    gesch.fassungen = neu_nummerieren(std::move(fassungen));
    const int anzahl = static_cast<int>(gesch.fassungen.size());
    if (anzahl == 0) return gesch;
    for (Fassung& f : gesch.fassungen) {
        // A version that already has paragraphs is not read again, and its existing warnings are
        // not copied to the history.
        if (!f.absaetze.empty()) continue;
        if (fortschritt) fortschritt(f.nummer, anzahl, f.dateiname());
        reading::ExtractedDocument doc = reading::extract(f.pfad);
        f.absaetze = std::move(doc.paragraphs);
        f.formate = std::move(doc.formats);
        f.warnungen = std::move(doc.warnings);
        for (const std::string& w : f.warnungen)
            if (std::find(gesch.warnungen.begin(), gesch.warnungen.end(), w) == gesch.warnungen.end())
                gesch.warnungen.push_back(w);
    }

    // The tokens of the living pieces: after every transition, successful or taken in as a
    // whole, exactly those of the version just merged.
    Reihe lebend = intern::reihe_aus(gesch.fassungen.front().absaetze, options);
    intern::Stand stand = intern::stand_aus(anfangsstuecke(gesch.fassungen.front().absaetze));

    for (int n = 2; n <= anzahl; ++n) {
        const Fassung& f = gesch.fassungen[static_cast<std::size_t>(n - 1)];
        // Called outside the try block, so an exception from the callback ends the build instead
        // of counting as a failed transition. Three unread versions give five calls: 1, 2, 3 while
        // reading, then 2, 3 while merging.
        if (fortschritt) fortschritt(n, anzahl, f.dateiname());
        Reihe neu = intern::reihe_aus(f.absaetze, options);
        bool gelungen = false;
        // Declared outside the try block so that the undo data is still at hand when the check
        // below it fails or throws.
        std::optional<intern::Rueckweg> rueckweg;
        try {
            rueckweg = intern::einarbeiten(stand, lebend, neu, n);
            gelungen = intern::lebende_absaetze(stand) == f.absaetze;
        } catch (const std::exception&) {
            stille_ausnahme("fassungsgeschichte.uebergang");
        }
        if (!gelungen) {
            // The failed attempt leaves no trace: the version is taken in from the state before it.
            if (rueckweg) intern::zuruecknehmen(stand, std::move(*rueckweg));
            std::string warnung(WARNUNG_ALS_GANZES);
            // Relies on the constant containing "{0}"; without it find returns npos and replace
            // throws.
            warnung.replace(warnung.find("{0}"), 3, std::to_string(n));
            gesch.warnungen.push_back(std::move(warnung));
            intern::als_ganzes_aufnehmen(stand, neu, n);
        }
        // Must come last, since the fallback above still needs neu.
        lebend = std::move(neu);
    }

    gesch.stuecke = intern::als_vektor(std::move(stand));
    gesch.stuecke = _zusammenfassen(std::move(gesch.stuecke));
    for (int n = 2; n <= anzahl; ++n) _verschiebungen_erkennen(gesch.stuecke, n);
    return gesch;
}

}  // namespace quarvel::batch
