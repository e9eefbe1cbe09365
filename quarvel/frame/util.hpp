// Output paths: proving a target folder by writing into it, the local fallback folder, free
// numbered file names taken atomically, side files that a later run recognises and sweeps, and
// replacing a file without following a link planted under its name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel/base/error.hpp"
#include "quarvel/base/pfad.hpp"

namespace quarvel {

// True when a probe file ".semvora-<8 hex>.tmp" holding "probe" can be created, written, closed
// and removed in the folder. A probe that was written but could not be removed stays behind.
bool is_writable(const std::filesystem::path& directory);

// The first of ~/Documents/Semvora, ~/Dokumente/Semvora, ~/Semvora that can be created and
// written. When none can, an empty path: the program's temp folders are cleared at logout or
// restart, so no output is ever left there. Never throws.
std::filesystem::path fallback_dir();

// The preferred folder and false when it can be created and written, else fallback_dir() and
// true (an empty path when there is no fallback folder either). Never throws.
std::pair<std::filesystem::path, bool> resolve_output_dir(const std::filesystem::path& preferred);

// directory / (base + ext), or the first free "base (2)ext", "base (3)ext", ... when an entry of
// that name exists (file, folder or link). ext includes its dot and may be empty. The name is
// free at the moment of the test, not reserved: outputs take their name with ablegen.
std::filesystem::path unique_path(const std::filesystem::path& directory, const std::string& base,
                                  const std::string& ext);
// The n-th name of that numbering: base + ext for n = 1, "base (n)ext" from 2 on.
std::filesystem::path nummerierter_name(const std::filesystem::path& directory, const std::string& base,
                                        const std::string& ext, unsigned long long n);

// --- side files ------------------------------------------------------------------------------------

// Side files in an output folder are named as seitendateiname (base/pfad.hpp) names them, with
// SEITENDATEI_PRAEFIX or, for the certificate embedding, this prefix.
inline constexpr std::string_view NACHWEIS_SEITENPRAEFIX = "semvora_nachweis_";

// A side file beside the target, created empty, exclusively and owner-only. Throws
// std::system_error when it cannot be.
std::filesystem::path seitendatei_anlegen(const std::filesystem::path& ziel,
                                          std::string_view praefix = SEITENDATEI_PRAEFIX);
// Removes the side files that ended runs left in the folder: regular files of the current user
// (never through a link) named as above whose process is neither this one nor alive. Returns how
// many went. Never throws.
int seitendateien_wegraeumen(const std::filesystem::path& ordner);

// Moves the file to the target name unless an entry of that name exists, which is never
// replaced: false when the name is taken. Other failures throw std::system_error.
bool ohne_ersetzen_verschieben(const std::filesystem::path& quelle, const std::filesystem::path& ziel);

// Moves a finished side file to the first free name of unique_path's numbering, taking the name
// atomically, so that runs writing into one folder at the same time never take the same name.
// vorbereiten, when given, makes the file to be moved for each candidate name in turn (it may
// write the name into the file) and returns its path; a made file whose name was taken meanwhile
// is removed. Returns the path taken. Failures throw; the side file then stays for the caller.
std::filesystem::path ablegen(const std::filesystem::path& seite, const std::filesystem::path& directory,
                              const std::string& base, const std::string& ext,
                              const std::function<std::filesystem::path(const std::filesystem::path&)>& vorbereiten = {});

// A file the user named could not be written; the message names the cause in German.
class AusgabedateiFehler : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "AusgabedateiFehler"; }
};
// datei_ersetzen (base/pfad.hpp) for a file the user named: a folder that does not exist, or the system's
// reason with the path, is thrown as AusgabedateiFehler.
void ausgabedatei_schreiben(const std::filesystem::path& pfad, std::string_view bytes);

// The reason of a system failure (its error number) in the program's words, in the language
// given ("es ist ein Ordner", "der Datenträger ist schreibgeschützt", ...; "Systemfehler <n>" for
// a number without words of its own), never the system's English text.
std::string systemgrund(const std::error_code& code, std::string_view lang = "de");
// The same for a system failure's English text (std::error_code::message), as libraries that give
// only their text carry it; nothing for any other text.
std::optional<std::string> systemgrund(std::string_view englisch, std::string_view lang = "de");

// The sentence for a failure that a full disk (or an exhausted quota) caused, naming the folder
// that could not be written where the failure names a path, else ort, else the temp folder (where
// the libraries that report only their text write their work files); nothing for any other
// failure. In the language given.
std::optional<std::string> platte_voll(const std::exception& e, std::string_view lang = "de",
                                       const std::filesystem::path& ort = {});

// Text from outside (a file's name, a certificate's claim) as it may be printed on the console:
// control characters (line breaks, terminal escapes, C1 controls), line and paragraph
// separators and the marks that reverse the direction of writing are shown as \uXXXX, so that
// no such text can print lines of its own, move the cursor or hide what is printed after it.
// Bytes that are no UTF-8 show as U+FFFD.
std::string sichtbar(std::string_view text);

// A piece of an output's name taken from an input's name: the characters sichtbar escapes are
// replaced by "_".
std::string ohne_steuerzeichen(std::string_view name);

// "Semvora {0} vs {1}" from the two file names without extension, each cut to its first 60
// code points, with \ / : * ? " < > | removed afterwards. When the name would take more than
// 200 bytes, the longer of the two names is cut further (by code points) until it fits, so that
// a numbered name with any output extension stays within the 255 bytes a file name may have.
std::string ausgabe_basisname(const std::filesystem::path& alt, const std::filesystem::path& neu);

// True when the path names one of the files: the same file through any name, or a link to it.
bool ist_eine_von(const std::filesystem::path& pfad, const std::vector<std::filesystem::path>& dateien);

// Calls build_func with a side file in directory and moves the written file to a free name
// (ablegen); when it fails with an operating-system failure (std::system_error, which includes
// filesystem errors), does the same once more in fallback_dir(). Returns the written path and
// whether the fallback was used. The failure passes on when there is no fallback folder or it
// is the target folder itself; any other failure passes on at once, as does a failure of the
// second attempt. No side file is left behind.
std::pair<std::filesystem::path, bool> write_with_fallback(const std::function<void(const std::filesystem::path&)>& build_func,
                                                           const std::filesystem::path& directory,
                                                           const std::string& base, const std::string& ext);

}  // namespace quarvel
