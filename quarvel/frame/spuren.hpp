// Work-folder hygiene. Every temporary entry of the program carries one of PRAEFIXE in its name
// and lives in the program's private temp root; the sweeps remove what a crash, a forced end or
// a forgotten clean-up left there. Only entries owned by the current user are ever removed.
//
// The temp root is "$XDG_RUNTIME_DIR/semvora" (when that runtime folder is the user's own and
// writable by nobody else), else "<system temp>/semvora-<uid>": created with
// mode 0700 and accepted only when it is a real folder (not a symlink) owned by the current user
// with no access for others. When neither can be had, a fresh private folder
// "<system temp>/semvora-<uid>-XXXXXX" serves this process, which removes it when it exits.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quarvel {

inline constexpr std::array<std::string_view, 25> PRAEFIXE = {
    "semvora_reconcache", "semvora_native_", "semvora_nachweis_", "semvora_hf_", "semvora_wordprobe_",
    "semvora_rg_",        "semvora_fn_",     "semvora_pdf_",      "semvora_lo_", "semvora_reject_",
    "semvora_update_",    "semvora_flat_",   "semvora_xlsx_",     "semvora_kommandozeile",
    "semvora_word_",      "semvora_balken_", "quarvel_",          "sv_pdf2docx_", "sv_ocr_",
    "sv_scanpdf_",        "sv_scan_",        "sv_bg_",            "sv_mail_",    "ovl_app_",
    "semvora_num_",
};

// The marker file inside a work folder: the creating process's id, decimal ASCII, no line end.
// Files whose names begin with ".semvora_" are the program's own, never document content.
inline constexpr std::string_view KENNZEICHEN = ".semvora_lauf";
inline constexpr int SCHONFRIST_SEKUNDEN = 90;

// True when the name begins with one of PRAEFIXE.
bool hat_praefix(std::string_view name);

// The private temp root (see above), determined once per process. Empty only when no private
// folder could be made at all; the sweeps then remove nothing.
std::filesystem::path temp_ordner();
// Uses the given folder as the temp root from now on (tests); an empty path returns to the
// rule above, determined anew.
void temp_ordner_festlegen(const std::filesystem::path& ordner);

// A new work folder "<praefix><random>" in the temp root, readable only by the current user,
// marked with this process's id and registered. A failure to create it is thrown
// (std::filesystem::filesystem_error); failures to mark or register it are silent failures.
std::filesystem::path arbeitsordner(std::string_view praefix);
// A new work folder as arbeitsordner makes it; when that fails, a plain temporary folder of the
// prefix, readable only by the current user (left to the prefix sweep). Throws only when neither
// can be made.
std::filesystem::path spuren_ordner(std::string_view praefix);
// Writes the marker into an existing folder; throws when it cannot.
std::filesystem::path kennzeichne(const std::filesystem::path& pfad);
// Removes the folders this process made with arbeitsordner; returns how many are gone.
int laufspuren_entfernen();

// Removes the program's entries from the temp root and returns how many were removed. Skipped:
// entries owned by another user, folders marked by another live process, and with a grace
// period above 0 entries modified less than that many seconds ago; with eigene_schonen also the
// folders marked by this process (a run of this process still works in them). Never throws.
int bereinige(int schonfrist = 0, bool eigene_schonen = false);
int bereinige_beim_start();
int bereinige_beim_ende();
// Removes the roots made for this process alone, with their content (at exit, after the exit
// sweep); the next call of temp_ordner determines the root anew. Returns how many went.
int eigene_wurzeln_entfernen();

struct Bestand {
    int eintraege = 0;
    std::uintmax_t bytes = 0;
    std::filesystem::path ordner;
};
// The program's entries in the temp root, whatever their marker and age, and their total size.
Bestand bestand();

// Whether a process of that id exists; when the question cannot be answered, true.
bool prozess_lebt(long long pid);

}  // namespace quarvel
