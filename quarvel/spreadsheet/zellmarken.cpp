// The marks and comment texts of the result workbook, and the place of a change in the copy.
#include "quarvel/spreadsheet/zellmarken.hpp"

#include <charconv>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/spreadsheet/output_xlsx.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet::marken {

using text::to_utf8;
using text::from_utf8;
using text::strip;
using text::upper;

namespace {

const std::string STRICH = "\u2013";

// Only an empty text becomes the dash; a value made of blanks is shown as it is.
std::string oder_strich(std::u32string_view t) { return t.empty() ? STRICH : to_utf8(t); }

// The line carries no line feed of its own: callers put one between lines, so a comment ends
// without one.
std::string zeile(std::string_view key, std::u32string_view wert, std::string_view lang) {
    return tr(key, lang) + ": " + oder_strich(wert);
}

// Both lines are written even when one formula is empty: a removed "=A1" gives "=A1" in the first
// line and the dash in the second.
std::string formelzeilen(const CellDiff& c, std::string_view lang) {
    return zeile("xl_old_formula", c.old_formula(), lang) + "\n" + zeile("xl_new_formula", c.new_formula(), lang);
}

std::string wertpaar(std::u32string_view alt, std::u32string_view neu, std::string_view lang) {
    return zeile("xl_old", alt, lang) + "\n" + zeile("xl_new", neu, lang);
}

bool hat_formel(const CellDiff& c) { return !c.old_formula().empty() || !c.new_formula().empty(); }

}  // namespace

// Zero and false mean "not set", so b can add to or replace parts of this look but cannot clear
// them. FONT_DELETE.mit(FONT_HEAD) gives text in KOPFBLAU that is bold and still struck through.
Aussehen Aussehen::mit(const Aussehen& b) const {
    Aussehen a = *this;
    if (b.fuellung) a.fuellung = b.fuellung;
    if (b.schriftfarbe) a.schriftfarbe = b.schriftfarbe;
    a.fett = a.fett || b.fett;
    a.kursiv = a.kursiv || b.kursiv;
    a.durchgestrichen = a.durchgestrichen || b.durchgestrichen;
    a.unterstrichen = a.unterstrichen || b.unterstrichen;
    if (b.groesse > 0) a.groesse = b.groesse;
    if (b.rahmen) a.rahmen = b.rahmen;
    if (b.waagrecht) a.waagrecht = b.waagrecht;
    if (b.senkrecht) a.senkrecht = b.senkrecht;
    a.umbruch = a.umbruch || b.umbruch;
    return a;
}

// Of the two values only the old one is written; a formula on either side adds both formula lines.
std::string wert_kommentar(const CellDiff& c, std::string_view lang) {
    std::string t = zeile("xl_old", c.old(), lang);
    if (hat_formel(c)) t += "\n" + formelzeilen(c, lang);
    return t;
}

std::string formel_kommentar_raster(const CellDiff& c, std::string_view lang) {
    std::string t = formelzeilen(c, lang);
    if (c.old() != c.neu()) t += "\n" + wertpaar(c.old(), c.neu(), lang);
    return t;
}

std::string formel_kommentar_kopie(const CellDiff& c, std::string_view lang) {
    std::string t;
    // The two tests differ when exactly one side has a formula: old "=A1" and new empty compare
    // false with true and give the "formula_weg" heading. A formula on both sides, or on neither,
    // gets no heading.
    if (c.old_formula().empty() != c.new_formula().empty())
        t = _kind_label(c.new_formula().empty() ? "formula_weg" : "formula_neu", lang) + "\n";
    return t + formel_kommentar_raster(c, lang);
}

std::string format_kommentar(const CellDiff& c, std::string_view lang) {
    return _kind_label("format", lang) + "\n" +
           wertpaar(_describe_format(c.old_fmt(), lang), _describe_format(c.new_fmt(), lang), lang);
}

std::string kommentar_kommentar(const CellDiff& c, std::string_view lang) {
    return _kind_label("comment", lang) + "\n" + wertpaar(c.old_kommentar(), c.new_kommentar(), lang);
}

std::string hyperlink_kommentar(const CellDiff& c, std::string_view lang) {
    return _kind_label("hyperlink", lang) + "\n" + wertpaar(c.old_hyperlink(), c.new_hyperlink(), lang);
}

std::string folge_kommentar(const CellDiff& c, std::string_view lang) {
    const std::string_view a = c.folge_art;
    // The key is built from folge_art only for the three kinds named here. An empty or other kind
    // takes the general text, so tr is not asked for a key made from an unlisted kind.
    std::string t = a == "nummer" || a == "bezug" || a == "neuberechnet" ? tr("xl_k_folge_" + std::string(a), lang)
                                                                         : tr("xl_k_folge", lang);
    // Formulas take precedence: for a cell that has one, a changed result is not mentioned.
    if (hat_formel(c)) t += "\n" + formelzeilen(c, lang);
    else if (c.old() != c.neu()) t += "\n" + zeile("xl_old", c.old(), lang);
    return t;
}

std::string zeile_geloescht_kommentar(int zeile_alt, std::string_view lang) {
    return _kind_label("row_del", lang) + " (" + std::to_string(zeile_alt) + ")";
}

std::string verschoben_kommentar(int a, int b, std::string_view lang) {
    return tr("xl_move_note", lang, {{"a", a}, {"b", b}});
}

std::optional<std::vector<Lauf>> _rich_change(std::u32string_view old, std::u32string_view neu) {
    const auto segmente = word_diff(old, neu);
    if (!segmente) return std::nullopt;
    std::vector<Lauf> laeufe;
    for (const auto& [op, text] : *segmente) {
        // Without this test an empty segment would become a run holding just the appended blank.
        if (text.empty()) continue;
        // The blank keeps neighbouring runs apart: "Der" and "650" become "Der " and "650 ", and
        // the trimming below turns the last one into "650".
        laeufe.push_back({op, to_utf8(text) + " "});
    }
    if (laeufe.empty()) return std::nullopt;
    std::string& letzter = laeufe.back().text;
    while (!letzter.empty() && letzter.back() == ' ') letzter.pop_back();
    // A last run of blanks alone is dropped, which may empty the list. The reference letzter is
    // invalid after this.
    if (letzter.empty()) laeufe.pop_back();
    if (laeufe.empty()) return std::nullopt;
    return laeufe;
}

std::optional<int> _zeile_in_kopie(const Lagekarte& k, int zeile) {
    if (const auto t = k.zeilen_neu.find(zeile); t != k.zeilen_neu.end()) return t->second;
    // Rows behind the last mapped one keep their distance to it: with zeilen_neu_max 100 and
    // zeilen_aus 104, row 120 lands on 124. A row up to the maximum that has no entry gets no
    // place.
    if (k.zeilen_neu_max > 0 && zeile > k.zeilen_neu_max) return zeile + (k.zeilen_aus - k.zeilen_neu_max);
    return std::nullopt;
}

std::optional<int> _spalte_in_kopie(const Lagekarte& k, int spalte) {
    if (const auto t = k.spalten_neu.find(col_letter(spalte)); t != k.spalten_neu.end()) return t->second;
    // Same idea for columns, with the shift stored ready-made: with spalten_neu_max 5 and
    // spalten_versatz 2, column 7 lands on 9.
    if (spalte > k.spalten_neu_max) return spalte + k.spalten_versatz;
    return std::nullopt;
}

std::optional<std::pair<int, int>> _jenseitszeilen_in_kopie(const ChangeRecord& chg, const Lagen& lage) {
    const auto blatt = lage.find(chg.sheet);
    if (blatt == lage.end() || chg.neu.empty()) return std::nullopt;
    // The revised rows: "20143" or "20143-20150".
    const std::string t = to_utf8(chg.neu);
    int von = 0, bis = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), von);
    // Text without a leading number, a number too large for int, and rows below 1 all end here.
    if (fehler != std::errc() || von < 1) return std::nullopt;
    bis = von;
    if (ende != t.data() + t.size()) {
        if (*ende != '-') return std::nullopt;
        const auto [ende2, fehler2] = std::from_chars(ende + 1, t.data() + t.size(), bis);
        // The second number must use up the rest of the text and not lie before the first:
        // "20143-20150x" and "20150-20143" give nothing.
        if (fehler2 != std::errc() || ende2 != t.data() + t.size() || bis < von) return std::nullopt;
    }
    const auto a = _zeile_in_kopie(blatt->second.second, von), b = _zeile_in_kopie(blatt->second.second, bis);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

std::optional<Zellort> _jenseitslage(const ChangeRecord& chg, const Lagen& lage) {
    const auto zeilen = _jenseitszeilen_in_kopie(chg, lage);
    if (!zeilen) return std::nullopt;
    // at() cannot throw here, because _jenseitszeilen_in_kopie gives rows only for a sheet it
    // found in lage.
    const auto& [titel, k] = lage.at(chg.sheet);
    const int spalte = _spalte_in_kopie(k, 1).value_or(1);
    return Zellort{titel, to_utf8(col_letter(spalte)), zeilen->first};
}

std::optional<Zellort> _zelllage(const ChangeRecord& chg, const Lagen& lage) {
    static const std::set<std::string_view> ZELLARTEN = {"change",      "typ",        "formula",     "formula_weg",
                                                         "formula_neu", "comment",    "zell_del",    "zell_ins",
                                                         "folge_bezug", "folge_neuberechnet", "folge_nummer",
                                                         "hyperlink"};
    // This kind comes before the set test because its place is read from the row numbers in
    // chg.neu, not from a cell address.
    if (chg.kind == "jenseits") return _jenseitslage(chg, lage);
    if (!ZELLARTEN.contains(chg.kind)) return std::nullopt;
    const auto blatt = lage.find(chg.sheet);
    if (blatt == lage.end()) return std::nullopt;
    // The address is split after its leading letters: " b12 " becomes "B12", then "B" and "12". An
    // address such as "$B$12" has no leading letter and gets no place.
    const std::u32string bezug = upper(strip(chg.cell));
    std::size_t i = 0;
    while (i < bezug.size() && bezug[i] >= U'A' && bezug[i] <= U'Z') ++i;
    const std::u32string buchstaben = bezug.substr(0, i);
    const std::u32string ziffern = bezug.substr(i);
    // Seven digits at most keep the number within int, and the digit test below keeps std::stoi
    // from throwing.
    if (buchstaben.empty() || ziffern.empty() || ziffern.size() > 7) return std::nullopt;
    for (char32_t c : ziffern)
        if (c < U'0' || c > U'9') return std::nullopt;
    const int nummer = std::stoi(to_utf8(ziffern));
    const Lagekarte& k = blatt->second.second;
    std::optional<int> zeile, spalte;
    // Looks a key up in one of the four maps. Rows and columns behind the mapped range are not
    // shifted here, unlike in _zeile_in_kopie and _spalte_in_kopie.
    const auto von = [](const auto& karte, const auto& schluessel) -> std::optional<int> {
        const auto t = karte.find(schluessel);
        return t == karte.end() ? std::nullopt : std::optional<int>(t->second);
    };
    // The original numbering is used only if the revised map lacks this row number. With 12 -> 14
    // in zeilen_alt and no 12 in zeilen_neu, a deleted cell in row 12 is placed in row 14.
    if (chg.kind == "zell_del" && k.zeilen_alt.contains(nummer) && !k.zeilen_neu.contains(nummer)) {
        zeile = von(k.zeilen_alt, nummer);
        spalte = von(k.spalten_alt, buchstaben);
    } else {
        zeile = von(k.zeilen_neu, nummer);
        spalte = von(k.spalten_neu, buchstaben);
        // A column letter that only the original sheet has can still be placed; where both maps
        // know the letter, the revised one wins.
        if (!spalte) spalte = von(k.spalten_alt, buchstaben);
    }
    if (!zeile || !spalte) return std::nullopt;
    return Zellort{blatt->second.first, to_utf8(col_letter(*spalte)), *zeile};
}

}  // namespace quarvel::spreadsheet::marken
