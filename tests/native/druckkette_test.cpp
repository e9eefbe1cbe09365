// The print chain of the redline PDF: the destination names a printer writes become the change
// anchors the links rely on (read back by pdfinfo and qpdf); a chain without a printer ends with
// its error, the old output untouched and no work folder left; a printed PDF replaces the output by
// a rename. One corpus pair is printed through the real LibreOffice and checked with qpdf and
// pdfinfo.
#include <gtest/gtest.h>

#include <map>

// qpdf: the std::shared_ptr interfaces only, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "quarvel/frame/spuren.hpp"
#include "quarvel/native/native_docx.hpp"
#include "tests/native/kleinpaket.hpp"
#include "tests/native/lo_werkzeug.hpp"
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

std::vector<fs::path> arbeitsordner_in(const fs::path& wurzel) {
    std::vector<fs::path> aus;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(wurzel, ec))
        if (e.path().filename().string().starts_with("semvora_pdf_")) aus.push_back(e.path());
    return aus;
}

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
        EXPECT_EQ(native::_druckziele_berichtigen(pdf), f.erwartet);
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
    EXPECT_EQ(native::_druckziele_berichtigen(scratch / "fehlt.pdf"), 0);
    qt::write_file(scratch / "kaputt.pdf", "%PDF-1.7 kein PDF");
    EXPECT_EQ(native::_druckziele_berichtigen(scratch / "kaputt.pdf"), 0);
}

class Druckkette : public ::testing::Test {
protected:
    qt::ScratchDir scratch_;
    qt::TempWurzel temp_{scratch_ / "tmp"};

    fs::path paar() {
        native::testing::docx(scratch_ / "alt.docx", native::testing::absatz("Der Mieter zahlt monatlich 500 Euro."));
        native::testing::docx(scratch_ / "neu.docx", native::testing::absatz("Der Mieter zahlt monatlich 650 Euro."));
        return scratch_ / "neu.docx";
    }
    native::NativeAuftrag auftrag(const fs::path& ziel) {
        native::NativeAuftrag a;
        a.old_path = scratch_ / "alt.docx";
        a.new_path = paar();
        a.output_path = ziel;
        return a;
    }
};

TEST_F(Druckkette, WithoutAPrinterTheChainFailsAndLeavesNothingBehind) {
    const fs::path ziel = scratch_ / "aus.pdf";
    qt::write_file(ziel, "die alte Ausgabe");
    const native::Druckweg kein_drucker = [](const fs::path&, const fs::path&) { return std::optional<fs::path>(); };
    engine::CompareResult r;
    qt::write_file(scratch_ / "vorlage.docx", "egal");
    try {
        native::redline_pdf_aus_druckvorlage(scratch_ / "vorlage.docx", ziel, r, "de", std::nullopt, kein_drucker);
        ADD_FAILURE() << "no error";
    } catch (const native::DruckNichtVerfuegbar& e) {
        EXPECT_STREQ(e.what(), "PDF-Druck nicht verfuegbar");
    }
    for (const auto& [stufe, sekunden] : native::letzte_pdf_zeiten()) EXPECT_EQ(stufe, "Rueckgewinnung");
    EXPECT_EQ(qt::read_file(ziel), "die alte Ausgabe");

    // The entry that builds its own template fails the same way, its folder gone as well.
    EXPECT_THROW(native::build_native_redline_pdf(auftrag(ziel), kein_drucker), native::DruckNichtVerfuegbar);
    EXPECT_EQ(qt::read_file(ziel), "die alte Ausgabe");
    EXPECT_TRUE(arbeitsordner_in(temp_ordner()).empty());
    EXPECT_TRUE(arbeitsordner_in(fs::temp_directory_path()).empty());
}

TEST_F(Druckkette, ThePrintReplacesTheOutputAndItsDestinationsAreMadeCanonical) {
    const fs::path ziel = scratch_ / "aus.pdf";
    qt::write_file(ziel, "die alte Ausgabe");
    std::optional<fs::path> druckordner;
    const native::Druckweg drucker = [&](const fs::path& docx, const fs::path& outdir) {
        druckordner = outdir;
        const fs::path pdf = outdir / (docx.stem().string() + ".pdf");
        qt::write_file(pdf, ziel_pdf({{"svaend5F1", 1}}, {}));
        return std::optional<fs::path>(pdf);
    };
    const native::NativeErgebnis e = native::build_native_redline_pdf(auftrag(ziel), drucker);
    EXPECT_EQ(e.pfad, ziel);
    ASSERT_FALSE(e.result.changes.empty());
    EXPECT_EQ(qt::pdf_ziele(ziel).at("svaend_1"), 2);
    EXPECT_TRUE(qt::qpdf_sauber(ziel));
    ASSERT_TRUE(druckordner);
    EXPECT_FALSE(fs::exists(*druckordner));
    EXPECT_TRUE(arbeitsordner_in(temp_ordner()).empty());
    std::vector<std::string> stufen;
    for (const auto& [stufe, sekunden] : native::letzte_pdf_zeiten()) {
        stufen.push_back(stufe);
        EXPECT_GE(sekunden, 0.0);
    }
    EXPECT_NE(std::find(stufen.begin(), stufen.end(), "Druck"), stufen.end());
    EXPECT_EQ(stufen.back(), "Verdichten");
}

// The real print: every listed change has its destination, every row of the printed list of
// changes links to the page of its change, and the file passes qpdf's check.
TEST_F(Druckkette, ACorpusPairPrintedThroughLibreOffice) {
    SEMVORA_REQUIRE_SHARED();
    if (!native::testing::libreoffice_da()) GTEST_SKIP() << "LibreOffice fehlt";
    const auto a = qt::corpus_path("pairs/docx-poi-testdocument-sentence-added/a.docx");
    const auto b = qt::corpus_path("pairs/docx-poi-testdocument-sentence-added/b.docx");
    ASSERT_TRUE(a && b);
    native::NativeAuftrag auftrag;
    auftrag.old_path = *a;
    auftrag.new_path = *b;
    auftrag.output_path = scratch_ / "redline.pdf";
    const native::NativeErgebnis e = native::build_native_redline_pdf(auftrag);
    std::string befund;
    EXPECT_TRUE(qt::qpdf_sauber(e.pfad, &befund)) << befund;
    const auto ziele = qt::pdf_ziele(e.pfad);
    ASSERT_FALSE(e.result.changes.empty());
    std::map<int, int> seite_je_aenderung;
    for (const engine::ChangeRecord& c : e.result.changes) {
        const auto z = ziele.find("svaend_" + std::to_string(c.number));
        ASSERT_NE(z, ziele.end()) << c.number;
        seite_je_aenderung[c.number] = z->second;
    }
    for (const auto& [name, seite] : ziele) EXPECT_EQ(name.find("svaend5F"), std::string::npos) << name;
    const std::vector<qt::PdfVerweis> links = qt::pdf_verweise(e.pfad);
    for (const auto& [nummer, seite] : seite_je_aenderung) {
        const bool verlinkt = std::any_of(links.begin(), links.end(),
                                          [&](const qt::PdfVerweis& v) { return v.sprung_seite == seite && v.seite > seite; });
        EXPECT_TRUE(verlinkt) << nummer;
    }
    // A bookmark for every change placed in the body.
    const auto gliederung = qt::pdf_gliederung(e.pfad);
    for (const engine::ChangeRecord& c : e.result.changes) {
        if (c.paragraph_index <= 0) continue;
        const std::string anfang = std::to_string(c.number) + ". ";
        EXPECT_TRUE(std::any_of(gliederung.begin(), gliederung.end(), [&](const qt::PdfGliederung& g) {
            return g.titel.starts_with(anfang) && g.seite == seite_je_aenderung.at(c.number);
        })) << c.number;
    }
    const auto info = qt::pdf_info(e.pfad);
    // The office's producer name gives way to the program's; the document's own title stays.
    EXPECT_EQ(info.at("Creator").rfind("Semvora", 0), 0u) << info.at("Creator");
    EXPECT_FALSE(info.at("Title").empty());
    EXPECT_TRUE(arbeitsordner_in(temp_ordner()).empty());
}

}  // namespace
