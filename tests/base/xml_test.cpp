#include "quarvel/base/xml.hpp"

#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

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

// A foreign document's type declaration is read and dropped with the references to what it
// declared (they contribute nothing to what is read): what is written from the tree declares no
// document type and parses on its own, and nothing a declaration names is fetched.
TEST(XmlTree, WrittenDocumentsCarryNoDocumentTypeDeclaration) {
    ScratchDir dir;
    write_file(dir / "geheim.txt", "GEHEIMNIS");
    const std::string file_uri = "file://" + (dir / "geheim.txt").string();
    const std::string doc_text = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!DOCTYPE w:document [\n"
                                 "<!ENTITY firm \"Acme Ltd\">\n<!ENTITY ext SYSTEM \"" + file_uri + "\">\n]>\n"
                                 "<w:document xmlns:w=\"urn:w\"><w:p a=\"x&firm;y\"><w:t>made with &firm;&ext; "
                                 "as seller &amp; &#228;</w:t></w:p></w:document>";
    const Document doc = parse(doc_text);
    const Node p = doc.root().child("urn:w", "p");
    EXPECT_EQ(p.text(), "made with  as seller & \xC3\xA4");
    EXPECT_EQ(p.attr("a"), "xy");
    const std::string written = doc.to_string();
    EXPECT_EQ(written.find("DOCTYPE"), std::string::npos) << written;
    EXPECT_EQ(written.find("&firm;"), std::string::npos) << written;
    EXPECT_EQ(written.find("GEHEIMNIS"), std::string::npos) << written;
    EXPECT_EQ(parse(written).root().child("urn:w", "p").text(), p.text());
    // A copy of the tree, too.
    EXPECT_EQ(doc.copy().to_string(), written);
    // Without any declaration an entity reference has nothing to name: the document is refused
    // (the reason the tree need not be searched for references then), in text and in attributes.
    for (const char* ohne : {"<r>&firm;</r>", "<r a=\"&firm;\"/>", "<?xml version=\"1.0\" standalone=\"yes\"?><r>&x;</r>"})
        EXPECT_THROW(parse(ohne), XmlError) << ohne;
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

}

// What an edit writes names a namespace its readers can resolve, also where the document
// declared it only on some elements (as common spreadsheet libraries declare the relationships
// prefix on each sheet entry, not on the root): the declaration goes on the root, under the
// prefix the document already uses for it, else a free one that shadows nothing.
TEST(XmlTree, EditsDeclareTheNamespacesTheyWriteOnTheRoot) {
    constexpr const char* M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    constexpr const char* R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    Document doc = parse(std::string("<workbook xmlns=\"") + M + "\"><sheets><sheet xmlns:r=\"" + R +
                         "\" name=\"A\" r:id=\"rId1\"/></sheets><x xmlns:ns1=\"urn:besetzt\"/></workbook>");
    Node sheets = doc.root().child(M, "sheets");
    Node neu = sheets.append_element(M, "sheet");
    neu.set_attr("id", "rId9", R);
    Node fremd = sheets.append_element("urn:nie-deklariert", "y");
    fremd.set_attr("z", "1", "urn:nie-deklariert");
    // Below an element that binds the first free prefix elsewhere, the next one is taken.
    doc.root().child(M, "x").append_element("urn:noch-einer", "w");

    const std::string written = doc.to_string();
    const Document wieder = parse(written);
    const Node wurzel = wieder.root();
    const auto entries = wurzel.child(M, "sheets").children(M, "sheet");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].attr("id", R), "rId9") << written;
    EXPECT_EQ(wurzel.child(M, "sheets").child("urn:nie-deklariert", "y").attr("z", "urn:nie-deklariert"), "1");
    EXPECT_TRUE(wurzel.descendants("urn:noch-einer", "w").size() == 1) << written;
    EXPECT_NE(written.find("<workbook xmlns=\"" + std::string(M) + "\" xmlns:r=\"" + R + "\""), std::string::npos) << written;
    EXPECT_EQ(written.find("xmlns:ns1=\"urn:noch-einer\""), std::string::npos) << written;
    // A detached subtree declares on its own top element.
    Document other = parse("<a/>");
    Detached lose = other.root().copy();
    lose.node().append_element("urn:lose", "b");
    const Node gehalten = other.root().append(std::move(lose));
    EXPECT_EQ(parse(other.to_string()).root().descendants("urn:lose", "b").size(), 1u) << other.to_string();
    EXPECT_TRUE(gehalten);
}

// A whole copy reads as the original does, without the subtrees removed from it, and neither
// changes with the other; two threads may copy one document at once.
TEST(XmlTree, DocumentCopiesAreWholeAndIndependent) {
    Document doc = parse(kDokument);
    doc.root().child(W, "body").children(W, "p")[1].remove();
    const std::string vorher = doc.to_string();
    Document a, b;
    {
        std::thread zweiter([&] { b = doc.copy(); });
        a = doc.copy();
        zweiter.join();
    }
    EXPECT_EQ(a.to_string(), vorher);
    EXPECT_EQ(b.to_string(), vorher);
    a.root().child(W, "body").append_element(W, "p").set_attr("rsidR", "00C3", W);
    doc.root().child(W, "body").children(W, "p")[0].remove();
    EXPECT_EQ(b.to_string(), vorher);
    EXPECT_EQ(a.root().child(W, "body").children(W, "p").size(), 2u);
    EXPECT_EQ(a.root().descendants(W, "t")[0].text(), "Kauf & Miete \xC3\xA4 ");
    EXPECT_FALSE(Document().copy().root());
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

// A part read as a stream and copied node by node into a frame, as large sheets are: the
// frame writes the same bytes as the parsed tree (namespaces of the root, one declared below it,
// the default one on grandchildren, text, comments, instructions), and one row written alone
// repeats none of the declarations above it.
TEST(XmlStream, CopiesStreamedNodesIntoAFrameAsTheTreeHasThem) {
    const std::string teil = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="urn:s" xmlns:r="urn:r" xmlns:x14ac="urn:x14ac" xmlns:mc="urn:mc" mc:Ignorable="x14ac"><cols><col min="1" max="1" width="10"/></cols>
<sheetData><row r="1" x14ac:dyDescent="0.25"><c r="A1" t="inlineStr"><is><t xml:space="preserve"> K&amp;M &#228; </t></is></c></row><!-- n -->
<row r="2"><c r="A2"><f>A1&lt;2</f><v>1</v></c></row></sheetData>
<extLst><ext uri="{x}" xmlns:x14="urn:x14"><x14:id r:id="a">3</x14:id></ext></extLst><?pi d?></worksheet>)";
    std::size_t pos = 0;
    StreamReader l([&](char* buffer, std::size_t n) {
        const std::size_t k = std::min(n, teil.size() - pos);
        teil.copy(buffer, k, pos);
        pos += k;
        return k;
    });
    while (l.next() && l.kind() != StreamReader::Kind::Element) {
    }
    Document frame = Document::with_root_like(l.current());
    EXPECT_FALSE(frame.root().first_child());
    for (bool da = l.next(); da && l.depth() == 1; da = l.skip()) {
        if (l.name() != "sheetData") {
            frame.root().append_copy(l.expand());
            continue;
        }
        Node daten = frame.root().append_copy(l.current(), false);
        for (bool drin = l.next(); drin && l.depth() == 2; drin = l.skip()) daten.append_copy(l.expand());
    }
    EXPECT_EQ(frame.to_string(), parse(teil).to_string());
    EXPECT_EQ(frame.root().child("urn:s", "sheetData").first_child().markup(),
              "<row r=\"1\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> K&amp;M "
              "\xC3\xA4 </t></is></c></row>");
}

// No edit frees a node a caller still holds: text nodes moved or added beside other text keep
// their identity (libxml2 would merge them and free the one added), and removed subtrees stay
// readable, also when a node inside one is removed again, until the document goes.
TEST(XmlTree, EditsKeepEveryHandleValid) {
    Document doc = parse("<r>\n  <a>eins</a>\n  <b><c>zwei</c></b>\n</r>");
    const Node r = doc.root();
    Node a = r.child("", "a");
    const Node b = r.child("", "b");
    const Node c = b.child("", "c");
    const Node vor_a = a.prev();
    const Node nach_a = a.next();
    ASSERT_TRUE(vor_a.is_text() && nach_a.is_text());
    nach_a.move_after(vor_a);
    EXPECT_EQ(vor_a.next(), nach_a);
    nach_a.move_before(vor_a);
    EXPECT_EQ(nach_a.next(), vor_a);
    vor_a.move_into(a);
    EXPECT_EQ(a.last_child(), vor_a);
    const Node x = a.append_text("x");
    EXPECT_EQ(a.last_child(), x);
    EXPECT_EQ(a.text(), "eins\n  x");

    b.remove();
    c.remove();
    b.remove();
    EXPECT_FALSE(b.parent());
    EXPECT_FALSE(r.contains(c));
    EXPECT_EQ(c.text(), "zwei");
    c.move_into(r);
    EXPECT_TRUE(r.contains(c));
    EXPECT_THROW(r.move_into(c), XmlError);
    EXPECT_THROW(a.move_after(a.first_child()), XmlError);
    EXPECT_EQ(doc.to_string(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <a>eins\n  x</a>\n<c>zwei</c></r>\n");
}

// Limits libxml2 does not keep itself: many attributes on one element, and namespace
// declarations piling up on open elements, are refused before the parser sees them, also where
// markup would hide them from a careless look (a quote in a comment, markup in an entity value).
TEST(XmlTree, RefusesWhatTheParserCouldNotReadInLinearTime) {
    const auto attribute = [](std::size_t n, const std::string& name = "a", char quote = '"') {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += " " + name + std::to_string(i) + "=" + quote + "1" + quote;
        return s;
    };
    const auto stream = [](const std::string& doc) {
        std::size_t pos = 0;
        StreamReader reader([&](char* buffer, std::size_t n) {
            const std::size_t k = std::min<std::size_t>(std::min<std::size_t>(n, 7), doc.size() - pos);
            doc.copy(buffer, k, pos);
            pos += k;
            return k;
        });
        while (reader.next()) {
        }
    };
    const std::string viele = "<r><p" + attribute(100000) + "/></r>";
    EXPECT_THROW(parse(viele), XmlError);
    EXPECT_THROW(stream(viele), XmlError);
    const std::string genug = "<r><p" + attribute(MAX_ATTRIBUTES) + " b='=&quot;>'/></r>";
    EXPECT_THROW(parse(genug), XmlError);
    const std::string grenze = "<r><p" + attribute(MAX_ATTRIBUTES - 1) + " b='=&quot;>'/></r>";
    EXPECT_NO_THROW(parse(grenze));
    EXPECT_NO_THROW(stream(grenze));
    for (const std::string& versteckt :
         {"<r><!-- don't --><p" + attribute(2000) + "/></r>", "<r><?pi '?><![CDATA[ \" ]]><p" + attribute(2000) + "/></r>",
          "<!DOCTYPE r [<!-- ' --><!ENTITY e \"<p" + attribute(2000, "x", '\'') + "/>\">]><r>&e;</r>"}) {
        EXPECT_THROW(parse(versteckt), XmlError) << versteckt.substr(0, 40);
        EXPECT_THROW(stream(versteckt), XmlError) << versteckt.substr(0, 40);
    }

    const auto geschachtelt = [&](std::size_t tiefe, std::size_t je) {
        std::string s = "<r>";
        for (std::size_t t = 0; t < tiefe; ++t) s += "<e" + attribute(je, "xmlns:n" + std::to_string(t) + "_") + ">";
        for (std::size_t t = 0; t < tiefe; ++t) s += "</e>";
        return s + "</r>";
    };
    EXPECT_NO_THROW(parse(geschachtelt(16, MAX_NAMESPACES_IN_SCOPE / 16)));
    EXPECT_THROW(parse(geschachtelt(17, MAX_NAMESPACES_IN_SCOPE / 16)), XmlError);
    std::string nebeneinander = "<r>";
    for (int i = 0; i < 100; ++i) nebeneinander += "<e" + attribute(10, "xmlns:n") + "/><f" + attribute(10, "xmlns:n") + "></f>";
    EXPECT_NO_THROW(parse(nebeneinander + "</r>"));
}

// Package parts are UTF-8 or UTF-16: both read alike, a declaration cannot switch the parser
// to another encoding, and other encodings are refused.
TEST(XmlTree, ReadsUtf8AndUtf16Only) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>Gr\xC3\xBC\xC3\x9F" "e</r>";
    std::string le = "\xFF\xFE";
    for (unsigned char ch : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>Gr\xFC\xDF" "e</r>")) {
        le.push_back(static_cast<char>(ch));
        le.push_back('\0');
    }
    EXPECT_EQ(parse(le).root().text(), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(parse(le.substr(2)).root().text(), "Gr\xC3\xBC\xC3\x9F" "e");
    std::size_t pos = 0;
    StreamReader reader([&](char* buffer, std::size_t n) {
        const std::size_t k = std::min<std::size_t>(std::min<std::size_t>(n, 3), le.size() - pos);
        le.copy(buffer, k, pos);
        pos += k;
        return k;
    });
    std::string gelesen;
    while (reader.next())
        if (reader.kind() == StreamReader::Kind::Text) gelesen += reader.value();
    EXPECT_EQ(gelesen, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(parse("\xEF\xBB\xBF<r>\xC3\xA4</r>").root().text(), "\xC3\xA4");
    // UTF-7 would turn "+ADw-" into "<": the declaration is not followed.
    EXPECT_EQ(parse("<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>+ADw-</r>").root().text(), "+ADw-");
    EXPECT_THROW(parse(std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16)), XmlError);
    EXPECT_THROW(parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE4</r>"), XmlError);
    EXPECT_EQ(parse(text).root().text(), "Gr\xC3\xBC\xC3\x9F" "e");
}

// Running out of memory while a document is parsed is named as such (std::bad_alloc), never as a
// broken document: libxml2 reports the failed allocation and then what the aborted parse left
// behind ("Extra content at the end of the document"). Allocations fail here after a count.
namespace {
long erlaubt = -1;  // allocations left; -1: no bound
bool noch_eine() {
    if (erlaubt == 0) return false;
    if (erlaubt > 0) --erlaubt;
    return true;
}
void* knapp_malloc(size_t n) { return noch_eine() ? std::malloc(n) : nullptr; }
void* knapp_realloc(void* p, size_t n) { return noch_eine() ? std::realloc(p, n) : nullptr; }
char* knapp_strdup(const char* t) { return noch_eine() ? ::strdup(t) : nullptr; }
}  // namespace

TEST(XmlTree, RunningOutOfMemoryIsNamedAsSuch) {
    std::string doc = "<r>";
    for (int i = 0; i < 2000; ++i) doc += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i) + "</v></c>";
    doc += "</r>";
    parse("<warm/>");
    xmlFreeFunc f;
    xmlMallocFunc m;
    xmlReallocFunc r;
    xmlStrdupFunc d;
    xmlMemGet(&f, &m, &r, &d);
    xmlMemSetup(std::free, knapp_malloc, knapp_realloc, knapp_strdup);
    int speicher = 0, andere = 0;
    for (const long nach : {50L, 500L, 3000L}) {
        erlaubt = nach;
        try {
            parse(doc);
        } catch (const std::bad_alloc&) {
            ++speicher;
        } catch (const XmlError& e) {
            ++andere;
            ADD_FAILURE() << nach << ": " << e.what();
        }
        erlaubt = -1;
    }
    erlaubt = 40;
    std::size_t gelesen = 0;
    try {
        StreamReader leser([&, teil = std::string_view(doc)](char* puffer, std::size_t n) mutable {
            const std::size_t k = std::min(n, teil.size());
            teil.copy(puffer, k);
            teil.remove_prefix(k);
            return k;
        });
        while (leser.next()) ++gelesen;
        ADD_FAILURE() << "read " << gelesen << " nodes with too little memory";
    } catch (const std::bad_alloc&) {
        ++speicher;
    } catch (const XmlError& e) {
        ADD_FAILURE() << "stream: " << e.what();
    }
    erlaubt = -1;
    xmlMemSetup(f, m, r, d);
    EXPECT_EQ(speicher, 4);
    EXPECT_EQ(andere, 0);
}
