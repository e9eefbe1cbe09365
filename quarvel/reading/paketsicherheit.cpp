/*
 * Holds zip packages to limits on entry count, paths, compression ratio and size before they are
 * unpacked or read, and throws PaketAbgewiesen when one is exceeded. The checks work on the names
 * and sizes in the archive's entries, so they need no unpacking. The pruefe_paket overloads and
 * pruefe_paket_zum_lesen share one routine and differ in what counts towards the total. entpacken
 * adds a budget tied to the packed size, while teil_lesen and teil_strom check just the one entry
 * they deliver. The XML functions pass their input and settings to the parser.
 */
#include "quarvel/reading/paketsicherheit.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace quarvel::reading {

namespace {

// Fixed-point number text independent of the process locale ("1.5", "251").
std::string fest(double value, int nachkommastellen) {
    // The characters written end at result.ptr and carry no terminating zero, so the text is built
    // from the two pointers.
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                nachkommastellen);
    return std::string(buffer.data(), result.ptr);
}

std::string mit_schraegstrichen(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// Expects slashes already unified by mit_schraegstrichen. Only a whole segment counts: "a/../b" is
// caught, "a..b" is not.
bool hat_elternschritt_oder_ist_absolut(const std::string& name) {
    if (!name.empty() && name.front() == '/') return true;
    std::size_t start = 0;
    // After a trailing slash start equals the length, which find and compare still accept; the
    // empty last segment then ends the loop.
    while (start <= name.size()) {
        std::size_t ende = name.find('/', start);
        if (ende == std::string::npos) ende = name.size();
        if (name.compare(start, ende - start, "..") == 0 && ende - start == 2) return true;
        start = ende + 1;
    }
    return false;
}

// The second code point of the stored name is a colon.
bool hat_laufwerk(std::string_view name) {
    if (name.empty()) return false;
    const auto erstes = static_cast<unsigned char>(name.front());
    // The lead byte gives the length of the first UTF-8 character, so a two-byte letter followed
    // by a colon is recognised just like "C:".
    std::size_t laenge = 1;
    if (erstes >= 0xF0)
        laenge = 4;
    else if (erstes >= 0xE0)
        laenge = 3;
    else if (erstes >= 0xC0)
        laenge = 2;
    return name.size() > laenge && name[laenge] == ':';
}

double verhaeltnis(const zip::Entry& eintrag) {
    return static_cast<double>(eintrag.size) / static_cast<double>(eintrag.compressed_size);
}

bool verhaeltnis_zu_gross(const zip::Entry& eintrag) {
    // Entries packed to no more than the threshold are exempt from the ratio, which also keeps a
    // packed size of zero out of the division.
    if (eintrag.compressed_size <= VERHAELTNIS_AB_GEPACKT || eintrag.size == 0) return false;
    return verhaeltnis(eintrag) > HOECHSTVERHAELTNIS;
}

// Call it only after verhaeltnis_zu_gross has said yes, since the division here has no check of
// its own.
[[noreturn]] void verhaeltnis_abweisen(const zip::Entry& eintrag) {
    throw PaketAbgewiesen("Der Bestandteil " + mit_schraegstrichen(eintrag.name) + " entpackt auf das " +
                          fest(verhaeltnis(eintrag), 0) + "-fache seiner gepackten Groesse.");
}

[[noreturn]] void groesse_abweisen(std::uint64_t gesamt) {
    throw PaketAbgewiesen("Das Paket entpackt auf " + fest(static_cast<double>(gesamt) / 1073741824.0, 1) +
                          " GB und ueberschreitet damit die zulaessige Groesse.");
}

constexpr bool laufwerksregeln_des_systems() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// The ending must be given in lower case, because only the name is folded. Folding covers A to Z
// alone and so does not depend on the locale.
bool ascii_endet_auf(std::string_view name, std::string_view endung) {
    if (name.size() < endung.size()) return false;
    const std::string_view ende = name.substr(name.size() - endung.size());
    for (std::size_t i = 0; i < ende.size(); ++i) {
        const char c = ende[i] >= 'A' && ende[i] <= 'Z' ? static_cast<char>(ende[i] - 'A' + 'a') : ende[i];
        if (c != endung[i]) return false;
    }
    return true;
}

void pruefen(const zip::Archive& paket, bool laufwerksregeln, bool nur_gelesene_zaehlen) {
    const auto& eintraege = paket.entries();
    if (eintraege.size() > HOECHSTEINTRAEGE)
        throw PaketAbgewiesen("Das Paket enthaelt " + std::to_string(eintraege.size()) +
                              " Bestandteile und damit mehr als die zulaessigen " +
                              std::to_string(HOECHSTEINTRAEGE) + ".");
    std::uint64_t gesamt = 0;
    for (const zip::Entry& eintrag : eintraege) {
        const std::string name = mit_schraegstrichen(eintrag.name);
        // The path test sees the name with unified slashes, so "a\..\b" is refused as well. The
        // drive test below takes the stored name, since it looks at the first characters only.
        if (hat_elternschritt_oder_ist_absolut(name))
            throw PaketAbgewiesen("Das Paket enthaelt einen unzulaessigen Pfad: " + name);
        if (laufwerksregeln && hat_laufwerk(eintrag.name))
            throw PaketAbgewiesen("Das Paket enthaelt eine Laufwerksangabe: " + name);
        const bool gelesen = im_speicher_gelesen(eintrag.name);
        // A large picture counts towards the total when the package is to be unpacked, but not
        // when it is only opened for reading. The ratio limit covers just the parts named by
        // im_speicher_gelesen in both cases.
        if (gelesen || !nur_gelesene_zaehlen) gesamt += eintrag.size;
        if (gelesen && verhaeltnis_zu_gross(eintrag)) verhaeltnis_abweisen(eintrag);
    }
    // The total is judged after the loop, so a bad path or ratio is reported ahead of it.
    if (gesamt > HOECHSTGROESSE) groesse_abweisen(gesamt);
}

// The unpacking budget: the running total of what the entries write, against the packed size.
void budget_pruefen(const zip::Archive& paket) {
    std::uint64_t gepackt = 0;
    for (const zip::Entry& eintrag : paket.entries()) gepackt += eintrag.compressed_size;
    // The fixed base gives small packages room: below it the ratio times the packed size does not
    // matter, above it the budget grows with the package.
    const double budget = std::max(static_cast<double>(ENTPACKEN_SOCKEL), HOECHSTVERHAELTNIS * static_cast<double>(gepackt));
    std::uint64_t geschrieben = 0;
    for (const zip::Entry& eintrag : paket.entries()) {
        if (eintrag.is_directory()) continue;
        geschrieben += eintrag.size;
        // Testing inside the loop lets the message name the entry at which the running total
        // passes the budget.
        if (static_cast<double>(geschrieben) > budget)
            throw PaketAbgewiesen("Das Paket entpackt bis zum Bestandteil " + mit_schraegstrichen(eintrag.name) + " auf " +
                                  fest(static_cast<double>(geschrieben) / 1048576.0, 1) +
                                  " MB und ueberschreitet damit die zulaessigen " + fest(budget / 1048576.0, 1) +
                                  " MB (das " + fest(HOECHSTVERHAELTNIS, 0) + "-fache seiner gepackten Groesse, mindestens " +
                                  fest(static_cast<double>(ENTPACKEN_SOCKEL) / 1048576.0, 0) + " MB).");
    }
}

}  // namespace

// Upper and lower case are treated alike, so "A.XML" counts too. The answer decides in pruefen
// which entries face the ratio limit.
bool im_speicher_gelesen(std::string_view name) {
    return ascii_endet_auf(name, ".xml") || ascii_endet_auf(name, ".rels") || ascii_endet_auf(name, ".vml");
}

void pruefe_paket(const zip::Archive& paket, bool laufwerksregeln) { pruefen(paket, laufwerksregeln, false); }

void pruefe_paket_zum_lesen(const zip::Archive& paket) { pruefen(paket, laufwerksregeln_des_systems(), true); }

void pruefe_paket(const zip::Archive& paket) { pruefe_paket(paket, laufwerksregeln_des_systems()); }

void pruefe_paket(const std::filesystem::path& pfad) { pruefe_paket(zip::Archive::open(pfad)); }

void entpacken(const std::filesystem::path& pfad, const std::filesystem::path& ziel) {
    // One handle for check and extraction: what is written is exactly what was checked.
    const zip::Archive paket = zip::Archive::open(pfad);
    // Both checks come before the target folder is created, so a package they refuse leaves
    // nothing on disk.
    pruefe_paket(paket);
    budget_pruefen(paket);
    std::filesystem::create_directories(ziel);
    for (const zip::Entry& eintrag : paket.entries()) {
        // A refusal here comes after earlier entries may have been written, and nothing is removed
        // again.
        const auto relativ = zip::safe_relative_path(eintrag.name);
        if (!relativ) {
            if (eintrag.is_directory()) continue;  // "./" and the like name nothing to write
            throw PaketAbgewiesen("Das Paket enthaelt einen unzulaessigen Pfad: " + mit_schraegstrichen(eintrag.name));
        }
        const std::filesystem::path zielpfad = ziel / *relativ;
        if (eintrag.is_directory()) {
            std::filesystem::create_directories(zielpfad);
            continue;
        }
        // An archive need not list its folders as entries, so the parent folder is created for
        // each file.
        std::filesystem::create_directories(zielpfad.parent_path());
        paket.extract_to(eintrag, zielpfad);
    }
}

// A missing part gives an empty result rather than an error. The ratio applies to the requested
// part whatever its ending, unlike in pruefen.
std::optional<std::string> teil_lesen(const zip::Archive& paket, std::string_view name) {
    const zip::Entry* eintrag = paket.find(name);
    if (!eintrag) return std::nullopt;
    if (verhaeltnis_zu_gross(*eintrag)) verhaeltnis_abweisen(*eintrag);
    if (eintrag->size > HOECHSTE_TEILGROESSE)
        throw PaketAbgewiesen("Der Bestandteil " + mit_schraegstrichen(eintrag->name) + " entpackt auf " +
                              fest(static_cast<double>(eintrag->size) / 1048576.0, 1) +
                              " MB und ueberschreitet damit die zulaessige Groesse.");
    return paket.read(*eintrag, HOECHSTE_TEILGROESSE);
}

std::unique_ptr<xml::StreamReader> teil_strom(const zip::Archive& paket, std::string_view name,
                                              const xml::ParserSettings& einstellungen) {
    const zip::Entry* eintrag = paket.find(name);
    if (!eintrag) return nullptr;
    if (verhaeltnis_zu_gross(*eintrag)) verhaeltnis_abweisen(*eintrag);
    // The part is handed over piece by piece instead of as one text, and is held to the limit for
    // a whole package, not to HOECHSTE_TEILGROESSE.
    if (eintrag->size > HOECHSTGROESSE) groesse_abweisen(eintrag->size);
    // The callback shares ownership of the stream, which therefore lives on after this function
    // returns, as long as a copy of the callback does.
    auto strom = std::make_shared<zip::EntryStream>(paket.stream(*eintrag));
    return std::make_unique<xml::StreamReader>(
        [strom](char* puffer, std::size_t n) { return strom->read(puffer, n); }, einstellungen);
}

xml::Document xml_lesen(const std::filesystem::path& quelle, const xml::ParserSettings& einstellungen) {
    return xml::parse_file(quelle, einstellungen);
}

xml::Document xml_lesen(std::istream& quelle, const xml::ParserSettings& einstellungen) {
    return xml::parse_stream(quelle, einstellungen);
}

// The separate name keeps content apart from paths: a text given to xml_lesen would convert to a
// file path.
xml::Document xml_aus_text(std::string_view daten, const xml::ParserSettings& einstellungen) {
    return xml::parse(daten, einstellungen);
}

}  // namespace quarvel::reading
