// A process of the Explorer entry for the tests: "auswerten WORDS..." prints the evaluation as one
// JSON line; "sammeln SECONDS PATH..." merges the paths with the given wait and prints the list,
// or null for a call that joined. Message boxes go to standard output as the entry prints them.
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/desktop/shellstart.hpp"

int main(int argc, char** argv) {
    using namespace quarvel::shellstart;
    const std::vector<std::string> worte(argv + 1, argv + argc);
    if (worte.size() >= 2 && worte[0] == "sammeln") {
        const auto liste = sammeln(std::vector<std::string>(worte.begin() + 2, worte.end()), std::stod(worte[1]));
        std::cout << (liste ? nlohmann::json(*liste) : nlohmann::json()).dump() << std::endl;
        return 0;
    }
    if (worte.empty() || worte[0] != "auswerten") return 64;
    const Ergebnis e = auswerten(std::vector<std::string>(worte.begin() + 1, worte.end()));
    const char* art = e.art == Ergebnis::Art::fenster ? "fenster" : e.art == Ergebnis::Art::beendet ? "beendet" : "keine";
    std::cout << nlohmann::json{{"art", art}, {"status", e.status}, {"alt", e.alt}, {"neu", e.neu}, {"sofort", e.sofort}}.dump()
              << std::endl;
    return e.art == Ergebnis::Art::beendet ? e.status : 0;
}
