// A process of the Explorer entry for the tests: "auswerten WORDS..." prints the evaluation as one
// JSON line; "sammeln SECONDS PATH..." merges the paths with the given wait and prints the list,
// or null for a call that joined. Message boxes go to standard output as the entry prints them.
// With SEMVORA_PROBE_TOR set to a folder, the process first leaves "<pid>.bereit" there and waits
// for "los": the test opens the gate once every process has started, so a slow start (sanitizers,
// a loaded machine) does not spread the calls of one click over more than the collection's lifetime.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel/desktop/shellstart.hpp"

namespace {

void am_tor_warten() {
    const char* tor = std::getenv("SEMVORA_PROBE_TOR");
    if (!tor || !*tor) return;
    const std::filesystem::path ordner(tor);
    std::ofstream(ordner / (std::to_string(::getpid()) + ".bereit")).put('\n');
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(ordner / "los") && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quarvel::shellstart;
    am_tor_warten();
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
