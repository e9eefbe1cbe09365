// The DOCX validity check: small packages each broken in one known way give exactly their
// findings; what the program writes and what Word wrote in the corpus gives none; the broken
// variants of the shared schema kit's self-test are found where the check covers them.
#include "quarvel/printing/word_validitaet.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quarvel/base/wml.hpp"
#include "quarvel/reading/paketsicherheit.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/reports/docx_pruefung.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string KOPF = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const std::string WURZEL_NS = "xmlns:w=\"" + qt::WNS + "\" xmlns:r=\"" + qt::RNS + "\"";
const std::string REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string lauf(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t>" + text + "</w:t></w:r>";
}

std::string beziehung(const std::string& id, const std::string& typ, const std::string& ziel, bool extern_ = false) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + REL + typ + "\" Target=\"" + ziel + "\"" +
           (extern_ ? " TargetMode=\"External\"" : "") + "/>";
}

std::string teil(const std::string& wurzel, const std::string& inhalt, const std::string& ns = "") {
    return KOPF + "<w:" + wurzel + " " + WURZEL_NS + ns + ">" + inhalt + "</w:" + wurzel + ">";
}

// The package's application entry, empty when there is none.
std::string app_xml(const fs::path& p) {
    const zip::Archive paket = zip::Archive::open(p);
    const zip::Entry* e = paket.find("docProps/app.xml");
    return e ? paket.read(*e, 1 << 20) : std::string();
}

class Validitaet : public ::testing::Test {
protected:
    std::vector<std::string> befunde(const qt::DocxTeile& teile) {
        const fs::path p = dir_ / ("f" + std::to_string(++n_) + ".docx");
        qt::docx_schreiben(p, teile);
        return printing::pruefe(p);
    }
    std::vector<std::string> roh(const std::vector<std::pair<std::string, std::string>>& eintraege) {
        const fs::path p = dir_ / ("r" + std::to_string(++n_) + ".docx");
        qt::echtes_zip(p, eintraege);
        return printing::pruefe(p);
    }
    qt::ScratchDir scratch_;
    fs::path dir_ = scratch_.path();
    int n_ = 0;
};

}  // namespace

TEST_F(Validitaet, EachBrokenRuleOfTheMainDocumentGivesItsFinding) {
    const std::string del = "<w:del w:id=\"1\" w:author=\"A\">";
    struct Fall {
        std::string koerper;
        std::vector<std::string> befunde;
    };
    const std::vector<Fall> faelle = {
        {qt::absatz("gut") + "<w:sectPr><w:headerReference w:type=\"default\"/><w:footerReference w:type=\"default\"/>"
                             "<w:headerReference w:type=\"first\"/><w:pgSz w:w=\"11906\"/></w:sectPr>",
         {}},
        {"<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>", {}},
        // a pPr behind a run, twice: one finding
        {"<w:p>" + lauf("a") + "<w:pPr/></w:p><w:p>" + lauf("b") + "<w:pPr/></w:p>",
         {"document.xml: pPr nicht an erster Stelle"}},
        {"<w:p>" + del + lauf("weg") + "</w:del></w:p>",
         {"document.xml: w:t innerhalb w:del (1, muss delText sein)", "document.xml: w:del enthaelt w:t (1)"}},
        {"<w:p><w:r><w:delText>x</w:delText></w:r><w:ins w:id=\"2\"><w:r><w:delText>y</w:delText></w:r></w:ins></w:p>",
         {"document.xml: w:delText ausserhalb w:del (2)", "document.xml: w:ins ohne id/author",
          "document.xml: w:ins enthaelt w:delText (1)"}},
        {"<w:sectPr><w:pgSz w:w=\"11906\"/><w:headerReference w:type=\"default\"/></w:sectPr>",
         {"document.xml: sectPr-Reihenfolge verletzt"}},
        {"<w:p><w:pPr><w:rPr><w:b/><w:ins w:id=\"3\" w:author=\"A\"/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val=\"20\"/>"
         "<w:rFonts/><w:sz w:val=\"20\"/></w:rPr></w:r></w:p>",
         {"document.xml: rPr-Reihenfolge verletzt"}},
        {"<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType=\"end\"/>"
         "</w:r></w:p>",
         {"document.xml: fldChar begin+end im selben Lauf (kompaktes Feld; Word repariert)"}},
        {"<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r></w:p>",
         {"document.xml: fldChar begin ohne end (2 offen)"}},
        {"<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r></w:p>",
         {"document.xml: fldChar end ohne begin"}},
        {"<w:tbl><w:tr><w:tc/></w:tr></w:tbl><w:tbl><w:tblGrid/></w:tbl>",
         {"document.xml: w:tc ohne w:p", "document.xml: w:tbl ohne w:tblGrid", "document.xml: w:tbl ohne w:tr"}},
        {"<w:ins w:id=\"4\" w:author=\"A\">" + qt::absatz("Block") + "</w:ins>",
         {"document.xml: Blockelement in w:ins"}},
        {"<w:p><w:moveFromRangeStart w:id=\"5\" w:name=\"m1\"/><w:moveToRangeStart w:id=\"6\"/>"
         "<w:moveToRangeEnd w:id=\"6\"/><w:bookmarkStart w:id=\"7\" w:name=\"b\"/></w:p>",
         {"document.xml: moveFromRangeStart/moveFromRangeEnd ohne uebereinstimmende Kennungen",
          "document.xml: moveToRangeStart ohne Namen", "document.xml: Verschiebungsnamen ohne Gegenstueck: ['m1']",
          "document.xml: bookmarkStart=1 gegen bookmarkEnd=0", "document.xml: moveFromRangeStart=1 gegen moveFromRangeEnd=0"}},
        {"<w:p><w:r><w:t>a\tb</w:t></w:r><w:pPr><w:tabs/></w:pPr></w:p>",
         {"document.xml: pPr nicht an erster Stelle", "document.xml: literale Tab/Zeilenschaltung in w:t (1)",
          "document.xml: leeres w:tabs"}},
        {"<w:p xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:r><m:oMath/></w:r>"
         "<w:sdt><w:sdtPr/></w:sdt></w:p>",
         {"document.xml: m:oMath ausserhalb eines Absatzes", "document.xml: w:sdt ohne w:sdtContent"}},
        {"<w:p xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:r><w:drawing>"
         "<wp:inline><wp:extent cx=\"100\" cy=\"0\"/><wp:docPr id=\"1\"/></wp:inline><wp:inline><wp:extent cx=\"5\" "
         "cy=\"5\"/><wp:docPr id=\"1\"/></wp:inline></w:drawing></w:r></w:p>",
         {"document.xml: wp:extent nicht positiv", "document.xml: doppelte docPr-Ids"}},
        {"<w:p w14:paraId=\"0A\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"/><w:p w14:paraId=\"0A\""
         " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"/><w:sectPr/>" + qt::absatz("spaet"),
         {"document.xml: sectPr nicht am Ende des body", "doppelte w14:paraId: ['0A']"}},
        // a text box's paragraphs repeated in the fallback of its drawing
        {"<w:p xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" xmlns:mc=\"" + std::string(wml::MC) +
             "\"><w:r><mc:AlternateContent><mc:Choice Requires=\"w14\"><w:p w14:paraId=\"0B\"/></mc:Choice>"
             "<mc:Fallback><w:p w14:paraId=\"0B\"/></mc:Fallback></mc:AlternateContent></w:r></w:p>",
         {}},
        {"<w:p><w:pPr><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr></w:p><w:p><w:r><w:footnoteReference w:id=\"1\"/>"
         "</w:r></w:p>",
         {"footnoteReference ohne word/footnotes.xml"}},
        {"<w:p><w:pPr><w:numPr><w:numId w:val=\"3\"/></w:numPr></w:pPr></w:p>", {"numPr ohne numbering.xml"}},
        // without styles.xml only the document's own finding
        {"<w:p><w:pPr><w:pStyle w:val=\"Titel\"/></w:pPr></w:p>", {"verwendete Styles fehlen: ['Titel']"}},
    };
    for (const Fall& f : faelle) EXPECT_EQ(befunde({f.koerper}), f.befunde) << f.koerper;
}

// A tree handed over stands for the part only where the package stores exactly the bytes it was
// parsed from: a clean tree given for the stored bytes hides the stored part's fault (so it is
// taken), given for other bytes or another name it is not.
TEST_F(Validitaet, AHandedOverTreeIsTakenOnlyForTheBytesItWasParsedFrom) {
    const fs::path p = dir_ / "g.docx";
    qt::docx_schreiben(p, {"<w:p>" + lauf("a") + "<w:pPr/></w:p>"});
    const std::vector<std::string> gespeichert_befunde = printing::pruefe(p);
    ASSERT_THAT(gespeichert_befunde, ElementsAre("document.xml: pPr nicht an erster Stelle"));
    const zip::Archive paket = zip::Archive::open(p);
    const std::string gespeichert = paket.read(*paket.find("word/document.xml"), 1 << 20);
    std::string sauber = gespeichert;
    sauber.erase(sauber.find("<w:pPr/>"), 8);
    struct Fall {
        const char* name;
        const std::string& bytes;
        std::vector<std::string> befunde;
    };
    const Fall faelle[] = {
        {"word/document.xml", gespeichert, {}},
        {"word/document.xml", sauber, gespeichert_befunde},
        {"word/styles.xml", gespeichert, gespeichert_befunde},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(printing::pruefe(p, printing::GeparsterTeil{f.name, f.bytes, reading::xml_aus_text(sauber)}), f.befunde)
            << f.name << (&f.bytes == &sauber ? " (other bytes)" : "");
}

TEST_F(Validitaet, PackageEntriesPartsAndContentTypes) {
    // a raw package: mandatory parts missing, a name twice, names Word refuses; the entries are never read
    std::string kaputt = qt::roh_zip({{"b.bin", 0, 0}, {"b.bin", 0, 0}, {"c\\d.bin", 0, 0}, {"/e.bin", 0, 0}});
    qt::write_file(dir_ / "roh.docx", kaputt);
    EXPECT_THAT(printing::pruefe(dir_ / "roh.docx"),
                ElementsAre("Pflichtteil fehlt im Paket: [Content_Types].xml", "Pflichtteil fehlt im Paket: _rels/.rels",
                            "Pflichtteil fehlt im Paket: word/document.xml", "doppelte Paketeintraege: ['b.bin']",
                            "unzulaessige Eintragsnamen im Paket", "[Content_Types].xml nicht auswertbar"));

    // junk before the declaration, a part that does not parse (and then counts as absent), a
    // settings part out of order (an element of another namespace between does not count), and
    // an entry without a content type
    qt::DocxTeile t{qt::absatz("x") + "<w:p><w:pPr><w:pStyle w:val=\"Fehlt\"/></w:pPr></w:p>"};
    t.styles = "<w:style w:styleId=\"Standard\"><w:basedOn w:val=\"Basis\"/><w:next w:val=\"Standard\"/></w:style>";
    t.weitere = {{"word/settings.xml", " " + teil("settings", "<w:zoom/><x:y xmlns:x=\"urn:x\"/><w:view/>")},
                 {"word/numbering.xml", KOPF + "<w:numbering " + WURZEL_NS + "><w:num>"},
                 {"media/bild.png", "png"},
                 {"media/", ""}};  // a folder entry needs no content type
    EXPECT_THAT(befunde(t), ElementsAre("word/settings.xml: Vorspann vor XML-Deklaration",
                                        ::testing::StartsWith("word/settings.xml: nicht wohlgeformt ("),
                                        ::testing::StartsWith("word/numbering.xml: nicht wohlgeformt ("),
                                        "ohne Inhaltstyp im Paket: media/bild.png",
                                        "styles.xml: basedOn von Standard verweist ins Leere",
                                        "document.xml: Formatvorlagen fehlen: ['Fehlt']",
                                        "verwendete Styles fehlen: ['Fehlt']"));
    t.weitere = {{"word/settings.xml", teil("settings", "<w:zoom/><x:y xmlns:x=\"urn:x\"/><w:view/>")}};
    EXPECT_THAT(befunde(t), ::testing::Contains("settings.xml: settings-Reihenfolge verletzt"));
}

TEST_F(Validitaet, RelationshipsCommentsAndNotes) {
    qt::DocxTeile t;
    t.body = "<w:p><w:hyperlink r:id=\"rIdWeb\">" + lauf("web") + "</w:hyperlink><w:hyperlink r:id=\"rIdFehlt\"/>"
             "<w:r><w:drawing><a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
             "r:embed=\"rIdBild\" r:link=\"rIdAbs\"/></w:drawing></w:r>"
             "<w:r><w:commentReference w:id=\"0\"/><w:commentReference w:id=\"9\"/><w:footnoteReference w:id=\"2\"/>"
             "<w:footnoteReference w:id=\"3\"/></w:r></w:p>";
    // an external link is not looked up, a target from the package root is, and a styles
    // relationship that no attribute names still must not dangle
    t.rels = beziehung("rIdWeb", "hyperlink", "http://beispiel.invalid/x", true) +
             beziehung("rIdBild", "image", "media/fehlt.png") + beziehung("rIdAbs", "image", "/word/media/da.png") +
             beziehung("rIdStile", "styles", "styles-fehlt.xml") + beziehung("rIdN", "footnotes", "footnotes.xml");
    const std::string w14 = " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"";
    t.weitere = {
        {"word/media/da.png", "png"},
        {"word/comments.xml",
         teil("comments",
              "<w:comment w:id=\"0\"><w:p w14:paraId=\"11\"/></w:comment><w:comment w:id=\"1\"><w:p w14:paraId=\"12\"/>"
              "</w:comment><w:comment w:id=\"2\"/>",
              w14)},
        {"word/commentsExtended.xml",
         KOPF + "<w15:commentsEx xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"><w15:commentEx "
                "w15:paraId=\"11\"/></w15:commentsEx>"},
        {"word/footnotes.xml", teil("footnotes", "<w:footnote w:id=\"2\"/>")},
    };
    EXPECT_THAT(befunde(t), ElementsAre("ohne Inhaltstyp im Paket: word/media/da.png",
                                        "commentsExtended.xml ohne Eintrag fuer Kommentar ['1', '2']",
                                        "commentReference ohne Kommentar: ['9']", "document.xml: r:id rIdFehlt ohne Beziehung",
                                        "Beziehungsziel fehlt: media/fehlt.png", "Beziehungsziel fehlt: styles-fehlt.xml",
                                        "footnoteReference ohne Note: ['3']"));
}

TEST_F(Validitaet, WhatTheProgramWritesPasses) {
    auto r = reports::pruefung::alle_arten();
    for (bool flat : {false, true}) {
        const fs::path ziel = dir_ / (flat ? "flach.docx" : "spur.docx");
        reports::build_trackchanges_docx({.result = r, .output_path = ziel, .file_old = "alt.txt", .file_new = "neu.docx"},
                                         flat);
        EXPECT_THAT(printing::pruefe(ziel), IsEmpty()) << ziel;
    }
}

TEST_F(Validitaet, WordWrittenCorpusFilesPass) {
    SEMVORA_REQUIRE_SHARED();
    int word = 0;
    for (const auto& e : fs::recursive_directory_iterator(*qt::corpus_path(""))) {
        if (e.path().extension() != ".docx") continue;
        std::vector<std::string> b;
        try {
            b = printing::pruefe(e.path());
        } catch (const Error&) {
            continue;  // the encrypted and the truncated file are no packages
        }
        // Word on Windows and on the Mac, and Outlook's Word editor; not LibreOffice.
        if (app_xml(e.path()).find("LibreOffice") != std::string::npos) continue;
        ++word;
        if (e.path().filename() == "60329.docx") {
            // A report generator's file under Word's application entry (its parts are indented,
            // which Word never writes): its paragraphs name a style that has no id.
            EXPECT_THAT(b, ElementsAre("document.xml: Formatvorlagen fehlen: ['EmptyCellLayoutStyle']",
                                       "header1.xml: Formatvorlagen fehlen: ['EmptyCellLayoutStyle']",
                                       "footer1.xml: Formatvorlagen fehlen: ['EmptyCellLayoutStyle']",
                                       "verwendete Styles fehlen: ['EmptyCellLayoutStyle']"));
            continue;
        }
        EXPECT_THAT(b, IsEmpty()) << e.path();
    }
    EXPECT_GE(word, 27);
}

// The kit's self-test writes broken variants of Word-written corpus files. The cases the check
// covers must be found; the others (schema, markup compatibility and content-type values) are
// the schema kit's domain.
TEST_F(Validitaet, FindsTheKitsBrokenVariantsItCovers) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("python3");
    const fs::path kit = *qt::shared_dir() / "ooxml" / "selftest";
    const auto lauf = qt::run_command(qt::shell_quote((qt::source_dir() / "tools/ooxml_varianten.py").string()) +
                                      " " + qt::shell_quote(kit.string()) + " " + qt::shell_quote(dir_.string()));
    ASSERT_EQ(lauf.exit_code, 0) << "the variants were not written: " << lauf.output;
    const std::vector<std::pair<int, std::string>> gedeckt = {
        {1, "document.xml: w:delText ausserhalb w:del ("},
        {2, "document.xml: rPr-Reihenfolge verletzt"},
        {3, "Beziehungsziel fehlt: styles-missing.xml"},
        {4, "document.xml: r:id rId999 ohne Beziehung"},
        {7, "ohne Inhaltstyp im Paket: word/extra.bin"},
        {11, "document.xml: moveFromRangeStart/moveFromRangeEnd ohne uebereinstimmende Kennungen"},
        {12, "footnoteReference ohne Note: ['999']"},
    };
    for (const auto& [fall, befund] : gedeckt) {
        char name[16];
        std::snprintf(name, sizeof name, "case%02d.docx", fall);
        EXPECT_THAT(printing::pruefe(dir_ / name), ::testing::Contains(::testing::StartsWith(befund))) << name;
    }
}

TEST_F(Validitaet, PartsKeepTheReadersLimits) {
    // a part declared far beyond what is read into memory is refused before it is read
    qt::write_file(dir_ / "gross.docx", qt::roh_zip({{"word/document.xml", reading::HOECHSTE_TEILGROESSE + 1, 1 << 22}}));
    EXPECT_THROW(printing::pruefe(dir_ / "gross.docx"), reading::PaketAbgewiesen);
    qt::write_file(dir_ / "bombe.docx", qt::roh_zip({{"word/document.xml", 1u << 30, 1 << 13}}));
    EXPECT_THROW(printing::pruefe(dir_ / "bombe.docx"), reading::PaketAbgewiesen);
    // the largest part is read last, yet its failure counts before that of a part after it
    qt::write_file(dir_ / "zwei.docx",
                   qt::roh_zip({{"word/document.xml", 1u << 24, 1 << 13}, {"word/styles.xml", 200, 100}}));
    EXPECT_THROW(printing::pruefe(dir_ / "zwei.docx"), reading::PaketAbgewiesen);
}

// Ordering a tree: every list of properties out of order comes back into schema order, with what
// the order does not name (another namespace, blank text) kept in its place among them, so that
// the check then finds nothing; a cell's change marks stand after its other properties, a
// section's header and footer references stay mixed, and a tree in order is left as it is.
TEST_F(Validitaet, OrderingPutsEveryListIntoSchemaOrderAndKeepsWhatTheOrderDoesNotName) {
    const std::string w14 = " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"";
    const std::string ins = "<w:ins w:id=\"1\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"/>";
    struct Fall {
        std::string vorher, nachher;
    };
    const std::vector<Fall> faelle = {
        {"<w:rPr><w:kern w:val=\"2\"/><w14:ligatures w14:val=\"all\"/><w:rFonts w:ascii=\"A\"/> <w:b/></w:rPr>",
         "<w:rPr><w:rFonts w:ascii=\"A\"/><w14:ligatures w14:val=\"all\"/><w:b/> <w:kern w:val=\"2\"/></w:rPr>"},
        {"<w:pPr><w:jc w:val=\"both\"/><w:spacing w:after=\"1\"/><w:rPr><w:b/>" + ins + "</w:rPr><w:pStyle w:val=\"S\"/>"
         "</w:pPr>",
         "<w:pPr><w:pStyle w:val=\"S\"/><w:spacing w:after=\"1\"/><w:jc w:val=\"both\"/><w:rPr>" + ins + "<w:b/></w:rPr>"
         "</w:pPr>"},
        {"<w:tcPr>" + std::string("<w:cellIns w:id=\"2\" w:author=\"A\"/>") + "<w:tcW w:w=\"1\"/></w:tcPr>",
         "<w:tcPr><w:tcW w:w=\"1\"/><w:cellIns w:id=\"2\" w:author=\"A\"/></w:tcPr>"},
        {"<w:sectPr><w:pgSz w:w=\"1\"/><w:footerReference w:type=\"default\"/><w:headerReference w:type=\"default\"/>"
         "</w:sectPr>",
         "<w:sectPr><w:footerReference w:type=\"default\"/><w:headerReference w:type=\"default\"/><w:pgSz w:w=\"1\"/>"
         "</w:sectPr>"},
        {"<w:lvl><w:lvlText w:val=\"%1.\"/><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/></w:lvl>",
         "<w:lvl><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"},
        {"<w:rPr><w:rFonts w:ascii=\"A\"/><w:b/></w:rPr>", "<w:rPr><w:rFonts w:ascii=\"A\"/><w:b/></w:rPr>"},
    };
    for (const Fall& f : faelle) {
        const auto ns = [&](const std::string& x) {
            return x.substr(0, x.find('>')) + " " + WURZEL_NS + w14 + x.substr(x.find('>'));
        };
        const xml::Document doc = xml::parse(ns(f.vorher));
        EXPECT_EQ(printing::in_schemafolge(doc.root()), f.vorher != f.nachher) << f.vorher;
        EXPECT_EQ(doc.root().markup(), ns(f.nachher));
        EXPECT_FALSE(printing::in_schemafolge(doc.root())) << f.vorher;
    }
    // A whole document out of order passes the check once ordered.
    const std::string koerper = "<w:p><w:pPr><w:jc w:val=\"both\"/><w:keepNext/></w:pPr>" +
                                lauf("x", "<w:sz w:val=\"20\"/><w:rFonts w:ascii=\"A\"/>") + "</w:p>";
    EXPECT_THAT(befunde({koerper}), ::testing::Contains("document.xml: pPr-Reihenfolge verletzt"));
    const xml::Document doc = xml::parse(teil("document", "<w:body>" + koerper + "</w:body>"));
    printing::in_schemafolge(doc.root());
    const std::string geordnet = doc.root().markup();
    const auto body = geordnet.find("<w:body>") + 8;
    EXPECT_THAT(befunde({geordnet.substr(body, geordnet.find("</w:body>") - body)}), IsEmpty());
}
