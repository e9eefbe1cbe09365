// CSV files: decoded as a text file is (UTF-16 by its byte-order mark, else UTF-8, Windows-1252,
// Latin-1), the delimiter found in a sample, one sheet of values. A field that reads as a
// number in one of the usual national forms is compared as that number.
#include "quarvel/spreadsheet/csv.hpp"

#include <array>
#include <charconv>
#include <map>

#include "quarvel/base/text.hpp"
#include "quarvel/reading/txt.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/leser.hpp"
#include "quarvel/spreadsheet/ueberhang.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace {

// Turns a CSV file into a workbook with one sheet by streaming records through a callback.
// _read_csv decodes the whole file, picks the delimiter from its first characters and lets
// csv_durchlaufen deliver one record at a time, so that records within the limits become grid rows
// while the rest goes to the overhang collector. The delimiter search uses the same parser through
// csv_zerlegen, so quoted delimiters are treated alike in both. Each field passes through
// _csv_zelle, which gives different spellings of a number the same value.
constexpr std::size_t PROBE_ZEICHEN = 8192;

bool ziffer(char32_t c) { return c >= U'0' && c <= U'9'; }

// Returns the index of the first non-digit from i on, or the length of s; a result equal to i
// means there was no digit.
std::size_t ziffern_ab(std::u32string_view s, std::size_t i) {
    while (i < s.size() && ziffer(s[i])) ++i;
    return i;
}

double als_double(const std::u32string& zahl) {
    const std::string s = text::to_utf8(zahl);
    double x = 0.0;
    // from_chars ignores the locale and expects a point as decimal sign, which is why _csv_zahl
    // builds its text that way and leaves the sign out.
    std::from_chars(s.data(), s.data() + s.size(), x);
    return x;
}

}  // namespace

void csv_durchlaufen(std::u32string_view text, char32_t trennzeichen,
                     const std::function<bool(std::vector<std::u32string>&)>& je_datensatz) {
    std::vector<std::u32string> felder;
    std::u32string feld;
    bool in_anfuehrung = false;
    bool datensatz_offen = false;
    bool weiter = true;
    const auto abschliessen = [&] {
        // A blank line has opened no record and reaches the callback as an empty list, whereas a
        // line ending in a delimiter still gets its last, empty field.
        if (datensatz_offen) felder.push_back(std::move(feld));
        feld.clear();
        weiter = je_datensatz(felder);
        // The callback may have moved the fields away; clearing gives the vector a known state for
        // the next record.
        felder.clear();
        datensatz_offen = false;
    };
    for (std::size_t i = 0; i < text.size() && weiter; ++i) {
        const char32_t c = text[i];
        if (in_anfuehrung) {
            if (c == U'"') {
                // Two quotes inside a quoted field stand for one, and the second is skipped so
                // that it does not close the field.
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
        // A quote opens a quoted field only while the field is empty; in 5" it is an ordinary
        // character. Marking the record open here lets a lone "" count as one empty field.
        if (c == U'"' && feld.empty()) {
            in_anfuehrung = true;
            datensatz_offen = true;
        } else if (c == trennzeichen) {
            felder.push_back(std::move(feld));
            feld.clear();
            datensatz_offen = true;
        } else if (c == U'\r' || c == U'\n') {
            // A carriage return and line feed together end one record, not two.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            abschliessen();
        } else {
            feld.push_back(c);
            datensatz_offen = true;
        }
    }
    // Delivers a last record without a line break, including one whose quote was never closed.
    // After a final line break nothing is open, so no extra record appears.
    if (datensatz_offen && weiter) abschliessen();
}

std::vector<std::vector<std::u32string>> csv_zerlegen(std::u32string_view text, char32_t trennzeichen,
                                                      std::size_t hoechstens) {
    std::vector<std::vector<std::u32string>> datensaetze;
    // The callback checks the limit only after storing a record, so a limit of zero has to be
    // handled beforehand.
    if (hoechstens == 0) return datensaetze;
    csv_durchlaufen(text, trennzeichen, [&](std::vector<std::u32string>& felder) {
        datensaetze.push_back(std::move(felder));
        return datensaetze.size() < hoechstens;
    });
    return datensaetze;
}

std::optional<char32_t> csv_trennzeichen(std::u32string_view probe) {
    static constexpr std::array<char32_t, 4> KANDIDATEN = {U',', U';', U'\t', U'|'};
    std::optional<char32_t> bestes;
    double beste_treue = 0.0;
    std::size_t beste_felder = 0;
    for (char32_t kandidat : KANDIDATEN) {
        std::map<std::size_t, std::size_t> haeufigkeit;
        std::size_t gezaehlt = 0;
        for (const auto& datensatz : csv_zerlegen(probe, kandidat)) {
            if (datensatz.empty()) continue;  // blank line
            ++haeufigkeit[datensatz.size()];
            ++gezaehlt;
        }
        std::size_t felder = 0;
        std::size_t oft = 0;
        // Finds the most frequent field count, the larger one on a tie. For the records a;b and
        // 1,5;2 the comma gives counts 1 and 2 once each, hence 2 fields.
        for (const auto& [anzahl, mal] : haeufigkeit)
            if (mal > oft || (mal == oft && anzahl > felder)) std::tie(felder, oft) = std::tie(anzahl, mal);
        if (felder <= 1 || gezaehlt == 0) continue;
        const double treue = static_cast<double>(oft) / static_cast<double>(gezaehlt);
        // The share of records with that count decides, then the number of fields, then the order
        // of the candidates. In the example above the comma reaches 0.5 and the semicolon 1.0, so
        // the semicolon wins.
        if (treue > beste_treue || (treue == beste_treue && felder > beste_felder)) {
            bestes = kandidat;
            beste_treue = treue;
            beste_felder = felder;
        }
    }
    return bestes;
}

char32_t csv_trennzeichen_oder_ersatz(std::u32string_view probe) {
    if (const std::optional<char32_t> gefunden = csv_trennzeichen(probe)) return *gefunden;
    const auto semikola = std::count(probe.begin(), probe.end(), U';');
    const auto kommata = std::count(probe.begin(), probe.end(), U',');
    // Plain character counts decide here, quoted text included; a tie, such as a sample with
    // neither sign, gives the semicolon.
    return semikola >= kommata ? U';' : U',';
}

std::optional<double> _csv_zahl(std::u32string_view s) {
    if (s.empty() || s.size() > 40) return std::nullopt;
    const auto ziffern = std::count_if(s.begin(), s.end(), ziffer);
    // A double holds up to fifteen significant decimal digits faithfully; longer digit strings
    // stay text, so that two different ones cannot become equal.
    if (ziffern == 0 || ziffern > 15) return std::nullopt;
    const bool negativ = s.front() == U'-';
    const std::size_t start = s.front() == U'+' || s.front() == U'-' ? 1 : 0;
    const std::size_t erstes_ende = ziffern_ab(s, start);
    const std::size_t erste_ziffern = erstes_ende - start;
    if (erste_ziffern == 0) return std::nullopt;
    std::u32string zahl;
    // Digits, or digits with one point or comma and digits: the separator is the decimal sign.
    if (erstes_ende == s.size() ||
        ((s[erstes_ende] == U'.' || s[erstes_ende] == U',') && erstes_ende + 1 < s.size() &&
         ziffern_ab(s, erstes_ende + 1) == s.size())) {
        // A leading zero before further digits marks text such as 007, while 0.5 remains a number.
        if (erste_ziffern > 1 && s[start] == U'0') return std::nullopt;
        // A single separator is always decimal here: 1.234 and 1,234 both read as 1.234, not as
        // one thousand two hundred thirty-four.
        zahl = std::u32string(s.substr(start, erste_ziffern));
        if (erstes_ende < s.size()) zahl += U"." + std::u32string(s.substr(erstes_ende + 1));
    } else if (erste_ziffern <= 3) {
        // Groups of three after a point, blank or no-break space (comma decimals), or after a
        // comma (point decimals).
        const char32_t trenner = s[erstes_ende];
        const bool komma_gruppen = trenner == U',';
        if (!komma_gruppen && trenner != U'.' && trenner != U' ' && trenner != U'\u00A0') return std::nullopt;
        zahl = std::u32string(s.substr(start, erste_ziffern));
        std::size_t i = erstes_ende;
        const auto gruppe = [&](std::size_t k) {
            return k < s.size() && (komma_gruppen ? s[k] == U',' : (s[k] == U'.' || s[k] == U' ' || s[k] == U'\u00A0')) &&
                   ziffern_ab(s, k + 1) == k + 4;
        };
        if (!gruppe(i)) return std::nullopt;
        // In 1.234,56 the group at index 1 extends 1 to 1234 and moves i to 5, where the comma
        // begins the decimals, giving 1234.56.
        while (gruppe(i)) {
            zahl += s.substr(i + 1, 3);
            i += 4;
        }
        const char32_t dezimal = komma_gruppen ? U'.' : U',';
        if (i < s.size()) {
            // What follows the groups must be the opposite decimal sign and then digits up to the
            // end; otherwise the field stays text.
            if (s[i] != dezimal || i + 1 >= s.size() || ziffern_ab(s, i + 1) != s.size()) return std::nullopt;
            zahl += U"." + std::u32string(s.substr(i + 1));
        }
    } else {
        return std::nullopt;
    }
    const double x = als_double(zahl);
    return negativ ? -x : x;
}

Cell _csv_zelle(std::u32string_view feld, int rundung) {
    std::u32string getrimmt = text::strip(feld);
    // The trimmed spelling is passed along with the formatted number. 1,50 and 1.5 both go to
    // _format_value as 1.5.
    if (const std::optional<double> zahl = _csv_zahl(getrimmt)) return Cell(_format_value(*zahl, rundung), getrimmt);
    return Cell(getrimmt);
}

Workbook _read_csv(const std::filesystem::path& path, int rundung) {
    const std::u32string inhalt = reading::textdatei_dekodieren(reading::datei_bytes(path));
    const char32_t trenner = csv_trennzeichen_oder_ersatz(std::u32string_view(inhalt).substr(0, PROBE_ZEICHEN));
    Sheet blatt;
    std::u32string name = text::from_utf8(path.stem().string()).substr(0, 31);
    blatt.name = name.empty() ? U"Tabelle" : name;
    // Records and fields beyond the limits are read as digests only, every one of them: a CSV
    // file knows no last row or column of a grid. What the budget cannot hold is named as not
    // compared.
    Ueberhangbudget budget;
    Ueberhangsammler ueberhang(budget, true);
    int nummer = 0;
    csv_durchlaufen(inhalt, trenner, [&](std::vector<std::u32string>& felder) {
        // Counts records, not lines of the file: a quoted line break does not raise it, but a
        // blank line does and so takes up a row.
        ++nummer;
        if (nummer <= MAX_ROWS_PER_SHEET) {
            Zeile zeile;
            zeile.reserve(std::min<std::size_t>(felder.size(), MAX_COLS_PER_SHEET));
            for (std::size_t j = 0; j < felder.size() && j < static_cast<std::size_t>(MAX_COLS_PER_SHEET); ++j)
                zeile.push_back(_csv_zelle(felder[j], rundung));
            blatt.rows.push_back(std::move(zeile));
        }
        // A record within the row limit sends only the fields right of the grid to the collector;
        // a later record sends its fields from the first one on.
        const std::size_t ab = nummer <= MAX_ROWS_PER_SHEET ? static_cast<std::size_t>(MAX_COLS_PER_SHEET) : 0;
        const std::size_t bis = std::min(felder.size(), static_cast<std::size_t>(MAX_CSV_ZEILE));
        for (std::size_t j = ab; j < bis; ++j) {
            if (ueberhang.erschoepft()) {
                // Once the budget is used up, only the positions of non-blank fields are noted.
                if (!text::strip(felder[j]).empty()) ueberhang.stelle(nummer, static_cast<int>(j) + 1);
                continue;
            }
            ueberhang.zelle(nummer, static_cast<int>(j) + 1, _csv_zelle(felder[j], rundung).value(), {}, {});
        }
        // Returning false stops the parser once record MAX_CSV_ZEILE has been handled; the same
        // limit caps the fields per record through bis.
        return nummer < MAX_CSV_ZEILE;
    });
    _trim_grid(blatt.rows);
    ueberhang.abschliessen(blatt);
    Workbook buch;
    buch.csv = true;
    buch.sheets.push_back(std::move(blatt));
    return buch;
}

}  // namespace quarvel::spreadsheet
