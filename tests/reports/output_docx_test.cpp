#include "quarvel/reports/output_docx.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "quarvel/base/zip.hpp"
#include "quarvel/reports/docx_paket.hpp"
#include "tests/reports/docx_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::reports {
namespace {

namespace fs = std::filesystem;
using engine::CompareResult;
using engine::DiffParagraph;
using engine::ParaFormat;
using engine::RunFormat;
using engine::Segment;
using quarvel::testing::ScratchDir;

Segment seg(std::string op, std::u32string text, int move_id = 0) {
    Segment s;
    s.op = std::move(op);
    s.text = std::move(text);
    s.move_id = move_id;
    return s;
}

DiffParagraph par(std::vector<Segment> s, std::string break_op = "equal") {
    DiffParagraph p;
    p.segments = std::move(s);
    p.break_op = std::move(break_op);
    return p;
}

// The body of a document up to the appendix's page break.
std::string koerper(const CompareResult& r, std::string_view author = "Anna", bool flat = false) {
    const std::string doc = document_xml(r, "alt.txt", "neu.txt", author, "de", true, std::nullopt, flat);
    const auto anfang = doc.find("<w:body>") + 8;
    return doc.substr(anfang, doc.find("<w:p><w:pPr><w:pageBreakBefore/>") - anfang);
}

int anzahl(const std::string& text, const std::string& teil) {
    int n = 0;
    for (auto pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + 1)) ++n;
    return n;
}

fs::path fixture(const char* name) { return testing::source_dir() / "tests" / "fixtures" / "reports" / name; }

Markenbilder beide() { return {fixture("logo.jpg"), fixture("mark.png")}; }

TEST(OutputDocx, RevisionIdsWrappersAndFormatRecords) {
    CompareResult r;
    Segment ins = seg("insert", U"AB");
    RunFormat fett;
    fett.bold = true;
    ins.runs = std::vector<std::pair<std::u32string, RunFormat>>{{U"A", fett}, {U"B", RunFormat{}}};
    r.paragraphs.push_back(par({ins, seg("delete", U"x"), seg("move_from", U"m", 3)}));
    const std::string k = koerper(r, "");
    // Two runs of one insertion: two wrappers, each with its own format record, ids 101-104.
    EXPECT_TRUE(std::regex_search(k, std::regex("<w:ins w:id=\"101\" w:author=\"\" w:date=\"[0-9T:-]+Z\"><w:r><w:rPr><w:b/>"
                                                "<w:rPrChange w:id=\"102\" w:author=\"Semvora\xC2\xAE\"")))
        << k;
    EXPECT_THAT(k, ::testing::HasSubstr("<w:ins w:id=\"103\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:rPrChange w:id=\"104\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:del w:id=\"105\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:delText xml:space=\"preserve\">x</w:delText>"));
    // A move's range takes its id before the wrapper; its source text stays in w:t.
    EXPECT_THAT(k, ::testing::HasSubstr("<w:moveFromRangeStart w:id=\"107\" w:name=\"move3\" w:author=\"\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:moveFrom w:id=\"108\""));
    EXPECT_THAT(k, ::testing::HasSubstr("<w:t xml:space=\"preserve\">m</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id=\"107\"/>"));
}

TEST(OutputDocx, MoveOverTwoParagraphsHasOneRangeAndCellMovesCloseAtTheEnd) {
    CompareResult r;
    r.paragraphs.push_back(par({seg("move_from", U"eins ", 1)}));
    r.paragraphs.push_back(par({seg("move_from", U"zwei", 1)}));
    r.paragraphs.push_back(par({seg("move_to", U"eins zwei", 1)}));
    std::string k = koerper(r);
    EXPECT_EQ(anzahl(k, "<w:moveFromRangeStart"), 1);
    EXPECT_EQ(anzahl(k, "<w:moveFromRangeEnd"), 1);
    EXPECT_LT(k.find("zwei</w:t>"), k.find("<w:moveFromRangeEnd"));

    CompareResult t;
    t.paragraphs.push_back(par({seg("equal", U"a\tb\tc")}));
    t.paragraphs.push_back(par({seg("move_to", U"x\ty", 2), seg("equal", U"\tz")}));
    t.paragraphs.push_back(par({seg("move_from", U"x y", 2)}));
    k = koerper(t);
    const auto tabellenende = k.find("</w:tbl>");
    EXPECT_GT(k.find("<w:moveToRangeEnd"), tabellenende) << k;
    EXPECT_THAT(k, ::testing::EndsWith("<w:moveToRangeEnd w:id=\"101\"/></w:p>"));
}

TEST(OutputDocx, ParagraphPropertiesAndMarks) {
    CompareResult r;
    DiffParagraph h = par({seg("equal", U"Titel")});
    h.fmt = ParaFormat{};
    h.fmt->heading = 2;
    h.fmt->indent_twips = 40000;
    h.fmt->hanging_twips = 200;
    h.fmt->first_line_twips = 300;
    h.fmt->align = "center";
    r.paragraphs.push_back(h);
    DiffParagraph weg = par({seg("delete", U"weg")}, "delete");
    weg.suppress_break_mark = true;
    r.paragraphs.push_back(weg);
    r.paragraphs.push_back(par({seg("insert", U"neu")}, "insert"));
    const std::string k = koerper(r);
    EXPECT_THAT(k, ::testing::HasSubstr("<w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/><w:ind w:left=\"31680\" "
                                        "w:hanging=\"200\"/><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:r><w:rPr>"
                                        "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/></w:rPr>"));
    EXPECT_EQ(anzahl(k, "<w:rPr><w:del "), 0);  // the suppressed mark
    EXPECT_TRUE(std::regex_search(k, std::regex("<w:pPr><w:rPr><w:ins w:id=\"\\d+\" w:author=\"Anna\" w:date=\"[^\"]+Z\"/></w:rPr></w:pPr>")));
}

TEST(OutputDocx, FlatVariantColoursAndBars) {
    CompareResult r;
    Segment ins = seg("insert", U"neu");
    RunFormat farbig;
    farbig.color = "112233";
    ins.runs = std::vector<std::pair<std::u32string, RunFormat>>{{U"neu", farbig}};
    r.paragraphs.push_back(par({seg("delete", U"alt"), ins}));
    const std::string k = koerper(r, "Anna", true);
    EXPECT_THAT(k, ::testing::HasSubstr("<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"8\" w:color=\"10233D\"/></w:pBdr>"));
    EXPECT_TRUE(std::regex_search(k, std::regex("<w:color w:val=\"0050B3\"/><w:u w:val=\"single\"/><w:rPrChange [^>]+><w:rPr>"
                                                "<w:color w:val=\"112233\"/></w:rPr>")))
        << k;
    EXPECT_THAT(k, ::testing::HasSubstr("<w:strike/><w:color w:val=\"C00000\"/><w:rPrChange"));
}

TEST(OutputDocx, EmptyResultHoldsOnlyAppendixAndSection) {
    const std::string doc = document_xml(CompareResult{}, "a.txt", "b.txt", "", "en", true, std::nullopt, false);
    EXPECT_THAT(doc, ::testing::HasSubstr("<w:body><w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>"));
    EXPECT_THAT(doc, ::testing::EndsWith("<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
                                         "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" "
                                         "w:gutter=\"0\"/></w:sectPr></w:body></w:document>"));
}

TEST(OutputDocx, RichResultKeepsEveryRuleInBothVariants) {
    ScratchDir tmp;
    const CompareResult r = pruefung::alle_arten();
    for (bool flat : {false, true}) {
        const fs::path ziel = tmp / (flat ? "flach.docx" : "spur.docx");
        write_docx_package(ziel, document_xml(r, "alt.pdf", "neu.txt", "Anna & Co", "de", true, std::nullopt, flat), beide());
        EXPECT_THAT(pruefung::regelverstoesse(ziel), ::testing::IsEmpty()) << ziel;
    }
}

TEST(OutputDocxPaket, EntriesInOrderAndMissingImagesLeaveNoTrace) {
    ScratchDir tmp;
    const CompareResult r = pruefung::alle_arten();
    const fs::path ziel = tmp / "voll.docx";
    write_docx_package(ziel, document_xml(r, "a", "b", "", "de", true, std::nullopt, false), beide());
    std::vector<std::string> namen;
    const zip::Archive voll = zip::Archive::open(ziel);
    for (const auto& e : voll.entries()) namen.push_back(e.name);
    EXPECT_THAT(namen, ::testing::ElementsAre("[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                                              "word/document.xml", "word/styles.xml", "word/settings.xml",
                                              "word/fontTable.xml", "word/webSettings.xml", "docProps/core.xml",
                                              "docProps/app.xml", "word/media/orsavik-logo.jpg",
                                              "word/media/semvora-mark.png"));

    // Without the logo: no relationship, no media, no drawing; "powered by " stays. An existing
    // file at the path is replaced.
    write_docx_package(ziel, document_xml(r, "a", "b", "", "de", true, std::nullopt, false), {std::nullopt, fixture("mark.png")});
    const zip::Archive ohne = zip::Archive::open(ziel);
    EXPECT_EQ(ohne.entries().size(), 11u);
    const std::string doc = ohne.read(*ohne.find("word/document.xml"), 1 << 24);
    EXPECT_EQ(doc.find("rIdLogo"), std::string::npos);
    EXPECT_NE(doc.find("rIdSvMark"), std::string::npos);
    EXPECT_NE(doc.find("powered by "), std::string::npos);
    EXPECT_EQ(ohne.read(*ohne.find("word/_rels/document.xml.rels"), 1 << 20).find("rIdLogo"), std::string::npos);
    EXPECT_NE(ohne.read(*ohne.find("[Content_Types].xml"), 1 << 20).find("Extension=\"jpg\""), std::string::npos);
    EXPECT_THAT(pruefung::regelverstoesse(ziel), ::testing::IsEmpty());
    EXPECT_THAT(ohne.read(*ohne.find("word/styles.xml"), 1 << 20), ::testing::HasSubstr("<w:lang w:val=\"de-AT\"/>"));
}

TEST(OutputDocxPaket, FailedWriteLeavesTheOldFileAndNoSideFile) {
    ScratchDir tmp;
    const fs::path ziel = tmp / "alt.docx";
    testing::write_file(ziel, "vorher");
    EXPECT_THROW(write_docx_package(ziel, "<w:document", {}), Error);  // malformed main part, logo to drop
    EXPECT_EQ(testing::read_file(ziel), "vorher");
    fs::create_directory(tmp / "ordner.docx");
    testing::write_file(tmp / "ordner.docx" / "x", "");
    EXPECT_THROW(zip_schreiben(tmp / "ordner.docx", {{"a", "b"}}), PaketFehler);
    std::vector<std::string> reste;
    for (const auto& e : fs::directory_iterator(tmp.path())) reste.push_back(e.path().filename().string());
    EXPECT_THAT(reste, ::testing::UnorderedElementsAre("alt.docx", "ordner.docx"));
}

// The outside checks run once, on one tracked and one flat document holding every kind of
// change: the schema and package check, and LibreOffice accepting and rejecting all changes.
TEST(OutputDocxExtern, ValidatorAndLibreOfficeRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    ScratchDir tmp;
    const CompareResult r = pruefung::alle_arten();
    std::vector<fs::path> dateien;
    for (bool flat : {false, true}) {
        const fs::path ziel = tmp / (flat ? "flach.docx" : "spur.docx");
        write_docx_package(ziel, document_xml(r, "alt.txt", "neu.txt", "Anna", "de", true, std::nullopt, flat), beide());
        dateien.push_back(ziel);
    }
    const fs::path validator = *testing::shared_dir() / "ooxml" / "validate-docx";
    const auto geprueft = testing::run_command(testing::shell_quote(validator.string()) + " " +
                                               testing::shell_quote(dateien[0].string()) + " " +
                                               testing::shell_quote(dateien[1].string()));
    EXPECT_EQ(geprueft.exit_code, 0) << geprueft.output;

    if (!testing::have_program("soffice") || !fs::exists("/usr/lib/python3/dist-packages/uno.py"))
        GTEST_SKIP() << "LibreOffice with python3-uno not installed; round trip skipped";
    const nlohmann::json erwartet = {{"accept", pruefung::erwartet(r, true)}, {"reject", pruefung::erwartet(r, false)}};
    testing::write_file(tmp / "erwartet.json", erwartet.dump());
    const fs::path werkzeug = testing::source_dir() / "tools" / "docx_roundtrip.py";
    const std::string e = testing::shell_quote((tmp / "erwartet.json").string());
    const auto lauf = testing::run_command("/usr/bin/python3 " + testing::shell_quote(werkzeug.string()) + " " +
                                           testing::shell_quote(dateien[0].string()) + " " +
                                           testing::shell_quote(dateien[1].string()) + " --expect " + e + " " + e);
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
}

}  // namespace
}  // namespace quarvel::reports
