/*
 * Resolves the header and footer references of each section to part file names by way of the
 * relationship ids. The overloads that take a folder parse what they lack and pass it on, so the
 * one taking two trees does all the matching. It first gathers the relationships that lead to
 * headers or footers, then walks the sections and looks up each reference among them.
 */
#include "quarvel/reading/kopfrollen.hpp"

#include <algorithm>
#include <optional>

#include "quarvel/base/wml.hpp"
#include "quarvel/reading/paketsicherheit.hpp"

namespace quarvel::reading {

namespace fs = std::filesystem;
using xml::Node;

namespace {

std::string dateiname(std::string_view ziel) {
    const std::size_t schnitt = ziel.find_last_of("/\\");
    std::string name(schnitt == std::string_view::npos ? ziel : ziel.substr(schnitt + 1));
    if (name.empty() || name == "." || name == "..") return {};
    return name;
}

std::optional<std::string> beziehungs_id(const Node& n) {
    // Transitional and strict documents put the id in different namespaces, so both are tried.
    if (auto id = n.attr("id", wml::R)) return id;
    return n.attr("id", wml::R_STRICT);
}

}  // namespace

Rollenkarte hf_reference_map(const fs::path& workdir) {
    const xml::Document dok = reading::xml_lesen(workdir / "word" / "document.xml");
    return hf_reference_map(workdir, dok.root());
}

Rollenkarte hf_reference_map(const fs::path& workdir, const Node& dokument) {
    const xml::Document rels = reading::xml_lesen(workdir / "word" / "_rels" / "document.xml.rels");
    return hf_reference_map(rels.root(), dokument);
}

Rollenkarte hf_reference_map(const Node& beziehungen, const Node& dokument) {
    std::vector<std::pair<std::string, std::string>> ziele;
    for (const Node& r : beziehungen.children()) {
        const std::string ziel = r.attr("Target").value_or("");
        if (ziel.starts_with("header") || ziel.starts_with("footer")) ziele.emplace_back(r.attr("Id").value_or(""), ziel);
    }
    Rollenkarte karte;
    int sektion = 0;
    for (const Node& sect : wml::alle(dokument, "sectPr")) {
        for (const Node& k : sect.children()) {
            const bool kopf = wml::ist(k, "headerReference");
            if (!kopf && !wml::ist(k, "footerReference")) continue;
            const std::optional<std::string> id = beziehungs_id(k);
            // A reference without an id must match nothing, not even a relationship whose missing
            // Id was stored as an empty text.
            const auto gefunden =
                std::find_if(ziele.begin(), ziele.end(), [&](const auto& z) { return id && z.first == *id; });
            if (gefunden == ziele.end()) continue;
            const std::string name = dateiname(gefunden->second);
            if (name.empty()) continue;
            Rolle rolle{kopf ? "header" : "footer", wml::attr(k, "type").value_or("default"), sektion};
            const auto da = std::find_if(karte.begin(), karte.end(), [&](const auto& e) { return e.first == rolle; });
            if (da != karte.end())
                da->second = name;
            else
                karte.emplace_back(std::move(rolle), name);
        }
        // Sections without references count too: with headers in the first and third section only,
        // the roles carry 0 and 2.
        ++sektion;
    }
    return karte;
}

}  // namespace quarvel::reading
