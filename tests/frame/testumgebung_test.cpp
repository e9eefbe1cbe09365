// Every test runs with a profile of its own: nothing the program keeps per user (diagnostic log,
// settings and signing key, temp root) may land in the profile of whoever runs the tests.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "quarvel/frame/diag.hpp"
#include "quarvel/frame/einstellungen.hpp"
#include "quarvel/frame/spuren.hpp"
#include "tests/support/testsupport.hpp"

namespace fs = std::filesystem;

namespace {

bool darunter(const fs::path& pfad, const fs::path& ordner) {
    const fs::path rel = pfad.lexically_normal().lexically_relative(ordner.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

TEST(Testumgebung, TheProgramsPerUserFilesLieInTheTestsOwnProfile) {
    const fs::path profil = quarvel::testing::EigenesProfil::ordner();
    ASSERT_FALSE(profil.empty());
    const passwd* nutzer = ::getpwuid(::geteuid());
    ASSERT_NE(nutzer, nullptr);
    EXPECT_FALSE(darunter(profil, nutzer->pw_dir));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* wert = std::getenv(name);
        ASSERT_NE(wert, nullptr) << name;
        EXPECT_TRUE(darunter(wert, profil)) << name << "=" << wert;
    }
    EXPECT_EQ(std::getenv("APPDATA"), nullptr);
    EXPECT_TRUE(darunter(quarvel::diagnose_datei(), profil)) << quarvel::diagnose_datei();
    EXPECT_TRUE(darunter(quarvel::standard_einstellungsdatei(), profil)) << quarvel::standard_einstellungsdatei();
    EXPECT_TRUE(darunter(quarvel::temp_ordner(), profil)) << quarvel::temp_ordner();
    EXPECT_TRUE(darunter(fs::temp_directory_path(), profil));
}

}  // namespace
