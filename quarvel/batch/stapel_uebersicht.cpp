/*
 * Writes the overview workbook of a batch: brand head, folder lines, a table with one row per
 * pair, a note on the counts and the files without partner. stapel_uebersicht_ablegen has the
 * workbook built in a side file and then puts it in place; build_stapel_uebersicht does the
 * building, with blatt_fuellen drawing the sheet from top to bottom. _zeilenwerte first turns each
 * record into plain values, and Tabellenformate hands out shared cell formats. Headings, widths
 * and the column numbers in blatt_fuellen depend on each other, so a new column has to be entered
 * in all of them.
 */
#include "quarvel/batch/stapel_uebersicht.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <tuple>

#include <xlsxwriter.h>

#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/util.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/rasterblatt.hpp"
#include "quarvel/spreadsheet/xlsx_reparatur.hpp"

namespace fs = std::filesystem;

namespace quarvel::batch {

namespace {

using spreadsheet::raster::Blatt;
using spreadsheet::raster::pruefen;
namespace raster = spreadsheet::raster;
namespace marken = spreadsheet::marken;

// Colours are 0xRRGGBB. For the table's rows a fill of 0 means no fill, so black cannot serve as
// one.
constexpr std::uint32_t NAVY = 0x1F3864, BLUE = 0x0080FF, MARKE_BLAU = 0x0080FF, MARKE_ORANGE = 0xFF8033,
                        MARKE_INK = 0x1F3864, GRAU = 0x808080, FILL_HEAD = 0xF2F6FB, FILL_WARN = 0xFFE1E1,
                        FILL_RUHIG = 0xEDF6ED, RAHMEN = 0xD0D7E2, LISTENTITEL = 0xC00000;
constexpr int SPALTEN = 15;
// The counts D to M have their headings turned upright, so that the table printed one page wide
// keeps its text at a readable size; the names, the report and the note wrap in their columns.
constexpr double BREITEN[SPALTEN] = {5, 24, 24, 8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 24, 28};
// Counted from 0 and both inclusive: 3 is column D, 12 is column M. Headings in this range are
// written upright.
constexpr int ERSTE_ZAHL = 3, LETZTE_ZAHL = 12;
// Translation keys in column order. Entries 5 to 11 must follow the order of ARTEN, because the
// count of kind i goes to column 5 + i; an eighth kind would run into column 12, the paragraph
// marks.
constexpr const char* KOPF[SPALTEN] = {"stapel_sp_nr",     "stapel_sp_alt",    "stapel_sp_neu",   "stapel_sp_aehnlich",
                                       "stapel_sp_gesamt", "stapel_sp_ins",    "stapel_sp_del",   "stapel_sp_repl",
                                       "stapel_sp_move",   "stapel_sp_format", "stapel_sp_style", "stapel_sp_num",
                                       "stapel_sp_pbreak", "stapel_sp_bericht", "stapel_sp_befund"};

// libxlsxwriter counts rows and columns from 0 in unsigned types; the layout reckons in int and
// converts only at the call.
lxw_row_t z(int zeile) { return static_cast<lxw_row_t>(zeile); }
lxw_col_t s(int spalte) { return static_cast<lxw_col_t>(spalte); }

// The formats of the table cells: border always, and by the row's fill, the number format of the
// similarity and the link look.
class Tabellenformate {
public:
    explicit Tabellenformate(lxw_workbook* mappe) : mappe_(mappe) {}
    // umbruch: the text wraps inside its column instead of running over the cells beside it,
    // which would widen the printed page.
    lxw_format* operator()(std::uint32_t fuellung, bool zahl = false, bool link = false, bool umbruch = false) {
        // Each look is created once and then shared, instead of one format per cell. The formats
        // belong to the workbook, so the pointers kept here must not be used after it is closed.
        const auto schluessel = std::make_tuple(fuellung, zahl, link, umbruch);
        if (const auto t = formate_.find(schluessel); t != formate_.end()) return t->second;
        lxw_format* f = workbook_add_format(mappe_);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, RAHMEN);
        // Numbers and texts of a row start at its top, where a wrapped name starts.
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (fuellung) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, fuellung);
        }
        if (zahl) format_set_num_format(f, "0.00");
        if (umbruch) format_set_text_wrap(f);
        if (link) {
            format_set_font_color(f, BLUE);
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        }
        formate_.emplace(schluessel, f);
        return f;
    }

private:
    lxw_workbook* mappe_;
    std::map<std::tuple<std::uint32_t, bool, bool, bool>, lxw_format*> formate_;
};

// The values of one row.
struct Zeile {
    std::string alt, neu, bericht_name, befund;
    std::string bericht;
    // Tells a pair without changes from one without a result; in both cases the figures below are
    // 0.
    bool ergebnis = false;
    double aehnlich = 0;
    std::size_t gesamt = 0;
    // Same index as ARTEN.
    std::size_t arten[std::size(ARTEN)] = {};
    // Stays 0 for workbooks; only a document result supplies it.
    long absatzmarken = 0;
};

std::string basisname(const fs::path& p) { return p.filename().string(); }

Zeile _zeilenwerte(const StapelEintrag& e) {
    Zeile r;
    r.alt = basisname(e.alt);
    r.neu = basisname(e.neu);
    r.bericht = e.bericht.string();
    r.bericht_name = e.bericht.empty() ? std::string() : basisname(e.bericht);
    // Both texts share the last column, and the reason of a failure takes precedence over the
    // pairing note.
    r.befund = !e.befund.empty() ? e.befund : e.hinweis;
    // Names, report and note are already set, so a failed pair still gets a readable row.
    if (std::holds_alternative<std::monostate>(e.result)) return r;
    r.ergebnis = true;
    // Rounds the value itself, not just its display: 87.654 becomes 8765.4, then 8765, then 87.65.
    // A similarity of 99.996 therefore shows as 100.
    r.aehnlich = std::nearbyint(uebereinstimmung(e.result) * 100.0) / 100.0;
    r.gesamt = aenderungen(e.result, false);
    // A kind missing from ARTEN adds to no column although the total may include it, so the single
    // counts can sum to less than the total.
    const auto zaehlen = [&](const auto& liste) {
        for (const auto& c : liste)
            for (std::size_t i = 0; i < std::size(ARTEN); ++i)
                if (c.kind == ARTEN[i]) ++r.arten[i];
    };
    if (const auto* d = std::get_if<engine::CompareResult>(&e.result)) {
        zaehlen(d->changes);
        r.absatzmarken = d->paragraph_marks;
    } else {
        // The get cannot throw: the empty state has returned above and the document result was
        // tested just before.
        zaehlen(std::get<spreadsheet::WorkbookDiff>(e.result).changes);
    }
    return r;
}

// The brand head: the mark at A1, the word mark with the version at B1, "powered by" and the
// maker logo at E1/F1, the title at B2.
void _marke_setzen(const Blatt& b, std::string_view lang) {
    worksheet_set_row(b.ws, 0, 34, nullptr);
    worksheet_set_row(b.ws, 1, 18, nullptr);
    raster::_marke_bild(b, 0, 0, 34, true);
    const std::u32string name = text::from_utf8(spreadsheet::_produktname());
    std::string vorn = text::to_utf8(name.substr(0, 3));
    // The first three characters get one colour, the rest another. The min keeps the start within
    // the name, since substr throws when it lies beyond the end.
    std::string hinten = text::to_utf8(name.substr(std::min<std::size_t>(3, name.size())));
    std::string zeichen = "\u00ae";
    std::string version = std::string("  ") + programmversion();
    lxw_workbook* mappe = b.formate.mappe();
    const auto schrift = [&](std::uint32_t farbe, double groesse, bool fett, bool hoch) {
        lxw_format* f = workbook_add_format(mappe);
        format_set_font_name(f, "Calibri");
        format_set_font_size(f, groesse);
        format_set_font_color(f, farbe);
        if (fett) format_set_bold(f);
        if (hoch) format_set_font_script(f, LXW_FONT_SUPERSCRIPT);
        return f;
    };
    // The fragments only point into the four local strings, which must therefore outlive the write
    // call. The pointer list ends with a null pointer, by which the library finds its end.
    lxw_rich_string_tuple teile[4] = {{schrift(MARKE_BLAU, 16, true, false), vorn.data()},
                                      {schrift(MARKE_ORANGE, 16, true, false), hinten.data()},
                                      {schrift(MARKE_INK, 9, true, true), zeichen.data()},
                                      {schrift(GRAU, 10, false, false), version.data()}};
    lxw_rich_string_tuple* zeiger[] = {&teile[0], &teile[1], &teile[2], &teile[3], nullptr};
    // If the rich string is refused, the same words go in as plain text in a single colour.
    if (worksheet_write_rich_string(b.ws, 0, 1, zeiger, b.formate({.senkrecht = 2})) != LXW_NO_ERROR)
        raster::text(b, 0, 1, spreadsheet::_produktname() + zeichen + " " + programmversion(),
                     {.schriftfarbe = MARKE_BLAU, .fett = true, .groesse = 14, .senkrecht = 2});
    raster::text(b, 0, 4, "powered by", {.schriftfarbe = GRAU, .groesse = 9, .waagrecht = 2, .senkrecht = 2});
    raster::_marke_bild(b, 0, 5, 20, false);
    raster::text(b, 1, 1, tr("stapel_titel", lang), {.schriftfarbe = NAVY, .fett = true, .groesse = 12});
}

void blatt_fuellen(const Blatt& b, const std::vector<StapelEintrag>& eintraege, std::string_view lang,
                   const std::vector<fs::path>& nur_alt, const std::vector<fs::path>& nur_neu, const std::string& ordner_alt,
                   const std::string& ordner_neu) {
    _marke_setzen(b, lang);
    int zeile = 2;
    // One known folder is enough for both lines, so the table starts at the same row whichever of
    // the two is given.
    if (!ordner_alt.empty() || !ordner_neu.empty()) {
        // Column A is narrow: each label takes A and B together and its folder stands in C, so that
        // the folder does not cut the label off.
        for (const auto& [zeile_ordner, titel, ordner] :
             {std::tuple{2, "stapel_ordner_alt", &ordner_alt}, std::tuple{3, "stapel_ordner_neu", &ordner_neu}}) {
            // When the merge is refused, the label is written into column A alone.
            if (worksheet_merge_range(b.ws, z(zeile_ordner), 0, z(zeile_ordner), 1, tr(titel, lang).c_str(), nullptr) !=
                LXW_NO_ERROR)
                raster::text(b, zeile_ordner, 0, tr(titel, lang), {});
            raster::text(b, zeile_ordner, 2, *ordner, {});
        }
        zeile = 4;
    }
    // One row stays blank above the headings: without folder lines they stand in row index 3, with
    // them in 5.
    const int kopf = zeile + 1;
    const marken::Aussehen kopfzelle{.fuellung = FILL_HEAD, .schriftfarbe = NAVY, .fett = true, .rahmen = marken::BORDER,
                                     .senkrecht = 2, .umbruch = true};
    // The upright headings break between words only: the row is as high as their longest word.
    lxw_format* aufrecht = workbook_add_format(b.formate.mappe());
    format_set_bold(aufrecht);
    format_set_font_color(aufrecht, NAVY);
    format_set_pattern(aufrecht, LXW_PATTERN_SOLID);
    format_set_bg_color(aufrecht, FILL_HEAD);
    format_set_border(aufrecht, LXW_BORDER_THIN);
    format_set_border_color(aufrecht, RAHMEN);
    format_set_rotation(aufrecht, 90);
    format_set_text_wrap(aufrecht);
    format_set_align(aufrecht, LXW_ALIGN_CENTER);
    format_set_align(aufrecht, LXW_ALIGN_VERTICAL_BOTTOM);
    // Measured from the translated headings, so the height suits each language. A longest word of
    // 12 letters gives 7 * 12 + 14 = 98 points; 409 is the greatest row height Excel allows.
    std::size_t laengstes_wort = 0;
    for (int i = 0; i < SPALTEN; ++i) {
        const std::string kopftext = tr(KOPF[i], lang);
        if (i < ERSTE_ZAHL || i > LETZTE_ZAHL) {
            raster::text(b, kopf, i, kopftext, kopfzelle);
            continue;
        }
        pruefen(worksheet_write_string(b.ws, z(kopf), s(i), kopftext.c_str(), aufrecht), "Zelle");
        for (const std::u32string& wort : text::split(text::from_utf8(kopftext)))
            laengstes_wort = std::max(laengstes_wort, wort.size());
    }
    // About 7 points a bold letter, and room above and below.
    worksheet_set_row(b.ws, z(kopf), std::min(409.0, 7.0 * static_cast<double>(laengstes_wort) + 14.0), nullptr);

    Tabellenformate formate(b.formate.mappe());
    // From here on r is the row last written; every later block moves it on before writing.
    int r = kopf;
    for (std::size_t n = 0; n < eintraege.size(); ++n) {
        ++r;
        const Zeile w = _zeilenwerte(eintraege[n]);
        // The failure is tested first. The check for a result is needed because a pair without one
        // also has a total of 0. Follow-on entries are not in the total, so a workbook with
        // nothing else gets the quiet fill as well.
        const std::uint32_t fuellung = !eintraege[n].befund.empty()     ? FILL_WARN
                                       : w.ergebnis && w.gesamt == 0 ? FILL_RUHIG
                                                                        : 0;
        lxw_format* rahmen = formate(fuellung);
        const auto zahl = [&](int spalte, double wert, lxw_format* f) {
            pruefen(worksheet_write_number(b.ws, z(r), s(spalte), wert, f), "Zelle");
        };
        const auto textzelle = [&](int spalte, const std::string& wert, lxw_format* f = nullptr) {
            // An empty value still gets a cell, because border and fill hang on the cell's format
            // and the row would otherwise show gaps.
            if (wert.empty())
                pruefen(worksheet_write_blank(b.ws, z(r), s(spalte), f ? f : rahmen), "Zelle");
            else
                pruefen(worksheet_write_string(b.ws, z(r), s(spalte), wert.c_str(), f ? f : rahmen), "Zelle");
        };
        zahl(0, static_cast<double>(n + 1), rahmen);
        lxw_format* umbrechend = formate(fuellung, false, false, true);
        textzelle(1, w.alt, umbrechend);
        textzelle(2, w.neu, umbrechend);
        // The row is as high as its longest wrapped text needs (about one letter of the column's
        // width per character, a little more for safety).
        double zeilen = 1;
        // Only the wrapping columns can raise the row. A name of 50 characters in column B, 24
        // wide, gives 1.15 * 50 / 23 = 2.5, so 3 lines and 45 points.
        for (const auto& [spalte, wert] : {std::pair{1, &w.alt}, std::pair{2, &w.neu}, std::pair{13, &w.bericht_name},
                                           std::pair{14, &w.befund}})
            zeilen = std::max(zeilen, std::ceil(1.15 * static_cast<double>(text::from_utf8(*wert).size()) / (BREITEN[spalte] - 1)));
        if (zeilen > 1) worksheet_set_row(b.ws, z(r), std::min(409.0, 15.0 * zeilen), nullptr);
        if (w.ergebnis) {
            zahl(3, w.aehnlich, formate(fuellung, true));
            zahl(4, static_cast<double>(w.gesamt), rahmen);
            for (std::size_t i = 0; i < std::size(ARTEN); ++i) zahl(5 + static_cast<int>(i), static_cast<double>(w.arten[i]), rahmen);
            zahl(12, static_cast<double>(w.absatzmarken), rahmen);
        } else {
            // Blank instead of 0, so that a pair that was not compared does not read as one
            // without changes.
            for (int i = 3; i <= 12; ++i) textzelle(i, {});
        }
        textzelle(13, w.bericht_name, umbrechend);
        // The name already stands in the cell as text and the link is written over it, so a
        // refused link still leaves the name readable.
        if (!w.bericht.empty()) {
            const std::string ziel = datei_uri(w.bericht);
            if (worksheet_write_url_opt(b.ws, z(r), 13, ziel.c_str(), formate(fuellung, false, true, true), w.bericht_name.c_str(),
                                        nullptr) != LXW_NO_ERROR)
                stille_ausnahme("stapel_uebersicht.build_stapel_uebersicht:217");
        }
        textzelle(14, w.befund, umbrechend);
    }

    // What the counts D to M add up to: the kinds without a column of their own and the paragraph
    // marks counted apart, in one note across the table.
    r += 2;
    const std::string hinweis = tr("stapel_hinweis_arten", lang);
    lxw_format* hinweisformat = workbook_add_format(b.formate.mappe());
    format_set_text_wrap(hinweisformat);
    format_set_align(hinweisformat, LXW_ALIGN_VERTICAL_TOP);
    // Excel does not fit a row's height to merged cells, so it is reckoned here over the full
    // width. The columns add up to 176: a note of 300 characters gives 330 / 176 = 1.875, so 2
    // lines and 30 points.
    if (worksheet_merge_range(b.ws, z(r), 0, z(r), s(SPALTEN - 1), hinweis.c_str(), hinweisformat) == LXW_NO_ERROR) {
        double breite = 0;
        for (double w : BREITEN) breite += w;
        const double zeilen = std::ceil(1.1 * static_cast<double>(text::from_utf8(hinweis).size()) / breite);
        worksheet_set_row(b.ws, z(r), 15.0 * std::max(1.0, zeilen), nullptr);
    } else {
        raster::text(b, r, 0, hinweis, {});
    }

    // The files without partner.
    const auto liste = [&](const char* titel, const std::vector<fs::path>& dateien) {
        // An empty list leaves no title and no gap. Otherwise the title stands in column A with
        // the names below it in B, and the second list continues from the row where the first
        // ended.
        if (dateien.empty()) return;
        r += 2;
        raster::text(b, r, 0, tr(titel, lang), {.schriftfarbe = LISTENTITEL, .fett = true});
        for (const fs::path& d : dateien) raster::text(b, ++r, 1, basisname(d), {});
    };
    liste("stapel_nur_alt", nur_alt);
    liste("stapel_nur_neu", nur_neu);

    // The row heights above were reckoned from these same widths; the two hold only together.
    for (int i = 0; i < SPALTEN; ++i) worksheet_set_column(b.ws, s(i), s(i), BREITEN[i], nullptr);
    worksheet_freeze_panes(b.ws, z(kopf + 1), 0);
    // The range ends with the last pair, so filtering and sorting leave the note and the lists
    // below alone. Without pairs it covers the heading row only.
    if (worksheet_autofilter(b.ws, z(kopf), 0, z(kopf + static_cast<int>(eintraege.size())), s(SPALTEN - 1)) != LXW_NO_ERROR)
        stille_ausnahme("stapel_uebersicht.build_stapel_uebersicht:248");
    worksheet_set_landscape(b.ws);
    worksheet_set_paper(b.ws, 9);  // A4
    worksheet_set_margins(b.ws, 0.4, 0.4, 0.5, 0.5);
    // One page wide and, through the 0, as many pages long as needed; the heading row is then
    // repeated on each page.
    worksheet_fit_to_pages(b.ws, 1, 0);
    if (worksheet_repeat_rows(b.ws, z(kopf), z(kopf)) != LXW_NO_ERROR)
        stille_ausnahme("stapel_uebersicht.build_stapel_uebersicht:261");
}

}  // namespace

std::string datei_uri(const fs::path& pfad) {
    std::error_code ec;
    const fs::path absolut = fs::absolute(pfad, ec);
    std::string p = (ec ? pfad : absolut).string();
    for (char& c : p)
        if (c == '\\') c = '/';
    // Three slashes come out in both cases: a path that starts with "/" brings the third itself, a
    // drive path such as "C:/x" needs it added.
    std::string uri = p.starts_with('/') ? "file://" : "file:///";
    static constexpr char HEX[] = "0123456789ABCDEF";
    // Read as unsigned: a byte above 127 could otherwise be negative and index outside HEX. Each
    // byte is escaped singly, so a two-byte character yields two escapes.
    for (const unsigned char c : p) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("-._~/:").find(static_cast<char>(c)) != std::string_view::npos) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0x0F];
        }
    }
    return uri;
}

fs::path build_stapel_uebersicht(const fs::path& pfad, const std::vector<StapelEintrag>& eintraege, std::string_view lang,
                                 const std::vector<fs::path>& nur_alt, const std::vector<fs::path>& nur_neu,
                                 const std::string& ordner_alt, const std::string& ordner_neu) {
    // The function captures the arguments by reference, so it must not be called after this method
    // has returned.
    raster::mappe_schreiben(pfad, {{tr("stapel_sheet", lang), [&](const Blatt& b) {
                                        blatt_fuellen(b, eintraege, lang, nur_alt, nur_neu, ordner_alt, ordner_neu);
                                    }}});
    (void)spreadsheet::zeichenketten_sichern(pfad);
    return pfad;
}

fs::path stapel_uebersicht_ablegen(const fs::path& ziel, const std::vector<StapelEintrag>& eintraege, std::string_view lang,
                                   const std::vector<fs::path>& nur_alt, const std::vector<fs::path>& nur_neu,
                                   const std::string& ordner_alt, const std::string& ordner_neu) {
    const std::string basis = spreadsheet::_produktname() + " Stapelvergleich";
    const fs::path name = ziel / (basis + ".xlsx");
    const fs::path seite = seitendatei_anlegen(name);
    // The target name is touched only once the workbook is complete, so a failed build leaves an
    // earlier overview as it was.
    try {
        build_stapel_uebersicht(seite, eintraege, lang, nur_alt, nur_neu, ordner_alt, ordner_neu);
        std::error_code ec;
        // The rename replaces an existing overview. It can fail, for instance while Excel holds
        // the old file open on Windows; ablegen then takes the side file, and the path returned is
        // the one to use.
        fs::rename(seite, name, ec);
        if (!ec) return name;
        return ablegen(seite, ziel, basis, ".xlsx");
    } catch (...) {
        // Catches everything, exceptions outside std::exception included, so that no side file is
        // left over. The error-code form of remove does not throw for a failed deletion, which
        // keeps the original exception for the caller.
        std::error_code ec;
        fs::remove(seite, ec);
        throw;
    }
}

}  // namespace quarvel::batch
