#include "quarvel/frame/util.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "quarvel/frame/spuren.hpp"
#include "tests/support/testsupport.hpp"
#include "tests/support/umleitung.hpp"

namespace fs = std::filesystem;
using quarvel::testing::read_file;
using quarvel::testing::ScratchDir;
using quarvel::testing::write_file;

namespace {

// HOME and the temp root pointed into a scratch folder for the test's lifetime.
class Ausgabe : public ::testing::Test {
protected:
    void SetUp() override {
        const char* heim = std::getenv("HOME");
        alt_heim_ = heim ? heim : "";
        fs::create_directories(heim_());
        ::setenv("HOME", heim_().c_str(), 1);
        write_file(scratch_ / "datei", "x");
    }
    void TearDown() override { ::setenv("HOME", alt_heim_.c_str(), 1); }
    fs::path heim_() const { return scratch_ / "home"; }
    // A folder that can never be created: its parent is a file.
    fs::path unmoeglich() const { return scratch_ / "datei" / "ausgabe"; }
    ScratchDir scratch_;
    quarvel::testing::TempWurzel temp_{scratch_ / "temp"};
    std::string alt_heim_;
};

}  // namespace

TEST_F(Ausgabe, UniquePathNumbersFromTwo) {
    const fs::path d = scratch_.path();
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ".pdf"), d / "Bericht.pdf");
    write_file(d / "Bericht (2).pdf", "");
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ".pdf"), d / "Bericht.pdf");
    write_file(d / "Bericht.pdf", "");
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ".pdf"), d / "Bericht (3).pdf");
    EXPECT_EQ(quarvel::unique_path(d, "Bericht (2)", ".pdf"), d / "Bericht (2) (2).pdf");
    fs::create_directory(d / "Bericht");
    EXPECT_EQ(quarvel::unique_path(d, "Bericht", ""), d / "Bericht (2)");
    fs::create_symlink(d / "nirgends", d / "Link.pdf");
    EXPECT_EQ(quarvel::unique_path(d, "Link", ".pdf"), d / "Link (2).pdf");
}

TEST_F(Ausgabe, ProbeLeavesNothingBehind) {
    EXPECT_TRUE(quarvel::is_writable(scratch_.path()));
    EXPECT_FALSE(quarvel::is_writable(unmoeglich()));
    EXPECT_FALSE(quarvel::is_writable(scratch_ / "fehlt"));
    int eintraege = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch_.path())) ++eintraege;
    EXPECT_EQ(eintraege, 3);
}

TEST_F(Ausgabe, OutputFolderIsCreatedOrFallsBackInOrder) {
    const auto [neu, neu_fallback] = quarvel::resolve_output_dir(scratch_ / "a" / "b");
    EXPECT_EQ(neu, scratch_ / "a" / "b");
    EXPECT_FALSE(neu_fallback);
    EXPECT_TRUE(fs::is_directory(neu));

    const auto [ersatz, ersatz_fallback] = quarvel::resolve_output_dir(unmoeglich());
    EXPECT_EQ(ersatz, heim_() / "Documents" / "Semvora");
    EXPECT_TRUE(ersatz_fallback);

    // "Documents" taken by a file: the German folder is next
    fs::remove_all(heim_() / "Documents");
    write_file(heim_() / "Documents", "");
    EXPECT_EQ(quarvel::fallback_dir(), heim_() / "Dokumente" / "Semvora");

    // no usable home: the private temp folder
    ::setenv("HOME", (scratch_ / "datei").c_str(), 1);
    EXPECT_EQ(quarvel::resolve_output_dir(unmoeglich()), std::make_pair(scratch_ / "temp", true));
}

TEST_F(Ausgabe, WriteWithFallbackRetriesOnceInTheFallbackFolder) {
    const auto schreiber = [](const fs::path& pfad) { write_file(pfad, "pdf"); };
    const auto [hier, hier_fallback] = quarvel::write_with_fallback(schreiber, scratch_.path(), "Bericht", ".pdf");
    EXPECT_EQ(hier, scratch_ / "Bericht.pdf");
    EXPECT_FALSE(hier_fallback);

    int aufrufe = 0;
    const auto verweigert = [&](const fs::path& pfad) {
        if (++aufrufe == 1) throw fs::filesystem_error("refused", pfad, std::make_error_code(std::errc::permission_denied));
        write_file(pfad, "pdf");
    };
    const auto [dort, dort_fallback] = quarvel::write_with_fallback(verweigert, scratch_.path(), "Bericht", ".pdf");
    EXPECT_EQ(dort, heim_() / "Documents" / "Semvora" / "Bericht.pdf");
    EXPECT_TRUE(dort_fallback);
    EXPECT_EQ(read_file(dort), "pdf");
}

TEST_F(Ausgabe, WriteWithFallbackPassesFailuresOn) {
    int aufrufe = 0;
    const auto immer_verweigert = [&](const fs::path& pfad) {
        ++aufrufe;
        throw fs::filesystem_error("refused", pfad, std::make_error_code(std::errc::permission_denied));
    };
    // the target already is the fallback folder (given with a trailing slash): no second attempt
    const fs::path fallback = quarvel::fallback_dir();
    EXPECT_THROW(quarvel::write_with_fallback(immer_verweigert, fallback.string() + "/", "B", ".pdf"),
                 fs::filesystem_error);
    EXPECT_EQ(aufrufe, 1);
    // the second attempt's failure reaches the caller
    EXPECT_THROW(quarvel::write_with_fallback(immer_verweigert, scratch_.path(), "B", ".pdf"), fs::filesystem_error);
    EXPECT_EQ(aufrufe, 3);
    // a failure that is not the operating system's is not retried
    const auto kaputt = [&](const fs::path&) {
        ++aufrufe;
        throw std::runtime_error("broken result");
    };
    EXPECT_THROW(quarvel::write_with_fallback(kaputt, scratch_.path(), "B", ".pdf"), std::runtime_error);
    EXPECT_EQ(aufrufe, 4);
}
