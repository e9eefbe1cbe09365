// The proof of a native redline against its inputs, shared by the end-to-end tests of the road:
// the schema kit finds no problem in the tracked and the flat file, and LibreOffice accepting all
// changes of the tracked file reads the revised input's body text, rejecting them the
// original's (both inputs read by LibreOffice itself), also after the recoverability proof went
// into it; the build's own checks find no deviating wording either.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/printing/rueckgewinnung.hpp"
#include "quarvel/printing/rueckgewinnung_quellen.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native::testing {

namespace qt = quarvel::testing;

// A contents line (a leader of a tab, a blank, four full stops or an ellipsis, then a page number
// of one to four digits) with its page number replaced by "#"; any other text as it is.
inline std::string ohne_seitenzahl(const std::string& z) {
    std::size_t e = z.size();
    while (e > 0 && z.size() - e < 5 && std::isdigit(static_cast<unsigned char>(z[e - 1]))) --e;
    const std::string stamm = z.substr(0, e);
    const bool zahl = e < z.size() && z.size() - e <= 4;
    const bool leiter = stamm.ends_with("\t") || stamm.ends_with(" ") || stamm.ends_with("....") ||
                        stamm.ends_with("\u2026");
    // Where the tab before the number was a deleted run's own, the words run into the number.
    const bool angeschlossen = !stamm.empty() && std::isalpha(static_cast<unsigned char>(stamm.back()));
    return zahl && (leiter || angeschlossen) ? stamm + "#" : z;
}

// Paragraph texts as the comparison sees them: every run of white space one blank, empty
// paragraphs left out; with seitenzahlen_weg, contents lines without their page numbers and every
// text without its white space (a deleted tab in a paragraph with a right-aligned or leader tab
// stop is taken out of the redline on purpose, so rejecting cannot bring it back).
inline std::vector<std::string> einfach(const nlohmann::json& absaetze, bool seitenzahlen_weg = false) {
    std::vector<std::string> aus;
    for (const auto& z : absaetze) {
        const std::string roh = seitenzahlen_weg ? ohne_seitenzahl(z.get<std::string>()) : z.get<std::string>();
        std::string s = text::to_utf8(text::join(text::split(text::from_utf8(roh)), seitenzahlen_weg ? U"" : U" "));
        if (!s.empty()) aus.push_back(s);
    }
    return aus;
}

inline nlohmann::json lo_lesen(const std::string& werkzeug, const std::string& dateien) {
    const auto lauf = qt::run_command("/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools" / werkzeug).string()) +
                                      dateien + " 2>/dev/null");
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
    return nlohmann::json::parse(lauf.output);
}

// Builds the tracked and the flat redline of every pair; both pass the schema kit, and the
// tracked one gives LibreOffice, accepting all changes, the body text LibreOffice reads from the
// revised input and, rejecting them, the original's. The report appendix after the body is not
// compared. ergebnisse, when given, receives the pair results in the order of the pairs. A
// contents line whose page number alone changed stays unmarked on purpose (one inserted provision
// shifts every later number): with verzeichnisse, rejecting may leave such a line its revised
// page number and lose the tab before it, and only that. Both versions also keep the links,
// fields and pictures of their inputs, by the build's own check and by LibreOffice; ohne_bestand
// leaves that aside for pairs whose pictures or links the road is known to place elsewhere. With
// felder, both sides are read with every field computed anew: LibreOffice computes
// cross-references again once accepting or rejecting changed a document, but shows an untouched
// input's as last saved.
inline void pruefen(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& paare,
                    const qt::ScratchDir& dir, std::vector<NativePaar>* ergebnisse = nullptr,
                    bool verzeichnisse = false, bool ohne_bestand = false, bool felder = false) {
    std::string eingaben, redlines, flache;
    for (std::size_t i = 0; i < paare.size(); ++i) {
        const auto& [alt, neu] = paare[i];
        NativeAuftrag auftrag;
        auftrag.old_path = alt;
        auftrag.new_path = neu;
        auftrag.output_path = dir / ("redline" + std::to_string(i) + ".docx");
        auftrag.lang = "en";
        const NativePaar paar = build_native_trackchanges_pair(auftrag, dir / ("flach" + std::to_string(i) + ".docx"));
        ASSERT_TRUE(paar.flat) << alt;
        // The build's own check against both sources finds the wording LibreOffice reads below:
        // no paragraph with text deviates, and every paragraph keeps the links, content
        // controls, fields, note references and drawings of its source.
        if (!verzeichnisse && alt.extension() == ".docx" && neu.extension() == ".docx") {
            ASSERT_TRUE(paar.quellennachweis) << alt;
            const printing::rueckgewinnung::Quellennachweis& n = *paar.quellennachweis;
            EXPECT_TRUE(n.geprueft) << alt;
            for (const std::string& w : n.warnungen) {
                EXPECT_TRUE(w.find("(wording: “") == std::string::npos || w.find("(wording: “”)") != std::string::npos)
                    << alt << ": " << w;
                if (!ohne_bestand) {
                    EXPECT_EQ(w.find("an element is missing"), std::string::npos) << alt << ": " << w;
                }
            }
        }
        // Both files give back the result's two versions; the tracked one then carries the proof
        // block, and it is that edited file that the schema kit and LibreOffice read below.
        engine::CompareResult result = paar.result;
        EXPECT_EQ(printing::rueckgewinnung::beanstandet(printing::rueckgewinnung::pruefen(*paar.flat, result)), 0) << alt;
        const auto nachweis_block = printing::rueckgewinnung::nachweisen(paar.tracked, result, "en");
        EXPECT_EQ(nachweis_block.bewertung, 0) << alt;
        EXPECT_EQ(nachweis_block.eingetragen, !result.identical()) << alt;
        if (ergebnisse) ergebnisse->push_back(paar);
        eingaben += " " + qt::shell_quote(alt.string()) + " " + qt::shell_quote(neu.string());
        redlines += " " + qt::shell_quote(paar.tracked.string());
        flache += " " + qt::shell_quote(paar.flat->string());
    }
    const auto gueltig =
        qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + redlines + flache);
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
    const nlohmann::json texte = lo_lesen("lo_fassungstexte.py", (felder ? " --felder" : "") + eingaben);
    const nlohmann::json fassungen = lo_lesen("docx_roundtrip.py", (felder ? " --felder" : "") + redlines);
    // LibreOffice's inventory of links (with their targets), fields and pictures, per paragraph
    // of the body: accepting gives the revised input's, rejecting the original's. (Left out where
    // contents lines may keep their revised page references.)
    if (!verzeichnisse && !ohne_bestand) {
        const std::string art = felder ? " --felder --bestand" : " --bestand";
        const nlohmann::json bestand_ein = lo_lesen("lo_fassungstexte.py", art + eingaben);
        const nlohmann::json bestand_aus = lo_lesen("lo_fassungstexte.py", art + " --bis-anhang" + redlines);
        const auto gefaltet = [](const nlohmann::json& liste) {
            nlohmann::json aus = nlohmann::json::array();
            for (nlohmann::json e : liste) {
                if (e.contains("text"))
                    e["text"] = text::to_utf8(text::join(text::split(text::from_utf8(e["text"].get<std::string>())), U" "));
                aus.push_back(e);
            }
            return aus;
        };
        for (std::size_t i = 0; i < paare.size() && i < bestand_aus.size(); ++i)
            for (const auto& [seite, quelle] : {std::pair{"accept", 2 * i + 1}, std::pair{"reject", 2 * i}})
                EXPECT_EQ(gefaltet(bestand_aus[i][seite]).dump(1), gefaltet(bestand_ein[quelle]["accept"]).dump(1))
                    << paare[i].first << " " << seite;
    }
    ASSERT_EQ(fassungen.size(), paare.size());
    for (std::size_t i = 0; i < paare.size(); ++i) {
        ASSERT_FALSE(texte[2 * i].contains("error") || texte[2 * i + 1].contains("error")) << paare[i].first;
        for (const auto& [seite, quelle] : {std::pair{"accept", 2 * i + 1}, std::pair{"reject", 2 * i}}) {
            const bool weg = verzeichnisse && std::string(seite) == "reject";
            const std::vector<std::string> soll = einfach(texte[quelle]["accept"], weg);
            std::vector<std::string> ist = einfach(fassungen[i][seite], weg);
            ASSERT_GE(ist.size(), soll.size()) << paare[i].first << " " << seite;
            ist.resize(soll.size());
            for (std::size_t k = 0; k < soll.size(); ++k)
                if (ist[k] != soll[k]) {
                    ADD_FAILURE() << paare[i].first << " " << seite << ", paragraph " << k << ": \"" << ist[k]
                                  << "\" instead of \"" << soll[k] << "\"";
                    break;
                }
        }
    }
}

}  // namespace quarvel::native::testing
