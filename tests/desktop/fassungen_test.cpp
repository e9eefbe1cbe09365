/*
 * Checks how other installed builds of the product are found and removed, without touching a real
 * Windows system. Fake supplies the answers of PowerShell, the package identity, the environment
 * and the file system through the callbacks of a Fassungsumgebung, and logs each PowerShell call.
 * The tests set the fake's fields, call the functions under test and compare both the result and
 * the logged commands, since a wrong command would not show in the result alone.
 */
#include "quarvel/desktop/fassungen.hpp"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace quarvel::fassungen;

namespace {

// A Windows system with the given PowerShell answer and package identity; records every run.
struct Fake {
    std::optional<std::string> ausgabe = std::string();  // none: PowerShell missing or failing
    std::string eigen;
    bool eigen_wirft = false;
    std::map<std::string, std::string> variablen;
    std::vector<std::string> dateien;
    struct Lauf {
        std::string befehl;
        std::chrono::seconds frist;
        quarvel::Umgebung zusatz;
    };
    std::vector<Lauf> laeufe;

    // The callbacks hold a pointer to this Fake, so it must outlive the returned environment and
    // must not be moved. In return, changes to its fields after this call still take effect; only
    // the publisher list is fixed here.
    Fassungsumgebung umgebung(std::vector<std::string> herausgeber = {"8wekyb3d8bbwe"}) {
        Fassungsumgebung u;
        u.windows = true;
        u.powershell = [this](const std::string& befehl, std::chrono::seconds frist, const quarvel::Umgebung& zusatz) {
            // Logged before the answer is chosen, so a failing run counts as a run too.
            laeufe.push_back({befehl, frist, zusatz});
            return ausgabe ? PsErgebnis{true, *ausgabe} : PsErgebnis{false, ""};
        };
        u.paket_vollname = [this] {
            if (eigen_wirft) throw std::runtime_error("query failed");
            return eigen;
        };
        u.umgebungsvariable = [this](const std::string& n) -> std::optional<std::string> {
            const auto it = variablen.find(n);
            return it == variablen.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        u.ist_datei = [this](const std::string& p) { return std::find(dateien.begin(), dateien.end(), p) != dateien.end(); };
        u.herausgeber = std::move(herausgeber);
        return u;
    }
};

// The publisher id is the part after the last underscore. STORE and WEB share one; FREMD has the
// product's word in its name but another id, so it passes the name pattern and must be dropped by
// publisher.
constexpr const char* STORE = "Orsavik.Semvora_4.3.0.0_x64__8wekyb3d8bbwe";
constexpr const char* WEB = "Orsavik.SemvoraWeb_4.2.0.0_x64__8wekyb3d8bbwe";
constexpr const char* FREMD = "Other.SemvoraTools_1.0.0.0_x64__0123456789abc";

// Answers as PowerShell would for these packages: Name is the part before the first underscore,
// and Version is a fixed "1.0" that does not follow the full name. The result is an array even for
// one package; the single-object form has its own case below.
std::string liste(std::initializer_list<const char*> vollnamen) {
    nlohmann::json a = nlohmann::json::array();
    for (const char* v : vollnamen) {
        const std::string s = v;
        a.push_back({{"Name", s.substr(0, s.find('_'))}, {"Version", "1.0"}, {"PackageFullName", s}});
    }
    return a.dump();
}

std::vector<std::string> vollnamen(const std::vector<Paket>& pakete) {
    std::vector<std::string> v;
    for (const Paket& p : pakete) v.push_back(p.vollname);
    return v;
}

}  // namespace

TEST(Fassungen, ForeignPackagesAreTheProductsOwnOthers) {
    struct Fall {
        const char* name;
        std::string ausgabe;
        std::string eigen;
        std::vector<std::string> fremde;
    };
    // In the malformed list the entry without Name, the number and the null are skipped without
    // losing the good entry after them. That one is kept although its Name is just "A": the
    // publisher id in the full name decides, not the Name.
    const Fall faelle[] = {
        {"not packaged, store package installed", liste({STORE}), "", {STORE}},
        {"running as the only package", liste({STORE}), STORE, {}},
        {"running as the web package", liste({STORE, WEB}), WEB, {STORE}},
        {"another publisher's package matching the name", liste({STORE, FREMD}), "", {STORE}},
        {"single object", nlohmann::json{{"Name", "Orsavik.Semvora"}, {"PackageFullName", STORE}}.dump(), "", {STORE}},
        {"entry without Name, malformed entries", R"([{"PackageFullName":"x_1_x__8wekyb3d8bbwe"},7,null,{"Name":"A","PackageFullName":")" +
             std::string(WEB) + R"("}])", "", {WEB}},
        {"unparsable", "{kein json", "", {}},
        {"nothing installed", "", "", {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Fake fake;
        fake.ausgabe = f.ausgabe;
        fake.eigen = f.eigen;
        EXPECT_EQ(vollnamen(fremde_pakete(fake.umgebung())), f.fremde);
        // Must be fatal, because the next lines index the first run.
        ASSERT_EQ(fake.laeufe.size(), 1u);
        EXPECT_NE(fake.laeufe[0].befehl.find("Get-AppxPackage -Name '*Semvora*'"), std::string::npos);
        // Position 0 matters: the output encoding has to be set before the query prints, or
        // non-ASCII names could arrive garbled.
        EXPECT_EQ(fake.laeufe[0].befehl.find("[Console]::OutputEncoding=[System.Text.Encoding]::UTF8;"), 0u);
        EXPECT_EQ(fake.laeufe[0].frist, std::chrono::seconds(30));
    }
    // Without any known publisher id nothing is offered; the running package's own id counts.
    Fake fake;
    fake.ausgabe = liste({STORE, WEB});
    EXPECT_TRUE(fremde_pakete(fake.umgebung({})).empty());
    // The id taken from WEB now admits STORE, while WEB itself is left out as the running package.
    fake.eigen = WEB;
    EXPECT_EQ(vollnamen(fremde_pakete(fake.umgebung({}))), std::vector<std::string>{STORE});
    // A failing identity query counts as not packaged.
    fake.eigen_wirft = true;
    EXPECT_EQ(vollnamen(fremde_pakete(fake.umgebung())), (std::vector<std::string>{STORE, WEB}));
    // PowerShell missing or failing, or not Windows: nothing found, nothing fails.
    Fake ohne;
    ohne.ausgabe.reset();
    EXPECT_TRUE(installierte_pakete(ohne.umgebung()).empty());
    Fassungsumgebung linux = ohne.umgebung();
    linux.windows = false;
    EXPECT_TRUE(installierte_pakete(linux).empty());
    // Only the first call reached PowerShell; the one with windows off returned before it.
    EXPECT_EQ(ohne.laeufe.size(), 1u);
    // A null version and a missing full name both become empty strings, and the entry is kept as
    // long as it has a Name.
    const std::vector<Paket> p = pakete_lesen(R"({"Name":"N","Version":null})");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].version, "");
    EXPECT_EQ(p[0].vollname, "");
}

TEST(Fassungen, RemovalRefusesTheRunningBuildAndNeverPutsTheNameIntoTheScript) {
    Fake fake;
    fake.eigen = STORE;
    EXPECT_FALSE(paket_entfernen(STORE, fake.umgebung()));
    EXPECT_FALSE(paket_entfernen("", fake.umgebung()));
    // Both refusals come before any script is started.
    EXPECT_TRUE(fake.laeufe.empty());

    // The name holds a typographic and a straight apostrophe, both of which PowerShell accepts as
    // a closing single quote. The literal is split after \x99 because the B that follows is a hex
    // digit and would be read as part of the escape.
    const std::string boese = "O\xE2\x80\x99" "Brien'; Remove-Item -Recurse C:\\ ;'_1.0_x64__8wekyb3d8bbwe";
    EXPECT_TRUE(paket_entfernen(boese, fake.umgebung()));
    ASSERT_EQ(fake.laeufe.size(), 1u);
    EXPECT_EQ(fake.laeufe[0].befehl, "Remove-AppxPackage -Package $env:SEMVORA_WERT");
    // The name travels unchanged as an environment variable of the child process, so the script
    // text is the same for each package.
    EXPECT_EQ(fake.laeufe[0].zusatz, (quarvel::Umgebung{{"SEMVORA_WERT", boese}}));
    EXPECT_EQ(fake.laeufe[0].frist, std::chrono::seconds(120));
    // A failing identity query does not stop the removal; a failing run is reported.
    fake.eigen_wirft = true;
    fake.ausgabe.reset();
    EXPECT_FALSE(paket_entfernen(WEB, fake.umgebung()));
    // The second run proves that the false came from PowerShell and not from the identity query.
    EXPECT_EQ(fake.laeufe.size(), 2u);
}

TEST(Fassungen, ClassicInstallationsInTheOrderOfThePlaces) {
    Fake fake;
    // One folder ends in a backslash and the other does not; the joined paths must have exactly
    // one either way.
    fake.variablen = {{"ProgramFiles", "C:\\Program Files"}, {"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local\\"}};
    // The files are listed in another order than the expected result, so the order must come from
    // the places searched. The (x86) file exists, but no variable set here leads to it, so it is
    // not reported.
    fake.dateien = {"C:\\Users\\a\\AppData\\Local\\Programs\\Semvora\\Semvora.exe", "C:\\Program Files\\Semvora\\Semvora.exe",
                    "C:\\Program Files (x86)\\Semvora\\Semvora.exe"};
    EXPECT_EQ(klassische_installationen(fake.umgebung()),
              (std::vector<std::string>{"C:\\Program Files\\Semvora\\Semvora.exe",
                                        "C:\\Users\\a\\AppData\\Local\\Programs\\Semvora\\Semvora.exe"}));
    Fassungsumgebung u = fake.umgebung();
    u.windows = false;
    EXPECT_TRUE(klassische_installationen(u).empty());
    EXPECT_EQ(herausgeber_von(STORE), "8wekyb3d8bbwe");
    EXPECT_EQ(herausgeber_von("ohne"), "");
}
