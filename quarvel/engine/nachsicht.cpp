/*
 * Tells misreadings of scanned text apart from real changes, at two levels. For word opcodes,
 * _erkennungsnachsicht_anwenden puts replacements to _erkennungsgleich and deleted or inserted
 * ranges to _erkennungsrauschen_token, and counts what it forgives. _erkennungsgleich folds both
 * sides, drops noise words and runs its rules in a fixed order, ending with edit distance and the
 * vocabulary. For findings, _ist_rauschbefund and _ist_lesefehlerbefund judge whole text pairs
 * with the help of _wort_traegt_inhalt and _wort_unlesbar. Both of these and the vocabulary rule
 * read the Nachweis of the current thread, so it must be filled on that thread beforehand.
 */
#include "quarvel/engine/nachsicht.hpp"

#include <algorithm>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/tokens.hpp"

namespace quarvel::engine {

namespace {

constexpr std::u32string_view RAUSCH_BUCHSTABEN = U"nmeuwirv";
constexpr std::u32string_view MINIM = U"aeioumnrl";
constexpr std::u32string_view MINIMKERN = U"mnui";
constexpr std::u32string_view VOKALE = U"aeiouy";
constexpr std::u32string_view VOKABEL_RAND = U".,;:()[]{}\"'»«„“”‘’-–—!?/";
constexpr std::u32string_view UNLESBAR_ZEICHEN = U"·•=#~^|\\<>{}¬¦°¤";
constexpr std::u32string_view UNLESBAR_RAND = U".,;:()[]\"'»«„“”-–—";
constexpr std::u32string_view RANDZEICHEN = U" \t.,;:()[]{}\"'»«„“”‘’-–—_|/\\*·•";

// Real words that the letter rules of _erkennungsrauschen_token would otherwise drop: "wenn" has
// four letters, three distinct, all from RAUSCH_BUCHSTABEN. Entries must be lower case and letters
// only, because the lookup uses the output of buchstaben_klein.
const std::set<std::u32string_view>& rausch_echte() {
    static const std::set<std::u32string_view> w{U"in",    U"im",    U"um",     U"nun",   U"wir",   U"wie",   U"wenn",
                                                 U"nie",   U"nur",   U"vier",   U"ein",   U"eine",  U"einem", U"einen",
                                                 U"einer", U"wien",  U"wem",    U"wen",   U"mir",   U"wein",  U"immer",
                                                 U"meine", U"reine", U"innere", U"nenne", U"nennen"};
    return w;
}

// Used in two ways: ist_wortendung wants the whole appended part to equal an entry, while
// _ist_fuellrest wants the remainder to end with one.
const std::vector<std::u32string_view>& wortendungen() {
    static const std::vector<std::u32string_view> w{U"in",  U"innen",  U"schuld", U"strafe", U"recht",
                                                    U"ung", U"schaft", U"heit",   U"keit"};
    return w;
}

// Numerals, months and weekdays for which the vocabulary rule is switched off, as a rare number or
// date is no evidence of a misreading. The set is searched with folded keys, so an entry takes
// effect only in its folded spelling.
const std::set<std::u32string_view>& vokabel_geschuetzt() {
    static const std::set<std::u32string_view> w{
        U"janner",     U"januar",    U"februar",   U"marz",      U"april",    U"mai",      U"juni",     U"juli",
        U"august",     U"september", U"oktober",   U"november",  U"dezember", U"montag",   U"dienstag", U"mittwoch",
        U"donnerstag", U"freitag",   U"samstag",   U"sonntag",   U"eins",     U"zwei",     U"drei",     U"vier",
        U"funf",       U"sechs",     U"sieben",    U"acht",      U"neun",     U"zehn",     U"elf",      U"zwolf",
        U"dreizehn",   U"vierzehn",  U"funfzehn",  U"sechzehn",  U"siebzehn", U"achtzehn", U"neunzehn", U"zwanzig",
        U"dreissig",   U"vierzig",   U"funfzig",   U"sechzig",   U"siebzig",  U"achtzig",  U"neunzig",  U"hundert",
        U"tausend",    U"million",   U"millionen", U"milliarde", U"ersten",   U"zweiten",  U"dritten",  U"vierten",
        U"funften",    U"sechsten",  U"siebenten", U"siebten",   U"achten",   U"neunten",  U"zehnten",  U"erste",
        U"zweite",     U"dritte",    U"vierte",    U"funfte",    U"sechste",  U"siebente", U"siebte",   U"achte",
        U"neunte",     U"zehnte",    U"halb",      U"drittel",   U"viertel",  U"funftel"};
    return w;
}

// Words that carry meaning although they may be short or have no vowel, such as "kg". They are
// looked up after lower-casing but without folding, which is why both "für" and "fuer" are listed.
const std::set<std::u32string_view>& kurz_mit_inhalt() {
    static const std::set<std::u32string_view> w{
        U"und",  U"oder", U"nicht", U"kein", U"keine", U"nur",   U"auch", U"wenn", U"dass", U"der", U"die", U"das",
        U"des",  U"dem",  U"den",   U"ein",  U"eine",  U"einen", U"zu",   U"von",  U"vom",  U"mit", U"für", U"fuer",
        U"bis",  U"ohne", U"je",    U"pro",  U"vor",   U"nach",  U"bei",  U"aus",  U"auf",  U"als", U"ist", U"sind",
        U"war",  U"hat",  U"kann",  U"abs",  U"lit",   U"ziff",  U"zif",  U"ff",   U"cit",  U"art", U"psg", U"gmbh",
        U"ag",   U"og",   U"kg",    U"ug",   U"se",    U"fn",    U"nr",   U"zl",   U"gz",   U"hg",  U"ust", U"bao",
        U"abgb", U"ugb",  U"aktg",  U"estg", U"kstg",  U"stgb",  U"zpo",  U"eo",   U"no"};
    return w;
}

// Symmetric, so a pair is listed in one order only, but case-sensitive.
bool verwechselbar(char32_t x, char32_t y) {
    static const std::u32string_view paare[] = {U"ij", U"il", U"lj", U"l1", U"uv", U"vy", U"cg", U"ce",
                                                U"fk", U"hb", U"nm", U"aä", U"oö", U"uü", U"/I", U"/l"};
    for (auto p : paare)
        if ((p[0] == x && p[1] == y) || (p[0] == y && p[1] == x)) return true;
    return false;
}

// Whole-word misreadings for words too short for the edit distance. Both arguments must already be
// lower case; the order of the two does not matter.
bool kurzwort_lesung(std::u32string_view x, std::u32string_view y) {
    static const std::pair<std::u32string_view, std::u32string_view> paare[] = {
        {U"wien", U"wen"}, {U"wien", U"wier"}, {U"und", U"nnd"}, {U"und", U"uud"},
        {U"der", U"dcr"},  {U"die", U"dle"},   {U"das", U"dus"}};
    for (auto [p, q] : paare)
        if ((p == x && q == y) || (p == y && q == x)) return true;
    return false;
}

bool enthaelt(std::u32string_view menge, char32_t c) { return menge.find(c) != std::u32string_view::npos; }

std::u32string buchstaben_klein(std::u32string_view s) {
    std::u32string out;
    for (char32_t c : s)
        if (text::is_alpha(c)) out.push_back(c);
    return text::lower(out);
}

std::size_t verschiedene(std::u32string_view s) { return std::set<char32_t>(s.begin(), s.end()).size(); }

bool hat_ziffer(std::u32string_view s) {
    return std::any_of(s.begin(), s.end(), [](char32_t c) { return text::is_digit(c); });
}
bool hat_buchstabe(std::u32string_view s) {
    return std::any_of(s.begin(), s.end(), [](char32_t c) { return text::is_alpha(c); });
}

std::u32string falten(std::u32string_view s, std::string_view lang) { return _ocr_fold(zeichen_falten(s), lang); }

const text::Regex& zahlkern_re() {
    static const text::Regex re(std::u32string_view(U"\\d+(?:[.,:/\\-]\\d+)*[a-z]?"));
    return re;
}

// Complements ziffern, which ignores where the digits stand: "1.23" and "12.3" both give 123 there
// but differ here, and so do "12a" and "12b".
std::vector<std::u32string> zahlkerne(std::u32string_view s) {
    std::vector<std::u32string> out;
    for (const auto& m : zahlkern_re().find_all(s)) out.push_back(text::strip(m.group(s), VOKABEL_RAND));
    return out;
}

std::u32string ziffern(std::u32string_view s) {
    std::u32string out;
    for (char32_t c : s)
        if (text::is_digit(c)) out.push_back(c);
    return out;
}

bool ist_wortendung(std::u32string_view s) {
    const auto& w = wortendungen();
    return std::find(w.begin(), w.end(), s) != w.end();
}

}  // namespace

Nachweis& _nachweis() {
    thread_local Nachweis n;
    return n;
}

void _nachweis_zaehlen(std::string_view kategorie, long anzahl) {
    auto& stand = _nachweis().stand;
    if (!stand) return;
    auto it = stand->find(kategorie);
    // The category string is built only on its first count; later counts find it by string_view.
    if (it == stand->end()) it = stand->emplace(std::string(kategorie), 0).first;
    it->second += anzahl;
}

bool _ist_schleifenwort(std::u32string_view letters) {
    const std::u32string w = text::lower(letters);
    if (w.size() < 10) return false;
    if (!std::all_of(w.begin(), w.end(), [](char32_t c) { return enthaelt(MINIM, c); })) return false;
    if (verschiedene(w) > 5) return false;
    const auto kern = std::count_if(w.begin(), w.end(), [](char32_t c) { return enthaelt(MINIMKERN, c); });
    // Doubling avoids rounding down: 11 letters need at least 6 from m, n, u, i.
    return static_cast<std::size_t>(kern) * 2 >= w.size();
}

// The tests run from exceptions to patterns, so listed words and tokens with digits must leave
// before the letter rules see them. The token should be folded or raw text of one word; case and
// inner punctuation are removed here.
bool _erkennungsrauschen_token(std::u32string_view token) {
    const std::u32string t = text::strip(token);
    if (t.empty()) return true;
    if (std::none_of(t.begin(), t.end(), [](char32_t c) { return text::is_alnum(c); })) return true;
    const std::u32string kern = buchstaben_klein(t);
    // An empty kern at this point means letters and digits were found but no letter, as in a bare
    // number, which must be kept.
    if (kern.empty() || rausch_echte().count(kern)) return false;
    if (hat_ziffer(t)) return false;
    if (kern.size() == 1) return !enthaelt(U"aio", kern[0]);
    const auto nm = std::count_if(kern.begin(), kern.end(), [](char32_t c) { return c == U'n' || c == U'm'; });
    // Catches short strands such as "mnm", with two distinct letters and three of them n or m.
    // This is the only rule that can make a three-letter token noise.
    if (kern.size() >= 3 && verschiedene(kern) <= 2 && nm >= 2) return true;
    if (_ist_schleifenwort(kern)) return true;
    if (!std::all_of(kern.begin(), kern.end(), [](char32_t c) { return enthaelt(RAUSCH_BUCHSTABEN, c); })) return false;
    if (verschiedene(kern) > 3) return false;
    if (kern.size() >= 4) return true;
    // The exemption of "nu" takes effect here, as it is not in rausch_echte. A pair such as "nw"
    // counts as noise, while three letters fall through to the final false.
    if (kern.size() == 2) return kern != U"in" && kern != U"im" && kern != U"um" && kern != U"nu";
    return false;
}

// Only letters count, so dots and blanks in the remainder are ignored. Fewer than 2 or more than
// 12 letters give no verdict of filler.
bool _ist_fuellrest(std::u32string_view rest) {
    const std::u32string b = buchstaben_klein(rest);
    if (b.size() < 2 || b.size() > 12) return false;
    // Umlauts are not in VOKALE, so a remainder with only an umlaut passes as vowelless.
    if (std::none_of(b.begin(), b.end(), [](char32_t c) { return enthaelt(VOKALE, c); })) return true;
    if (b.size() >= 4)
        for (auto e : wortendungen())
            if (text::ends_with(b, e)) return false;
    // With vowels present, filler needs both a run of three consonants and a doubled letter a to
    // z, though not in the same place. In "essttr" the run reaches 5 and "ss" is doubled, so it is
    // filler; "ung" has neither.
    std::size_t lauf = 0, laengster = 0;
    bool doppelt = false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        lauf = enthaelt(VOKALE, b[i]) ? 0 : lauf + 1;
        laengster = std::max(laengster, lauf);
        if (i > 0 && b[i] == b[i - 1] && b[i] >= U'a' && b[i] <= U'z') doppelt = true;
    }
    return laengster >= 3 && doppelt;
}

// Levenshtein distance kept in two rows, so memory grows with b only. Insertion, deletion and
// substitution cost 1 each.
bool _abstand_hoechstens(std::u32string_view a, std::u32string_view b, std::size_t bound) {
    const std::size_t la = a.size(), lb = b.size();
    // The length difference is a lower bound of the distance. The subtraction is ordered because
    // the sizes are unsigned.
    if ((la > lb ? la - lb : lb - la) > bound) return false;
    std::vector<std::size_t> vorher(lb + 1), jetzt(lb + 1);
    for (std::size_t j = 0; j <= lb; ++j) vorher[j] = j;
    for (std::size_t i = 1; i <= la; ++i) {
        jetzt[0] = i;
        std::size_t kleinste = jetzt[0];
        for (std::size_t j = 1; j <= lb; ++j) {
            jetzt[j] = std::min({vorher[j] + 1, jetzt[j - 1] + 1, vorher[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            kleinste = std::min(kleinste, jetzt[j]);
        }
        // The smallest value of a row cannot shrink in later rows, so the result is already out of
        // reach.
        if (kleinste > bound) return false;
        // After the swap vorher holds the finished row, which is why the result is read from it
        // and not from jetzt.
        std::swap(vorher, jetzt);
    }
    return vorher[lb] <= bound;
}

// The vocabulary is searched by this key, so an entry stored under another spelling counts as zero
// occurrences.
std::u32string _vokabelschluessel(std::u32string_view word, std::string_view lang) {
    return text::strip(falten(word, lang), VOKABEL_RAND);
}

// Both "§12" and "8$12" become "12". The optional 8, s or 5 goes only when it stands directly
// before the dollar sign.
std::u32string _ohne_paragraphzeichen(std::u32string_view s) {
    static const text::Regex lesung(std::u32string_view(U"[8s5]?\\$"));
    std::u32string out;
    for (char32_t c : lesung.sub(s, U""))
        if (c != U'§' && c != U'_') out.push_back(c);
    return out;
}

// Covers word pairs with one edit more than the length budget of _erkennungsgleich gives a word of
// 5 to 9 characters, but asks for proof from the counts. Without a vocabulary the answer is false.
bool _vokabular_lesefehler(std::u32string_view alt, std::u32string_view neu, std::string_view lang) {
    const auto& vok = _nachweis().vokabular;
    if (!vok) return false;
    const auto wa = text::split(alt), wn = text::split(neu);
    if (wa.size() != 1 || wn.size() != 1) return false;
    const std::u32string ka = _vokabelschluessel(wa[0], lang), kn = _vokabelschluessel(wn[0], lang);
    if (ka.empty() || kn.empty() || ka == kn) return false;
    if ((ka.size() > kn.size() ? ka.size() - kn.size() : kn.size() - ka.size()) > 1) return false;
    if (std::min(ka.size(), kn.size()) < NACHSICHT_MINDESTLAENGE) return false;
    if (vokabel_geschuetzt().count(ka) || vokabel_geschuetzt().count(kn)) return false;
    auto anzahl = [&](const std::u32string& k) {
        auto it = vok->find(k);
        return it == vok->end() ? 0L : it->second;
    };
    const long na = anzahl(ka), nn = anzahl(kn);
    // The rare word may be on either side. Counts of 1 and 7 pass; 2 and 7 fail, as do 1 and 2,
    // and an unknown word with its count of 0 fails too.
    if (!((na == 1 && nn >= VOKABEL_BELEGT) || (nn == 1 && na >= VOKABEL_BELEGT))) return false;
    // A word that merely continues the other, such as "vertrag" and "vertrags", is a different
    // form and not a misreading.
    if (text::starts_with(ka, kn) || text::starts_with(kn, ka)) return false;
    // At least one end of the word must agree, otherwise two edits could join unrelated words.
    if (ka.front() != kn.front() && ka.back() != kn.back()) return false;
    return _abstand_hoechstens(ka, kn, VOKABEL_ABSTAND);
}

bool _erkennungsgleich(std::u32string_view alt, std::u32string_view neu, std::string_view lang) {
    if (text::strip(alt).empty() || text::strip(neu).empty()) return false;
    // Words are joined without blanks, so word spacing has no effect on any later rule: "ist zur"
    // and "istzur" come out alike.
    auto kompakt = [&](std::u32string_view s) {
        std::u32string out;
        for (const auto& w : text::split(falten(s, lang)))
            if (!_erkennungsrauschen_token(w)) out += w;
        return out;
    };
    const std::u32string a = kompakt(alt), b = kompakt(neu);
    // Also true when both sides consisted of noise alone and are now empty.
    if (a == b) return true;
    // Must come before the digit test: in "8$12" the 8 belongs to a misread section sign, and
    // ziffern would set 812 against 12.
    if (_ohne_paragraphzeichen(a) == _ohne_paragraphzeichen(b)) return true;
    // From here on differing numbers end the comparison, so no tolerance below can hide a changed
    // amount, date or numbering.
    if (ziffern(a) != ziffern(b)) return false;
    if (zahlkerne(a) != zahlkerne(b)) return false;
    const bool a_kuerzer = a.size() <= b.size();
    const std::u32string& s = a_kuerzer ? a : b;
    const std::u32string& l = a_kuerzer ? b : a;
    // The same text followed by filler counts as equal, for example "betrag" and "betragcccc". The
    // four-character minimum keeps a chance prefix from matching.
    if (s.size() >= 4 && text::starts_with(l, s) && _ist_fuellrest(std::u32string_view(l).substr(s.size())))
        return true;
    // One edit is too much for fewer than 5 characters, so only a single confusable letter or a
    // listed word pair is forgiven: "hat" and "bat" differ in h and b alone.
    if (s.size() < NACHSICHT_MINDESTLAENGE) {
        if (a.size() == b.size() && a.size() >= 3) {
            std::size_t diff = 0, pos = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i] != b[i]) ++diff, pos = i;
            if (diff == 1 && verwechselbar(a[pos], b[pos])) return true;
        }
        return kurzwort_lesung(text::lower(a), text::lower(b));
    }
    // Length of the common prefix; the bound by the shorter text keeps both indexes valid.
    std::size_t v = 0;
    while (v < s.size() && a[v] == b[v]) ++v;
    // The common suffix may not reach into the prefix. For "vertrag" and "vertrags" the prefix
    // uses all 7 characters, so h stays 0 and the ending rules below apply.
    std::size_t h = 0;
    while (h < s.size() - v && a[a.size() - 1 - h] == b[b.size() - 1 - h]) ++h;
    // In short single words a different beginning usually makes a different word, so these cases
    // are refused before the edit distance could accept them.
    if (v <= 1 && text::split(alt).size() == 1 && text::split(neu).size() == 1 &&
        s.size() <= WORTANFANG_HOECHSTLAENGE) {
        // Refuses one extra letter in first or second place: "lasse" and "klasse", "kasse" and
        // "krasse".
        if (l.size() == s.size() + 1 && (l.substr(1) == s || (l.substr(0, 1) + l.substr(2)) == s)) return false;
        // "masse" and "kasse" stay different, while a confusable first letter such as h for b goes
        // on to the later rules.
        if (l.size() == s.size() && v == 0 && !verwechselbar(a[0], b[0])) return false;
    }
    if (h == 0) {
        const std::u32string ra = a.substr(v), rb = b.substr(v);
        auto klein_endung = [](const std::u32string& r) {
            return r.size() <= 2 && std::all_of(r.begin(), r.end(), [](char32_t c) { return enthaelt(U"ensrm", c); });
        };
        // Inflection is a real change: "kleine" and "kleiner" leave "" and "r", and an empty rest
        // passes this test as well.
        if (klein_endung(ra) && klein_endung(rb)) return false;
        if (ra.empty() != rb.empty()) {
            const std::u32string& anhang = ra.empty() ? rb : ra;
            if (ist_wortendung(anhang)) return false;
            // Matters for long texts only: appending four characters needs a budget of 4, so at
            // least 20 characters in the shorter text.
            if (anhang.size() >= 4 && enthaelt(VOKALE, anhang[0])) return false;
        }
    }
    // One edit per five characters of the shorter text: 5 to 9 allow one, 10 to 14 allow two.
    if (_abstand_hoechstens(a, b, std::max<std::size_t>(1, s.size() / NACHSICHT_JE_ZEICHEN))) return true;
    return _vokabular_lesefehler(alt, neu, lang);
}

// Returns a new list and leaves ops as it is. The ranges in ops must index the two token lists
// given here.
std::vector<Opcode> _erkennungsnachsicht_anwenden(const std::vector<Opcode>& ops,
                                                  const std::vector<std::u32string>& alt_tokens,
                                                  const std::vector<std::u32string>& neu_tokens,
                                                  const CompareOptions& options) {
    // No separator is added, so blanks between words must come from the tokens themselves.
    auto verbunden = [](const std::vector<std::u32string>& t, std::size_t von, std::size_t bis) {
        std::u32string out;
        for (std::size_t k = von; k < bis; ++k) out += t[k];
        return out;
    };
    // Blank tokens are skipped but do not count as noise, so a range of blanks alone gives false
    // and its opcode is kept.
    auto nur_rauschen = [](const std::vector<std::u32string>& t, std::size_t von, std::size_t bis) {
        bool eines = false;
        for (std::size_t k = von; k < bis; ++k) {
            if (text::strip(t[k]).empty()) continue;
            if (!_erkennungsrauschen_token(t[k])) return false;
            eines = true;
        }
        return eines;
    };
    std::vector<Opcode> out;
    out.reserve(ops.size());
    for (Opcode op : ops) {
        if (op.tag == Tag::replace && _erkennungsgleich(verbunden(alt_tokens, op.i1, op.i2),
                                                        verbunden(neu_tokens, op.j1, op.j2), options.ocr_lang)) {
            // The ranges are kept, so an equal opcode may now cover different words, and a
            // different number of tokens, on the two sides.
            op.tag = Tag::equal;
            _nachweis_zaehlen("erkennung");
        } else if (op.tag == Tag::delete_ && nur_rauschen(alt_tokens, op.i1, op.i2)) {
            // Dropping the opcode leaves a gap in the old-side indexes; a reader must not expect
            // i1 to continue the previous i2.
            _nachweis_zaehlen("erkennung");
            continue;
        } else if (op.tag == Tag::insert && nur_rauschen(neu_tokens, op.j1, op.j2)) {
            // Inserted noise stays in the list under its own tag, so the new side is still covered
            // without gaps.
            op.tag = Tag::uebergangen;
            _nachweis_zaehlen("erkennung");
        }
        out.push_back(op);
    }
    return out;
}

bool _wort_unlesbar(std::u32string_view token) {
    static const text::Regex innen(std::u32string_view(U"[A-Za-zÄÖÜäöüß][./:][A-Za-zÄÖÜäöüß]"));
    const std::u32string w = text::strip(token, UNLESBAR_RAND);
    if (w.size() < 3) return false;
    if (std::any_of(w.begin(), w.end(), [](char32_t c) { return enthaelt(UNLESBAR_ZEICHEN, c); })) return true;
    const bool buchstabe = hat_buchstabe(w), ziffer = hat_ziffer(w);
    // Letters mixed with digits are unreadable from four characters on, so a short reference such
    // as "12a" stays readable.
    if (buchstabe && ziffer) return w.size() >= 4;
    if (!buchstabe) return false;
    std::u32string b;
    for (char32_t c : w)
        if (text::is_alpha(c)) b.push_back(c);
    // The case is kept in b, hence the vowels in both cases.
    const bool ohne_vokal =
        std::none_of(b.begin(), b.end(), [](char32_t c) { return enthaelt(U"aeiouäöüyAEIOUÄÖÜY", c); });
    // A point, slash or colon between two letters is enough by itself, as in "Ver:trag"; a missing
    // vowel needs five letters or more.
    return (b.size() >= 5 && ohne_vokal) || innen.search(w).has_value() || _ist_schleifenwort(b);
}

bool _wort_traegt_inhalt(std::u32string_view token) {
    const std::u32string w = text::strip(token, RANDZEICHEN);
    if (w.empty()) return false;
    // A token with digits is decided here alone: "12" carries content, "7" and "7a" do not.
    if (hat_ziffer(w)) return std::count_if(w.begin(), w.end(), [](char32_t c) { return text::is_digit(c); }) >= 2;
    const std::u32string b = buchstaben_klein(w);
    if (b.empty()) return false;
    // Must precede the length and vowel tests, which would reject "kg" or "nr".
    if (kurz_mit_inhalt().count(b)) return true;
    if (b.size() < 4) return false;
    if (std::none_of(w.begin(), w.end(), [](char32_t c) { return enthaelt(U"aeiouäöüAEIOUÄÖÜ", c); })) return false;
    return !_wort_unlesbar(w);
}

bool _ist_rauschbefund(std::u32string_view alt, std::u32string_view neu) {
    if (!_nachweis().erkennung) return false;
    std::u32string beide(alt);
    beide += U' ';
    beide += neu;
    beide = text::strip(beide);
    if (beide.empty()) return false;
    const auto woerter = text::split(beide);
    // The limits apply to both versions together, with the joining blank included.
    if (woerter.size() > 8 || beide.size() > 60) return false;
    return std::none_of(woerter.begin(), woerter.end(), [](const std::u32string& w) { return _wort_traegt_inhalt(w); });
}

bool _ist_lesefehlerbefund(std::u32string_view alt, std::u32string_view neu) {
    if (!_nachweis().erkennung) return false;
    const auto wa = text::split(alt), wn = text::split(neu);
    // The texts are compared again word by word, so that each differing spot can be judged
    // separately.
    BlockMatcher<std::u32string> m(wa, wn, false);
    long stellen = 0, lesefehler = 0;
    for (const Opcode& op : m.opcodes()) {
        if (op.tag == Tag::equal) continue;
        ++stellen;
        std::vector<std::u32string> woerter(wa.begin() + op.i1, wa.begin() + op.i2);
        woerter.insert(woerter.end(), wn.begin() + op.j1, wn.begin() + op.j2);
        const bool nur_zahlen = std::all_of(woerter.begin(), woerter.end(),
                                            [](const std::u32string& w) { return hat_ziffer(w) && !hat_buchstabe(w); });
        // A spot of pure numbers has been counted in stellen but can't become a misreading, so it
        // weighs against the verdict.
        if (nur_zahlen) continue;
        const bool unlesbar =
            std::any_of(woerter.begin(), woerter.end(), [](const std::u32string& w) { return _wort_unlesbar(w); });
        // Both sides need words; a pure insertion or deletion can only count through an unreadable
        // word.
        const bool gleich = op.i2 > op.i1 && op.j2 > op.j1 &&
                            _erkennungsgleich(text::join({wa.begin() + op.i1, wa.begin() + op.i2}, U" "),
                                              text::join({wn.begin() + op.j1, wn.begin() + op.j2}, U" "), "de");
        if (unlesbar || gleich) ++lesefehler;
    }
    // A strict majority: 1 of 2 spots is not enough, 2 of 3 are. Without a differing spot the
    // answer is false.
    return stellen > 0 && lesefehler * 2 > stellen;
}

}  // namespace quarvel::engine
