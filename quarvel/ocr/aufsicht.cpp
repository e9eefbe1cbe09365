#include "quarvel/ocr/aufsicht.hpp"

#include "quarvel/frame/diag.hpp"

namespace quarvel::ocr {

namespace {

thread_local Erkennungsaufsicht* gebunden = nullptr;

}  // namespace

Erkennungsaufsicht::Erkennungsaufsicht(Aufsichtsauftrag auftrag) : auftrag_(std::move(auftrag)) {}

bool Erkennungsaufsicht::endet() {
    {
        std::lock_guard<std::mutex> lock(sperre_);
        if (ende_) return true;
        anfangen();
        if (auftrag_.frist && beginn_ && Uhr::now() - *beginn_ >= *auftrag_.frist) {
            ende_ = Erkennungsende::frist;
            return true;
        }
    }
    if (!auftrag_.abbrechen) return false;
    bool halt = false;
    try {
        halt = auftrag_.abbrechen();
    } catch (...) {
        halt = false;  // a stop test that fails itself lets recognition go on
    }
    if (!halt) return false;
    std::lock_guard<std::mutex> lock(sperre_);
    if (!ende_) ende_ = Erkennungsende::abgebrochen;
    return true;
}

void Erkennungsaufsicht::anfangen() {
    if (beginn_) return;
    beginn_ = Uhr::now();
    letzte_meldung_ = *beginn_;
}

bool Erkennungsaufsicht::soll_enden() {
    if (endet()) return true;
    melden_wenn_faellig();
    return false;
}

void Erkennungsaufsicht::beginnen(const std::filesystem::path& datei, const std::vector<int>& seiten) {
    std::lock_guard<std::mutex> lock(sperre_);
    anfangen();
    dateien_[datei].angekuendigt.insert(seiten.begin(), seiten.end());
}

void Erkennungsaufsicht::gelesen(const std::filesystem::path& datei, int seite) {
    {
        std::lock_guard<std::mutex> lock(sperre_);
        dateien_[datei].gelesen.insert(seite);
    }
    melden_wenn_faellig();
}

void Erkennungsaufsicht::melden_wenn_faellig() {
    if (!auftrag_.melden) return;
    std::unique_lock<std::mutex> einzeln(melden_sperre_, std::try_to_lock);
    if (!einzeln.owns_lock()) return;  // another thread is reporting just now
    std::vector<Seitenstand> offen;
    std::chrono::duration<double> seit{};
    {
        std::lock_guard<std::mutex> lock(sperre_);
        const Uhr::time_point jetzt = Uhr::now();
        if (!beginn_ || ende_ || jetzt - letzte_meldung_ < auftrag_.takt) return;
        letzte_meldung_ = jetzt;
        seit = jetzt - *beginn_;
        for (const auto& [pfad, d] : dateien_)
            if (d.gelesen.size() < d.angekuendigt.size())
                offen.push_back({pfad, static_cast<int>(d.gelesen.size()), static_cast<int>(d.angekuendigt.size())});
    }
    for (const Seitenstand& s : offen) {
        try {
            auftrag_.melden(s, seit);
        } catch (const std::exception&) {
            stille_ausnahme("ocr.aufsicht:melden");
        }
    }
}

std::optional<Erkennungsende> Erkennungsaufsicht::ende() const {
    std::lock_guard<std::mutex> lock(sperre_);
    return ende_;
}

Seitenstand Erkennungsaufsicht::summe() const {
    std::lock_guard<std::mutex> lock(sperre_);
    Seitenstand summe;
    for (const auto& [pfad, d] : dateien_) {
        summe.gelesen += static_cast<int>(d.gelesen.size());
        summe.gesamt += static_cast<int>(d.angekuendigt.size());
    }
    return summe;
}

std::chrono::duration<double> Erkennungsaufsicht::dauer() const {
    std::lock_guard<std::mutex> lock(sperre_);
    if (!beginn_) return {};
    return Uhr::now() - *beginn_;
}

Aufsichtsbindung::Aufsichtsbindung(Erkennungsaufsicht& aufsicht) : vorher_(gebunden) { gebunden = &aufsicht; }

Aufsichtsbindung::~Aufsichtsbindung() { gebunden = vorher_; }

Erkennungsaufsicht* gebundene_aufsicht() { return gebunden; }

}  // namespace quarvel::ocr
