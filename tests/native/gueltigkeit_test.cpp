#include "quarvel/native/gueltigkeit.hpp"

#include <gtest/gtest.h>

#include "quarvel/frame/spuren.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/wml_koerper.hpp"

namespace quarvel::native {
namespace {

using quarvel::testing::koerper_nach;

const std::string R = "<w:r><w:t>";
const std::string RE = "</w:t></w:r>";

std::string pass(const std::string& body, std::optional<std::set<std::string>> bekannt = std::nullopt) {
    const Autoren autoren = autoren_setzen("A", "de");
    return koerper_nach(body, [&](const xml::Node& root) { sanitize_tracked_part(root, bekannt, autoren); });
}

TEST(Gueltigkeit, RepairsWhatWordWouldCallUnreadable) {
    const Autoren a = autoren_setzen("A", "de");
    const std::string del = a.fuer("del"), ins = a.fuer("ins");
    struct Fall {
        const char* name;
        std::string vorher, nachher;
    };
    const std::vector<Fall> faelle = {
        {"a move without target range becomes a deletion and loses its range",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "weg" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/></w:p>",
         "<w:p><w:del w:id=\"2\" w:author=\"" + del + "\"><w:r><w:delText>weg</w:delText></w:r></w:del></w:p>"},
        {"a sound move stays",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "a" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/></w:p><w:p><w:moveToRangeStart w:id=\"3\" w:name=\"m\"/>"
             "<w:moveTo w:id=\"4\" w:author=\"x\">" + R + "a" + RE + "</w:moveTo><w:moveToRangeEnd w:id=\"3\"/></w:p>",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "a" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/></w:p><w:p><w:moveToRangeStart w:id=\"3\" w:name=\"m\"/>"
             "<w:moveTo w:id=\"4\" w:author=\"x\">" + R + "a" + RE + "</w:moveTo><w:moveToRangeEnd w:id=\"3\"/></w:p>"},
        {"two sources of one name: both deleted, the target inserted",
         "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom w:id=\"2\" w:author=\"x\">" + R + "a" + RE +
             "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/><w:moveFromRangeStart w:id=\"5\" w:name=\"m\"/>"
             "<w:moveFromRangeEnd w:id=\"5\"/></w:p><w:p><w:moveToRangeStart w:id=\"3\" w:name=\"m\"/>"
             "<w:moveTo w:id=\"4\" w:author=\"x\">" + R + "a" + RE + "</w:moveTo><w:moveToRangeEnd w:id=\"3\"/></w:p>",
         "<w:p><w:del w:id=\"2\" w:author=\"" + del + "\"><w:r><w:delText>a</w:delText></w:r></w:del></w:p><w:p>"
             "<w:ins w:id=\"4\" w:author=\"" + ins + "\">" + R + "a" + RE + "</w:ins></w:p>"},
        {"a bookmark end before its start goes and the start gets an end behind it",
         "<w:p><w:bookmarkEnd w:id=\"1\"/>" + R + "x" + RE + "<w:bookmarkStart w:id=\"1\" w:name=\"b\"/>"
             "<w:bookmarkStart w:id=\"1\" w:name=\"c\"/></w:p>",
         "<w:p>" + R + "x" + RE + "<w:bookmarkStart w:id=\"1\" w:name=\"b\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"},
        {"a comment start whose end and reference were lost gets both",
         "<w:p><w:commentRangeStart w:id=\"0\"/>" + R + "x" + RE + "</w:p>",
         "<w:p><w:commentRangeStart w:id=\"0\"/><w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/>"
         "</w:r>" + R + "x" + RE + "</w:p>"},
        {"a comment start in a run that goes with a reference without id goes with it",
         "<w:p>" + R + "x" + RE + "<w:r><w:commentReference w:ed=\"9\"/><w:commentRangeStart w:id=\"7\"/></w:r></w:p>",
         "<w:p>" + R + "x" + RE + "</w:p>"},
        {"a run holding one comment's reference twice keeps one of them",
         "<w:p><w:commentRangeStart w:id=\"9\"/>" + R + "x" + RE + "<w:commentRangeEnd w:id=\"9\"/><w:r>"
             "<w:commentReference w:id=\"9\"/><w:commentReference w:id=\"9\"/></w:r></w:p>",
         "<w:p><w:commentRangeStart w:id=\"9\"/>" + R + "x" + RE + "<w:commentRangeEnd w:id=\"9\"/><w:r>"
             "<w:commentReference w:id=\"9\"/></w:r></w:p>"},
        {"revision marks leave ordinary run properties, not the paragraph mark's",
         "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"x\"/></w:rPr></w:pPr><w:r><w:rPr><w:del w:id=\"1\" "
         "w:author=\"x\"/><w:b/></w:rPr><w:t>x</w:t></w:r></w:p>",
         "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"x\"/></w:rPr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t>"
         "</w:r></w:p>"},
        {"tabs and line ends in text become elements",
         "<w:p><w:r><w:t>a\tb\r\nc </w:t></w:r></w:p>",
         "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t xml:space=\"preserve\">c </w:t></w:r></w:p>"},
        {"word-by-word deletions merge until a bookmark stands between them",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText>a </w:delText></w:r></w:del><w:del w:id=\"2\" "
         "w:author=\"x\"><w:r><w:delText>b </w:delText></w:r></w:del><w:bookmarkStart w:id=\"9\" w:name=\"b\"/>"
         "<w:bookmarkEnd w:id=\"9\"/><w:del w:id=\"3\" w:author=\"x\"><w:r><w:delText>c</w:delText></w:r></w:del></w:p>",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText xml:space=\"preserve\">a b </w:delText></w:r></w:del>"
         "<w:bookmarkStart w:id=\"9\" w:name=\"b\"/><w:bookmarkEnd w:id=\"9\"/><w:del w:id=\"3\" w:author=\"x\"><w:r>"
         "<w:delText>c</w:delText></w:r></w:del></w:p>"},
        {"runs differing only in the identity of their property change merge",
         "<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"1\" w:author=\"x\" w:date=\"d\"><w:rPr/></w:rPrChange></w:rPr>"
         "<w:t>a</w:t></w:r><w:r><w:rPr><w:b/><w:rPrChange w:id=\"2\" w:author=\"y\"><w:rPr/></w:rPrChange></w:rPr>"
         "<w:t>b</w:t></w:r></w:p>",
         "<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"1\" w:author=\"x\" w:date=\"d\"><w:rPr/></w:rPrChange></w:rPr>"
         "<w:t>ab</w:t></w:r></w:p>"},
        {"runs whose properties declare a namespace inside still merge when equal",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"urn:x\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"urn:x\"/>"
         "</w:rPr><w:t>b</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"urn:y\"/></w:rPr><w:t>c</w:t></w:r></w:p>",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"urn:x\"/></w:rPr><w:t>ab</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"urn:y\"/>"
         "</w:rPr><w:t>c</w:t></w:r></w:p>"},
        {"runs whose properties bind a relative namespace URI have no canonical form and stay apart",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"rel\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"rel\"/>"
         "</w:rPr><w:t>b</w:t></w:r></w:p>",
         "<w:p><w:r><w:rPr><x:glow xmlns:x=\"rel\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><x:glow xmlns:x=\"rel\"/>"
         "</w:rPr><w:t>b</w:t></w:r></w:p>"},
        {"a field in a deletion is deleted text; in a move source it stays ordinary",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:instrText>PAGE</w:instrText></w:r></w:del><w:r>"
         "<w:delText>z</w:delText></w:r></w:p>",
         "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:delInstrText>PAGE</w:delInstrText></w:r></w:del><w:r>"
         "<w:t>z</w:t></w:r></w:p>"},
    };
    for (const Fall& f : faelle) EXPECT_EQ(pass(f.vorher), f.nachher) << f.name;
}

TEST(Gueltigkeit, CommentsThePackageLacksGoUnlessTheCommentsPartIsUnreadable) {
    const std::string body = "<w:p><w:commentRangeStart w:id=\"3\"/>" + R + "x" + RE +
                             "<w:commentRangeEnd w:id=\"3\"/><w:r><w:commentReference w:id=\"3\"/></w:r></w:p>";
    EXPECT_EQ(pass(body, std::set<std::string>{}), "<w:p>" + R + "x" + RE + "</w:p>");
    EXPECT_EQ(pass(body, std::set<std::string>{"3"}), body);
    EXPECT_EQ(pass(body, std::nullopt), body);
}

TEST(Gueltigkeit, ASecondPassChangesNothing) {
    for (const std::string body : {
             "<w:p><w:del w:id=\"1\" w:author=\"x\"><w:r><w:t>a\tb</w:t></w:r></w:del><w:del w:id=\"2\" "
             "w:author=\"x\"><w:r><w:t> c</w:t></w:r></w:del><w:bookmarkStart w:id=\"1\" w:name=\"q\"/></w:p>",
             // deleted text outside a deletion becomes ordinary text beside ordinary text
             "<w:p><w:r><w:t>a</w:t><w:delText>b</w:delText></w:r></w:p>",
         }) {
        const std::string einmal = pass(body);
        EXPECT_EQ(pass(einmal), einmal) << body;
    }
}

TEST(Gueltigkeit, KnownCommentsOfAPackage) {
    quarvel::testing::ScratchDir tmp;
    EXPECT_EQ(bekannte_anmerkungen(tmp.path()), std::set<std::string>{});
    std::filesystem::create_directories(tmp / "word");
    quarvel::testing::write_file(tmp / "word" / "comments.xml", "<w:comments " + quarvel::testing::W_DEKLARATION +
                                                                    "><w:comment w:id=\"4\"/></w:comments>");
    EXPECT_EQ(bekannte_anmerkungen(tmp.path()), std::set<std::string>{"4"});
    quarvel::testing::write_file(tmp / "word" / "comments.xml", "<w:comments");
    EXPECT_EQ(bekannte_anmerkungen(tmp.path()), std::nullopt);
}

}  // namespace
}  // namespace quarvel::native
