// Comments and watermarks of two Word documents: small packages for the rules, the corpus
// documents against an independent reading of their comments part.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "quarvel/reading/annotations.hpp"
#include "tests/reading/docx_paket.hpp"
#include "tests/support/testsupport.hpp"

using namespace quarvel;
using namespace quarvel::reading;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// An XML declaration must be the very first thing in a part, so every part built here begins with
// this string.
const std::string KOPF = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Text and author go into the markup unescaped, so they must not contain characters such as & or
// <. The preserved space lets runs of blanks reach the reader, which has to collapse them itself.
std::string kommentar(const std::string& id, const std::string& text, const std::string& autor = "Anna") {
    return "<w:comment w:id=\"" + id + "\" w:author=\"" + autor + "\"><w:p><w:r><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p></w:comment>";
}

std::string kommentarteil(const std::vector<std::string>& kommentare) {
    std::string teil = KOPF + "<w:comments xmlns:w=\"" + qt::WNS + "\">";
    for (const auto& k : kommentare) teil += k;
    return teil + "</w:comments>";
}

// The watermark's text is an attribute of the VML text path, not a w:t run. It is inserted
// unescaped, so it must not contain a double quote.
std::string kopfteil(const std::string& wasserzeichen) {
    return KOPF + "<w:hdr xmlns:w=\"" + qt::WNS +
           "\" xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:p><w:r><w:pict><v:shape><v:textpath string=\"" +
           wasserzeichen + "\"/></v:shape></w:pict></w:r></w:p></w:hdr>";
}

// A DOCX with the given body, comments (none: no comments part) and one header per watermark.
fs::path docx(const qt::ScratchDir& dir, const std::string& name, const std::string& body,
              const std::vector<std::string>& kommentare, const std::vector<std::string>& wasserzeichen = {}) {
    qt::DocxTeile t{body};
    if (!kommentare.empty()) t.weitere.push_back({"word/comments.xml", kommentarteil(kommentare)});
    // Header names count from 1: the first watermark goes into word/header1.xml.
    for (std::size_t i = 0; i < wasserzeichen.size(); ++i)
        t.weitere.push_back({"word/header" + std::to_string(i + 1) + ".xml", kopfteil(wasserzeichen[i])});
    const fs::path p = dir / name;
    qt::docx_schreiben(p, t);
    return p;
}

TEST(Kommentare, NotesFollowTheMultisetOfTexts) {
    qt::ScratchDir dir;
    const std::string body = qt::absatz("Text");
    const std::string lang(100, 'x');
    const std::string neunzig(90, 'y');
    const auto drei = docx(dir, "drei.docx", body, {kommentar("1", "a"), kommentar("2", "b"), kommentar("3", "c")});
    // The same three texts under other ids and in another order. They still count as unchanged, so
    // neither id nor position takes part in the comparison.
    const auto drei_b = docx(dir, "drei_b.docx", body, {kommentar("7", "c"), kommentar("8", "a"), kommentar("9", "b")});
    const auto ohne = docx(dir, "ohne.docx", body, {});
    // Against neu, one "doppelt" pairs with the single one there and the other is left over. With
    // "Bitte prüfen" and the 100 letters that makes three removed, while "Bitte streichen" and the
    // 90 letters are the two added.
    const auto alt = docx(dir, "alt.docx", body,
                          {kommentar("1", "Bitte   prüfen"), kommentar("2", "doppelt"), kommentar("3", "doppelt"),
                           kommentar("4", "  "), kommentar("5", lang)});
    const auto neu = docx(dir, "neu.docx", body, {kommentar("1", "Bitte streichen"), kommentar("2", "doppelt"), kommentar("6", neunzig)});

    EXPECT_THAT(compare_comments(drei, drei_b), ElementsAre("Kommentare geprüft: 3 Kommentare unverändert."));
    EXPECT_THAT(compare_comments(ohne, ohne), IsEmpty());
    // A note shows up to 90 characters of a text. The 90 letters appear whole; the 100 are cut to
    // 87 plus three dots, which is 90 again. Runs of blanks are collapsed to one.
    EXPECT_THAT(compare_comments(alt, neu, "en"),
                ElementsAre("Added comments (2):", "  new: “Bitte streichen”", "  new: “" + neunzig + "”",
                            "Removed comments (3):", "  removed: “Bitte prüfen”", "  removed: “doppelt”",
                            "  removed: “" + std::string(87, 'x') + "...”"));
    // the blank comment is not recorded; of two equal old comments the first is the removed one
    EXPECT_EQ(extract_comments(alt).size(), 4u);
    const auto [entfernt, hinzu] = comment_diff(alt, neu);
    ASSERT_EQ(entfernt.size(), 3u);
    EXPECT_EQ(entfernt[1].id, "2");
    EXPECT_EQ(entfernt[0].author, "Anna");
    ASSERT_EQ(hinzu.size(), 2u);
    EXPECT_EQ(hinzu[0].text, "Bitte streichen");
    // no DOCX, no comments
    qt::write_file(dir / "x.doc", "alt");
    // The first file exists but is no DOCX, and the PDF below does not exist at all. Both give an
    // empty list instead of an exception.
    EXPECT_THAT(extract_comments(dir / "x.doc"), IsEmpty());
    EXPECT_THAT(compare_comments(dir / "x.doc", dir / "fehlt.pdf"), IsEmpty());
}

TEST(Kommentare, AnchorContextAndTextBefore) {
    qt::ScratchDir dir;
    // Comment 1 spans a range that has a deletion inside it. Comment 2 has only its reference
    // mark, placed behind a deletion in the middle of its paragraph.
    const std::string body =
        "<w:p><w:r><w:t xml:space=\"preserve\">Der Mieter </w:t></w:r><w:commentRangeStart w:id=\"1\"/>"
        "<w:r><w:t xml:space=\"preserve\">zahlt </w:t></w:r>"
        "<w:del w:id=\"9\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:delText>sofort </w:delText></w:r></w:del>"
        "<w:r><w:t>monatlich</w:t></w:r><w:commentRangeEnd w:id=\"1\"/>"
        "<w:r><w:commentReference w:id=\"1\"/></w:r></w:p>"
        "<w:p><w:r><w:t xml:space=\"preserve\">Die Kaution </w:t></w:r>"
        "<w:del w:id=\"10\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:delText>entfällt</w:delText></w:r></w:del>"
        "<w:r><w:commentReference w:id=\"2\"/></w:r><w:r><w:t xml:space=\"preserve\"> bleibt.</w:t></w:r></w:p>";
    const auto p = docx(dir, "a.docx", body, {kommentar("1", "Betrag?"), kommentar("2", "Kaution klären", "Ben")});
    const auto k = extract_comments(p);
    ASSERT_EQ(k.size(), 2u);
    // With a range, the anchor is the text between its two marks, deleted words included. The
    // context is the whole paragraph, and the text before ends at the range's start, with its
    // trailing blank trimmed.
    EXPECT_EQ(k[0].anchor, "zahlt sofort monatlich");
    EXPECT_EQ(k[0].context, "Der Mieter zahlt sofort monatlich");
    EXPECT_EQ(k[0].before, "Der Mieter");
    // Without a range the anchor falls back to the paragraph's text, and here the deleted
    // "entfällt" is left out. The context and the text before keep it, so the three values differ
    // on purpose. The blanks on both sides of the deletion collapse to one.
    EXPECT_EQ(k[1].anchor, "Die Kaution bleibt.");
    EXPECT_EQ(k[1].context, "Die Kaution entfällt bleibt.");
    EXPECT_EQ(k[1].before, "Die Kaution entfällt");
    EXPECT_EQ(k[1].author, "Ben");
    EXPECT_EQ(k[1].id, "2");
}

TEST(Wasserzeichen, RemovedUnchangedChangedAndAdded) {
    qt::ScratchDir dir;
    const std::string body = qt::absatz("Text");
    // Three headers carry the same mark, one of them with blanks around it. After trimming and
    // dropping repeats a single text remains.
    const auto entwurf = docx(dir, "e.docx", body, {}, {"ENTWURF", "ENTWURF", " ENTWURF "});
    const auto vertraulich = docx(dir, "v.docx", body, {}, {"VERTRAULICH"});
    const auto zwei = docx(dir, "z.docx", body, {}, {"ENTWURF", "KOPIE"});
    const auto ohne = docx(dir, "o.docx", body, {}, {});

    EXPECT_THAT(extract_watermark_texts(entwurf), ElementsAre("ENTWURF"));
    EXPECT_THAT(compare_watermarks(entwurf, ohne), ElementsAre("Wasserzeichen entfernt: ENTWURF."));
    EXPECT_THAT(compare_watermarks(entwurf, entwurf), ElementsAre("Wasserzeichen unverändert: ENTWURF."));
    // One mark on each side with different texts is reported as a single change, not as a removal
    // and an addition.
    EXPECT_THAT(compare_watermarks(entwurf, vertraulich), ElementsAre("Wasserzeichen geändert: von ENTWURF zu VERTRAULICH."));
    // Several marks share one note, in the order of their headers.
    EXPECT_THAT(compare_watermarks(zwei, ohne), ElementsAre("Wasserzeichen entfernt: ENTWURF, KOPIE."));
    EXPECT_THAT(compare_watermarks(ohne, vertraulich, "en"), ElementsAre("Watermark added: VERTRAULICH."));
    EXPECT_THAT(compare_watermarks(ohne, ohne), IsEmpty());
    // comment notes first, then watermark notes
    const auto mit = docx(dir, "m.docx", body, {kommentar("1", "neu")}, {"ENTWURF"});
    EXPECT_THAT(annotation_notes(ohne, mit),
                ElementsAre("Hinzugefügte Kommentare (1):", "  neu: „neu“", "Wasserzeichen hinzugefügt: ENTWURF."));
    // damaged packages give nothing
    qt::write_file(dir / "kaputt.docx", "PK nicht wirklich");
    // The file begins with the letters of a ZIP signature but is no archive. Neither the comments
    // nor the watermarks raise an error.
    EXPECT_THAT(annotation_notes(dir / "kaputt.docx", dir / "kaputt.docx"), IsEmpty());
}

// The comments of the corpus documents as Python's own ZIP and XML modules read them.
TEST(Kommentare, CorpusDocumentsAgainstAnIndependentReading) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("python3");
    const auto viele = *qt::corpus_path("single/docx/comments.docx");
    const auto einer = *qt::corpus_path("single/docx/testComment.docx");
    // Joins the w:t texts of each comment without a gap, collapses white space and drops comments
    // left blank, which are the rules extract_comments has to match. json.dumps escapes non-ASCII
    // characters, so the output does not depend on the console's encoding.
    const std::string skript =
        "import sys, zipfile, json, xml.etree.ElementTree as E\n"
        "W='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
        "out=[]\n"
        "for f in sys.argv[1:]:\n"
        "  r=E.fromstring(zipfile.ZipFile(f).read('word/comments.xml'))\n"
        "  ts=[' '.join(''.join(t.text or '' for t in c.iter(W+'t')).split()) for c in r.iter(W+'comment')]\n"
        "  out.append([t for t in ts if t])\n"
        "print(json.dumps(out))\n";
    qt::ScratchDir dir;
    qt::write_file(dir / "k.py", skript);
    const auto lauf = qt::run_command("python3 " + qt::shell_quote((dir / "k.py").string()) + " " +
                                           qt::shell_quote(viele.string()) + " " + qt::shell_quote(einer.string()));
    // Stops here on failure, since the output would then not be the JSON that is parsed next. A
    // document without a comments part also ends the script with an error.
    ASSERT_EQ(lauf.exit_code, 0) << lauf.output;
    const auto erwartet = nlohmann::json::parse(lauf.output);
    std::vector<std::vector<std::string>> gelesen;
    // The order must be that of the script's arguments, because the two lists are compared
    // position by position.
    for (const auto& p : {viele, einer}) {
        gelesen.emplace_back();
        for (const auto& c : extract_comments(p)) gelesen.back().push_back(c.text);
    }
    EXPECT_EQ(nlohmann::json(gelesen), erwartet);
    // Fixes the number that the notes below state, and guards against both readings agreeing on
    // too little.
    ASSERT_EQ(gelesen[0].size(), 5u);

    EXPECT_THAT(compare_comments(viele, viele), ElementsAre("Kommentare geprüft: 5 Kommentare unverändert."));
    // The two documents share no comment text, so the single one is added and all five are
    // removed. The texts are put in uncut, which holds only while none of them is longer than 90
    // characters.
    std::vector<std::string> notes = {"Hinzugefügte Kommentare (1):", "  neu: „" + gelesen[1][0] + "“",
                                      "Entfernte Kommentare (5):"};
    // Removed comments are listed in the order of the old document.
    for (const auto& t : gelesen[0]) notes.push_back("  entfernt: „" + t + "“");
    EXPECT_EQ(compare_comments(viele, einer), notes);
}

}  // namespace
