#include "quarvel/base/xml.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/testsupport.hpp"

using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;
using namespace quarvel::xml;

namespace {

constexpr const char* W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

const char* const kDokument =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="urn:r">
<w:body><!-- note --><w:p w:rsidR="00A1"><w:r><w:t xml:space="preserve">Kauf &amp; Miete &#228; </w:t></w:r><w:r><w:t><![CDATA[<roh>]]></w:t></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="Titel" r:id="x"/></w:pPr><w:r><w:t>Zweiter</w:t></w:r></w:p><?pi data?></w:body></w:document>)";

std::string billion_laughs(const std::string& use) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    return doc + "]>" + use;
}

}  // namespace

TEST(XmlTree, NavigatesNamespacedWordMarkup) {
    Document doc = parse(kDokument);
    Node root = doc.root();
    EXPECT_TRUE(root.is(W, "document"));
    EXPECT_EQ(root.qname(), "w:document");
    Node body = root.child(W, "body");
    ASSERT_TRUE(body);
    auto paras = body.children(W, "p");
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(paras[0].attr("rsidR", W), "00A1");
    EXPECT_FALSE(paras[0].attr("rsidR"));  // no attribute without namespace of that name
    EXPECT_EQ(paras[0].text(), "Kauf & Miete \xC3\xA4 <roh>");
    EXPECT_EQ(paras[1].child(W, "pPr").child(W, "pStyle").attr("id", "urn:r"), "x");
    EXPECT_EQ(root.descendants(W, "t").size(), 3u);
    EXPECT_EQ(paras[0].next_element(), paras[1]);
    EXPECT_TRUE(root.first_child().is_text());  // blank text is kept
    const std::string written = doc.to_string();
    EXPECT_NE(written.find("standalone=\"yes\""), std::string::npos);
    EXPECT_NE(written.find("<!-- note -->"), std::string::npos);
    EXPECT_NE(written.find("<?pi data?>"), std::string::npos);
}

TEST(XmlTree, RefusesMalformedInputWithLineNumber) {
    for (const char* bad : {"", "<a>", "<a></b>", "<a>\n<b x='1' x='2'/></a>", "text", "<a>&undefined;</a>"}) {
        try {
            parse(bad);
            ADD_FAILURE() << "parsed: " << bad;
        } catch (const XmlError& e) {
            EXPECT_STREQ(e.kind(), "XmlError");
        }
    }
    try {
        parse("<a>\n<b>\n</a>");
        FAIL();
    } catch (const XmlError& e) {
        EXPECT_NE(std::string(e.what()).find("Zeile 3"), std::string::npos) << e.what();
    }
}

TEST(XmlTree, NeverExpandsDeclaredOrExternalEntities) {
    ScratchDir dir;
    write_file(dir / "geheim.txt", "GEHEIMNIS");
    write_file(dir / "ext.dtd", "<!ATTLIST r vorgabe CDATA \"GEHEIMNIS\"><!ENTITY inner \"GEHEIMNIS\">");
    const std::string file_uri = "file://" + (dir / "geheim.txt").string();
    const std::string dtd_uri = "file://" + (dir / "ext.dtd").string();
    const std::string hostile[] = {
        billion_laughs("<r>&l9;</r>"),
        billion_laughs("<r a=\"&l9;\">x</r>"),
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + file_uri + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>",
        "<!DOCTYPE r SYSTEM \"" + dtd_uri + "\"><r>&inner;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtd_uri + "\"> %p;]><r>text</r>",
    };
    for (const std::string& xml : hostile) {
        try {
            Document doc = parse(xml);
            Node root = doc.root();
            EXPECT_LT(root.text().size(), 100u);
            EXPECT_EQ(root.text().find("GEHEIMNIS"), std::string::npos);
            EXPECT_FALSE(root.attr("vorgabe"));
            if (auto a = root.attr("a")) {
                EXPECT_LT(a->size(), 100u);
            }
            EXPECT_EQ(doc.to_string().find("GEHEIMNIS"), std::string::npos);
        } catch (const XmlError&) {
            // refusing the document is as good as not expanding it
        }
    }
}

TEST(XmlTree, DetachedSubtreesOutliveTheirFormerAncestors) {
    Document doc = parse(kDokument);
    Node body = doc.root().child(W, "body");
    auto paras = body.children(W, "p");
    Detached first = paras[0].child(W, "r").detach();
    Node holder = body.append_element(W, "sdt");
    Node moved = holder.append(std::move(first));
    paras[0].remove();  // the run moved out before; the rest goes
    EXPECT_EQ(moved.text(), "Kauf & Miete \xC3\xA4 ");
    EXPECT_EQ(body.children(W, "p").size(), 1u);

    Document other = parse("<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
    Node copied = other.root().append(body.children(W, "p")[0].copy(&other));
    copied.child(W, "r").child(W, "t").set_text("a < b & c");
    copied.set_attr("rsidR", "00B2", W);
    EXPECT_EQ(copied.attr("rsidR", W), "00B2");
    EXPECT_TRUE(copied.remove_attr("rsidR", W));
    const std::string written = other.to_string();
    EXPECT_NE(written.find("a &lt; b &amp; c"), std::string::npos) << written;
    EXPECT_EQ(parse(written).root().descendants(W, "t")[0].text(), "a < b & c");
    EXPECT_EQ(parse(doc.to_string()).root().descendants(W, "sdt")[0].text(), "Kauf & Miete \xC3\xA4 ");

    EXPECT_THROW(body.append_element("urn:nicht-deklariert", "x"), XmlError);
    EXPECT_THROW(body.set_attr("x", "1", "urn:nicht-deklariert"), XmlError);
}

TEST(XmlStream, WalksALargeDocumentWithTheSameProtections) {
    std::string xml = "<?xml version=\"1.0\"?><sheetData xmlns=\"urn:s\">";
    for (int i = 0; i < 2000; ++i) xml += "<row r=\"" + std::to_string(i + 1) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
    xml += "</sheetData>";
    std::size_t pos = 0;
    StreamReader reader([&](char* buffer, std::size_t n) {
        const std::size_t k = std::min<std::size_t>(std::min<std::size_t>(n, 3), xml.size() - pos);
        xml.copy(buffer, k, pos);
        pos += k;
        return k;
    });
    int rows = 0;
    long sum = 0;
    std::string last_row;
    while (reader.next()) {
        if (reader.kind() == StreamReader::Kind::Element && reader.name() == "row" && reader.ns() == "urn:s") {
            ++rows;
            last_row = reader.attr("r").value_or("");
        }
        if (reader.kind() == StreamReader::Kind::Text) sum += std::stol(reader.value());
    }
    EXPECT_EQ(rows, 2000);
    EXPECT_EQ(last_row, "2000");
    EXPECT_EQ(sum, 1999L * 2000 / 2);

    auto drain = [](std::string doc) {
        std::istringstream in(doc);
        StreamReader r([&](char* buffer, std::size_t n) {
            in.read(buffer, static_cast<std::streamsize>(n));
            return static_cast<std::size_t>(in.gcount());
        });
        std::size_t text = 0;
        while (r.next())
            if (r.kind() == StreamReader::Kind::Text) text += r.value().size();
        return text;
    };
    EXPECT_THROW(drain("<a><b></a>"), XmlError);
    try {
        EXPECT_LT(drain(billion_laughs("<r>&l9;</r>")), 100u);
    } catch (const XmlError&) {
    }
    StreamReader failing([](char*, std::size_t) -> std::size_t { throw std::runtime_error("Quelle kaputt"); });
    EXPECT_THROW(failing.next(), std::runtime_error);
}
