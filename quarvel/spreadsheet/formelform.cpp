/*
 * Scans formula text for cell references and rewrites them, so that two formulas can be compared
 * wherever they stand. One scanner, _durchlaufen, copies literals, quoted names and bracketed
 * parts untouched and hands each reference to a callback; the R1C1 form, the shift and the mapping
 * through row and column maps differ only in that callback. gleichbedeutend sits on top: it
 * normalises both texts, then tries the maps and finally the relative form. Normalisation comes
 * after any rewriting, because it drops blanks and quotes from the text.
 */
#include "quarvel/spreadsheet/formelform.hpp"

#include <string>

#include "quarvel/base/text.hpp"

namespace quarvel::spreadsheet {

std::size_t literal_schluss(std::u32string_view f, std::size_t i, char32_t zeichen) {
    for (std::size_t k = i + 1; k < f.size(); ++k) {
        if (f[k] != zeichen) continue;
        // A doubled character stands for one inside the literal, so both are skipped. In "a""b"
        // opened at 0, the pair at 2 and 3 is passed over and the quote at 5 closes, giving 6.
        if (k + 1 < f.size() && f[k + 1] == zeichen) {
            ++k;
            continue;
        }
        return k + 1;
    }
    return std::u32string_view::npos;
}

namespace {

bool ascii_buchstabe(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
bool ziffer(char32_t c) { return c >= U'0' && c <= U'9'; }
// Letters from U+00C0 to U+024F count only in sheet names; the letters of a reference are ASCII.
bool erweitert(char32_t c) { return c >= 0xC0 && c <= 0x24F; }

// Characters a reference or an unquoted sheet name may not directly follow.
bool namenszeichen(char32_t c) { return ascii_buchstabe(c) || ziffer(c) || c == U'_' || c == U'.'; }

// Stops a match in the middle of a name: TAXE2 fails at T for having four letters, and without
// this test the scan would then find AXE2 inside it.
bool kann_beginnen(std::u32string_view f, std::size_t i) { return i == 0 || !namenszeichen(f[i - 1]); }

// The end of a literal opened at i by `zeichen`: the index after its closing character, or the
// end of the text.
std::size_t literal_ende(std::u32string_view f, std::size_t i, char32_t zeichen) {
    // An unclosed literal gives npos, the largest value, so the minimum turns it into the end of
    // the text and callers can use it directly in substr.
    return std::min(literal_schluss(f, i, zeichen), f.size());
}

std::u32string ohne_doppelte(std::u32string_view s, char32_t zeichen) {
    std::u32string r;
    for (std::size_t k = 0; k < s.size(); ++k) {
        r.push_back(s[k]);
        if (s[k] == zeichen && k + 1 < s.size() && s[k + 1] == zeichen) ++k;
    }
    return r;
}

// An unquoted sheet qualifier at i: its name, and the index after its "!".
std::optional<std::pair<std::u32string, std::size_t>> blattname_bei(std::u32string_view f, std::size_t i) {
    std::size_t k = i;
    while (k < f.size() && (namenszeichen(f[k]) || erweitert(f[k]))) ++k;
    // The name must be non-empty and followed directly by "!". "Umsatz!A1" at 0 gives the name
    // "Umsatz" and index 7, where the reference begins.
    if (k == i || k >= f.size() || f[k] != U'!') return std::nullopt;
    return std::pair{std::u32string(f.substr(i, k - i)), k + 1};
}

// A reference at i: the reference and the index after it.
std::optional<std::pair<Bezug, std::size_t>> bezug_bei(std::u32string_view f, std::size_t i) {
    Bezug b;
    std::size_t k = i;
    if (k < f.size() && f[k] == U'$') {
        b.spalte_absolut = true;
        ++k;
    }
    const std::size_t buchstaben_ab = k;
    while (k < f.size() && ascii_buchstabe(f[k])) ++k;
    const std::size_t buchstaben = k - buchstaben_ab;
    // Three letters suffice for the last column, XFD (16384), so a longer run is a name.
    if (buchstaben < 1 || buchstaben > 3) return std::nullopt;
    b.spalte = spalte_zu_nummer(f.substr(buchstaben_ab, buchstaben));
    if (k < f.size() && f[k] == U'$') {
        b.zeile_absolut = true;
        ++k;
    }
    const std::size_t ziffern_ab = k;
    while (k < f.size() && ziffer(f[k])) ++k;
    const std::size_t ziffern = k - ziffern_ab;
    // Seven digits suffice for row 1048576 and keep the sum below well inside an int. The count is
    // tested first because f[ziffern_ab] may lie past the end when there are no digits.
    if (ziffern < 1 || ziffern > 7 || f[ziffern_ab] == U'0') return std::nullopt;
    // A letter, underscore or bracket right after the digits means a name or a function: LOG10( is
    // not column LOG, row 10.
    if (k < f.size() && (ascii_buchstabe(f[k]) || ziffer(f[k]) || f[k] == U'_' || f[k] == U'(')) return std::nullopt;
    b.zeile = 0;
    for (std::size_t z = ziffern_ab; z < k; ++z) b.zeile = b.zeile * 10 + static_cast<int>(f[z] - U'0');
    // Three letters and seven digits can still exceed the grid: XFE1 is column 16385 and stays
    // plain text.
    if (b.spalte > MAX_SPALTE || b.zeile > MAX_ZEILE) return std::nullopt;
    return std::pair{b, k};
}

// Decides whether vereinheitlichen may drop the quotes. It must refuse names that would read
// differently without them, such as 2024, which starts with a digit, or Q1, which is a cell.
bool braucht_keine_anfuehrung(std::u32string_view name) {
    if (name.empty()) return false;
    const char32_t erstes = name.front();
    if (!(ascii_buchstabe(erstes) || erweitert(erstes) || erstes == U'_')) return false;
    for (char32_t c : name)
        if (!(namenszeichen(c) || erweitert(c))) return false;
    // Not a cell reference (one to three letters and digits) and not R<digits>C<digits>.
    std::size_t k = 0;
    while (k < name.size() && ascii_buchstabe(name[k])) ++k;
    if (k >= 1 && k <= 3 && k < name.size()) {
        std::size_t z = k;
        while (z < name.size() && ziffer(name[z])) ++z;
        if (z == name.size()) return false;
    }
    const std::u32string gross = text::upper(name);
    // The digits may be missing on both sides, so RC and R1C1 alike keep their quotes.
    if (gross.front() == U'R') {
        std::size_t z = 1;
        while (z < gross.size() && ziffer(gross[z])) ++z;
        if (z < gross.size() && gross[z] == U'C') {
            ++z;
            while (z < gross.size() && ziffer(gross[z])) ++z;
            if (z == gross.size()) return false;
        }
    }
    return true;
}

// No map means the number stays as it is; an empty result from a map means the row or column has
// no counterpart.
std::optional<int> abbilden(const Positionskarte* karte, int nummer) {
    if (!karte) return nummer;
    return (*karte)(nummer);
}

std::u32string zahl(long n) { return text::from_utf8(std::to_string(n)); }

}  // namespace

int spalte_zu_nummer(std::u32string_view buchstaben) {
    if (buchstaben.empty()) return 0;
    long n = 0;
    for (char32_t c : buchstaben) {
        if (!ascii_buchstabe(c)) return 0;
        const char32_t gross = c >= U'a' ? c - U'a' + U'A' : c;
        // Base 26 with digits 1 to 26 and no zero: AA is 1 * 26 + 1 = 27.
        n = n * 26 + static_cast<long>(gross - U'A' + 1);
        // The limit keeps the result within int for the cast below; such a text counts as no
        // column.
        if (n > 100000000) return 0;
    }
    return static_cast<int>(n);
}

std::u32string nummer_zu_spalte(int n) {
    std::u32string s;
    while (n > 0) {
        // Subtracting 1 first makes up for the missing zero digit. 27 gives A and leaves 1, which
        // gives the second A; 26 gives Z and leaves 0. The lowest letter comes out first, hence
        // the insertion at the front.
        s.insert(s.begin(), static_cast<char32_t>(U'A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return s;
}

// Letters come out in upper case whatever the source had. The sheet is left out because
// _durchlaufen has already copied the qualifier.
std::u32string bezug_text(const Bezug& b) {
    std::u32string s;
    if (b.spalte_absolut) s += U'$';
    s += nummer_zu_spalte(b.spalte);
    if (b.zeile_absolut) s += U'$';
    s += zahl(b.zeile);
    return s;
}

std::u32string _durchlaufen(std::u32string_view f, const Wandler& wandeln, bool mit_blatt) {
    std::u32string aus;
    aus.reserve(f.size());
    // The sheet named last, valid only for the reference right after it and for the second corner
    // of a range. Every other piece of text clears it.
    std::optional<std::u32string> blatt;
    std::size_t i = 0;
    while (i < f.size()) {
        const char32_t c = f[i];
        if (c == U'"') {
            const std::size_t ende = literal_ende(f, i, U'"');
            aus.append(f.substr(i, ende - i));
            i = ende;
            blatt.reset();
            continue;
        }
        if (c == U'\'') {
            const std::size_t ende = literal_ende(f, i, U'\'');
            aus.append(f.substr(i, ende - i));
            blatt.reset();
            // Only a quoted text followed by "!" is a sheet name. An unclosed one reaches the end
            // of the text and therefore fails the first condition.
            if (ende < f.size() && f[ende] == U'!' && ende - i >= 2) {
                blatt = ohne_doppelte(f.substr(i + 1, ende - i - 2), U'\'');
                aus.push_back(U'!');
                i = ende + 1;
            } else {
                i = ende;
            }
            continue;
        }
        if (c == U'[') {
            // Brackets nest in structured references such as [[#All],[A1]], so depth is counted
            // and the A1 inside is not touched. A bracket that is never closed takes the rest of
            // the formula.
            std::size_t tiefe = 0;
            std::size_t k = i;
            for (; k < f.size(); ++k) {
                if (f[k] == U'[') ++tiefe;
                if (f[k] == U']' && --tiefe == 0) break;
            }
            const std::size_t ende = k < f.size() ? k + 1 : f.size();
            aus.append(f.substr(i, ende - i));
            i = ende;
            blatt.reset();
            continue;
        }
        if (kann_beginnen(f, i)) {
            if (!ziffer(c)) {
                // The sheet name is tried before the reference, since in Q1!A1 the Q1 would
                // otherwise be taken for a cell.
                if (auto qualifikator = blattname_bei(f, i)) {
                    aus.append(f.substr(i, qualifikator->second - i));
                    blatt = std::move(qualifikator->first);
                    i = qualifikator->second;
                    continue;
                }
            }
            if (auto treffer = bezug_bei(f, i)) {
                Bezug& b = treffer->first;
                if (mit_blatt) b.blatt = blatt;
                aus += wandeln(b);
                i = treffer->second;
                // The sheet survives a colon here and in the plain copy below, so in Umsatz!A1:B2
                // the corner B2 is passed on with Umsatz as well.
                if (i >= f.size() || f[i] != U':') blatt.reset();
                continue;
            }
        }
        aus.push_back(c);
        if (c != U':') blatt.reset();
        ++i;
    }
    return aus;
}

namespace {

// An offset is the reference minus the formula's own cell: $B3 seen from D4 gives R[-1]C2.
// Relativform::an writes the same text by its own code, so the two must change together.
std::u32string r1c1_bezug(const Bezug& b, int zeile, int spalte) {
    std::u32string s = b.zeile_absolut ? U"R" + zahl(b.zeile) : U"R[" + zahl(b.zeile - zeile) + U"]";
    s += b.spalte_absolut ? U"C" + zahl(b.spalte) : U"C[" + zahl(b.spalte - spalte) + U"]";
    return s;
}

}  // namespace

std::u32string nach_r1c1(std::u32string_view formel, int zeile, int spalte) {
    return _durchlaufen(formel, [&](const Bezug& b) { return r1c1_bezug(b, zeile, spalte); });
}

Relativform::Relativform(std::u32string_view formel) {
    // Each reference leaves a mark that no formula holds (a noncharacter); a formula that holds
    // one anyway is kept whole and scanned at every place.
    constexpr char32_t MARKE = U'\uFFFF';
    const std::u32string zerlegt = _durchlaufen(formel, [&](const Bezug& b) {
        bezuege_.push_back(b);
        return std::u32string(1, MARKE);
    });
    std::u32string stueck;
    for (char32_t c : zerlegt) {
        if (c != MARKE) {
            stueck.push_back(c);
            continue;
        }
        texte_.push_back(std::move(stueck));
        // A moved-from string has an unspecified value, so it is emptied before the next piece is
        // collected.
        stueck.clear();
    }
    texte_.push_back(std::move(stueck));
    // =C5*D5 yields the pieces "=", "*" and an empty one for two references. A mark already in the
    // formula adds a piece without a reference and breaks this count.
    if (texte_.size() != bezuege_.size() + 1) {
        texte_.clear();
        bezuege_.clear();
        formel_ = std::u32string(formel);
    }
}

std::u32string Relativform::an(int zeile, int spalte) const {
    // Empty pieces signal the fallback unambiguously, as even an empty formula that was taken
    // apart leaves one piece.
    if (texte_.empty()) return nach_r1c1(formel_, zeile, spalte);
    // The same text as r1c1_bezug gives, written without a detour through narrow strings.
    const auto ziffern = [](std::u32string& aus, long n) {
        if (n < 0) {
            aus.push_back(U'-');
            n = -n;
        }
        char32_t puffer[24];
        std::size_t k = 0;
        // Digits arrive lowest first and are written back in reverse. The loop runs at least once,
        // so that offset 0 yields "0".
        do {
            puffer[k++] = static_cast<char32_t>(U'0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (k > 0) aus.push_back(puffer[--k]);
    };
    const auto teil = [&](std::u32string& aus, char32_t buchstabe, bool absolut, long nummer, long hier) {
        aus.push_back(buchstabe);
        if (absolut) {
            ziffern(aus, nummer);
            return;
        }
        aus.push_back(U'[');
        ziffern(aus, nummer - hier);
        aus.push_back(U']');
    };
    std::u32string aus = texte_[0];
    for (std::size_t k = 0; k < bezuege_.size(); ++k) {
        const Bezug& b = bezuege_[k];
        teil(aus, U'R', b.zeile_absolut, b.zeile, zeile);
        teil(aus, U'C', b.spalte_absolut, b.spalte, spalte);
        aus += texte_[k + 1];
    }
    return aus;
}

std::u32string verschieben(std::u32string_view formel, int zeilen, int spalten) {
    return _durchlaufen(formel, [&](const Bezug& b) {
        Bezug n = b;
        if (!b.zeile_absolut) n.zeile += zeilen;
        if (!b.spalte_absolut) n.spalte += spalten;
        // A1 moved up by one row would be row 0 and becomes #REF!. A sheet qualifier stays in
        // front of it, because the scanner has copied it already.
        if (n.zeile < 1 || n.zeile > MAX_ZEILE || n.spalte < 1 || n.spalte > MAX_SPALTE) return std::u32string(U"#REF!");
        return bezug_text(n);
    });
}

std::u32string bezuege_abbilden(std::u32string_view formel, const Positionskarte* zeilenkarte,
                                const Positionskarte* spaltenkarte, const Blattkarten* blattkarten,
                                std::optional<std::u32string_view> eigenes_blatt) {
    // Keys are lower-cased for the lookup, and of two names differing only in case the first is
    // kept. The pointers refer into the caller's map, which has to live through this call.
    std::map<std::u32string, const Blattkarte*> karten;
    if (blattkarten)
        for (const auto& [name, karte] : *blattkarten) karten.emplace(text::lower(name), &karte);
    const std::u32string eigenes = eigenes_blatt ? text::lower(*eigenes_blatt) : std::u32string();
    return _durchlaufen(
        formel,
        [&](const Bezug& b) {
            const Positionskarte* zk = zeilenkarte;
            const Positionskarte* sk = spaltenkarte;
            if (b.blatt) {
                const std::u32string name = text::lower(*b.blatt);
                if (name.find(U']') != std::u32string::npos) return bezug_text(b);
                if (name != eigenes) {
                    const auto it = karten.find(name);
                    if (it == karten.end()) return bezug_text(b);
                    // A sheet's own maps replace the given ones entirely: an axis it lacks stays
                    // unchanged and does not fall back to zeilenkarte or spaltenkarte.
                    zk = it->second->zeilen ? &*it->second->zeilen : nullptr;
                    sk = it->second->spalten ? &*it->second->spalten : nullptr;
                }
            }
            const std::optional<int> zeile = abbilden(zk, b.zeile);
            const std::optional<int> spalte = abbilden(sk, b.spalte);
            if (!zeile || !spalte) return std::u32string(U"#REF!");
            // The copy keeps the "$" signs, which play no part in the mapping: with row 5 mapped
            // to 6, both A5 and $A$5 move. Corners are mapped singly, so A1:A5 can grow to A1:A6.
            Bezug n = b;
            n.zeile = *zeile;
            n.spalte = *spalte;
            return bezug_text(n);
        },
        true);
}

std::u32string vereinheitlichen(std::u32string_view f) {
    std::u32string aus;
    std::size_t i = 0;
    while (i < f.size()) {
        const char32_t c = f[i];
        if (c == U'"') {
            const std::size_t ende = literal_ende(f, i, U'"');
            aus.append(f.substr(i, ende - i));
            i = ende;
        } else if (c == U'\'') {
            const std::size_t ende = literal_ende(f, i, U'\'');
            const bool geschlossen = ende - i >= 2 && f[ende - 1] == U'\'';
            if (geschlossen && ende < f.size() && f[ende] == U'!') {
                const std::u32string_view innen = f.substr(i + 1, ende - i - 2);
                const std::u32string name = ohne_doppelte(innen, U'\'');
                // The test needs the name with doubled quotes reduced, while the quoted output
                // below uses the raw inner text so that its doubled quotes stay valid.
                if (braucht_keine_anfuehrung(name))
                    aus += text::upper(name) + U"!";
                else
                    aus += U"'" + text::upper(innen) + U"'!";
                i = ende + 1;
            } else {
                aus.append(f.substr(i, ende - i));
                i = ende;
            }
        } else if (c == U'[') {
            const std::size_t zu = f.find(U']', i);
            const std::size_t ende = zu == std::u32string_view::npos ? f.size() : zu + 1;
            aus += text::upper(f.substr(i, ende - i));
            i = ende;
        } else {
            if (!text::is_space(c)) aus += text::upper(std::u32string_view(&f[i], 1));
            ++i;
        }
    }
    return aus;
}

Positionskarte _begrenzt(const Positionskarte& karte) {
    if (karte.bereich == 0) return karte;
    Positionskarte begrenzt = karte;
    // The lambda holds its own copy of the unbounded map, so the result does not depend on the
    // argument's lifetime. With bereich 10, number 10 is passed on and 11 gives nothing.
    begrenzt.abbilden = [karte](int nummer) -> std::optional<int> {
        if (nummer > karte.bereich) return std::nullopt;
        return karte(nummer);
    };
    return begrenzt;
}

bool gleichbedeutend(std::u32string_view alt, std::u32string_view neu, const Gleichbedeutend& wie) {
    if (alt.empty() && neu.empty()) return true;
    if (alt.empty() || neu.empty()) return false;
    const std::u32string na = vereinheitlichen(alt);
    const std::u32string nn = vereinheitlichen(neu);
    const bool karten = wie.zeilenkarte || wie.spaltenkarte;
    const std::optional<std::u32string_view> eigenes =
        wie.eigenes_blatt ? std::optional<std::u32string_view>(*wie.eigenes_blatt) : std::nullopt;
    if (na == nn) {
        // Equal text can still mean different cells: if row 5 became row 6, =A5 on both sides no
        // longer reads the same row. Only streng with a map looks into that.
        if (!wie.streng || !karten) return true;
        std::u32string abgebildet;
        try {
            // These locals own the bounded maps while bezuege_abbilden works with pointers to
            // them.
            std::optional<Positionskarte> zk, sk;
            if (wie.zeilenkarte) zk = _begrenzt(*wie.zeilenkarte);
            if (wie.spaltenkarte) sk = _begrenzt(*wie.spaltenkarte);
            abgebildet = vereinheitlichen(bezuege_abbilden(alt, zk ? &*zk : nullptr, sk ? &*sk : nullptr,
                                                           wie.blattkarten, eigenes));
        } catch (const std::exception&) {
            // A map that throws cannot disprove the equality, so the formulas count as equal.
            abgebildet = nn;
        }
        // #REF! means the maps give no answer for some reference, and the equal text then decides.
        // Otherwise the mapped text has to match; the relative form is not tried after a mismatch
        // here.
        return abgebildet.find(U"#REF!") != std::u32string::npos || abgebildet == nn;
    }
    if (karten && vereinheitlichen(bezuege_abbilden(alt, wie.zeilenkarte, wie.spaltenkarte, wie.blattkarten,
                                                    eigenes)) == nn)
        return true;
    // Covers moved rows without any map, but needs both positions: =C5 in E5 and =C6 in E6 are
    // both R[0]C[-2].
    if (wie.lage_alt && wie.lage_neu &&
        vereinheitlichen(nach_r1c1(alt, wie.lage_alt->first, wie.lage_alt->second)) ==
            vereinheitlichen(nach_r1c1(neu, wie.lage_neu->first, wie.lage_neu->second)))
        return true;
    return false;
}

}  // namespace quarvel::spreadsheet
