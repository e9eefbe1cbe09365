// End to end: two Word files of the corpus read by the Word reader and compared by the engine.
#include <gtest/gtest.h>

#include <string>

#include "quarvel/base/text.hpp"
#include "quarvel/engine/compare.hpp"
#include "quarvel/reading/extract.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;

namespace {

engine::AbsatzLaeufe laeufe(const reading::ExtractedDocument& doc) {
    engine::AbsatzLaeufe out;
    for (const auto& r : doc.runs) out.push_back(r.empty() ? std::nullopt : std::optional(r));
    return out;
}

engine::CompareResult vergleichen(const std::string& paar) {
    const auto alt = reading::extract(*quarvel::testing::corpus_path("pairs/" + paar + "/a.docx"));
    const auto neu = reading::extract(*quarvel::testing::corpus_path("pairs/" + paar + "/b.docx"));
    engine::CompareInputs e;
    e.old_formats = alt.formats;
    e.new_formats = neu.formats;
    e.old_runs = laeufe(alt);
    e.new_runs = laeufe(neu);
    e.structure_reliable = true;
    return engine::compare(alt.paragraphs, neu.paragraphs, e);
}

}  // namespace

TEST(DocxVergleich, CorpusPairsGiveTheirKnownChanges) {
    SEMVORA_REQUIRE_SHARED();
    // Re-saved without a text change: nothing to report.
    const auto gleich = vergleichen("docx-pandoc-lists-resaved-no-text-change");
    EXPECT_TRUE(gleich.changes.empty());

    // The wording change, and the underline the revision took off "for emphasis".
    const auto ein_wort = vergleichen("docx-pandoc-inline-formatting-one-word");
    ASSERT_EQ(ein_wort.changes.size(), 2u);
    EXPECT_EQ(ein_wort.changes[0].kind, "repl");
    EXPECT_NE(text::to_utf8(ein_wort.changes[0].old_text).find("single underlines"), std::string::npos);
    EXPECT_NE(text::to_utf8(ein_wort.changes[0].new_text).find("underlining"), std::string::npos);
    EXPECT_EQ(ein_wort.changes[1].kind, "format");
    EXPECT_EQ(text::to_utf8(ein_wort.changes[1].old_text), "for emphasis");

    const auto satz = vergleichen("docx-poi-testdocument-sentence-added");
    bool eingefuegt = false;
    for (const auto& c : satz.changes)
        eingefuegt = eingefuegt || text::to_utf8(c.new_text).find("This contains BOLD, ITALIC and BOTH") != std::string::npos;
    EXPECT_TRUE(eingefuegt);

    // The contract re-saved by another word processor: only the address and the sending
    // instructions changed.
    const auto vertrag = vergleichen("docx-docx4j-contributor-agreement-2013-vs-2018");
    EXPECT_LE(vertrag.changes.size(), 4u);
    std::string alles;
    for (const auto& c : vertrag.changes) alles += text::to_utf8(c.old_text + U" | " + c.new_text) + "\n";
    EXPECT_NE(alles.find("Bermagui"), std::string::npos) << alles;

    // The guide's contents lines keep the tab before their page number, so a line whose page
    // number alone moved is recognised and not reported (the notice counts them).
    const auto guide = vergleichen("docx-docx4j-getting-started-8.0-vs-8.2");
    auto ohne_seitenzahl = [](std::u32string t) {
        while (!t.empty() && (text::is_space(t.back()) || text::is_digit(t.back()))) t.pop_back();
        return text::to_utf8(t);
    };
    for (const auto& c : guide.changes)
        EXPECT_FALSE(c.old_text != c.new_text && ohne_seitenzahl(c.old_text) == ohne_seitenzahl(c.new_text))
            << "contents line " << c.number << ": " << text::to_utf8(c.old_text) << " | " << text::to_utf8(c.new_text);
    bool gezaehlt = false;
    for (const auto& w : guide.warnings) gezaehlt = gezaehlt || w.find("Verzeichniszeilen") != std::string::npos;
    EXPECT_TRUE(gezaehlt);
    reading::clear_pdf_page_cache();
}
