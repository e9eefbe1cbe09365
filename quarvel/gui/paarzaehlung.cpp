/*
 * Counts pairs on helper threads: anzahl() starts one for a new request, the finish handler keeps
 * the result if it is still wanted, and bekannt() prompts the caller to ask again.
 */
#include "quarvel/gui/paarzaehlung.hpp"

#include <algorithm>

#include <QThread>

#include "quarvel/frame/diag.hpp"
#include "quarvel/gui/stapelanbindung.hpp"

namespace quarvel::gui {

Paarzaehlung::Paarzaehlung(QObject* eltern) : QObject(eltern) {}

Paarzaehlung::~Paarzaehlung() {
    // A QThread must not be destroyed while it runs.
    for (QThread* lauf : laeufe_) {
        lauf->wait();
        delete lauf;
    }
}

std::optional<std::size_t> Paarzaehlung::anzahl(const Liste& alt, const Liste& neu) {
    std::pair<Liste, Liste> liste{alt, neu};
    // While the same lists are being counted, this returns nothing and starts no second thread.
    if (liste == gewuenscht_ && (ergebnis_ || unterwegs_)) return ergebnis_;
    gewuenscht_ = liste;
    ergebnis_.reset();
    unterwegs_ = true;
    auto gezaehlt = std::make_shared<std::size_t>(0);
    QThread* lauf = QThread::create([liste, gezaehlt] {
        try {
            *gezaehlt = paare_zaehlen(liste.first, liste.second);
        } catch (...) {
            stille_ausnahme("gui._update_state");
        }
    });
    laeufe_.push_back(lauf);
    connect(lauf, &QThread::finished, this, [this, lauf, liste, gezaehlt] {
        laeufe_.erase(std::remove(laeufe_.begin(), laeufe_.end(), lauf), laeufe_.end());
        lauf->deleteLater();
        // Asking for A and then B lets A finish, but its count is dropped here.
        if (liste != gewuenscht_) return;
        ergebnis_ = *gezaehlt;
        unterwegs_ = false;
        emit bekannt();
    });
    lauf->start();
    return std::nullopt;
}

}  // namespace quarvel::gui
