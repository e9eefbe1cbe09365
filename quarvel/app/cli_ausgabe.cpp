// The pieces of the main command line's output that do not depend on a road: output names,
// numbers, the timing line, the checksums and the JSON result.
#include <charconv>

#include "quarvel/app/cli.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/spreadsheet/abweichungen_json.hpp"

namespace fs = std::filesystem;

namespace quarvel::kommandozeile {

namespace {

// Falls back to the path as given when the system cannot make it absolute, so it does not fail on
// that step. The clean-up is purely textual: "a/../b" becomes "b", links are not resolved and the
// file need not exist.
std::string absolut(const Pfad& p) {
    std::error_code ec;
    const Pfad a = fs::absolute(p, ec);
    return (ec ? p : a).lexically_normal().string();
}

}  // namespace

bool _struktur_verlaesslich(const Pfad& alt, const Pfad& neu) { return endet_auf(alt, ".docx") && endet_auf(neu, ".docx"); }

std::string dezimal(double wert, int stellen) {
    char puffer[64];
    const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, stellen);
    // Fixed notation writes every digit before the point, so a huge value such as 1e70 does not
    // fit the 64 characters and comes out as "nan".
    if (fehler != std::errc()) return "nan";
    return std::string(puffer, ende);
}

std::string anzahl_de(long n, std::string_view einzahl, std::string_view mehrzahl) {
    // Any category other than "one" takes the plural form.
    return std::to_string(n) + " " + std::string(plural_kategorie("de", n) == "one" ? einzahl : mehrzahl);
}

// Goes through the text of dezimal and back, so 87.46 with one place becomes "87.5" and then 87.5,
// the double nearest to that text.
double gerundet(double wert, int stellen) {
    const std::string t = dezimal(wert, stellen);
    double r = wert;
    std::from_chars(t.data(), t.data() + t.size(), r);
    return r;
}

std::string zeitenzeile(const std::vector<std::pair<std::string, double>>& zeiten) {
    std::string zeile = "Zeiten: ";
    bool erstes = true;
    for (const auto& [name, sekunden] : zeiten) {
        // 0.05 is the smallest time that dezimal shows as "0.1"; a shorter one such as 0.04 would
        // print as "0.0 s".
        if (sekunden < 0.05) continue;
        zeile += (erstes ? "" : " | ") + name + " " + dezimal(sekunden) + " s";
        erstes = false;
    }
    // The flag that places the separators also tells that no entry passed the threshold.
    return erstes ? std::string() : zeile;
}

// All or nothing: if the second file throws, the first checksum is dropped too, and the caller's
// JSON result still gets written.
nlohmann::ordered_json _pruefsummen_json(const Pfad& alt, const Pfad& neu) {
    try {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["ursprungsfassung"] = sha256_datei(alt);
        j["vergleichsfassung"] = sha256_datei(neu);
        return j;
    } catch (...) {
        return nlohmann::ordered_json::object();
    }
}

nlohmann::ordered_json dokument_json(const engine::CompareResult& r, const Pfad& alt, const Pfad& neu) {
    nlohmann::ordered_json liste = nlohmann::ordered_json::array();
    for (const engine::ChangeRecord& c : r.changes) {
        // Skipped records keep their numbers out of the list: with records 1, 2 and 3, where 2 is
        // a break, "nummer" reads 1, 3.
        if (klein_ascii(c.kind).find("break") != std::string::npos) continue;
        // The braces become a JSON object because each inner pair starts with a string.
        liste.push_back({{"nummer", c.number},
                         {"art", c.kind},
                         {"alt", text::to_utf8(c.old_text)},
                         {"neu", text::to_utf8(c.new_text)},
                         {"absatz", c.paragraph_index}});
    }
    // The ordered type writes keys in the order of assignment.
    nlohmann::ordered_json j;
    j["identisch"] = r.identical();
    j["uebereinstimmung_prozent"] = gerundet(r.similarity(), 1);
    j["bestand_unveraendert_prozent"] = gerundet(r.bestand_unveraendert(), 1);
    j["neuer_umfang_prozent"] = gerundet(r.neuer_umfang(), 1);
    j["woerter_verschoben"] = r.words_moved;
    j["formataenderungen"] = r.format_changes;
    // Counts the filtered list, and must be read before the next line moves that list away.
    j["anzahl_abweichungen"] = liste.size();
    j["abweichungen"] = std::move(liste);
    j["warnungen"] = r.warnings;
    j["ursprungsfassung"] = absolut(alt);
    j["vergleichsfassung"] = absolut(neu);
    j["pruefsummen_sha256"] = _pruefsummen_json(alt, neu);
    return j;
}

nlohmann::ordered_json tabellen_json(const spreadsheet::WorkbookDiff& d, const Pfad& alt, const Pfad& neu,
                                     std::string_view lang) {
    nlohmann::ordered_json liste = spreadsheet::abweichungen_json(d, lang);
    const std::vector<std::string> warnungen = spreadsheet::mappenwarnungen(d, lang);
    nlohmann::ordered_json j;
    j["art"] = "tabelle";
    j["identisch"] = d.identical;
    // A pair with a change never reads 100; one whose only finding is a part not compared reads
    // the share of what was compared.
    j["uebereinstimmung_prozent"] = gerundet(angezeigte_aehnlichkeit(d.similarity, d.identical || d.changes.empty(), 2), 2);
    // Taken while the list is still filled; it is moved into the object last.
    j["zahl_abweichungen"] = liste.size();
    j["warnungen"] = warnungen;
    j["ursprungsfassung"] = absolut(alt);
    j["vergleichsfassung"] = absolut(neu);
    j["pruefsummen_sha256"] = _pruefsummen_json(alt, neu);
    j["abweichungen"] = std::move(liste);
    return j;
}

void json_schreiben(const Pfad& pfad, const nlohmann::ordered_json& wert) {
    // Invalid UTF-8, possible in a path or cell text, is written as the replacement character; the
    // library's default handler would throw instead.
    ausgabedatei_schreiben(pfad, wert.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace quarvel::kommandozeile
