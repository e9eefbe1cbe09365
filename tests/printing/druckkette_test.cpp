// The print chain of the redline PDF: the destination names a printer writes become the change
// anchors the links rely on (read back by pdfinfo and qpdf); a chain without a printer ends with
// its error, the old output untouched and no work folder left; a printed PDF replaces the output by
// a rename, and what the chain found comes back in its findings, the same for two chains at once.
#include "quarvel/printing/druckkette.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/engine/compare.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/reports/output_docx.hpp"
#include "tests/support/pdf_pruefung.hpp"
#include "tests/support/pdfbau.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

using namespace quarvel;
namespace fs = std::filesystem;
namespace qt = quarvel::testing;

namespace {

using Ziele = std::vector<std::pair<std::string, int>>;  // name -> page index

QPDFObjectHandle sprung(QPDF& q, int seite) {
    auto a = QPDFObjectHandle::newArray();
    a.appendItem(QPDFPageDocumentHelper(q).getAllPages().at(static_cast<std::size_t>(seite)).getObjectHandle());
    a.appendItem(QPDFObjectHandle::newName("/XYZ"));
    a.appendItem(QPDFObjectHandle::newInteger(0));
    a.appendItem(QPDFObjectHandle::newInteger(700));
    a.appendItem(QPDFObjectHandle::newNull());
    return a;
}

// A PDF of three pages with destinations in the catalog's /Dests dictionary and in one name-tree
// node, in the order given.
std::string ziel_pdf(const Ziele& woerterbuch, const Ziele& baum) {
    qt::PdfBau bau;
    for (int i = 0; i < 3; ++i) bau.seite("0 0 m 10 10 l S");
    const std::string roh = bau.pdf();
    QPDF q;
    q.processMemoryFile("roh", roh.data(), roh.size());
    auto wurzel = q.getRoot();
    if (!woerterbuch.empty()) {
        auto d = QPDFObjectHandle::newDictionary();
        for (const auto& [name, seite] : woerterbuch) d.replaceKey("/" + name, sprung(q, seite));
        wurzel.replaceKey("/Dests", d);
    }
    if (!baum.empty()) {
        auto paare = QPDFObjectHandle::newArray();
        for (const auto& [name, seite] : baum) {
            paare.appendItem(QPDFObjectHandle::newString(name));
            paare.appendItem(sprung(q, seite));
        }
        auto knoten = QPDFObjectHandle::newDictionary();
        knoten.replaceKey("/Names", paare);
        auto namen = QPDFObjectHandle::newDictionary();
        namen.replaceKey("/Dests", q.makeIndirectObject(knoten));
        wurzel.replaceKey("/Names", namen);
    }
    QPDFWriter w(q);
    w.setOutputMemory();
    w.write();
    const auto b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// The keys of the name tree's top node, in order, and the names left in the /Dests dictionary.
std::pair<std::vector<std::string>, std::vector<std::string>> schluessel(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<std::string> baum, woerterbuch;
    auto namen = q.getRoot().getKey("/Names");
    if (namen.isDictionary()) {
        auto paare = namen.getKey("/Dests").getKey("/Names");
        for (int i = 0; paare.isArray() && i < paare.getArrayNItems(); i += 2) {
            EXPECT_TRUE(paare.getArrayItem(i).isString());
            baum.push_back(paare.getArrayItem(i).getUTF8Value());
        }
    }
    auto d = q.getRoot().getKey("/Dests");
    if (d.isDictionary())
        for (const std::string& k : d.getKeys()) woerterbuch.push_back(k.substr(1));
    return {baum, woerterbuch};
}

std::vector<fs::path> arbeitsordner_in(const fs::path& wurzel) { return qt::mit_praefix(wurzel, "semvora_pdf_"); }

TEST(Druckziele, PrinterNamesBecomeSortedTextKeysOfTheNameTree) {
    struct Fall {
        const char* name;
        Ziele woerterbuch, baum;
        int erwartet;
        std::vector<std::string> baum_danach, woerterbuch_danach;
    };
    const std::vector<Fall> faelle = {
        {"hexadecimal underscore in the dictionary; other names stay there",
         {{"svaend5F2q", 1}, {"svaend5F10", 2}, {"kap1", 1}}, {}, 2, {"svaend_10", "svaend_2q"}, {"kap1"}},
        {"hexadecimal underscore in the name tree", {}, {{"svaend5F3", 1}, {"anhang", 0}}, 1, {"anhang", "svaend_3"}, {}},
        {"dictionary and tree together; the dictionary wins a name both hold",
         {{"svaend_1", 2}}, {{"svaend_1", 0}, {"svaend5F4", 1}}, 3, {"svaend_1", "svaend_4"}, {}},
        {"canonical keys in the tree already: untouched", {}, {{"svaend_2", 1}, {"svaend_1", 0}}, 0, {"svaend_2", "svaend_1"}, {}},
        {"no change destination at all", {{"kap1", 0}}, {}, 0, {}, {"kap1"}},
        {"names that only look alike", {{"svaend5F", 0}, {"svaend5Fx1", 1}, {"xsvaend5F1", 1}}, {}, 0, {},
         {"svaend5F", "svaend5Fx1", "xsvaend5F1"}},
    };
    qt::ScratchDir scratch;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const fs::path pdf = scratch / "gedruckt.pdf";
        const std::string vorher = ziel_pdf(f.woerterbuch, f.baum);
        qt::write_file(pdf, vorher);
        EXPECT_EQ(printing::_druckziele_berichtigen(pdf), f.erwartet);
        if (f.erwartet == 0) {
            EXPECT_EQ(qt::read_file(pdf), vorher);
            continue;
        }
        const auto [baum, woerterbuch] = schluessel(pdf);
        EXPECT_EQ(baum, f.baum_danach);
        EXPECT_EQ(woerterbuch, f.woerterbuch_danach);
        EXPECT_TRUE(qt::qpdf_sauber(pdf));
        // Each renamed destination still leads to its page (pdfinfo counts from 1).
        const auto ziele = qt::pdf_ziele(pdf);
        for (const auto& [name, seite] : f.woerterbuch) {
            if (name.starts_with("svaend5F")) {
                EXPECT_EQ(ziele.at("svaend_" + name.substr(8)), seite + 1) << name;
            }
        }
        for (const auto& [name, seite] : f.baum) {
            if (name == "svaend5F3") {
                EXPECT_EQ(ziele.at("svaend_3"), seite + 1);
            }
        }
    }
    EXPECT_EQ(printing::_druckziele_berichtigen(scratch / "fehlt.pdf"), 0);
    qt::write_file(scratch / "kaputt.pdf", "%PDF-1.7 kein PDF");
    EXPECT_EQ(printing::_druckziele_berichtigen(scratch / "kaputt.pdf"), 0);
}

class Druckkette : public ::testing::Test {
protected:
    qt::ScratchDir scratch_;
    qt::TempWurzel temp_{scratch_ / "tmp"};
    engine::CompareResult result_ = engine::compare({U"Der Mieter zahlt monatlich 500 Euro."},
                                                    {U"Der Mieter zahlt monatlich 650 Euro."});

    // A coloured template of the result (the chain only prints it).
    printing::Druckvorlage vorlage(const fs::path& pfad) {
        reports::build_trackchanges_docx({.result = result_, .output_path = pfad, .file_old = "alt.docx",
                                          .file_new = "neu.docx"},
                                         true);
        return {pfad, {}};
    }
    reports::Dokumentauftrag auftrag(const fs::path& ziel) {
        return {.result = result_, .output_path = ziel, .file_old = "alt.docx", .file_new = "neu.docx"};
    }
};

TEST_F(Druckkette, WithoutAPrinterTheChainFailsAndLeavesNothingBehind) {
    const fs::path ziel = scratch_ / "aus.pdf";
    qt::write_file(ziel, "die alte Ausgabe");
    const printing::Druckweg kein_drucker = [](const fs::path&, const fs::path&) { return std::optional<fs::path>(); };
    const engine::CompareResult vorher = result_;
    try {
        printing::redline_pdf_drucken(vorlage(scratch_ / "vorlage.docx"), auftrag(ziel), kein_drucker);
        ADD_FAILURE() << "no error";
    } catch (const printing::DruckNichtVerfuegbar& e) {
        EXPECT_STREQ(e.what(), "PDF-Druck nicht verfuegbar");
    }
    EXPECT_EQ(qt::read_file(ziel), "die alte Ausgabe");
    EXPECT_EQ(result_.warnings, vorher.warnings);
    EXPECT_TRUE(arbeitsordner_in(temp_ordner()).empty());
    EXPECT_TRUE(arbeitsordner_in(fs::temp_directory_path()).empty());
}

TEST_F(Druckkette, ThePrintReplacesTheOutputAndTheFindingsComeBackForEachChainOfItsOwn) {
    std::map<fs::path, std::optional<fs::path>> druckordner;
    std::mutex wache;
    const printing::Druckweg drucker = [&](const fs::path& docx, const fs::path& outdir) {
        const fs::path pdf = outdir / (docx.stem().string() + ".pdf");
        qt::write_file(pdf, ziel_pdf({{"svaend5F1", 1}}, {}));
        std::lock_guard lock(wache);
        druckordner[docx] = outdir;
        return std::optional<fs::path>(pdf);
    };
    // Two chains at once, each with its template, its output and its findings.
    std::vector<fs::path> ziele{scratch_ / "a.pdf", scratch_ / "b.pdf"};
    std::vector<printing::Druckvorlage> vorlagen{vorlage(scratch_ / "a.docx"), vorlage(scratch_ / "b.docx")};
    std::vector<printing::Druckbefund> befunde(2);
    {
        std::vector<std::thread> faeden;
        for (std::size_t i = 0; i < 2; ++i)
            faeden.emplace_back([&, i] {
                qt::write_file(ziele[i], "die alte Ausgabe");
                befunde[i] = printing::redline_pdf_drucken(vorlagen[i], auftrag(ziele[i]), drucker);
            });
        for (std::thread& f : faeden) f.join();
    }
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(ziele[i]);
        EXPECT_EQ(qt::pdf_ziele(ziele[i]).at("svaend_1"), 2);
        EXPECT_TRUE(qt::qpdf_sauber(ziele[i]));
        ASSERT_TRUE(druckordner[vorlagen[i].docx]);
        EXPECT_FALSE(fs::exists(*druckordner[vorlagen[i].docx]));
        std::vector<std::string> stufen;
        for (const auto& [stufe, sekunden] : befunde[i].zeiten) {
            stufen.push_back(stufe);
            EXPECT_GE(sekunden, 0.0);
        }
        EXPECT_EQ(stufen, (std::vector<std::string>{"Rueckgewinnung", "Druck", "Satzpruefung", "Schriften", "Balken",
                                                    "Verweise", "Sprechblasen", "Verdichten"}));
        // The stand-in print carries no text: the typesetting check could not be made.
        EXPECT_EQ(befunde[i].satzluecke, -1);
    }
    // Each chain found the same as the other, into its own findings; the result was only read.
    EXPECT_EQ(befunde[0].warnungen, befunde[1].warnungen);
    EXPECT_EQ(befunde[0].offene_zeilen, befunde[1].offene_zeilen);
    EXPECT_EQ(befunde[0].balkengrund, befunde[1].balkengrund);
    EXPECT_TRUE(result_.warnings.empty());
    EXPECT_TRUE(arbeitsordner_in(temp_ordner()).empty());
}

}  // namespace
