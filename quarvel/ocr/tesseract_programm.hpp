// Finding, once per process, the program's resource folders, the Tesseract OCR program (one
// shipped with the program, else the machine's) and the model folder of a shipped Tesseract.
// The Tesseract program is only ever started by the absolute path found here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel::ocr {

// The resource folders in order, without empty entries or repeats: the folder of the running
// executable and its parent (a source checkout keeps the assets beside the build folder).
std::vector<std::filesystem::path> _resource_bases();

// The program shipped among the resource folders: for each base, each of "tesseract",
// "assets/tesseract" and "quarvel/assets/tesseract", each of "tesseract.exe" and "tesseract",
// the first executable file; nothing when none exists.
std::optional<std::string> _mitgelieferter_tesseract(const std::vector<std::string>& basen, const Systemzugang& z);

// The rule of the lookup, over an injected system: the shipped program; the safe search-path
// lookup; on Windows "Tesseract-OCR\tesseract.exe" under PROGRAMFILES, PROGRAMW6432,
// PROGRAMFILES(X86) and LOCALAPPDATA (each also under its "Programs" subfolder) and the two
// fixed "C:\Program Files" places; then the usual places the operating-system layer names.
std::optional<std::string> tesseract_finden(const std::vector<std::string>& basen, const Systemzugang& z, bool windows,
                                            const std::vector<std::string>& werkzeugorte);

// The Tesseract program of this process, found at the first question and kept; nothing when
// the machine has none.
std::optional<std::filesystem::path> _tesseract_path();
// The "tessdata" folder beside a shipped program, when it is a folder.
std::optional<std::filesystem::path> _tessdata_dir();
// Forgets the kept answers, so that the next question looks again (tests, and the simulation
// of a machine without Tesseract through the tool lookup).
void _tesseract_neu_suchen();

}  // namespace quarvel::ocr
