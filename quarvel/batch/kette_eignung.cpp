/*
 * Decides file by file whether a version's wording can be taken from it as text, and checks
 * whether the order of the accepted files is plausible. datei_pruefen runs its tests in a fixed
 * sequence and the first that applies sets the reason; for PDFs it relies on the page counts and
 * on the image test. The order check works on the accepted findings: it fills their text on first
 * use, turns each wording into a set of four-word shingles and compares all pairs.
 */
#include "quarvel/batch/kette_eignung.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "quarvel/base/pdf_read.hpp"
#include "quarvel/base/pfad.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/pdf_seiten.hpp"

namespace quarvel::batch {

namespace fs = std::filesystem;

namespace {

const std::set<std::string, std::less<>> TEXTFORMATE = {".doc", ".docx", ".rtf", ".txt"};
const std::set<std::string, std::less<>> TABELLENFORMATE = {".csv", ".ods", ".xls", ".xlsm", ".xlsx"};

// Takes the finding by value and changes only the outcome, so a checksum or page counts already
// filled in stay with the refusal.
Befund abgelehnt(Befund b, std::string_view grund) {
    b.geeignet = false;
    b.grund = std::string(grund);
    return b;
}

using Schindeln = std::unordered_set<std::u32string>;

// Seven words give four overlapping shingles, and repeats count once. A wording of fewer than four
// words gives its single words, which can match only another one that short.
Schindeln schindeln(std::string_view wortlaut) {
    const std::vector<std::u32string> woerter = text::split(text::from_utf8(wortlaut));
    Schindeln out;
    if (woerter.size() < _SCHINDEL) {
        out.insert(woerter.begin(), woerter.end());
        return out;
    }
    for (std::size_t i = 0; i + _SCHINDEL <= woerter.size(); ++i) {
        std::u32string s = woerter[i];
        for (std::size_t k = 1; k < _SCHINDEL; ++k) s += U' ' + woerter[i + k];
        out.insert(std::move(s));
    }
    return out;
}

// Shared shingles divided by the size of the union: sets of 10 and 8 with 6 in common give 6 / 12
// = 0.5. The early return also keeps two empty sets from dividing zero by zero.
double jaccard(const Schindeln& a, const Schindeln& b) {
    if (a.empty() || b.empty()) return 0.0;
    const Schindeln& klein = a.size() <= b.size() ? a : b;
    const Schindeln& gross = a.size() <= b.size() ? b : a;
    std::size_t gemeinsam = 0;
    for (const auto& s : klein) gemeinsam += gross.count(s);
    return static_cast<double>(gemeinsam) / static_cast<double>(a.size() + b.size() - gemeinsam);
}

// Reads the file only while text is empty and keeps the result in the finding; a failed read
// leaves it empty, so the next call tries again. The reference points into b.
const std::string& text_von(Befund& b) {
    if (!b.text.empty()) return b.text;
    std::u32string gelesen;
    try {
        const reading::ExtractedDocument doc = reading::extract(b.pfad);
        gelesen = text::join(doc.paragraphs, U" ");
    } catch (const std::exception&) {
        return b.text;
    }
    try {
        b.text = text::to_utf8(gelesen);
    } catch (const std::exception&) {
        stille_ausnahme("kette_eignung._text_von");
    }
    return b.text;
}

}  // namespace

std::string Befund::dateiname() const { return pfad.filename().string(); }

std::string pruefsumme(const fs::path& pfad) {
    std::string wert = sha256_datei(pfad);
    // The parameter is unsigned char because std::toupper is undefined for negative values other
    // than EOF.
    std::transform(wert.begin(), wert.end(), wert.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return wert;
}

Textbefund _pdf_textbefund(const fs::path& pfad) {
    Textbefund out;
    try {
        const pdf::Dokument doc = pdf::Dokument::oeffnen(pfad);
        const int seiten = doc.seitenzahl();
        for (int i = 0; i < seiten; ++i) {
            std::size_t zeichen = 0;
            try {
                zeichen = reading::pdf_zeichenzahl(doc, i);
            } catch (const std::exception&) {
                // One unreadable page does not end the count; with 0 characters it goes on to
                // count as text-poor.
                zeichen = 0;
            }
            out.zeichen += zeichen;
            if (zeichen < MINDESTZEICHEN_JE_SEITE) ++out.leerseiten;
        }
        out.seiten = static_cast<std::size_t>(std::max(seiten, 0));
    } catch (const std::exception&) {
        // Discards what was counted so far, because datei_pruefen takes seiten == 0 as the sign of
        // an unreadable PDF.
        return {};
    }
    return out;
}

bool _pdf_fremderkennung(const fs::path& pfad) {
    try {
        const auto seiten = reading::_pdf_pages_head(pfad, FREMDERKENNUNG_SEITEN);
        std::size_t bildseiten = 0;
        for (const reading::PageData& seite : *seiten) {
            const double flaeche = seite.width * seite.height;
            // The negated test also catches a page area that is not a number. Skipped pages still
            // count in the total that the share is taken from.
            if (!(flaeche > 0) || seite.chars.empty()) continue;
            double groesste = 0;
            for (const pdf::Bild& bild : seite.images)
                if (std::isfinite(bild.width) && std::isfinite(bild.height))
                    groesste = std::max(groesste, bild.width * bild.height);
            if (groesste >= FREMDERKENNUNG_BILDANTEIL * flaeche) ++bildseiten;
        }
        // At least half, in whole numbers: of 5 pages it takes 3, since 2 * 2 is less than 5, and
        // of 12 it takes 6.
        return !seiten->empty() && 2 * bildseiten >= seiten->size();
    } catch (const std::exception&) {
        return false;
    }
}

Befund datei_pruefen(const fs::path& pfad) {
    Befund b;
    b.pfad = pfad;
    std::error_code ec;
    // The overload with an error code does not throw; a failed query gives false and ends as a
    // missing file.
    if (pfad.empty() || !fs::is_regular_file(pfad, ec)) return abgelehnt(std::move(b), GRUND_FEHLT);
    // Taken before the kind is tested, so files refused below carry their checksum too.
    b.pruefsumme = pruefsumme(pfad);
    const std::string art = kleine_endung(pfad);
    if (TABELLENFORMATE.contains(art)) return abgelehnt(std::move(b), GRUND_TABELLE);
    // A Word package that cannot be opened (damaged, cut short, encrypted) has no wording to
    // enter the history: it is refused here like any other unreadable version, so that it does
    // not end the whole chain when the history reads it.
    if (art == ".docx" && !reading::eingabe_pruefen(pfad).empty()) return abgelehnt(std::move(b), GRUND_UNBEKANNT);
    if (TEXTFORMATE.contains(art)) return b;
    if (art != ".pdf") return abgelehnt(std::move(b), GRUND_UNBEKANNT);
    const Textbefund t = _pdf_textbefund(pfad);
    b.seiten = t.seiten;
    b.zeichen = t.zeichen;
    if (t.seiten == 0) return abgelehnt(std::move(b), GRUND_UNBEKANNT);
    if (t.zeichen == 0) return abgelehnt(std::move(b), GRUND_SCAN);
    // One text-poor page is always allowed: 2 pages would give 0.7 and are raised to 1, so a
    // one-page PDF with little text passes. With 10 pages the limit is 3.5, so 3 such pages pass
    // and 4 do not.
    const double grenze = std::max(1.0, static_cast<double>(t.seiten) * HOECHSTANTEIL_LEERSEITEN);
    if (static_cast<double>(t.leerseiten) > grenze) return abgelehnt(std::move(b), GRUND_SCAN);
    if (_pdf_fremderkennung(pfad)) return abgelehnt(std::move(b), GRUND_FREMDERKENNUNG);
    return b;
}

Eignung kette_pruefen(const std::vector<fs::path>& pfade) {
    Eignung e;
    for (const fs::path& p : pfade) {
        Befund b = datei_pruefen(p);
        (b.geeignet ? e.geeignet : e.abgelehnt).push_back(std::move(b));
    }
    return e;
}

double _aehnlichkeit(std::string_view a, std::string_view b) { return jaccard(schindeln(a), schindeln(b)); }

std::vector<Zweifel> reihenfolge_pruefen(std::vector<Befund>& befunde) {
    std::vector<Zweifel> out;
    const std::size_t n = befunde.size();
    if (n < 3) return out;
    std::vector<Schindeln> mengen;
    mengen.reserve(n);
    for (Befund& b : befunde) mengen.push_back(schindeln(text_von(b)));
    // Findings whose wording could not be read have empty sets and do not count towards the three
    // needed.
    if (std::count_if(mengen.begin(), mengen.end(), [](const Schindeln& s) { return !s.empty(); }) < 3) return out;
    std::vector<std::vector<double>> aehnlich(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) aehnlich[i][j] = aehnlich[j][i] = jaccard(mengen[i], mengen[j]);
    for (std::size_t i = 0; i < n; ++i) {
        std::pair<double, std::size_t> beste{-1.0, 0};
        double nachbar = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            // Pairs compare by similarity first and index second, so on a tie the later version
            // wins. Starting at -1 lets the first candidate win even with similarity 0.
            beste = std::max(beste, std::pair{aehnlich[i][j], j});
            if (j + 1 == i || i + 1 == j) nachbar = std::max(nachbar, aehnlich[i][j]);
        }
        const std::size_t j = beste.second;
        if (j + 1 == i || i + 1 == j) continue;
        // A best match of 0.62 against 0.50 for the better neighbour leads by 0.12 and raises a
        // doubt; against 0.55 it does not. A version without wording has 0 everywhere, so its lead
        // is 0 and it is never doubted.
        if (beste.first - nachbar < _REIHENFOLGE_ABSTAND) continue;
        out.push_back(Zweifel{i + 1, befunde[i].dateiname(), befunde[j].dateiname()});
    }
    return out;
}

std::string begruendung(const Befund& befund, std::string_view lang) {
    static const std::set<std::string_view> BEKANNT = {GRUND_TABELLE, GRUND_SCAN, GRUND_FREMDERKENNUNG,
                                                       GRUND_UNBEKANNT, GRUND_FEHLT, GRUND_LEER};
    // The reason becomes part of the text key, so a new GRUND_ value needs an entry in BEKANNT as
    // well as its own text; without the entry it is shown as GRUND_UNBEKANNT.
    const std::string_view grund = BEKANNT.contains(befund.grund) ? std::string_view(befund.grund) : GRUND_UNBEKANNT;
    return tr("kette_abl_" + std::string(grund), lang, {{"datei", befund.dateiname()}});
}

}  // namespace quarvel::batch
