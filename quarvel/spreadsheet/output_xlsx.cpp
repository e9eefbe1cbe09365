// The result workbook: the choice of road, the grid workbook, the overview sheet and the texts
// the reports share (labels, readable values, option rows, sheet titles).
#include "quarvel/spreadsheet/output_xlsx.hpp"

#include <cmath>
#include <ctime>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/frame/version.hpp"
#include "quarvel/plattform/systemwerkzeug.hpp"
#include "quarvel/spreadsheet/kommentierte_kopie.hpp"
#include "quarvel/spreadsheet/rasterblatt.hpp"
#include "quarvel/spreadsheet/xlsx_reparatur.hpp"

namespace fs = std::filesystem;

namespace quarvel::spreadsheet {

using text::from_utf8;
using text::to_utf8;
using text::strip;
using text::lower;

using marken::Aussehen;
using raster::Blatt;

namespace {

// Goes from left to right and resumes the search behind the text just inserted, so a replacement
// that contains the searched text is not replaced again: doubling the apostrophe in a sheet name
// ends after one pass. The searched text must not be empty, because an empty one is found at every
// position.
std::string ersetzt(std::string text, std::string_view was, std::string_view durch) {
    for (std::size_t i = text.find(was); i != std::string::npos; i = text.find(was, i + durch.size()))
        text.replace(i, was.size(), durch);
    return text;
}

// The first n characters of a UTF-8 text.
std::string gekuerzt(const std::string& text, std::size_t n) {
    // Counted and cut in code points, not bytes, so the cut cannot split a multi-byte UTF-8
    // sequence. A text of at most n characters comes back unchanged.
    std::u32string t = from_utf8(text);
    if (t.size() <= n) return text;
    t.resize(n);
    return to_utf8(t);
}

// The lines a text takes in a column of that width (in characters) when it wraps between words;
// a word too long for a line is broken.
int zeilen_im_feld(std::string_view text, double breite) {
    // The fraction of the width is dropped, and at least one place is kept: with a width of 0 the
    // loop that breaks long words would not end.
    const std::size_t platz = std::max<std::size_t>(1, static_cast<std::size_t>(breite));
    int zeilen = 0;
    for (const std::u32string& absatz : text::split(from_utf8(text), U"\n")) {
        // Each paragraph opens a line of its own, also an empty one, and starts with nothing
        // occupied.
        ++zeilen;
        std::size_t belegt = 0;
        for (const std::u32string& wort : text::split(absatz, U" ")) {
            std::size_t n = wort.size();
            // The 1 is the space before the word. With 10 places, "abcd efgh ij" fills 4, then 4 +
            // 1 + 4 = 9; "ij" would need 12 and goes to a second line.
            if (belegt > 0 && belegt + 1 + n <= platz) {
                belegt += 1 + n;
                continue;
            }
            // With nothing occupied yet, the word goes on the line its paragraph has already
            // opened, so no further one is counted.
            if (belegt > 0) ++zeilen;
            // A word of 25 characters in 10 places adds two lines and leaves 5 places occupied on
            // the last. One of exactly 20 adds a single line and leaves 10 occupied, because the
            // loop stops as soon as the rest fits.
            for (; n > platz; n -= platz) ++zeilen;
            belegt = n;
        }
    }
    return std::max(1, zeilen);
}

// Day, month, year and time in this fixed order for each report language. The result has 16
// characters, well within the buffer.
std::string lokale_zeit() {
    const std::time_t jetzt = std::time(nullptr);
    std::tm lokal{};
    localtime_r(&jetzt, &lokal);
    char puffer[32];
    std::strftime(puffer, sizeof puffer, "%d.%m.%Y %H:%M", &lokal);
    return puffer;
}

// The grid workbook: the overview, then one grid sheet per sheet pair.
void _build_grid_workbook(const WorkbookDiff& diff, const fs::path& output_path, const fs::path& file_old,
                          const fs::path& file_new, std::string_view author, std::string_view lang) {
    // One set for the whole workbook, filled by _safe_title. The overview takes its title first,
    // so a compared sheet of the same name is the one that gets a number.
    std::set<std::u32string> titel;
    std::vector<raster::Rasterblatt> blaetter;
    blaetter.push_back({_safe_title(from_utf8(tr("xl_tab", lang)), titel), [&](const Blatt& b) {
                            raster::_write_overview(b, diff, file_old, file_new, author, lang);
                        }});
    // The callbacks hold references to the sheet pair and the parameters instead of copies, so
    // diff has to stay alive and its sheet list unchanged until the workbook is written.
    for (const SheetDiff& sd : diff.sheets)
        blaetter.push_back({_safe_title(sd.name, titel), [&](const Blatt& b) { raster::_write_sheet(b, sd, lang); }});
    raster::mappe_schreiben(output_path, blaetter);
}

}  // namespace

// Cuts out the first registered sign, by its length in UTF-8 bytes. The overview needs the bare
// name because it sets the sign behind it in a smaller grey face.
std::string _produktname() {
    std::string p(PRODUCT);
    const std::string zeichen = "\u00ae";
    if (const auto i = p.find(zeichen); i != std::string::npos) p.erase(i, zeichen.size());
    return p;
}

// A sheet found on one side only gets just its label, and an unchanged one a fixed sentence.
// Otherwise the six basic counts are stated even when they are 0, and the further kinds are
// appended only when they occur. With fuer_pdf the number of moved blocks and the two kinds of
// formula replacement are left out.
std::string _status_text(const SheetDiff& sd, const WorkbookDiff& diff, std::string_view lang, bool fuer_pdf) {
    if (sd.status == "added") return _kind_label("sheet_add", lang);
    if (sd.status == "removed") return _kind_label("sheet_del", lang);
    if (sd.unchanged()) return tr("xl_unchanged", lang);
    std::string t = tr("xl_sheet_stats", lang,
                       {{"c", sd.n_changed}, {"f", sd.n_formula}, {"ri", sd.n_row_ins}, {"rd", sd.n_row_del},
                        {"ci", sd.n_col_ins}, {"cd", sd.n_col_del}});
    const auto teil = [&](const std::string& label, long zahl) {
        if (zahl != 0) t += ", " + label + ": " + std::to_string(zahl);
    };
    if (sd.n_row_move != 0) {
        // Blocks are named only where they say more than the rows: 5 rows moved in 2 blocks give
        // the count 2 with the 5 rows in brackets, while 5 rows in 5 blocks give the plain count
        // 5.
        if (!fuer_pdf && sd.n_move_blocks > 0 && sd.n_move_blocks < sd.n_row_move)
            t += ", " + _kind_label("row_move", lang) + ": " + std::to_string(sd.n_move_blocks) + " (" +
                 tr("xl_move_rows", lang, {{"n", sd.n_row_move}}) + ")";
        else
            teil(_kind_label("row_move", lang), sd.n_row_move);
    }
    if (!fuer_pdf)
        for (const char* art : {"formula_weg", "formula_neu"}) {
            // Counted from the change list by kind and sheet name. It therefore relies on the
            // records carrying exactly the name that the sheet pair has.
            long n = 0;
            for (const ChangeRecord& c : diff.changes) n += c.kind == art && c.sheet == sd.name;
            teil(_kind_label(art, lang), n);
        }
    teil(_kind_label("format", lang), sd.n_format);
    teil(_kind_label("comment", lang), sd.n_kommentar);
    teil(_kind_label("hyperlink", lang), sd.n_hyperlink);
    teil(tr("xl_masse", lang), sd.n_masse);
    teil(tr("xl_k_folge", lang), sd.n_folge);
    // The places beyond the limits where the sheet differs, which the counts above leave out, and
    // a part there that was not compared.
    long jenseits = 0;
    for (const ChangeRecord& c : diff.changes) jenseits += c.kind == "jenseits" && c.sheet == sd.name;
    teil(_kind_label("jenseits", lang), jenseits);
    if (!sd.jenseits.vollstaendig) t += ", " + _kind_label("jenseits_offen", lang);
    return t;
}

// Without a configured publisher the neutral wording is used, which is given no maker's details to
// fill in.
std::string _disclaimer(std::string_view lang) {
    if (!PUBLISHER_CONFIGURED) return tr("xl_disclaimer_neutral", lang);
    return tr("xl_disclaimer", lang,
              {{"p", std::string(PRODUCT)}, {"c", std::string(COMPANY)}, {"a", std::string(COMPANY_ADDRESS)},
               {"f", std::string(COMPANY_FN)}, {"g", std::string(COMPANY_COURT)}, {"w", std::string(COMPANY_WEB)}});
}

// Collects the rows as pairs of label and value. An empty value marks a label that stands alone,
// and _write_overview sets such a row across all five columns. The checksums, the certificate and
// the options each have their own try block: if one of them fails, the rows gathered so far stay,
// the place named in orte is noted and the list goes on.
std::vector<std::pair<std::string, std::string>> _dateizeilen(const WorkbookDiff& diff, const fs::path& file_old,
                                                              const fs::path& file_new, std::string_view author,
                                                              std::string_view lang, const Zeilenorte& orte) {
    std::vector<std::pair<std::string, std::string>> z;
    z.emplace_back(tr("doc_old", lang), file_old.filename().string());
    z.emplace_back(tr("doc_new", lang), file_new.filename().string());
    try {
        for (auto& zeile : angaben(file_old, file_new, lang)) z.push_back(std::move(zeile));
    } catch (...) {
        stille_ausnahme(orte.pruefsummen);
    }
    z.emplace_back(tr("doc_time", lang), lokale_zeit());
    z.emplace_back(tr("doc_version", lang), _produktname() + " " + programmversion());
    try {
        const auto [zeilen, hinweistext] = nachweis_angaben(lang);
        // The heading and the closing hint appear only together with certificate rows. Both carry
        // an empty value and so stand alone.
        if (!zeilen.empty()) {
            z.emplace_back(tr("doc_nachweis_title", lang), std::string());
            for (const auto& zeile : zeilen) z.push_back(zeile);
            z.emplace_back(hinweistext, std::string());
        }
    } catch (...) {
        stille_ausnahme(orte.nachweis);
    }
    // The name is filled into the label itself, so the value stays empty and the sentence gets the
    // full width.
    if (!author.empty()) z.emplace_back(tr("doc_author_named", lang, {{"a", std::string(author)}}), std::string());
    try {
        for (auto& zeile : _optionen_zeilen(diff, lang)) z.push_back(std::move(zeile));
    } catch (...) {
        stille_ausnahme(orte.optionen);
    }
    return z;
}

// For the row kinds the cell field holds row numbers, which would be unclear on their own: "12"
// becomes the word for row followed by 12. A column or row heading is added in brackets, as in "C7
// (Price)", but not when there is no reference to attach it to.
std::string _bezugstext(const ChangeRecord& c, std::string_view lang) {
    std::string bezug = to_utf8(c.cell);
    if ((c.kind == "row_ins" || c.kind == "row_del" || c.kind == "row_move" || c.kind == "jenseits") && !bezug.empty())
        bezug = tr("xl_row", lang) + " " + bezug;
    if (!c.kopf.empty() && !c.cell.empty()) bezug += " (" + to_utf8(c.kopf) + ")";
    return bezug;
}

// Takes the product name as configured, including a registered sign that _produktname would cut
// out.
std::string autor_tag() {
    std::string t(PRODUCT);
    if (!COMPANY.empty()) t += " (" + std::string(COMPANY) + ")";
    return t;
}

// Looks for a text of the kind's own first, then for the built-in wording, and last falls back to
// the general label for a change. A new kind thus gets a readable label even before the table has
// a text for it.
std::string _kind_label(std::string_view kind, std::string_view lang) {
    const std::string key = "xl_k_" + std::string(kind);
    if (S().contains(key)) return tr(key, lang);
    // Built-in wording for the two kinds the table may lack.
    const bool deutsch = lang.size() < 2 || lang.substr(0, 2) == "de";
    // A language code shorter than two characters counts as German here; one that does not begin
    // with "de" gets the English wording.
    if (kind == "formula_weg") return deutsch ? "Formel durch Wert ersetzt" : "Formula replaced by value";
    if (kind == "formula_neu") return deutsch ? "Wert durch Formel ersetzt" : "Value replaced by formula";
    return tr("xl_k_change", lang);
}

// Returns the old and the new value in this order, worded for the reader. Kinds without a branch
// of their own pass their texts through unchanged.
std::pair<std::string, std::string> _befundwerte(const ChangeRecord& chg, std::string_view lang) {
    if (chg.kind == "format") return {to_utf8(_describe_format(chg.old, lang)), to_utf8(_describe_format(chg.neu, lang))};
    if (chg.kind == "protect") {
        // The record stores the protection state as "0" or "1"; a different text is shown as it
        // stands.
        const auto schutz = [&](const std::u32string& w) {
            if (w == U"0") return tr("xl_schutz_aus", lang);
            if (w == U"1") return tr("xl_schutz_an", lang);
            return to_utf8(w);
        };
        return {schutz(chg.old), schutz(chg.neu)};
    }
    if (chg.kind == "col_width" || chg.kind == "row_height") {
        const std::string standard = tr("xl_mass_standard", lang);
        // The placeholder for a standard size is replaced wherever it occurs in the text, so
        // measures next to it are kept.
        const std::string platz = to_utf8(MASS_STANDARD);
        return {ersetzt(to_utf8(chg.old), platz, standard), ersetzt(to_utf8(chg.neu), platz, standard)};
    }
    // Beyond the limits the rows of each side, not their values (which were compared as a whole):
    // labelled, so that they are not read as values.
    if (chg.kind == "jenseits") {
        const auto zeilen = [&](const std::u32string& z) {
            // A side without rows stays empty rather than showing the word for row with no number.
            // "12-15" gets that word in front and an en dash between the numbers.
            return z.empty() ? std::string() : tr("xl_row", lang) + " " + ersetzt(to_utf8(z), "-", "\u2013");
        };
        return {zeilen(chg.old), zeilen(chg.neu)};
    }
    return {to_utf8(chg.old), to_utf8(chg.neu)};
}

// Rounding and the comparison of sizes are stated in each report, also when they are off, while
// the exclusions and the key column appear only if something is left after stripping blanks. A
// negative rounding means off; 0 is a real setting and is shown as 0 places.
std::vector<std::pair<std::string, std::string>> _optionen_zeilen(const WorkbookDiff& diff, std::string_view lang) {
    const Optionen& o = diff.optionen;
    std::vector<std::pair<std::string, std::string>> z;
    z.emplace_back(tr("xl_opt_rundung", lang), o.rundung >= 0
                                                   ? std::to_string(o.rundung) + " " + tr("xl_opt_zahlen_stellen", lang)
                                                   : tr("xl_opt_rundung_aus", lang));
    std::string ausschluss;
    for (const std::u32string& s : o.ausschluss) {
        const std::u32string t = strip(s);
        // Blank entries are skipped before the separator is added, so " A ", "" and "B" give "A;
        // B".
        if (t.empty()) continue;
        if (!ausschluss.empty()) ausschluss += "; ";
        ausschluss += to_utf8(t);
    }
    if (!ausschluss.empty()) z.emplace_back(tr("xl_opt_ausschluss", lang), ausschluss);
    if (const std::u32string k = strip(o.schluessel); !k.empty()) z.emplace_back(tr("xl_opt_schluessel", lang), to_utf8(k));
    z.emplace_back(tr("xl_opt_masse", lang), tr(o.masse ? "xl_opt_an" : "xl_opt_aus", lang));
    return z;
}

// Makes a sheet title that a spreadsheet program accepts: none of the forbidden characters, at
// most 31 characters, and unique in the workbook regardless of upper and lower case. The title is
// entered in used, so each call reserves its result for the calls after it.
std::string _safe_title(std::u32string_view name, std::set<std::u32string>& used) {
    std::u32string t(name);
    for (char32_t& c : t)
        if (std::u32string_view(U"\\/?*[]:").find(c) != std::u32string_view::npos) c = U' ';
    t = strip(t);
    if (t.empty()) t = U"Blatt";
    if (t.size() > 31) t.resize(31);
    std::u32string titel = t;
    for (int n = 2; used.contains(lower(titel)); ++n) {
        const std::u32string zusatz = from_utf8(" (" + std::to_string(n) + ")");
        // The number is attached to the original stem, not to the last attempt, so " (3)" takes
        // the place of " (2)". The stem gives way to it: of a title with 31 characters the first
        // 27 remain, and " (2)" brings it back to 31.
        titel = t.substr(0, 31 - zusatz.size()) + zusatz;
    }
    used.insert(lower(titel));
    return to_utf8(titel);
}

// Fills the sheet from top to bottom, with zeile as the next free row. lage and hinweise may be
// null: without lage the change table has no links, and rows beyond the limit keep the numbers of
// the record. The grid workbook passes neither.
void raster::_write_overview(const Blatt& b, const WorkbookDiff& diff, const fs::path& file_old,
                             const fs::path& file_new, std::string_view author, std::string_view lang,
                             const marken::Lagen* lage, const std::vector<std::string>* hinweise) {
    const Aussehen kopf = marken::FONT_HEAD;
    const Aussehen tabellenkopf =
        Aussehen{.fuellung = marken::FILL_HEAD, .rahmen = marken::BORDER}.mit(marken::FONT_HEAD);
    worksheet_gridlines(b.ws, LXW_HIDE_ALL_GRIDLINES);
    const double breiten[] = {28, 16, 24, 41, 41};  // the kind column takes the longer labels on few lines
    for (lxw_col_t i = 0; i < 5; ++i) worksheet_set_column(b.ws, i, i, breiten[i], nullptr);
    try {
        worksheet_set_landscape(b.ws);
        // One page wide and as many pages high as needed.
        worksheet_fit_to_pages(b.ws, 1, 0);
    } catch (...) {
        stille_ausnahme("output_xlsx._write_overview:druckbild");
    }

    // The brand row: the mark, the word mark as rich text, "powered by" and the maker logo.
    worksheet_set_row(b.ws, 0, 34, nullptr);
    _marke_bild(b, 0, 0, 34, true);
    const std::string name = _produktname();
    const std::u32string n32 = from_utf8(name);
    // The first three characters get one colour and the rest another. The bound on the start keeps
    // substr from throwing if the name is shorter than three characters.
    std::string vorn = to_utf8(n32.substr(0, 3)), hinten = to_utf8(n32.substr(std::min<std::size_t>(3, n32.size())));
    std::string leer(10, ' '), zeichen = "\u00ae";
    lxw_rich_string_tuple teile[4] = {
        {b.formate({.groesse = 16}), leer.data()},
        {b.formate({.schriftfarbe = 0x0080FF, .fett = true, .groesse = 16}), vorn.data()},
        {b.formate({.schriftfarbe = 0xFF8033, .fett = true, .groesse = 16}), hinten.data()},
        {b.formate({.schriftfarbe = marken::GRAU, .fett = true, .groesse = 11}), zeichen.data()}};
    // The library reads the fragments up to the null pointer, so it has to stay last.
    lxw_rich_string_tuple* zeiger[] = {&teile[0], &teile[1], &teile[2], &teile[3], nullptr};
    // If the rich text is refused, the same name is written in one colour, so that the brand row
    // does not lose it.
    if (worksheet_write_rich_string(b.ws, 0, 0, zeiger, b.formate({.senkrecht = 2})) != LXW_NO_ERROR)
        text(b, 0, 0, std::string(6, ' ') + name + zeichen,
             {.schriftfarbe = 0x0080FF, .fett = true, .groesse = 16, .senkrecht = 2});
    text(b, 0, 1, "powered by", {.schriftfarbe = 0x808080, .groesse = 9, .waagrecht = 2, .senkrecht = 2});
    _marke_bild(b, 0, 2, 20, false);

    // Long texts wrap inside the page's five columns, never running past them: a text that ran
    // on would widen what is printed, and the page fitted to one sheet wide would print tiny. A
    // merged cell gets the height of its lines (the programs do not measure merged cells).
    const double breite_ae = breiten[0] + breiten[1] + breiten[2] + breiten[3] + breiten[4];
    // The lines of a text in a column of that width: letters of the regular face are about nine
    // tenths of a digit wide on average, those of the bold face one.
    const auto zeilen = [](std::string_view t, double spaltenbreite, bool fett = false) {
        // A regular text in the first column, 28 wide, is reckoned with 31 characters a line, a
        // bold one with 28.
        return zeilen_im_feld(t, fett ? spaltenbreite : spaltenbreite / 0.9);
    };
    // A row of that many lines (at most the 409 points a row can have).
    const auto hoehe = [&](int z, int n) {
        // 27 lines take 405 points; a 28th would pass the limit. A single line keeps the default
        // height.
        if (n > 1) worksheet_set_row(b.ws, static_cast<lxw_row_t>(z), 15.0 * std::min(n, 27), nullptr);
    };
    const auto breit = [&](int z, std::string_view t, const Aussehen& a) {
        verbinden(b, z, 0, z, 4, t, a.mit({.senkrecht = 1, .umbruch = true}));
        // Measured with the weight of the look that is written, so a bold note gets the extra
        // lines its wider letters need.
        hoehe(z, zeilen(t, breite_ae, a.fett));
    };

    // Row 1 stays free below the brand row.
    int zeile = 2;
    for (const auto& [label, wert] : _dateizeilen(diff, file_old, file_new, author, lang,
                                                   {"output_xlsx.pruefsummen", "output_xlsx.nachweis",
                                                    "output_xlsx._write_overview:optionen"})) {
        if (wert.empty()) {
            // A label alone (the certificate's hint, the author) may be a sentence.
            breit(zeile++, label, kopf);
            continue;
        }
        text(b, zeile, 0, label, kopf.mit({.senkrecht = 1, .umbruch = true}));
        verbinden(b, zeile, 1, zeile, 4, wert, {.senkrecht = 1, .umbruch = true});
        // The label is bold in the first column and the value regular across the other four, 122
        // wide or 135 characters a line. The taller of the two decides.
        hoehe(zeile, std::max(zeilen(label, breiten[0], true), zeilen(wert, breite_ae - breiten[0])));
        ++zeile;
    }

    // The legend.
    ++zeile;
    text(b, zeile++, 0, tr("legend_title", lang), kopf);
    const std::pair<const char*, Aussehen> legende[] = {
        {"xl_legend_change", {.fuellung = marken::FILL_CHANGE}},
        {"xl_legend_ins", Aussehen{.fuellung = marken::FILL_INSERT}.mit(marken::FONT_INSERT)},
        {"xl_legend_del", Aussehen{.fuellung = marken::FILL_DELETE}.mit(marken::FONT_DELETE)},
        {"xl_legend_move", Aussehen{.fuellung = marken::FILL_MOVE}.mit(marken::FONT_MOVE_DST)},
        {"xl_legend_formula", {.fuellung = marken::FILL_FORMULA}},
        {"xl_legend_folge", {.fuellung = marken::FILL_FOLGE}},
        {"xl_legend_kommentar", {.rahmen = marken::BORDER_KOMMENTAR}},
    };
    for (const auto& [key, aussehen] : legende) {
        const std::string t = tr(key, lang);
        verbinden(b, zeile, 0, zeile, 2, t, aussehen.mit({.senkrecht = 1, .umbruch = true}));
        hoehe(zeile, zeilen(t, breiten[0] + breiten[1] + breiten[2]));
        ++zeile;
    }

    // The notes.
    ++zeile;
    const Aussehen leise{.schriftfarbe = marken::GRAU, .kursiv = true};
    const Aussehen warnend{.schriftfarbe = marken::ROT, .kursiv = true};
    // Kept to see whether a note was written at all: only then does a further blank row follow, so
    // that two blank rows do not meet.
    const int vor_notizen = zeile;
    const auto notiz = [&](const std::string& t, const Aussehen& a) { breit(zeile++, t, a); };
    if (diff.uncached) notiz(tr("xl_no_cache", lang), warnend);
    if (diff.no_formulas) notiz(tr("xl_no_formulas", lang), leise);
    if (diff.objects_dropped) notiz(tr("xl_no_objects", lang), leise);
    if (diff.makros_entfallen) notiz(tr("xl_makros_entfallen", lang), leise);
    // Set by build_result_workbook when the annotated copy failed and the grid took its place.
    if (!diff.downgrade_msg.empty()) notiz(to_utf8(diff.downgrade_msg), warnend.mit({.fett = true}));
    if (hinweise)
        for (const std::string& h : *hinweise) notiz(h, leise.mit({.senkrecht = 1, .umbruch = true}));
    if (zeile > vor_notizen) ++zeile;

    // The sheet table.
    text(b, zeile, 0, tr("xl_sheet", lang), tabellenkopf);
    // Only the first two columns get a heading; the status below it is merged over the remaining
    // four.
    text(b, zeile++, 1, tr("col_kind", lang), tabellenkopf);
    for (const SheetDiff& sd : diff.sheets) {
        const std::string status = _status_text(sd, diff, lang);
        text(b, zeile, 0, to_utf8(sd.name), {.senkrecht = 1, .umbruch = true});
        verbinden(b, zeile, 1, zeile, 4, status, {.senkrecht = 1, .umbruch = true});
        hoehe(zeile, std::max(zeilen(to_utf8(sd.name), breiten[0]), zeilen(status, breite_ae - breiten[0])));
        ++zeile;
    }

    // The change table.
    ++zeile;
    if (!diff.changes.empty()) {
        const char* koepfe[] = {"xl_sheet", "xl_cell", "col_kind", "xl_old", "xl_new"};
        for (int i = 0; i < 5; ++i) text(b, zeile, i, tr(koepfe[i], lang), tabellenkopf);
        ++zeile;
        // Every cell of the table wraps in its column: a text running on would cover its
        // neighbour where that is empty.
        const Aussehen zelle{.rahmen = marken::BORDER, .senkrecht = 1, .umbruch = true};
        const Aussehen umbrechend = zelle;
        for (const ChangeRecord& c : diff.changes) {
            std::string bezug = _bezugstext(c, lang);
            // Rows beyond the limit by the copy's numbering, which shows deleted rows again.
            if (lage && c.kind == "jenseits")
                if (const auto z = marken::_jenseitszeilen_in_kopie(c, *lage))
                    bezug = tr("xl_row", lang) + " " + std::to_string(z->first) +
                            (z->second != z->first ? "\u2013" + std::to_string(z->second) : std::string());
            const auto [alt, neu] = _befundwerte(c, lang);
            // Values are cut to 1000 characters for display. The row height is worked out from the
            // cut texts, so it matches what the cells show.
            const std::string art = _kind_label(c.kind, lang), alt_k = gekuerzt(alt, 1000), neu_k = gekuerzt(neu, 1000);
            // The reference in column 1 is left for later, since it becomes either a link or plain
            // text.
            text(b, zeile, 0, to_utf8(c.sheet), zelle);
            text(b, zeile, 2, art, zelle);
            text(b, zeile, 3, alt_k, umbrechend);
            text(b, zeile, 4, neu_k, umbrechend);
            // The row as high as its tallest cell: neither program measures wrapped cells on opening.
            hoehe(zeile, std::max({zeilen(to_utf8(c.sheet), breiten[0]), zeilen(bezug, breiten[1]), zeilen(art, breiten[2]),
                                   zeilen(alt_k, breiten[3]), zeilen(neu_k, breiten[4])}));
            bool verknuepft = false;
            if (lage) {
                try {
                    if (const auto ort = marken::_zelllage(c, *lage)) {
                        // An apostrophe inside a quoted sheet name has to be doubled, or it would
                        // end the name: the sheet "Plan '24" is addressed as 'Plan ''24'. The
                        // names come from the position in the copy, not from the record, as the
                        // copy's rows can be numbered differently.
                        const std::string ziel = "internal:'" + ersetzt(ort->blatt, "'", "''") + "'!" + ort->spalte +
                                                 std::to_string(ort->zeile);
                        pruefen(worksheet_write_url_opt(b.ws, static_cast<lxw_row_t>(zeile), 1, ziel.c_str(),
                                                        b.formate(zelle.mit({.schriftfarbe = marken::BLAU,
                                                                             .unterstrichen = true})),
                                                        bezug.c_str(), nullptr),
                                "Verknuepfung");
                        // Reached only once the link is written. If no position is found or
                        // something throws on the way, the flag stays false and the plain
                        // reference is written below, so a failing link does not cost the row its
                        // reference.
                        verknuepft = true;
                    }
                } catch (...) {
                    stille_ausnahme("output_xlsx._write_overview:verknuepfung");
                }
            }
            if (!verknuepft) text(b, zeile, 1, bezug, zelle);
            ++zeile;
        }
    }

    // What was compared how beyond the limits (one sentence per sheet pair cut there, in the
    // language of this workbook), notes of the comparison, the disclaimer.
    bool grenze = false;
    for (const SheetDiff& sd : diff.sheets) {
        const std::string hinweis = grenzhinweis(sd, lang);
        if (hinweis.empty()) continue;
        // One blank row before the first sentence. The notes of the comparison below continue the
        // same block and add a blank row of their own only if no sentence came before them.
        if (!grenze) ++zeile;
        grenze = true;
        breit(zeile++, hinweis, leise);
    }
    for (std::size_t i = 0; i < diff.hinweise.size(); ++i) {
        if (i == 0 && !grenze) ++zeile;
        breit(zeile++, to_utf8(diff.hinweise[i]), leise);
    }
    ++zeile;
    text(b, zeile++, 0, tr("disclaimer_title", lang), kopf);
    breit(zeile, _disclaimer(lang), {});
}

// Chooses between two roads. A new file ending in .xlsx or .xlsm, in upper or lower case, is first
// tried as an annotated copy; if that fails, or for another file type, the grid workbook is built.
// The type of the old file plays no part. The result is the path of the workbook written.
fs::path build_result_workbook(const Mappenauftrag& a) {
    // The caller's own diff, not a copy: a downgrade message set here can still be read there
    // after the return.
    WorkbookDiff& diff = a.result;
    const fs::path& output_path = a.output_path;
    const fs::path& file_old = a.file_old;
    const fs::path& file_new = a.file_new;
    const std::string_view author = a.author;
    const std::string_view lang = a.lang;
    // Cleared first, so that a message from an earlier run with the same diff does not reach this
    // overview.
    diff.downgrade_msg.clear();
    const std::string endung = klein_ascii(file_new.extension().string());
    if (endung == ".xlsx" || endung == ".xlsm") {
        try {
            return _build_annotated_copy(diff, output_path, file_old, file_new, author, lang);
        } catch (const std::bad_alloc&) {
            // Memory ran out: the grid would claim a result the run could not make. The run
            // ends with that sentence.
            throw;
        } catch (const std::exception& e) {
            log_note("output_xlsx.build_result_workbook",
                     std::string("Kommentierte XLSX-Kopie fehlgeschlagen, Rueckfall auf Raster: ") + e.what());
            try {
                // Guarded on its own, because the message is only an addition: if its wording
                // fails, the grid workbook is still built, just without the note.
                diff.downgrade_msg = from_utf8(tr("xl_downgrade", lang, {{"e", std::string(e.what())}}));
            } catch (...) {
                stille_ausnahme("output_xlsx.build_result_workbook:210");
            }
        }
    }
    // Has to come after the message is set, as the overview written here prints it.
    _build_grid_workbook(diff, output_path, file_old, file_new, author, lang);
    // Works on the finished file and so must follow the writing. The annotated copy has returned
    // earlier and does not pass through here.
    zeichenketten_sichern(output_path);
    return output_path;
}

}  // namespace quarvel::spreadsheet
