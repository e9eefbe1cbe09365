// The marks of the result workbook, fixed once for both of its roads: fills, fonts and borders of
// a finding, the comment texts that name what changed, the word-level rich text of a changed
// text cell, and the layout map that places a change record in the annotated copy. The grid
// sheet and the overview (written with libxlsxwriter) and the annotated copy (package editor)
// take them from here. Internal to the spreadsheet library.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/spreadsheet/spreadsheet.hpp"

namespace quarvel::spreadsheet::marken {

// A look of a cell; colours as 0xRRGGBB, 0 for none (black is never used by a mark).
struct Aussehen {
    std::uint32_t fuellung = 0;
    std::uint32_t schriftfarbe = 0;
    bool fett = false, kursiv = false, durchgestrichen = false, unterstrichen = false;
    double groesse = 0;  // points; 0 keeps the default
    int rahmen = 0;      // 0 none, 1 BORDER (thin), 2 BORDER_KOMMENTAR (medium)
    int waagrecht = 0;   // 0 default, 1 centred, 2 right
    int senkrecht = 0;   // 0 default, 1 top, 2 centred
    bool umbruch = false;
    friend auto operator<=>(const Aussehen&, const Aussehen&) = default;
    // The look with the parts of b that are set laid over it.
    Aussehen mit(const Aussehen& b) const;
};

inline constexpr std::uint32_t FILL_CHANGE = 0xFFE3D1, FILL_INSERT = 0xD9EAFF, FILL_DELETE = 0xFFE1E1,
                               FILL_FORMULA = 0xFFF2CC, FILL_FORMAT = 0xF0E6F6, FILL_FOLGE = 0xEFEFEF,
                               FILL_MOVE = 0xE2F0E2, FILL_HEAD = 0xF2F6FB;
inline constexpr std::uint32_t ROT = 0xC00000, BLAU = 0x0050B3, GRUEN = 0x1E7A3C, KOPFBLAU = 0x1F3864,
                               GRAU = 0x595959, RAHMENGRAU = 0xD0D7E2;
inline constexpr int BORDER = 1, BORDER_KOMMENTAR = 2;

inline constexpr Aussehen FONT_DELETE{.schriftfarbe = ROT, .durchgestrichen = true};
inline constexpr Aussehen FONT_INSERT{.schriftfarbe = BLAU};
inline constexpr Aussehen FONT_MOVE_SRC{.schriftfarbe = GRUEN, .durchgestrichen = true};
inline constexpr Aussehen FONT_MOVE_DST{.schriftfarbe = GRUEN, .unterstrichen = true};
inline constexpr Aussehen FONT_HEAD{.schriftfarbe = KOPFBLAU, .fett = true};

// The look of one grid cell's finding (fill, font, border) and whether it carries a comment.
struct Befundmarke {
    Aussehen aussehen;
    bool kommentar = false;
};

// Comment texts; lines joined by a line feed, empty values written as an en dash.
std::string wert_kommentar(const CellDiff& c, std::string_view lang);
std::string formel_kommentar_raster(const CellDiff& c, std::string_view lang);
std::string formel_kommentar_kopie(const CellDiff& c, std::string_view lang);
std::string format_kommentar(const CellDiff& c, std::string_view lang);
std::string kommentar_kommentar(const CellDiff& c, std::string_view lang);
std::string hyperlink_kommentar(const CellDiff& c, std::string_view lang);
std::string folge_kommentar(const CellDiff& c, std::string_view lang);
std::string zeile_geloescht_kommentar(int zeile_alt, std::string_view lang);
std::string verschoben_kommentar(int a, int b, std::string_view lang);

// One run of a word-level rich text: "equal", "delete" or "insert" and its text (UTF-8).
struct Lauf {
    std::string art;
    std::string text;
};
// The runs of a changed text, each non-empty segment with one blank appended and the last run
// without trailing blanks; nothing when word_diff gives no segments.
std::optional<std::vector<Lauf>> _rich_change(std::u32string_view old, std::u32string_view neu);

// Where the annotated copy put the rows and columns of one paired sheet.
struct Lagekarte {
    std::map<int, int> zeilen_neu;  // revised row -> copy row
    std::map<int, int> zeilen_alt;  // original row -> copy row, for re-inserted deleted rows
    std::map<std::u32string, int> spalten_neu;  // revised column letter -> copy column
    std::map<std::u32string, int> spalten_alt;  // original column letter -> copy column
    int zeilen_neu_max = 0;
    int zeilen_aus = 0;
    int spalten_neu_max = 0;
    int spalten_versatz = 0;
};
// Sheet name of a paired SheetDiff -> (title of its sheet in the copy, its layout map).
using Lagen = std::map<std::u32string, std::pair<std::string, Lagekarte>>;

struct Zellort {
    std::string blatt;   // sheet title in the copy
    std::string spalte;  // column letters
    int zeile = 0;
};
// The place of a change record in the annotated copy, or nothing. A place beyond the row limit
// ("jenseits") is the first column of its first revised row, as it stands in the copy.
std::optional<Zellort> _zelllage(const ChangeRecord& chg, const Lagen& lage);
// The revised rows of a place beyond the row limit as they stand in the copy (which shows deleted
// rows again above them), first and last; nothing for a place with deleted rows only.
std::optional<std::pair<int, int>> _jenseitszeilen_in_kopie(const ChangeRecord& chg, const Lagen& lage);
std::optional<Zellort> _jenseitslage(const ChangeRecord& chg, const Lagen& lage);

// A row or column of the revised sheet in the copy, or nothing.
std::optional<int> _zeile_in_kopie(const Lagekarte& k, int zeile);
std::optional<int> _spalte_in_kopie(const Lagekarte& k, int spalte);

}  // namespace quarvel::spreadsheet::marken
