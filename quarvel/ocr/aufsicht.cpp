/*
 * Keeps the page counts and the end state of a recognition that may run on several threads.
 * Readings announce pages, mark them read and sign off, while soll_enden tells them when to stop;
 * a separate thread wakes regularly and reports the files still open. One mutex guards the counts,
 * the clock and the end state, and it is released around both callbacks. A thread-local pointer
 * gives code on the same thread access to the bound watch.
 */
#include "quarvel/ocr/aufsicht.hpp"

#include <algorithm>
#include <system_error>

#include "quarvel/frame/diag.hpp"

namespace quarvel::ocr {

namespace {

thread_local Erkennungsaufsicht* gebunden = nullptr;

}  // namespace

Erkennungsaufsicht::Erkennungsaufsicht(Aufsichtsauftrag auftrag) : auftrag_(std::move(auftrag)) {}

Erkennungsaufsicht::~Erkennungsaufsicht() {
    {
        std::lock_guard<std::mutex> lock(sperre_);
        schluss_ = true;
    }
    // Wakes the reporter out of its wait, so that the join need not last until the next timed
    // wake. The lock is already released here, since the reporter needs it to leave the wait.
    wecker_.notify_all();
    if (melder_.joinable()) melder_.join();
}

void Erkennungsaufsicht::anfangen() {
    if (beginn_) return;
    beginn_ = Uhr::now();
    // Counting from the start puts the first report one full takt after it.
    letzte_meldung_ = *beginn_;
}

bool Erkennungsaufsicht::soll_enden() {
    {
        std::lock_guard<std::mutex> lock(sperre_);
        if (ende_) return true;
        anfangen();
        if (auftrag_.frist && Uhr::now() - *beginn_ >= *auftrag_.frist) {
            ende_ = Erkennungsende::frist;
            return true;
        }
    }
    // The stop test runs without the lock, so a slow one does not hold up threads that record
    // pages.
    if (!auftrag_.abbrechen) return false;
    bool halt = false;
    try {
        halt = auftrag_.abbrechen();
    } catch (...) {
        halt = false;  // a stop test that fails itself lets recognition go on
    }
    if (!halt) return false;
    std::lock_guard<std::mutex> lock(sperre_);
    // Another thread may have ended recognition meanwhile; the first reason stays.
    if (!ende_) ende_ = Erkennungsende::abgebrochen;
    return true;
}

void Erkennungsaufsicht::beginnen(const std::filesystem::path& datei, const std::vector<int>& seiten) {
    std::lock_guard<std::mutex> lock(sperre_);
    anfangen();
    dateien_[datei].angekuendigt.insert(seiten.begin(), seiten.end());
    ++laufend_;
    // The reporter starts once, with the first reading, and only if there is someone to report to.
    // It must wait for the lock held here.
    if (auftrag_.melden && !melder_.joinable()) {
        try {
            melder_ = std::thread([this] { melden(); });
        } catch (const std::system_error&) {
            stille_ausnahme("ocr.aufsicht:melder");  // no thread: the reading goes on without reports
        }
    }
}

void Erkennungsaufsicht::gelesen(const std::filesystem::path& datei, int seite) {
    std::lock_guard<std::mutex> lock(sperre_);
    dateien_[datei].gelesen.insert(seite);
}

void Erkennungsaufsicht::beenden() {
    std::lock_guard<std::mutex> lock(sperre_);
    if (laufend_ > 0) --laufend_;
}

void Erkennungsaufsicht::melden() {
    std::unique_lock<std::mutex> lock(sperre_);
    while (!schluss_) {
        // Wakes five times a beat, so that a report is at most a fifth of a beat late.
        wecker_.wait_for(lock, std::max<std::chrono::duration<double>>(auftrag_.takt / 5, std::chrono::milliseconds(10)));
        const Uhr::time_point jetzt = Uhr::now();
        // A wake proves nothing by itself, as it can come early or from the destructor, so every
        // condition is tested again.
        if (schluss_ || ende_ || laufend_ == 0 || jetzt - letzte_meldung_ < auftrag_.takt) continue;
        letzte_meldung_ = jetzt;
        // The start time is set by now, because beginnen calls anfangen before it starts this
        // thread.
        const std::chrono::duration<double> seit = jetzt - *beginn_;
        std::vector<Seitenstand> offen;
        for (const auto& [pfad, d] : dateien_)
            if (d.gelesen.size() < d.angekuendigt.size())
                offen.push_back({pfad, static_cast<int>(d.gelesen.size()), static_cast<int>(d.angekuendigt.size())});
        // The reports work on the copies in offen, so pages can be recorded while a callback runs.
        lock.unlock();
        for (const Seitenstand& s : offen) {
            try {
                auftrag_.melden(s, seit);
            } catch (const std::exception&) {
                stille_ausnahme("ocr.aufsicht:melden");
            }
        }
        lock.lock();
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

// The former pointer is saved before it is replaced. Nested bindings must therefore end in reverse
// order, on the thread that made them.
Aufsichtsbindung::Aufsichtsbindung(Erkennungsaufsicht& aufsicht) : vorher_(gebunden) { gebunden = &aufsicht; }

Aufsichtsbindung::~Aufsichtsbindung() { gebunden = vorher_; }

Erkennungsaufsicht* gebundene_aufsicht() { return gebunden; }

}  // namespace quarvel::ocr
