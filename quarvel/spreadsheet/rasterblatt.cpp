// Formats and cell writers on libxlsxwriter, and the grid sheet of one sheet pair.
#include "quarvel/spreadsheet/rasterblatt.hpp"

#include <cmath>
#include <memory>
#include <new>

#include "quarvel/base/layout.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/branding.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"

namespace quarvel::spreadsheet::raster {

using text::from_utf8;
using text::to_utf8;

using marken::Aussehen;

namespace {

// The characters a cell or a comment holds at most; longer texts are cut at a character boundary.
constexpr std::size_t ZELLGRENZE = 32767;

// Length is counted in code points, not bytes: 20,000 two-byte characters pass unchanged, while a
// text of 32,768 characters loses its last one.
std::string zellgerecht(std::string_view wert) {
    std::u32string t = from_utf8(wert);
    if (t.size() <= ZELLGRENZE) return std::string(wert);
    t.resize(ZELLGRENZE);
    return to_utf8(t);
}

// Rows and columns are zero-based ints here and unsigned in the library; the casts check nothing,
// so callers must pass non-negative values.
lxw_row_t z(int zeile) { return static_cast<lxw_row_t>(zeile); }
lxw_col_t s(int spalte) { return static_cast<lxw_col_t>(spalte); }

}  // namespace

// Turns a library error into an exception whose message is "was: library text". An allocation
// failure becomes std::bad_alloc instead, before any message is built.
void pruefen(lxw_error fehler, std::string_view was) {
    if (fehler == LXW_ERROR_MEMORY_MALLOC_FAILED) throw std::bad_alloc();
    if (fehler != LXW_NO_ERROR) throw Error(std::string(was) + ": " + lxw_strerror(fehler));
}

// Equal looks share one format: the first request creates and stores it, later ones get the same
// pointer. The workbook owns the formats, so no pointer may be used after the workbook is freed.
lxw_format* Formate::operator()(const Aussehen& a) {
    if (const auto t = formate_.find(a); t != formate_.end()) return t->second;
    lxw_format* f = workbook_add_format(mappe_);
    // 0 means "no fill", and likewise "no colour" for the font below. A fill needs the solid
    // pattern as well as the colour to show.
    if (a.fuellung) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, a.fuellung);
    }
    if (a.schriftfarbe) format_set_font_color(f, a.schriftfarbe);
    if (a.fett) format_set_bold(f);
    if (a.kursiv) format_set_italic(f);
    if (a.durchgestrichen) format_set_font_strikeout(f);
    if (a.unterstrichen) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (a.groesse > 0) format_set_font_size(f, a.groesse);
    // Any other border value leaves the cell without a border.
    if (a.rahmen == marken::BORDER) {
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, marken::RAHMENGRAU);
    } else if (a.rahmen == marken::BORDER_KOMMENTAR) {
        format_set_border(f, LXW_BORDER_MEDIUM);
        format_set_border_color(f, marken::BLAU);
    }
    // Alignment codes: across, 1 is centre and 2 right; down, 1 is top and 2 centre. Other values
    // keep the default.
    if (a.waagrecht == 1) format_set_align(f, LXW_ALIGN_CENTER);
    if (a.waagrecht == 2) format_set_align(f, LXW_ALIGN_RIGHT);
    if (a.senkrecht == 1) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (a.senkrecht == 2) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (a.umbruch) format_set_text_wrap(f);
    formate_.emplace(a, f);
    return f;
}

// The text is cut first because the library refuses longer strings, which pruefen would turn into
// an exception. An empty text still leaves a formatted blank cell, so fill and border stay
// visible.
void text(const Blatt& b, int zeile, int spalte, std::string_view wert, const Aussehen& a) {
    // A string cell is never evaluated, so a text that begins with "=" keeps its wording.
    const std::string t = zellgerecht(wert);
    pruefen(worksheet_write_string(b.ws, z(zeile), s(spalte), t.c_str(), b.formate(a)), "Zelle");
}

// The author's name sits in a local string because the options hold only a pointer to it, which
// must stay valid during the call.
void kommentar(const Blatt& b, int zeile, int spalte, const std::string& text) {
    const std::string t = zellgerecht(text);
    std::string autor = autor_tag();
    lxw_comment_options o{};
    o.author = autor.data();
    pruefen(worksheet_write_comment_opt(b.ws, z(zeile), s(spalte), t.c_str(), &o), "Kommentar");
}

// Writes old and new wording into one cell as differently formatted runs. False means the caller
// must write the cell as plain text: there are no runs, fewer than the two a rich string needs, or
// the library refused them, for instance for length, as nothing is cut here.
bool reichtext(const Blatt& b, int zeile, int spalte, std::u32string_view alt, std::u32string_view neu,
               const Aussehen& zelle) {
    const auto laeufe = marken::_rich_change(alt, neu);
    if (!laeufe || laeufe->size() < 2) return false;
    // Sized in advance, since zeiger keeps the addresses of these elements.
    std::vector<lxw_rich_string_tuple> teile(laeufe->size());
    std::vector<lxw_rich_string_tuple*> zeiger;
    std::vector<std::string> texte;
    // Without the reserve, a growing vector would move its strings and leave the pointers in teile
    // dangling; short strings keep their characters inside the object itself.
    texte.reserve(laeufe->size());
    for (std::size_t i = 0; i < laeufe->size(); ++i) {
        const marken::Lauf& l = (*laeufe)[i];
        texte.push_back(l.text);
        teile[i].string = texte.back().data();
        // A run that is neither deleted nor inserted gets no format of its own. Runs "10" deleted,
        // "12" inserted and " kg" unmarked give three tuples and, with the terminator, four
        // pointers.
        teile[i].format = l.art == "delete"   ? b.formate(marken::FONT_DELETE)
                          : l.art == "insert" ? b.formate(Aussehen{.schriftfarbe = marken::BLAU, .unterstrichen = true})
                                              : nullptr;
        zeiger.push_back(&teile[i]);
    }
    // The library takes no count; it reads up to this null pointer.
    zeiger.push_back(nullptr);
    return worksheet_write_rich_string(b.ws, z(zeile), s(spalte), zeiger.data(), b.formate(zelle)) == LXW_NO_ERROR;
}

// Both corners are inclusive. The range must cover at least two cells: the library refuses to
// merge a single one, and that ends in an exception here.
void verbinden(const Blatt& b, int z1, int s1, int z2, int s2, std::string_view wert, const Aussehen& a) {
    const std::string t = zellgerecht(wert);
    pruefen(worksheet_merge_range(b.ws, z(z1), s(s1), z(z2), s(s2), t.c_str(), b.formate(a)), "Zellverbund");
}

void mappe_schreiben(const std::filesystem::path& ziel, const std::vector<Rasterblatt>& blaetter) {
    lxw_workbook_options optionen{};
    lxw_workbook* roh = workbook_new_opt(ziel.c_str(), &optionen);
    if (!roh) throw Error("Die Ergebnismappe kann nicht angelegt werden.");
    // Until the close below, an exception, also one from a fuellen callback, frees the workbook
    // through this guard without writing the file.
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> mappe(roh, lxw_workbook_free);
    Formate formate(roh);
    for (const Rasterblatt& r : blaetter) {
        lxw_worksheet* ws = workbook_add_worksheet(roh, r.titel.c_str());
        if (!ws) throw Error("Das Blatt " + r.titel + " kann nicht angelegt werden.");
        // Every sheet draws on the same format store, so a look used on several sheets exists once
        // in the workbook.
        r.fuellen(Blatt{ws, formate});
    }
    std::string tag = autor_tag();
    lxw_doc_properties eigenschaften{};
    eigenschaften.author = tag.data();
    pruefen(workbook_set_properties(roh, &eigenschaften), "Eigenschaften");
    // Closing writes the file and frees the workbook even when it fails. The guard therefore has
    // to let go first, or the workbook would be freed twice.
    pruefen(workbook_close(mappe.release()), "Die Ergebnismappe kann nicht gespeichert werden");
}

// The image is optional: a missing file, unreadable dimensions or any exception leaves the sheet
// without it, and the result of the insertion is ignored.
void _marke_bild(const Blatt& b, int zeile, int spalte, int hoehe_px, bool produkt) {
    try {
        const std::filesystem::path datei = asset_path(produkt ? SV_MARK : LOGO_FULL);
        std::error_code fehler;
        if (!std::filesystem::is_regular_file(datei, fehler)) return;
        const auto pixel = layout::bildpixel(datei);
        if (!pixel) return;
        // One factor for both directions keeps the proportions, apart from the truncation. An
        // image of 301 x 128 pixels at a height of 32 gives 0.25; the width of 75.25 becomes 75,
        // so x_scale is 75/301 and y_scale 0.25.
        const double massstab = static_cast<double>(hoehe_px) / pixel->second;
        lxw_image_options o{};
        // Width and height truncated to whole pixels.
        o.x_scale = std::floor(pixel->first * massstab) / pixel->first;
        o.y_scale = std::floor(pixel->second * massstab) / pixel->second;
        worksheet_insert_image_opt(b.ws, z(zeile), s(spalte), datei.c_str(), &o);
    } catch (...) {
        // The sheet simply has no image.
    }
}

namespace {

// The look and comment of one cell of a paired row, by its op.
struct Rasterzelle {
    // The plain text, also used when the rich text cannot be written.
    std::u32string wert;
    Aussehen aussehen;
    // Empty when the cell gets no comment.
    std::string kommentar;
    bool reich = false;  // write the word-level rich text of old and new
};

// Decides look, text and comment without writing anything; the caller adds border, top alignment
// and wrapping. An op not listed, such as that of an equal cell, ends in the last branch with its
// text alone.
Rasterzelle paarzelle(const CellDiff& c, std::string_view lang) {
    const auto neu_sonst_alt = [&] { return !c.neu().empty() ? c.neu() : c.old(); };
    Rasterzelle r;
    const std::string_view op = c.op;
    if (op == "change") {
        r = {c.neu(), {.fuellung = marken::FILL_CHANGE}, marken::wert_kommentar(c, lang), true};
    } else if (op == "formula") {
        // A formula cell without a new value shows the formula itself, as text.
        r = {!c.neu().empty() ? c.neu() : c.new_formula(), {.fuellung = marken::FILL_FORMULA},
             marken::formel_kommentar_raster(c, lang)};
    } else if (op == "format") {
        r = {c.neu(), {.fuellung = marken::FILL_FORMAT}, marken::format_kommentar(c, lang)};
    } else if (op == "colins") {
        r = {c.neu(), Aussehen{.fuellung = marken::FILL_INSERT}.mit(marken::FONT_INSERT), {}};
    } else if (op == "coldel") {
        r = {c.old(), Aussehen{.fuellung = marken::FILL_DELETE}.mit(marken::FONT_DELETE), {}};
    } else if (op == "hyperlink") {
        r = {neu_sonst_alt(), {}, marken::hyperlink_kommentar(c, lang)};
    } else if (op == "kommentar") {
        r = {neu_sonst_alt(), {.rahmen = marken::BORDER_KOMMENTAR}, marken::kommentar_kommentar(c, lang)};
    } else if (op == "folge") {
        r = {neu_sonst_alt(), {.fuellung = marken::FILL_FOLGE}, marken::folge_kommentar(c, lang)};
    } else {
        r = {neu_sonst_alt(), {}, {}};
    }
    return r;
}

}  // namespace

// Row 0 holds the column heads and column 0 the row numbers, so grid row g and grid column i land
// in sheet row g + 1 and sheet column i + 1.
void _write_sheet(const Blatt& b, const SheetDiff& sd, std::string_view lang) {
    const Aussehen kopf = Aussehen{.fuellung = marken::FILL_HEAD, .rahmen = marken::BORDER}.mit(marken::FONT_HEAD);
    worksheet_freeze_panes(b.ws, 1, 1);
    worksheet_set_column(b.ws, 0, 0, 9, nullptr);
    text(b, 0, 0, tr("xl_row", lang), kopf);
    const int spalten = static_cast<int>(sd.col_letters.size());
    // Without columns the range would run from 1 back to 0 and take in the row number column.
    if (spalten > 0) worksheet_set_column(b.ws, 1, s(spalten), 18, nullptr);
    for (int i = 0; i < spalten; ++i) {
        const auto& [alt, neu] = sd.col_letters[static_cast<std::size_t>(i)];
        // A column without a new letter exists only in the old sheet; its old letter appears in
        // parentheses and in the font of deletions.
        const bool nur_alt = neu.empty();
        text(b, 0, i + 1, nur_alt ? "(" + to_utf8(alt) + ")" : to_utf8(neu),
             kopf.mit(nur_alt ? marken::FONT_DELETE : Aussehen{}).mit({.waagrecht = 1}));
    }
    // Merged first: merging writes the range's cells, which are then written with their own texts.
    for (const auto& [gz, gs, nz, ns] : sd.merges_grid) {
        // A single cell cannot be merged. For a range at grid row 2, column 1, with 3 rows and 2
        // columns, the merge covers sheet rows 3 to 5 and columns 2 to 3. A refused merge does not
        // stop the sheet.
        if (nz * ns <= 1) continue;
        if (worksheet_merge_range(b.ws, z(gz + 1), s(gs + 1), z(gz + nz), s(gs + ns), "", nullptr) != LXW_NO_ERROR)
            stille_ausnahme("output_xlsx._write_sheet:804");
    }
    const Aussehen rand{.rahmen = marken::BORDER, .senkrecht = 1, .umbruch = true};
    int zeile = 1;
    for (const RowDiff& r : sd.grid) {
        const bool eingefuegt = r.op == "insert", geloescht = r.op == "delete";
        Aussehen nummer{.schriftfarbe = marken::GRAU};
        if (eingefuegt) nummer = r.moved_from ? marken::FONT_MOVE_DST : marken::FONT_INSERT;
        if (geloescht) nummer = r.moved_to ? marken::FONT_MOVE_SRC : marken::FONT_DELETE;
        // Deleted rows carry their old number in parentheses, all others their new one.
        text(b, zeile, 0, geloescht ? "(" + std::to_string(r.row_old) + ")" : std::to_string(r.row_new),
             nummer.mit({.rahmen = marken::BORDER, .waagrecht = 1}));
        for (std::size_t i = 0; i < r.cells.size(); ++i) {
            const CellDiff& c = r.cells[i];
            const int spalte = static_cast<int>(i) + 1;
            Rasterzelle rz;
            // A cell changed while its row moved is marked at the row's destination only. Entries
            // with the op "folge" do not count, so such a cell looks like the rest of the moved
            // row.
            const CellDiff* im_zug = nullptr;
            if (eingefuegt && r.moved_from)
                for (const auto& [g, d] : r.move_aenderungen)
                    if (g == i && d.op != "folge") im_zug = &d;
            if (im_zug) {
                const CellDiff& d = *im_zug;
                rz = {!d.neu().empty() ? d.neu() : d.new_formula(),
                      {.fuellung = d.op == "change" ? marken::FILL_CHANGE : marken::FILL_FORMULA},
                      marken::wert_kommentar(d, lang), true};
                // The wording comes from the move's own entry d, not from c. On success the cell
                // is finished and the common path below must not overwrite it.
                if (rz.reich && reichtext(b, zeile, spalte, d.old(), d.neu(), rz.aussehen.mit(rand))) {
                    kommentar(b, zeile, spalte, rz.kommentar);
                    continue;
                }
                // Otherwise the common path would try rich text again, this time with the texts of
                // c.
                rz.reich = false;
            } else if (eingefuegt) {
                rz = {c.neu(), Aussehen{.fuellung = r.moved_from ? marken::FILL_MOVE : marken::FILL_INSERT}.mit(
                                   r.moved_from ? marken::FONT_MOVE_DST : marken::FONT_INSERT)};
            } else if (geloescht) {
                rz = {c.old(), Aussehen{.fuellung = r.moved_to ? marken::FILL_MOVE : marken::FILL_DELETE}.mit(
                                   r.moved_to ? marken::FONT_MOVE_SRC : marken::FONT_DELETE)};
            } else {
                rz = paarzelle(c, lang);
            }
            const Aussehen a = rz.aussehen.mit(rand);
            // Plain text is written when no rich text is wanted or when writing it failed.
            if (!(rz.reich && reichtext(b, zeile, spalte, c.old(), c.neu(), a)))
                text(b, zeile, spalte, to_utf8(rz.wert), a);
            if (!rz.kommentar.empty()) kommentar(b, zeile, spalte, rz.kommentar);
        }
        ++zeile;
    }
}

}  // namespace quarvel::spreadsheet::raster
