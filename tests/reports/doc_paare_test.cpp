// The DOC pairs of the corpus end to end: both files read through their LibreOffice working copies,
// compared, and written as a tracked-changes DOCX that passes the package validator and whose
// accept-all and reject-all texts are the texts LibreOffice reads from the two input files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/reading/extract.hpp"
#include "quarvel/reading/umwandlung.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

TEST(DocPaare, CompareEndToEndToAValidRedlineOfTheInputTexts) {
    SEMVORA_REQUIRE_SHARED();
    if (!reading::find_soffice() || qt::run_command("/usr/bin/python3 -c 'import uno' 2>/dev/null").exit_code != 0)
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    qt::ScratchDir dir;
    qt::LogOrdner log(dir.path());
    qt::TempWurzel wurzel(dir / "tmp");
    const fs::path werkzeuge = qt::source_dir() / "tools";
    std::string dateien, erwartungen;
    for (const char* paar : {"doc-poi-47950-normal-vs-upper-case", "doc-poi-testrange-delete-vs-replacement"}) {
        SCOPED_TRACE(paar);
        const fs::path a = *qt::corpus_path(std::string("pairs/") + paar + "/a.doc");
        const fs::path b = *qt::corpus_path(std::string("pairs/") + paar + "/b.doc");
        const reading::ExtractedDocument alt = reading::extract(a);
        const reading::ExtractedDocument neu = reading::extract(b);
        engine::CompareInputs eingaben;
        eingaben.old_formats = alt.formats;
        eingaben.new_formats = neu.formats;
        eingaben.structure_reliable = true;
        engine::CompareResult ergebnis = engine::compare(alt.paragraphs, neu.paragraphs, std::move(eingaben));
        const fs::path ziel = build_trackchanges_docx(
            {.result = ergebnis, .output_path = dir / (std::string(paar) + ".docx"), .file_old = a, .file_new = b,
             .author = "Anna"});

        // LibreOffice reading the two input files themselves
        const auto lauf = qt::run_command("/usr/bin/python3 " + qt::shell_quote((werkzeuge / "lo_fassungstexte.py").string()) +
                                          " " + qt::shell_quote(a.string()) + " " + qt::shell_quote(b.string()) + " 2>/dev/null");
        ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
        const auto lo = nlohmann::json::parse(lauf.output);
        ASSERT_FALSE(lo[0].contains("error") || lo[1].contains("error")) << lauf.output;
        // The reader makes every run of blanks one blank, as the comparison sees the text.
        auto einfach = [](const nlohmann::json& absaetze) {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& z : absaetze)
                out.push_back(text::to_utf8(text::join(text::split(text::from_utf8(z.get<std::string>())), U" ")));
            return out;
        };
        const fs::path json = dir / (std::string(paar) + ".json");
        qt::write_file(json, nlohmann::json{{"accept", einfach(lo[1]["accept"])}, {"reject", einfach(lo[0]["accept"])}}.dump());
        dateien += " " + qt::shell_quote(ziel.string());
        erwartungen += " " + qt::shell_quote(json.string());
    }
    const auto gueltig = qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + dateien);
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
    const auto rundlauf = qt::run_command("/usr/bin/python3 " + qt::shell_quote((werkzeuge / "docx_roundtrip.py").string()) +
                                          dateien + " --expect" + erwartungen);
    EXPECT_EQ(rundlauf.exit_code, 0) << rundlauf.output;
    reading::konvertierungsspeicher_leeren();
}

}  // namespace
}  // namespace quarvel::reports
