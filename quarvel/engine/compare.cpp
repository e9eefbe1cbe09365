/*
 * Turns two paragraph lists into one result in a fixed chain: paragraphs become comparison keys,
 * the keys steer the alignment into a token stream, the stream becomes result paragraphs, and the
 * change list is built from those. Later passes rewrite the same result paragraphs in place, so
 * each relies on what the earlier ones left. Word counts and paragraph marks are taken at set
 * points in between, before later steps alter or remove what they count. The evidence tally is
 * shared per thread: it is opened before the first stage that may need it and closed once its
 * warning has been written.
 */
#include "quarvel/engine/compare.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/absatzschluessel.hpp"
#include "quarvel/engine/aenderungsliste.hpp"
#include "quarvel/engine/buendelung.hpp"
#include "quarvel/engine/ergebnisabsaetze.hpp"
#include "quarvel/engine/ersetzungen.hpp"
#include "quarvel/engine/formatzuweisung.hpp"
#include "quarvel/engine/nachsicht.hpp"
#include "quarvel/engine/ocrbereinigung.hpp"
#include "quarvel/engine/satzregruppierung.hpp"
#include "quarvel/engine/tokens.hpp"
#include "quarvel/engine/umstellungen.hpp"
#include "quarvel/engine/verschiebungen.hpp"
#include "quarvel/engine/verwerfen.hpp"
#include "quarvel/engine/verzeichniszeilen.hpp"
#include "quarvel/engine/vorabgleich.hpp"
#include "quarvel/engine/wortstrom.hpp"
#include "quarvel/engine/zweistufenstrom.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/i18n.hpp"

namespace quarvel::engine {

namespace {

// A stable key of the diagnostic log (the number is part of the key, not a line number).
constexpr std::string_view ORT_ZEICHENHINWEISE = "engine.compare:1105";

// Couples a message key with the characters counted under it. Both views point into string
// literals and so stay valid for the whole run.
struct Zeichengruppe {
    std::string_view key;
    std::u32string_view zeichen;
};

// The order here is the order of the parts in the warning. No character stands in two groups, so
// no difference is counted twice.
constexpr std::array<Zeichengruppe, 5> ZEICHENGRUPPEN{{
    {"zeichen_gruppe_anfuehrung",
     U"\u201E\u201C\u201D\u201F\u00AB\u00BB\u2039\u203A\u201A\u2018\u2019\u00B4\u0060\u0027\u02BC\u2032"},
    {"zeichen_gruppe_strich", U"\u2010\u2011\u2012\u2013\u2014\u2015\u2212\u00AD"},
    {"zeichen_gruppe_aufzaehlung", U"\u00B7\u2022\u25CF\u25AA\u25A0\u2023\u2043"},
    {"zeichen_gruppe_leerraum", U"\u00A0\u2007\u2008\u2009\u200A\u2002\u2003\u2004\u2005\u2006\u202F"},
    {"zeichen_gruppe_ligatur", U"\uFB00\uFB01\uFB02\uFB03\uFB04\uFB05\uFB06\u2026\u2044"},
}};

// One paragraph read from a PDF is enough; an absent or empty format list answers false.
bool ist_pdf(const std::optional<std::vector<ParaFormat>>& formats) {
    return formats &&
           std::any_of(formats->begin(), formats->end(), [](const ParaFormat& f) { return f.quelle == "pdf"; });
}

long woerter(const std::vector<std::u32string>& paragraphs) {
    long n = 0;
    for (const auto& p : paragraphs) n += static_cast<long>(_wortzahl(p));
    return n;
}

long segmentwoerter(const std::vector<DiffParagraph>& paragraphs, std::string_view op) {
    long n = 0;
    for (const auto& p : paragraphs)
        for (const auto& s : p.segments)
            if (s.op == op) n += static_cast<long>(_wortzahl(s.text));
    return n;
}

// Whether the two lists hold the same non-empty keys in the same order (empty keys skipped).
bool gleicher_inhalt(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b) {
    // Keys "a", "", "b" match "a", "b". Once one side is used up, the other must be as well, or it
    // still holds a non-empty key.
    std::size_t i = 0, j = 0;
    while (true) {
        while (i < a.size() && a[i].empty()) ++i;
        while (j < b.size() && b[j].empty()) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

// Counts how often each word key occurs in both versions together. The map is handed over only
// when complete, so a failure never leaves a half-filled vocabulary.
void vokabular_aufbauen(const std::vector<std::u32string>& alt, const std::vector<std::u32string>& neu,
                        const CompareOptions& o) {
    try {
        std::unordered_map<std::u32string, long> v;
        for (const auto* liste : {&alt, &neu})
            for (const auto& p : *liste)
                for (const auto& w : text::split(p)) ++v[_vokabelschluessel(w, o.ocr_lang)];
        _nachweis().vokabular = std::move(v);
    } catch (const std::exception&) {
        // The vocabulary is optional: an error here leaves it absent and the comparison goes on.
        _nachweis().vokabular.reset();
    }
}

// Joins one sentence for each kind with a count other than zero, in the order of the table, not
// that of the tally. Kinds the table does not name give no text; without an open tally or any such
// count there is no warning.
std::optional<std::string> nachweis_warnung(const std::string& lang) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ARTEN{{
        {"erkennung", "nachweis_erkennung"},
        {"seitenzahl", "nachweis_seitenzahl"},
        {"unlesbar", "nachweis_unlesbar"},
        {"nummernmarke", "nachweis_nummernmarke"},
    }};
    const auto& stand = _nachweis().stand;
    if (!stand) return std::nullopt;
    std::vector<std::string> teile;
    for (const auto& [art, key] : ARTEN) {
        auto it = stand->find(art);
        if (it != stand->end() && it->second != 0) teile.push_back(tr(key, lang, {{"n", it->second}}));
    }
    if (teile.empty()) return std::nullopt;
    std::string out = teile[0];
    for (std::size_t k = 1; k < teile.size(); ++k) out += " " + teile[k];
    return out;
}

}  // namespace

std::vector<std::string> _zeichenhinweise(const std::vector<std::u32string>& alt,
                                          const std::vector<std::u32string>& neu, const std::string& lang) {
    // Of ASCII only the straight single quote and the grave accent have an equivalent: the
    // rest of it is passed over without asking the table.
    const auto gleichwertig = [](char32_t c) { return c < 0x80 ? c == U'\'' || c == U'`' : ist_gleichwertig(c); };
    // Occurrences in the original count up and those in the revised version count down, so only
    // the surplus per character remains; where it stands in the text plays no part.
    std::map<char32_t, long> differenz;
    for (const auto& p : alt)
        for (char32_t c : p)
            if (gleichwertig(c)) ++differenz[c];
    for (const auto& p : neu)
        for (char32_t c : p)
            if (gleichwertig(c)) --differenz[c];
    if (std::all_of(differenz.begin(), differenz.end(), [](const auto& e) { return e.second == 0; })) return {};
    std::vector<std::string> out{tr("warn_zeichen_vereinheitlicht", lang)};
    std::vector<std::string> gruppen;
    for (const auto& g : ZEICHENGRUPPEN) {
        long summe = 0;
        for (char32_t c : g.zeichen) {
            auto it = differenz.find(c);
            // Absolute values keep a swap within one group from cancelling: four grave accents
            // replaced by four straight quotes give +4 and -4, reported as 8.
            if (it != differenz.end()) summe += std::abs(it->second);
        }
        if (summe != 0) gruppen.push_back(tr(g.key, lang, {{"n", summe}}));
    }
    // A differing character that belongs to no group still brings the general warning, but not
    // this second one.
    if (!gruppen.empty()) {
        std::string t = gruppen[0];
        for (std::size_t k = 1; k < gruppen.size(); ++k) t += "; " + gruppen[k];
        out.push_back(tr("warn_zeichen_stellen", lang, {{"t", t}}));
    }
    return out;
}

// Both lists are taken by value because the stages below edit them in place, along with their
// formats and runs.
CompareResult compare(std::vector<std::u32string> alt, std::vector<std::u32string> neu, CompareInputs in) {
    // 1. Options, callbacks, warnings.
    CompareOptions o = in.options.value_or(CompareOptions{});
    // Without callbacks this stays null, so every direct use tests it and the stages receive a
    // plain pointer that may be null.
    std::unique_ptr<Ablauf> ablauf;
    if (in.on_progress || in.should_cancel) ablauf = std::make_unique<Ablauf>(Ablauf{in.on_progress, in.should_cancel});
    // Trusted structure or trusted capitals switch case sensitivity on, but never while
    // recognition errors are tolerated. An option the caller has already set is left as it is.
    if ((in.structure_reliable || in.case_reliable) && !o.ocr_tolerant && !o.case_sensitive) o.case_sensitive = true;
    const bool ocr = o.ocr_tolerant;
    const std::string lang = o.ocr_lang.empty() ? "de" : o.ocr_lang;
    std::vector<std::string> warnungen = in.warnings.value_or(std::vector<std::string>{});
    // Every stage ends with a look at the cancellation, so that a request is answered within
    // the time of one stage; the long stages look inside as well.
    const auto pruefen = [&ablauf] {
        if (ablauf) ablauf->pruefe();
    };

    // 2. Page furniture, removed only against a PDF reading.
    if (ist_pdf(in.new_formats)) _ohne_nebenteile(alt, in.old_formats, in.old_runs);
    // The tests cross over: the format of one version decides whether the other is trimmed.
    if (ist_pdf(in.old_formats)) _ohne_nebenteile(neu, in.new_formats, in.new_runs);

    // Copied after the trimming and before the splitting, so that stage 20 restores the original's
    // own paragraph ends and not those made by the split.
    std::optional<std::vector<std::u32string>> originalabsaetze;
    if (in.absatzgrenzen_zeigen && !ocr) originalabsaetze = alt;

    // 3. Evidence tally.
    Nachweis& nachweis = _nachweis();
    // An exception skips the reset near the end, so a tally left on this thread by an aborted
    // comparison is replaced here.
    nachweis.stand.emplace();
    nachweis.erkennung = ocr;
    nachweis.vokabular.reset();
    if (ocr) vokabular_aufbauen(alt, neu, o);

    // 4. Folded typographic variants.
    if (!o.zeichen_streng) {
        try {
            for (auto& w : _zeichenhinweise(alt, neu, lang)) warnungen.push_back(std::move(w));
        } catch (const std::exception&) {
            // These warnings are an extra: a failure goes to the diagnostic log and does not stop
            // the comparison.
            stille_ausnahme(ORT_ZEICHENHINWEISE);
        }
    }

    // 5.-6. Paragraph keys; original paragraphs that hold several revised ones are split.
    auto alt_keys = _norm_paras(alt, o);
    // Only the original is split, so its keys stay changeable and must keep matching its
    // paragraphs, while these are fixed.
    const auto neu_keys = _norm_paras(neu, o);
    pruefen();
    // The cells stay known while every original paragraph stays whole.
    if (!alt.empty() && !neu.empty() &&
        _absatzgrenzen_stufe(alt, in.old_formats, in.old_runs, alt_keys, neu, neu_keys, o, ablauf.get()))
        in.zellen.reset();

    // 7.-8. Structure tests, alignment.
    const bool identischer_inhalt = gleicher_inhalt(alt_keys, neu_keys);
    const bool tabellen = _tabellendominante_folge(alt) && _tabellendominante_folge(neu);
    const bool gliederung = _gliederungsdominante_folge(alt) && _gliederungsdominante_folge(neu);
    pruefen();
    Tokenstrom strom;
    // The word stream is the last resort. Trusted structure, equal content, or tables or outlines
    // dominating both versions rule it out before the anchor quality is worked out at all. A
    // quality of 0.40 leads to it; exactly 0.55 does not.
    const bool wortweise = !in.structure_reliable && !identischer_inhalt && !tabellen && !gliederung &&
                           _anchor_quality(alt_keys, neu_keys, !ocr) < ANKERQUALITAET_GRENZE;
    pruefen();
    if (wortweise) {
        strom = _word_level_stream(alt, neu, o);
        warnungen.push_back(tr(WORTSTROM_WARNUNG, lang));
    } else {
        // The keys are passed on so that they match the paragraphs after the split. The cell
        // pairing is given only if it survived that split; otherwise the pointer is null.
        strom = _two_stage_stream(alt, neu, o, &alt_keys, &neu_keys, ablauf.get(), !in.structure_reliable,
                                  in.zellen ? &*in.zellen : nullptr);
    }

    // 9. Progress.
    if (ablauf) ablauf->takt("vergleich", 1, 1);

    // 10. Result paragraphs.
    std::vector<DiffParagraph> absaetze = _stream_to_paragraphs(strom);
    strom.clear();
    _coalesce(absaetze);
    _refine_replacements(absaetze);
    pruefen();

    // 11. Moves.
    if (!ocr) {
        // Detection runs twice with a coalescing step between, so the second run works on the
        // joined segments the first one left.
        _detect_moves(absaetze, ablauf.get());
        _coalesce(absaetze);
        _detect_moves(absaetze, ablauf.get());
        _coalesce(absaetze);
        _verschiebung_ausdehnen(absaetze);
        // The paragraphs found here are handed to the discarding step below, which must therefore
        // come later. Moves are extended once more because this step has changed the paragraphs.
        const std::set<int> geschuetzt = _absatzumstellungen_erkennen(absaetze);
        _verschiebung_ausdehnen(absaetze);
        pruefen();
        _verwerfe_nahe_verschiebungen(absaetze, geschuetzt, in.structure_reliable);
        _verwerfe_mehrdeutige_verschiebungen(absaetze);
        if (ablauf) ablauf->takt("verschiebungen", 1, 1);
    }

    // 12. Self-cancelling pairs.
    _verwerfe_identische_paare(absaetze);

    // 13. Paragraph marks and recognition noise.
    if (ocr) {
        _wortabstand_ausgleichen(absaetze);
        _coalesce(absaetze);
        _suppress_ocr_noise(absaetze);
        _coalesce(absaetze);
        _suppress_ocr_break_marks(absaetze);
    } else if (!in.structure_reliable) {
        // Without text recognition only the break marks are treated, and only when the structure
        // is not trusted; between Word files the marks stay.
        _suppress_ocr_break_marks(absaetze);
    }
    pruefen();

    // 14.-16. Fragmented replacements, identical blocks, rearrangements, doubled paragraphs.
    _merge_fragmented_replacements(absaetze);
    // Repeated from stage 12, because the merge just before has formed new replacements.
    _verwerfe_identische_paare(absaetze);
    _verwerfe_identische_bloecke(absaetze);
    pruefen();
    if (!ocr) {
        _umstellungen_erkennen(absaetze);
        _coalesce(absaetze);
    }
    _verwerfe_verdoppelte_absaetze(absaetze);
    _verschmelzungen_erkennen(absaetze);

    // 17. Formats.
    if (ablauf) ablauf->takt("formate", 0, 1);
    // Stays 0 when formatting is ignored: formats are still assigned to the result paragraphs, but
    // the returned count is dropped and run formats are not compared.
    long formataenderungen = 0;
    if (o.ignore_formatting) {
        _assign_formats(absaetze, alt, in.old_formats, neu, in.new_formats, false);
    } else {
        formataenderungen = _assign_formats(absaetze, alt, in.old_formats, neu, in.new_formats, ocr);
        if (in.old_runs || in.new_runs)
            formataenderungen += _assign_run_formats(absaetze, alt, in.old_runs, neu, in.new_runs, ocr);
    }
    if (ablauf) ablauf->takt("formate", 1, 1);

    // 18. Blank-line marks and contents-line page numbers.
    _suppress_blank_line_marks(absaetze);
    _verwerfe_verzeichnis_seitenzahlen(absaetze);
    _coalesce(absaetze);
    pruefen();

    // 19. Word counts, before the readability passes repeat unchanged words.
    const long eingefuegt = segmentwoerter(absaetze, "insert");
    const long geloescht = segmentwoerter(absaetze, "delete");

    // 20. Readability passes.
    _benachbarte_neufassungen_verfeinern(absaetze, o);
    _coalesce(absaetze);
    _aenderungen_gruppieren(absaetze);
    _gemeinsame_raender_freistellen(absaetze);
    _coalesce(absaetze);
    _ordne_verzeichniszeilen(absaetze);
    // True only if the restoration was asked for, no text recognition is in use and the step
    // itself reports success.
    const bool absatzgrenzen_genau = originalabsaetze && _absatzgrenzen_herstellen(absaetze, *originalabsaetze);
    originalabsaetze.reset();
    pruefen();

    // 21. Change list.
    std::vector<ChangeRecord> liste = _build_change_list(absaetze);
    pruefen();
    // Counted before the marks leave the list, since the result reports their number although it
    // has no entries for them.
    const auto marken = std::count_if(liste.begin(), liste.end(), [](const ChangeRecord& r) {
        return r.kind == "pbreak_ins" || r.kind == "pbreak_del";
    });
    std::erase_if(liste, [](const ChangeRecord& r) { return r.kind == "pbreak_ins" || r.kind == "pbreak_del"; });
    // Marks must be gone first, or one standing between unreadable entries would break up their
    // run. Counterparts cancel before the grouping, because grouping three equal deletions into
    // one would leave two of three matching insertions without a partner.
    _gegenstuecke_tilgen(liste);
    _gleichlautende_buendeln(liste);
    _unlesbare_buendeln(liste);
    _formatbefunde_buendeln(liste);
    // Numbers follow the final list without gaps, starting at 1, and overwrite those the entries
    // had before the clean-up.
    for (std::size_t k = 0; k < liste.size(); ++k) liste[k].number = static_cast<int>(k) + 1;

    // 22.-23. Moved words, evidence warning.
    const long verschoben = segmentwoerter(absaetze, "move_to");
    // Read only now because the list clean-up above still adds to the tally, and before the reset
    // that discards it.
    if (auto w = nachweis_warnung(lang)) warnungen.push_back(std::move(*w));
    nachweis.stand.reset();

    // 24. Result.
    CompareResult r;
    r.paragraphs = std::move(absaetze);
    r.changes = std::move(liste);
    r.words_inserted = eingefuegt;
    r.gemessen_inserted = eingefuegt;
    r.words_deleted = geloescht;
    r.gemessen_deleted = geloescht;
    r.words_moved = verschoben;
    r.format_changes = formataenderungen;
    r.paragraph_marks = static_cast<long>(marken);
    r.absatzgrenzen_genau = absatzgrenzen_genau;
    // The totals use the lists as the early stages left them, so page furniture removed in stage 2
    // is not counted.
    r.words_total_old = woerter(alt);
    r.words_total_new = woerter(neu);
    // A repeated warning is kept once, at its first place; the readers' warnings therefore stay
    // ahead of those added here.
    std::set<std::string> gesehen;
    for (auto& w : warnungen)
        if (gesehen.insert(w).second) r.warnings.push_back(std::move(w));
    // Counted on the list already moved into the result, after the gathering: a gathered group
    // counts at most once, by the flag of its first entry.
    r.unsichere_stellen =
        std::count_if(r.changes.begin(), r.changes.end(), [](const ChangeRecord& c) { return c.unsicher; });
    return r;
}

}  // namespace quarvel::engine
