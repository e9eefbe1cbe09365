#include "quarvel/app/verify.hpp"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarvel/frame/certificate.hpp"
#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "tests/frame/nachweis_testbasis.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;
using quarvel::Nachweis;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

class Verify : public quarvel::testing::NachweisTest {
protected:
    Verify() : NachweisTest("alt.docx") {}
    void SetUp() override {
        NachweisTest::SetUp();
        cert_ = ausstellen();
        datei_ = (scratch_ / "x.nachweis.json").string();
        write_file(datei_, quarvel::certificate_to_json(cert_));
    }
    std::pair<int, std::string> verify(const std::vector<std::string>& worte) {
        std::ostringstream aus;
        const int status = quarvel::_verify_cli(worte, aus, &einstellungen_);
        return {status, aus.str()};
    }
    std::string abdruck() const { return quarvel::gruppiert(quarvel::schluessel_fingerabdruck(schluessel_.public_b64)); }
    quarvel::JsonSettings einstellungen_{scratch_ / "settings.json"};
    Nachweis cert_;
    std::string datei_;
};

TEST_F(Verify, ValidBlockWithFingerprintAndConfirmationOnlyForBothFiles) {
    const std::string block = "Vergleichsnachweis GUELTIG.\n"
                              "  Kennung: 0123 4567 89ab cdef\n"
                              "  Ausgestellt: 2026-12-13T19:24:28+00:00\n"
                              "  Programmversion: 4.3.39\n"
                              "  Ursprungsfassung: alt.docx\n"
                              "  Vergleichsfassung: Vertrag neu.docx\n"
                              "  Aenderungen: {'changes_total': 3, 'format_changes': 1, 'similarity_percent': '87.5', "
                              "'words_deleted': 2, 'words_inserted': 5, 'words_moved': 0}\n"
                              "  Signierschluessel: " + abdruck() + "\n";
    EXPECT_EQ(verify({datei_, alt_.string(), neu_.string(), "mehr", "worte"}),
              std::make_pair(0, block + "  Pruefsummen beider Fassungen bestaetigt.\n"));
    EXPECT_EQ(verify({datei_, alt_.string()}), std::make_pair(0, block));
    EXPECT_EQ(verify({datei_}), std::make_pair(0, block));
}

TEST_F(Verify, FailuresPrintOneLineWithStatusThreeOrTwo) {
    const std::string ungueltig = "Vergleichsnachweis UNGUELTIG: ";
    EXPECT_EQ(verify({}), std::make_pair(2, std::string("Verwendung: Semvora verify <nachweis.json> [alt] [neu]\n")));
    EXPECT_EQ(verify({"--schluessel"}).first, 2);
    EXPECT_EQ(verify({datei_, neu_.string(), alt_.string()}), std::make_pair(3, ungueltig + "ausgangsfassung_abweichend\n"));
    EXPECT_EQ(verify({datei_, (scratch_ / "fehlt.docx").string()}), std::make_pair(3, ungueltig + "fehler:DateiNichtLesbar\n"));

    write_file(scratch_ / "text.txt", "Text");
    EXPECT_EQ(verify({(scratch_ / "text.txt").string()}),
              std::make_pair(3, "Die Datei enthaelt keinen Vergleichsnachweis: " + (scratch_ / "text.txt").string() + "\n"));
    write_file(scratch_ / "liste.json", "[1, 2]");
    EXPECT_EQ(verify({(scratch_ / "liste.json").string()}), std::make_pair(3, ungueltig + "unvollstaendig\n"));
    write_file(scratch_ / "bom.json", "\xEF\xBB\xBF" + quarvel::certificate_to_json(cert_));
    auto [status, text] = verify({(scratch_ / "bom.json").string()});
    EXPECT_EQ(status, 3);
    EXPECT_EQ(text.rfind("Nachweis konnte nicht gelesen werden: ", 0), 0u) << text;
    EXPECT_EQ(verify({(scratch_ / "fehlt.json").string()}).first, 3);

    Nachweis geaendert = cert_;
    geaendert["claim"]["revised"]["name"] = "neu2.docx";
    write_file(scratch_ / "GEAENDERT.JSON", quarvel::certificate_to_json(geaendert));
    EXPECT_EQ(verify({(scratch_ / "GEAENDERT.JSON").string()}), std::make_pair(3, ungueltig + "signatur_ungueltig\n"));
}

TEST_F(Verify, ExpectedKeyOrTrustedListRefusesCertificatesOfOtherKeys) {
    const auto fremd = quarvel::neues_schluesselpaar();
    const std::string nicht_vertraut = "Vergleichsnachweis UNGUELTIG: schluessel_nicht_vertraut\n";
    EXPECT_EQ(verify({"--schluessel", fremd.public_b64, datei_}), std::make_pair(3, nicht_vertraut));
    EXPECT_EQ(verify({datei_, "--schluessel=" + abdruck()}).first, 0);
    EXPECT_EQ(verify({datei_, "--schluessel", schluessel_.public_b64}).first, 0);

    einstellungen_.setValue(std::string(quarvel::VERTRAUTE_SCHLUESSEL), Nachweis::array({fremd.public_b64}));
    EXPECT_EQ(verify({datei_}), std::make_pair(3, nicht_vertraut));
    // A key named on the command line takes the place of the list.
    EXPECT_EQ(verify({datei_, "--schluessel", schluessel_.public_b64}).first, 0);
    einstellungen_.setValue(std::string(quarvel::VERTRAUTE_SCHLUESSEL), Nachweis::array({fremd.public_b64, abdruck()}));
    EXPECT_EQ(verify({datei_}).first, 0);
}

}  // namespace
