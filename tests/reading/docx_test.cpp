#include "quarvel/reading/docx.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quarvel/base/text.hpp"
#include "quarvel/frame/i18n.hpp"
#include "quarvel/reading/docx_formate.hpp"
#include "quarvel/reading/eingabepruefung.hpp"
#include "quarvel/reading/extract.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
namespace qt = quarvel::testing;
using namespace quarvel::reading;
using quarvel::testing::absatz;
using quarvel::testing::DocxTeile;
using quarvel::testing::ScratchDir;

namespace {

std::vector<std::string> texte(const ExtractedDocument& doc) {
    std::vector<std::string> out;
    for (const auto& p : doc.paragraphs) out.push_back(text::to_utf8(p));
    return out;
}

ExtractedDocument lesen(const DocxTeile& teile, const std::string& modus = "final") {
    ScratchDir dir;
    qt::docx_schreiben(dir / "t.docx", teile);
    return extract_docx(dir / "t.docx", modus);
}

const std::string INS = "<w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t xml:space=\"preserve\">neu </w:t></w:r></w:ins>";
const std::string DEL = "<w:del w:id=\"2\" w:author=\"A\"><w:r><w:delText xml:space=\"preserve\">alt </w:delText></w:r></w:del>";
const std::string MC = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

}  // namespace

TEST(Docx, VersionsOfTrackedTextAndParagraphMarks) {
    DocxTeile t;
    t.body = "<w:p><w:r><w:t xml:space=\"preserve\">Der </w:t></w:r>" + INS + DEL +
             "<w:moveTo w:id=\"3\" w:author=\"A\"><w:r><w:t>hier</w:t></w:r></w:moveTo>"
             "<w:moveFrom w:id=\"4\" w:author=\"A\"><w:r><w:t>dort</w:t></w:r></w:moveFrom></w:p>"
             // A paragraph whose mark was deleted with tracking is one with the next in the final version.
             "<w:p><w:pPr><w:rPr><w:del w:id=\"5\" w:author=\"A\"/></w:rPr></w:pPr><w:r><w:t>Erster</w:t></w:r></w:p>" +
             absatz(" Zweiter");
    const auto endfassung = lesen(t);
    EXPECT_TRUE(endfassung.has_revisions);
    EXPECT_EQ(texte(endfassung), (std::vector<std::string>{"Der neu hier", "Erster Zweiter"}));
    // Taking the pending changes as accepted is said, with the file and their number: the
    // insertion, the deletion, the two halves of the move and the removed paragraph mark (which
    // is a change of its own here, standing in no deleted run).
    EXPECT_EQ(endfassung.warnings,
              std::vector<std::string>{"Die Datei t.docx enthielt nachverfolgte Änderungen, die weder angenommen noch "
                                       "abgelehnt waren (Anzahl: 5); der Vergleich hat sie als angenommen behandelt."});
    EXPECT_EQ(texte(lesen(t, "original")), (std::vector<std::string>{"Der alt dort", "Erster", "Zweiter"}));
    EXPECT_TRUE(lesen(t, "original").warnings.empty());
    // The runs join to the paragraph text in both versions.
    for (const auto* modus : {"final", "original"}) {
        const auto doc = lesen(t, modus);
        ASSERT_EQ(doc.runs.size(), doc.paragraphs.size());
        for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
            std::u32string zusammen;
            for (const auto& [s, f] : doc.runs[i]) zusammen += s;
            EXPECT_EQ(zusammen, doc.paragraphs[i]) << modus << " " << i;
        }
    }
}

// Well-formed but hostile trees on the default road: the document of the test above indented as a
// pretty-printing tool saves it (blank text beside every element), and a header whose page field
// has a run nested in its begin run and a text box in its result. Both versions read as without
// the indentation; the sanitizer build shows any use of freed memory.
TEST(Docx, HostileButWellFormedTreesReadSafely) {
    DocxTeile t;
    t.body = "<w:p><w:r><w:t xml:space=\"preserve\">Der </w:t></w:r>" + INS + DEL +
             "</w:p><w:p><w:pPr><w:rPr><w:del w:id=\"5\" w:author=\"A\"/></w:rPr></w:pPr><w:r><w:t>Erster</w:t></w:r></w:p>"
             "<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"6\" w:author=\"A\"/></w:rPr></w:pPr><w:r><w:t>Zweiter</w:t></w:r></w:p>" +
             absatz("Dritter");
    DocxTeile eingerueckt = t;
    eingerueckt.body.clear();
    for (std::size_t i = 0; i < t.body.size(); ++i) {
        if (t.body[i] == '<' && i > 0 && t.body[i - 1] == '>') eingerueckt.body += "\n      ";
        eingerueckt.body.push_back(t.body[i]);
    }
    for (const char* modus : {"final", "original"}) {
        EXPECT_EQ(texte(lesen(eingerueckt, modus)), texte(lesen(t, modus))) << modus;
    }
    EXPECT_EQ(texte(lesen(eingerueckt)), (std::vector<std::string>{"Der neu", "ErsterZweiterDritter"}));

    const std::string w = "xmlns:w=\"" + qt::WNS + "\"";
    t.weitere = {{"word/header1.xml",
                  "<w:hdr " + w + "><w:p><w:r><w:t xml:space=\"preserve\">Seite </w:t></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"begin\"/><w:r><w:t>innen</w:t></w:r></w:r>"
                  "<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                  "<w:r><w:txbxContent><w:p><w:r><w:t>Kasten</w:t></w:r></w:p></w:txbxContent></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p></w:hdr>"}};
    t.rels = "<Relationship Id=\"rIdK\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
             "Target=\"header1.xml\"/>";
    t.body += "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdK\"/></w:sectPr>";
    for (const char* modus : {"final", "original"}) EXPECT_EQ(texte(lesen(t, modus)).front(), "[Kopfzeile] Seite") << modus;
}

TEST(Docx, RunElementsSymbolsHiddenTextAndAlternateContent) {
    DocxTeile t;
    const std::string sym = [] {
        std::string s;
        for (const auto& [font, code] : std::vector<std::pair<std::string, std::string>>{
                 {"Wingdings", "F0FC"}, {"Symbol", "F0B7"}, {"Arial", "F0E0"}, {"Arial", "2192"}})
            s += "<w:sym w:font=\"" + font + "\" w:char=\"" + code + "\"/>";
        return s;
    }();
    t.body = "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:noBreakHyphen/><w:t>d</w:t>" + sym +
             "<w:instrText> PAGE </w:instrText></w:r>"
             "<w:r><w:rPr><w:vanish/></w:rPr><w:t>versteckt</w:t></w:r>"
             "<w:r><w:rPr><w:vanish w:val=\"0\"/></w:rPr><w:t>sichtbar</w:t></w:r>"
             "<w:r><w:rPr><w:vanish w:val=\"true\"/></w:rPr><w:t>auch versteckt</w:t></w:r></w:p>"
             // A text box stored twice is read once, after its anchor paragraph.
             "<w:p><w:r><w:t>Anker</w:t></w:r><w:r><mc:AlternateContent " + MC +
             "><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" + absatz("Im Kasten") +
             "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + absatz("Im Kasten") +
             "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
    const auto doc = lesen(t);
    // The tab and the line break stay in an ordinary paragraph.
    EXPECT_EQ(texte(doc), (std::vector<std::string>{"a\tb\vc\u2011d\u2713\u2022\u2022\u2192sichtbar", "Anker", "Im Kasten"}));
    ASSERT_EQ(doc.warnings.size(), 1u);
    EXPECT_EQ(doc.warnings[0], tr("warn_docx_verborgen", "de", {{"n", 2}}));
}

TEST(Docx, TablesRowsCellsAndPairedColumns) {
    const auto zelle = [](const std::string& inhalt, const std::string& tcpr = "") {
        return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + inhalt + "</w:tc>";
    };
    DocxTeile t;
    t.body = "<w:tbl>"
             "<w:tr>" + zelle(absatz("L1") + absatz("L2") + absatz("L3")) + zelle(absatz("R1") + absatz("R2") + absatz("R3")) + "</w:tr>"
             "<w:tr>" + zelle(absatz("a") + absatz("b")) + zelle(absatz("x") + absatz("y") + absatz("z")) + "</w:tr>"
             "<w:tr>" + zelle(absatz("Verbund"), "<w:vMerge w:val=\"restart\"/>") + zelle(absatz("eins")) + zelle(absatz("")) + "</w:tr>"
             "<w:tr>" + zelle(absatz(""), "<w:vMerge/>") + zelle(absatz("")) + zelle(absatz("drei")) + "</w:tr>"
             "<w:tr>" + zelle(absatz("")) + zelle(absatz("")) + "</w:tr>"
             "</w:tbl>";
    const auto doc = lesen(t);
    EXPECT_EQ(texte(doc), (std::vector<std::string>{"L1\tR1", "L2\tR2", "L3\tR3", "a b\tx y z", "Verbund\teins",
                                                    "\tdrei"}));
    for (const auto& f : doc.formats) EXPECT_TRUE(f.tabelle);
    for (const auto& r : doc.runs) EXPECT_TRUE(r.empty());
}

TEST(Docx, TableThatCannotBeReadKeepsItsTextWithANotice) {
    // Tables nested beyond the reader's depth are refused by the cell walk; their text must not
    // vanish from the comparison.
    std::string tabelle = absatz("innen");
    for (int i = 0; i < 40; ++i) tabelle = "<w:tbl><w:tr><w:tc>" + tabelle + "</w:tc></w:tr></w:tbl><w:p/>";
    DocxTeile t;
    t.body = absatz("Vorher") + "<w:tbl><w:tr><w:tc>" + absatz("aussen") + tabelle + "</w:tc></w:tr></w:tbl>" + absatz("Nachher");
    const auto doc = lesen(t);
    ASSERT_GE(doc.paragraphs.size(), 3u);
    EXPECT_EQ(texte(doc).front(), "Vorher");
    EXPECT_EQ(texte(doc).back(), "Nachher");
    std::string alles;
    for (const auto& s : texte(doc)) alles += s + "|";
    EXPECT_NE(alles.find("aussen"), std::string::npos);
    EXPECT_NE(alles.find("innen"), std::string::npos);
    ASSERT_EQ(doc.warnings.size(), 1u);
    EXPECT_EQ(doc.warnings[0], tr("warn_docx_tabellen", "de", {{"n", 1}}));
}

TEST(Docx, HeadersFootersFieldsAndNotes) {
    const std::string w = "xmlns:w=\"" + qt::WNS + "\"";
    const std::string feld = [](const std::string& anweisung) {
        return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " + anweisung +
               " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    }("PAGE");
    const std::string kopf = "<w:hdr " + w + "><w:p><w:r><w:t xml:space=\"preserve\">Seite </w:t></w:r>" + feld +
                             "<w:r><w:t xml:space=\"preserve\"> von </w:t></w:r><w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>9</w:t></w:r></w:fldSimple>"
                             "<w:fldSimple w:instr=\"PAGEREF x\"><w:r><w:t>3</w:t></w:r></w:fldSimple></w:p></w:hdr>";
    const std::string fuss = "<w:ftr " + w + "><w:p>" + feld + "</w:p>" + absatz("Fuß") + "</w:ftr>";
    const std::string noten = "<w:footnotes " + w + "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
                              "<w:footnote w:id=\"1\">" + absatz("Note eins") + "</w:footnote><w:footnote w:id=\"2\">" + absatz("Note zwei") +
                              "</w:footnote></w:footnotes>";
    const std::string endnoten = "<w:endnotes " + w + "><w:endnote w:id=\"1\">" + absatz("Endnote") + "</w:endnote></w:endnotes>";
    DocxTeile t;
    const std::string refs = "<w:headerReference w:type=\"default\" r:id=\"rIdK\"/><w:footerReference w:type=\"default\" r:id=\"rIdF\"/>";
    t.body = "<w:p><w:pPr><w:sectPr>" + refs + "</w:sectPr></w:pPr><w:r><w:t>Text</w:t></w:r></w:p><w:sectPr>" + refs + "</w:sectPr>";
    const std::string typ = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    t.rels = "<Relationship Id=\"rIdK\" Type=\"" + typ + "header\" Target=\"header1.xml\"/><Relationship Id=\"rIdF\" Type=\"" + typ +
             "footer\" Target=\"/word/footer1.xml\"/>";
    t.weitere = {{"word/header1.xml", kopf}, {"word/footer1.xml", fuss}, {"word/footnotes.xml", noten}, {"word/endnotes.xml", endnoten}};
    const auto doc = lesen(t);
    EXPECT_EQ(texte(doc), (std::vector<std::string>{"[Kopfzeile] Seite von 3", "Text", "", "[Fußzeile] Fuß", "Note eins",
                                                    "Note zwei", "Endnote"}));
    EXPECT_EQ(doc.formats[0].nebenteil, "kopf");
    EXPECT_EQ(doc.formats[3].nebenteil, "fuss");
    ASSERT_FALSE(doc.runs[0].empty());
    EXPECT_EQ(text::to_utf8(doc.runs[0][0].first), "[Kopfzeile] ");
}

TEST(Docx, StylesDefaultsAndRunFormats) {
    DocxTeile t;
    t.styles =
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"S1\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"S2\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"S2\"><w:name w:val=\"Zwei\"/><w:basedOn w:val=\"S3\"/><w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"S3\"><w:name w:val=\"Drei\"/><w:rPr><w:b/><w:rFonts w:ascii=\"Arial;Arial\"/><w:sz w:val=\"30\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Z\"><w:name w:val=\"Zeichen\"/><w:rPr><w:sz w:val=\"18\"/><w:i/></w:rPr></w:style>";
    t.rels = "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"theme/theme1.xml\"/>";
    t.weitere = {{"word/theme/theme1.xml",
                  "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fontScheme>"
                  "<a:majorFont><a:latin typeface=\"Cambria\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont>"
                  "</a:fontScheme></a:themeElements></a:theme>"}};
    t.body =
        // Bold through a style three levels up, list from the style although numId 0 is given.
        "<w:p><w:pPr><w:pStyle w:val=\"S1\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr><w:r><w:t>Titel</w:t></w:r></w:p>"
        // Majority: 10 bold, 10 bold, 1 plain characters.
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>aaaaaaaaaa</w:t></w:r><w:r><w:rPr><w:b w:val=\"1\"/></w:rPr><w:t>bbbbbbbbbb</w:t></w:r><w:r><w:t>c</w:t></w:r></w:p>"
        // Exactly half is no majority.
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>aaaaaaaaaa</w:t></w:r><w:r><w:t>bbbbbbbbbb</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"S3\"/><w:jc w:val=\"center\"/><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"
        "<w:r><w:rPr><w:b w:val=\"0\"/><w:u/><w:shd w:fill=\"FFFF00\"/><w:color w:val=\"000000\"/></w:rPr><w:t xml:space=\"preserve\">eins </w:t></w:r>"
        "<w:r><w:rPr><w:u w:val=\"single\"/><w:color w:val=\"FF0000\"/><w:shd w:fill=\"auto\"/><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t xml:space=\"preserve\">zwei </w:t></w:r>"
        "<w:r><w:rPr><w:rStyle w:val=\"Z\"/></w:rPr><w:t>drei</w:t></w:r></w:p>";
    const auto doc = lesen(t);
    ASSERT_EQ(doc.paragraphs.size(), 4u);
    const auto& titel = doc.formats[0];
    EXPECT_EQ(titel.style, "Heading 2");
    EXPECT_EQ(titel.heading, 2);
    EXPECT_TRUE(titel.bold);
    EXPECT_EQ(titel.font, "Arial");
    EXPECT_EQ(titel.size_halfpt, 30);
    EXPECT_EQ(titel.list_id, 4);
    EXPECT_EQ(titel.list_level, -1);
    EXPECT_TRUE(doc.formats[1].bold);
    EXPECT_FALSE(doc.formats[2].bold);
    // The document default font comes from the theme, the size from nowhere: 22.
    EXPECT_EQ(doc.formats[1].font, "Calibri");
    EXPECT_EQ(doc.formats[1].size_halfpt, 22);
    const auto& f = doc.formats[3];
    EXPECT_EQ(f.align, "center");
    EXPECT_EQ(f.indent_twips, 720);
    EXPECT_EQ(f.hanging_twips, 360);
    const auto& runs = doc.runs[3];
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].second.bold);
    EXPECT_FALSE(runs[0].second.underline);
    EXPECT_EQ(runs[0].second.highlight, "#FFFF00");
    EXPECT_EQ(runs[0].second.color, "");
    EXPECT_TRUE(runs[1].second.bold);
    EXPECT_TRUE(runs[1].second.underline);
    EXPECT_TRUE(runs[1].second.superscript);
    EXPECT_EQ(runs[1].second.color, "FF0000");
    EXPECT_EQ(runs[1].second.highlight, "");
    EXPECT_EQ(runs[2].second.size_halfpt, 18);
    EXPECT_FALSE(runs[2].second.size_direkt);
    EXPECT_TRUE(runs[2].second.italic);
}

TEST(Docx, HeadingLevelsAndStyleChainLimit) {
    DocxTeile t;
    std::string stile;
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"H2", "Heading 2"}, {"U1", "Überschrift 1"}, {"T", "Title"}, {"H7", "heading 7"}, {"ST", "Subtitle"}})
        stile += "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/></w:style>";
    // A chain of nine styles: bold set only on the ninth is not reached.
    for (int i = 1; i <= 9; ++i)
        stile += "<w:style w:type=\"paragraph\" w:styleId=\"K" + std::to_string(i) + "\"><w:name w:val=\"K" + std::to_string(i) +
                 "\"/>" + (i < 9 ? "<w:basedOn w:val=\"K" + std::to_string(i + 1) + "\"/>" : "<w:rPr><w:b/></w:rPr>") + "</w:style>";
    t.styles = stile;
    for (const char* id : {"H2", "U1", "T", "H7", "ST", "K1", "K2"})
        t.body += absatz(std::string("x ") + id, std::string("<w:pStyle w:val=\"") + id + "\"/>");
    const auto doc = lesen(t);
    std::vector<int> ebenen;
    for (const auto& f : doc.formats) ebenen.push_back(f.heading);
    EXPECT_EQ(ebenen, (std::vector<int>{2, 1, 1, 3, 0, 0, 0}));
    EXPECT_FALSE(doc.formats[5].bold);
    EXPECT_TRUE(doc.formats[6].bold);
}

TEST(Docx, CombiningCharacterJoinsThePrecedingRun) {
    DocxTeile t;
    t.body = "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:t>\u0301 b</w:t></w:r></w:p>";
    const auto doc = lesen(t);
    ASSERT_EQ(doc.runs[0].size(), 2u);
    EXPECT_EQ(doc.runs[0][0].first, U"\u00E1");
    EXPECT_TRUE(doc.runs[0][0].second.bold);
    EXPECT_EQ(doc.paragraphs[0], U"\u00E1 b");
}

TEST(Docx, EmptyParagraphsTrimmedAtTheEndsOnly) {
    DocxTeile t;
    t.body = "<w:p/>" + absatz("a") + "<w:p/>" + absatz("b") + "<w:p/><w:p/><w:p/>";
    EXPECT_EQ(texte(lesen(t)), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Docx, FormatChangesTakenBackInTheOriginalVersion) {
    DocxTeile t;
    t.body = "<w:p><w:pPr><w:jc w:val=\"center\"/><w:pPrChange w:id=\"9\" w:author=\"A\"><w:pPr><w:jc w:val=\"right\"/></w:pPr></w:pPrChange></w:pPr>"
             "<w:r><w:rPr><w:b/><w:rPrChange w:id=\"8\" w:author=\"A\"><w:rPr/></w:rPrChange></w:rPr><w:t>fett</w:t></w:r>" + INS + "</w:p>";
    const auto neu = lesen(t);
    EXPECT_EQ(neu.formats[0].align, "center");
    EXPECT_TRUE(neu.runs[0][0].second.bold);
    const auto alt = lesen(t, "original");
    EXPECT_EQ(alt.formats[0].align, "right");
    EXPECT_FALSE(alt.runs[0][0].second.bold);
    // Only format changes: no revisions, formats read as they stand in both versions.
    t.body = "<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"8\" w:author=\"A\"><w:rPr/></w:rPrChange></w:rPr><w:t>fett</w:t></w:r></w:p>";
    const auto nur_format = lesen(t, "original");
    EXPECT_FALSE(nur_format.has_revisions);
    EXPECT_TRUE(nur_format.runs[0][0].second.bold);
}

TEST(Docx, StrictDocumentsAndOtherPrefixesReadLikeTransitional) {
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"}, {qt::WNS, "ns0"}};
    for (const auto& [ns, praefix] : faelle) {
        DocxTeile t;
        t.wurzel_ns = ns;
        t.praefix = praefix;
        const std::string p = praefix;
        t.body = "<" + p + ":p><" + p + ":r><" + p + ":rPr><" + p + ":b/></" + p + ":rPr><" + p + ":t>Hallo</" + p + ":t></" + p +
                 ":r><" + p + ":ins " + p + ":id=\"1\"><" + p + ":r><" + p + ":t xml:space=\"preserve\"> Welt</" + p + ":t></" + p + ":r></" + p + ":ins></" + p + ":p>";
        const auto doc = lesen(t);
        EXPECT_EQ(texte(doc), (std::vector<std::string>{"Hallo Welt"})) << ns;
        EXPECT_TRUE(doc.has_revisions);
        EXPECT_TRUE(doc.formats[0].bold);
        EXPECT_EQ(texte(lesen(t, "original")), (std::vector<std::string>{"Hallo"})) << ns;
    }
}

TEST(Docx, UnreadablePackagesAreRefusedWithASentence) {
    ScratchDir dir;
    qt::write_file(dir / "kaputt.docx", "PK\x03\x04 abgeschnitten");
    qt::echtes_zip(dir / "leer.docx", {{"[Content_Types].xml", "<Types/>"}});
    qt::echtes_zip(dir / "fremd.docx", {{"[Content_Types].xml", "<Types/>"},
                                             {"word/document.xml", "<document xmlns=\"urn:unbekannt\"><body/></document>"}});
    for (const char* name : {"kaputt.docx", "leer.docx", "fremd.docx"}) {
        try {
            extract_docx(dir / name);
            ADD_FAILURE() << name << " was read";
        } catch (const docx::DocxUnlesbar& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

TEST(Docx, CorpusWordFilesAllReadAndDamagedOnesAreRefused) {
    SEMVORA_REQUIRE_SHARED();
    namespace fs = std::filesystem;
    const fs::path korpus = *qt::corpus_path("");
    std::vector<fs::path> dateien;
    for (const auto& e : fs::directory_iterator(korpus / "single/docx"))
        if (e.path().extension() == ".docx") dateien.push_back(e.path());
    for (const auto& e : fs::directory_iterator(korpus / "pairs"))
        if (e.path().filename().string().rfind("docx-", 0) == 0)
            for (const char* seite : {"a.docx", "b.docx"}) dateien.push_back(e.path() / seite);
    ASSERT_GE(dateien.size(), 30u);
    for (const auto& pfad : dateien) {
        const std::string name = pfad.filename().string();
        if (name.find("password") != std::string::npos || name.find("truncated") != std::string::npos) {
            EXPECT_FALSE(eingabe_pruefen(pfad, "de").empty()) << name;
            EXPECT_THROW(extract(pfad), docx::DocxUnlesbar) << name;
            continue;
        }
        const auto doc = extract(pfad);
        EXPECT_GT(doc.word_count(), 0u) << name;
        EXPECT_EQ(doc.runs.size(), doc.paragraphs.size()) << name;
        EXPECT_EQ(doc.formats.size(), doc.paragraphs.size()) << name;
    }
    clear_pdf_page_cache();
}

TEST(Docx, ThemeFontReferencesNameTheThemesFonts) {
    // A heading style that names only the theme's major font, one that names the font beside
    // the reference (as another word processor re-saves it), and a run with a minor reference:
    // each gets the font Word shows, so a re-saved document shows no font change.
    DocxTeile t;
    t.styles =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" w:hAnsiTheme=\"majorHAnsi\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"H2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:rPr><w:rFonts w:ascii=\"Cambria\" w:asciiTheme=\"majorHAnsi\"/></w:rPr></w:style>";
    t.rels = "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"theme/theme1.xml\"/>";
    t.weitere = {{"word/theme/theme1.xml",
                  "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fontScheme>"
                  "<a:majorFont><a:latin typeface=\"Cambria\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont>"
                  "</a:fontScheme></a:themeElements></a:theme>"}};
    t.body =
        "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>Eins</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"H2\"/></w:pPr><w:r><w:t>Zwei</w:t></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/></w:rPr><w:t>drei</w:t></w:r></w:p>";
    const auto doc = lesen(t);
    ASSERT_EQ(doc.paragraphs.size(), 3u);
    EXPECT_EQ(doc.formats[0].font, "Cambria");
    EXPECT_EQ(doc.formats[1].font, "Cambria");
    ASSERT_EQ(doc.runs[2].size(), 1u);
    EXPECT_EQ(doc.runs[2][0].second.font, "Calibri");
}

// The main part the input check parsed is handed to later readers, which read a copy of it: the
// result is the one of parsing the file (in both revision modes, whose "original" edits the
// tree it reads), the tree handed over stays as it was, and it is really what is read.
TEST(Docx, MainPartParsedByTheInputCheckReadsAsTheFileAndStaysUnchanged) {
    ScratchDir dir;
    DocxTeile t;
    t.body = absatz("Aus der Datei");
    qt::docx_schreiben(dir / "datei.docx", t);
    t.body = absatz("Aus dem Baum");
    qt::docx_schreiben(dir / "baum.docx", t);
    std::vector<std::filesystem::path> dateien{dir / "datei.docx"};
    if (const auto korpus = qt::corpus_path(""))
        for (const auto& e : std::filesystem::directory_iterator(*korpus / "pairs"))
            if (e.path().filename().string().rfind("docx-", 0) == 0)
                for (const char* seite : {"a.docx", "b.docx"}) dateien.push_back(e.path() / seite);
    for (const auto& pfad : dateien) {
        std::vector<Vorgelesen> vorgelesen;
        ASSERT_EQ(eingabe_pruefen(pfad, "de", vorgelesen), "") << pfad;
        const std::shared_ptr<const xml::Document> baum = vorgelesen_nehmen(vorgelesen, pfad);
        ASSERT_TRUE(baum) << pfad;
        const std::string vorher = baum->to_string();
        for (const char* modus : {"final", "original"}) {
            const ExtractedDocument frisch = extract_docx(pfad, modus);
            const ExtractedDocument kopiert = extract_docx(pfad, modus, "de", baum.get());
            EXPECT_EQ(kopiert.paragraphs, frisch.paragraphs) << pfad << " " << modus;
            EXPECT_EQ(kopiert.formats, frisch.formats) << pfad << " " << modus;
            EXPECT_EQ(kopiert.warnings, frisch.warnings) << pfad << " " << modus;
            EXPECT_EQ(kopiert.has_revisions, frisch.has_revisions) << pfad << " " << modus;
        }
        EXPECT_EQ(baum->to_string(), vorher) << pfad << ": the tree handed over was changed";
    }
    std::vector<Vorgelesen> vorgelesen;
    ASSERT_EQ(eingabe_pruefen(dir / "baum.docx", "de", vorgelesen), "");
    const auto fremd = vorgelesen_nehmen(vorgelesen, dir / "baum.docx");
    ASSERT_TRUE(fremd);
    EXPECT_EQ(extract_docx(dir / "datei.docx", "final", "de", fremd.get()).paragraphs,
              std::vector<std::u32string>{U"Aus dem Baum"});
}
