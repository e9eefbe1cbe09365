// An in-memory registry: keys and value names compared without regard to case, as Windows does;
// creating a key creates those above it. It counts the writes and deletions and can be told to
// fail a call on a key (`stoerung` raises for the operation and key it is given).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "quarvel/plattform/registry.hpp"

namespace quarvel::testing {

// Keys live lower-cased in one set and values in a map that refers to them, so lookups fold their
// arguments first. The Registry overrides run `stoerung` for their own operation before they touch
// anything, so a throw there leaves the store and the counters as they were; `vorgeben` and
// `schluessel_vorgeben` go past both the hook and the counters. Nothing here locks, so calls from
// several threads need an order imposed from outside.
class SpeicherRegistry : public Registry {
public:
    std::function<void(const std::string& op, const std::string& schluessel)> stoerung;
    int schreibvorgaenge = 0;
    int loeschvorgaenge = 0;

    std::optional<std::string> wert(Wurzel w, const std::string& s, const std::string& n) const override {
        pruefen("wert", s);
        auto it = werte_.find({{w, klein(s)}, klein(n)});
        if (it == werte_.end()) return std::nullopt;
        return it->second;
    }
    bool existiert(Wurzel w, const std::string& s) const override {
        pruefen("existiert", s);
        return schluessel_.count({w, klein(s)}) > 0;
    }
    void setzen(Wurzel w, const std::string& s, const std::string& n, const std::string& v) override {
        pruefen("setzen", s);
        ++schreibvorgaenge;
        anlegen(w, s);
        werte_[{{w, klein(s)}, klein(n)}] = v;
    }
    std::vector<std::string> unterschluessel(Wurzel w, const std::string& s) const override {
        pruefen("unterschluessel", s);
        std::vector<std::string> out;
        // The trailing backslash keeps siblings out: below `a`, the key `a\b` yields `b`, `ab`
        // does not match, and `a\b\c` is dropped for its further backslash. Names come back
        // lower-cased.
        const std::string vorn = klein(s) + "\\";
        for (const auto& [wurzel, k] : schluessel_)
            if (wurzel == w && k.starts_with(vorn) && k.find('\\', vorn.size()) == std::string::npos)
                out.push_back(k.substr(vorn.size()));
        return out;
    }
    bool loeschen(Wurzel w, const std::string& s) override {
        pruefen("loeschen", s);
        // Counted before the key is looked up, so deleting an absent key raises the count too.
        ++loeschvorgaenge;
        const std::string k = klein(s);
        if (!schluessel_.count({w, k})) return false;
        // As in Windows, a key with subkeys is refused, so callers must delete from the bottom up.
        // The hook sees this inner call as `unterschluessel`.
        if (!unterschluessel(w, s).empty()) throw RegistryFehler("Schluessel hat Unterschluessel");
        schluessel_.erase({w, k});
        std::erase_if(werte_, [&](const auto& e) { return e.first.first == std::pair{w, k}; });
        return true;
    }

    // Direct access for setting up a case, not counted.
    void vorgeben(Wurzel w, const std::string& s, const std::string& n, const std::string& v) {
        anlegen(w, s);
        werte_[{{w, klein(s)}, klein(n)}] = v;
    }
    void schluessel_vorgeben(Wurzel w, const std::string& s) { anlegen(w, s); }
    std::size_t anzahl_schluessel(Wurzel w) const {
        std::size_t n = 0;
        // Parents count as keys of their own: after storing only `a\b` the result is 2.
        for (const auto& e : schluessel_) n += e.first == w;
        return n;
    }

    static std::string klein(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

private:
    void pruefen(const std::string& op, const std::string& s) const {
        if (stoerung) stoerung(op, s);
    }
    void anlegen(Wurzel w, const std::string& s) {
        const std::string k = klein(s);
        // Cuts the path at each backslash: `a\b\c` adds `a` and `a\b` before the key itself.
        for (auto p = k.find('\\'); p != std::string::npos; p = k.find('\\', p + 1)) schluessel_.insert({w, k.substr(0, p)});
        schluessel_.insert({w, k});
    }
    std::set<std::pair<Wurzel, std::string>> schluessel_;
    std::map<std::pair<std::pair<Wurzel, std::string>, std::string>, std::string> werte_;
};

}  // namespace quarvel::testing
