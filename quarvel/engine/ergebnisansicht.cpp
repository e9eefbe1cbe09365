/*
 * Derives totals from the virtual entry accessors alone, so they work for any view, and separately
 * parses the count closing a cell field.
 */
#include "quarvel/engine/ergebnisansicht.hpp"

namespace quarvel::engine {

long Ergebnisansicht::aenderungen() const {
    long n = 0;
    for (std::size_t i = 0; i < anzahl_eintraege(); ++i)
        if (!eintrag(i).folge) ++n;
    return n;
}

long Ergebnisansicht::folgen() const {
    long n = 0;
    for (std::size_t i = 0; i < anzahl_eintraege(); ++i) {
        const Eintragsansicht e = eintrag(i);
        if (e.folge) n += e.umfang;
    }
    return n;
}

std::map<std::string, long, std::less<>> Ergebnisansicht::arten() const {
    std::map<std::string, long, std::less<>> n;
    for (std::size_t i = 0; i < anzahl_eintraege(); ++i) {
        const std::string_view kind = eintrag(i).kind;
        // std::less<> compares the view directly, so a string is built only for a new kind.
        const auto it = n.find(kind);
        if (it == n.end())
            n.emplace(std::string(kind), 1);
        else
            ++it->second;
    }
    return n;
}

long anzahl_in_klammern(std::u32string_view stelle) {
    if (stelle.empty() || stelle.back() != U')') return 1;
    const std::size_t auf = stelle.rfind(U'(');
    // Empty brackets, as in "C7 ()", give 1.
    if (auf == std::u32string_view::npos || auf + 2 > stelle.size() - 1) return 1;
    long n = 0;
    for (std::size_t k = auf + 1; k + 1 < stelle.size(); ++k) {
        const char32_t c = stelle[k];
        // Checking n before multiplying caps it at 1000000009, which fits a 32-bit long; a further
        // digit gives 1.
        if (c < U'0' || c > U'9' || n > 100000000) return 1;
        n = n * 10 + static_cast<long>(c - U'0');
    }
    return n;
}

}  // namespace quarvel::engine
