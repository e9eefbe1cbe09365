// Rules shared by the implementations of the operating-system layer (internal to the layer).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel::plattform_regeln {

// The path made absolute against the current folder (POSIX spelling); "" when that fails.
std::string absolut(const Systemzugang& z, const std::string& pfad);

// "~" or "~/..." with the home folder put in.
std::string heim(const Systemzugang& z, const std::string& pfad);

// Starts a tool on an absolute path without waiting; false when the tool is missing, the path
// cannot be made absolute or the start fails.
bool werkzeug_auf_pfad(const Systemzugang& z, const std::string& werkzeug, const std::vector<std::string>& vorwoerter,
                       const std::string& pfad);

// A file URL of an absolute POSIX path: letters, digits and !$&'()*+,-./:=@_~ stay, every other
// byte is percent-encoded in upper-case hex. This is the spelling LibreOffice itself turns a
// profile URL into before it names its pipe after it.
std::string datei_uri(const std::string& pfad);

// Converts a DOC or RTF file to DOCX with LibreOffice: output into the folder of `ziel`, result
// moved onto `ziel` when LibreOffice named it after the source; time limit the larger of 10 s and
// `frist`, exit status not looked at; the child is bound to the program's lifetime. With a
// profile folder, LibreOffice runs on that fresh profile instead of the user's.
bool libreoffice_nach_docx(const Systemzugang& z, const std::string& soffice, const std::string& quelle,
                           const std::string& ziel, double frist, const Startumgebung& start, Fristende beim_fristende,
                           const std::optional<std::string>& profil = std::nullopt);

}  // namespace quarvel::plattform_regeln
