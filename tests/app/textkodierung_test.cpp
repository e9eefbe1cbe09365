// Text files in every encoding a user meets, compared by the program as a user starts it: the
// entries are the changes made and nothing else, a pair of one text in two encodings is the same,
// and LibreOffice, accepting all changes of each redline, reads the revised file's text and,
// rejecting them, the original's, character for character. The texts compared against are the
// ones the files were made from, never the program's reading of them.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/reading/vertragstexte.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using namespace quarvel::testing::vertragstexte;

namespace {

// The changes made to the contract: each word pair stands in one line of its part.
struct Aenderung {
    std::string alt, neu;
};
const std::vector<Aenderung> AENDERUNGEN = {
    {"4.500", "4.800"},
    {"pe\u0142ne", "wy\u0142\u0105czne"},
    {"kabul", "taahh\u00FCt"},
};

std::string geaendert(std::string text) {
    for (const Aenderung& a : AENDERUNGEN)
        if (const std::size_t i = text.find(a.alt); i != std::string::npos) text.replace(i, a.alt.size(), a.neu);
    return text;
}

// The lines of a text that hold more than blanks, as LibreOffice's paragraphs are read.
std::vector<std::string> zeilen(const std::string& text) {
    std::vector<std::string> out;
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        const std::size_t ende = std::min(text.find('\n', anfang), text.size());
        const std::string z = text.substr(anfang, ende - anfang);
        if (z.find_first_not_of(' ') != std::string::npos) out.push_back(z);
        anfang = ende + 1;
    }
    return out;
}

std::vector<std::string> liste(const nlohmann::json& j) {
    std::vector<std::string> out;
    for (const auto& e : j) out.push_back(e.get<std::string>());
    return out;
}

struct Paar {
    std::string name;
    std::string alt_bytes, neu_bytes;
    std::string alt_text, neu_text;  // UTF-8, what the files hold
};

}  // namespace

TEST(Textkodierung, EveryEncodingComparesAsItsTextAndRoundTrips) {
    // A stray en dash typed in a Windows editor, in a clause of an otherwise UTF-8 file.
    const std::string streu_stelle = "o\u015Bwiadcza,";
    const auto mit_streubyte = [&](std::string text, const std::string& ersatz) {
        const std::size_t i = text.find(streu_stelle) + streu_stelle.size() - 1;
        return text.replace(i, 1, " " + ersatz);
    };
    const std::string bom16le = "\xFF\xFE", bom16be = "\xFE\xFF";
    std::vector<Paar> paare;
    const auto paar = [&](std::string name, const std::string& text, const auto& kodieren) {
        paare.push_back({std::move(name), kodieren(text), kodieren(geaendert(text)), text, geaendert(text)});
    };
    paar("UTF-8", VERTRAG, [](const std::string& t) { return t; });
    paare.push_back({"UTF-8 mit Streubyte", mit_streubyte(VERTRAG, "\x96"), mit_streubyte(geaendert(VERTRAG), "\x96"),
                     mit_streubyte(VERTRAG, "\u2013"), mit_streubyte(geaendert(VERTRAG), "\u2013")});
    paar("UTF-16LE mit BOM", VERTRAG, [&](const std::string& t) { return bom16le + kodiert(t, "UTF-16LE"); });
    paar("UTF-16BE mit BOM", VERTRAG, [&](const std::string& t) { return bom16be + kodiert(t, "UTF-16BE"); });
    paar("UTF-16LE ohne BOM", VERTRAG, [](const std::string& t) { return kodiert(t, "UTF-16LE"); });
    paar("UTF-16BE ohne BOM", VERTRAG, [](const std::string& t) { return kodiert(t, "UTF-16BE"); });
    paar("Windows-1252", DEUTSCH, [](const std::string& t) { return kodiert(t, "windows-1252"); });
    paar("Windows-1250", POLNISCH, [](const std::string& t) { return kodiert(t, "windows-1250"); });
    paar("ISO-8859-2", POLNISCH, [](const std::string& t) { return kodiert(t, "ISO-8859-2"); });
    paar("Windows-1254", TUERKISCH, [](const std::string& t) { return kodiert(t, "windows-1254"); });
    // One text in two encodings: no entry at all.
    paare.push_back({"UTF-8 gegen Windows-1250", POLNISCH, kodiert(POLNISCH, "windows-1250"), POLNISCH, POLNISCH});

    qt::ScratchDir scratch;
    qt::nutzerordner_anlegen(scratch.path());
    std::string redlines;
    std::vector<fs::path> ausgaben;
    std::vector<std::size_t> eintraege, falsche;
    for (std::size_t i = 0; i < paare.size(); ++i) {
        const Paar& p = paare[i];
        SCOPED_TRACE(p.name);
        const fs::path ordner = scratch / ("paar" + std::to_string(i));
        fs::create_directories(ordner);
        qt::write_file(ordner / "alt.txt", p.alt_bytes);
        qt::write_file(ordner / "neu.txt", p.neu_bytes);
        const auto lauf = qt::run_command(qt::als_neuer_nutzer(scratch.path(), SEMVORA_PROGRAMM) + " " +
                                          qt::shell_quote((ordner / "alt.txt").string()) + " " +
                                          qt::shell_quote((ordner / "neu.txt").string()) + " -o " +
                                          qt::shell_quote(ordner.string()) + " --json-out " +
                                          qt::shell_quote((ordner / "r.json").string()));
        ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
        // The program reads every file as a text, so no false quotation marks are met.
        EXPECT_EQ(lauf.output.find("Anfuehrungszeichen"), std::string::npos) << lauf.output;
        const nlohmann::json j = nlohmann::json::parse(qt::read_file(ordner / "r.json"));
        std::size_t falsch = 0;
        for (const auto& e : j["abweichungen"]) {
            bool gemacht = false;
            for (const Aenderung& a : AENDERUNGEN)
                gemacht = gemacht || (e["alt"].get<std::string>().find(a.alt) != std::string::npos &&
                                      e["neu"].get<std::string>().find(a.neu) != std::string::npos);
            falsch += !gemacht;
            EXPECT_TRUE(gemacht) << e.dump();
        }
        const std::size_t gemachte = p.alt_text == p.neu_text ? 0 : [&] {
            std::size_t n = 0;
            for (const Aenderung& a : AENDERUNGEN) n += p.alt_text.find(a.alt) != std::string::npos;
            return n;
        }();
        EXPECT_EQ(j["abweichungen"].size(), gemachte);
        eintraege.push_back(j["abweichungen"].size());
        falsche.push_back(falsch);
        ausgaben.push_back(ordner / "Semvora alt vs neu.docx");
        redlines += " " + qt::shell_quote(ausgaben.back().string());
    }

    if (!qt::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    const auto lo = qt::run_command("/usr/bin/python3 " +
                                    qt::shell_quote((qt::source_dir() / "tools" / "docx_roundtrip.py").string()) +
                                    redlines + " 2>/dev/null");
    ASSERT_EQ(lo.exit_code, 0) << lo.output;
    const nlohmann::json texte = nlohmann::json::parse(lo.output);
    ASSERT_EQ(texte.size(), paare.size()) << lo.output;
    std::cout << "| encoding | entries | false entries | round trip |\n";
    for (std::size_t i = 0; i < paare.size(); ++i) {
        const Paar& p = paare[i];
        const nlohmann::json& t = texte.at(i);  // in the order of the redlines given
        const bool angenommen = liste(t.at("accept")) == zeilen(p.neu_text);
        const bool abgelehnt = liste(t.at("reject")) == zeilen(p.alt_text);
        EXPECT_TRUE(angenommen) << p.name << "\n" << t.at("accept").dump(1);
        EXPECT_TRUE(abgelehnt) << p.name << "\n" << t.at("reject").dump(1);
        std::cout << "| " << p.name << " | " << eintraege[i] << " | " << falsche[i] << " | "
                  << (angenommen && abgelehnt ? "yes" : "no") << " |\n";
    }
}
