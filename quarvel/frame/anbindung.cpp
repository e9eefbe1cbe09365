/*
 * Wraps three frame functions in callbacks and hands them over in one Rahmendienste object,
 * through which the platform layer reaches the log and work folders.
 */
#include "quarvel/frame/anbindung.hpp"

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/plattform/rahmen.hpp"

namespace quarvel {

void plattform_anbinden() {
    Rahmendienste d;
    d.still = [](std::string_view ort) { stille_ausnahme(ort); };
    d.erwartet = [](std::string_view ort) { erwartetes_fehlschlagen(ort); };
    d.arbeitsordner = [](std::string_view praefix) { return arbeitsordner(praefix); };
    rahmendienste_setzen(std::move(d));
}

}  // namespace quarvel
