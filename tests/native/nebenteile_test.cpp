// Headers, footers and notes of the native Word redline: their changes are marked in their own
// parts and listed with the part's label; LibreOffice accepting all changes reads the revised
// input's header, footer and note texts, rejecting them the original's (both inputs read by
// LibreOffice itself); the validator finds nothing.
#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <nlohmann/json.hpp>

#include "quarvel/base/text.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/native/nebenteile.hpp"
#include "quarvel/reports/anhang_inhalt.hpp"
#include "tests/native/reichpaket.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using namespace native::testing;

std::string seitenfeld(const std::string& vorne, const std::string& ergebnis) {
    return "<w:p>" + lauf(vorne) +
           "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE "
           "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
           lauf(ergebnis) + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
}
std::string fn(const std::string& text) { return notenabsatz("footnote", text); }

Reichpaket vertrag(const std::string& kopf, const std::string& seite, std::vector<std::string> fussnoten,
                   const std::string& endnote) {
    Reichpaket r;
    const char* saetze[] = {"The buyer pays the price.", "Delivery follows payment.", "Risk passes on delivery."};
    for (std::size_t i = 0; i < 3; ++i)
        r.body += i < fussnoten.size() ? mit_verweis(saetze[i], "footnote", static_cast<int>(i + 1)) : absatz(saetze[i]);
    r.body += mit_verweis("The law of Germany applies.", "endnote", 1);
    r.kopf = absatz(kopf);
    r.fuss = seitenfeld("Page ", seite);
    r.fussnoten = std::move(fussnoten);
    r.endnoten = {notenabsatz("endnote", endnote)};
    return r;
}

std::vector<std::string> teile_von(const engine::CompareResult& r) {
    std::vector<std::string> aus;
    for (const engine::ChangeRecord& c : r.changes)
        if (std::string t = reports::aenderungsteil(c); !t.empty()) aus.push_back(t);
    return aus;
}

TEST(Nebenteile, PartLabelsInTheReportLanguage) {
    const std::vector<std::tuple<std::string, std::string, std::optional<int>, std::string>> faelle{
        {"header", "de", std::nullopt, "Kopfzeile"}, {"footer", "de", 4, "Fußzeile"},
        {"footnote", "de", 3, "Fußnote 3"},          {"footnote", "en", 0, "Footnote"},
        {"endnote", "fr", 2, "Note de fin 2"},       {"header", "xx", std::nullopt, "Header"},
        {"footer", "tr", std::nullopt, "Altbilgi"},
    };
    for (const auto& [art, lang, nr, soll] : faelle) EXPECT_EQ(teilname(art, lang, nr), soll) << art << " " << lang;
}

// Roles by kind, reference type and section; a reference without a known relationship or with a
// target that is no file name counts for nothing; a later reference of the same role wins.
TEST(Nebenteile, RoleMapPairsReferencesWithSections) {
    qt::ScratchDir dir;
    fs::create_directories(dir / "word" / "_rels");
    std::ofstream(dir / "word" / "_rels" / "document.xml.rels")
        << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId2\" Type=\"x\" Target=\"header1.xml\"/>"
           "<Relationship Id=\"rId3\" Type=\"x\" Target=\"footer2.xml\"/>"
           "<Relationship Id=\"rId4\" Type=\"x\" Target=\"header../..\"/>"
           "<Relationship Id=\"rId5\" Type=\"x\" Target=\"header5.xml\"/></Relationships>";
    std::ofstream(dir / "word" / "document.xml")
        << "<w:document " << NAMENSRAEUME
        << "><w:body><w:p><w:pPr><w:sectPr><w:headerReference r:id=\"rId2\"/>"
           "<w:footerReference w:type=\"first\" r:id=\"rId3\"/><w:headerReference r:id=\"rId4\"/></w:sectPr></w:pPr>"
           "</w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:headerReference r:id=\"rId9\"/>"
           "<w:headerReference w:type=\"even\" r:id=\"rId2\"/><w:headerReference w:type=\"even\" r:id=\"rId5\"/>"
           "</w:sectPr></w:body></w:document>";
    const Rollenkarte karte = hf_reference_map(dir.path());
    const Rollenkarte soll{{{"header", "default", 0}, "header1.xml"},
                           {{"footer", "first", 0}, "footer2.xml"},
                           {{"header", "default", 1}, "header1.xml"},
                           {{"header", "even", 1}, "header5.xml"}};
    EXPECT_EQ(karte, soll);
}

// A header changed, a footer that differs only in its page number's shown result, two changed
// footnotes and a changed endnote: the header and the notes are marked and listed with their
// labels, the footer keeps its bytes; LibreOffice restores both versions of every part.
TEST(Nebenteile, HeadersAndNotesMarkedLabelledAndRoundTrip) {
    qt::ScratchDir dir;
    reichpaket(dir / "alt.docx",
               vertrag("Acme Supply Agreement Draft", "1",
                       {fn("Price excludes value added tax."), fn("Payment within thirty days."),
                        fn("Risk as per the agreed trade terms.")},
                       "Seat of arbitration is Berlin."));
    reichpaket(dir / "neu.docx",
               vertrag("Acme Supply Agreement Final", "2",
                       {fn("Price excludes value added tax."), fn("Payment within fourteen days."),
                        fn("Risk as per the agreed trade terms of 2020.")},
                       "Seat of arbitration is Munich."));
    // A note that loses its second paragraph: the deleted text stays inside its note.
    Reichpaket a2 = vertrag("Acme", "1", {fn("Alpha note."), fn("Beta first.") + absatz("Beta second paragraph goes.")}, "E.");
    Reichpaket b2 = vertrag("Acme", "1", {fn("Alpha note."), fn("Beta first.")}, "E.");
    reichpaket(dir / "alt2.docx", a2);
    reichpaket(dir / "neu2.docx", b2);

    const NativeErgebnis e = bauen(dir / "alt.docx", dir / "neu.docx", dir / "aus.docx");
    const std::vector<std::string> teile = teile_von(e.result);
    EXPECT_EQ(teile, (std::vector<std::string>{"Kopfzeile", "Fußnote 2", "Fußnote 3", "Endnote 1"}));
    for (const engine::ChangeRecord& c : e.result.changes) {
        if (reports::aenderungsteil(c).empty()) continue;
        EXPECT_TRUE(text::to_utf8(c.context).starts_with(reports::aenderungsteil(c))) << text::to_utf8(c.context);
    }
    EXPECT_EQ(teil_lesen(dir / "aus.docx", "word/footer1.xml"), teil_lesen(dir / "neu.docx", "word/footer1.xml"));
    EXPECT_NE(teil_lesen(dir / "aus.docx", "word/header1.xml").find("w:ins "), std::string::npos);
    const NativeErgebnis e2 = bauen(dir / "alt2.docx", dir / "neu2.docx", dir / "aus2.docx");
    EXPECT_EQ(teile_von(e2.result), (std::vector<std::string>{"Fußnote 2"}));
    const NativeErgebnis flach = bauen(dir / "alt.docx", dir / "neu.docx", dir / "flach.docx", true);
    EXPECT_EQ(teile_von(flach.result), teile);

    // An output fed back in as the original or as the revised file.
    const NativeErgebnis zurueck = bauen(dir / "aus.docx", dir / "neu.docx", dir / "zurueck.docx");
    EXPECT_TRUE(teile_von(zurueck.result).empty());
    bauen(dir / "alt.docx", dir / "aus.docx", dir / "weiter.docx");

    SEMVORA_REQUIRE_SHARED();
    std::string alle;
    for (const char* n : {"aus", "aus2", "flach", "zurueck", "weiter"}) alle += " " + qt::shell_quote((dir / (std::string(n) + ".docx")).string());
    const auto gueltig = qt::run_command(qt::shell_quote((*qt::shared_dir() / "ooxml" / "validate-docx").string()) + alle);
    EXPECT_EQ(gueltig.exit_code, 0) << gueltig.output;

    SEMVORA_REQUIRE_PROGRAM("soffice");
    std::string dateien;
    for (const char* n : {"alt", "neu", "aus", "alt2", "neu2", "aus2"})
        dateien += " " + qt::shell_quote((dir / (std::string(n) + ".docx")).string());
    const auto lauf = qt::run_command("/usr/bin/python3 " +
                                      qt::shell_quote((qt::source_dir() / "tools" / "lo_fassungstexte.py").string()) +
                                      " --teile" + dateien + " 2>/dev/null");
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const nlohmann::json t = nlohmann::json::parse(lauf.output);
    ASSERT_EQ(t.size(), 6u);
    for (const auto& datei : t) ASSERT_FALSE(datei.contains("error")) << datei.dump();
    // The redline's appendix has a page style of its own: only the inputs' page styles count.
    auto gleich = [](const nlohmann::json& ist, const nlohmann::json& soll, const std::string& was) {
        for (const char* noten : {"fussnoten", "endnoten"}) EXPECT_EQ(ist[noten], soll[noten]) << was << " " << noten;
        for (const char* art : {"kopf", "fuss"})
            for (const auto& [stil, text] : soll[art].items()) EXPECT_EQ(ist[art][stil], text) << was << " " << stil;
    };
    for (std::size_t i : {0u, 3u}) {
        gleich(t[i + 2]["accept"], t[i + 1]["accept"], "accept " + std::to_string(i));
        gleich(t[i + 2]["reject"], t[i]["accept"], "reject " + std::to_string(i));
    }
    EXPECT_EQ(t[3]["accept"]["fussnoten"][1], "Beta first. Beta second paragraph goes.");
}

// A revised notes part that keeps only its separator notes is left unmarked; each removed note
// paragraph becomes a notice.
TEST(Nebenteile, RemovedNotesWithoutPlaceBecomeNotices) {
    qt::ScratchDir dir;
    Reichpaket alt = vertrag("Acme", "1", {fn("Price excludes tax."), fn("Payment in thirty days.")}, "E.");
    Reichpaket neu = alt;
    neu.body = absatz("The buyer pays the price.") + absatz("Delivery follows payment.") + absatz("Risk passes on delivery.") +
               mit_verweis("The law of Germany applies.", "endnote", 1);
    neu.fussnoten.clear();
    neu.nur_trenner = true;
    reichpaket(dir / "alt.docx", alt);
    reichpaket(dir / "neu.docx", neu);
    const NativeErgebnis e = bauen(dir / "alt.docx", dir / "neu.docx", dir / "aus.docx");
    for (const char* soll : {"Entfallene Fußnote (im Vergleichsdokument nicht mehr vorhanden): „Price excludes tax.“",
                             "Entfallene Fußnote (im Vergleichsdokument nicht mehr vorhanden): „Payment in thirty days.“"})
        EXPECT_NE(std::find(e.result.warnings.begin(), e.result.warnings.end(), soll), e.result.warnings.end()) << soll;
    EXPECT_EQ(teil_lesen(dir / "aus.docx", "word/footnotes.xml"), teil_lesen(dir / "neu.docx", "word/footnotes.xml"));
    EXPECT_TRUE(teile_von(e.result).empty());
}

}  // namespace
}  // namespace quarvel::native
