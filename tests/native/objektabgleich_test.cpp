// Embedded objects through the native road: pictures matched by content, new ones marked,
// removed ones carried in with their media, changed ones paired, and hostile relationship
// targets or names already in use never leading to a copied local file or a clash. Every
// written package passes the schema kit and LibreOffice's accept-all/reject-all round trip.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>

#include "quarvel/base/wml.hpp"
#include "quarvel/base/zip.hpp"
#include "quarvel/native/native_docx.hpp"
#include "quarvel/native/objektabgleich.hpp"
#include "quarvel/printing/word_druck.hpp"
#include "quarvel/reports/pdf_anker.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/native/lo_pruefung.hpp"
#include "tests/support/testsupport.hpp"

namespace quarvel::native {
namespace {

namespace fs = std::filesystem;
namespace qt = quarvel::testing;
namespace nt = quarvel::native::testing;

const std::string BILD_TYP = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// A PNG of w x h pixels: diagonal stripes; variante shifts a small square of colour.
std::string png(int w, int h, int variante = 0, int streifen = 7) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3b>(y, x) = ((x + y) / streifen) % 2 ? cv::Vec3b(200, 60, 20) : cv::Vec3b(30, 160, 240);
    if (variante) cv::rectangle(m, cv::Rect(2, 2, 4, 4), cv::Scalar(0, 0, 0), cv::FILLED);
    std::vector<unsigned char> aus;
    cv::imencode(".png", m, aus);
    return {aus.begin(), aus.end()};
}

std::string bildlauf(const std::string& rid, int docpr = 1) {
    return "<w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
           "distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"952500\" cy=\"635000\"/><wp:docPr id=\"" +
           std::to_string(docpr) +
           "\" name=\"Picture\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
           "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
           "<pic:cNvPr id=\"0\" name=\"bild.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
           rid +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"952500\" cy=\"635000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
           "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

std::string p(const std::string& text, const std::string& bild = "") {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>" + bild + "</w:p>";
}

// The parts of a package with pictures: (relationship id, target, bytes); a target outside
// media/ (a crafted one) gets no file.
struct Bild {
    std::string rid, target, bytes;
};
std::vector<std::pair<std::string, std::string>> bildteile(const std::vector<Bild>& bilder) {
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>";
    std::vector<std::pair<std::string, std::string>> teile;
    for (const Bild& b : bilder) {
        rels += "<Relationship Id=\"" + b.rid + "\" Type=\"" + BILD_TYP + "\" Target=\"" + b.target + "\"/>";
        if (!b.bytes.empty()) teile.emplace_back("word/" + b.target, b.bytes);
    }
    teile.emplace_back("word/_rels/document.xml.rels", rels + "</Relationships>");
    teile.emplace_back("[Content_Types].xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                       "<Override PartName=\"/word/document.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                       "<Override PartName=\"/word/styles.xml\" "
                       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                       "</Types>");
    return teile;
}

struct Ausgabe {
    NativePaar paar;
    xml::Document tracked, flat;
    std::vector<std::string> namen;  // entries of the tracked package
    std::string rels;
};

Ausgabe bauen(const qt::ScratchDir& dir, const fs::path& alt, const fs::path& neu, const std::string& name) {
    NativeAuftrag auftrag;
    auftrag.old_path = alt;
    auftrag.new_path = neu;
    auftrag.output_path = dir / (name + "_redline.docx");
    auftrag.lang = "en";
    Ausgabe a;
    a.paar = build_native_trackchanges_pair(auftrag, dir / (name + "_flach.docx"));
    const auto lesen = [](const zip::Archive& z, std::string_view teil) {
        const zip::Entry* e = z.find(teil);
        return e ? z.read(*e, 1 << 26) : std::string();
    };
    const zip::Archive t = zip::Archive::open(a.paar.tracked);
    a.tracked = xml::parse(lesen(t, "word/document.xml"));
    a.rels = lesen(t, "word/_rels/document.xml.rels");
    for (const zip::Entry& e : t.entries()) a.namen.push_back(e.name);
    if (a.paar.flat) a.flat = xml::parse(lesen(zip::Archive::open(*a.paar.flat), "word/document.xml"));
    return a;
}

std::vector<std::string> arten(const engine::CompareResult& r) {
    std::vector<std::string> aus;
    for (const auto& c : r.changes)
        if (c.kind.rfind("objekt_", 0) == 0) aus.push_back(c.kind);
    return aus;
}

// The object counts of a result (all 0 when none were entered).
engine::Objektzahlen zahlen(const engine::CompareResult& r) { return r.nachtrag.objekte.value_or(engine::Objektzahlen{}); }

std::size_t anzahl(const xml::Node& root, std::string_view tag, std::string_view in) {
    std::size_t n = 0;
    for (const xml::Node& w : wml::alle(root, in)) n += w.descendants(wml::W, tag).size();
    return n;
}

bool rahmenfarbe(const xml::Node& root, std::string_view farbe) {
    for (const xml::Node& ln : root.descendants(wml::A, "ln"))
        for (const xml::Node& c : ln.descendants(wml::A, "srgbClr"))
            if (c.attr("val") == farbe) return true;
    return false;
}

TEST(Objektabgleich, PictureSimilarity) {
    qt::ScratchDir dir;
    const auto schreiben = [&](const std::string& name, const std::string& bytes) {
        qt::write_file(dir / name, bytes);
        return dir / name;
    };
    const fs::path a = schreiben("a.png", png(60, 40));
    EXPECT_DOUBLE_EQ(bild_aehnlichkeit(a, a), 1.0);
    EXPECT_GE(bild_aehnlichkeit(a, schreiben("b.png", png(60, 40, 1))), 0.9);   // a small edit
    EXPECT_EQ(bild_aehnlichkeit(a, schreiben("c.png", png(140, 40))), 0.0);     // aspect ratio beyond 1.5
    EXPECT_LE(bild_aehnlichkeit(a, schreiben("d.png", png(60, 40, 0, 3))), 0.5);  // other structure
    EXPECT_EQ(bild_aehnlichkeit(a, schreiben("e.png", "not a picture")), 0.0);
}

// One table of pairs, each proved by the schema kit and LibreOffice, with the findings expected.
TEST(Objektabgleich, PicturesAreMatchedMarkedAndCarried) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    qt::ScratchDir dir;
    const std::string bild = png(60, 40), bild_edit = png(60, 40, 1), bild_breit = png(140, 40);
    struct Fall {
        std::string name, alt_body, neu_body;
        std::vector<Bild> alt_bilder, neu_bilder;
        std::vector<std::string> erwartet;
    };
    const std::vector<Fall> faelle = {
        {"moved",
         p("First clause.", bildlauf("rIdA")) + p("Second clause.") + nt::SEKTION,
         p("First clause.") + p("Second clause.", bildlauf("rIdB")) + nt::SEKTION,
         {{"rIdA", "media/image1.png", bild}},
         {{"rIdB", "media/other.png", bild}},
         {}},
        {"removed_twice_once",
         p("Logo here.", bildlauf("rIdA")) + p("Logo again.", bildlauf("rIdA", 2)) + p("Closing words.") + nt::SEKTION,
         p("Logo here.", bildlauf("rIdA")) + p("Logo again.") + p("Closing words.") + nt::SEKTION,
         {{"rIdA", "media/image1.png", bild}},
         {{"rIdA", "media/image1.png", bild}},
         {"objekt_del"}},
        {"changed",
         p("The plan.", bildlauf("rIdA")) + nt::SEKTION,
         p("The plan.", bildlauf("rIdA")) + nt::SEKTION,
         {{"rIdA", "media/image1.png", bild}},
         {{"rIdA", "media/image1.png", bild_edit}},
         {"objekt_geaendert"}},
        {"wording_around_it_changed",
         p("The plan as drawn below.", bildlauf("rIdA")) + p("Second clause.") + nt::SEKTION,
         p("The revised plan as drawn here.", bildlauf("rIdA")) + p("Second clause.") + nt::SEKTION,
         {{"rIdA", "media/image1.png", bild}},
         {{"rIdA", "media/image1.png", bild}},
         {}},
        {"replaced",
         p("The plan.", bildlauf("rIdA")) + nt::SEKTION,
         p("The plan.", bildlauf("rIdA")) + nt::SEKTION,
         {{"rIdA", "media/image1.png", bild}},
         {{"rIdA", "media/image1.png", bild_breit}},
         {"objekt_ins", "objekt_del"}},
        {"with_its_paragraph_deleted",
         p("First clause.") + p("The plan of the site as agreed.", bildlauf("rIdA")) + p("Last clause.") + nt::SEKTION,
         p("First clause.") + p("Last clause.") + nt::SEKTION,
         {{"rIdA", "media/image1.png", bild}},
         {},
         {"objekt_del"}},
        {"with_its_paragraph_inserted",
         p("First clause.") + p("Last clause.") + nt::SEKTION,
         p("First clause.") + p("The plan of the site as agreed.", bildlauf("rIdA")) + p("Last clause.") + nt::SEKTION,
         {},
         {{"rIdA", "media/image1.png", bild}},
         {"objekt_ins"}},
        {"moved_with_its_paragraph_rewritten",
         p("The plan of the site as agreed.", bildlauf("rIdA")) + p("Last clause.") + nt::SEKTION,
         p("Entirely different wording now.", bildlauf("rIdA")) + p("Last clause.") + nt::SEKTION,
         {{"rIdA", "media/image1.png", bild}},
         {{"rIdA", "media/image1.png", bild}},
         {}},
    };
    std::vector<std::pair<fs::path, fs::path>> paare;
    for (const Fall& f : faelle) {
        nt::docx(dir / (f.name + "_a.docx"), f.alt_body, bildteile(f.alt_bilder));
        nt::docx(dir / (f.name + "_b.docx"), f.neu_body, bildteile(f.neu_bilder));
        paare.emplace_back(dir / (f.name + "_a.docx"), dir / (f.name + "_b.docx"));
    }
    nt::pruefen(paare, dir);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const Ausgabe a = bauen(dir, dir / (f.name + "_a.docx"), dir / (f.name + "_b.docx"), f.name);
        EXPECT_EQ(arten(a.paar.result), f.erwartet);
        const xml::Node t = a.tracked.root(), fl = a.flat.root();
        if (f.name == "moved" || f.name == "moved_with_its_paragraph_rewritten") {
            // No finding, but marked so that rejecting puts it back where it stood.
            EXPECT_EQ(anzahl(t, "drawing", "ins"), 1u);
            EXPECT_EQ(anzahl(t, "drawing", "del"), 1u);
            EXPECT_EQ(zahlen(a.paar.result).eingefuegt, 0);
            EXPECT_EQ(anzahl(fl, "drawing", "ins") + anzahl(fl, "drawing", "del"), 0u);
            EXPECT_FALSE(rahmenfarbe(fl, "C00000") || rahmenfarbe(fl, "0050B3"));
        } else if (f.name == "wording_around_it_changed") {
            EXPECT_EQ(anzahl(t, "drawing", "ins") + anzahl(t, "drawing", "del"), 0u);
        } else if (f.name == "removed_twice_once") {
            // The second picture comes back deleted, its media carried under the first free names.
            EXPECT_EQ(anzahl(t, "drawing", "del"), 1u);
            EXPECT_NE(std::find(a.namen.begin(), a.namen.end(), "word/media/sv_alt_1.png"), a.namen.end());
            EXPECT_NE(a.rels.find("Id=\"rIdSvAlt2\" Type=\"" + BILD_TYP + "\" Target=\"media/sv_alt_1.png\""), std::string::npos);
            const auto docpr = t.descendants("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", "docPr");
            ASSERT_EQ(docpr.size(), 2u);
            EXPECT_EQ(docpr[1].attr("id"), "90003");
            EXPECT_TRUE(rahmenfarbe(fl, "C00000"));
            EXPECT_EQ(zahlen(a.paar.result).entfallen, 1);
        } else if (f.name == "changed") {
            // The revised picture inserted, the original's deleted in front of it.
            EXPECT_EQ(anzahl(t, "drawing", "ins"), 1u);
            EXPECT_EQ(anzahl(t, "drawing", "del"), 1u);
            EXPECT_EQ(zahlen(a.paar.result).geaendert, 1);
            EXPECT_TRUE(rahmenfarbe(fl, "7030A0"));
        }
    }
}

// A crafted target leaving the package names no file of it: nothing is read or copied from
// outside, the object is listed as not shown. Names and drawing ids already used by the revised
// package (an earlier output of ours fed back in) are passed over.
TEST(Objektabgleich, HostileTargetsAndTakenNames) {
    qt::ScratchDir dir;
    const std::string geheim = png(60, 40, 0, 5);
    qt::write_file(dir / "geheim.png", geheim);
    std::string hinaus;
    for (int i = 0; i < 30; ++i) hinaus += "../";
    const std::string feindlich = "media/" + hinaus + fs::absolute(dir / "geheim.png").relative_path().string();
    const std::string bild = png(60, 40), zweites = png(40, 60);

    // The revised package already holds sv_alt_1.png under rIdSvAlt2 with drawing id 90003.
    nt::docx(dir / "a.docx",
             p("Intro text.", bildlauf("rIdA")) + p("Crafted picture.", bildlauf("rIdX", 2)) +
                 p("Second picture.", bildlauf("rIdB", 3)) + nt::SEKTION,
             bildteile({{"rIdA", "media/sv_alt_1.png", bild}, {"rIdX", feindlich, ""}, {"rIdB", "media/image2.png", zweites}}));
    nt::docx(dir / "b.docx",
             p("Intro text.", bildlauf("rIdSvAlt2", 90003)) + p("Crafted picture.") + p("Second picture.") + nt::SEKTION,
             bildteile({{"rIdSvAlt2", "media/sv_alt_1.png", bild}}));
    const Ausgabe a = bauen(dir, dir / "a.docx", dir / "b.docx", "feind");
    EXPECT_EQ(arten(a.paar.result), (std::vector<std::string>{"objekt_del", "objekt_del"}));
    EXPECT_EQ(zahlen(a.paar.result).nicht_dargestellt, 1);
    const zip::Archive paket = zip::Archive::open(a.paar.tracked);
    for (const zip::Entry& e : paket.entries()) EXPECT_NE(paket.read(e, 1 << 26), geheim) << e.name;
    EXPECT_NE(std::find(a.namen.begin(), a.namen.end(), "word/media/sv_alt_2.png"), a.namen.end());
    EXPECT_NE(a.rels.find("Id=\"rIdSvAlt3\" Type=\"" + BILD_TYP + "\" Target=\"media/sv_alt_2.png\""), std::string::npos);
    std::set<std::string> ids;
    for (const xml::Node& d :
         a.tracked.root().descendants("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", "docPr"))
        EXPECT_TRUE(ids.insert(d.attr("id").value_or("")).second) << *d.attr("id");
    EXPECT_EQ(ids, (std::set<std::string>{"90003", "90004"}));

    // The output fed back in as the revised file: its own names stay and new ones are free again.
    const Ausgabe b = bauen(dir, dir / "a.docx", a.paar.tracked, "zurueck");
    EXPECT_EQ(arten(b.paar.result), (std::vector<std::string>{"objekt_del", "objekt_del"}));
    EXPECT_NE(std::find(b.namen.begin(), b.namen.end(), "word/media/sv_alt_3.png"), b.namen.end());
    if (qt::shared_dir()) {
        for (const fs::path& aus : {a.paar.tracked, *a.paar.flat, b.paar.tracked, *b.paar.flat})
            EXPECT_EQ(qt::docx_befunde(aus), std::set<std::string>{}) << aus;
    }
}

// The appendix names the local time of the comparison to the minute; two builds a moment apart
// may fall on either side of a minute.
std::string ohne_uhrzeit(const std::string& teil) {
    static const std::regex uhrzeit(R"(\d\d\.\d\d\.\d{4}, \d\d:\d\d)");
    return std::regex_replace(teil, uhrzeit, "Uhrzeit");
}

// The pair build writes exactly what a tracked and then a flat single build write: each package
// gets its own carried pictures under the same names and ids.
TEST(Objektabgleich, PairWritesWhatTwoSingleBuildsWrite) {
    qt::ScratchDir dir;
    const std::string bild = png(60, 40), zweites = png(40, 60);
    nt::docx(dir / "a.docx", p("Logo here.", bildlauf("rIdA")) + p("Plan.", bildlauf("rIdB", 2)) + p("End.") + nt::SEKTION,
             bildteile({{"rIdA", "media/image1.png", bild}, {"rIdB", "media/image2.png", zweites}}));
    nt::docx(dir / "b.docx", p("Logo here.") + p("Plan.", bildlauf("rIdB", 2)) + p("End.") + nt::SEKTION,
             bildteile({{"rIdB", "media/image2.png", png(40, 60, 1)}}));
    ::setenv("SOURCE_DATE_EPOCH", "0", 1);
    NativeAuftrag auftrag;
    auftrag.old_path = dir / "a.docx";
    auftrag.new_path = dir / "b.docx";
    auftrag.output_path = dir / "paar.docx";
    const NativePaar paar = build_native_trackchanges_pair(auftrag, dir / "paar_flach.docx");
    auftrag.output_path = dir / "einzeln.docx";
    const NativeErgebnis einzeln = build_native_trackchanges_docx(auftrag);
    auftrag.output_path = dir / "einzeln_flach.docx";
    auftrag.flat = true;
    build_native_trackchanges_docx(auftrag);
    ::unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_TRUE(paar.flat);
    EXPECT_EQ(arten(paar.result), (std::vector<std::string>{"objekt_del", "objekt_geaendert"}));
    EXPECT_EQ(arten(einzeln.result), arten(paar.result));
    for (const auto& [x, y] : {std::pair{dir / "paar.docx", dir / "einzeln.docx"},
                               std::pair{dir / "paar_flach.docx", dir / "einzeln_flach.docx"}}) {
        const zip::Archive za = zip::Archive::open(x), zb = zip::Archive::open(y);
        ASSERT_EQ(za.entries().size(), zb.entries().size());
        for (const zip::Entry& e : za.entries()) {
            const zip::Entry* f = zb.find(e.name);
            ASSERT_TRUE(f) << e.name;
            EXPECT_TRUE(ohne_uhrzeit(za.read(e, 1 << 26)) == ohne_uhrzeit(zb.read(*f, 1 << 26)))
                << x.filename() << " " << e.name;
        }
    }
}

// A bookmark name as LibreOffice writes it into the PDF: every character but letters and digits
// spelled as its hexadecimal code.
std::string pdf_name(const std::string& name) {
    std::string aus;
    for (unsigned char c : name) {
        if (std::isalnum(c)) {
            aus += static_cast<char>(c);
        } else {
            char code[3];
            std::snprintf(code, sizeof code, "%02X", c);
            aus += code;
        }
    }
    return aus;
}

// A real document edited by LibreOffice (words, paragraphs, a move and one picture removed): the
// picture is listed and carried back deleted, both files pass the schema kit and the round trip,
// and the flat template printed by LibreOffice has a named destination for every listed change
// of the main text.
TEST(Objektabgleich, RealPairListsTheRemovedPictureAndThePrintHasADestinationPerChange) {
    SEMVORA_REQUIRE_SHARED();
    SEMVORA_REQUIRE_PROGRAM("soffice");
    SEMVORA_REQUIRE_PROGRAM("pdfinfo");
    qt::ScratchDir dir;
    const fs::path alt = *qt::corpus_path("single/docx/sample-docx.docx"), neu = dir / "sample-b.docx";
    const auto bearbeitet = qt::run_command("/usr/bin/python3 " +
                                            qt::shell_quote((qt::source_dir() / "tools" / "lo_bearbeiten.py").string()) +
                                            " " + qt::shell_quote(alt.string()) + " " + qt::shell_quote(neu.string()) +
                                            " --bild-weg");
    ASSERT_EQ(bearbeitet.exit_code, 0) << bearbeitet.output;
    nt::pruefen({{alt, neu}}, dir);

    const Ausgabe a = bauen(dir, alt, neu, "sample");
    EXPECT_EQ(arten(a.paar.result), std::vector<std::string>{"objekt_del"});
    EXPECT_EQ(anzahl(a.tracked.root(), "drawing", "del"), 1u);
    fs::create_directory(dir / "druck");
    const auto pdf = printing::docx_to_pdf(*a.paar.flat, dir / "druck");
    ASSERT_TRUE(pdf);
    const std::map<std::string, int> ziele = qt::pdf_ziele(*pdf);
    int gelistet = 0;
    for (const engine::ChangeRecord& c : a.paar.result.changes) {
        if (!c.teil.empty() || c.paragraph_index <= 0) continue;
        ++gelistet;
        EXPECT_TRUE(ziele.count(pdf_name(reports::anker_name(c.number)))) << c.number << " " << c.kind;
        if (c.kind == "move" && c.move_from_par > 0 && c.move_from_par != c.paragraph_index) {
            EXPECT_TRUE(ziele.count(pdf_name(reports::anker_name(c.number, true)))) << c.number;
        }
    }
    EXPECT_GE(gelistet, 5);
}

}  // namespace
}  // namespace quarvel::native
