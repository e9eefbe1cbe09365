// The reference digests of the language models that may be downloaded: model name to the SHA-256
// (64 lower-case hex digits) of the one model file that may be accepted. A model without an entry
// is never downloaded. This build ships no models of its own (they come from the system's
// Tesseract packages), so the table is empty and every download is refused with a log note.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace quarvel::ocr::sprachdaten {

using Pruefsummen = std::map<std::string, std::string>;

// The table in force.
Pruefsummen PRUEFSUMMEN();
// The reference digest of a model (trimmed, lower case), or nothing.
std::optional<std::string> _erwartete_pruefsumme(const std::string& name);
// Replaces the table in force (tests); with no value the built-in table returns.
void _pruefsummen_festlegen(std::optional<Pruefsummen> tabelle);

}  // namespace quarvel::ocr::sprachdaten
