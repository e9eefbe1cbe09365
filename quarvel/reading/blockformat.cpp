/*
 * Derives paragraph formats from the blocks of a page and joins neighbouring pieces that belong to
 * one paragraph. _pdf_block_format works from font measurements, and _refine_ocr_layout replaces
 * size, heading and weight by what text and position suggest. _rejoin_split_pairs then reads these
 * formats together with the line tests, so headings and alignment must be settled before joining.
 * The line tests look at text alone and share the list of words after which a line is expected to
 * go on.
 */
#include "quarvel/reading/blockformat.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/satzregruppierung.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/reading/seitenelemente.hpp"
#include "quarvel/reading/seitenzeichen.hpp"
#include "quarvel/reading/trennbelege.hpp"

namespace quarvel::reading {

namespace {

// Words after which a line ends neither a sentence nor a heading.
const std::set<std::u32string>& umbruchwoerter() {
    static const std::set<std::u32string> woerter = {
        U"der",    U"die",   U"das",  U"des",    U"dem",   U"den",      U"ein",     U"eine",    U"einer",  U"eines",
        U"einem",  U"einen", U"und",  U"oder",   U"bzw",   U"sowie",    U"von",     U"vom",     U"zu",     U"zur",
        U"zum",    U"im",    U"in",   U"an",     U"am",    U"auf",      U"aus",     U"bei",     U"beim",   U"mit",
        U"nach",   U"durch", U"für",  U"fuer",   U"gegen", U"ohne",     U"um",      U"über",    U"ueber",  U"unter",
        U"vor",    U"zwischen", U"als", U"wie",  U"ist",   U"sind",     U"wird",    U"werden",  U"hat",    U"haben",
        U"kann",   U"können", U"koennen", U"muss", U"soll", U"sollen",  U"nicht",   U"und/oder", U"the",   U"a",
        U"of",     U"to",    U"on",   U"for",    U"by",    U"with",     U"and",     U"or",      U"as",     U"at",
        U"from",   U"is",    U"are",  U"be",     U"shall", U"will",     U"le",      U"la",      U"les",    U"de",
        U"du",     U"et",    U"ou",   U"il",     U"lo",    U"gli",      U"e",       U"di",      U"da",     U"el",
        U"los",    U"las",   U"y",    U"o",      U"en",    U"het",      U"van",     U"i",       U"w",      U"z"};
    return woerter;
}

// A bullet glyph followed by white space opens a list item: the start of a paragraph of its own.
bool beginnt_mit_aufzaehlungszeichen(std::u32string_view t) {
    const std::u32string s = text::lstrip(t);
    static constexpr std::u32string_view ZEICHEN = U"\u2022\u25CF\u25AA\u25A0\u2023\u2043\u00B7\u25E6";
    // Needs a character after the glyph: "• Punkt" opens an item, a lone bullet or "·x" does not.
    return s.size() >= 2 && ZEICHEN.find(s[0]) != std::u32string_view::npos && text::is_space(s[1]);
}

}  // namespace

// The list holds lower-case words only, so the caller has to lower the word and strip brackets
// from it first; "Der" would not be found.
bool ist_umbruchwort(std::u32string_view wort) { return umbruchwoerter().count(std::u32string(wort)) > 0; }

bool ist_ueberschriftenzeile(std::u32string_view roh) {
    const std::u32string t = text::strip(roh);
    if (t.empty() || text::split(t).size() > 12) return false;
    if (std::u32string_view(U".,;:").find(t.back()) != std::u32string_view::npos) return false;
    // A full stop inside the line counts as a sentence break only if at least three words follow
    // and the first starts with a capital. "Vertrag endet. Der Mieter zahlt" is rejected, while
    // "Art. 5 Kündigung" passes because a digit follows the stop.
    static const text::Regex satzende("\\.\\s+");
    for (const auto& m : satzende.find_all(t)) {
        const std::u32string_view rest = std::u32string_view(t).substr(m.end);
        if (!rest.empty() && text::is_upper(rest.front()) && text::split(rest).size() >= 3) return false;
    }
    return true;
}

// Makes lines that differ only in numbers, case or spacing equal: "Seite 3 von 12" and "Seite 4
// von 12" both give "seite # von #".
std::u32string normalize_hf(std::u32string_view roh) {
    // One pass: a run of digits becomes "#", a run of white space one blank, none at the ends.
    std::u32string t;
    t.reserve(roh.size());
    bool ziffern = false, leerraum = false;
    for (char32_t c : roh) {
        const bool ziffer = text::is_decimal(c);
        if (!ziffer && text::is_space(c)) {
            leerraum = true;
            ziffern = false;
            continue;
        }
        // The blank is held back until another character arrives, so none is written at either
        // end. White space also ends a run of digits, so "1 2" becomes "# #" while "12" becomes
        // "#".
        if (leerraum && !t.empty()) t.push_back(U' ');
        leerraum = false;
        if (ziffer && ziffern) continue;
        ziffern = ziffer;
        t.push_back(ziffer ? U'#' : c);
    }
    return text::lower(t);
}

bool ist_kurze_gliederungszeile(std::u32string_view roh) {
    const std::u32string t = text::strip(roh);
    if (t.empty() || t.size() > 70) return false;
    const auto m = enum_marker().match(t);
    if (!m) return false;
    const std::u32string rest = text::strip(std::u32string_view(t).substr(m->end));
    const auto woerter = text::split(rest);
    // The test for an empty rest also protects woerter.back() below, which needs at least one
    // word.
    if (rest.empty() || woerter.size() > 8) return false;
    if (rest.find_first_of(U",;:.!?") != std::u32string::npos) return false;
    // A last word such as "der" or "(und" shows that the line goes on, so it is no complete
    // heading.
    if (ist_umbruchwort(text::strip(text::lower(woerter.back()), U"()"))) return false;
    return text::is_alpha(rest.back()) || rest.back() == U')';
}

// Colon, semicolon, closing quotes and closing brackets count as an end too, and trailing white
// space is ignored. _rejoin_split_pairs therefore needs extra signs before it continues such a
// line.
bool endet_wie_satz(std::u32string_view t) {
    static const text::Regex satzende(U"[.!?:;\u201d\"')\\]]\\s*$");
    return satzende.search(t).has_value();
}

engine::ParaFormat _pdf_block_format(const PageBlock& block, double grundgroesse) {
    engine::ParaFormat f;
    f.quelle = "pdf";
    f.unsichere = block.unsichere;
    f.bold = block.bold;
    f.italic = block.italic;
    if (!block.font.empty()) f.font = block.font;
    if (block.size > 0) {
        // Half points keep sizes such as 10.5, which becomes 21. An unknown size of 0 skips this
        // block and leaves size and heading at their defaults.
        f.size_halfpt = static_cast<int>(std::nearbyint(block.size * 2));
        // Tested from the largest ratio down, since the first match wins. With a base size of 10,
        // 15 gives level 1, 12.5 level 2, and 11 level 3 only in bold.
        if (block.size >= 1.5 * grundgroesse)
            f.heading = 1;
        else if (block.size >= 1.25 * grundgroesse)
            f.heading = 2;
        else if (block.size >= 1.1 * grundgroesse && block.bold)
            f.heading = 3;
    }
    return f;
}

engine::ParaFormat& _refine_ocr_layout(engine::ParaFormat& f, const PageBlock& block, double koerper_links,
                                       double seite_rechts, bool allein) {
    static const text::Regex marke_allein(U"\\s*§{1,2}\\s*\\d{1,3}[a-z]?\\.?\\s*");
    static const text::Regex ueberschrift(U"^\\s*(?:§+|Paragra[a-z]+|Artikel|Art\\.|Abschnitt|Praeambel|Präambel)(?:\\s+\\d)?",
                                          text::Regex::IgnoreCase);
    const std::u32string t = text::strip(block.text);
    const double x0 = block.bbox[0], x1 = block.bbox[2];
    // Discards what was measured: each block starts as plain 11 point text, and only its wording
    // and position can raise it again. The format is changed in place and returned.
    f.size_halfpt = 22;
    f.heading = 0;
    f.bold = false;
    if (allein && t.size() <= 15) return f;
    // A section mark standing alone, such as "§ 12a.", is a heading whatever its position. It has
    // too few letters for the tests below and must be settled here.
    if (marke_allein.fullmatch(t)) {
        f.bold = true;
        f.heading = 2;
        return f;
    }
    std::size_t buchstaben = 0, gross = 0;
    for (char32_t c : t)
        if (text::is_alpha(c)) {
            ++buchstaben;
            if (text::is_upper(c)) ++gross;
        }
    // Fewer than four letters, as in a number or a scrap of recognised text, can never make a
    // heading below.
    const bool gehaltvoll = buchstaben >= 4;
    const double breite = seite_rechts - koerper_links;
    const double links = x0 - koerper_links;
    const double rechts = seite_rechts - x1;
    // Free-standing means more than a tenth of the body width is empty on both sides. For a body
    // from 100 to 500 the block must start beyond 140 and end before 460.
    const bool freistehend = breite > 0 && links > 0.1 * breite && rechts > 0.1 * breite;
    const double grossanteil = buchstaben ? static_cast<double>(gross) / static_cast<double>(buchstaben) : 0.0;
    if (gehaltvoll) {
        if (t.size() <= 40 && grossanteil >= 0.8) {
            f.bold = true;
            f.heading = 1;
        }
        if ((ueberschrift.search(t) && t.size() <= 45) || (t.size() <= 90 && freistehend && ist_ueberschriftenzeile(t))) {
            f.bold = true;
            // Keeps level 1 if the capitals test above has already set it.
            if (f.heading == 0) f.heading = 2;
        }
    }
    // Centred needs wide and nearly equal gaps. With a width of 400, gaps of 100 and 140 differ by
    // 40, below the limit of 56, and pass; 80 and 140 differ by 60 and fail.
    if (breite > 0 && !t.empty() && t.size() <= 70 && links > 0.15 * breite && rechts > 0.15 * breite &&
        std::abs(links - rechts) < 0.14 * breite) {
        f.align = "center";
        f.indent_twips = 0;
    }
    // Longer body text counts as justified; shorter lines keep the alignment they came with.
    if (f.heading == 0 && f.align != "center" && t.size() >= 40) f.align = "both";
    return f;
}

std::vector<Absatzpaar> _rejoin_split_pairs(const std::vector<Absatzpaar>& paare, bool ocr_layout,
                                            std::vector<std::size_t>* anfaenge, const Fuegehilfen& hilfen) {
    std::vector<Absatzpaar> aus;
    // Both optional outputs run in step with aus: anfaenge holds the index in paare of each
    // paragraph's first piece, trennungen one list of word breaks per paragraph.
    if (anfaenge) anfaenge->clear();
    if (hilfen.trennungen) hilfen.trennungen->clear();
    auto beginnt_klein = [](std::u32string_view t) { return !t.empty() && text::is_lower(t.front()); };
    for (std::size_t i = 0; i < paare.size(); ++i) {
        const auto& [jetzt, format] = paare[i];
        // A list that is absent or too short gives unbekannt, and then the text has to decide.
        // Values other than umlauf and unbekannt keep the pieces apart.
        const Umbruch umbruch =
            hilfen.umbrueche && i < hilfen.umbrueche->size() ? (*hilfen.umbrueche)[i] : Umbruch::unbekannt;
        bool verbinden = false;
        if (!aus.empty() && umbruch == Umbruch::umlauf) {
            const std::u32string& vorher = aus.back().first;
            // Known wrapping needs no evidence from the wording, but empty pieces and those with a
            // tab stay separate. The veto below still applies.
            verbinden = !text::strip(vorher).empty() && !text::strip(jetzt).empty() &&
                        vorher.find(U'\t') == std::u32string::npos && jetzt.find(U'\t') == std::u32string::npos;
        } else if (!aus.empty() && umbruch == Umbruch::unbekannt) {
            const std::u32string& vorher = aus.back().first;
            const std::u32string vorher_r = text::rstrip(vorher);
            const bool klammer_offen = std::count(vorher.begin(), vorher.end(), U'(') > std::count(vorher.begin(), vorher.end(), U')');
            // The length test comes first and also makes the access to the last but one character
            // valid.
            const bool doppelpunkt = ocr_layout && vorher_r.size() >= 120 && vorher_r.back() == U':' &&
                                     text::is_lower(vorher_r[vorher_r.size() - 2]);
            bool abkuerzung = false;
            // A full stop before a small letter may belong to an abbreviation, so the sentence
            // check decides. With OCR layout the stop must also fail to end a sentence before a
            // capital, tried with "X". If the check throws, the stop counts as a sentence end.
            if (beginnt_klein(jetzt) && !vorher_r.empty() && vorher_r.back() == U'.') {
                try {
                    abkuerzung = !engine::_beendet_satz(vorher, jetzt) && (!ocr_layout || !engine::_beendet_satz(vorher, U"X"));
                } catch (const std::exception&) {
                    abkuerzung = false;
                }
            }
            const bool kandidat = !vorher.empty() && !jetzt.empty() && vorher.find(U'\t') == std::u32string::npos &&
                                  jetzt.find(U'\t') == std::u32string::npos &&
                                  (!endet_wie_satz(vorher) || klammer_offen || doppelpunkt || abkuerzung);
            if (kandidat) {
                // Short pieces say too little by their ending: "Der Mieter zahlt" before "Miete"
                // joins, as it has 16 characters and ends in a small letter, while "Kosten" does
                // not. A small first letter in the next piece joins even after a short one.
                const bool lang = vorher_r.size() >= 12;
                const char32_t letztes = vorher_r.empty() ? U'\0' : vorher_r.back();
                // In capitals the case tells nothing: a line ending in a letter runs on.
                const bool versalien = text::is_upper(vorher_r) && text::is_alpha(letztes);
                verbinden = beginnt_klein(jetzt) ||
                            (lang && (text::is_lower(letztes) || versalien || _HYPHEN_CHARS.find(letztes) != std::u32string_view::npos ||
                                      letztes == U',')) ||
                            (klammer_offen && lang) || (doppelpunkt && !enum_marker().match(jetzt));
            }
        }
        if (verbinden) {
            const std::u32string& vorher = aus.back().first;
            const engine::ParaFormat& vf = aus.back().second;
            // A heading or centred line the text wrapped out of continues in a line of its own kind.
            const bool gleiche_art = umbruch == Umbruch::umlauf && vf.heading == format.heading &&
                                     vf.size_halfpt == format.size_halfpt && vf.bold == format.bold && vf.align == format.align;
            const bool abgesetzt = vf.heading != 0 || vf.align == "center" || format.heading != 0 || format.align == "center";
            // Signs of a new paragraph overrule the evidence for joining: a change into or out of
            // a heading or centred line, an enumeration marker, a bullet, or a capital after a
            // short numbered heading that is not marked as a full line.
            const bool veto = (abgesetzt && !gleiche_art) || enum_marker().match(jetzt) || beginnt_mit_aufzaehlungszeichen(jetzt) ||
                              (ist_kurze_gliederungszeile(vorher) && !jetzt.empty() && text::is_upper(jetzt.front()) &&
                               !vf.vollzeile);
            verbinden = !veto;
        }
        if (verbinden) {
            auto& [vorher, vf] = aus.back();
            // Taken before joining, because vorher is overwritten below and the halves could no
            // longer be told apart.
            const Trennhaelften haelften = trennhaelften(vorher, jetzt);
            auto verbunden = hilfen.belege ? hilfen.belege->aufloesen(vorher, jetzt) : silbentrennung_aufloesen(vorher, jetzt);
            if (hilfen.trennungen && !haelften.links.empty() && !haelften.rechts.empty() && verbunden) {
                // A result shorter than both pieces together has lost its hyphen: "Miet-" and
                // "vertrag" have 12 characters, "Mietvertrag" has 11.
                const bool ohne_strich = verbunden->size() < vorher.size() + text::lstrip(jetzt).size();
                hilfen.trennungen->back().push_back({haelften.links, haelften.rechts, haelften.strich, ohne_strich});
            }
            if (verbunden)
                vorher = std::move(*verbunden);
            else
                vorher += U' ' + jetzt;
            try {
                // Only the uncertain spots of the later piece are carried over; everything else in
                // the format stays that of the first piece.
                vf.unsichere.insert(vf.unsichere.end(), format.unsichere.begin(), format.unsichere.end());
            } catch (const std::exception&) {
                stille_ausnahme("extract._rejoin_split_pairs:unsichere");
            }
        } else {
            aus.push_back(paare[i]);
            if (anfaenge) anfaenge->push_back(i);
            // Opened with each new paragraph, so back() above is valid whenever a piece is joined.
            if (hilfen.trennungen) hilfen.trennungen->emplace_back();
        }
    }
    return aus;
}

}  // namespace quarvel::reading
