/*
 * Keeps one process-wide set of callbacks behind a mutex and forwards calls to it. Each forwarder
 * works on a copy taken under the lock, so a callback runs unlocked and may itself replace the
 * set.
 */
#include "quarvel/plattform/rahmen.hpp"

#include <mutex>

#include "quarvel/plattform/plattform.hpp"

namespace quarvel {

namespace {

std::mutex g_sperre;
Rahmendienste g_dienste;

Rahmendienste dienste() {
    std::lock_guard<std::mutex> l(g_sperre);
    return g_dienste;
}

}  // namespace

void rahmendienste_setzen(Rahmendienste neue) {
    std::lock_guard<std::mutex> l(g_sperre);
    g_dienste = std::move(neue);
}

void still_melden(std::string_view ort) noexcept {
    // Copying the callbacks can throw as well, so it belongs inside the try: an exception leaving
    // a noexcept function ends the program.
    try {
        if (const auto d = dienste(); d.still) d.still(ort);
    } catch (...) {
    }
}

void erwartet_melden(std::string_view ort) noexcept {
    try {
        if (const auto d = dienste(); d.erwartet) d.erwartet(ort);
    } catch (...) {
    }
}

std::filesystem::path rahmen_arbeitsordner(std::string_view praefix) {
    const auto d = dienste();
    if (!d.arbeitsordner) throw NichtUmgesetzt("Betriebssystemschicht ohne Arbeitsordner");
    return d.arbeitsordner(praefix);
}

}  // namespace quarvel
