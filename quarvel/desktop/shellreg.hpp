// The Explorer verbs' fixed data and the registry files for the Registry Editor: the file that adds
// the verbs below HKEY_CURRENT_USER, the one that removes them again, and the one that deletes the
// user's file-type choices. The packaged build needs these files because its own registry writes
// land in the package's private container; the Registry Editor runs outside it.
//
// The builders here are pure: they return the file's bytes (UTF-16LE with a byte-order mark, every
// line ended by CR LF), so they are the same on every system.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::shellreg {

inline constexpr std::string_view REG_EINTRAGEN = "Semvora_Explorer_Eintraege.reg";
inline constexpr std::string_view REG_ENTFERNEN = "Semvora_Explorer_Eintraege_entfernen.reg";
inline constexpr std::string_view REG_ZUORDNUNG_AUFHEBEN = "Semvora_Dateizuordnung_aufheben.reg";

struct Verb {
    std::string_view schluessel;  // key name below a branch
    std::string_view schalter;    // switch handed to the program
    std::string_view textschluessel;  // translation key of its label
};

inline constexpr std::array<Verb, 2> VERBEN = {{
    {"SemvoraMerken", "--merken", "shell_verb_merken"},
    {"SemvoraVergleichen", "--vergleichen", "shell_verb_vergleichen"},
}};

// The branches below HKEY_CURRENT_USER that receive the verbs, in order: one per document
// extension, then folders.
std::vector<std::string> zweige();
// The verbs a branch receives (every branch receives both).
std::vector<Verb> verben_fuer(std::string_view zweig);
// Relative path of a user's choice of program for an extension (with its dot).
std::string benutzerwahl_pfad(std::string_view endung);

// A text as a quoted registry-file string: backslashes doubled, then double quotes escaped.
std::string reg_text(std::string_view text);
// Lines (UTF-8) as a registry file: FF FE, then UTF-16LE, every line ended by CR LF.
std::string reg_datei(const std::vector<std::string>& zeilen);

// The file adding every verb key for the program at `exe`; `beschriftungen` holds the labels of
// VERBEN, in that order, in the wanted language.
std::string eintraege_datei(std::string_view exe, const std::vector<std::string>& beschriftungen);
// The file deleting every verb key.
std::string entfernen_datei();
// The file deleting the user's choice for each extension that starts with a dot and holds neither
// a backslash nor "]" (others are passed over).
std::string zuordnung_loeschdatei(const std::vector<std::string>& endungen);

}  // namespace quarvel::shellreg
