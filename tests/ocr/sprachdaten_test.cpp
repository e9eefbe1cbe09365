/*
 * Checks how language models reach the working folder: copied from the system's Tesseract, or
 * fetched from a repository that the tests build on disk. A fetch through sicherstellen needs
 * permission, and a model is accepted only with a matching digest and a size within the limits.
 * Source address, digests and permission are settings of the whole process, so each test sets what
 * it needs on top of the reset made before it starts.
 */
#include "quarvel/ocr/sprachdaten.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/pruefsumme.hpp"
#include "quarvel/ocr/sprachdaten_pruefsummen.hpp"
#include "tests/ocr/hilfen.hpp"

namespace fs = std::filesystem;

namespace quarvel::ocr::sprachdaten {
namespace {

using testing::ocr_protokoll;
using testing::ocr_wurzel;

std::size_t vorkommen(const std::string& text, const std::string& teil) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (std::size_t p = text.find(teil); p != std::string::npos; p = text.find(teil, p + 1)) ++n;
    return n;
}

// A model repository below the scratch root, reached through a file:// base address.
fs::path quelle_mit(const std::string& name, const std::string& variante, const std::string& inhalt) {
    const fs::path ordner = ocr_wurzel() / "quelle" / "tesseract-ocr" / ("tessdata_" + variante) / "main";
    fs::create_directories(ordner);
    testing::write_file(ordner / (name + ".traineddata"), inhalt);
    // The address stays in force after this function returns, until it is set again or reset.
    _bezugsquelle_festlegen("file://" + (ocr_wurzel() / "quelle").string() + "/");
    return ordner / (name + ".traineddata");
}

TEST(Sprachdaten, WorkingFolderCollectsTheSystemsModels) {
    SEMVORA_REQUIRE_TESSERACT();
    const fs::path arbeit = ocr_wurzel() / "localappdata" / "Semvora" / "tessdata";
    EXPECT_EQ(verzeichnis(), arbeit);
    for (const char* m : {"deu", "eng", "osd"}) {
        const fs::path kopie = arbeit / (std::string(m) + ".traineddata");
        ASSERT_TRUE(fs::exists(kopie)) << m;
        // The copy carries the modification time of the system's file, not the time of copying.
        EXPECT_EQ(fs::last_write_time(kopie), fs::last_write_time(*_systemverzeichnis() / (std::string(m) + ".traineddata")));
    }
    // An unknown language such as "xx" asks for no model, and German is already there, so nothing
    // is missing.
    EXPECT_TRUE(fehlende({"xx", "de"}).empty());
    const auto alle = fehlende();
    ASSERT_EQ(alle.size(), 8u);
    EXPECT_EQ(alle.front(), std::make_pair(std::string("fra"), std::string("best")));
    EXPECT_EQ(alle[4], std::make_pair(std::string("ita"), std::string("fast")));
    EXPECT_TRUE(sicherstellen({"de", "en"}));
    const nlohmann::json z = zustand();
    EXPECT_EQ(z["vorhanden"], nlohmann::json({"deu", "eng", "osd"}));
    EXPECT_EQ(z["fehlend"].size(), 8u);
}

TEST(Sprachdaten, WorkingFolderWithoutApplicationDataLiesUnderConfig) {
    // The values are copied into strings because the pointers from getenv may not outlive the
    // changes below. Both variables must be set, as a null pointer cannot become a string; the
    // test environment sees to that.
    const std::string lokal = std::getenv("LOCALAPPDATA"), app = std::getenv("APPDATA");
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("APPDATA");
    // An EXPECT, not an ASSERT: the test must go on after a failure so that both variables are
    // restored for later tests.
    EXPECT_EQ(arbeitsverzeichnis(), ocr_wurzel() / "home" / ".config" / "Semvora" / "tessdata");
    ::setenv("LOCALAPPDATA", lokal.c_str(), 1);
    ::setenv("APPDATA", app.c_str(), 1);
}

TEST(Sprachdaten, WithoutPermissionNothingIsFetchedAndOneNoteIsWritten) {
    const fs::path angebot = quelle_mit("fra", "best", std::string(200000, 'm'));
    // Size and digest of the offered file are right, so the lack of permission is the only reason
    // for the refusal.
    _pruefsummen_festlegen(Pruefsummen{{"fra", sha256_datei(angebot)}});
    EXPECT_FALSE(bezug_erlaubt());
    EXPECT_FALSE(sicherstellen({"fr"}));
    // The second call fails like the first but must not add another note, which the count below
    // checks.
    EXPECT_FALSE(sicherstellen({"fr"}));
    EXPECT_EQ(vorkommen(ocr_protokoll(), "Fehlende Sprachmodelle nicht ergaenzt (Bezug nicht erlaubt): fra"), 1u);
    EXPECT_FALSE(fs::exists(verzeichnis() / "fra.traineddata"));
}

TEST(Sprachdaten, WithoutAReferenceDigestADownloadIsRefused) {
    quelle_mit("fra", "best", std::string(200000, 'm'));
    set_sprachdaten_bezug_erlaubt(true);
    ASSERT_TRUE(bezug_erlaubt());
    EXPECT_TRUE(PRUEFSUMMEN().empty());
    std::string gemeldet;
    // The callback is told the model's name even though the download is then refused.
    EXPECT_FALSE(sicherstellen({"fr"}, [&](const std::string& n) { gemeldet = n; }));
    EXPECT_EQ(gemeldet, "fra");
    EXPECT_NE(ocr_protokoll().find("Bezug unterblieben: fuer das Modell fra ist kein Pruefwert hinterlegt."), std::string::npos);
    EXPECT_FALSE(fs::exists(verzeichnis() / "fra.traineddata"));
    // The ".teil" file is checked too, so that a refusal leaves no partial download behind.
    EXPECT_FALSE(fs::exists(verzeichnis() / "fra.traineddata.teil"));
}

TEST(Sprachdaten, DownloadsAreCheckedBeforeTheyReplaceAnything) {
    const fs::path ziel = ocr_wurzel() / "modelle";
    fs::create_directories(ziel);
    testing::write_file(ziel / "fra.traineddata", "alt");
    const std::string gut(200000, 'g');
    quelle_mit("fra", "best", gut);

    // another digest: rejected with a note, the old model stays
    _pruefsummen_festlegen(Pruefsummen{{"fra", std::string(64, '0')}});
    // _laden is called directly with a folder of its own. It does not ask for the permission,
    // which is off throughout this test.
    EXPECT_FALSE(_laden("fra", "best", ziel));
    EXPECT_NE(ocr_protokoll().find("Bezug verworfen: Das Modell fra stimmt nicht"), std::string::npos);
    EXPECT_EQ(testing::read_file(ziel / "fra.traineddata"), "alt");
    EXPECT_FALSE(fs::exists(ziel / "fra.traineddata.teil"));

    // fewer than 100000 bytes, even with the right digest
    const std::string klein(99999, 'k');
    quelle_mit("ita", "fast", klein);
    // The digest is taken from the offered bytes themselves, so only the size can cause the
    // rejection.
    _pruefsummen_festlegen(Pruefsummen{{"ita", sha256_hex(klein)}});
    EXPECT_FALSE(_laden("ita", "fast", ziel));
    EXPECT_FALSE(fs::exists(ziel / "ita.traineddata"));
    EXPECT_FALSE(fs::exists(ziel / "ita.traineddata.teil"));

    // more than 120 MiB (a sparse file of zeros)
    const fs::path gross = quelle_mit("nld", "fast", "");
    // One byte above the limit is the smallest size that must be refused.
    fs::resize_file(gross, static_cast<std::uintmax_t>(_HOECHSTGROESSE) + 1);
    _pruefsummen_festlegen(Pruefsummen{{"nld", sha256_datei(gross)}});
    EXPECT_FALSE(_laden("nld", "fast", ziel));
    EXPECT_FALSE(fs::exists(ziel / "nld.traineddata"));
    EXPECT_FALSE(fs::exists(ziel / "nld.traineddata.teil"));

    // the right file replaces the old one
    _pruefsummen_festlegen(Pruefsummen{{"fra", " " + sha256_hex(gut) + " "}});
    // The digest was set with a blank on either side and still matches, so surrounding blanks do
    // not count.
    EXPECT_TRUE(_laden("fra", "best", ziel));
    EXPECT_EQ(testing::read_file(ziel / "fra.traineddata"), gut);
    _pruefsummen_festlegen(std::nullopt);
    _bezugsquelle_festlegen(std::nullopt);
}

}  // namespace
}  // namespace quarvel::ocr::sprachdaten
