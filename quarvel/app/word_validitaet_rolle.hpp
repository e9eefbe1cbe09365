// The command-line role of the DOCX validity check ("--word-validitaet"): checks any number of
// Word files and answers by exit status, for scripts and release checks.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quarvel {

// argv[0] names the role, the further words are DOCX paths. Without a path it prints what the
// check does and returns 2. For each path in turn "FEHLER  <path>" with one line
// "   - <finding>" per finding, or "OK      <path>"; 1 when any file had findings, else 0. A
// file that cannot be checked ends the run with its error on err and status 1.
int word_validitaet_main(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

}  // namespace quarvel
