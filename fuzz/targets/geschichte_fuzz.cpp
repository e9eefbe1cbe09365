// Foreign chains of versions merged into a version history, as the build over a chain does it
// (without reading files). The first byte chooses the matching options; the rest, as UTF-8 with
// broken sequences dropped, holds up to eight versions separated by U+0001, each a list of
// paragraphs separated by line feeds. Every transition must give its version back character for
// character; after merging and move recognition every version must still be given back, and the
// register and the analysis must run through the history.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/batch/fassungsanalyse.hpp"
#include "quarvel/batch/fassungsgeschichte.hpp"

namespace {

namespace b = quarvel::batch;
using Absaetze = std::vector<std::u32string>;

void pruefen(bool bedingung) {
    if (!bedingung) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    quarvel::engine::CompareOptions options;
    options.ignore_case = data[0] & 1;
    options.ignore_punctuation = data[0] & 2;
    options.ignore_multiple_spaces = !(data[0] & 4);
    options.zeichen_streng = data[0] & 8;
    const std::u32string text = quarvel::text::from_utf8(
        quarvel::text::utf8_ohne_fehler(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)));
    std::vector<Absaetze> versionen;
    for (const auto& v : quarvel::text::split(text, U"\x01", 7)) versionen.push_back(quarvel::text::split(v, U"\n"));

    std::vector<b::Stueck> stuecke = b::anfangsstuecke(versionen[0]);
    for (std::size_t n = 1; n < versionen.size(); ++n) {
        pruefen(b::uebergang_einarbeiten(stuecke, versionen[n], static_cast<int>(n + 1), options));
        pruefen(b::lebende_absaetze(stuecke) == versionen[n]);
    }

    b::Geschichte g;
    g.fassungen.resize(versionen.size());
    for (std::size_t n = 0; n < versionen.size(); ++n) {
        g.fassungen[n].nummer = static_cast<int>(n + 1);
        g.fassungen[n].absaetze = versionen[n];
    }
    g.stuecke = b::_zusammenfassen(std::move(stuecke));
    for (std::size_t n = 2; n <= versionen.size(); ++n) b::_verschiebungen_erkennen(g.stuecke, static_cast<int>(n));
    for (std::size_t n = 0; n < versionen.size(); ++n) pruefen(b::fassungsabsaetze(g, static_cast<int>(n + 1)) == versionen[n]);
    pruefen(b::verzeichnis(g).size() <= g.stuecke.size());
    const b::Auswertung a = b::auswerten(g);
    pruefen(a.bilanz.size() == versionen.size());
    return 0;
}
