// Packages whose changed paragraphs the injector rebuilt, proved against their inputs: the
// schema kit finds no problem, and LibreOffice accepting all changes reads the revised input's
// text, rejecting them the original's (both inputs read by LibreOffice itself).
#include <gtest/gtest.h>

#include "tests/native/kleinpaket.hpp"
#include "tests/native/lo_pruefung.hpp"
#include "tests/native/lo_werkzeug.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using testing::pruefen;

// Contains the styles relationship as well as the link's, because it stands for the complete
// relationships part of the document. A package using link() needs it, or rId9 leads nowhere.
const std::string LINK_RELS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/><Relationship Id=\"rId9\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://example.org/terms\" TargetMode=\"External\"/></Relationships>";

// Without properties no w:rPr is written at all. The text is put in as markup, so special
// characters must come escaped.
std::string lauf(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}
std::string p(const std::string& inhalt) { return "<w:p>" + inhalt + "</w:p>"; }
// The long form of a field, spread over five runs. An empty result still leaves the separator and
// an empty result run, which is not the same as a field without a result.
std::string feld(const std::string& code, const std::string& ergebnis) {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">" + code +
           "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + lauf(ergebnis) +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}
// The underline is set directly on the run, so the link text also carries formatting that has to
// survive the rebuild.
std::string link(const std::string& text) { return "<w:hyperlink r:id=\"rId9\">" + lauf(text, "<w:u w:val=\"single\"/>") + "</w:hyperlink>"; }
// A run of its own, to be placed between two text runs of one paragraph.
const std::string SEITENUMBRUCH = "<w:r><w:br w:type=\"page\"/></w:r>";

// Each paragraph sets one kind of content beside a changed word, so a loss can be traced to that
// kind: bold runs, a link, fields, a page break, a bookmark, a tab and line break, a formula.
// Among them are also a moved sentence, a deleted paragraph and an inserted one.
TEST(NativeRundlauf, RebuiltParagraphsKeepTheirContentAndRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const std::string fett = "<w:b/>";
    const std::string kursiv = "<w:i/>";
    // The seventh paragraph holds the Alpha and the Beta sentence, the latter in italics; the move
    // in the new version starts from here.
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
    // Alpha now stands behind Gamma, in another paragraph, while Beta keeps its place and its
    // italics. In the formula a=b becomes a=c, so the change lies inside the math element and not
    // only in the text around it.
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
    // Both packages get the same relationships, so rId9 has the same target in either version.
    const std::vector<std::pair<std::string, std::string>> extra{{"word/_rels/document.xml.rels", LINK_RELS}};
    native::testing::docx(dir / "alt.docx", alt, extra);
    native::testing::docx(dir / "neu.docx", neu, extra);
    native::testing::pruefen({{dir / "alt.docx", dir / "neu.docx"}}, dir);
}

// Changed paragraphs whose links and fields only one version has, or has elsewhere: accepting
// gives the revised file's links, fields and their targets, rejecting the original's.
TEST(NativeRundlauf, LinksAndFieldsOfEitherVersionRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    // Links to a bookmark in the same document and so needs no relationship, but the name must
    // match the bookmark in kopf.
    const auto anker = [](const std::string& text) {
        return "<w:hyperlink w:anchor=\"Anfang\">" + lauf(text, "<w:u w:val=\"single\"/>") + "</w:hyperlink>";
    };
    // The short form of a field, one element around its result. The code stands in an attribute
    // here, so it must not contain double quotes; codes with quotes go through feld.
    const auto einfach = [](const std::string& code, const std::string& ergebnis) {
        return "<w:fldSimple w:instr=\"" + code + "\">" + lauf(ergebnis) + "</w:fldSimple>";
    };
    // Opens both versions unchanged, so the bookmark Anfang exists whichever side is restored.
    const std::string kopf = p("<w:bookmarkStart w:id=\"1\" w:name=\"Anfang\"/>" + lauf("Heading of the deed") +
                               "<w:bookmarkEnd w:id=\"1\"/>");
    // Here the links and fields stand that the new version loses: the anchor "another", the link
    // "the full terms", a page number and a date. "The terms", "Sheet 2" and "March" are still
    // plain text.
    const std::string alt =
        kopf + p(lauf("We have a ") + link("hyperlink") + lauf(" here, and ") + anker("another") + lauf(".")) +
        p(lauf("The terms are binding on both parties.")) +
        p(lauf("Read ") + link("the full terms") + lauf(" before signing.")) +
        p(lauf("Page ") + einfach(" PAGE ", "1") + lauf(" of the deed.")) + p(lauf("Sheet 2 of the annex.")) +
        p(lauf("Signed on ") + feld(" DATE \\@ \"d MMMM yyyy\" ", "1 May 2024") + lauf(" in Berne.")) +
        p(lauf("As agreed in the letter of March.")) +
        p(lauf("This deed has ") + feld(" PAGE ", "1") + lauf(" page.")) +
        p(lauf("Total ") + feld(" = 2 + 2 ", "4") + lauf(" units.")) + native::testing::SEKTION;
    // The reverse cases: "terms" becomes a link, and "2" and "March" become results of fields with
    // the same text, so comparing the text alone would not show those changes. In the last
    // paragraph the field result 4 is followed by a plain 0: it reads 40 against 4 before, one
    // changed word that is half field and half text.
    const std::string neu =
        kopf + p(lauf("We have a ") + link("hyperlink") + lauf(" here, and another one.")) +
        p(lauf("The ") + link("terms") + lauf(" are binding on all parties.")) + p(lauf("Read before signing.")) +
        p(lauf("Page 1 of this deed.")) + p(lauf("Sheet ") + einfach(" PAGE ", "2") + lauf(" of the annexes.")) +
        p(lauf("Signed on 1 May 2024 in Zurich.")) +
        p(lauf("As agreed in the letter of ") + feld(" DATE \\@ \"MMMM\" ", "March") + lauf(" last.")) +
        p(lauf("This deed now has ") + feld(" PAGE ", "1") + lauf(" page.")) +
        p(lauf("Grand total ") + feld(" = 2 + 2 ", "4") + lauf("0 units.")) + native::testing::SEKTION;
    const std::vector<std::pair<std::string, std::string>> extra{{"word/_rels/document.xml.rels", LINK_RELS}};
    native::testing::docx(dir / "alt.docx", alt, extra);
    native::testing::docx(dir / "neu.docx", neu, extra);
    native::testing::pruefen({{dir / "alt.docx", dir / "neu.docx"}}, dir);
}

// Fields whose result is empty (an empty result run, or no result at all) in changed, deleted
// and inserted paragraphs, kept by both versions or by one: each version keeps its fields.
TEST(NativeRundlauf, FieldsWithoutResultRoundTrip) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    // Begin, code and end without a separator, so there is no place for a result at all, unlike
    // feld with an empty result.
    const std::string ohne = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> "
                             "PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    // The field Betrag is in both versions and Anlage only in this one. The paragraph with the
    // field that has no result part is deleted as a whole.
    const std::string alt =
        p(lauf("Amount ") + feld(" MERGEFIELD Betrag ", "") + lauf(" is due now.")) +
        p(lauf("Refer to ") + feld(" MERGEFIELD Anlage ", "") + lauf(" for the details.")) +
        p(lauf("The schedule applies.")) + p(lauf("This sheet ") + ohne + lauf(" goes away entirely.")) +
        p(lauf("Closing words.")) + native::testing::SEKTION;
    // Plan exists only in this version, and the inserted paragraph holds two fields without a
    // result part, with a word between them.
    const std::string neu =
        p(lauf("Amount ") + feld(" MERGEFIELD Betrag ", "") + lauf(" is due today.")) +
        p(lauf("Refer to the annex for the details.")) +
        p(lauf("The ") + feld(" MERGEFIELD Plan ", "") + lauf(" schedule applies.")) +
        p(lauf("Closing words.")) + p(lauf("A new sheet ") + ohne + lauf(" arrives ") + ohne + lauf(" today.")) + native::testing::SEKTION;
    // No relationships are passed along because none of these paragraphs has a link.
    native::testing::docx(dir / "alt.docx", alt);
    native::testing::docx(dir / "neu.docx", neu);
    native::testing::pruefen({{dir / "alt.docx", dir / "neu.docx"}}, dir);
}

// The body's last paragraph moved there (its mark inserted) or moved away (its mark deleted),
// once after a figure and its caption: LibreOffice takes the seam before the report appendix in
// both directions and gives back both inputs, with the one move as the only entry.
TEST(NativeRundlauf, LastParagraphMovedAtTheAppendixSeamRoundTrips) {
    SEMVORA_REQUIRE_SHARED();
    // This check asks for LibreOffice together with its Python bridge, which is more than the
    // soffice program the other tests ask for.
    if (!native::testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice with python3-uno not installed; skipped";
    qt::ScratchDir dir;
    // The names are used twice, as arguments of the script and as the folders its documents are
    // read from, so they must be spelled as the script knows them.
    const std::vector<std::string> faelle = {"ende_hergezogen", "ende_weggezogen", "bericht_bildunterschrift"};
    std::string namen;
    // Each name brings its own leading blank, so the string can follow "--fall" directly.
    for (const std::string& f : faelle) namen += " " + f;
    // The scratch path is quoted for the shell; the case names are plain words and need no
    // quoting. Error output is joined to the normal output so that a failure shows the script's
    // own message.
    const auto gemacht =
        qt::run_command(native::testing::werkzeug("naht_und_druckmarken.py") + " " + qt::shell_quote(dir.path().string()) +
                        " --fall" + namen + " 2>&1");
    // Stops here on a failure, since the pairs below would name documents that may not exist.
    ASSERT_EQ(gemacht.exit_code, 0) << gemacht.output;
    std::vector<std::pair<fs::path, fs::path>> paare;
    for (const std::string& f : faelle) paare.emplace_back(dir / f / "a.docx", dir / f / "b.docx");
    std::vector<NativePaar> ergebnisse;
    pruefen(paare, dir, &ergebnisse);
    // The results are matched to the cases by position, so their number has to agree before the
    // loop uses the index.
    ASSERT_EQ(ergebnisse.size(), faelle.size());
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        // An assertion and not an expectation, because the next line reads the first change and
        // must not do so on an empty list.
        ASSERT_EQ(ergebnisse[i].result.changes.size(), 1u) << faelle[i];
        EXPECT_EQ(ergebnisse[i].result.changes[0].kind, "move") << faelle[i];
    }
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
        // Both results are tested before they are dereferenced, and the message names the pair
        // concerned.
        ASSERT_TRUE(a && b && fs::exists(*a)) << paar;
        paare.emplace_back(*a, *b);
    }
    // All pairs go through one call, so they are collected first and share the scratch directory.
    native::testing::pruefen(paare, dir);
}

// A 45-page manual with a table of contents whose page numbers moved.
TEST(NativeRundlauf, ManualWithContentsRoundTrips) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const auto a = qt::corpus_path("pairs/docx-docx4j-getting-started-8.0-vs-8.2/a.docx");
    const auto b = qt::corpus_path("pairs/docx-docx4j-getting-started-8.0-vs-8.2/b.docx");
    // Must come before the paths are dereferenced in the call below.
    ASSERT_TRUE(a && b && fs::exists(*a));
    // The single results are not looked at here, so a null pointer stands in their place to reach
    // the last argument.
    pruefen({{*a, *b}}, dir, nullptr, true);
}

}  // namespace
}  // namespace quarvel::native
