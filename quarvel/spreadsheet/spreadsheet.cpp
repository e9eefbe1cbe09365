#include "quarvel/spreadsheet/spreadsheet.hpp"

#include <array>
#include <map>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/txt.hpp"

namespace quarvel::spreadsheet {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PROBE_DATENSAETZE = 50;

Sheet csv_lesen(const fs::path& path) {
    const std::u32string inhalt = reading::textdatei_dekodieren(reading::datei_bytes(path));
    Sheet blatt;
    blatt.name = text::from_utf8(path.stem().string());
    for (auto& datensatz : csv_zerlegen(inhalt, csv_trennzeichen(inhalt))) {
        std::vector<Cell> zeile;
        zeile.reserve(datensatz.size());
        for (auto& feld : datensatz) zeile.push_back(Cell{std::move(feld)});
        blatt.rows.push_back(std::move(zeile));
    }
    return blatt;
}

}  // namespace

bool is_spreadsheet(const fs::path& path) {
    const std::string endung = kleine_endung(path);
    return endung == ".csv" || endung == ".ods" || endung == ".xls" || endung == ".xlsm" || endung == ".xlsx";
}

Workbook read_workbook(const fs::path& path, int) {
    const std::string endung = kleine_endung(path);
    if (endung == ".csv") return Workbook{{csv_lesen(path)}};
    if (endung == ".xlsx" || endung == ".xlsm" || endung == ".xls" || endung == ".ods")
        throw reading::LeserFehlt("Das Lesen von " + text::to_utf8(text::upper(text::from_utf8(endung.substr(1)))) +
                                  "-Arbeitsmappen ist in diesem Programm noch nicht eingebaut.");
    if (endung == ".xlsb")
        throw reading::FormatNichtUnterstuetzt(
            "Arbeitsmappen im Binaerformat (*.xlsb) werden nicht gelesen. Bitte speichern Sie die Arbeitsmappe in "
            "Excel als Excel-Arbeitsmappe (*.xlsx) und vergleichen Sie diese Fassung.");
    throw reading::FormatNichtUnterstuetzt("Nicht unterstuetztes Tabellenformat: " + endung);
}

std::vector<std::u32string> sheet_as_text_paragraphs(const Workbook& book) {
    std::vector<std::u32string> absaetze;
    const bool mehrere = book.sheets.size() > 1;
    for (const Sheet& blatt : book.sheets) {
        if (mehrere) absaetze.push_back(U"Blatt: " + blatt.name);
        for (const auto& zeile : blatt.rows) {
            std::vector<std::u32string> texte;
            texte.reserve(zeile.size());
            for (const Cell& zelle : zeile) texte.push_back(zelle.disp);
            std::u32string absatz = text::rstrip(text::join(texte, U" | "), U" |");
            if (!text::strip(absatz).empty()) absaetze.push_back(std::move(absatz));
        }
    }
    return absaetze;
}

std::vector<std::vector<std::u32string>> csv_zerlegen(std::u32string_view text, char32_t trennzeichen,
                                                      std::size_t hoechstens) {
    std::vector<std::vector<std::u32string>> datensaetze;
    std::vector<std::u32string> felder;
    std::u32string feld;
    bool in_anfuehrung = false;
    bool datensatz_offen = false;
    const auto abschliessen = [&] {
        felder.push_back(std::move(feld));
        feld.clear();
        datensaetze.push_back(std::move(felder));
        felder.clear();
        datensatz_offen = false;
    };
    for (std::size_t i = 0; i < text.size() && datensaetze.size() < hoechstens; ++i) {
        const char32_t c = text[i];
        if (in_anfuehrung) {
            if (c == U'"') {
                if (i + 1 < text.size() && text[i + 1] == U'"') {
                    feld.push_back(U'"');
                    ++i;
                } else {
                    in_anfuehrung = false;
                }
            } else {
                feld.push_back(c);
            }
            continue;
        }
        if (c == U'"' && feld.empty()) {
            in_anfuehrung = true;
            datensatz_offen = true;
        } else if (c == trennzeichen) {
            felder.push_back(std::move(feld));
            feld.clear();
            datensatz_offen = true;
        } else if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            abschliessen();
        } else {
            feld.push_back(c);
            datensatz_offen = true;
        }
    }
    if (datensatz_offen && datensaetze.size() < hoechstens) abschliessen();
    return datensaetze;
}

char32_t csv_trennzeichen(std::u32string_view text) {
    static constexpr std::array<char32_t, 4> KANDIDATEN = {U',', U';', U'\t', U'|'};
    char32_t bestes = U',';
    double beste_treue = 0.0;
    std::size_t beste_felder = 0;
    for (char32_t kandidat : KANDIDATEN) {
        std::map<std::size_t, std::size_t> haeufigkeit;
        std::size_t gezaehlt = 0;
        for (const auto& datensatz : csv_zerlegen(text, kandidat, PROBE_DATENSAETZE)) {
            if (datensatz.size() == 1 && datensatz[0].empty()) continue;  // blank line
            ++haeufigkeit[datensatz.size()];
            ++gezaehlt;
        }
        std::size_t felder = 0;
        std::size_t oft = 0;
        for (const auto& [anzahl, mal] : haeufigkeit)
            if (mal > oft || (mal == oft && anzahl > felder)) std::tie(felder, oft) = std::tie(anzahl, mal);
        if (felder <= 1 || gezaehlt == 0) continue;
        const double treue = static_cast<double>(oft) / static_cast<double>(gezaehlt);
        if (treue > beste_treue || (treue == beste_treue && felder > beste_felder)) {
            bestes = kandidat;
            beste_treue = treue;
            beste_felder = felder;
        }
    }
    return bestes;
}

void beim_leser_anmelden() {
    reading::arbeitsmappenleser_eintragen(
        [](const fs::path& path) { return sheet_as_text_paragraphs(read_workbook(path)); });
}

}  // namespace quarvel::spreadsheet
