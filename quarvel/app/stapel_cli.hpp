// The two multi-file modes of both command lines, for unattended or scripted runs:
//
//   Semvora stapel ORDNER_ALT ORDNER_NEU [--out] [--format pdf|docx] [--author] [--lang] [--ja] [--json]
//   Semvora kette DATEI DATEI [DATEI ...] [--reihenfolge] [--out] [--author] [--lang] [--json]
//
// The batch pairs the documents of two folders (quarvel/batch/stapel.hpp), lists the pairs, asks
// for confirmation (or takes --ja), and compares every pair through the one run road
// (quarvel/app/lauf.hpp): each pair is a run of its own with its own certificate, its report goes
// into the dated report folder under the first free name with the extension it is written with,
// and a pair that fails is recorded and the others go on. The overview workbook lists them all.
// The chain checks the suitability of its versions, orders them, builds and analyses the version
// history and writes the history PDF.
//
// Everything printed is German in every language; --lang governs the reports, the overview, the
// history and the translated messages. With --json standard output carries the JSON alone: the
// question and the listing of refused chain files go to the error stream.
//
// Exit status: 0 every pair compared or the history written; 1 no pair, not confirmed, a pair
// failed, too few suitable versions; 2 usage error. Failures outside a pair pass to the caller.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::stapel_cli {

using Worte = std::vector<std::string>;

// Where the command talks: lines, errors and notices, the answer to the question, and whether
// that answer can come from a person (standard input is a terminal).
struct Konsole {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool terminal = false;
};

// Runs betriebsart ("stapel" or "kette") with the words after the mode word.
int main(const Worte& argv, std::string_view betriebsart, Konsole konsole);
// The same on the process's standard streams.
int main(const Worte& argv, std::string_view betriebsart);

// The confirmation: --ja confirms; without a terminal the sentence that --ja is needed; else the
// question (on the error stream with json) and one line read: "j", "ja", "y" or "yes" in any case
// and with blanks around it confirm, anything else and the end of input do not.
bool _bestaetigt(bool ja, bool json, Konsole& konsole);

}  // namespace quarvel::stapel_cli
