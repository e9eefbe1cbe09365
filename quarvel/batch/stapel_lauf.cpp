/*
 * Takes a confirmed pairing through a comparison that the caller supplies, and turns a list of
 * versions into a checked plan and then a history. stapel_fahren gives the caller's function a
 * base name and a format for each pair, slims the result it gets back and keeps everything in one
 * record. The change count, the similarity and the closing sentence are worked out from such
 * results and records afterwards. For chains kette_planen comes first, because kette_bauen takes
 * versions, checksums and rejections from its plan; both match versions with findings by equal
 * paths.
 */
#include "quarvel/batch/stapel_lauf.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "quarvel/base/error.hpp"
#include "quarvel/base/text.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/ocr/ocr.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reports/word_lauf.hpp"

namespace fs = std::filesystem;

namespace quarvel::batch {

namespace {

constexpr std::size_t NAMENSTEIL = 40;
// Needed besides NAMENSTEIL, which counts code points: two names of 40 three-byte characters plus
// the 12 fixed bytes would take 252 bytes.
constexpr std::size_t HOECHSTBYTES = 200;
constexpr std::size_t BEFUNDLAENGE = 200;
constexpr std::u32string_view VERBOTEN = U"\\/:*?\"<>|";

std::u32string ohne_verbotene(std::u32string_view t) {
    std::u32string r;
    for (char32_t c : t)
        if (VERBOTEN.find(c) == std::u32string_view::npos) r += c;
    return r;
}

// Cuts by code points, so a multi-byte character is never split; a shorter text comes back
// unchanged.
std::u32string gekuerzt(std::u32string t, std::size_t n) {
    if (t.size() > n) t.resize(n);
    return t;
}

// The failure in one line: its sentence (never the program's internal name of its kind), cut to
// BEFUNDLAENGE characters.
std::string befund_aus(const std::exception& e, std::string_view lang) {
    // Stripped before the test, so that a message made of blanks alone also gets the translated
    // sentence.
    std::u32string t = text::strip(text::from_utf8(e.what()));
    if (t.empty()) t = text::from_utf8(tr("err_unerwartet", lang));
    for (char32_t& c : t)
        if (c == U'\n' || c == U'\r') c = U' ';
    return text::to_utf8(gekuerzt(std::move(t), BEFUNDLAENGE));
}

// What a record keeps of a result: its changes and figures, without the texts of both versions
// (a document's paragraphs) or the cell grids (a workbook's sheets), so that a batch holds no
// more than one pair's full result at a time.
Vergleichsergebnis schlank(Vergleichsergebnis r) {
    // Swapping with an empty temporary frees the storage at once, whereas clear() would keep the
    // capacity.
    if (auto* d = std::get_if<engine::CompareResult>(&r)) std::vector<engine::DiffParagraph>().swap(d->paragraphs);
    if (auto* w = std::get_if<spreadsheet::WorkbookDiff>(&r)) std::vector<spreadsheet::SheetDiff>().swap(w->sheets);
    return r;
}

// What one pair leaves behind for the next: the readers keep up to six read documents and the
// pages of two PDFs, the renderer two open PDFs. A batch reads none of them again.
void nach_dem_paar() {
    // A failure here must not cost the run its next pairs, so it is only noted. If the first call
    // throws, the second is skipped for this pair.
    try {
        reading::clear_pdf_page_cache();
        ocr::clear_pdfium_doc_cache();
    } catch (const std::exception&) {
        stille_ausnahme("stapel_lauf.nach_dem_paar");
    }
}

}  // namespace

std::string_view dateiart(const fs::path& pfad) { return spreadsheet::is_spreadsheet(pfad) ? "xlsx" : "word"; }

std::string stapel_basisname(const fs::path& alt, const fs::path& neu) {
    std::u32string a = gekuerzt(text::from_utf8(alt.stem().string()), NAMENSTEIL);
    std::u32string n = gekuerzt(text::from_utf8(neu.stem().string()), NAMENSTEIL);
    // Built anew at each call, so the loop below sees every cut. The forbidden characters go after
    // the cut to 40, so a name containing them ends up shorter.
    const auto name = [&] { return text::to_utf8(ohne_verbotene(U"Semvora " + a + U" vs " + n)); };
    // The fixed words take 12 bytes, so above 200 the longer side cannot be empty and pop_back is
    // valid. 252 bytes of three-byte characters need 18 passes, nine on each side because a tie
    // cuts a, and end at 198.
    while (name().size() > HOECHSTBYTES) {
        std::u32string& laenger = text::to_utf8(a).size() >= text::to_utf8(n).size() ? a : n;
        laenger.pop_back();
    }
    return name();
}

fs::path berichtordner_anlegen(const fs::path& ziel, std::string_view lang) {
    std::u32string name = ohne_verbotene(text::from_utf8(tr("stapel_ordner_stapel", lang, {{"d", reports::zeitpunkt("%Y-%m-%d", false)}})));
    // Trimmed after the removal, which can lay bare a blank at either end.
    name = text::strip(name);
    const fs::path ordner = ziel / (name.empty() ? std::string("Einzelberichte") : text::to_utf8(name));
    std::error_code ec;
    // The error codes of both creations go unread: whatever failed, the status query at the end
    // decides, and it falls back to the target.
    fs::create_directories(ziel, ec);
    // The folder is made here, or is a folder already: an entry of its name that is a link (to a
    // folder elsewhere) is never followed, and the reports then go into the target itself.
    fs::create_directory(ordner, ec);
    return fs::symlink_status(ordner, ec).type() == fs::file_type::directory ? ordner : ziel;
}

std::size_t aenderungen(const Vergleichsergebnis& result, bool folge) {
    // Generic because the two result types hold different change lists. Of five entries with two
    // kinds starting with "folge_", 5 count with folge and 3 without.
    const auto zaehlen = [folge](const auto& liste) {
        std::size_t n = 0;
        for (const auto& c : liste)
            if (folge || !c.kind.starts_with("folge_")) ++n;
        return n;
    };
    if (const auto* d = std::get_if<engine::CompareResult>(&result)) return zaehlen(d->changes);
    if (const auto* w = std::get_if<spreadsheet::WorkbookDiff>(&result)) return zaehlen(w->changes);
    return 0;
}

// The 0 for a missing result looks like a real similarity of 0, so a caller that must tell them
// apart has to test the variant.
double uebereinstimmung(const Vergleichsergebnis& result) {
    if (const auto* d = std::get_if<engine::CompareResult>(&result)) return d->similarity();
    if (const auto* w = std::get_if<spreadsheet::WorkbookDiff>(&result)) return w->similarity;
    return 0.0;
}

std::string stapel_schlusssatz(const std::vector<StapelEintrag>& eintraege, std::string_view lang) {
    // The befund alone marks a failure. Twelve records with three of them give 9 compared and 3
    // not, joined from two translated halves; an empty list gives the plain sentence with 0.
    const auto gescheitert = static_cast<std::int64_t>(
        std::count_if(eintraege.begin(), eintraege.end(), [](const StapelEintrag& e) { return !e.befund.empty(); }));
    const auto verglichen = static_cast<std::int64_t>(eintraege.size()) - gescheitert;
    if (gescheitert == 0) return tr("stapel_log_fertig", lang, {{"n", verglichen}});
    return tr("stapel_log_fertig_teils", lang,
              {{"a", tr("stapel_bilanz_verglichen", lang, {{"n", verglichen}})},
               {"b", tr("stapel_bilanz_nicht", lang, {{"n", gescheitert}})}});
}

std::vector<StapelEintrag> stapel_fahren(const Stapelauftrag& auftrag, const Paarfahrer& fahrer,
                                         const Stapelfortschritt& fortschritt, const Stapelabschluss& abschluss) {
    // The pairing is made: its word sequences are no longer needed.
    wortfolgen_leeren();
    std::vector<StapelEintrag> eintraege;
    const int anzahl = static_cast<int>(auftrag.paarung.paare.size());
    int nummer = 0;
    for (const Paar& p : auftrag.paarung.paare) {
        ++nummer;
        // Stands outside the try block, as abschluss does: anything it throws ends the run, and
        // the caller then keeps only the records already passed to abschluss.
        if (fortschritt) fortschritt(nummer, anzahl, p.neu);
        StapelEintrag e{.alt = p.alt, .neu = p.neu};
        // Set before the comparison, so that a failed pair keeps its note too.
        e.hinweis = zuordnungshinweis(auftrag.paarung.inhaltspaare, p.alt, p.neu, auftrag.lang);
        try {
            const std::string_view art = dateiart(p.alt);
            if (art != dateiart(p.neu)) {
                e.befund = "Beide Fassungen muessen vom selben Typ sein.";
            } else {
                Paarausgang aus = fahrer({.alt = p.alt,
                                          .neu = p.neu,
                                          .ordner = auftrag.berichtordner,
                                          .basis = stapel_basisname(p.alt, p.neu),
                                          .format = art == "xlsx" ? std::string("xlsx") : auftrag.format});
                e.result = schlank(std::move(aus.result));
                e.bericht = std::move(aus.bericht);
                e.nachweis = std::move(aus.nachweis);
            }
        } catch (const std::exception& x) {
            // When the comparison throws, nothing has been assigned yet: result, report and
            // certificate id stay empty.
            e.befund = befund_aus(x, auftrag.lang);
        }
        nach_dem_paar();
        // Must come before the push_back, which moves the record away.
        if (abschluss) abschluss(e);
        eintraege.push_back(std::move(e));
    }
    return eintraege;
}

namespace {

// The absolute form of a path, the path itself when that fails.
fs::path absolut(const fs::path& p) {
    std::error_code ec;
    const fs::path a = fs::absolute(p, ec);
    return ec ? p : a;
}

// The doubts about the plan's order, from the suitability findings in version order.
void zweifel_pruefen(Kettenplan& plan) {
    std::vector<Befund> geordnet;
    // The outer loop sets the order: findings are lined up by version, and a version without a
    // finding is passed over.
    for (const Fassung& f : plan.fassungen)
        for (const Befund& b : plan.eignung.geeignet)
            if (b.pfad == f.pfad) {
                geordnet.push_back(b);
                break;
            }
    try {
        plan.zweifel = reihenfolge_pruefen(geordnet);
    } catch (const std::exception&) {
        stille_ausnahme("batch.kette_planen.reihenfolge");
    }
}

}  // namespace

Kettenplan kette_planen(const std::vector<fs::path>& dateien, bool reihenfolge, std::string_view lang) {
    if (reihenfolge) {
        // The overload below leaves numbers as they are, so numbering follows here, once the
        // unsuitable files are gone.
        std::vector<Fassung> fassungen;
        for (const fs::path& d : dateien) fassungen.push_back(Fassung{.pfad = d});
        Kettenplan plan = kette_planen(fassungen, lang);
        plan.fassungen = neu_nummerieren(std::move(plan.fassungen));
        return plan;
    }
    Kettenplan plan;
    std::vector<fs::path> pfade;
    for (const fs::path& d : dateien) pfade.push_back(absolut(d));
    plan.eignung = kette_pruefen(pfade);
    for (const Befund& b : plan.eignung.abgelehnt) plan.abgelehnt.push_back(begruendung(b, lang));
    // The rejections are already filled in at this point, so a caller can still show why the plan
    // has no versions.
    if (!plan.eignung.tragfaehig()) return plan;
    std::vector<fs::path> geeignet;
    for (const Befund& b : plan.eignung.geeignet) geeignet.push_back(b.pfad);
    plan.fassungen = reihung_vorschlagen(geeignet);
    zweifel_pruefen(plan);
    return plan;
}

Kettenplan kette_planen(const std::vector<Fassung>& fassungen, std::string_view lang) {
    Kettenplan plan;
    std::vector<fs::path> pfade;
    for (const Fassung& f : fassungen) pfade.push_back(absolut(f.pfad));
    plan.eignung = kette_pruefen(pfade);
    for (const Befund& b : plan.eignung.abgelehnt) plan.abgelehnt.push_back(begruendung(b, lang));
    if (!plan.eignung.tragfaehig()) return plan;
    // Each kept version takes over the finding's absolute path; with a relative one the path
    // comparisons in zweifel_pruefen and kette_bauen would find no match.
    for (const Fassung& f : fassungen)
        for (const Befund& b : plan.eignung.geeignet)
            if (b.pfad == absolut(f.pfad)) {
                Fassung g = f;
                g.pfad = b.pfad;
                plan.fassungen.push_back(std::move(g));
                break;
            }
    zweifel_pruefen(plan);
    return plan;
}

Kettenbau kette_bauen(const Kettenplan& plan, const engine::CompareOptions& optionen, const Fortschritt& fortschritt) {
    Kettenbau bau{.geschichte = geschichte_aufbauen(plan.fassungen, optionen, fortschritt), .angaben = {}};
    bau.angaben.auswertung = auswerten(bau.geschichte);
    // Goes through the versions of the finished history, not those of the plan, since the
    // checksums are filed under the history's numbers. A version without a finding gets no entry.
    for (const Fassung& f : bau.geschichte.fassungen)
        for (const Befund& b : plan.eignung.geeignet)
            if (b.pfad == f.pfad) {
                bau.angaben.pruefsummen[f.nummer] = b.pruefsumme;
                break;
            }
    bau.angaben.abgelehnt = plan.abgelehnt;
    return bau;
}

}  // namespace quarvel::batch
