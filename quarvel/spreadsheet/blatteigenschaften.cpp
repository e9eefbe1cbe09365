// The sheet properties of a sheet pair: protection, hidden sheet, rows and columns, explicit sizes,
// merged cells, object counts, data validations and conditional formats. Ranges and rows of the
// old sheet are first carried into the new sheet's coordinates, so that a property that merely
// followed an inserted row or column is not reported.
#include <algorithm>
#include <cmath>

#include "quarvel/base/text.hpp"
#include "quarvel/spreadsheet/vergleich.hpp"
#include "quarvel/spreadsheet/werte.hpp"

namespace quarvel::spreadsheet {

namespace {

// Upper limit on the entries listed in one finding on sizes or merged cells.
constexpr std::size_t HOECHSTENS_EINTRAEGE = 12;

std::u32string zahl(long n) { return text::from_utf8(std::to_string(n)); }

// The numbers of the set carried through the map; numbers that map to none are dropped.
std::set<int> abgebildet(const std::set<int>& nummern, const Positionskarte& karte) {
    std::set<int> aus;
    for (int n : nummern)
        if (const std::optional<int> z = karte(n)) aus.insert(*z);
    return aus;
}

// set_difference needs both inputs sorted, which std::set provides. The result arrives in
// ascending order, so inserting at the end is cheap.
std::set<int> ohne(const std::set<int>& a, const std::set<int>& b) {
    std::set<int> aus;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(aus, aus.end()));
    return aus;
}

std::u32string buchstaben(const std::set<int>& spalten) {
    std::vector<std::u32string> teile;
    for (int s : spalten) teile.push_back(col_letter(s));
    return text::join(teile, U", ");
}

// Splits at the first colon followed by a blank. In "A1:B5: >10" the colon inside the range has no
// blank after it, so the parts are "A1:B5" and ">10". Without a separator this half is empty and
// nach_doppelpunkt gives the whole text.
std::u32string vor_doppelpunkt(std::u32string_view t) {
    const std::size_t k = t.find(U": ");
    return std::u32string(k == std::u32string_view::npos ? std::u32string_view() : t.substr(0, k));
}
std::u32string nach_doppelpunkt(std::u32string_view t) {
    const std::size_t k = t.find(U": ");
    return std::u32string(k == std::u32string_view::npos ? t : t.substr(k + 2));
}

// The findings of one kind of rule (validation or condformat).
void regeln_vergleichen(SheetDiff& sd, const std::string& art, const std::vector<Regel>& alt,
                        const std::vector<Regel>& neu, const Positionskarte& zk, const Positionskarte& sk) {
    // Both sides are brought to the same form "range: rule", the old ones in the new sheet's
    // coordinates, so that equal rules cancel out in the set differences below. Duplicates within
    // a sheet collapse into one.
    std::set<std::u32string> alte, neue;
    for (const auto& [bereich, regel] : alt) alte.insert(_regeltext(bereich, regel, zk, sk));
    for (const auto& [bereich, regel] : neu) neue.insert(bereich + U": " + regel);
    std::vector<std::u32string> hinzu, weg;
    std::set_difference(neue.begin(), neue.end(), alte.begin(), alte.end(), std::back_inserter(hinzu));
    std::set_difference(alte.begin(), alte.end(), neue.begin(), neue.end(), std::back_inserter(weg));
    std::vector<Blattbefund> paare;
    // A rule whose text is equal but whose range differs becomes one finding with both sides. For
    // example, "A1:A5: >10" against "A1:A9: >10" is a changed range, not one removal and one
    // addition.
    for (const std::u32string& h : hinzu) {
        const std::u32string teil = nach_doppelpunkt(h);
        const auto partner =
            std::find_if(weg.begin(), weg.end(), [&](const std::u32string& w) { return nach_doppelpunkt(w) == teil; });
        if (partner == weg.end()) {
            sd.blattbefunde.push_back({art, {}, h});
            continue;
        }
        paare.push_back({art, vor_doppelpunkt(*partner) + U": " + nach_doppelpunkt(*partner),
                         vor_doppelpunkt(h) + U": " + nach_doppelpunkt(h)});
        // Each old rule is used for one pair only; what remains in weg after the loop is reported
        // as removed.
        weg.erase(partner);
    }
    for (const std::u32string& w : weg) sd.blattbefunde.push_back({art, w, {}});
    // The pairs go in last, so the findings of one kind run additions, removals, changed ranges.
    sd.blattbefunde.insert(sd.blattbefunde.end(), paare.begin(), paare.end());
}

}  // namespace

// Joins consecutive numbers into ranges: {3, 4, 5, 9} gives "3-5, 9". The inner loop moves the
// iterator past the whole range, which is why the outer loop has no step of its own. An empty set
// gives an empty text.
std::u32string _bereichstext(const std::set<int>& nummern) {
    std::vector<std::u32string> teile;
    for (auto it = nummern.begin(); it != nummern.end();) {
        const int erste = *it;
        int letzte = erste;
        for (++it; it != nummern.end() && *it == letzte + 1; ++it) letzte = *it;
        teile.push_back(erste == letzte ? zahl(erste) : zahl(erste) + U"-" + zahl(letzte));
    }
    return text::join(teile, U", ");
}

// zeile counts from 1; a number outside the stored rows gives an empty text. Cells that are empty
// after stripping do not count towards hoechstens, and each text is cut to 40 characters.
std::u32string _zeileninhalt(const Sheet& blatt, int zeile, std::size_t hoechstens) {
    if (zeile < 1 || static_cast<std::size_t>(zeile) > blatt.rows.size()) return {};
    std::vector<std::u32string> teile;
    for (const Cell& c : blatt.rows[static_cast<std::size_t>(zeile) - 1]) {
        if (teile.size() >= hoechstens) break;
        // The stored value stands in only when there is no display text at all. The choice is made
        // before stripping, so a display text of blanks alone adds nothing.
        const std::u32string t = text::strip(!c.disp().empty() ? c.disp() : c.value());
        if (!t.empty()) teile.push_back(t.substr(0, 40));
    }
    return text::join(teile, U" | ");
}

std::u32string _zeilen_mit_inhalt(const std::set<int>& nummern, const Sheet& blatt, std::size_t hoechstens) {
    const std::u32string bereich = _bereichstext(nummern);
    std::vector<std::u32string> eintraege;
    std::size_t k = 0;
    for (int n : nummern) {
        // Counts the rows looked at, including empty ones, so hoechstens limits the rows and not
        // the entries. Rows 3 and 4 with content only in row 3 give "3-4 (3: Total | 10)".
        if (k++ >= hoechstens) break;
        const std::u32string inhalt = _zeileninhalt(blatt, n);
        if (!inhalt.empty()) eintraege.push_back(zahl(n) + U": " + inhalt);
    }
    if (eintraege.empty()) return bereich;
    if (nummern.size() > hoechstens) eintraege.push_back(U"…");
    return bereich + U" (" + text::join(eintraege, U"; ") + U")";
}

std::u32string _verbundtext(const Bereich& b) {
    return col_letter(b.erste_spalte) + zahl(b.erste_zeile) + U":" + col_letter(b.letzte_spalte) + zahl(b.letzte_zeile);
}

// Carries a rule's range and its text into the new coordinates. The range may list several areas
// separated by blanks, and each is mapped on its own.
std::u32string _regeltext(std::u32string_view bereich, std::u32string_view text_, const Positionskarte& zk,
                          const Positionskarte& sk) {
    std::u32string bereich_neu, regel_neu;
    // Range and rule are mapped in separate try blocks, so a failure in one does not undo the
    // other. bereich_neu is assigned only after all its parts have succeeded; on an exception the
    // whole range keeps its old form, never a mix of both.
    try {
        std::vector<std::u32string> teile;
        for (const std::u32string& teil : text::split(bereich, U" "))
            teile.push_back(bezuege_abbilden(teil, &zk, &sk));
        bereich_neu = text::join(teile, U" ");
    } catch (const std::exception&) {
        bereich_neu = std::u32string(bereich);
    }
    try {
        regel_neu = bezuege_abbilden(text_, &zk, &sk);
    } catch (const std::exception&) {
        regel_neu = std::u32string(text_);
    }
    return bereich_neu + U": " + regel_neu;
}

// Compares column widths or row heights and reports all differences of one kind as a single
// finding. The old sizes are first renumbered through karte; sizes of rows or columns without a
// counterpart drop out.
void _masse_vergleichen(SheetDiff& sd, const std::string& art, const std::map<int, double>& alt,
                        const std::map<int, double>& neu, const Positionskarte& karte, double alt_standard,
                        double neu_standard, int hoechst, const std::function<std::u32string(int)>& bezeichner) {
    std::map<int, double> alt_neu;
    for (const auto& [n, groesse] : alt)
        if (const std::optional<int> z = karte(n)) alt_neu[*z] = groesse;
    // Only numbers with an explicit size on at least one side are visited. A changed sheet default
    // therefore shows up only where one side sets a size of its own.
    std::set<int> nummern;
    for (const auto& [n, g] : alt_neu) nummern.insert(n);
    for (const auto& [n, g] : neu) nummern.insert(n);
    const auto groesse = [](const std::map<int, double>& m, int n, double standard) -> std::optional<double> {
        if (const auto it = m.find(n); it != m.end()) return it->second;
        // The size falls back from the explicit value to the sheet default, and a default of 0
        // counts as not given. The missing value is later shown as MASS_STANDARD.
        if (standard != 0.0) return standard;
        return std::nullopt;
    };
    const auto als_text = [](std::optional<double> g) {
        return g ? _zahltext(*g) : std::u32string(MASS_STANDARD);
    };
    std::vector<std::u32string> alte, neue;
    int geaendert = 0;
    for (int n : nummern) {
        if (n > hoechst) continue;
        const std::optional<double> a = groesse(alt_neu, n, alt_standard);
        const std::optional<double> b = groesse(neu, n, neu_standard);
        if (!a && !b) continue;
        // Differences below 0.05 count as equal: 8.43 against 8.45 is ignored, 8.43 against 9 is
        // reported. A size on one side only is always a change.
        if (a && b && std::abs(*a - *b) < 0.05) continue;
        ++geaendert;
        // Both lists grow together, so the entries of the old and new text match by position.
        // Further changes are still counted: with 15 of them, 12 are listed, the dots are added
        // and n_masse rises by 15.
        if (alte.size() < HOECHSTENS_EINTRAEGE) {
            alte.push_back(bezeichner(n) + U": " + als_text(a));
            neue.push_back(bezeichner(n) + U": " + als_text(b));
        }
    }
    if (geaendert == 0) return;
    sd.n_masse += geaendert;
    std::u32string alt_text = text::join(alte, U"; ");
    std::u32string neu_text = text::join(neue, U"; ");
    if (static_cast<std::size_t>(geaendert) > HOECHSTENS_EINTRAEGE) {
        alt_text += U"; …";
        neu_text += U"; …";
    }
    sd.blattbefunde.push_back({art, std::move(alt_text), std::move(neu_text)});
}

// Adds the findings of one sheet pair to sd. zk carries old row numbers and sk old column numbers
// into the new sheet; old numbers must pass through them before they are compared with new ones.
// The order of the blocks is the order of the findings.
void _blatteigenschaften_vergleichen(SheetDiff& sd, const Sheet& old, const Sheet& neu, const Positionskarte& zk,
                                     const Positionskarte& sk, bool masse) {
    if (old.schutz != neu.schutz)
        sd.blattbefunde.push_back({"protect", old.schutz ? U"1" : U"0", neu.schutz ? U"1" : U"0"});
    if (old.versteckt != neu.versteckt) sd.blattbefunde.push_back({neu.versteckt ? "sheet_hidden" : "sheet_shown", {}, {}});

    // A hidden row that was deleted has no new number and drops out here, so it is not reported as
    // shown again.
    const std::set<int> zeilen_alt = abgebildet(old.zeilen_versteckt, zk);
    if (const std::set<int> neu_versteckt = ohne(neu.zeilen_versteckt, zeilen_alt); !neu_versteckt.empty())
        sd.blattbefunde.push_back({"row_hidden", {}, _zeilen_mit_inhalt(neu_versteckt, neu)});
    // The rows come from the old sheet's set but already carry new numbers, so their content must
    // be read from neu.
    if (const std::set<int> gezeigt = ohne(zeilen_alt, neu.zeilen_versteckt); !gezeigt.empty())
        sd.blattbefunde.push_back({"row_shown", _zeilen_mit_inhalt(gezeigt, neu), {}});

    if (masse) {
        // The larger of the two sheets sets the limit, so sizes at the end of the longer sheet
        // still count while those beyond both are passed over.
        const int spalten = static_cast<int>(std::max(old.ncols(), neu.ncols()));
        const int zeilen = static_cast<int>(std::max(old.rows.size(), neu.rows.size()));
        _masse_vergleichen(sd, "col_width", old.spaltenbreiten, neu.spaltenbreiten, sk, old.breite_standard,
                           neu.breite_standard, spalten, [](int n) { return col_letter(n); });
        _masse_vergleichen(sd, "row_height", old.zeilenhoehen, neu.zeilenhoehen, zk, old.hoehe_standard,
                           neu.hoehe_standard, zeilen, [](int n) { return zahl(n); });
    }

    const std::set<int> spalten_alt = abgebildet(old.spalten_versteckt, sk);
    if (const std::set<int> versteckt = ohne(neu.spalten_versteckt, spalten_alt); !versteckt.empty())
        sd.blattbefunde.push_back({"col_hidden", {}, buchstaben(versteckt)});
    if (const std::set<int> gezeigt = ohne(spalten_alt, neu.spalten_versteckt); !gezeigt.empty())
        sd.blattbefunde.push_back({"col_shown", buchstaben(gezeigt), {}});

    // A merged range is carried over only if both its edge rows and both its edge columns still
    // exist. If one was deleted, the range drops out: it is not reported as removed, and the range
    // the new sheet has in its place counts as added.
    std::set<Bereich> verbund_alt;
    for (const Bereich& b : old.merges) {
        const auto z1 = zk(b.erste_zeile), z2 = zk(b.letzte_zeile);
        const auto s1 = sk(b.erste_spalte), s2 = sk(b.letzte_spalte);
        if (z1 && z2 && s1 && s2) verbund_alt.insert({*z1, *s1, *z2, *s2});
    }
    const std::set<Bereich> verbund_neu(neu.merges.begin(), neu.merges.end());
    const auto verbundliste = [](const std::set<Bereich>& a, const std::set<Bereich>& b) {
        std::vector<std::u32string> teile;
        for (const Bereich& x : a) {
            // Shared ranges are skipped before the limit is tested, so only ranges that are
            // reported use it up.
            if (b.count(x)) continue;
            if (teile.size() >= HOECHSTENS_EINTRAEGE) break;
            teile.push_back(_verbundtext(x));
        }
        return text::join(teile, U", ");
    };
    if (const std::u32string t = verbundliste(verbund_neu, verbund_alt); !t.empty())
        sd.blattbefunde.push_back({"merge_add", {}, t});
    if (const std::u32string t = verbundliste(verbund_alt, verbund_neu); !t.empty())
        sd.blattbefunde.push_back({"merge_del", t, {}});

    // Collects the kinds of object from both sheets, so that a kind present in only one is
    // compared too. The missing side counts as 0: two objects that disappear give "2" and "0".
    std::set<std::string> schluessel;
    for (const auto& [k, n] : old.objekte) schluessel.insert(k);
    for (const auto& [k, n] : neu.objekte) schluessel.insert(k);
    for (const std::string& k : schluessel) {
        const auto anzahl = [&](const Sheet& s) {
            const auto it = s.objekte.find(k);
            return it == s.objekte.end() ? 0 : it->second;
        };
        if (anzahl(old) != anzahl(neu)) sd.blattbefunde.push_back({"objekt_" + k, zahl(anzahl(old)), zahl(anzahl(neu))});
    }

    // Both kinds of rule take the same path; only the name of the finding and the lists differ.
    regeln_vergleichen(sd, "validation", old.gueltigkeit, neu.gueltigkeit, zk, sk);
    regeln_vergleichen(sd, "condformat", old.bedingt, neu.bedingt, zk, sk);
}

}  // namespace quarvel::spreadsheet
