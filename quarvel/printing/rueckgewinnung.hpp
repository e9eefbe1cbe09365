// The recoverability check of a written comparison DOCX: accepting all its changes must give the
// new version and rejecting all the old one. Both versions are read back from the file (from its
// revisions, or from the change colours of a flat print template) and compared with both
// versions as the comparison result states them, with the shingle-gap measure of satzpruefung in
// both directions: what the result has and the file lost, and what the file has that the result
// does not know. The sources are not read again, so the check costs no second reading.
//
// A passed check is entered into the file's own appendix as a proof block; a failed one becomes
// the warning "warn_rueckgewinnung". The appendix (from its brand header or its title on) belongs
// to neither version and is never read as one.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel/engine/records.hpp"
#include "quarvel/printing/word_validitaet.hpp"

namespace quarvel::printing::rueckgewinnung {

// The figures of one check, as the report appendix reads them from the result's recoverability
// figures (Nachtrag::rueckgewinnung): alt_zeichen (the length of the result's old chain, at least 1),
// alt_fehlend (characters of it missing from the file's old version in runs of 40 or more),
// alt_luecke (its largest missing run), the same three for neu, and alt_ueberschuss and
// neu_ueberschuss (the largest run of the file's version that the result's lacks); where both the
// file and the result know their paragraph ends and a version's wording agrees, alt_absatzenden
// and neu_absatzenden (the places where one of the two ends a paragraph and the other does not)
// and, when any, alt_absatzstrecke / neu_absatzstrecke (the characters between the ends around
// the first such place); where the result's empty paragraphs alone are the original's, or the
// result carries the original's paragraphs (Nachtrag::alt_absatzzeichen), and the old versions'
// wording agrees, alt_leerzeilen (the places between paragraphs with characters where both end a
// paragraph but hold a different number of empty paragraphs) and, when any,
// alt_leerzeilenstrecke (the characters between the ends around the first such place). An empty
// record means the check could not be made: an unclear state, never a pass.
using Rueckgewinnungswerte = std::map<std::string, long>;

// Both versions' texts; U+2029 ends a paragraph of that version (a tracked inserted mark ends
// one in the new version alone, a deleted one in the old alone). absaetze_genau: the paragraph
// ends can be relied on (a file with revisions; a result whose marks give the original's
// paragraph ends and that holds no tab-separated row). leerzeilen_genau: a result whose marks
// give the original's empty paragraphs wherever it ends a paragraph with characters, though not
// every paragraph end (a Word file's result, whose splits and merges its file marks alone).
struct Fassungen {
    std::u32string alt;
    std::u32string neu;
    bool absaetze_genau = false;
    bool leerzeilen_genau = false;
    // A result's: the original's paragraphs, each as the length of its character chain
    // (CompareResult's Nachtrag::alt_absatzzeichen), where the reading of the original gave them.
    std::vector<std::size_t> alt_absatzzeichen;
};

// Whether a paragraph text opens the report appendix: with white space runs collapsed to one
// blank and case-folded it is the brand header ("semvora®", "semvora® powered by"), one of the
// appendix titles of the ten languages (or "Angaben zur Pruefung"), or begins with such a title
// and is at most 3 characters longer.
bool ist_anhangbeginn(std::u32string_view absatztext);

// Both versions as read back from word/document.xml of the DOCX: paragraphs (in tables and text
// boxes too) up to the appendix, each ended as above. A run goes to one version by its revision
// wrapper, or in a flat file (one without any revision) by its colour and decoration: deletion
// colour struck through, insertion colour underlined, move colour struck through (source) or
// underlined (target); any other text goes to both. Raises when the file cannot be read.
Fassungen aus_datei(const std::filesystem::path& pfad);
// Both versions as the result states them: "insert" and "move_to" text to the new version,
// "delete" and "move_from" to the old one, everything else to both; each paragraph ended in the
// versions its shown mark belongs to. leerzeilen_genau as the caller knows it of the result.
Fassungen aus_ergebnis(const engine::CompareResult& result, bool leerzeilen_genau = false);

// The figures of the DOCX at pfad against the result; an empty record when the file cannot be
// read or both versions of the result are empty. One empty version is measured like any other:
// its figures say what the file added there. Never raises.
Rueckgewinnungswerte pruefen(const std::filesystem::path& pfad, const engine::CompareResult& result,
                             bool leerzeilen_genau = false);

// -1 for an empty record; else the largest of alt_luecke, neu_luecke, alt_ueberschuss and
// neu_ueberschuss when it reaches 60, and of alt_absatzstrecke, neu_absatzstrecke and
// alt_leerzeilenstrecke (a paragraph ended elsewhere or an empty line lost or added fails the
// check whatever its length); else 0 (passed).
int beanstandet(const Rueckgewinnungswerte& werte);

// Enters the proof block of a passed check (its title and sentence, as the report appendix
// renders them in lang) into the DOCX at pfad, right before the appendix paragraph that holds the
// summary title. Only word/document.xml changes; every other entry is copied as stored. The file
// is taken for a step of a run, which a later step copies or replaces: it is replaced atomically
// but not flushed to disk. While it writes, the earlier file is kept beside it as
// "<name>.vor_nachweis" and put back on any failure; that copy is gone when the call returns.
// False, with the file unchanged, when there are no figures, no such paragraph, or anything
// fails. Never raises.
bool nachweis_eintragen(const std::filesystem::path& pfad, const Rueckgewinnungswerte& werte, std::string_view lang);

// What the whole self-check of one written DOCX did (nachweisen).
struct Selbstnachweis {
    Rueckgewinnungswerte werte;  // of the first check
    int bewertung = -1;          // beanstandet of the first check
    std::optional<std::string> warnung;  // "warn_rueckgewinnung" in the language, for a rating above 0
    bool eingetragen = false;    // the file now carries the proof
    bool verworfen = false;      // the proof was entered but the file failed the second check, so
                                 // the file is back in its state before the entry
};

// The document part of a DOCX being written, parsed with both its versions beside the rest of the
// writing, for that file's self-check (nachweisen), which takes it where the file stores exactly
// these bytes. Whoever lets go of it last waits for the parse.
struct Vorlesung;
std::shared_ptr<Vorlesung> vorlesen(std::shared_ptr<const std::string> teil);

// The self-check as every writer of a DOCX runs it: check and rate the file against the result,
// which it leaves as it is (uebernehmen takes the findings into it). A rating above 0 answers the
// warning "warn_rueckgewinnung" in lang. A rating of 0 enters the proof; then the file is checked
// again (the versions of the document part as written, parsed again, where the file stores
// exactly that part; a file storing anything else fails), and when that second rating is not 0
// the entry damaged it and the file is restored. A rating of -1 changes nothing. Never raises.
// geschrieben, when given, receives the document part of a file that now carries the proof, as
// written and as parsed for the second check, for a later check of the same file. vorlesung, when
// given, is the document part as its writer parsed it. leerzeilen_genau as for aus_ergebnis.
Selbstnachweis nachweisen(const std::filesystem::path& pfad, const engine::CompareResult& result,
                          std::string_view lang, std::optional<GeparsterTeil>* geschrieben = nullptr,
                          std::shared_ptr<Vorlesung> vorlesung = nullptr, bool leerzeilen_genau = false);

// What a check found, taken into the result it checked: the warning of a rating above 0 (once),
// and after a pass the figures as the result's recoverability figures, which later appendices
// show as a passed proof (so they are stored only after a pass).
void uebernehmen(engine::CompareResult& result, const Selbstnachweis& s);

}  // namespace quarvel::printing::rueckgewinnung
