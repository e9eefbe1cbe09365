/*
 * Finds an entry's records by working back from the end of the package: the end record gives the
 * central directory, a walk over it gives the entry's central record, and that gives the local
 * header and the data. Offsets taken from the file are checked against a bound before they are
 * followed, and the first contradiction ends the search with nothing. Sums are formed in 64 bits
 * from fields of at most 32, so they cannot wrap.
 */
#include "quarvel/base/zip_lage.hpp"

namespace quarvel::zip {

namespace {

constexpr std::uint32_t SIG_LOKAL = 0x04034b50;
constexpr std::uint32_t SIG_ZENTRAL = 0x02014b50;
constexpr std::uint32_t SIG_ENDE = 0x06054b50;
constexpr std::uint64_t ENDE_LAENGE = 22;
constexpr std::uint64_t ZENTRAL_LAENGE = 46;
constexpr std::uint64_t LOKAL_LAENGE = 30;

// Little-endian number built from its highest byte down: the bytes 50 4b 03 04 give 0x04034b50.
// Indexing is unchecked, so callers first make sure that an + bytes stays inside b.
std::uint64_t le(std::string_view b, std::uint64_t an, int bytes) {
    std::uint64_t wert = 0;
    for (int i = bytes - 1; i >= 0; --i) wert = (wert << 8) | static_cast<unsigned char>(b[an + static_cast<std::uint64_t>(i)]);
    return wert;
}

}  // namespace

std::optional<Lage> lage(std::string_view b, std::string_view name) {
    const std::uint64_t n = b.size();
    if (n < ENDE_LAENGE) return std::nullopt;
    // The end record whose comment reaches exactly to the end of the file.
    std::optional<std::uint64_t> ende;
    // The comment length is a 16-bit field, so the record starts at most 22 + 65535 bytes before
    // the end.
    const std::uint64_t frueheste = n > ENDE_LAENGE + 0xFFFF ? n - ENDE_LAENGE - 0xFFFF : 0;
    for (std::uint64_t e = n - ENDE_LAENGE + 1; e-- > frueheste;) {
        if (le(b, e, 4) == SIG_ENDE && e + ENDE_LAENGE + le(b, e + 20, 2) == n) {
            ende = e;
            break;
        }
    }
    if (!ende) return std::nullopt;
    Lage l;
    l.ende = *ende;
    const std::uint64_t anzahl = le(b, l.ende + 10, 2);
    const std::uint64_t groesse = le(b, l.ende + 12, 4);
    l.verzeichnis = le(b, l.ende + ENDE_VERZEICHNIS, 4);
    // All ones in one of these fields means that the real value stands in a ZIP64 record.
    if (anzahl == 0xFFFF || groesse == 0xFFFFFFFF || l.verzeichnis == 0xFFFFFFFF) return std::nullopt;
    if (le(b, l.ende + 4, 2) != 0 || le(b, l.ende + 6, 2) != 0 || le(b, l.ende + 8, 2) != anzahl) return std::nullopt;
    // Also proves that the directory starts inside the file, which the later reads rely on.
    if (l.verzeichnis + groesse != l.ende) return std::nullopt;

    bool gefunden = false;
    std::uint64_t z = l.verzeichnis;
    for (std::uint64_t i = 0; i < anzahl; ++i) {
        if (z + ZENTRAL_LAENGE > l.ende || le(b, z, 4) != SIG_ZENTRAL) return std::nullopt;
        const std::uint64_t nlaenge = le(b, z + 28, 2), elaenge = le(b, z + 30, 2), klaenge = le(b, z + 32, 2);
        const std::uint64_t naechster = z + ZENTRAL_LAENGE + nlaenge + elaenge + klaenge;
        if (naechster > l.ende) return std::nullopt;
        if (b.substr(z + ZENTRAL_LAENGE, nlaenge) == name) {
            if (gefunden) return std::nullopt;
            gefunden = true;
            l.zentral = z;
            l.flags = static_cast<std::uint16_t>(le(b, z + 8, 2));
            l.methode = static_cast<std::uint16_t>(le(b, z + 10, 2));
            l.crc = static_cast<std::uint32_t>(le(b, z + 16, 4));
            l.gepackt = le(b, z + 20, 4);
            l.entpackt = le(b, z + 24, 4);
            l.lokal = le(b, z + 42, 4);
            if (l.gepackt == 0xFFFFFFFF || l.entpackt == 0xFFFFFFFF || l.lokal == 0xFFFFFFFF) return std::nullopt;
        }
        z = naechster;
    }
    // The counted records must fill the directory exactly, with no bytes left over before the end
    // record.
    if (!gefunden || z != l.ende) return std::nullopt;
    if (l.lokal + LOKAL_LAENGE > l.verzeichnis || le(b, l.lokal, 4) != SIG_LOKAL) return std::nullopt;
    l.lokal_crc = static_cast<std::uint32_t>(le(b, l.lokal + LOKAL_CRC, 4));
    l.lokal_gepackt = le(b, l.lokal + 18, 4);
    l.lokal_entpackt = le(b, l.lokal + 22, 4);
    l.daten = l.lokal + LOKAL_LAENGE + le(b, l.lokal + 26, 2) + le(b, l.lokal + 28, 2);
    if (l.daten + l.gepackt > l.verzeichnis) return std::nullopt;
    if (b.substr(l.lokal + LOKAL_LAENGE, le(b, l.lokal + 26, 2)) != name) return std::nullopt;
    return l;
}

}  // namespace quarvel::zip
