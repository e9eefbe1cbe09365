/*
 * Turns a spreadsheet path into a workbook of sheets, rows and cells, and derives simpler views
 * from it. read_workbook picks the reader by file extension and puts its errors into the wanted
 * language; the header functions reduce the sheets to their first rows, and
 * sheet_as_text_paragraphs flattens them into lines. Cell and CellDiff keep rarely filled fields
 * in a shared, unchangeable block that each setter replaces instead of modifying, and that is
 * absent when all its fields are empty. The remaining functions parse numbers and times, tidy
 * whitespace, build errors and grow the cell grid.
 */
#include "quarvel/spreadsheet/spreadsheet.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/spreadsheet/formelform.hpp"
#include "quarvel/spreadsheet/leser.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace fs = std::filesystem;

namespace {

// The getters return references, so an absent field needs an empty text that outlives the call.
const std::u32string& leer_text() {
    static const std::u32string leer;
    return leer;
}

// Applies setzen to a copy of the shared extra fields and keeps the copy, or none when it is empty.
template <class Zusatz, class Setzen>
void _zusatz_aendern(std::shared_ptr<const Zusatz>& zusatz, Setzen& setzen) {
    // Working on a copy leaves other cells that share the block untouched. An empty result is
    // dropped, so no block always means no extra fields.
    Zusatz neu = zusatz ? *zusatz : Zusatz{};
    setzen(neu);
    if (neu.leer())
        zusatz.reset();
    else
        zusatz = std::make_shared<const Zusatz>(std::move(neu));
}

}  // namespace

// A display text equal to the value is not stored twice. Afterwards such a cell cannot be told
// from one built with an empty display text.
Cell::Cell(std::u32string value, std::u32string disp, std::u32string formula)
    : value_(std::move(value)), disp_(std::move(disp)) {
    if (disp_ == value_) disp_.clear();
    if (!formula.empty()) set_formula(std::move(formula));
}

const std::u32string& Cell::formula() const noexcept { return zusatz_ ? zusatz_->formula : leer_text(); }
const std::u32string& Cell::fmt() const noexcept { return fmt_ ? *fmt_ : leer_text(); }
const std::u32string& Cell::kommentar() const noexcept { return zusatz_ ? zusatz_->kommentar : leer_text(); }
const std::u32string& Cell::hyperlink() const noexcept { return zusatz_ ? zusatz_->hyperlink : leer_text(); }

template <class Setzen>
void Cell::zusatz_aendern(Setzen setzen) {
    _zusatz_aendern(zusatz_, setzen);
}

void Cell::set_formula(std::u32string formula) {
    zusatz_aendern([&](Zusatz& z) { z.formula = std::move(formula); });
}
void Cell::set_kommentar(std::u32string kommentar) {
    zusatz_aendern([&](Zusatz& z) { z.kommentar = std::move(kommentar); });
}
void Cell::set_hyperlink(std::u32string hyperlink) {
    zusatz_aendern([&](Zusatz& z) { z.hyperlink = std::move(hyperlink); });
}
// Empty formats are stored as null by both overloads, so there is just one state for no format.
void Cell::set_fmt(std::u32string fmt) {
    fmt_ = fmt.empty() ? nullptr : std::make_shared<const std::u32string>(std::move(fmt));
}
// Takes over a shared format, so many cells can point to one text.
void Cell::set_fmt(Signatur fmt) { fmt_ = fmt && !fmt->empty() ? std::move(fmt) : nullptr; }

// Compares through the getters and thus the texts, not the pointers: two cells with separate but
// equal blocks are equal.
bool operator==(const Cell& a, const Cell& b) {
    return a.value() == b.value() && a.disp() == b.disp() && a.formula() == b.formula() && a.fmt() == b.fmt() &&
           a.kommentar() == b.kommentar() && a.hyperlink() == b.hyperlink();
}

// Rows may differ in length; the widest one counts, and a sheet without rows has width 0.
std::size_t Sheet::ncols() const {
    std::size_t n = 0;
    for (const Zeile& z : rows) n = std::max(n, z.size());
    return n;
}

// The table moves into the function object, which therefore stays usable after this call. Numbers
// it does not list give no position.
Positionskarte Positionskarte::tabelle(std::map<int, int> eintraege) {
    Positionskarte karte;
    karte.abbilden = [t = std::move(eintraege)](int nummer) -> std::optional<int> {
        const auto it = t.find(nummer);
        if (it == t.end()) return std::nullopt;
        return it->second;
    };
    return karte;
}

void CellDiff::set_texte(std::u32string old, std::u32string neu) {
    // The comparison has to come before old is moved away. Equal texts are kept once, with the
    // flag standing in for the second copy.
    neu_wie_alt_ = neu == old;
    old_ = std::move(old);
    if (neu_wie_alt_)
        neu_.clear();
    else
        neu_ = std::move(neu);
}

// Each field of the block must be listed here. One left out would be lost whenever it is the only
// one filled, because the block is dropped as empty.
bool CellDiff::Zusatz::leer() const {
    return old_formula.empty() && new_formula.empty() && old_fmt.empty() && new_fmt.empty() && old_kommentar.empty() &&
           new_kommentar.empty() && old_hyperlink.empty() && new_hyperlink.empty();
}

template <class Setzen>
void CellDiff::zusatz_aendern(Setzen setzen) {
    _zusatz_aendern(zusatz_, setzen);
}

const std::u32string& CellDiff::old_formula() const noexcept { return zusatz_ ? zusatz_->old_formula : leer_text(); }
const std::u32string& CellDiff::new_formula() const noexcept { return zusatz_ ? zusatz_->new_formula : leer_text(); }
const std::u32string& CellDiff::old_fmt() const noexcept { return zusatz_ ? zusatz_->old_fmt : leer_text(); }
const std::u32string& CellDiff::new_fmt() const noexcept { return zusatz_ ? zusatz_->new_fmt : leer_text(); }
const std::u32string& CellDiff::old_kommentar() const noexcept { return zusatz_ ? zusatz_->old_kommentar : leer_text(); }
const std::u32string& CellDiff::new_kommentar() const noexcept { return zusatz_ ? zusatz_->new_kommentar : leer_text(); }
const std::u32string& CellDiff::old_hyperlink() const noexcept { return zusatz_ ? zusatz_->old_hyperlink : leer_text(); }
const std::u32string& CellDiff::new_hyperlink() const noexcept { return zusatz_ ? zusatz_->new_hyperlink : leer_text(); }

// Both sides of a field are always set together, the member pointers naming which pair. Two empty
// texts still go through when a block exists, since they must clear what was set earlier.
void CellDiff::paar_setzen(std::u32string Zusatz::*alt, std::u32string Zusatz::*neu, std::u32string a,
                           std::u32string b) {
    if (!zusatz_ && a.empty() && b.empty()) return;
    zusatz_aendern([&](Zusatz& z) {
        z.*alt = std::move(a);
        z.*neu = std::move(b);
    });
}
void CellDiff::set_formeln(std::u32string old, std::u32string neu) {
    paar_setzen(&Zusatz::old_formula, &Zusatz::new_formula, std::move(old), std::move(neu));
}
void CellDiff::set_formate(std::u32string old, std::u32string neu) {
    paar_setzen(&Zusatz::old_fmt, &Zusatz::new_fmt, std::move(old), std::move(neu));
}
void CellDiff::set_kommentare(std::u32string old, std::u32string neu) {
    paar_setzen(&Zusatz::old_kommentar, &Zusatz::new_kommentar, std::move(old), std::move(neu));
}
void CellDiff::set_hyperlinks(std::u32string old, std::u32string neu) {
    paar_setzen(&Zusatz::old_hyperlink, &Zusatz::new_hyperlink, std::move(old), std::move(neu));
}

bool operator==(const CellDiff& a, const CellDiff& b) {
    return a.op == b.op && a.folge_art == b.folge_art && a.typ_wechsel == b.typ_wechsel && a.old() == b.old() &&
           a.neu() == b.neu() && a.old_formula() == b.old_formula() && a.new_formula() == b.new_formula() &&
           a.old_fmt() == b.old_fmt() && a.new_fmt() == b.new_fmt() && a.old_kommentar() == b.old_kommentar() &&
           a.new_kommentar() == b.new_kommentar() && a.old_hyperlink() == b.old_hyperlink() &&
           a.new_hyperlink() == b.new_hyperlink();
}

// Every kind of finding has to be absent, and the part in jenseits must also be marked complete,
// so a sheet not fully compared is never reported as unchanged.
bool SheetDiff::unchanged() const {
    return status == "both" && n_changed == 0 && n_formula == 0 && n_format == 0 && n_folge == 0 && n_kommentar == 0 &&
           n_hyperlink == 0 && n_row_ins == 0 && n_row_del == 0 && n_col_ins == 0 && n_col_del == 0 &&
           n_row_move == 0 && blattbefunde.empty() && spalten_verschoben.empty() && jenseits.vollstaendig &&
           jenseits.zeilen_alt.empty() && jenseits.zeilen_neu.empty();
}

bool is_spreadsheet(const fs::path& path) {
    const std::string endung = kleine_endung(path);
    return std::find(SPREADSHEET_EXTENSIONS.begin(), SPREADSHEET_EXTENSIONS.end(), endung) != SPREADSHEET_EXTENSIONS.end();
}

Workbook read_workbook(const fs::path& path, int rundung, std::string_view lang) {
    const std::string endung = kleine_endung(path);
    try {
        if (endung == ".xlsx" || endung == ".xlsm") return _read_xlsx(path, rundung);
        if (endung == ".csv") return _read_csv(path, rundung);
        if (endung == ".xls") return _read_xls(path, rundung);
        if (endung == ".ods") return _read_ods(path, rundung);
    } catch (Uebersetzbar& e) {
        // The text is changed in the caught object and the same object thrown on, so its concrete
        // type is kept. Errors that are not Uebersetzbar pass through as they are.
        in_sprache(e, lang);
        throw;
    }
    if (endung == ".xlsb") throw reading::FormatNichtUnterstuetzt(tr("err_xlsb", lang));
    throw reading::FormatNichtUnterstuetzt(tr("err_tabellenformat_fremd", lang, {{"e", endung}}));
}

std::u32string col_letter(int index) { return nummer_zu_spalte(index); }

// Lists the first row of each sheet, at most hoechstens cells; a negative limit counts as 0. Any
// standard exception is reported and gives an empty list, dropping headers already collected from
// earlier sheets.
std::vector<Spaltenkopf> spaltenkoepfe(const fs::path& pfad, int hoechstens) {
    std::vector<Spaltenkopf> koepfe;
    try {
        const std::string endung = kleine_endung(pfad);
        const bool xlsx = endung == ".xlsx" || endung == ".xlsm";
        const Workbook buch = xlsx ? _read_xlsx(pfad, -1, true) : read_workbook(pfad);
        for (const Sheet& blatt : buch.sheets) {
            const Zeile erste = blatt.rows.empty() ? Zeile() : blatt.rows.front();
            if (erste.empty()) {
                // An XLSX sheet whose first row is empty is still listed, without headers.
                if (xlsx) koepfe.push_back({blatt.name, col_letter(1), {}});
                continue;
            }
            const std::size_t anzahl = std::min(erste.size(), static_cast<std::size_t>(std::max(hoechstens, 0)));
            for (std::size_t j = 0; j < anzahl; ++j)
                koepfe.push_back({blatt.name, col_letter(static_cast<int>(j) + 1),
                                  xlsx ? text::strip(erste[j].disp()) : erste[j].disp()});
        }
    } catch (const std::exception&) {
        erwartetes_fehlschlagen("spreadsheet.spaltenkoepfe");
        return {};
    }
    return koepfe;
}

bool _sieht_wie_kopfzeile_aus(const std::vector<std::u32string>& texte) {
    std::size_t gefuellt = 0;
    std::size_t andere = 0;
    for (const std::u32string& t : texte) {
        if (t.empty()) continue;
        ++gefuellt;
        std::u32string rest;
        for (char32_t c : t)
            if (c != U'.' && c != U',' && c != U' ' && c != U'%' && c != U'-' && c != U'/' && c != U':') rest.push_back(c);
        const bool zahl = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char32_t c) { return text::is_digit(c); });
        if (!zahl) ++andere;
    }
    return gefuellt >= 2 && 2 * andere > gefuellt;
}

std::vector<Kopfgruppe> spaltenkoepfe_gruppiert(const fs::path& pfad, int hoechstens) {
    std::vector<Kopfgruppe> gruppen;
    std::vector<std::vector<std::u32string>> texte;
    for (const Spaltenkopf& k : spaltenkoepfe(pfad, hoechstens)) {
        // A change of sheet name opens a new group, which works because the headers arrive sheet
        // by sheet.
        if (gruppen.empty() || gruppen.back().blatt != k.blatt) {
            gruppen.push_back({k.blatt, {}, false});
            texte.emplace_back();
        }
        // Empty texts are recorded here too, so texte and gruppen share their indexes, but only
        // filled headers enter the group.
        texte.back().push_back(k.text);
        if (!k.text.empty()) gruppen.back().koepfe.emplace_back(k.buchstabe, k.text);
    }
    for (std::size_t i = 0; i < gruppen.size(); ++i) gruppen[i].kopfzeile = _sieht_wie_kopfzeile_aus(texte[i]);
    return gruppen;
}

std::vector<std::u32string> sheet_as_text_paragraphs(const Workbook& book) {
    std::vector<std::u32string> absaetze;
    const bool mehrere = book.sheets.size() > 1;
    for (const Sheet& blatt : book.sheets) {
        if (mehrere) absaetze.push_back(U"Blatt: " + blatt.name);
        for (const Zeile& zeile : blatt.rows) {
            std::vector<std::u32string> texte;
            texte.reserve(zeile.size());
            for (const Cell& zelle : zeile) texte.push_back(zelle.disp());
            // Trailing empty cells leave nothing but separators, which are cut off, while inner
            // gaps stay: a, "", b, "", "" becomes "a |  | b". Rows without visible text are
            // dropped.
            std::u32string absatz = text::rstrip(text::join(texte, U" | "), U" |");
            if (!text::strip(absatz).empty()) absaetze.push_back(std::move(absatz));
        }
    }
    return absaetze;
}

// Accepts only a text that is a number from end to end: "12a", " 12", "+12" and values too large
// for long give nothing, "-5" is fine.
std::optional<long> ganzzahl_aus(std::string_view s) {
    long n = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || fehler != std::errc{} || ende != s.data() + s.size()) return std::nullopt;
    return n;
}

std::optional<double> reell_aus(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // from_chars takes a minus but no plus, so the plus is removed first. It also ignores the
    // locale: "1,5" stops at the comma and is refused.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double x = 0.0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (s.empty() || fehler != std::errc{} || ende != s.data() + s.size()) return std::nullopt;
    return x;
}

// Builds the error and returns it, leaving the throw to the caller. The message gets the file name
// without its folder and starts out in German; read_workbook can change the language later.
MappeUnlesbar unlesbar(const fs::path& path, const std::string& key,
                       const std::vector<std::pair<std::string, std::string>>& werte) {
    Meldung satz{key, {{"f", path.filename().string()}}};
    satz.werte.insert(satz.werte.end(), werte.begin(), werte.end());
    MappeUnlesbar fehler(key, satz);
    in_sprache(fehler, "de");
    return fehler;
}

// Leading and trailing whitespace also shrinks to one space and is not removed.
std::u32string leerraum_zusammenfassen(std::u32string_view t) {
    std::u32string aus;
    bool leer = false;
    for (char32_t c : t) {
        if (text::is_space(c)) {
            if (!leer) aus.push_back(U' ');
            leer = true;
        } else {
            aus.push_back(c);
            leer = false;
        }
    }
    return aus;
}

// Grows the grid as needed and returns the cell, or null outside 1 to the sheet limits. Only the
// addressed row is widened: (3, 2) on an empty grid makes three rows, the last with two cells. The
// pointer may no longer hold after another call has grown the grid.
Cell* zelle_an(std::vector<Zeile>& rows, int zeile, int spalte) {
    if (zeile < 1 || spalte < 1 || zeile > MAX_ROWS_PER_SHEET || spalte > MAX_COLS_PER_SHEET) return nullptr;
    if (rows.size() < static_cast<std::size_t>(zeile)) rows.resize(static_cast<std::size_t>(zeile));
    Zeile& z = rows[static_cast<std::size_t>(zeile - 1)];
    if (z.size() < static_cast<std::size_t>(spalte)) z.resize(static_cast<std::size_t>(spalte));
    return &z[static_cast<std::size_t>(spalte - 1)];
}

bool ole_behaelter(const fs::path& path) {
    std::ifstream datei(path, std::ios::binary);
    std::string kopf(8, '\0');
    datei.read(kopf.data(), 8);
    // A file that cannot be opened or has fewer than eight bytes leaves the stream failed and
    // gives false.
    return datei && kopf == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// Reads a date, a date with time, or a time alone with or without a leading T. Anything else gives
// nothing.
std::optional<Zeitpunkt> iso_zeitpunkt(std::string_view t) {
    const auto teil = [&](std::size_t von, std::size_t laenge) -> std::optional<int> {
        if (von + laenge > t.size()) return std::nullopt;
        const auto n = ganzzahl_aus(t.substr(von, laenge));
        // ganzzahl_aus would accept "-5" in a two-character field, so negative numbers are refused
        // here.
        if (!n || *n < 0 || *n > 9999) return std::nullopt;
        return static_cast<int>(*n);
    };
    std::optional<int> jahr, monat, tag;
    std::size_t zeit_ab = 0;
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        jahr = teil(0, 4);
        monat = teil(5, 2);
        tag = teil(8, 2);
        if (!jahr || !monat || !tag) return std::nullopt;
        if (t.size() == 10) return Zeitpunkt::aus_datum(*jahr, *monat, *tag, 0, Zeitpunkt::Art::Datum);
        if (t[10] != 'T' && t[10] != ' ') return std::nullopt;
        zeit_ab = 11;
    } else if (!t.empty() && t[0] == 'T') {
        zeit_ab = 1;
    }
    const std::optional<int> stunde = teil(zeit_ab, 2), minute = teil(zeit_ab + 3, 2);
    // The length is checked before the colon is read, so the index stays within the text.
    if (!stunde || !minute || t.size() < zeit_ab + 5 || t[zeit_ab + 2] != ':') return std::nullopt;
    std::size_t i = zeit_ab + 5;
    int sekunde = 0;
    std::int64_t mikro = 0;
    if (i < t.size() && t[i] == ':') {
        const std::optional<int> s = teil(i + 1, 2);
        if (!s) return std::nullopt;
        sekunde = *s;
        i += 3;
        if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
            // The weight falls from 100000 to 0, so digits after the sixth are cut off, not
            // rounded: ".1234567" gives 123456 microseconds.
            std::int64_t stelle = 100000;
            for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
                mikro += (t[i] - '0') * stelle;
                stelle /= 10;
            }
        }
    }
    const std::string_view rest = t.substr(std::min(i, t.size()));
    // A zone mark is accepted but not applied: 10:00+02:00 stays 10:00, the time as written.
    if (!rest.empty() && rest != "Z" && rest.front() != '+' && rest.front() != '-') return std::nullopt;
    if (*stunde > 23 || *minute > 59 || sekunde > 59) return std::nullopt;
    // Microseconds since midnight, 01:02:03.5 giving 3723500000. The 64-bit factors are needed
    // because a full day exceeds 32 bits.
    const std::int64_t im_tag = ((*stunde * 60LL + *minute) * 60LL + sekunde) * 1000000LL + mikro;
    // A time alone is placed on 1899-12-30, the usual day zero of spreadsheet date numbers.
    if (!jahr) return Zeitpunkt::aus_datum(1899, 12, 30, im_tag, Zeitpunkt::Art::Zeit);
    return Zeitpunkt::aus_datum(*jahr, *monat, *tag, im_tag, Zeitpunkt::Art::DatumZeit);
}

}  // namespace quarvel::spreadsheet
