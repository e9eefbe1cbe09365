// Paragraph marks and table cells in small Word pairs (tools/word_grenzpaare.py): paragraphs
// merged or split, whichever piece is short (a sentence, a heading, a heading indented with tabs
// whose paragraph the comparison first sees as moved, a list label, a last remark), become
// tracked paragraph marks alone, with no entry in the list and no wording struck or inserted; a
// word or a number changed in a table cell is one replacement in its row, also where a row was
// added beside it and the two rows share no word but most cells; a row added or dropped whose
// other cells are empty is one entry, and accepting and rejecting give each version's rows, empty
// cells and all. Every redline passes the validator and gives back both inputs through
// LibreOffice, paragraph for paragraph.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/base/wml.hpp"
#include "quarvel/base/xml.hpp"
#include "quarvel/base/zip.hpp"
#include "tests/native/lo_pruefung.hpp"
#include "tests/native/lo_werkzeug.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

struct Spuren {
    std::map<std::string, int> marken;  // tracked paragraph marks by kind ("del", "ins")
    std::string text;                   // wording inside deletions and insertions, blanks left out
};

Spuren spuren(const fs::path& docx) {
    const zip::Archive paket = zip::Archive::open(docx);
    const xml::Document doc = xml::parse(paket.read(*paket.find("word/document.xml"), 64u << 20));
    Spuren s;
    for (const xml::Node& rpr : wml::suche(doc.root(), [](const xml::Node& n) {
             return wml::ist(n, "rPr") && n.parent() && wml::ist(n.parent(), "pPr");
         }))
        for (const char* art : {"del", "ins"})
            if (wml::kind(rpr, art)) ++s.marken[art];
    for (const xml::Node& t : wml::suche(doc.root(), [](const xml::Node& n) { return wml::ist(n, "t") || wml::ist(n, "delText"); })) {
        bool geaendert = wml::ist(t, "delText");
        for (xml::Node a = t.parent(); a && !geaendert; a = a.parent()) geaendert = wml::ist(a, "ins") || wml::ist(a, "del");
        if (!geaendert) continue;
        for (const char c : t.text())
            if (c != ' ') s.text += c;
    }
    return s;
}

TEST(Grenzpaare, MergesAndSplitsAreParagraphMarksAndACellWordIsOneReplacement) {
    SEMVORA_REQUIRE_SHARED();
    if (!testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    qt::ScratchDir dir;
    const auto gemacht = qt::run_command(testing::werkzeug("word_grenzpaare.py") + " " + qt::shell_quote(dir.path().string()));
    ASSERT_EQ(gemacht.exit_code, 0) << gemacht.output;
    nlohmann::json faelle;
    std::ifstream(dir / "faelle.json") >> faelle;
    ASSERT_GE(faelle.size(), 14u);
    std::vector<std::pair<fs::path, fs::path>> paare;
    for (const auto& fall : faelle) {
        const fs::path ordner = dir / fall["name"].get<std::string>();
        paare.emplace_back(ordner / "a.docx", ordner / "b.docx");
    }
    std::vector<NativePaar> ergebnisse;
    testing::pruefen(paare, dir, &ergebnisse);
    ASSERT_EQ(ergebnisse.size(), paare.size());

    for (std::size_t i = 0; i < paare.size(); ++i) {
        const std::string name = faelle[i]["name"];
        std::map<std::string, int> soll, ist;
        for (const auto& [art, n] : faelle[i]["entries"].items()) soll[art] = n.get<int>();
        std::string liste;
        for (const engine::ChangeRecord& c : ergebnisse[i].result.changes) {
            ++ist[c.kind];
            liste += "\n  " + c.kind + ": " + text::to_utf8(c.old_text) + " -> " + text::to_utf8(c.new_text);
        }
        EXPECT_EQ(ist, soll) << name << liste;
        if (faelle[i]["marks"].empty()) continue;
        // Only the marks changed: the wording of every piece stands once, unchanged.
        const Spuren s = spuren(ergebnisse[i].tracked);
        std::map<std::string, int> marken;
        for (const auto& [art, n] : faelle[i]["marks"].items()) marken[art] = n.get<int>();
        EXPECT_EQ(s.marken, marken) << name;
        EXPECT_EQ(s.text, "") << name;
    }

    // Rows added or dropped: LibreOffice reads the inputs' rows, empty cells included, from the
    // redline accepted and rejected (a row left behind with its cells emptied counts).
    std::string eingaben, redlines;
    std::vector<std::string> namen;
    for (std::size_t i = 0; i < paare.size(); ++i) {
        if (!faelle[i].value("rows", false)) continue;
        namen.push_back(faelle[i]["name"]);
        eingaben += " " + qt::shell_quote(paare[i].first.string()) + " " + qt::shell_quote(paare[i].second.string());
        redlines += " " + qt::shell_quote(ergebnisse[i].tracked.string());
    }
    ASSERT_FALSE(namen.empty());
    const nlohmann::json ein = testing::lo_lesen("docx_roundtrip.py", " --zeilen" + eingaben);
    const nlohmann::json aus = testing::lo_lesen("docx_roundtrip.py", " --zeilen" + redlines);
    ASSERT_EQ(ein.size(), 2 * namen.size());
    ASSERT_EQ(aus.size(), namen.size());
    for (std::size_t k = 0; k < namen.size(); ++k) {
        EXPECT_EQ(aus[k]["accept"].dump(1), ein[2 * k + 1]["accept"].dump(1)) << namen[k];
        EXPECT_EQ(aus[k]["reject"].dump(1), ein[2 * k]["accept"].dump(1)) << namen[k];
    }
}

}  // namespace
}  // namespace quarvel::native
