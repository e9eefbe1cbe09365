/*
 * Recognises the lines of a page that are not body text, such as page numbers, page counts,
 * letterheads and ornaments, and takes list markers and fill characters off text. The tests share
 * one table of patterns, reached through muster and the Muster positions, and most of them fold
 * blanks and limit the length before matching. Numbers without punctuation need two steps:
 * nackte_markenstellen finds the lines that form a sequence, and nackte_marke_entfernen takes the
 * number off one line.
 */
#include "quarvel/reading/seitenelemente.hpp"

#include <algorithm>
#include <array>

#include "quarvel/engine/blockmatcher.hpp"

namespace quarvel::reading {

namespace {

using text::Regex;

constexpr std::array<std::u32string_view, 11> SEITENWOERTER = {
    U"seite", U"seiten", U"blatt", U"page", U"pagina", U"strona", U"sayfa", U"bladzijde", U"folio", U"hoja", U"feuille"};
// Also in SEITENWOERTER, but accepted only as the first word: "Blatt 3" is a page line, "Projekt
// Blatt 3" is not.
constexpr std::array<std::u32string_view, 5> BLATTWOERTER = {U"blatt", U"folio", U"hoja", U"feuille", U"bladzijde"};
// Time words close enough to a page word for the fuzzy comparison to confuse them: "tage" and
// "page" differ in one letter.
constexpr std::array<std::u32string_view, 8> SEITENWORT_AUSNAHMEN = {U"tage",   U"tag",   U"jahre",  U"jahr",
                                                                     U"monate", U"monat", U"wochen", U"woche"};
constexpr std::string_view ZAHLWOERTER =
    "einundzwanzig|zweiundzwanzig|dreiundzwanzig|vierundzwanzig|fünfundzwanzig|fuenfundzwanzig|"
    "sechsundzwanzig|siebenundzwanzig|achtundzwanzig|neunundzwanzig|dreizehn|vierzehn|fünfzehn|"
    "fuenfzehn|sechzehn|siebzehn|achtzehn|neunzehn|zwanzig|dreißig|dreissig|vierzig|fünfzig|fuenfzig|"
    "zwölf|zwoelf|sieben|eleven|twelve|three|seven|eight|eins|eine|zwei|drei|vier|fünf|fuenf|sechs|"
    "acht|neun|zehn|four|five|nine|ein|elf|one|two|six|ten";
// Applies twice in nackte_markenstellen: to the lines that begin with a number and to those that
// fit the sequence.
constexpr int NACKTE_MINDESTFOLGE = 3;

// The ornament characters of page lines, as a regex set body.
constexpr std::string_view ZIER = "|•·–—:;,._\\-)(\\[\\]";

template <std::size_t N>
bool enthalten(const std::array<std::u32string_view, N>& liste, std::u32string_view wort) {
    return std::find(liste.begin(), liste.end(), wort) != liste.end();
}

std::u32string zusammengefasst(std::u32string_view text) { return text::join(text::split(text), U" "); }

// Compiled once, on the first call. The position in the array is the pattern's number, and at()
// throws for a number outside it.
const Regex& muster(int welches) {
    static const std::array<Regex, 16> alle = {
        // 0: titled page line
        Regex("^(?:[^\\W\\d_]+[\\s.,:|\\-]+){0,3}?([^\\W\\d_]+)(?:\\s*[.:]?\\s*\\d{1,4}|[\\s.:]+(?:[ivxlcdm]{1,4}|" +
                  std::string(ZAHLWOERTER) + "))(?:\\s*(?:von|of|/|-|z|di|de|van|sur|aus)\\s*(?:\\d{1,4}|[ivxlcdm]{1,4}))?$",
              Regex::IgnoreCase),
        // 1: plain page line
        Regex("(?:Seite|Page|Sayfa|Pagina|Strona)\\s*\\.?\\s*\\d{1,4}(?:\\s*(?:von|of|/)\\s*\\d{1,4})?", Regex::IgnoreCase),
        // 2: telephone
        Regex("\\b(?:tel|telefon|fax|telefax|mobil|handy|dw|durchwahl)\\b\\s*[.:+(]?\\s*[\\d(+]", Regex::IgnoreCase),
        // 3: internet address
        Regex("https?://|www\\.[A-Za-z0-9-]+\\.[A-Za-z]{2,}|[A-Za-z0-9._%\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}",
              Regex::IgnoreCase),
        // 4: postal address
        Regex("\\b[A-Z]{1,3}-\\s?\\d{4,5}\\s+[A-ZÄÖÜ][\\wäöüß\\-]*|\\b\\d{4,5}\\s+[A-ZÄÖÜ][\\wäöüß\\-]*\\b|"
              "[A-Za-zÄÖÜäöü][\\wäöüß\\-]*(?:strasse|straße|gasse|platz|weg|ring|markt)\\s*\\d{1,4}\\b",
              Regex::IgnoreCase),
        // 5: fill run
        Regex("[\\-_–—•·.]{4,}"),
        // 6: page ornament token
        Regex("[" + std::string(ZIER) + "]{1,3}|\\d{1,4}|[A-Za-z]{2,10}[/\\\\]\\d{3,}(?:\\.\\d+)?|\\d{5,}[A-Za-z]{1,3}\\d{0,3}|"
              "[^A-Za-z0-9]{0,3}[a-z0-9]{4,}\\.[a-z]{1,4}|Seite|Page|von|of|page"),
        // 7: amount token
        Regex("\\d[\\d.,']*[.,']\\d+"),
        // 8: ornament-only token
        Regex("[" + std::string(ZIER) + "]{1,3}"),
        // 9: page count without word
        Regex("[" + std::string(ZIER) + " ]{0,4}(\\d{1,4})\\s*[|/]\\s*(\\d{1,4})[" + std::string(ZIER) + " ]{0,4}"),
        // 10: bare number
        Regex("^\\s*(\\d{1,3})[ \\t]+(?=[^\\W\\d_])"),
        // 11-14: the plain page-number forms
        Regex("\\d{1,4}"),
        Regex("[\\-–—\\[(]\\s*\\d{1,4}\\s*[\\-–—\\])]"),
        Regex("\\d{1,4}\\s*[/|]\\s*\\d{1,4}"),
        Regex("(\\d{1,3})\\s+\\1"),
        // 15: runs of blanks and tabs
        Regex("[ \\t]{2,}"),
    };
    return alle.at(static_cast<std::size_t>(welches));
}

// Each value is a position in the array of muster; a pattern added or moved there needs the same
// change here.
enum Muster {
    TITELZEILE = 0,
    SEITENZEILE = 1,
    FERNRUF = 2,
    NETZADRESSE = 3,
    ANSCHRIFT = 4,
    FUELLLAUF = 5,
    ZIERTOKEN = 6,
    BETRAG = 7,
    NUR_ZIER = 8,
    SEITENBRUCH = 9,
    NACKTE_ZAHL = 10,
    ZAHL = 11,
    ZAHL_GERAHMT = 12,
    ZAHL_PAAR = 13,
    ZAHL_DOPPELT = 14,
    LEERLAUF = 15,
};

bool ganz(int welches, std::u32string_view text) { return muster(welches).fullmatch(text).has_value(); }

// Does not check its input. The callers pass groups of at most four digits, far below the range of
// int.
int zahl(std::u32string_view ziffern) {
    int wert = 0;
    for (char32_t c : ziffern) wert = wert * 10 + static_cast<int>(c - U'0');
    return wert;
}

bool nur_ziffern(std::u32string_view t, std::size_t hoechstens) {
    return !t.empty() && t.size() <= hoechstens && std::all_of(t.begin(), t.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

}  // namespace

const Regex& enum_marker() {
    // The marker needs a blank or tab and then more text, so "1." alone and "2.Text" do not match.
    // "1.2 Text", "3) Text", "a) Text" and "iv) Text" do. The lookahead leaves the first character
    // of the text unconsumed.
    static const Regex r(
        "^\\s*(\\(?\\d{1,2}(?:\\.\\d{1,2})+\\.?\\)?|\\(?\\d{1,2}[.)]|\\(?[A-Za-z]\\)|\\(?[ivxIVX]+\\))([ \\t]+)(?=\\S)");
    return r;
}

// Example: "Jahresbericht Seite 12" has two runs of letters, the pattern captures "Seite" as the
// word before the number, and the list of page words confirms it.
bool seitenzeile_mit_titel(std::u32string_view roh, bool unscharf) {
    const std::u32string t = text::strip(roh, U" .,;:-\u2013\u2014|()[]");
    if (t.empty()) return false;
    static const Regex buchstabenlauf("[^\\W\\d_]+");
    const auto woerter = buchstabenlauf.find_all(t);
    // Counts words such as "von" and spelled-out numbers too; more than four runs suggest a
    // sentence.
    if (woerter.empty() || woerter.size() > 4) return false;
    const auto treffer = muster(TITELZEILE).fullmatch(t);
    if (!treffer || !treffer->groups[0]) return false;
    const auto [anfang, ende] = *treffer->groups[0];
    const std::u32string wort = text::lower(t.substr(anfang, ende - anfang));
    // Has to come before the fuzzy comparison below, which could accept these words.
    if (enthalten(SEITENWORT_AUSNAHMEN, wort)) return false;
    if (enthalten(SEITENWOERTER, wort)) return !(enthalten(BLATTWOERTER, wort) && anfang > 0);
    // In words under four letters a single differing letter weighs too much for a comparison.
    if (!unscharf || wort.size() < 4) return false;
    return std::any_of(SEITENWOERTER.begin(), SEITENWOERTER.end(), [&](std::u32string_view seitenwort) {
        return engine::BlockMatcher(std::u32string_view(wort), seitenwort).ratio() >= 0.75;
    });
}

// Accepts bare numbers as well: "12", "- 12 -", "3/10" and "7 7" pass without a page word. Where
// such a word is required, ist_seitenzaehlung_ausgesprochen is the stricter test.
bool ist_seitenzahlzeile(std::u32string_view roh) {
    const std::u32string t = zusammengefasst(roh);
    if (t.empty() || t.size() > 48) return false;
    if (ganz(ZAHL, t) || ganz(ZAHL_GERAHMT, t) || ganz(ZAHL_PAAR, t) || ganz(SEITENZEILE, t) || ganz(ZAHL_DOPPELT, t))
        return true;
    return seitenzeile_mit_titel(t, true);
}

bool ist_seitenzaehlung_ausgesprochen(std::u32string_view roh, bool unscharf) {
    const std::u32string t = zusammengefasst(roh);
    if (t.empty() || t.size() > 48) return false;
    return ganz(SEITENZEILE, t) || seitenzeile_mit_titel(t, unscharf);
}

bool ist_briefkopfzeile(std::u32string_view roh) {
    const std::u32string t = zusammengefasst(roh);
    if (t.empty() || t.size() > 120) return false;
    // A telephone number or internet address is enough by itself; a postal address has to pass the
    // tests below as well.
    if (muster(FERNRUF).search(t) || muster(NETZADRESSE).search(t)) return true;
    if (!muster(ANSCHRIFT).search(t)) return false;
    // At most 12 words and no full stop or semicolon at the end, so that a sentence mentioning an
    // address is not taken for a letterhead.
    return text::split(t).size() <= 12 && t.back() != U'.' && t.back() != U';';
}

bool ist_seitenbruchzeile(std::u32string_view roh) {
    const std::u32string t = zusammengefasst(roh);
    const auto m = muster(SEITENBRUCH).fullmatch(t);
    if (!m) return false;
    // The page cannot exceed the total: "3 / 10" is a page count, "10 / 3" is not.
    return zahl(m->group(t, 1)) <= zahl(m->group(t, 2));
}

bool ist_nackte_zahlzeile(std::u32string_view text_) {
    // Has to be asked first: "/" is not an ornament character, so "3 / 10" would fail the token
    // test below.
    if (ist_seitenbruchzeile(text_)) return true;
    std::vector<std::u32string> zahlen;
    for (auto& token : text::split(text_))
        if (!ganz(NUR_ZIER, token)) zahlen.push_back(std::move(token));
    if (zahlen.empty() || zahlen.size() > 2) return false;
    if (!std::all_of(zahlen.begin(), zahlen.end(), [](const std::u32string& z) { return nur_ziffern(z, 4); })) return false;
    // One number, or the same number twice: "| 12 |" and "7 7" pass, "7 8" does not.
    return zahlen.size() == 1 || zahlen[0] == zahlen[1];
}

bool ist_seitenzier(std::u32string_view roh) {
    const std::u32string t = text::strip(roh);
    if (t.empty() || t.size() > 60) return false;
    const auto tokens = text::split(t);
    if (tokens.empty() || tokens.size() > 6) return false;
    // A tab separates columns, so the line belongs to a table.
    if (t.find(U'\t') != std::u32string::npos) return false;
    if (std::any_of(tokens.begin(), tokens.end(), [](const std::u32string& tok) { return ganz(BETRAG, tok); })) return false;
    // A set, so a page number printed twice counts once.
    std::set<std::u32string> zahlen;
    bool seitenwort = false;
    for (const auto& tok : tokens) {
        if (nur_ziffern(tok, 4)) zahlen.insert(tok);
        const std::u32string klein = text::lower(tok);
        seitenwort = seitenwort || klein == U"seite" || klein == U"page" || klein == U"von" || klein == U"of";
    }
    const bool bruch = ist_seitenbruchzeile(t);
    // Two different numbers need a page word or the form of a page count; otherwise they may be
    // data.
    if (zahlen.size() > 1 && !seitenwort && !bruch) return false;
    if (bruch) return true;
    // Example: in "ABC Seite 3" the capitals are foreign, the other two tokens match and "3"
    // carries the line, so it passes. "Vertrag Seite 3" fails at its first word, an ordinary one.
    int treffer = 0;
    int fremd = 0;
    bool tragend = false;
    for (const auto& tok : tokens) {
        if (ganz(ZIERTOKEN, tok)) {
            ++treffer;
            // At least one matching token must contain a digit, "." or "/"; a line of dashes alone
            // is not enough.
            tragend = tragend || tok.find_first_of(U"0123456789./") != std::u32string::npos;
        } else if ((text::is_upper(tok) && tok.size() <= 10) || !text::is_alpha(tok)) {
            ++fremd;
        } else {
            return false;
        }
    }
    return tragend && treffer >= 1 && fremd <= 2;
}

// The top 14 and the bottom 16 percent of the page: at a height of 800, up to 112 and from 672 on.
// A missing position counts as 0 and so lies in the top zone.
bool in_randzone(std::optional<double> ymid, double seitenhoehe) {
    const double y = ymid.value_or(0.0);
    return y <= 0.14 * seitenhoehe || y >= (1.0 - 0.16) * seitenhoehe;
}

std::u32string strip_ocr_fill(std::u32string_view text_) {
    // Each run becomes a blank, not nothing, so the words beside it stay apart; the second step
    // folds the blanks this adds. "Name ........ 5" becomes "Name 5", while three dots stay.
    const std::u32string ohne = muster(FUELLLAUF).sub(text_, U" ");
    return text::strip(muster(LEERLAUF).sub(ohne, U" "));
}

std::u32string strip_list_markers(std::u32string_view text_) {
    std::u32string t(text_);
    // Nested markers go one per round: "1. a) Text" becomes "a) Text", then "Text". After four
    // rounds the rest stays.
    for (int runde = 0; runde < 4; ++runde) {
        const auto m = enum_marker().match(t);
        if (!m || m->end == 0) break;
        t.erase(0, m->end);
    }
    return text::strip(t);
}

std::u32string marken_je_spalte_entfernen(std::u32string_view text_) {
    // Exactly one tab means two columns. Each is stripped separately, because a marker's trailing
    // blanks may include a tab and the whole line would lose its column separator.
    if (std::count(text_.begin(), text_.end(), U'\t') != 1) return std::u32string(text_);
    const auto tab = text_.find(U'\t');
    return strip_list_markers(text_.substr(0, tab)) + U"\t" + strip_list_markers(text_.substr(tab + 1));
}

std::set<std::size_t> nackte_markenstellen(const std::vector<std::u32string>& texte) {
    std::vector<std::pair<std::size_t, int>> kandidaten;
    for (std::size_t i = 0; i < texte.size(); ++i)
        if (const auto m = muster(NACKTE_ZAHL).match(texte[i])) kandidaten.emplace_back(i, zahl(m->group(texte[i], 1)));
    if (static_cast<int>(kandidaten.size()) < NACKTE_MINDESTFOLGE) return {};
    std::set<std::size_t> genommen;
    int erwartet = 0;
    // The sequence starts at the first 1 and takes the next expected number each time, passing
    // over the rest: lines beginning 1, 5, 2, 3 give the indexes 0, 2 and 3. A later 1 does not
    // start a new sequence.
    for (const auto& [index, wert] : kandidaten) {
        if (erwartet == 0) {
            if (wert != 1) continue;
            erwartet = 2;
            genommen.insert(index);
        } else if (wert == erwartet) {
            ++erwartet;
            genommen.insert(index);
        }
    }
    // Three candidates are not enough by themselves: 1, 2, 7 gives only two hits and so an empty
    // result.
    if (static_cast<int>(genommen.size()) < NACKTE_MINDESTFOLGE) return {};
    return genommen;
}

// Does not check the sequence: "12 Monate" would become "Monate". Call it for the lines that
// nackte_markenstellen returned.
std::u32string nackte_marke_entfernen(std::u32string_view text_) {
    const auto m = muster(NACKTE_ZAHL).match(text_);
    if (!m) return std::u32string(text_);
    return std::u32string(text_.substr(m->end));
}

}  // namespace quarvel::reading
