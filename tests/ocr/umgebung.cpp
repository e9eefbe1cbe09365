/*
 * Gives the OCR tests a scratch folder and a clean process state. The environment creates the
 * folder and points the home, settings, temporary and log paths into it before the first test; a
 * listener then resets caches and overrides before each test, and the folder is removed at the
 * end.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/spuren.hpp"
#include "quarvel/ocr/ergebniscache.hpp"
#include "quarvel/ocr/ocr.hpp"
#include "quarvel/ocr/sprachdaten.hpp"
#include "quarvel/ocr/sprachdaten_pruefsummen.hpp"
#include "quarvel/ocr/sprachwahl.hpp"
#include "tests/ocr/hilfen.hpp"

namespace fs = std::filesystem;

namespace quarvel::testing {

namespace {

// Empty until SetUp has run, so paths must not be built from it during static initialisation.
fs::path& wurzel() {
    static fs::path w;
    return w;
}

class Umgebung : public ::testing::Environment {
public:
    void SetUp() override {
        std::string vorlage = (fs::temp_directory_path() / "semvora_ocrtest_XXXXXX").string();
        // mkdtemp writes the final name over the six X in place, hence the writable buffer.
        if (::mkdtemp(vorlage.data()) == nullptr) throw std::runtime_error("no scratch folder");
        wurzel() = vorlage;
        for (const char* o : {"home", "appdata", "localappdata", "tmp", "log"}) fs::create_directories(wurzel() / o);
        ::setenv("HOME", (wurzel() / "home").c_str(), 1);
        ::setenv("APPDATA", (wurzel() / "appdata").c_str(), 1);
        ::setenv("LOCALAPPDATA", (wurzel() / "localappdata").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        fs::permissions(wurzel() / "tmp", fs::perms::owner_all);
        temp_ordner_festlegen(wurzel() / "tmp");
        diagnose_ordner_festlegen(wurzel() / "log");
    }
    void TearDown() override {
        laufspuren_entfernen();
        std::error_code ec;
        // With the error code a failed removal is ignored instead of throwing during the teardown.
        fs::remove_all(wurzel(), ec);
    }
};

// Every test starts from the process state of a fresh start, also when all run in one process.
class Neustart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        ocr::ocr_cache_leeren();
        ocr::_ocr_cache_zuruecksetzen();
        ocr::_doc_langs_vergessen();
        ocr::clear_pdfium_doc_cache();
        ocr::end_ocr_progress();
        ocr::sprachdaten::_zuruecksetzen();
        ocr::sprachdaten::_pruefsummen_festlegen(std::nullopt);
        ocr::sprachdaten::_bezugsquelle_festlegen(std::nullopt);
        shared_settings().setValue(std::string(ocr::EINSTELLUNG_PLATTENCACHE), "1");
        set_sprachdaten_bezug_erlaubt(false);
    }
};

class Umgebung_mit_neustart : public Umgebung {
    void SetUp() override {
        // The folders and variables come first; the listener is added afterwards, still before any
        // test starts.
        Umgebung::SetUp();
        ::testing::UnitTest::GetInstance()->listeners().Append(new Neustart);
    }
};

// Registered during static initialisation, before the tests run. GoogleTest owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung_mit_neustart);

}  // namespace

const fs::path& ocr_wurzel() { return wurzel(); }

std::string ocr_protokoll() {
    // A log that cannot be opened gives an empty string, not an error.
    std::ifstream ein(diagnose_datei());
    std::stringstream s;
    s << ein.rdbuf();
    return s.str();
}

}  // namespace quarvel::testing
