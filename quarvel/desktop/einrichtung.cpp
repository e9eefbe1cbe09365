/*
 * Builds the bytes of a Windows shell link (.lnk) and reads them back into a map of named texts.
 * `lnk_daten` converts the UTF-8 texts to UTF-16, then appends header, link information block and
 * counted strings to one string through the little-endian helpers. `lnk_lesen_daten` walks the
 * same sections with a single position and checks the remaining length before it reads on. Both
 * depend on the same flag bits and section order, so a change to the layout has to be made in
 * both.
 */
#include "quarvel/desktop/einrichtung.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace quarvel::einrichtung {

namespace {

constexpr std::uint32_t KOPFGROESSE = 76;
// The length is given because the bytes contain zeros; a view built from the bare literal would
// stop at the first one.
constexpr std::string_view KENNUNG{"\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16};
constexpr std::size_t BESCHREIBUNG_HOECHSTENS = 250;

enum : std::uint32_t {
    HAT_ZIELLISTE = 0x01,
    HAT_LINKINFO = 0x02,
    HAT_NAME = 0x04,
    HAT_RELATIV = 0x08,
    HAT_ARBEITSORDNER = 0x10,
    HAT_ARGUMENTE = 0x20,
    HAT_SYMBOL = 0x40,
    IST_UNICODE = 0x80,
};

// UTF-8 and UTF-16 through the standard library's path conversion (the same on every system).
std::u16string utf16(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).u16string();
}

std::string utf8(const std::u16string& text) {
    try {
        const std::u8string u8 = std::filesystem::path(text).u8string();
        return {u8.begin(), u8.end()};
    } catch (const std::exception&) {
        throw LnkFehler("ungueltiger UTF-16-Text");
    }
}

// Writes the lowest byte first. Widths over 8 are filled with zero bytes, because shifting a
// 64-bit value by 64 or more is undefined; this lets one call write the 24 bytes of the three
// times.
void zahl(std::string& out, std::uint64_t wert, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(i < 8 ? (wert >> (8 * i)) & 0xFF : 0);
}

void einheiten(std::string& out, const std::u16string& text) {
    for (char16_t c : text) zahl(out, c, 2);
}

void gezaehlt(std::string& out, const std::u16string& text) {
    // The count field has 16 bits; a longer text would get a truncated count and the reader would
    // lose its place.
    if (text.size() > std::numeric_limits<std::uint16_t>::max()) throw LnkFehler("Text zu lang fuer eine Verknuepfung");
    zahl(out, text.size(), 2);
    einheiten(out, text);
}

// The first `n` UTF-16 units, never ending inside a surrogate pair.
std::u16string gekuerzt(std::u16string text, std::size_t n) {
    if (text.size() <= n) return text;
    // With n = 250 and a high surrogate at index 249, the cut falls back to 249 units, so the pair
    // is dropped whole.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text.resize(n);
    return text;
}

std::uint32_t lese32(std::string_view d, std::size_t at) {
    std::uint32_t w = 0;
    // Needs four bytes from `at` on, which callers check first. The cast stops bytes from 0x80 up
    // from being sign-extended. The bytes 4C 00 00 00 give 76.
    for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return w;
}

std::u16string lese16_text(std::string_view d, std::size_t at, std::size_t einheiten_anzahl) {
    std::u16string out;
    for (std::size_t i = 0; i < einheiten_anzahl; ++i) {
        const auto lo = static_cast<unsigned char>(d[at + 2 * i]);
        const auto hi = static_cast<unsigned char>(d[at + 2 * i + 1]);
        out += static_cast<char16_t>(lo | (hi << 8));
    }
    return out;
}

}  // namespace

std::string nur_ascii(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        out += c < 0x80 ? static_cast<char>(c) : '?';
        // A surrogate pair is one character and gives one "?", so its second unit is skipped.
        const bool paar = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (paar) ++i;
    }
    return out;
}

std::string lnk_daten(const Verknuepfung& v, const AnsiUmwandlung& ansi) {
    const std::u16string ziel = utf16(v.ziel);
    const std::string ziel_ansi = ansi(ziel);
    const std::u16string beschreibung = gekuerzt(utf16(v.beschreibung), BESCHREIBUNG_HOECHSTENS);
    std::uint32_t flags = HAT_LINKINFO | IST_UNICODE;
    if (!beschreibung.empty()) flags |= HAT_NAME;
    if (!v.arbeitsordner.empty()) flags |= HAT_ARBEITSORDNER;
    if (!v.argumente.empty()) flags |= HAT_ARGUMENTE;
    if (!v.symbol.empty()) flags |= HAT_SYMBOL;

    std::string out;
    zahl(out, KOPFGROESSE, 4);
    out += KENNUNG;
    zahl(out, flags, 4);
    zahl(out, 0x20, 4);   // archive
    zahl(out, 0, 8 * 3);  // creation, access and write time
    zahl(out, 0, 4);      // file size
    zahl(out, 0, 4);      // icon index
    zahl(out, 1, 4);      // normal window
    zahl(out, 0, 2 + 2 + 4 + 4);

    // Offsets count from the start of the block: 36 bytes of header, 17 of volume id, then the
    // ANSI path at 53. Both lengths include the terminator. For an ASCII target of 8 characters a
    // = 9 and u = 18: the ANSI suffix lies at 62, the UTF-16 path at 63, its suffix at 81, and the
    // block has 83 bytes.
    const std::uint64_t a = ziel_ansi.size() + 1;
    const std::uint64_t u = 2 * ziel.size() + 2;
    if (56 + a + u > std::numeric_limits<std::uint32_t>::max()) throw LnkFehler("Zielpfad zu lang fuer eine Verknuepfung");
    zahl(out, 56 + a + u, 4);
    zahl(out, 36, 4);
    zahl(out, 1, 4);  // volume id and local base path
    zahl(out, 36, 4);
    zahl(out, 53, 4);
    zahl(out, 0, 4);
    zahl(out, 53 + a, 4);
    zahl(out, 54 + a, 4);
    zahl(out, 54 + a + u, 4);
    zahl(out, 17, 4);  // volume id: size, fixed drive, serial 0, label offset 16, empty label
    zahl(out, 3, 4);
    zahl(out, 0, 4);
    zahl(out, 16, 4);
    out += '\0';
    out += ziel_ansi;
    out += '\0';
    out += '\0';  // empty common path suffix
    einheiten(out, ziel);
    zahl(out, 0, 2);
    zahl(out, 0, 2);  // empty common path suffix in UTF-16

    if (flags & HAT_NAME) gezaehlt(out, beschreibung);
    if (flags & HAT_ARBEITSORDNER) gezaehlt(out, utf16(v.arbeitsordner));
    if (flags & HAT_ARGUMENTE) gezaehlt(out, utf16(v.argumente));
    if (flags & HAT_SYMBOL) gezaehlt(out, utf16(v.symbol));
    zahl(out, 0, 4);
    return out;
}

std::map<std::string, std::string> lnk_lesen_daten(std::string_view d) {
    if (d.size() < KOPFGROESSE || lese32(d, 0) != KOPFGROESSE) throw LnkFehler("kein Shell-Link-Kopf");
    if (d.substr(4, 16) != KENNUNG) throw LnkFehler("falsche Kennung");
    const std::uint32_t flags = lese32(d, 20);
    // An item list would lie between the header and the link information. It is refused because
    // the code below does not skip it and would misread its bytes.
    if (flags & HAT_ZIELLISTE) throw LnkFehler("unerwartete Zielliste");

    std::map<std::string, std::string> gelesen;
    std::size_t pos = KOPFGROESSE;
    if (flags & HAT_LINKINFO) {
        if (d.size() - pos < 12) throw LnkFehler("LinkInfo abgeschnitten");
        const std::size_t groesse = lese32(d, pos);
        const std::uint32_t kopf = lese32(d, pos + 4);
        const std::uint32_t art = lese32(d, pos + 8);
        // This bound keeps pos within the data after the jump below, so later subtractions
        // d.size() - pos cannot wrap.
        if (groesse < 12 || groesse > d.size() - pos) throw LnkFehler("LinkInfo abgeschnitten");
        // Only a header of 36 bytes or more holds the offset of the UTF-16 path, at byte 28.
        // Otherwise "ziel" stays out of the map.
        if (kopf >= 36 && (art & 1)) {
            if (groesse < 32) throw LnkFehler("LinkInfo abgeschnitten");
            const std::size_t anfang = lese32(d, pos + 28);
            // The search moves by whole units: "A" and its end are 41 00 00 00, where a search
            // byte by byte would find the zero pair too early. An offset outside the block fails
            // the check after the loop.
            std::size_t ende = anfang;
            while (ende + 1 < groesse && (d[pos + ende] != '\0' || d[pos + ende + 1] != '\0')) ende += 2;
            if (ende + 1 >= groesse) throw LnkFehler("Zielpfad ohne Ende");
            gelesen["ziel"] = utf8(lese16_text(d, pos + anfang, (ende - anfang) / 2));
        }
        pos += groesse;
    }
    constexpr std::array<std::pair<std::uint32_t, std::string_view>, 5> TEXTE = {{
        {HAT_NAME, "beschreibung"},
        {HAT_RELATIV, "relativ"},
        {HAT_ARBEITSORDNER, "arbeitsordner"},
        {HAT_ARGUMENTE, "argumente"},
        {HAT_SYMBOL, "symbol"},
    }};
    for (const auto& [flag, name] : TEXTE) {
        if (!(flags & flag)) continue;
        if (d.size() - pos < 2) throw LnkFehler("Zeichenkette abgeschnitten");
        const std::size_t anzahl = static_cast<unsigned char>(d[pos]) | (static_cast<unsigned char>(d[pos + 1]) << 8);
        pos += 2;
        // Halving the rest avoids overflow: 5 remaining bytes hold two units, so a count of 3 is
        // refused.
        if ((d.size() - pos) / 2 < anzahl) throw LnkFehler("Zeichenkette abgeschnitten");
        gelesen[std::string(name)] = utf8(lese16_text(d, pos, anzahl));
        pos += 2 * anzahl;
    }
    return gelesen;
}

std::string beschreibung_gekuerzt(std::string_view text) { return utf8(gekuerzt(utf16(text), BESCHREIBUNG_HOECHSTENS)); }

std::map<std::string, std::string> lnk_lesen(const std::filesystem::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw LnkFehler("Verknuepfung nicht lesbar: " + pfad.string());
    const std::string daten{std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
    if (ein.bad()) throw LnkFehler("Verknuepfung nicht lesbar: " + pfad.string());
    return lnk_lesen_daten(daten);
}

}  // namespace quarvel::einrichtung
