// A made-up system for the layer's rules: environment, files, folders and a tool runner that
// records what it was asked to start.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarvel/plattform/systemwerkzeug.hpp"

namespace quarvel::testing {

struct Attrappe {
    std::map<std::string, std::string> variablen;  // names compared without regard to case
    std::set<std::string> dateien;
    std::set<std::string> ordner;
    std::set<std::string> ausfuehrbar;
    std::optional<std::string> cwd = std::string("C:\\Users\\anna\\Downloads");
    std::string heim = "C:\\Users\\anna";
    std::string programm;
    std::vector<Kindauftrag> gestartet;
    std::function<Kindergebnis(const Kindauftrag&)> antwort = [](const Kindauftrag&) { return Kindergebnis{}; };

    Systemzugang zugang() {
        Systemzugang z;
        z.variable = [this](const std::string& name) -> std::optional<std::string> {
            for (const auto& [k, v] : variablen)
                if (klein(k) == klein(name)) return v;
            return std::nullopt;
        };
        z.ist_datei = [this](const std::string& p) { return enthalten(dateien, p) || enthalten(ausfuehrbar, p); };
        z.ist_ordner = [this](const std::string& p) { return enthalten(ordner, p); };
        z.ist_ausfuehrbar = [this](const std::string& p) { return enthalten(ausfuehrbar, p); };
        z.arbeitsordner = [this] { return cwd; };
        z.heimordner = [this] { return heim; };
        z.umgebung = [this] { return Umgebung(variablen.begin(), variablen.end()); };
        z.eigenes_programm = [this] { return programm; };
        z.ausfuehren = [this](const Kindauftrag& a) {
            gestartet.push_back(a);
            return antwort(a);
        };
        z.starten = [this](const Kindauftrag& a) {
            gestartet.push_back(a);
            return true;
        };
        return z;
    }

    // File names compared without regard to case, as Windows does.
    static bool enthalten(const std::set<std::string>& menge, const std::string& p) {
        for (const auto& e : menge)
            if (klein(e) == klein(p)) return true;
        return false;
    }

    static std::string klein(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
};

}  // namespace quarvel::testing
