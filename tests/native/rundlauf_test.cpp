// Packages whose changed paragraphs the injector rebuilt, proved against their inputs: the
// schema kit finds no problem, and LibreOffice accepting all changes reads the revised input's
// text, rejecting them the original's (both inputs read by LibreOffice itself).
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/native/native_docx.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;

const std::string LINK_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/><Relationship Id=\"rId9\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://example.org/terms\" TargetMode=\"External\"/></Relationships>";

std::string lauf(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}
std::string p(const std::string& inhalt) { return "<w:p>" + inhalt + "</w:p>"; }
std::string feld(const std::string& code, const std::string& ergebnis) {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" + code +
           "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + lauf(ergebnis) +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}
std::string link(const std::string& text) { return "<w:hyperlink r:id=\"rId9\">" + lauf(text, "<w:u w:val=\"single\"/>") + "</w:hyperlink>"; }
const std::string SEITENUMBRUCH = "<w:r><w:br w:type=\"page\"/></w:r>";

// A contents line (a leader of a tab, four full stops or an ellipsis, then a page number of one
// to four digits) with its page number replaced by "#"; any other text as it is.
std::string ohne_seitenzahl(const std::string& z) {
    std::size_t e = z.size();
    while (e > 0 && z.size() - e < 5 && std::isdigit(static_cast<unsigned char>(z[e - 1]))) --e;
    const std::string stamm = z.substr(0, e);
    const bool zahl = e < z.size() && z.size() - e <= 4;
    const bool leiter = stamm.ends_with("\t") || stamm.ends_with("....") || stamm.ends_with("\u2026");
    return zahl && leiter ? stamm + "#" : z;
}

// Paragraph texts as the comparison sees them: every run of white space one blank, empty
// paragraphs left out; with seitenzahlen_weg, contents lines without their page numbers.
std::vector<std::string> einfach(const nlohmann::json& absaetze, bool seitenzahlen_weg = false) {
    std::vector<std::string> aus;
    for (const auto& z : absaetze) {
        const std::string roh = seitenzahlen_weg ? ohne_seitenzahl(z.get<std::string>()) : z.get<std::string>();
        std::string s = text::to_utf8(text::join(text::split(text::from_utf8(roh)), U" "));
        if (!s.empty()) aus.push_back(s);
    }
    return aus;
}

nlohmann::json lo_lesen(const std::string& werkzeug, const std::string& dateien) {
    const auto lauf = qt::run_command("/usr/bin/python3 " + qt::shell_quote((qt::source_dir() / "tools" / werkzeug).string()) +
                                      dateien + " 2>/dev/null");
    EXPECT_EQ(lauf.exit_code, 0) << lauf.output;
    return nlohmann::json::parse(lauf.output);
}

// Builds the tracked and the flat redline of every pair; both pass the schema kit, and the
// tracked one gives LibreOffice, accepting all changes, the body text LibreOffice reads from the
// revised input and, rejecting them, the original's. The report appendix after the body is not
// compared. A contents line whose page number alone changed stays unmarked on purpose (one
// inserted provision shifts every later number): with verzeichnisse, rejecting may leave such a
// line its revised page number, and only that.
void pruefen(const std::vector<std::pair<fs::path, fs::path>>& paare, const qt::ScratchDir& dir,
             bool verzeichnisse = false) {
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
        eingaben += " " + qt::shell_quote(alt.string()) + " " + qt::shell_quote(neu.string());
        redlines += " " + qt::shell_quote(paar.tracked.string());
        flache += " " + qt::shell_quote(paar.flat->string());
    }
    const auto gueltig =
        qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + redlines + flache);
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;
    const nlohmann::json texte = lo_lesen("lo_fassungstexte.py", eingaben);
    const nlohmann::json fassungen = lo_lesen("docx_roundtrip.py", redlines);
    ASSERT_EQ(fassungen.size(), paare.size());
    for (std::size_t i = 0; i < paare.size(); ++i) {
        ASSERT_FALSE(texte[2 * i].contains("error") || texte[2 * i + 1].contains("error")) << paare[i].first;
        for (const auto& [seite, quelle] : {std::pair{"accept", 2 * i + 1}, std::pair{"reject", 2 * i}}) {
            const bool weg = verzeichnisse && std::string(seite) == "reject";
            const std::vector<std::string> soll = einfach(texte[quelle]["accept"], weg);
            std::vector<std::string> ist = einfach(fassungen[i][seite], weg);
            ASSERT_GE(ist.size(), soll.size()) << paare[i].first << " " << seite;
            ist.resize(soll.size());
            EXPECT_EQ(ist, soll) << paare[i].first << " " << seite;
        }
    }
}

TEST(NativeRundlauf, RebuiltParagraphsKeepTheirContentAndRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const std::string fett = "<w:b/>";
    const std::string kursiv = "<w:i/>";
    const std::string alt =
        p(lauf("The ") + lauf("Seller", fett) + lauf(" shall deliver the goods within ten days.")) +
        p(lauf("Visit ") + link("our site") + lauf(" for terms.")) + p(lauf("See the ") + feld(" HYPERLINK \"https://example.org/a\" ", "example site") + lauf(" below.")) +
        p(lauf("Terms at ") + feld(" HYPERLINK \"https://example.org/b\" ", "the page") + lauf(" apply.")) +
        p(lauf("Before the break") + SEITENUMBRUCH + lauf("after the break.")) +
        p("<w:bookmarkStart w:id=\"0\" w:name=\"Marke\"/>" + lauf("Marked words") + "<w:bookmarkEnd w:id=\"0\"/>" +
          lauf(" stay here.")) +
        p(lauf("Alpha sentence one stays long enough to be moved elsewhere. ") + lauf("Beta sentence two follows here.", kursiv)) +
        p(lauf("Gamma closes the section.")) + p(lauf("This paragraph goes away entirely.")) +
        p(lauf("Name:") + "<w:r><w:tab/></w:r>" + lauf("John") + "<w:r><w:br/></w:r>" + lauf("Main Street 1")) +
        p(lauf("Area ") + "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>a=b</m:t></m:r></m:oMath>" + lauf(" holds.")) + native::testing::SEKTION;
    const std::string neu =
        p(lauf("The ") + lauf("Seller", fett) + lauf(" shall promptly deliver the goods within fourteen days.")) +
        p(lauf("Visit ") + link("our new site") + lauf(" for the terms.")) +
        p(lauf("See the ") + feld(" HYPERLINK \"https://example.org/a\" ", "example web site") + lauf(" below.")) +
        p(lauf("Terms at ") + feld(" HYPERLINK \"https://example.org/b\" ", "the page") + lauf(" now apply.")) +
        p(lauf("Before the break") + SEITENUMBRUCH + lauf("after the short break.")) +
        p("<w:bookmarkStart w:id=\"0\" w:name=\"Marke\"/>" + lauf("Marked words") + "<w:bookmarkEnd w:id=\"0\"/>" +
          lauf(" stay right here.")) +
        p(lauf("Beta sentence two follows here.", kursiv)) +
        p(lauf("Gamma closes the section. ") + lauf("Alpha sentence one stays long enough to be moved elsewhere.")) +
        p(lauf("A brand new paragraph ", fett) + lauf("arrives.")) +
        p(lauf("Name:") + "<w:r><w:tab/></w:r>" + lauf("Jane") + "<w:r><w:br/></w:r>" + lauf("Main Street 2")) +
        p(lauf("Area ") + "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>a=c</m:t></m:r></m:oMath>" + lauf(" now holds.")) + native::testing::SEKTION;
    const std::vector<std::pair<std::string, std::string>> extra{{"word/_rels/document.xml.rels", LINK_RELS}};
    native::testing::docx(dir / "alt.docx", alt, extra);
    native::testing::docx(dir / "neu.docx", neu, extra);
    pruefen({{dir / "alt.docx", dir / "neu.docx"}}, dir);
}

// Real paragraphs of Word-written documents: formatting runs, hyperlinks, fields, tables.
TEST(NativeRundlauf, CorpusPairsRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    std::vector<std::pair<fs::path, fs::path>> paare;
    // (The contributor agreement pair is left out here: its revised file's own styles and list
    // definitions already break the schema, and the road keeps those parts as they are.)
    for (const char* paar : {"docx-pandoc-inline-formatting-one-word", "docx-poi-testdocument-sentence-added"}) {
        const auto a = qt::corpus_path(std::string("pairs/") + paar + "/a.docx");
        const auto b = qt::corpus_path(std::string("pairs/") + paar + "/b.docx");
        ASSERT_TRUE(a && b && fs::exists(*a)) << paar;
        paare.emplace_back(*a, *b);
    }
    pruefen(paare, dir);
}

// A 45-page manual with a table of contents whose page numbers moved.
TEST(NativeRundlauf, ManualWithContentsRoundTrips) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const auto a = qt::corpus_path("pairs/docx-docx4j-getting-started-8.0-vs-8.2/a.docx");
    const auto b = qt::corpus_path("pairs/docx-docx4j-getting-started-8.0-vs-8.2/b.docx");
    ASSERT_TRUE(a && b && fs::exists(*a));
    pruefen({{*a, *b}}, dir, true);
}

}  // namespace
}  // namespace quarvel::native
