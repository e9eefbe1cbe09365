// The diagnostic log: swallowed failures of optional steps are written, masked, into a small
// rotating file in the user's profile and counted for the process. Nothing here ever throws.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// Call inside a catch block that swallows its failure: counts it and logs "still:" + ort.
void stille_ausnahme(std::string_view ort) noexcept;
// Call inside a catch block for a failure that is the normal case: logs "erwartet:" + ort.
void erwartetes_fehlschlagen(std::string_view ort) noexcept;
// Logs the failure being handled under context; outside a catch block nothing is written.
void log_exception(std::string_view context) noexcept;
// Logs a note without a failure.
void log_note(std::string_view context, std::string_view message) noexcept;
long stille_anzahl() noexcept;
void stille_zuruecksetzen() noexcept;
// Masks document paths, file names and user folders ("<Datei %s, Art %s>", "<Benutzer %s>").
std::string verdecken(std::string_view text) noexcept;

}  // namespace quarvel
